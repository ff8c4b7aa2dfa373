// Numbers written by people, and date-times in a fixed ISO-like text form;
// none of these routines raises on any text.

#include "jxParseUtils.h"

#include "RtlFormatSettings.h"
#include "RtlSysUtils.h"

#include <cstdint>

namespace {

// Only ASCII digits count: QChar::isDigit would also take digits of other scripts, for which
// subtracting '0' in ReadDigits would not give 0 to 9.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// [+-]?\d+
bool IsDecimalIntegerSyntax(QStringView t)
{
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    if (i == t.size())
        return false;
    for (; i < t.size(); ++i)
        if (!IsDigit(t[i]))
            return false;
    return true;
}

// [+-]?(\d+(DS\d*)?|DS\d+)([eE][+-]?\d+)?
bool IsFloatSyntax(QStringView t, QChar ds)
{
    const qsizetype n = t.size();
    qsizetype i = 0;
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && IsDigit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == ds) {
        ++i;
        while (i < n && IsDigit(t[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits are counted on both sides of the separator, so "5," and ",5" pass while a lone sign
    // or separator fails.
    if (digits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        // An exponent mark needs a digit after it: "1e" and "1e+" are refused.
        if (i == n || !IsDigit(t[i]))
            return false;
        while (i < n && IsDigit(t[i]))
            ++i;
    }
    return i == n;
}

// Walks an ISO-like date-time text.
class TextCursor {
public:
    explicit TextCursor(QStringView text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    QChar Peek() const { return m_text[m_pos]; }
    void Skip() { ++m_pos; }
    bool SkipIf(QChar c)
    {
        if (AtEnd() || Peek() != c)
            return false;
        Skip();
        return true;
    }

    // Up to `count` decimal digits: fails on a non-digit, succeeds with fewer
    // digits (none included) when the text ends.
    bool ReadDigits(int count, int &value)
    {
        // Zeroed even when the text has already ended, so a caller whose default is not 0 has to
        // test AtEnd first, as ISOTextToDateTime does for month and day.
        value = 0;
        for (int k = 0; k < count && !AtEnd(); ++k) {
            if (!IsDigit(Peek()))
                return false;
            value = value * 10 + (Peek().unicode() - u'0');
            Skip();
        }
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

QString TwoDigits(int v)
{
    return QString::number(v % 100).rightJustified(2, u'0');
}

} // namespace

QString NormalizeIntText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    QString result;
    result.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c != u' ' && c != QChar(0x00A0))
            result += c;
    }
    return result;
}

QString NormalizeFloatText(const QString &text)
{
    QString t = NormalizeIntText(text);
    const qsizetype commas = t.count(u',');
    const qsizetype dots = t.count(u'.');
    const QChar ds = FormatSettings().DecimalSeparator;

    if (commas == 1 && dots == 0) {
        t.replace(u',', ds);
    } else if (dots == 1 && (commas == 0 || commas > 1 || t.indexOf(u',') < t.indexOf(u'.'))) {
        // Commas go before the dot is replaced; the other way round, a DecimalSeparator of ','
        // would be removed with them and "1,234.5" would end as "12345".
        t.remove(u',');
        t.replace(u'.', ds);
    } else if (dots == 1 && commas == 1) {
        // The comma after the dot.
        t.remove(u'.');
        t.replace(u',', ds);
    } else if (commas == 1 && dots > 1) {
        // Several dots can only group digits: "1.234.567,8" loses them and keeps its comma as the
        // separator.
        t.remove(u'.');
        t.replace(u',', ds);
    }
    return t;
}

bool TryIntText(QString &text)
{
    const QString t = NormalizeIntText(text);
    int64_t value;
    // The syntax check comes first, so the conversion sees nothing but an optional sign and
    // decimal digits and is left to refuse what does not fit in 64 bits.
    if (!IsDecimalIntegerSyntax(t) || !TryStrToInt64(t, value))
        return false;
    text = t;
    return true;
}

bool TryFloatText(QString &text)
{
    const QString t = NormalizeFloatText(text);
    const QChar ds = FormatSettings().DecimalSeparator;
    double value;
    if (!IsFloatSyntax(t, ds) || !TryStrToFloat(t, value, ds))
        return false;
    text = t;
    return true;
}

QString DateTimeToISOText(TDateTime value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    // The year is folded into 0 to 9999 to keep the field four characters wide: 10000 gives "0000"
    // and -1 gives "9999".
    const int year = ((p.Year % 10000) + 10000) % 10000;
    QString s = QString::number(year).rightJustified(4, u'0');
    s += u'-' + TwoDigits(p.Month) + u'-' + TwoDigits(p.Day) + u' ' + TwoDigits(p.Hour) + u':'
         + TwoDigits(p.Minute) + u':' + TwoDigits(p.Second);
    if (p.MSec != 0)
        s += u'.' + QString::number(p.MSec % 1000).rightJustified(3, u'0');
    return s;
}

TDateTime ISOTextToDateTime(const QString &text)
{
    if (text.size() <= 3)
        return 0;
    TextCursor c(text);

    int year = 0, month = 1, day = 1;
    if (!c.ReadDigits(4, year))
        return 0;
    if (!c.SkipIf(u'-'))
        c.SkipIf(u'/');
    // At the end of the text the month stays 1, where ReadDigits would set it to 0; "2024" thus
    // reads as 2024-01-01.
    if (!c.AtEnd() && !c.ReadDigits(2, month))
        return 0;
    if (!c.SkipIf(u'-'))
        c.SkipIf(u'/');
    if (!c.AtEnd() && !c.ReadDigits(2, day))
        return 0;
    if (!c.AtEnd()) {
        if (c.Peek() != u' ' && c.Peek() != u'T')
            return 0;
        c.Skip();
    }

    TDateTime date;
    if (!TryEncodeDate(year, month, day, date))
        return 0;

    int hour = 0, minute = 0, second = 0;
    if (c.AtEnd() || !c.ReadDigits(2, hour) || hour >= 24)
        return date;
    c.SkipIf(u':');
    // A non-digit in the minutes drops the hour as well, while a text that ends early is accepted:
    // "2024-05-06 10:5" is 10:05.
    if (!c.ReadDigits(2, minute))
        return date;
    c.SkipIf(u':');
    if (!c.ReadDigits(2, second))
        return date;

    int msec = 0;
    if (c.SkipIf(u'.')) {
        // All three rounds run when the text ends early, which scales a short fraction: ".5" goes
        // through 5 and 50 to 500 milliseconds.
        for (int k = 0; k < 3; ++k) {
            if (c.AtEnd()) {
                msec *= 10; // a missing digit at the end counts as 0
                continue;
            }
            if (!IsDigit(c.Peek()))
                break;
            msec = msec * 10 + (c.Peek().unicode() - u'0');
            c.Skip();
        }
    }

    TDateTime time;
    if (!TryEncodeTime(hour, minute, second, msec, time))
        return 0;
    // Before 1899-12-30 the day number is negative but the fraction still counts forward within
    // the day, so the time is subtracted: 1899-12-29 06:00 is -1 - 0.25 = -1.25.
    return date >= 0 ? date + time : date - time;
}
