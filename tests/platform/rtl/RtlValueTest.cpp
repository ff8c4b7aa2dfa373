/*
 * Checks the variant type Value together with the text conversions and the Format routine that
 * work with it. The tests go from kinds and payloads through copying and equality to conversions,
 * number text and format specifiers. Number text uses the decimal comma throughout, both when
 * written and when read. Input that cannot be converted raises EConvertError, while the Try
 * functions return false.
 */
#include "RtlExceptions.h"
#include "RtlSysUtils.h"
#include "Value.h"

#include <gtest/gtest.h>
#include <limits>

using K = Value::Kind;

TEST(RtlValue, KindsAndSize)
{
    EXPECT_LE(sizeof(Value), 32u);
    EXPECT_TRUE(Value().IsEmpty());
    EXPECT_TRUE(Value::Null().IsNull());
    EXPECT_EQ(Value(1).kind(), K::Int32);
    EXPECT_EQ(Value(1.5).kind(), K::Double);
    EXPECT_EQ(Value(QStringLiteral("x")).kind(), K::String);
    EXPECT_EQ(Value::FromDate(1.5).kind(), K::Date);
    // Currency is held as a whole number of ten-thousandths: 12.34 * 10000 = 123400.
    EXPECT_EQ(Value::FromCurrency(12.34).RawInt(), 123400);
    // Only the low eight bits are kept: 300 - 256 = 44.
    EXPECT_EQ(Value::Int(K::Int8, 300).RawInt(), 44);
    EXPECT_EQ(Value::UInt(K::UInt64, std::numeric_limits<uint64_t>::max()).ToUInt64(),
              std::numeric_limits<uint64_t>::max());
    // A date keeps its bits.
    const double odd = 46371.123456789012345;
    // Compared exactly and not with a tolerance, since the raw double must come back unchanged.
    EXPECT_EQ(Value::FromDate(odd).RawDouble(), odd);
}

TEST(RtlValue, CopyAndMoveKeepPayloads)
{
    Value s(QStringLiteral("abc"));
    Value a = Value::FromArray(1, {Value(1), Value(QStringLiteral("x"))});
    Value copy = s;
    Value moved = std::move(a);
    EXPECT_EQ(copy.RawString(), QStringLiteral("abc"));
    EXPECT_EQ(moved.ArrayLowBound(), 1);
    EXPECT_EQ(moved.ArrayItems().size(), 2u);
    copy = moved;
    EXPECT_TRUE(copy.IsArray());
    copy = Value::FromBytes(QByteArray("\x01\x02", 2));
    EXPECT_EQ(copy.ToBytes(), QByteArray("\x01\x02", 2));
    copy = copy; // self-assignment keeps the value
    EXPECT_EQ(copy.kind(), K::Bytes);
}

