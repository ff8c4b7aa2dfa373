// Display masks and the decimal kind of Value.

#include "RtlFormatFloat.h"
#include "RtlFormatSettings.h"
#include "Value.h"

#include <gtest/gtest.h>

TEST(RtlFormatFloat, Masks)
{
    const QString nb = QString(QChar(0x00A0));
    struct TCase {
        const char *Mask;
        double Value;
        QString Expected;
    };
    const TCase cases[] = {
        {",0.000", 1234.5, "1" + nb + "234,500"},
        {",0.00", -1234567.891, "-1" + nb + "234" + nb + "567,89"},
        {"0.00", 0.005, "0,01"},
        {"0.###", 2.5, "2,5"},
        {"#.##", 0.5, ",5"},
        {"0", 2.5, "2"},
        {"0.0 'Kč'", 3, QString::fromUtf8("3,0 Kč")},
        {"0.0;(0.0);'nula'", -2, "(2,0)"},
        {"0.0;(0.0);'nula'", 0, "nula"},
        {"0.00E+00", 12345, "1,23E+04"},
        {"", 1.5, "1,5"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Mask), c.Value), c.Expected) << c.Mask;
}

TEST(RtlValue, DecimalKind)
{
    TDecimal16 d;
    ASSERT_TRUE(TryStrToDecimal(u"-123.4500", d, QChar(u'.')));
    EXPECT_EQ(d.Scale(), 4);
    EXPECT_TRUE(d.Negative());
    EXPECT_EQ(d.Lo, 1234500u);
    const Value v = Value::FromDecimal(d);
    EXPECT_EQ(v.kind(), Value::Kind::Decimal);
    EXPECT_TRUE(v.IsNumeric());
    EXPECT_EQ(v.ToString(), "-123,4500");
    EXPECT_DOUBLE_EQ(v.ToDouble(), -123.45);
    const Value copy = v;
    EXPECT_TRUE(copy.RawDecimal() == d);
    EXPECT_TRUE(copy == Value(-123.45));
    EXPECT_FALSE(TryStrToDecimal(u"1.2.3", d, QChar(u'.')));
    EXPECT_FALSE(TryStrToDecimal(u"79228162514264337593543950336", d, QChar(u'.'))); // 2^96
    EXPECT_TRUE(TryStrToDecimal(u"79228162514264337593543950335", d, QChar(u'.')));
    EXPECT_EQ(DecimalToStr(d), "79228162514264337593543950335");
}
