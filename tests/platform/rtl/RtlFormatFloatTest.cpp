// Display masks and the decimal kind of Value.

#include "RtlFormatFloat.h"
#include "RtlFormatSettings.h"
#include "RtlSysUtils.h"
#include "Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
        {"0", 2.5, "3"},
        {"0.0 'Kč'", 3, QString::fromUtf8("3,0 Kč")},
        {"0.0;(0.0);'nula'", -2, "(2,0)"},
        {"0.0;(0.0);'nula'", 0, "nula"},
        {"0.00E+00", 12345, "1,23E+04"},
        {"", 1.5, "1,5"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Mask), c.Value), c.Expected) << c.Mask;
}

// The masks of the grid columns and summaries.
TEST(RtlFormatFloat, ColumnFormats)
{
    const QString nb = QString(QChar(0x00A0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const char *threeDec = "### ### ##0.000;-### ### ##0.000;-";
    const char *whole = "### ### ### ##0;-### ### ### ##0";
    // spaces between placeholders group by the settings' thousand separator
    auto g = [&nb](const char *AText) { return QString::fromUtf8(AText).replace(u' ', nb); };
    struct TCase {
        const char *Mask;
        double Value;
        QString Expected;
    };
    const TCase cases[] = {
        {threeDec, 1234567.5, g("1 234 567,500")},
        {threeDec, 12.5, "12,500"},
        {threeDec, -0.5, "-0,500"},
        {threeDec, 0, "-"},
        {threeDec, 0.0004, "-"},
        {threeDec, -0.0004, "-"},
        {threeDec, 0.0005, "0,001"},
        {whole, 1234567.5, g("1 234 568")},
        {whole, -1234.4, g("-1 234")},
        {whole, 0, "0"},
        {whole, -0.4, "0"},
        {whole, 999.5, g("1 000")},
        // every group of three digits is separated, those beyond the mask's groups too
        {"### ### ##0", 1234567890, g("1 234 567 890")},
        {"### ### ##0.00;-### ### ##0.00;-", 2717394223.89, g("2 717 394 223,89")},
        {"### ### ##0.00;-### ### ##0.00;-", -2717394223.89, g("-2 717 394 223,89")},
        {threeDec, 1234567890123.5, g("1 234 567 890 123,500")},
        {whole, 7263685581, g("7 263 685 581")},
        {whole, -123456789012345, g("-123 456 789 012 345")},
        {"### ##0", 1234567, g("1 234 567")},
        {"##0", 1234567, "1234567"},
        {"0", 1234567, "1234567"},
        {"### ### ##0", 5, "5"},
        {"#####", 12, "12"},
        {"#####", 0, ""},
        {"0.00", 1.005, "1,01"},
        {"0.00", -1.005, "-1,01"},
        {"0.00", 0.125, "0,13"},
        {"0.00", nan, ""},
        {"0.00", inf, ""},
        {"0.00", -inf, ""},
        {"", nan, ""},
        {"##0", -2.5, "-3"},
        {"##0", 0.5, "1"},
        {",0.000", 1234.5, "1" + nb + "234,500"},
        {",0", 1234567890, "1" + nb + "234" + nb + "567" + nb + "890"},
        {"00000", 42, "00042"},
        {".00", 12.5, "12,50"},
        // as a spreadsheet shows them: from 15 significant digits, half away from zero
        {"0.00", 512.35 * 289.90, "148530,27"},
        {"0.00", 148530.26499999998, "148530,27"},
        {"### ### ##0.00", 148530.26499999998, g("148 530,27")},
        {"0.00", 1.005, "1,01"},
        {"0.00", 0.285, "0,29"},
        {"0.00", 2.675, "2,68"},
        {"0.00", 1.015, "1,02"},
        {"0.00", -2.675, "-2,68"},
        {"0", -2.5, "-3"},
        {"0.0", 0.15, "0,2"},
        // a space elsewhere is a literal
        {"0 'ks'", 5, "5 ks"},
        {"0 ", 5, "5 "},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Mask), c.Value), c.Expected) << c.Mask << " " << c.Value;
    // the grouping follows the settings
    TFormatSettings english = FormatSettings();
    english.DecimalSeparator = u'.';
    english.ThousandSeparator = u',';
    EXPECT_EQ(FormatFloat(QString::fromUtf8(threeDec), 1234567.5, english), QStringLiteral("1,234,567.500"));
    EXPECT_EQ(FormatFloat(QString::fromUtf8(whole), -1234.4, english), QStringLiteral("-1,234"));
    EXPECT_EQ(FormatFloat(u"### ### ##0.00", 2717394223.89, english), QStringLiteral("2,717,394,223.89"));
    EXPECT_EQ(FormatFloat(u",0.00", 2717394223.89, english), QStringLiteral("2,717,394,223.89"));
    // without a thousand separator the mask's spaces stand as they are written
    TFormatSettings ungrouped = FormatSettings();
    ungrouped.ThousandSeparator = QChar();
    EXPECT_EQ(FormatFloat(u"### ### ##0.00", 1234567.5, ungrouped), QStringLiteral("1 234 567,50"));
}

