// Editors of grid cells and layout items: editor kinds and their properties,
// the repository of shared editor items, and the in-place editor widgets.

#include "cxEdit.h"

#include "RtlFormatSettings.h"

#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

// Turns what a field holds into what an editor shows, and back: check box states and stored
// values, typed text and numbers, memo text with one form of line break, hyperlink text and a URL
// fit to open. TcxCalcEdit keeps a number beside its text and refreshes it on textChanged through
// ParseNumber, so the number outlives text that does not parse. OpenHyperlink passes on only what
// HyperlinkUrl lets through. The separators come from FormatSettings() at each call, so they
// follow the settings in force at that moment.
int TcxEditProperties::CheckState(const Value &AValue) const
{
    if (AValue.IsEmptyOrNull())
        return -1;
    if (AValue.IsText()) {
        const QString text = AValue.ToString();
        // An empty ValueChecked or ValueUnchecked counts as not set and is skipped. The comparison
        // minds letter case, and the checked text wins if both are equal.
        if (!ValueChecked().isEmpty() && text == ValueChecked())
            return 1;
        if (!ValueUnchecked().isEmpty() && text == ValueUnchecked())
            return 0;
        // With "T" and "F" set, "true" still gives 1 here, while "t" matches nothing and gives 0,
        // not -1.
        return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    try {
        return AValue.ToBool() ? 1 : 0;
    } catch (...) {
        // A value that has no Boolean reading is shown grayed; the exception stays here.
        return -1;
    }
}

Value TcxEditProperties::CheckValue(bool AChecked, bool AFieldIsText) const
{
    if (AFieldIsText) {
        const QString &text = AChecked ? ValueChecked() : ValueUnchecked();
        if (!text.isEmpty())
            return Value(text);
        // CheckState knows these words, so with neither text set a stored state reads back the
        // same.
        return Value(AChecked ? QStringLiteral("True") : QStringLiteral("False"));
    }
    return Value(AChecked);
}

TcxEditRepositoryItem::TcxEditRepositoryItem(QObject *AOwner)
    : QObject(AOwner), FProperties(new TcxEditProperties(this))
{
    FProperties->setObjectName(QStringLiteral("Properties"));
}

TcxEditRepositoryItem *TcxEditRepository::CreateItem(const QString &AName, Cx::TcxEditKind AKind)
{
    // The repository becomes the parent and deletes the item; the caller only borrows the pointer.
    // Names are not compared, so a repeated name makes a second item.
    auto *item = new TcxEditRepositoryItem(this);
    item->setObjectName(AName);
    item->Properties()->SetKind(AKind);
    return item;
}

namespace CxEdit {

bool ParseNumber(const QString &AText, Value &AResult)
{
    QString t;
    t.reserve(AText.size());
    for (QChar c : AText) {
        // Grouping is dropped wherever it stands: "1 234,5" becomes "1234,5". This test precedes
        // the one for the point, so a point set as thousand separator is dropped too.
        if (c.isSpace() || c == QChar(0x00A0) || c == FormatSettings().ThousandSeparator)
            continue;
        t += c == u'.' ? FormatSettings().DecimalSeparator : c;
    }
    // Blank text succeeds with null, so a caller that needs a number must test IsNull as well.
    if (t.isEmpty()) {
        AResult = Value::Null();
        return true;
    }
    t.replace(FormatSettings().DecimalSeparator, u'.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    AResult = Value(d);
    return true;
}

QUrl HyperlinkUrl(const QString &AText, const QString &APrefix)
{
    const QString text = AText.trimmed();
    if (text.isEmpty())
        return QUrl();
    QString address = text;
    if (!text.contains(QLatin1String("://"))) {
        // "scheme:rest" (mailto:, javascript:, file:...) is no web address;
        // "host:port" is
        static const QRegularExpression schemeLike(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d)"));
        if (schemeLike.match(text).hasMatch())
            return QUrl();
        address = (APrefix.isEmpty() ? QStringLiteral("http://") : APrefix) + text;
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Checked on the parsed URL, so it also covers APrefix and texts where "://" stands somewhere
    // past the start.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return QUrl();
    return url;
}

static bool DefaultOpenUrl(const QUrl &AUrl)
{
    return QDesktopServices::openUrl(AUrl);
}

TOpenUrlProc OpenUrlProc = &DefaultOpenUrl;

bool OpenHyperlink(const QString &AText, const QString &APrefix)
{
    const QUrl url = HyperlinkUrl(AText, APrefix);
    if (!url.isValid() || !OpenUrlProc)
        return false;
    return OpenUrlProc(url);
}

namespace {

bool IsLineBreak(QChar AChar)
{
    return AChar == u'\r' || AChar == u'\n' || AChar == QChar::ParagraphSeparator || AChar == QChar::LineSeparator;
}

// The text with each line break as ABreak.
QString WithLineBreaks(const QString &AText, QStringView ABreak)
{
    if (std::none_of(AText.cbegin(), AText.cend(), IsLineBreak))
        return AText;
    QString out;
    out.reserve(AText.size() + AText.size() / 16);
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (!IsLineBreak(c)) {
            out += c;
            continue;
        }
        // CR LF is one break: "a\r\nb" gets one ABreak, while "\n\r" gets two.
        if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n')
            ++i;
        out += ABreak;
    }
    return out;
}

} // namespace

QString MemoText(const QString &AText)
{
    return WithLineBreaks(AText, u"\r\n");
}

QString MemoText(const QPlainTextEdit *AEditor)
{
    // the raw text: toPlainText would turn no-break spaces into spaces
    return MemoText(AEditor->document()->toRawText());
}

bool SameMemoText(const QString &A, const QString &B)
{
    return A == B || WithLineBreaks(A, u"\n") == WithLineBreaks(B, u"\n");
}

} // namespace CxEdit

// --- TcxCalcEdit ---------------------------------------------------------------------

TcxCalcEdit::TcxCalcEdit(QWidget *AParent) : QLineEdit(AParent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetValue(0);
    connect(this, &QLineEdit::textChanged, this, [this](const QString &AText) {
        ::Value v;
        // Runs for typing and for setText alike; blank or unreadable text leaves FValue alone.
        if (CxEdit::ParseNumber(AText, v) && !v.IsNull())
            FValue = v.ToDouble();
    });
}

double TcxCalcEdit::Value() const
{
    return FValue;
}

void TcxCalcEdit::SetValue(double AValue)
{
    // When setText changes the text, the textChanged handler reads it back, so FValue becomes the
    // number as shown, with 15 significant digits. A value that is not finite empties the field,
    // and HasValidValue turns false.
    FValue = AValue;
    setText(std::isfinite(AValue)
                ? QLocale::c().toString(AValue, 'g', 15).replace(u'.', FormatSettings().DecimalSeparator)
                : QString());
}

bool TcxCalcEdit::HasValidValue() const
{
    ::Value v;
    return CxEdit::ParseNumber(text(), v) && !v.IsNull();
}
