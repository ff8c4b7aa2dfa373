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
//   them go before the first placeholder ("#0" on 12345 gives "12345").
// - '.' is the decimal separator (written as the settings' one, and only when
//   a fraction digit follows); a further '.' is ignored.
// - ',' among the integer placeholders groups the integer digits by three with
//   the settings' thousand separator, every group of the number, those beyond
//   the placeholders too; in the fraction it is ignored.
// - Spaces between two integer placeholders ("### ### ##0") group the digits
//   as a ',' does: every three digits from the right are separated by the
//   settings' thousand separator, however many groups the mask spells out
//   ("### ### ##0" on 1234567890 gives "1 234 567 890"), so that every number
//   of a screen, an export or a print shows one separator between all its
//   groups. (Without a thousand separator in the settings the spaces are
//   written as they stand.)
// - Any other character, and text in single or double quotes, is a literal.
//   A literal among the integer placeholders is written only after a digit has
//   been written, one among the fraction placeholders only before a written
//   digit; literals before the first and after the last placeholder always.
// - "E+0"/"E-0" (or 'e') after a placeholder selects scientific notation, the
//   placeholders after it giving the exponent's least number of digits.
// - A section without any placeholder is written as its literal text.
//
// Rounding is as a spreadsheet shows it: the double's decimal form of 15
// significant digits (as FloatToStr writes it), rounded half away from zero,
// so 1.005 with "0.00" gives "1,01", 148530.26499999998 (512,35 x 289,90)
// "148530,27" and 2.5 with "0" "3". A number whose integer part has more than
// 15 digits starts from its shortest exact text instead.
// NaN and infinities give "". A value of 1e18 or more in a mask without an
// exponent is written as FloatToStr does (no text of hundreds of digits). An
// empty mask, or an empty section chosen for a value, gives FloatToStr.

#include "RtlFormatSettings.h"

#include <QString>
#include <QStringView>

#include <vector>

QString FormatFloat(QStringView format, double value, const TFormatSettings &settings = FormatSettings());

// Whether FormatFloat writes the value as a zero: 0 itself (-0.0 too), or a
// value that rounds to zero in the decimals of the section it falls in (so
// -0.001 by "0.00"; with an empty mask only 0).
bool FormatFloatShowsZero(QStringView format, double value);

// The mask's sections as FormatFloat reads them: split at ';' outside quotes,
// at most three (an empty mask gives one empty section).
std::vector<QStringView> FormatFloatSections(QStringView format);

// One section of a mask as FormatFloat reads it (the exports turn it into a
// spreadsheet's number format).
struct TFloatFormatToken {
    bool Placeholder = false;
    bool Zero = false; // '0' rather than '#'
    QString Text;      // a literal's text
};

struct TFloatFormatSection {
    QString Prefix, Suffix; // literal text around the number
    QString Literal;        // the whole section as text, for a section without placeholder
    bool Empty = true;      // no text at all: the section counts as absent
    std::vector<TFloatFormatToken> Int, Frac;
    int IntPlaceholders = 0;
    int ForcedInt = 0; // integer digits always written
    int MaxFrac = 0, MinFrac = 0;
    bool Thousands = false; // ',' among the integer placeholders
    bool Scientific = false;
    bool ExpSignAlways = false;
    QChar ExpChar;
    int ExpDigits = 0;
    bool HasPlaceholder = false;

    int ScientificIntDigits() const { return ForcedInt > 0 ? ForcedInt : 1; }
    // Spaces between integer placeholders ("### ##0"): the digits are grouped by them.
    bool SpaceGrouped() const;
    // The fraction's placeholders in order, '0' and '#'.
    QString FractionPlaceholders() const;
};

// The sections of a mask, parsed (at most three, as FormatFloatSections splits them).
std::vector<TFloatFormatSection> ParseFloatFormat(QStringView format);