// Masks typed by hand or damaged, and extreme values: text by the rules, never
// a crash, an endless loop or hundreds of digits.
// Which values a mask writes as a zero: what the exports write as 0.
TEST(RtlFormatFloat, ShowsZero)
{
    const char *threeSections = "### ### ##0.00;-### ### ##0.00;-";
    struct TCase {
        const char *Mask;
        double Value;
        bool Zero;
    };
    const TCase cases[] = {
        {threeSections, 0, true},       {threeSections, -0.0, true},    {threeSections, -0.004, true},
        {threeSections, 0.004, true},   {threeSections, -0.005, false}, {threeSections, 1234.5, false},
        {",0.00", -0.0001, true},       {",0.00", 0.01, false},         {"0.000;-0.000", -0.0004, true},
        {"0", -0.4, true},              {"0", 0.5, false},              {"0.00E+00", 1e-300, false},
        {"", -0.0, true},               {"", 1e-20, false},             {"0.00", std::nan(""), false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FormatFloatShowsZero(QString::fromUtf8(c.Mask), c.Value), c.Zero) << c.Mask << " " << c.Value;
}

TEST(RtlFormatFloat, BadInput)
{
    const double big = 1e308;
    struct TCase {
        const char *Mask;
        double Value;
        QString Expected;
    };
    const TCase cases[] = {
        {"abc", 12.5, "abc"},                 // no placeholder: the text as it stands
        {"abc", -12.5, "abc"},
        {"'x;y'", 1, "x;y"},                  // ';' inside quotes is text
        {"0;-0;'nula';'navíc'", 0, "nula"},   // a fourth section is ignored
        {"0;-0;'nula';'navíc'", -3, "-3"},
        {"0;;'z'", -3, "-3"},                 // an empty section counts as absent
        {"0'abc", 7, "7abc"},                 // a quote that never closes runs to the end
        {"0.0'", 7, "7,0"},
        {"\"0", 7, "0"},                     // everything quoted: no placeholder
        {"0.0.0", 1.25, "1,25"},              // a second point is ignored
        {"0,.0,0", 1234.5, "1\u00A0234,50"},
        {"0", big, "1E308"},
        {"### ### ##0.000", -big, "-1E308"},
        {"0.00E+00", big, "1,00E+308"},
        {"0.00", 1e-300, "0,00"},
        {"0", 1e18, "1E18"},
        {"0", 123456789012345678.0, "123456789012345680"},
        {";;", 5, "5"},                       // an empty mask section: as an empty mask
        {"E+0", 5, "E+5"},
    };
    for (const TCase &c : cases) {
        const QString mask = QString::fromUtf8(c.Mask);
        const QString text = FormatFloat(mask, c.Value);
        EXPECT_EQ(text, c.Expected) << c.Mask << " " << c.Value;
        EXPECT_LT(text.size(), 40) << c.Mask;
    }
}

// FloatToStr writes the 15 significant digits FormatFloat starts from.
TEST(RtlFormatFloat, FloatToStrDigits)
{
    EXPECT_EQ(FloatToStr(512.35 * 289.90), "148530,265");
    EXPECT_EQ(FloatToStr(0.1 + 0.2), "0,3");
    EXPECT_EQ(FloatToStr(-2.675), "-2,675");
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
