// Text formatting and number conversions under the program's format settings:
// trimming, text to number and back, fixed-point output and Format.

#include "RtlSysUtils.h"

#include "RtlExceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Parses text into integers and doubles, writes numbers as text and expands format strings. The
// TryStrTo functions do the parsing and return false on bad text, leaving the result untouched;
// the StrTo functions wrap them and raise EConvertError instead. FormatV walks the format string,
// has ParseFormatSpec read one specifier at a time and passes the chosen argument to
// FormatArgument, which picks a formatter by type letter. %f, %n and %g end in the same
// FloatToStrFixed and FloatToStr that callers use directly. Nothing is remembered between calls,
// and separators arrive as parameters.
QString Trimmed(QStringView text)
{
    return text.trimmed().toString();
}

} // namespace

// Builds the magnitude unsigned and applies the sign last, so a sign may stand before a prefix:
// "-$1F" gives -31.
bool TryStrToInt64(QStringView text, int64_t &result)
{
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool negative = false;
    qsizetype i = 0;
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        ++i;
    }
    int base = 10;
    if (i < t.size() && t[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A lone sign or a bare "$" or "0x" has no digits left and fails here.
    if (i >= t.size())
        return false;
    uint64_t acc = 0;
    // The negative range reaches one further than the positive one, so 9223372036854775808 is
    // accepted only after a minus.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        // Tests before multiplying, because acc * base could wrap around and look small again. At
        // the positive limit in decimal, acc 922337203685477580 may still take a 7 but not an 8,
        // since (limit - 8) / 10 is 922337203685477579.
        if (acc > (limit - uint64_t(digit)) / uint64_t(base))
            return false;
        acc = acc * uint64_t(base) + uint64_t(digit);
    }
    // The magnitude 2^63 has no positive int64_t to negate, so it maps straight to the minimum.
    if (negative)
        result = acc == uint64_t(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min()
                                                                           : -int64_t(acc);
    else
        result = int64_t(acc);
    return true;
}

// Parses at 64 bits and narrows after a range check, so 2147483648 fails here though TryStrToInt64
// takes it.
bool TryStrToInt(QStringView text, int &result)
{
    int64_t v;
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    result = int(v);
    return true;
}

int64_t StrToInt64(QStringView text)
{
    int64_t v;
    if (!TryStrToInt64(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

// A number too large for int raises the same message as text that is no number at all.
int StrToInt(QStringView text)
{
    int v;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

// Checks the grammar by hand and copies the accepted characters into an ASCII buffer with '.' as
// the separator, so std::from_chars sees one fixed form. With a comma as separator "+1,5E+3"
// becomes "1.5e+3". The leading plus is dropped because from_chars does not accept one.
bool TryStrToFloat(QStringView text, double &result, QChar decimalSeparator)
{
    QStringView t = text.trimmed();
    const qsizetype n = t.size();
    if (n == 0 || n > 4096)
        return false;
    std::string buf;
    buf.reserve(size_t(n));
    qsizetype i = 0;
    if (t[i] == u'+' || t[i] == u'-') {
        if (t[i] == u'-')
            buf.push_back('-');
        ++i;
    }
    auto isDigit = [&](qsizetype k) { return k < n && t[k] >= u'0' && t[k] <= u'9'; };
    qsizetype intDigits = 0, fracDigits = 0;
    while (isDigit(i)) {
        buf.push_back(char(t[i].unicode()));
        ++i;
        ++intDigits;
    }
    if (i < n && t[i] == decimalSeparator) {
        buf.push_back('.');
        ++i;
        while (isDigit(i)) {
            buf.push_back(char(t[i].unicode()));
            ++i;
            ++fracDigits;
        }
    }
    // Either side of the separator may be empty, so "5," and ",5" pass under a comma, but a
    // separator alone does not.
    if (intDigits == 0 && fracDigits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        buf.push_back('e');
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            buf.push_back(char(t[i].unicode()));
            ++i;
        }
        if (!isDigit(i))
            return false;
        while (isDigit(i)) {
            buf.push_back(char(t[i].unicode()));
            ++i;
        }
    }
    if (i != n)
        return false;
    double v = 0;
    const char *first = buf.data();
    const char *last = buf.data() + buf.size();
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // from_chars reports overflow and underflow with this one code and leaves v unchanged in both
    // cases.
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is not a number we can hold.
        // Tell them apart by the decimal magnitude of the text.
        long magnitude = 0;
        size_t k = buf[0] == '-' ? 1 : 0;
        long intLen = 0, leadZeros = 0;
        bool seenNonZero = false, inFraction = false, firstInFraction = false;
        // Counts the integer digits and the zeros before the first nonzero digit, and stops with k
        // on the exponent mark, if there is one.
        for (; k < buf.size() && buf[k] != 'e'; ++k) {
            if (buf[k] == '.') {
                inFraction = true;
                continue;
            }
            if (!inFraction)
                ++intLen;
            if (!seenNonZero) {
                if (buf[k] == '0') {
                    ++leadZeros;
                    continue;
                }
                seenNonZero = true;
                firstInFraction = inFraction;
            }
        }
        // Places the first nonzero digit relative to the separator: 00123 gives 5 - 2 = 3, and
        // 0.00123 gives -(3 - 1) = -2. With the exponent added, "1e400" reaches 401 and fails,
        // while "1e-400" reaches -399 and reads as zero.
        magnitude = firstInFraction ? -(leadZeros - intLen) : intLen - leadZeros;
        // Clamping keeps the sum small. The text holds at most 4096 characters, so its digits
        // cannot outweigh a clamped exponent and turn the sign.
        if (k < buf.size())
            magnitude += std::clamp(std::atol(buf.c_str() + k + 1), -100000L, 100000L);
        if (magnitude > 0)
            return false;
        v = buf[0] == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != last) {
        return false;
    }
    if (!std::isfinite(v))
        return false;
    result = v;
    return true;
}

double StrToFloat(QStringView text, QChar decimalSeparator)
{
    double v;
    if (!TryStrToFloat(text, v, decimalSeparator))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Trimmed(text)));
    return v;
}

// Prints 15 significant digits in scientific form, then lays the digits out anew by their
// exponent. 1234.5 yields digits "12345" and exponent 3, so four digits go before the separator.
QString FloatToStr(double value, QChar decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero is caught here as well; further down it would get a minus.
    if (value == 0)
        return QStringLiteral("0");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    // buf: [-]d.dddddddddddddde[+-]xx
    std::string s(buf);
    const bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    const size_t epos = s.find('e');
    // The exponent is read after rounding, so 999999999999999.9 has already become
    // 1.00000000000000e+15 and goes out as "1E15".
    int exponent = std::atoi(s.c_str() + epos + 1);
    std::string digits = s.substr(0, 1) + s.substr(2, epos - 2);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    QString out;
    if (negative)
        out += u'-';
    if (exponent >= 15 || exponent < -4) {
        out += QChar(digits[0]);
        if (digits.size() > 1) {
            out += decimalSeparator;
            out += QString::fromLatin1(digits.c_str() + 1);
        }
        out += u'E';
        if (exponent < 0)
            out += u'-';
        out += QString::number(std::abs(exponent));
        return out;
    }
    if (exponent < 0) {
        out += u'0';
        out += decimalSeparator;
        // For 0.00012 the exponent is -4, so three zeros stand between the separator and "12".
        out += QString(-exponent - 1, u'0');
        out += QString::fromLatin1(digits.c_str());
        return out;
    }
    const size_t intLen = size_t(exponent) + 1;
    // Zeros trimmed above must come back when they belong to the integer part: 1200 has digits
    // "12" and exponent 3, so two zeros are appended.
    if (digits.size() <= intLen) {
        out += QString::fromLatin1(digits.c_str());
        out += QString(qsizetype(intLen - digits.size()), u'0');
    } else {
        out += QString::fromLatin1(digits.c_str(), qsizetype(intLen));
        out += decimalSeparator;
        out += QString::fromLatin1(digits.c_str() + intLen);
    }
    return out;
}

QString CurrToStr(int64_t scaled, QChar decimalSeparator)
{
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, which has no positive
    // counterpart.
    const uint64_t a = negative ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    QString out = negative ? QStringLiteral("-") : QString();
    out += QString::number(a / 10000);
    uint64_t frac = a % 10000;
    if (frac) {
        // The padding to four digits must come before the trimming: 120500 leaves 500, written
        // "0500" and cut to "05", which gives "12,05" and not "12,5".
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QChar(u'0'));
        while (f.endsWith(u'0'))
            f.chop(1);
        out += decimalSeparator;
        out += f;
    }
    return out;
}

