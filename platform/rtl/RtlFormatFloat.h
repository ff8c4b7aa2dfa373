#pragma once
// FormatFloat: a number by a display mask such as ",0.000", "### ### ##0.000"
// or "#,##0.0 'Kč';-#,##0.0 'Kč';'nula'". The one formatter of cells,
// summaries, exports and prints.
//
// Sections: up to three, separated by ';' outside quotes: positive, negative
// (written without a sign: the section supplies its own), zero; further
// sections are ignored and an empty section counts as absent. The section is
// chosen on the value rounded to that section's decimals: a negative value
// takes the negative section when there is one; a value that rounds to zero
// takes the zero section, or else the first one, and is written as 0 without
// a sign. A negative value written by the first section gets a leading '-'.
//
// Within a section:
// - '0' is a digit always written, '#' a digit written when significant. The
//   integer digits fill the integer placeholders from the right; digits beyond
//   them go before the first placeholder ("### ### ##0" on 1234567890 gives
//   "1234 567 890").
// - '.' is the decimal separator (written as the settings' one, and only when
//   a fraction digit follows); a further '.' is ignored.
// - ',' among the integer placeholders groups the integer digits by three with
//   the settings' thousand separator; in the fraction it is ignored.
// - Any other character, and text in single or double quotes, is a literal.
//   A literal among the integer placeholders is written only after a digit has
//   been written, one among the fraction placeholders only before a written
//   digit; literals before the first and after the last placeholder always.
// - "E+0"/"E-0" (or 'e') after a placeholder selects scientific notation, the
//   placeholders after it giving the exponent's least number of digits.
// - A section without any placeholder is written as its literal text.
//
// Rounding is half away from zero on the shortest decimal text that reads back
// as the same double, so 1.005 with "0.00" gives "1,01" and 2.5 with "0" "3".
// NaN and infinities give "". A value of 1e18 or more in a mask without an
// exponent is written as FloatToStr does (no text of hundreds of digits). An
// empty mask, or an empty section chosen for a value, gives FloatToStr.

#include "RtlFormatSettings.h"

#include <QString>
#include <QStringView>

#include <vector>

QString FormatFloat(QStringView format, double value, const TFormatSettings &settings = FormatSettings());

// The mask's sections as FormatFloat reads them: split at ';' outside quotes,
// at most three (an empty mask gives one empty section).
std::vector<QStringView> FormatFloatSections(QStringView format);