TEST(RtlValue, EqualityRules)
{
    // Each pair is compared in both orders, as equality has to be symmetric. In this table Null
    // equals only Null, while an empty value equals empty text and zero but not false. Minus one
    // and the largest 64-bit unsigned number share their bits and must still differ. 0.1f widened
    // to double is about 0.1000000015, so it is not equal to 0.1.
    struct Case {
        Value a, b;
        bool equal;
        const char *what;
    } cases[] = {
        {Value::Null(), Value::Null(), true, "null-null"},
        {Value::Null(), Value(0), false, "null-0"},
        {Value::Null(), Value(), false, "null-empty"},
        {Value(), Value(), true, "empty-empty"},
        {Value(), Value(QString()), true, "empty-\"\""},
        {Value(), Value(0), true, "empty-0"},
        {Value(), Value(0.0), true, "empty-0.0"},
        {Value(), Value(false), false, "empty-bool"},
        {Value(1), Value(1.0), true, "int-double"},
        {Value(1), Value::FromCurrency(1.0), true, "int-currency"},
        {Value(-1), Value::UInt(K::UInt64, std::numeric_limits<uint64_t>::max()), false, "int64 vs uint64 no wrap"},
        {Value(7LL), Value::UInt(K::UInt64, 7), true, "int64 vs uint64"},
        {Value(QStringLiteral("abc")), Value(QStringLiteral("ABC")), false, "text case"},
        {Value(QStringLiteral("abc")), Value(QStringLiteral("abc")), true, "text"},
        {Value(QStringLiteral(u"kůň")), Value::FromAnsi(QByteArray("k\xf9\xf2")), true, "string-ansi"},
        {Value(QStringLiteral("1,5")), Value(1.5), true, "czech text number"},
        {Value(QStringLiteral("1.5")), Value(1.5), false, "dot is no decimal separator"},
        {Value(QStringLiteral("abc")), Value(5), false, "text not a number"},
        {Value(true), Value(-1), false, "bool-int"},
        {Value(true), Value(true), true, "bool-bool"},
        {Value(0.1f), Value(0.1), false, "single vs double by value"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (swapped)";
    }
}

TEST(RtlValue, ConversionsUseCzechSettings)
{
    EXPECT_DOUBLE_EQ(Value(QStringLiteral("1,5")).ToDouble(), 1.5);
    EXPECT_EQ(Value(1.5).ToString(), QStringLiteral("1,5"));
    EXPECT_EQ(Value::FromCurrency(12.34).ToString(), QStringLiteral("12,34"));
    EXPECT_EQ(Value(QStringLiteral(" 42 ")).ToInt64(), 42);
    EXPECT_EQ(Value(2.5).ToInt64(), 2); // half to even
    EXPECT_EQ(Value(3.5).ToInt64(), 4);
    EXPECT_TRUE(Value(QStringLiteral("true")).ToBool());
    EXPECT_THROW(Value(QStringLiteral("abc")).ToDouble(), EConvertError);
    EXPECT_THROW(Value::Null().ToDouble(), EConvertError);
    // 1e20 is far beyond 32 bits, and NaN has no integer value; both raise an error and do not
    // yield some arbitrary number.
    EXPECT_THROW(Value(1e20).ToInt32(), EConvertError);
    EXPECT_THROW(Value(std::numeric_limits<double>::quiet_NaN()).ToInt64(), EConvertError);
    // Null is an error as a number but becomes empty text here.
    EXPECT_EQ(VarToStr(Value::Null()), QString());
}

TEST(RtlValue, FloatText)
{
    // The text keeps 15 significant digits: 0.1 + 0.2 is 0.30000000000000004 as a double and
    // prints as "0,3". The exponent form starts at 1E15 on the large side, where a 15-digit number
    // is still written out, and on the small side between 0.0001 and 0.00001.
    struct Case {
        double v;
        const char *text;
    } cases[] = {
        {0, "0"}, {1.5, "1,5"}, {-2.25, "-2,25"}, {100, "100"}, {0.0001, "0,0001"},
        {0.00001, "1E-5"}, {1e15, "1E15"}, {123456789012345.0, "123456789012345"},
        {0.1 + 0.2, "0,3"}, {1.5e20, "1,5E20"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FloatToStr(c.v), QString::fromLatin1(c.text)) << c.text;

    double d = 0;
    EXPECT_TRUE(TryStrToFloat(u"1,5e3", d));
    EXPECT_DOUBLE_EQ(d, 1500);
    EXPECT_TRUE(TryStrToFloat(u",5", d));
    EXPECT_DOUBLE_EQ(d, 0.5);
    // The first three are spellings that the C function strtod accepts, so they must be ruled out
    // separately. Grouped digits and the decimal point are refused too, and "1e999" overflows a
    // double.
    for (const char16_t *bad : {u"inf", u"nan", u"0x1p3", u"1.5", u"1 000", u"", u",", u"1e", u"--1", u"1e999"})
        EXPECT_FALSE(TryStrToFloat(bad, d)) << QString::fromUtf16(bad).toStdString();
    int64_t i = 0;
    // The signed range is lopsided: the minimum is accepted, but the same digits without the minus
    // are one above the maximum.
    EXPECT_TRUE(TryStrToInt64(u"-9223372036854775808", i));
    EXPECT_EQ(i, std::numeric_limits<int64_t>::min());
    EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", i));
}

TEST(RtlValue, FormatRoutine)
{
    EXPECT_EQ(Format(u"Soubor %s", QStringLiteral("a.bdk")), QStringLiteral("Soubor a.bdk"));
    // A doubled percent sign gives one, and hexadecimal digits come out in upper case even for a
    // small x.
    EXPECT_EQ(Format(u"%d%%, %x", 42, 255), QStringLiteral("42%, FF"));
    // The number before the colon is a zero-based argument index, so the second argument is
    // printed first.
    EXPECT_EQ(Format(u"%1:d-%0:d", 1, 2), QStringLiteral("2-1"));
    EXPECT_EQ(Format(u"%5d|%-3s|", 7, QStringLiteral("a")), QStringLiteral("    7|a  |"));
    // The double nearest to 1.005 lies slightly below it, so two decimals give 1,00 and not 1,01.
    EXPECT_EQ(Format(u"%.2f", 1.005), QStringLiteral("1,00"));
    EXPECT_THROW(Format(u"%d", QStringLiteral("x")), EConvertError);
    EXPECT_THROW(Format(u"%s %s", QStringLiteral("x")), EConvertError);
    // A percent sign at the very end begins a specifier that has no type.
    EXPECT_THROW(Format(u"50%"), EConvertError);
}

// Each part of a specifier ([index:][-][width][.prec]type) and each type, with
// explicit settings so that the separators are known.
TEST(RtlValue, FormatSpecifierParts)
{
    TFormatSettings settings;
    settings.DecimalSeparator = u',';
    settings.ThousandSeparator = u'.';
    // For integers the precision is a minimum number of digits without the sign: -7 becomes
    // "-007". %u reads -1 as 32 bits, 4294967295. For text the precision cuts: "abcd" becomes
    // "ab". After an index, a plain specifier goes on with the argument behind it: %1, then %0,
    // then %s takes argument 1 again, giving "b a b". %f has two decimals by default, and 0.25
    // with one decimal gives "0,2". In "%8.3f" the text "-1,500" has six characters, so two blanks
    // come first.
    const struct {
        const char16_t *Format;
        std::vector<Value> Args;
        const char *Expected;
    } cases[] = {
        {u"%.3d|%.3d", {Value(7), Value(-7)}, "007|-007"},
        {u"%u", {Value(-1)}, "4294967295"},
        {u"%.4x|%X", {Value(255), Value(255)}, "00FF|FF"},
        {u"%.2s|%s|", {Value(QStringLiteral("abcd")), Value()}, "ab||"},
        {u"%-4d|%4s|", {Value(5), Value(QStringLiteral("ab"))}, "5   |  ab|"},
        {u"%1:s %0:s %s", {Value(QStringLiteral("a")), Value(QStringLiteral("b"))}, "b a b"},
        {u"%f|%.1f|%.0n", {Value(2.5), Value(0.25), Value(1234567.0)}, "2,50|0,2|1.234.567"},
        {u"%g|%.1e", {Value(0.5), Value(1234.0)}, "0,5|1,2E+03"},
        {u"%8.3f|", {Value(-1.5)}, "  -1,500|"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatV(c.Format, c.Args, settings), QString::fromUtf8(c.Expected)) << QString::fromUtf16(c.Format).toStdString();

    // The argument's kind must suit the type letter. %s does not take the number 1 and %f does not
    // take the text "1", although Value itself could convert both.
    const struct {
        const char16_t *Format;
        std::vector<Value> Args;
    } invalid[] = {
        {u"%.d", {Value(1)}},                    // a precision without digits
        {u"%5", {Value(1)}},                     // cut short before the type
        {u"%2:d", {Value(1)}},                   // no such argument
        {u"%d", {Value(1.5)}},                   // not an integer
        {u"%x", {Value(QStringLiteral("a"))}},  // not an integer
        {u"%s", {Value(1)}},                     // not a text
        {u"%f", {Value(QStringLiteral("1"))}},  // not a number
        {u"%q", {Value(1)}},                     // unknown type
    };
    for (const auto &c : invalid)
        EXPECT_THROW(FormatV(c.Format, c.Args, settings), EConvertError) << QString::fromUtf16(c.Format).toStdString();
}