QString FloatToStrFixed(double value, int decimals, bool withThousands, const TFormatSettings &settings)
{
    if (!std::isfinite(value))
        return FloatToStr(value, settings.DecimalSeparator);
    // This bound also sizes the buffer: the largest double has 309 integer digits, and sign,
    // point, 18 decimals and terminator still fit in 400.
    decimals = std::clamp(decimals, 0, 18);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    QString s = QString::fromLatin1(buf);
    const bool negative = s.startsWith(u'-');
    if (negative)
        s.remove(0, 1);
    qsizetype dot = s.indexOf(u'.');
    QString intPart = dot < 0 ? s : s.left(dot);
    QString fracPart = dot < 0 ? QString() : s.mid(dot + 1);
    if (withThousands && settings.ThousandSeparator != QChar()) {
        // Works from the right so that an insertion does not shift the positions still to come:
        // 1234567 is split at 4, then at 1.
        for (qsizetype pos = intPart.size() - 3; pos > 0; pos -= 3)
            intPart.insert(pos, settings.ThousandSeparator);
    }
    QString out;
    // "-0,00" reads as zero.
    bool allZero = true;
    // Looks at the rounded text and not at the value, so -0.001 with two decimals loses its minus
    // too.
    for (QChar c : s)
        if (c != u'0' && c != u'.')
            allZero = false;
    if (negative && !allZero)
        out += u'-';
    out += intPart;
    if (!fracPart.isEmpty()) {
        out += settings.DecimalSeparator;
        out += fracPart;
    }
    return out;
}

