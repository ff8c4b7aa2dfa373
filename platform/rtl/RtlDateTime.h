#pragma once
// Date-time values: days since 30 December 1899 as a double, the time of day
// as the fraction. For dates before that day the integral part counts back and
// the fraction still runs forward (-1.25 is 29 December 1899, 06:00).

#include <QDateTime>
#include <QString>
#include <cstdint>

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double OneMillisecond = 1.0 / MSecsPerDay;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);

bool TryEncodeDate(int year, int month, int day, TDateTime &result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &result);
// Raise EConvertError for an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);

struct TDateTimeParts {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, MSec = 0;
    int DayOfWeek = 0; // 1 = Sunday ... 7 = Saturday
};

// Rounds to the nearest millisecond and carries into the second, minute,
// hour and day, so 23:59:59.9996 becomes midnight of the next day.
TDateTimeParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int &year, int &month, int &day);
void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec);

// The local date and time now.
TDateTime Now();
TDateTime Today();

// Conversions to Qt's local date-time.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime &value);

// Czech short text: "15.12.2026 16:19:15"; the time is left out at midnight.
QString DateTimeToStr(TDateTime value);
QString DateToStr(TDateTime value);
