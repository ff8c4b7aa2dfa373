/*
 * Checks the routines that clean up and validate number texts and convert date-times to and from
 * ISO text. The normalizers return a cleaned copy, while the Try routines change the caller's
 * string, so their tables also list the text expected afterwards. The date tests pin down
 * rounding, dates before 1899-12-30 and how much of a damaged text is still used. The last test
 * feeds long, broken and random texts to the parsing routines, which must neither throw nor give a
 * non-finite date.
 */
#include "jxParseUtils.h"

#include "RtlDateTime.h"

#include <QRandomGenerator>

#include <cmath>

#include <gtest/gtest.h>

TEST(JxParseUtils, NormalizeIntText)
{
    // Control characters go only at the ends, while blanks, including the no-break space, go
    // everywhere. The literal "\x01" "2" is split in two because a hex escape would otherwise take
    // in the digit 2 as well.
    struct Case {
        QString text, expected;
    } cases[] = {
        {"  12 345 ", "12345"},
        {QStringLiteral("\t\r\n1\u00a02 3\x01"), "123"},
        {QStringLiteral("1\x01" "2"), QStringLiteral("1\x01" "2")}, // only blanks inside go
        {QStringLiteral("\u00a01\u00a0"), "1"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeIntText(c.text), c.expected) << c.text.toStdString();
}

TEST(JxParseUtils, NormalizeFloatText)
{
    // The result uses a comma as decimal separator. When comma and dot occur once each, the later
    // one is the decimal mark; when one of them repeats, it is grouping and the single one is the
    // decimal mark. A text where no single mark can be picked out, such as "1.234.567", keeps its
    // separators.
    struct Case {
        QString text, expected;
    } cases[] = {
        {"1 234,5", "1234,5"},       // one comma
        {"1,234.5", "1234,5"},       // comma before the dot
        {"1.234,5", "1234,5"},       // comma after the dot
        {"1.5", "1,5"},              // one dot
        {"1,234,567.5", "1234567,5"}, // several commas and a dot
        {"1.2.3,4", "123,4"},        // several dots and a comma
        {"1.234.567", "1.234.567"},  // several dots, no comma
        {"1,234,567", "1,234,567"},  // several commas, no dot
        {"1,2,3.4.5", "1,2,3.4.5"},  // several of both
        {QStringLiteral(" 1\u00a0234,50 "), "1234,50"},
        {"12", "12"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeFloatText(c.text), c.expected) << c.text.toStdString();
}

TEST(JxParseUtils, TryIntText)
{
    // Accepted values span the signed 64-bit range, and one step past either end is refused.
    // Blanks are removed before the check, so "- 5" passes as "-5", but hexadecimal forms do not
    // pass.
    struct Case {
        QString text;
        bool ok;
        QString after; // the text afterwards
    } cases[] = {
        {"  12 345 ", true, "12345"},
        {"12a", false, "12a"},
        {"9223372036854775807", true, "9223372036854775807"},
        {"9223372036854775808", false, "9223372036854775808"},
        {"-9223372036854775808", true, "-9223372036854775808"},
        {"-9223372036854775809", false, "-9223372036854775809"},
        {"+5", true, "+5"},
        {"- 5", true, "-5"},
        {"007", true, "007"},
        {"$FF", false, "$FF"},
        {"0x10", false, "0x10"},
        {"1,5", false, "1,5"},
        {"-", false, "-"},
        {"", false, ""},
        {QStringLiteral("\u0661\u0662"), false, QStringLiteral("\u0661\u0662")}, // not ASCII digits
    };
    for (const Case &c : cases) {
        // The routine rewrites its argument, so it works on a copy and the table entry stays
        // available for the failure message.
        QString text = c.text;
        EXPECT_EQ(TryIntText(text), c.ok) << c.text.toStdString();
        EXPECT_EQ(text, c.after) << c.text.toStdString();
    }
}

TEST(JxParseUtils, TryFloatText)
{
    // A refused text is left as it was: "1,5 x" keeps its blank, although normalizing would remove
    // it. An accepted one is rewritten, so "1.5" becomes "1,5". A digit is needed in the mantissa
    // and, once an "e" is present, in the exponent too.
    struct Case {
        QString text;
        bool ok;
        QString after;
    } cases[] = {
        {"1,5e3", true, "1,5e3"},
        {"1 234,5", true, "1234,5"},
        {"1.5", true, "1,5"},
        {",5", true, ",5"},
        {"5,", true, "5,"},
        {"-1,5E-3", true, "-1,5E-3"},
        {"+2e+10", true, "+2e+10"},
        {"1e-400", true, "1e-400"}, // underflow reads as zero
        {"1e400", false, "1e400"},
        {"inf", false, "inf"},
        {"INF", false, "INF"},
        {"nan", false, "nan"},
        {"0x1p3", false, "0x1p3"},
        {"1e", false, "1e"},
        {"e5", false, "e5"},
        {",", false, ","},
        {"1,5e", false, "1,5e"},
        {"1.234.567", false, "1.234.567"},
        {"1,5 x", false, "1,5 x"},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        QString text = c.text;
        EXPECT_EQ(TryFloatText(text), c.ok) << c.text.toStdString();
        EXPECT_EQ(text, c.after) << c.text.toStdString();
    }
}

TEST(JxParseUtils, DateTimeToISOText)
{
    const TDateTime day = EncodeDate(2026, 12, 15);
    // Pins the day number that the literal 46371.99999999999 below builds on. That value lies
    // about a microsecond before midnight, so rounding to milliseconds must carry into the next
    // day, 2026-12-16.
    ASSERT_EQ(day, 46371.0);
    // Milliseconds are written only when they are not zero. For negative values the day is rounded
    // down and the time counted forward: -1.25 is day -1, 1899-12-29, plus a quarter day, so
    // 06:00.
    struct Case {
        TDateTime value;
        const char *expected;
    } cases[] = {
        {day + EncodeTime(16, 19, 15, 0), "2026-12-15 16:19:15"},
        {day + EncodeTime(16, 19, 15, 7), "2026-12-15 16:19:15.007"},
        {day + EncodeTime(0, 0, 0, 997), "2026-12-15 00:00:00.997"}, // rounded, not truncated
        {46371.99999999999, "2026-12-16 00:00:00"},
        {0, "1899-12-30 00:00:00"},
        {-1.25, "1899-12-29 06:00:00"},
        {EncodeDate(1, 1, 1), "0001-01-01 00:00:00"},
        {EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999), "9999-12-31 23:59:59.999"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateTimeToISOText(c.value), QLatin1String(c.expected)) << c.expected;
}

TEST(JxParseUtils, ISOTextToDateTime)
{
    const TDateTime day = EncodeDate(2026, 12, 15);
    const TDateTime at161915 = day + EncodeTime(16, 19, 15, 0);
    // Damage is graded. A bad date, or a minute or second of 60 and more, gives 0; a time that
    // cannot be read, or an hour past 23, leaves the date alone. Up to three digits after the
    // point count as a fraction, so ".5" is 500 ms, but in ".5x" the digit is taken as plain 5 ms.
    // Since 0 is also the value of 1899-12-30, a caller cannot tell that date from a failure.
    struct Case {
        QString text;
        TDateTime expected;
    } cases[] = {
        {"2026-12-15 16:19:15", at161915},
        {"2026-12-15T16:19:15", at161915},
        {"2026-12-15T16:19:15+01:00", at161915}, // the zone is ignored
        {"2026-12-15 16:19:15Z", at161915},
        {"2026/12/15 16:19:15", at161915},
        {"20261215T161915", at161915},
        {"2026-12-15", day},
        {"2026-12-15 ", day},
        {"2026", EncodeDate(2026, 1, 1)},
        {"2026-12", EncodeDate(2026, 12, 1)},
        {"2026-12-15 16", day + EncodeTime(16, 0, 0, 0)},
        {"2026-12-15 16:19", day + EncodeTime(16, 19, 0, 0)},
        // Milliseconds.
        {"2026-12-15 16:19:15.5", day + EncodeTime(16, 19, 15, 500)},
        {"2026-12-15 16:19:15.12", day + EncodeTime(16, 19, 15, 120)},
        {"2026-12-15 16:19:15.123", day + EncodeTime(16, 19, 15, 123)},
        {"2026-12-15 16:19:15.1234", day + EncodeTime(16, 19, 15, 123)},
        {"2026-12-15 16:19:15.5x", day + EncodeTime(16, 19, 15, 5)},
        {"2026-12-15 16:19:15.", at161915},
        // The date alone: no readable hour, or an hour of 24 or more.
        {"2026-12-15 25:00", day},
        {"2026-12-15 24:00", day},
        {"2026-12-15 1x:00", day},
        {"2026-12-15 16:1x", day},
        {"2026-12-15 16:19:x", day},
        // Nothing.
        {"2026-02-30", 0},
        {"2026-13-01", 0},
        {"0000-01-01", 0},
        {"12", 0},
        {"202", 0},
        {"2026-1-15", 0},
        {"2026-12-15_16:00", 0},
        {"2026-12-15 16:75:00", 0},
        {"2026-12-15 16:19:60", 0},
        {"abcd", 0},
        {"    ", 0},
        {"", 0},
        // Before 1899-12-30 the time of day still runs forward.
        {"1899-12-29 06:00", -1.25},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ISOTextToDateTime(c.text), c.expected) << c.text.toStdString();

    // A written date-time reads back.
    for (TDateTime v : {at161915, day + EncodeTime(16, 19, 15, 7), EncodeDate(1, 1, 1), -1.25})
        EXPECT_EQ(ISOTextToDateTime(DateTimeToISOText(v)), v);
}

TEST(JxParseUtils, NoTextMakesTheRoutinesFail)
{
    // These hold digit runs far beyond what a number type can take, huge exponents of both signs,
    // lone surrogates, control characters and a text of nothing but no-break spaces.
    QStringList texts = {
        QString(10000, QLatin1Char('7')),
        QString(10000, QLatin1Char('7')) + QStringLiteral(",5e") + QString(10000, QLatin1Char('9')),
        QStringLiteral("1,5e-") + QString(10000, QLatin1Char('9')),
        QString(QChar(0xD800)) + QStringLiteral("2026-12-15"),
        QStringLiteral("2026-12-15 16:19:15.") + QChar(0xDC00),
        QStringLiteral("\x01\x02\x1f 12 \x7f"),
        QString(5000, QChar(0x00A0)),
    };
    // Random texts over an alphabet that the routines care about.
    const QString alphabet = QStringLiteral("0123456789-/:T .,+eEZ\x01\u00a0") + QChar(0xD800) + QChar(0xDC00);
    // The fixed seed gives the same texts on every run, so a failure can be reproduced.
    QRandomGenerator random(2026);
    for (int i = 0; i < 3000; ++i) {
        QString t;
        // The bound is exclusive, so lengths run from 0 to 23 and empty texts are covered too.
        const int length = int(random.bounded(24u));
        for (int k = 0; k < length; ++k)
            t += alphabet[int(random.bounded(quint32(alphabet.size())))];
        texts << t;
    }
    for (const QString &t : texts) {
        // Each Try routine gets its own copy, because the first may rewrite its text and the
        // second would then no longer see the raw input.
        EXPECT_NO_THROW({
            NormalizeIntText(t);
            NormalizeFloatText(t);
            QString a = t;
            TryIntText(a);
            QString b = t;
            TryFloatText(b);
            const TDateTime v = ISOTextToDateTime(t);
            EXPECT_TRUE(std::isfinite(v));
        }) << t.left(40).toStdString();
    }
}
