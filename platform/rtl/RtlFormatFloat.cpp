// FormatFloat: a number by a display mask with up to three sections, the one
// formatter of cells, summaries, exports and prints.

#include "RtlFormatFloat.h"

#include "RtlSysUtils.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A value of 1e18 or more in a mask without exponent is written as FloatToStr does.
constexpr int MaxFixedIntDigits = 18;

// ---------------------------------------------------------------------------
// Decimal digits of a non-negative double: value = 0.Digits x 10^Point.

struct TDigits {
    std::string Digits; // significant digits without leading or trailing zeros; empty for zero
    int Point = 0;

    bool IsZero() const { return Digits.empty(); }
    // The digit at a position counted from the first significant one; '0' outside.
    char At(int index) const
    {
        return index >= 0 && index < int(Digits.size()) ? Digits[size_t(index)] : '0';
    }
};

// The digits of a to_chars scientific text "d[.ddd]e[+-]xx".
TDigits DigitsOfScientific(std::string_view text)
{
    TDigits d;
    const size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.')
            d.Digits += c;
    int exponent = 0;
    size_t pos = e + 1;
    const bool negative = text[pos] == '-';
    if (text[pos] == '-' || text[pos] == '+')
        ++pos;
    std::from_chars(text.data() + pos, text.data() + text.size(), exponent);
    d.Point = (negative ? -exponent : exponent) + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Digits.empty())
        d.Point = 0;
    return d;
}

// The decimal form a spreadsheet starts from: 15 significant digits, so that
// 512.35 * 289.9 (148530.26499999998 in binary) is 148530.265. A number whose
// integer part needs more than 15 digits keeps its shortest exact text
// instead, so that no integer digit becomes a zero.
TDigits SpreadsheetDigits(double v)
{
    if (v == 0)
        return {};
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    TDigits d = DigitsOfScientific(std::string_view(buf, size_t(res.ptr - buf)));
    if (d.Point <= 15)
        return d;
    res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return DigitsOfScientific(std::string_view(buf, size_t(res.ptr - buf)));
}

// Keeps `keep` significant digits, rounding half away from zero.
void RoundDigits(TDigits &d, int keep)
{
    if (keep >= int(d.Digits.size()))
        return;
    if (keep < 0) {
        d = {};
        return;
    }
    const bool up = d.Digits[size_t(keep)] >= '5';
    d.Digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.Digits[size_t(i)] == '9')
            d.Digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++d.Digits[size_t(i)];
        } else {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Point;
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Digits.empty())
        d.Point = 0;
}

// ---------------------------------------------------------------------------
// Masks

using TToken = TFloatFormatToken;
using TSection = TFloatFormatSection;

int KeepDigits(const TSection &s, const TDigits &d)
{
    if (s.Scientific)
        return s.ScientificIntDigits() + s.MaxFrac;
    return d.Point + s.MaxFrac;
}

TSection ParseSection(QStringView sec)
{
    enum { Prefix, Int, Frac, Exp } phase = Prefix;
    TSection s;
    s.Empty = sec.isEmpty();
    QString pending; // literal text since the last number character
    QChar quote;
    auto flushPending = [&] {
        if (pending.isEmpty())
            return;
        if (phase == Int)
            s.Int.push_back({false, false, pending});
        else if (phase == Frac)
            s.Frac.push_back({false, false, pending});
        pending.clear();
    };
    auto literal = [&](QChar c) {
        s.Literal += c;
        if (phase == Prefix)
            s.Prefix += c;
        else
            pending += c;
    };
    for (qsizetype i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal(c);
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        const bool placeholder = c == u'0' || c == u'#';
        if (phase == Exp) {
            if (placeholder && pending.isEmpty())
                ++s.ExpDigits;
            else
                literal(c);
            continue;
        }
        if (placeholder) {
            s.Literal += c;
            if (phase == Prefix)
                phase = Int;
            flushPending();
            (phase == Int ? s.Int : s.Frac).push_back({true, c == u'0', {}});
            s.HasPlaceholder = true;
            continue;
        }
        if (c == u'.') {
            s.Literal += c;
            if (phase == Frac) {
                flushPending(); // a second point is ignored
            } else {
                if (phase == Prefix)
                    phase = Int;
                flushPending();
                phase = Frac;
            }
            continue;
        }
        if (c == u',') {
            s.Literal += c;
            if (phase == Prefix)
                phase = Int;
            flushPending();
            if (phase == Int)
                s.Thousands = true;
            continue;
        }
        if ((c == u'E' || c == u'e') && s.HasPlaceholder && i + 1 < sec.size() &&
            (sec[i + 1] == u'+' || sec[i + 1] == u'-')) {
            s.Literal += c;
            s.Literal += sec[i + 1];
            flushPending();
            s.Scientific = true;
            s.ExpChar = c;
            s.ExpSignAlways = sec[i + 1] == u'+';
            phase = Exp;
            ++i;
            continue;
        }
        literal(c);
    }
    s.Suffix = pending;

    int firstZero = -1;
    for (const TToken &t : s.Int)
        if (t.Placeholder) {
            if (t.Zero && firstZero < 0)
                firstZero = s.IntPlaceholders;
            ++s.IntPlaceholders;
        }
    s.ForcedInt = firstZero < 0 ? 0 : s.IntPlaceholders - firstZero;
    for (const TToken &t : s.Frac)
        if (t.Placeholder) {
            ++s.MaxFrac;
            if (t.Zero)
                s.MinFrac = s.MaxFrac;
        }
    return s;
}

