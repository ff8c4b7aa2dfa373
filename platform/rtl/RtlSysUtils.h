#pragma once
// Text formatting and number conversions under the program's format settings.

#include "RtlFormatSettings.h"
#include "Value.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

// Format: %s, %d, %u, %x, %f, %n, %g, %e and %%, with an optional argument
// index ("%1:d", zero-based as the platform counts), '-' for left alignment,
// a width and a precision. A missing or unfit argument raises EConvertError
// "Format '%s' invalid or incompatible with argument".
QString FormatV(QStringView format, const std::vector<Value> &args,
                const TFormatSettings &settings = FormatSettings());
template <typename... Args>
QString Format(QStringView format, const Args &...args)
{
    return FormatV(format, std::vector<Value>{Value(args)...});
}

// Integer text: optional blanks around, optional sign, decimal digits, or a
// hexadecimal "$" or "0x" form. Overflow fails.
bool TryStrToInt64(QStringView text, int64_t &result);
bool TryStrToInt(QStringView text, int &result);
int64_t StrToInt64(QStringView text); // EConvertError "'%s' is not a valid integer value"
int StrToInt(QStringView text);

// Float text: blanks around are allowed; the rest must match
// [+-]?(\d+(DS\d*)?|DS\d+)([eE][+-]?\d+)? with DS the decimal separator.
// No group separators, no "inf", "nan" or hexadecimal forms.
bool TryStrToFloat(QStringView text, double &result, QChar decimalSeparator = FormatSettings().DecimalSeparator);
double StrToFloat(QStringView text, QChar decimalSeparator = FormatSettings().DecimalSeparator); // EConvertError "'%s' is not a valid floating point value"

// The shortest text of 15 significant digits: fixed notation, or scientific
// ("1,5E20", "1E-5") when the exponent is 15 or more or below -4.
QString FloatToStr(double value, QChar decimalSeparator = FormatSettings().DecimalSeparator);
// Currency (int64 scaled by 10,000) as shortest text: 12.34 -> "12,34".
QString CurrToStr(int64_t scaled, QChar decimalSeparator = FormatSettings().DecimalSeparator);
// Fixed number of decimals; withThousands inserts the thousand separator.
QString FloatToStrFixed(double value, int decimals, bool withThousands = false,
                        const TFormatSettings &settings = FormatSettings());

// Rounds half to even, as the platform's Round does; EConvertError when the
// value does not fit in 64 bits.
int64_t RoundHalfEven(double value);
