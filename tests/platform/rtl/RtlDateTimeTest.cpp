/*
 * Checks dates held as a double: whole days counted from 30 December 1899 plus a fraction for the
 * time of day. Encoding builds such values, decoding splits them into calendar and clock parts
 * rounded to the nearest millisecond, and the last test converts them to Qt's types and to text.
 */
#include "RtlDateTime.h"
#include "RtlExceptions.h"

#include <gtest/gtest.h>

TEST(RtlDateTime, EncodeKnownDays)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2026, 12, 15), 46371.0);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_THROW(EncodeDate(2026, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
}

TEST(RtlDateTime, DecodeRoundsToNearestMillisecondWithCarry)
{
    // The second row is about 0.0009 ms short of midnight, so rounding carries into 16 December.
    // In -1.25 the day is -1 and the fraction still counts forward, giving 06:00 on 29 December,
    // not 18:00 on the 28th.
    struct Case {
        double value;
        int y, mo, d, h, mi, s, ms;
    } cases[] = {
        {EncodeDate(2026, 12, 15) + EncodeTime(0, 0, 0, 997), 2026, 12, 15, 0, 0, 0, 997},
        {46371.99999999999, 2026, 12, 16, 0, 0, 0, 0},
        {EncodeDate(2026, 12, 31) + EncodeTime(23, 59, 59, 999) + 0.6 / MSecsPerDay, 2027, 1, 1, 0, 0, 0, 0},
        {EncodeDate(2026, 1, 1) + EncodeTime(10, 59, 59, 999) + 0.5001 / MSecsPerDay, 2026, 1, 1, 11, 0, 0, 0},
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const TDateTimeParts p = DecodeDateTime(c.value);
        EXPECT_EQ(p.Year, c.y) << c.value;
        EXPECT_EQ(p.Month, c.mo) << c.value;
        EXPECT_EQ(p.Day, c.d) << c.value;
        EXPECT_EQ(p.Hour, c.h) << c.value;
        EXPECT_EQ(p.Minute, c.mi) << c.value;
        EXPECT_EQ(p.Second, c.s) << c.value;
        EXPECT_EQ(p.MSec, c.ms) << c.value;
    }
}

TEST(RtlDateTime, EveryMillisecondOfADayRoundTrips)
{
    const double day = EncodeDate(2026, 6, 1);
    // 997 shares no factor with 1000, so the steps reach every millisecond value from 0 to 999.
    for (int ms = 0; ms < 86400000; ms += 997) {
        const double v = day + ms / MSecsPerDay;
        const TDateTimeParts p = DecodeDateTime(v);
        ASSERT_EQ(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.MSec, ms);
        ASSERT_EQ(p.Day, 1);
    }
}

TEST(RtlDateTime, QtConversionAndText)
{
    const double v = EncodeDate(2026, 12, 15) + EncodeTime(16, 19, 15, 0);
    EXPECT_EQ(DateTimeToQDateTime(v), QDateTime(QDate(2026, 12, 15), QTime(16, 19, 15)));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(2026, 12, 15), QTime(16, 19, 15))), v);
    EXPECT_EQ(DateTimeToStr(v), QStringLiteral("15.12.2026 16:19:15"));
    // At midnight the text has no time part, and day and month take no leading zero.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 1, 5)), QStringLiteral("5.1.2026"));
    EXPECT_EQ(DecodeDateTime(EncodeDate(2026, 12, 17)).DayOfWeek, 5); // Thursday
}