// Parsed masks, per thread: cells of one column share their mask, so the mask
// used last is found without building a key.
const std::vector<TSection> &ParsedMask(QStringView format)
{
    thread_local QHash<QString, std::vector<TSection>> cache;
    thread_local QString lastKey;
    thread_local const std::vector<TSection> *last = nullptr;
    if (last && format == lastKey)
        return *last;
    const QString key = format.toString();
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        if (cache.size() >= 256)
            cache.clear();
        std::vector<TSection> sections;
        for (QStringView sec : FormatFloatSections(format))
            sections.push_back(ParseSection(sec));
        it = cache.insert(key, std::move(sections));
    }
    lastKey = key;
    last = &*it;
    return *last;
}

// ---------------------------------------------------------------------------
// Writing

// Whether the integer part's literal I is spaces between two placeholders
// ("### ##0"): it marks the grouping of the digits, as a ',' does.
bool IsGroupSpace(const TSection &s, size_t i)
{
    const TToken &t = s.Int[i];
    return !t.Placeholder && i > 0 && i + 1 < s.Int.size() && s.Int[i - 1].Placeholder && s.Int[i + 1].Placeholder &&
           !t.Text.isEmpty() && std::all_of(t.Text.cbegin(), t.Text.cend(), [](QChar c) { return c.isSpace(); });
}

// The integer digits by the section's placeholders. With `thousands` every
// three digits from the right are separated, those beyond the placeholders
// too, and the spaces of a space-grouped mask give way to that grouping.
QString IntegerText(const TSection &s, QString digits, bool thousands, QChar separator)
{
    while (digits.size() < s.ForcedInt)
        digits.prepend(u'0');
    const qsizetype n = digits.size();
    const qsizetype p = s.IntPlaceholders;
    QString out;
    bool written = false;
    auto put = [&](qsizetype index) {
        out += digits[index];
        written = true;
        const qsizetype fromRight = n - 1 - index;
        if (thousands && !separator.isNull() && fromRight > 0 && fromRight % 3 == 0)
            out += separator;
    };
    if (p == 0)
        for (qsizetype i = 0; i < n; ++i)
            put(i);
    qsizetype k = 0;
    for (size_t i = 0; i < s.Int.size(); ++i) {
        const TToken &t = s.Int[i];
        if (!t.Placeholder) {
            const bool groupSpace = IsGroupSpace(s, i);
            if (groupSpace && thousands)
                continue;
            if (written)
                out += groupSpace && !separator.isNull() ? QString(separator) : t.Text;
            continue;
        }
        if (k == 0)
            for (qsizetype i = 0; i < n - p; ++i)
                put(i);
        const qsizetype fromRight = p - 1 - k;
        if (fromRight < n)
            put(n - 1 - fromRight);
        ++k;
    }
    return out;
}

QString FractionText(const TSection &s, const QString &digits, QChar decimalSeparator)
{
    if (digits.isEmpty())
        return {};
    QString out = decimalSeparator;
    qsizetype j = 0;
    for (const TToken &t : s.Frac) {
        if (t.Placeholder) {
            if (j < digits.size())
                out += digits[j];
            ++j;
        } else if (j < digits.size()) {
            out += t.Text;
        }
    }
    return out;
}

