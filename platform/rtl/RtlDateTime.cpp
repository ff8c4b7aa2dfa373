// Date-time values as days since 30 December 1899: encoding and decoding,
// QDateTime both ways, now and today, and the text forms.

#include "RtlDateTime.h"

#include "RtlExceptions.h"
#include "RtlFormatSettings.h"

#include <cmath>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day falls at the very end. January and February
    // belong to the year before: February 1900 is handled as month 11 of 1899.
    y -= m <= 2;
    // Division truncates towards zero; subtracting 399 first makes it round down for negative
    // years, which keeps yoe within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March, using the 153 days that five months from March add up to. For 30
    // December: (153 * 9 + 2) / 5 = 275, plus 30 - 1 gives 304.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 is the distance from 1 March of year 0 to 1970-01-01.
    // For 1899-12-30: 4 * 146097 + 109511 - 719468 = -25569.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int &year, int &month, int &day)
{
    // Undoes the steps of DaysFromCivil, starting from the same 1 March of year 0.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365; without that, days late in the
    // 400-year span would land in the wrong year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so the calendar year is one higher for
    // them.
    year = static_cast<int>(y + (month <= 2));
}

// Comes to -25569. Encoding subtracts it and decoding adds it, so 1970-01-01 is stored as 25569.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30); // day 0 of TDateTime

} // namespace

bool IsLeapYear(int year)
{
    // 1900 is not a leap year, 2000 is.
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the array index in range; 0 leaves no valid day in such a month.
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool IsValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime &result)
{
    // On failure result is left unassigned, so a caller has to test the return value before
    // reading it.
    if (!IsValidDate(year, month, day))
        return false;
    result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &result)
{
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || msec < 0 || msec >= 1000)
        return false;
    // The time is a fraction of a day: 18:00 is 64800000 ms and gives 0.75. The factor 1000.0
    // makes the arithmetic floating point before the division.
    result = (((hour * 60 + minute) * 60 + second) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

TDateTimeParts DecodeDateTime(TDateTime value)
{
    TDateTimeParts p;
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) {
        // Outside 1..9999 and beyond: report the zero date rather than garbage.
        value = 0;
    }
    // The whole part picks the day and the size of the fraction gives the time, for negative
    // values too: -1.25 is 29 December 1899 at 06:00, not 18:00 of the day before.
    double whole = std::trunc(value);
    int64_t day = static_cast<int64_t>(whole);
    int64_t ms = std::llround(std::fabs(value - whole) * MSecsPerDay);
    // Rounding to milliseconds can fill up the day: 1.999999999999 rounds to 86400000 ms and
    // becomes day 2 at 00:00, instead of showing an hour of 24.
    if (ms >= 86400000) {
        ms -= 86400000;
        day += value < 0 ? -1 : 1;
    }
    CivilFromDays(day + kEpochOffset, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.MSec = static_cast<int>(ms % 1000);
    // 1899-12-30 was a Saturday (7).
    p.DayOfWeek = static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
    return p;
}

void DecodeDate(TDateTime value, int &year, int &month, int &day)
{
    const TDateTimeParts p = DecodeDateTime(value);
    year = p.Year;
    month = p.Month;
    day = p.Day;
}

void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec)
{
    const TDateTimeParts p = DecodeDateTime(value);
    hour = p.Hour;
    minute = p.Minute;
    second = p.Second;
    msec = p.MSec;
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    // Inherits the handling of unusable input: NaN or a far-off value becomes 30 December 1899 at
    // midnight.
    const TDateTimeParts p = DecodeDateTime(value);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MSec));
}

TDateTime QDateTimeToDateTime(const QDateTime &value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    const double days = static_cast<double>(DaysFromCivil(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day())) - kEpochOffset);
    const double frac = t.msecsSinceStartOfDay() / MSecsPerDay;
    // Before day 0 the fraction is subtracted, matching how DecodeDateTime reads it: 29 December
    // 1899 06:00 is -1 - 0.25 = -1.25. Adding it would give -0.75, which decodes as 30 December
    // 18:00.
    return days >= 0 ? days + frac : days - frac;
}

TDateTime Now()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Today()
{
    return std::trunc(Now());
}

QString DateToStr(TDateTime value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    const QChar sep = FormatSettings().DateSeparator;
    // Day and month have no leading zero, while the year is padded to four digits: with '.' as
    // separator, 5 March 987 reads "5.3.0987".
    return QStringLiteral("%1%2%3%4%5").arg(p.Day).arg(sep).arg(p.Month).arg(sep).arg(p.Year, 4, 10, QChar(u'0'));
}

QString DateTimeToStr(TDateTime value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    QString text = DateToStr(value);
    // Exactly midnight prints the date alone. Milliseconds count in this test but are not printed,
    // so one millisecond past midnight adds " 0:00:00" when the separator is ':'.
    if (p.Hour || p.Minute || p.Second || p.MSec) {
        const QChar ts = FormatSettings().TimeSeparator;
        text += QStringLiteral(" %1%2%3%4%5")
                    .arg(p.Hour)
                    .arg(ts)
                    .arg(p.Minute, 2, 10, QChar(u'0'))
                    .arg(ts)
                    .arg(p.Second, 2, 10, QChar(u'0'));
    }
    return text;
}
