// The program's Czech format settings, whatever the machine's locale, built
// once and read-only afterwards.

#include "RtlFormatSettings.h"

#include <QLocale>

QString NormalizeDateSeparator(const QString &separator)
{
    const QString trimmed = separator.trimmed();
    if (trimmed.size() == 1)
        return trimmed;
    return separator;
}

namespace {

// The text between the first two fields of a date format, e.g. ". " in "d. M. yyyy".
QString SeparatorOfDateFormat(const QString &format)
{
    qsizetype i = 0;
    while (i < format.size() && !format[i].isLetter())
        ++i;
    while (i < format.size() && format[i].isLetter())
        ++i;
    const qsizetype start = i;
    while (i < format.size() && !format[i].isLetter())
        ++i;
    return format.mid(start, i - start);
}

TFormatSettings BuildCzech()
{
    TFormatSettings s;
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    s.DecimalSeparator = QChar(u',');
    s.ThousandSeparator = QChar(0x00A0);
    QString dateSep = NormalizeDateSeparator(SeparatorOfDateFormat(czech.dateFormat(QLocale::ShortFormat)));
    s.DateSeparator = dateSep.size() == 1 ? dateSep[0] : QChar(u'.');
    s.TimeSeparator = QChar(u':');
    s.ShortDateFormat = QStringLiteral("d/M/yyyy");
    s.LongDateFormat = QStringLiteral("d. MMMM yyyy");
    s.ShortTimeFormat = QStringLiteral("h:mm");
    s.LongTimeFormat = QStringLiteral("h:mm:ss");
    s.CurrencyString = QStringLiteral("Kč");
    s.CurrencyDecimals = 2;
    s.LocaleId = 1029;
    return s;
}

} // namespace

const TFormatSettings &FormatSettings()
{
    static const TFormatSettings settings = BuildCzech();
    return settings;
}