// The number by a section with placeholders; d is rounded for the section already.
QString NumberText(const TSection &s, const TDigits &d, const TFormatSettings &settings)
{
    const int intCount = s.Scientific ? s.ScientificIntDigits() : std::max(d.Point, 0);
    const int exponent = s.Scientific && !d.IsZero() ? d.Point - intCount : 0;
    QString intDigits;
    for (int i = 0; i < intCount; ++i)
        intDigits += QLatin1Char(d.At(i));
    QString fracDigits;
    for (int j = 0; j < s.MaxFrac; ++j)
        fracDigits += QLatin1Char(d.At((s.Scientific ? intCount : d.Point) + j));
    while (fracDigits.size() > s.MinFrac && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);

    // ',' and the spaces of "### ### ##0" alike group every three digits
    const bool grouped = (s.Thousands || (s.SpaceGrouped() && !settings.ThousandSeparator.isNull())) && !s.Scientific;
    QString out = IntegerText(s, intDigits, grouped, settings.ThousandSeparator);
    out += FractionText(s, fracDigits, settings.DecimalSeparator);
    if (s.Scientific) {
        out += s.ExpChar;
        if (exponent < 0)
            out += u'-';
        else if (s.ExpSignAlways)
            out += u'+';
        QString e = QString::number(std::abs(exponent));
        while (e.size() < s.ExpDigits)
            e.prepend(u'0');
        out += e;
    }
    return out;
}

// The section a finite value is written by and its rounded digits; no
// section when FloatToStr writes it (an empty mask or section, or a value
// too large for a mask without exponent).
struct TChoice {
    const TSection *Section = nullptr;
    TDigits Digits;
    bool WriteSign = false;
    bool Zero = false; // rounded to the section's decimals, the value is zero
};

TChoice ChooseSection(QStringView format, double value)
{
    TChoice choice;
    if (format.isEmpty())
        return choice;
    const std::vector<TSection> &sections = ParsedMask(format);
    auto present = [&](size_t i) { return i < sections.size() && !sections[i].Empty; };

    const bool negative = value < 0;
    size_t index = negative && present(1) ? 1 : 0;
    if (sections[index].Empty)
        return choice;
    TDigits d = SpreadsheetDigits(std::fabs(value));
    if (!sections[index].Scientific && sections[index].HasPlaceholder && d.Point > MaxFixedIntDigits)
        return choice;
    RoundDigits(d, KeepDigits(sections[index], d));
    choice.WriteSign = negative && index == 0;
    if (d.IsZero()) {
        index = present(2) ? 2 : 0;
        choice.WriteSign = false;
        choice.Zero = true;
    }
    if (!sections[index].Empty)
        choice.Section = &sections[index];
    choice.Digits = std::move(d);
    return choice;
}

} // namespace

QString FormatFloat(QStringView format, double value, const TFormatSettings &settings)
{
    if (!std::isfinite(value))
        return {};
    const TChoice choice = ChooseSection(format, value);
    if (!choice.Section)
        return FloatToStr(choice.Zero ? 0.0 : value, settings.DecimalSeparator);
    const TSection &s = *choice.Section;
    if (!s.HasPlaceholder)
        return s.Literal;
    QString out;
    if (choice.WriteSign)
        out += u'-';
    out += s.Prefix;
    out += NumberText(s, choice.Digits, settings);
    out += s.Suffix;
    return out;
}

bool FormatFloatShowsZero(QStringView format, double value)
{
    if (!std::isfinite(value))
        return false;
    if (value == 0)
        return true;
    if (std::fabs(value) >= 1)
        return false; // no section rounds it below 1
    const TChoice choice = ChooseSection(format, value);
    return choice.Zero;
}

std::vector<TFloatFormatSection> ParseFloatFormat(QStringView format)
{
    return ParsedMask(format);
}

bool TFloatFormatSection::SpaceGrouped() const
{
    bool placeholderBefore = false;
    for (size_t i = 0; i < Int.size(); ++i) {
        const TFloatFormatToken &t = Int[i];
        if (t.Placeholder) {
            placeholderBefore = true;
            continue;
        }
        const bool placeholderAfter = i + 1 < Int.size() && Int[i + 1].Placeholder;
        if (placeholderBefore && placeholderAfter && !t.Text.isEmpty() &&
            std::all_of(t.Text.cbegin(), t.Text.cend(), [](QChar c) { return c.isSpace(); }))
            return true;
    }
    return false;
}

QString TFloatFormatSection::FractionPlaceholders() const
{
    QString out;
    for (const TFloatFormatToken &t : Frac)
        if (t.Placeholder)
            out += t.Zero ? u'0' : u'#';
    return out;
}

std::vector<QStringView> FormatFloatSections(QStringView format)
{
    std::vector<QStringView> sections;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < format.size() && sections.size() < 3; ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.push_back(format.mid(start, i - start));
            start = i + 1;
        }
    }
    if (sections.size() < 3)
        sections.push_back(format.mid(start));
    return sections;
}
