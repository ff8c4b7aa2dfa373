/*
 * Checks value helpers that need no files: comparing variants and version texts, converting to a
 * number, joining strings and rounding. Most tests walk a table of inputs and expected results,
 * and a failed EXPECT lets the remaining rows run. The rows concentrate on borders where a simpler
 * implementation would give another answer, such as null against empty, NaN, numbers too long for
 * an integer type and the ends of the int range.
 */
#include "jxUtils.h"

#include "RtlDateTime.h"
#include "RtlExceptions.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using Kind = Value::Kind;

// Passing Kind::Double marks the array as holding plain doubles, unlike the variant arrays in the
// table, which are built without a kind. The low bound can be varied to show that it plays no part
// in equality.
Value DoubleArray(std::initializer_list<double> items, int lowBound = 0)
{
    std::vector<Value> values;
    for (double d : items)
        values.emplace_back(d);
    return Value::FromArray(lowBound, std::move(values), Kind::Double);
}

// Gives an array of UInt8 elements, a second way to hold bytes beside Value::FromBytes; the table
// expects the two to compare equal when their contents match.
Value ByteArray(std::initializer_list<int> items)
{
    std::vector<Value> values;
    for (int b : items)
        values.push_back(Value::UInt(Kind::UInt8, uint64_t(b)));
    return Value::FromArray(0, std::move(values), Kind::UInt8);
}

// Reduces a comparison result to -1, 0 or 1; for 5 it is 1 - 0 = 1, for -3 it is 0 - 1 = -1.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

