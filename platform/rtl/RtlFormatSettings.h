#pragma once
// The program's format settings: Czech (locale 1029) whatever the machine's
// locale is. Built once on first use and read-only afterwards, so any thread
// may read them. Code that needs another separator passes it explicitly.

#include <QChar>
#include <QString>

struct TFormatSettings {
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QChar DateSeparator;
    QChar TimeSeparator;
    QString ShortDateFormat; // with '/' standing for DateSeparator
    QString LongDateFormat;
    QString ShortTimeFormat; // with ':' standing for TimeSeparator
    QString LongTimeFormat;
    QString CurrencyString;
    int CurrencyDecimals = 2;
    int LocaleId = 1029;
};

const TFormatSettings &FormatSettings();

// The date separator as the platform sees it: a separator whose trimmed form
// is one character is reported as that character (". " gives "."); any other
// text stays as it is ("-/" stays "-/").
QString NormalizeDateSeparator(const QString &separator);
