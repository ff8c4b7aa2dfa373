#pragma once
// Numbers written by people, and date-times in a fixed ISO-like form.
//
// Date-times are days since 1899-12-30 with the time of day as the fraction;
// 0 stands for "no date" in ISOTextToDateTime. None of these routines raises
// on any text.

#include "RtlDateTime.h"

#include <QString>

// Trims characters up to U+0020 at both ends and removes every space and
// no-break space (U+00A0) inside.
QString NormalizeIntText(const QString &text);

// NormalizeIntText, then decides which of ',' and '.' is the decimal
// separator and which groups digits, and writes the decimal separator of the
// program's format settings (DS):
//   one ',' and no '.'                          -> ',' becomes DS
//   one '.', and no ',' or several ',' or the ',' before it
//                                               -> ',' dropped, '.' becomes DS
//   one '.' and one ',' after it                -> '.' dropped, ',' becomes DS
//   one ',' and several '.'                     -> '.' dropped, ',' becomes DS
//   anything else                               -> unchanged
// So "1 234,5", "1,234.5" and "1.234,5" all give "1234,5" (DS ','), while
// "1.234.567" stays.
QString NormalizeFloatText(const QString &text);

// When NormalizeIntText(text) is a 64-bit signed integer written as an
// optional sign and decimal digits, replaces `text` by it and returns true;
// otherwise leaves `text` and returns false.
bool TryIntText(QString &text);

// The same with NormalizeFloatText and the float syntax
// [+-]?(\d+(DS\d*)?|DS\d+)([eE][+-]?\d+)? (no "inf", "nan" or hexadecimal
// forms); a number beyond the range of a double is refused.
bool TryFloatText(QString &text);

// "YYYY-MM-DD hh:nn:ss", with ".zzz" when the milliseconds (rounded to the
// nearest) are not 0. No time zone.
QString DateTimeToISOText(TDateTime value);

// Reads "YYYY[-MM[-DD]][( |T)hh[[:]nn[[:]ss[.zzz]]]]" ('/' also separates the
// date); whatever follows is ignored, a time-zone designator included. An
// impossible date, a minute or second of 60 or more, or a malformed date part
// gives 0; an unreadable hour or an hour of 24 or more gives the date alone.
TDateTime ISOTextToDateTime(const QString &text);