int64_t RoundHalfEven(double value)
{
    // The bounds are exactly 2^63 and -2^63 as doubles. The upper one is excluded because int64_t
    // ends one below it.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        throw EConvertError(QStringLiteral("Invalid floating point operation"));
    return static_cast<int64_t>(std::nearbyint(value)); // default rounding mode is to nearest even
}

namespace {

// One format specifier after its "%": [index:][-][width][.prec]type.
struct TFormatSpec {
    int Index = -1; // the argument to take, -1 for the next one
    bool LeftAlign = false;
    // -1 means not given, which differs from 0: "%.0f" asks for no decimals, while "%f" gets two.
    int Width = -1;
    int Precision = -1;
    char16_t Type = 0; // lower case
};

// Reads the specifier starting at `i` and leaves `i` on its type letter;
// false when it is cut short or a "." has no digits.
bool ParseFormatSpec(QStringView format, qsizetype &i, TFormatSpec &spec)
{
    const qsizetype n = format.size();
    auto readNumber = [&](int &value) {
        bool any = false;
        value = 0;
        while (i < n && format[i].isDigit() && format[i].unicode() < 128) {
            // The cap keeps a long run of digits from overflowing int.
            value = std::min(value * 10 + (format[i].unicode() - u'0'), 100000);
            ++i;
            any = true;
        }
        return any;
    };
    int number = 0;
    const qsizetype start = i;
    // A number is an index only if a colon follows. In "%8d" the 8 is read, the position goes
    // back, and it is read again as the width.
    if (readNumber(number) && i < n && format[i] == u':') {
        spec.Index = number;
        ++i;
    } else {
        i = start;
    }
    if (i < n && format[i] == u'-') {
        spec.LeftAlign = true;
        ++i;
    }
    if (readNumber(number))
        spec.Width = number;
    if (i < n && format[i] == u'.') {
        ++i;
        if (!readNumber(number))
            return false;
        spec.Precision = number;
    }
    if (i >= n)
        return false;
    spec.Type = QChar::toLower(format[i].unicode());
    return true;
}

// %d and %u (a negative number under %u as its 32-bit pattern), with at
// least `precision` digits.
bool FormatDecimal(const Value &arg, const TFormatSpec &spec, QString &piece)
{
    if (!arg.IsInteger())
        return false;
    // Read raw, since ToInt64 raises above the signed range.
    if (arg.kind() == Value::Kind::UInt64) {
        piece = QString::number(arg.RawUInt());
    } else {
        int64_t v = arg.ToInt64();
        if (spec.Type == u'u' && v < 0)
            v = int64_t(uint32_t(v));
        piece = QString::number(v);
    }
    if (spec.Precision > 0) {
        // The sign is set aside so the zeros go after it: "%.5d" of -42 gives "-00042".
        const bool neg = piece.startsWith(u'-');
        QString digits = neg ? piece.mid(1) : piece;
        if (digits.size() < spec.Precision)
            digits = QString(spec.Precision - digits.size(), u'0') + digits;
        piece = (neg ? QStringLiteral("-") : QString()) + digits;
    }
    return true;
}

// %x: upper-case hexadecimal with at least `precision` digits.
bool FormatHex(const Value &arg, const TFormatSpec &spec, QString &piece)
{
    if (!arg.IsInteger())
        return false;
    const uint64_t v = arg.kind() == Value::Kind::UInt64 ? arg.RawUInt() : uint64_t(arg.ToInt64());
    piece = QString::number(v, 16).toUpper();
    if (spec.Precision > 0 && piece.size() < spec.Precision)
        piece = QString(spec.Precision - piece.size(), u'0') + piece;
    return true;
}

// %f, %n (with thousands), %g and %e of a number or a date.
bool FormatFloat(const Value &arg, const TFormatSpec &spec, const TFormatSettings &settings, QString &piece)
{
    if (!arg.IsNumeric() && arg.kind() != Value::Kind::Date)
        return false;
    if (spec.Type == u'g') {
        // A precision given with %g has no effect.
        piece = FloatToStr(arg.ToDouble(), settings.DecimalSeparator);
    } else if (spec.Type == u'e') {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*E", spec.Precision < 0 ? 14 : std::min(spec.Precision, 30), arg.ToDouble());
        piece = QString::fromLatin1(buf).replace(u'.', settings.DecimalSeparator);
    } else {
        piece = FloatToStrFixed(arg.ToDouble(), spec.Precision < 0 ? 2 : spec.Precision, spec.Type == u'n', settings);
    }
    return true;
}

// The argument as the type letter asks, before padding; false when the
// letter is unknown or the argument does not fit it.
bool FormatArgument(const Value &arg, const TFormatSpec &spec, const TFormatSettings &settings, QString &piece)
{
    switch (spec.Type) {
    case u'd':
    case u'u':
        return FormatDecimal(arg, spec, piece);
    case u'x':
        return FormatHex(arg, spec, piece);
    case u's':
        // An empty argument prints as nothing, but a number does not fit %s and makes the whole
        // format fail.
        if (!arg.IsText() && !arg.IsEmpty())
            return false;
        piece = arg.IsEmpty() ? QString() : arg.ToString();
        if (spec.Precision >= 0 && piece.size() > spec.Precision)
            piece.truncate(spec.Precision);
        return true;
    case u'f':
    case u'n':
    case u'g':
    case u'e':
        return FormatFloat(arg, spec, settings, piece);
    default:
        return false;
    }
}

} // namespace

QString FormatV(QStringView format, const std::vector<Value> &args, const TFormatSettings &settings)
{
    // Never returns normally; the QString return type lets callers write "return fail()".
    auto fail = [&]() -> QString {
        throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
    };
    QString out;
    out.reserve(format.size() + 16 * qsizetype(args.size()));
    size_t nextArg = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= n)
            return fail();
        if (format[i] == u'%') {
            out += u'%';
            continue;
        }
        TFormatSpec spec;
        const bool parsed = ParseFormatSpec(format, i, spec);
        // An explicit index also moves the running position: after "%1:s" a plain "%s" takes
        // argument 2.
        if (spec.Index >= 0)
            nextArg = size_t(spec.Index);
        if (!parsed || nextArg >= args.size())
            return fail();
        QString piece;
        if (!FormatArgument(args[nextArg++], spec, settings, piece))
            return fail();
        // Width is a minimum, so longer text is not cut, and the unset -1 never pads.
        if (spec.Width > piece.size()) {
            const QString pad(spec.Width - piece.size(), u' ');
            piece = spec.LeftAlign ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}
