#include "RtlFormatFloat.h"

#include "RtlSysUtils.h"

#include <QList>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The sections of the mask, split at ';' outside quotes.
QList<QStringView> SplitSections(QStringView format)
{
    QList<QStringView> sections;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.append(format.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.append(format.mid(start));
    return sections;
}

struct TMask {
    QString Prefix, Suffix;   // literal text around the number
    int MinInt = 0;           // '0's in the integer part
    int MinFrac = 0, MaxFrac = 0;
    bool Thousands = false;
    bool Scientific = false;
    bool ExpSignAlways = false;
    QChar ExpChar;
    int ExpDigits = 0;
    bool HasPlaceholder = false;
};

TMask ParseMask(QStringView sec)
{
    TMask m;
    bool inNumber = false, afterNumber = false, inFraction = false, inExponent = false;
    QChar quote;
    QString literal;
    auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        if (!m.HasPlaceholder)
            m.Prefix += literal;
        else
            m.Suffix += literal;
        literal.clear();
    };
    for (qsizetype i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        const bool placeholder = c == u'0' || c == u'#';
        if (!afterNumber && (placeholder || ((c == u'.' || c == u',') && !inExponent))) {
            if (placeholder && !literal.isEmpty() && m.HasPlaceholder) {
                // literal text between digits is dropped into the suffix
                m.Suffix += literal;
                literal.clear();
            }
            flushLiteral();
            inNumber = true;
            if (c == u'.') {
                inFraction = true;
            } else if (c == u',') {
                if (!inFraction)
                    m.Thousands = true;
            } else if (inExponent) {
                ++m.ExpDigits;
            } else if (inFraction) {
                ++m.MaxFrac;
                if (c == u'0')
                    m.MinFrac = m.MaxFrac;
            } else {
                if (c == u'0')
                    ++m.MinInt;
            }
            if (placeholder)
                m.HasPlaceholder = true;
            continue;
        }
        if (inNumber && !afterNumber && (c == u'E' || c == u'e') && i + 1 < sec.size() &&
            (sec[i + 1] == u'+' || sec[i + 1] == u'-')) {
            m.Scientific = true;
            m.ExpChar = c;
            m.ExpSignAlways = sec[i + 1] == u'+';
            inExponent = true;
            ++i;
            continue;
        }
        if (inNumber)
            afterNumber = true;
        literal += c;
    }
    flushLiteral();
    return m;
}

QString GroupThousands(const QString &digits, QChar separator)
{
    if (separator.isNull())
        return digits;
    QString out = digits;
    for (qsizetype pos = out.size() - 3; pos > 0; pos -= 3)
        out.insert(pos, separator);
    return out;
}

QString FormatNumber(double v, const TMask &m, const TFormatSettings &settings)
{
    // v is not negative here
    int exponent = 0;
    if (m.Scientific && v != 0) {
        const int intDigits = m.MinInt > 0 ? m.MinInt : 1;
        exponent = int(std::floor(std::log10(v))) - (intDigits - 1);
        v /= std::pow(10.0, exponent);
        // rounding may carry into another digit
        char probe[64];
        std::snprintf(probe, sizeof probe, "%.*f", m.MaxFrac, v);
        if (std::strtod(probe, nullptr) >= std::pow(10.0, intDigits)) {
            v /= 10;
            ++exponent;
        }
    }
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", m.MaxFrac, v);
    QString s = QString::fromLatin1(buf);
    const qsizetype dot = s.indexOf(u'.');
    QString intPart = dot < 0 ? s : s.left(dot);
    QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    while (frac.size() > m.MinFrac && frac.endsWith(u'0'))
        frac.chop(1);
    if (intPart == u"0" && m.MinInt == 0)
        intPart.clear();
    while (intPart.size() < m.MinInt)
        intPart.prepend(u'0');
    if (m.Thousands)
        intPart = GroupThousands(intPart, settings.ThousandSeparator);
    QString out = intPart;
    if (!frac.isEmpty()) {
        out += settings.DecimalSeparator;
        out += frac;
    }
    if (m.Scientific) {
        out += m.ExpChar;
        if (exponent < 0)
            out += u'-';
        else if (m.ExpSignAlways)
            out += u'+';
        QString e = QString::number(std::abs(exponent));
        while (e.size() < m.ExpDigits)
            e.prepend(u'0');
        out += e;
    }
    return out;
}

bool RoundsToZero(double v, const TMask &m)
{
    if (m.Scientific)
        return v == 0;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", m.MaxFrac, std::fabs(v));
    for (const char *p = buf; *p; ++p)
        if (*p >= '1' && *p <= '9')
            return false;
    return true;
}

} // namespace

QString FormatFloat(QStringView format, double value, const TFormatSettings &settings)
{
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStr(value, settings.DecimalSeparator);
    const QList<QStringView> sections = SplitSections(format);
    TMask mask = ParseMask(sections[0]);
    bool writeSign = value < 0;
    if (RoundsToZero(value, mask)) {
        writeSign = false;
        if (sections.size() >= 3 && !sections[2].isEmpty())
            mask = ParseMask(sections[2]);
        value = 0;
    } else if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
        mask = ParseMask(sections[1]);
        writeSign = false;
    }
    if (!mask.HasPlaceholder)
        return mask.Prefix + mask.Suffix;
    QString number = FormatNumber(std::fabs(value), mask, settings);
    return (writeSign ? QStringLiteral("-") : QString()) + mask.Prefix + number + mask.Suffix;
}