TEST(JxUtilsValues, VarEquals)
{
    // A moment with a time part; the fraction of a millisecond added to it in the rows decides
    // whether two dates still count as equal.
    const double day = EncodeDate(2026, 12, 15) + EncodeTime(16, 19, 15, 0);
    // NaN differs from itself as a number, yet arrays of doubles holding the same NaN must be
    // equal, because their raw bits are compared. For the same reason 0.0 and -0.0 make two arrays
    // differ.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        Value a, b;
        bool expected;
    } cases[] = {
        // Dates: less than one millisecond apart.
        {"date 0.5 ms", Value::FromDate(day), Value::FromDate(day + 0.5 * OneMillisecond), true},
        {"date 1.5 ms", Value::FromDate(day), Value::FromDate(day + 1.5 * OneMillisecond), false},
        {"date against double", Value(day + 0.5 * OneMillisecond), Value::FromDate(day), true},
        {"date against date text", Value::FromDate(EncodeDate(2026, 12, 15)), Value("15.12.2026"), true},
        {"date against word", Value::FromDate(day), Value("abc"), false},
        {"date against bool", Value(true), Value::FromDate(day), false},
        {"date against null", Value::FromDate(0), Value::Null(), false},
        // Null and the platform's rule.
        {"null null", Value::Null(), Value::Null(), true},
        {"null zero", Value::Null(), Value(0), false},
        {"empty text", Value(), Value(""), true},
        {"text number", Value("abc"), Value(5), false},
        {"czech float text", Value("1,5"), Value(1.5), true},
        // Arrays.
        {"bytes against ansi", Value::FromBytes(QByteArray("\x01\x02\x03")), Value::FromAnsi(QByteArray("\x01\x02\x03")),
         true},
        {"ansi against bytes", Value::FromAnsi(QByteArray("\x01\x02\x03")), Value::FromBytes(QByteArray("\x01\x02\x03")),
         true},
        {"bytes against shorter ansi", Value::FromBytes(QByteArray("\x01\x02\x03")), Value::FromAnsi(QByteArray("\x01\x02")),
         false},
        {"bytes against text", Value::FromBytes(QByteArray("abc")), Value("abc"), false},
        {"byte array against ansi", ByteArray({1, 2, 3}), Value::FromAnsi(QByteArray("\x01\x02\x03")), true},
        {"bytes against byte array", Value::FromBytes(QByteArray("\x01\x02")), ByteArray({1, 2}), true},
        {"bytes against bytes", Value::FromBytes(QByteArray("ab")), Value::FromBytes(QByteArray("ab")), true},
        {"double arrays zero and minus zero", DoubleArray({0.0}), DoubleArray({-0.0}), false},
        {"double arrays equal", DoubleArray({1.5, 2.0}), DoubleArray({1.5, 2.0}, 5), true},
        {"double arrays of NaN (raw bits)", DoubleArray({nan}), DoubleArray({nan}), true},
        {"double arrays of different length", DoubleArray({1.0}), DoubleArray({1.0, 2.0}), false},
        {"int64 arrays by element",
         Value::FromArray(0, {Value::Int(Kind::Int64, 7)}, Kind::Int64),
         Value::FromArray(1, {Value::Int(Kind::Int64, 7)}, Kind::Int64), true},
        {"variant arrays by element", Value::FromArray(0, {Value(1), Value("a")}), Value::FromArray(3, {Value(1.0), Value("a")}),
         true},
        {"variant arrays of dates", Value::FromArray(0, {Value::FromDate(day)}),
         Value::FromArray(0, {Value::FromDate(day + 0.5 * OneMillisecond)}), true},
        {"variant arrays differ", Value::FromArray(0, {Value(1), Value("a")}), Value::FromArray(0, {Value(1), Value("b")}),
         false},
        {"array against null", DoubleArray({1.0}), Value::Null(), false},
        {"null against array", Value::Null(), DoubleArray({1.0}), false},
        {"array against empty", DoubleArray({}), Value(), false},
        {"array against number", DoubleArray({1.0}), Value(1.0), false},
    };
    for (const Case &c : cases) {
        // Starts as the wrong answer, so a call that throws fails the check of the value too.
        bool result = !c.expected;
        EXPECT_NO_THROW(result = VarEquals(c.a, c.b)) << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

// The default replaces only Null. An empty Value gives 0.0 rather than 7.25, and text that is no
// number throws instead of falling back. Text uses the decimal comma, so "1,5" is 1.5.
TEST(JxUtilsValues, VarToFloatDef)
{
    EXPECT_EQ(VarToFloatDef(Value::Null(), 7.25), 7.25);
    EXPECT_EQ(VarToFloatDef(Value("1,5"), 7.25), 1.5);
    EXPECT_EQ(VarToFloatDef(Value(), 7.25), 0.0);
    EXPECT_EQ(VarToFloatDef(Value(3), 7.25), 3.0);
    EXPECT_EQ(VarToFloatDef(Value::FromDate(46371.5), 0), 46371.5);
    EXPECT_THROW(VarToFloatDef(Value("abc"), 7.25), EConvertError);
}

// Parts between dots are compared from left to right, numbers by value, so "1.10" is above "1.9"
// and "01.002" equals "1.2". Letters ignore case. A missing last part equals 0, but an empty one
// in the middle is lower than 0, as "1..2" against "1.0.2" shows.
TEST(JxUtilsValues, CompareVersionText)
{
    // Far too long for any integer type. "0" plus 10000 nines against the same with one more "0"
    // is decided by the count of digits after the leading zero, 10000 against 10001. In the row
    // after it both numbers have 10000 digits, so the first digit decides, 9 against 1.
    const QString longDigits(10000, QLatin1Char('9'));
    struct Case {
        QString a, b;
        int sign;
    } cases[] = {
        {"1.10", "1.9", 1},
        {"1.a", "1.B", -1},
        {"1.2", "1.2.0", 0},
        {"1.2", "1.2.7", -1},
        {"1.2.7", "1.2", 1},
        {"1.2", "", 1},
        {"", "1.0", -1},
        {"", "", 0},
        {"1.99999999999999999999", "1.2", 1},
        {"1.0.0.1", "1.0.0.1", 0},
        {"1.0.0.10", "1.0.0.9", 1},
        {"2.0.0.0", "10.0.0.0", -1},
        {"3.65535.0.0", "3.9.9999.9999", 1},
        {"01.002", "1.2", 0},
        {"A.B", "a.b", 0},
        {"1.2a", "1.2", 1},
        {"1.-1", "1.0", -1},
        {"1..2", "1.0.2", -1},
        {"1.0" + longDigits, "1.0" + longDigits + "0", -1},
        {"1." + longDigits, "1.1" + longDigits.left(9999), 1},
        {QString(QChar(0xD800)) + ".1", QString(QChar(0xDC00)) + ".1", -1},
        {QStringLiteral("1.\x01"), QStringLiteral("1.\x02"), -1},
    };
    for (const Case &c : cases) {
        // Only the sign is checked, so the size of the result is left open. The texts are cut to
        // 30 characters because some rows run to thousands of digits.
        EXPECT_EQ(Sign(CompareVersionText(c.a, c.b)), c.sign) << c.a.left(30).toStdString() << " / "
                                                               << c.b.left(30).toStdString();
        // Swapping the arguments must flip the sign, which a sort relying on this order needs;
        // equal texts stay at 0.
        EXPECT_EQ(Sign(CompareVersionText(c.b, c.a)), -c.sign) << "reversed " << c.a.left(30).toStdString();
    }
}

TEST(JxUtilsValues, JoinStrings)
{
    struct Case {
        QString start;
        QStringList parts;
        QString separator, expected;
    } cases[] = {
        {"", {"a", "b"}, "#", "a#b"},
        {"x", {"a"}, ", ", "x, a"},
        {"", {"", "b", "c"}, "-", "b-c"},
        {"x", {}, "-", "x"},
    };
    for (const Case &c : cases) {
        // JoinStrings appends to its first argument, so each row works on a copy. A start text
        // counts as the first piece: "x" and "a" give "x, a". While the text is still empty no
        // separator is added, so "", "b", "c" give "b-c".
        QString text = c.start;
        JoinStrings(text, c.parts, c.separator);
        EXPECT_EQ(text, c.expected);
    }
}

// Any fraction moves the result to the next integer away from zero, however small: 1e-300 gives 1
// and -2.1 gives -3. Whole numbers stay as they are.
TEST(JxUtilsValues, RoundAwayFromZero)
{
    struct Case {
        double x;
        int expected;
    } cases[] = {
        {2.1, 3},   {-2.1, -3}, {2.0, 2},   {0.0, 0},      {-0.0, 0},
        {0.5, 1},   {-0.5, -1}, {1e-300, 1}, {-1e-300, -1}, {2147483646.5, 2147483647},
        {2147483647.0, 2147483647}, {-2147483647.5, std::numeric_limits<int>::min()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoundAwayFromZero(c.x), c.expected) << c.x;

    // The rounded value has to fit an int, not the input: 2147483646.5 still becomes 2147483647,
    // but 2147483647.5 would need 2147483648. On the negative side -2147483647.5 just reaches the
    // minimum and -2147483648.5 passes it. NaN and the infinities have no int result and throw as
    // well.
    for (double x : {2147483647.5, -2147483648.5, 1e10, -1e10, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_THROW(RoundAwayFromZero(x), ERangeError) << x;
}
