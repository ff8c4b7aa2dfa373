// The text writer: UTF-8 with a byte-order mark, one line per row ending in
// CR LF, cells separated by the separator. A spreadsheet that opens the file
// reads every text as text: no formula, no control character.

#include "cxExportWriters.h"

#include "RtlFormatSettings.h"

#include <algorithm>

namespace {

// The characters a text begins with when a spreadsheet would take it for a
// formula (or, after a tab or a CR, trim it to one).
bool StartsLikeFormula(const QString &AText)
{
    return !AText.isEmpty() && QStringView(u"=+-@\t\r").contains(AText.front());
}

// A number as the format settings write it: an optional minus sign, digits,
// spaces or the thousand separator between them, one decimal separator
// ("-1 234,50").
bool IsNumberText(const QString &AText)
{
    const TFormatSettings &settings = FormatSettings();
    qsizetype i = AText.startsWith(u'-') ? 1 : 0;
    if (i >= AText.size() || !AText[i].isDigit())
        return false;
    bool decimal = false;
    for (; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c.isDigit())
            continue;
        if (c == settings.DecimalSeparator && !decimal && i + 1 < AText.size() && AText[i + 1].isDigit()) {
            decimal = true;
            continue;
        }
        if (!decimal && (c == u' ' || c == QChar(0x00A0) || c == settings.ThousandSeparator) &&
            i + 1 < AText.size() && AText[i + 1].isDigit())
            continue;
        return false;
    }
    return true;
}

// The text without control characters other than tab, CR and LF.
QString WithoutControls(const QString &AText)
{
    auto control = [](QChar c) {
        return c.category() == QChar::Other_Control && c != u'\t' && c != u'\r' && c != u'\n';
    };
    if (std::none_of(AText.cbegin(), AText.cend(), control))
        return AText;
    QString text = AText;
    text.removeIf(control);
    return text;
}

// A cell's text as a spreadsheet is to read it: a text that would be read
// as a formula gets a leading apostrophe (the spreadsheets' mark of a text);
// a number of a numeric column, and a number written as text (a sum), stay
// numbers.
QString SpreadsheetSafeText(const TcxExportRow &ARow, const TcxExportCell &ACell)
{
    const QString text = WithoutControls(ExportSafeText(ACell.Text, false));
    if (!StartsLikeFormula(text) || IsSpreadsheetNumber(ARow, ACell) || IsNumberText(text))
        return text;
    return u'\'' + text;
}

class TcxTextExportWriter : public TcxExportWriter {
public:
    TcxTextExportWriter(TcxExportFile &ATarget, const TcxExportTextOptions &AOptions)
        : FSink(ATarget), FOptions(AOptions)
    {
    }

    void Begin(const QString &, const std::vector<TcxExportColumn> &AColumns, int) override
    {
        FColumns = AColumns.size();
        FSink.Append(QByteArrayView("\xEF\xBB\xBF"));
    }

    void WriteRow(const TcxExportRow &ARow) override
    {
        FLine.resize(0);
        for (size_t i = 0; i < FColumns; ++i) {
            if (i > 0)
                FLine += FOptions.Separator;
            FLine += FOptions.BeginString;
            AppendCell(SpreadsheetSafeText(ARow, ExportCellAt(ARow, i)));
            FLine += FOptions.EndString;
        }
        FLine += u"\r\n";
        FSink.Append(FLine);
        FSink.Pass();
    }

    void End() override { FSink.Flush(); }

private:
    // The text, quoted with its quotes doubled when it holds the separator,
    // a quote or a line break.
    void AppendCell(const QString &AText)
    {
        const bool quote = AText.contains(u'"') || AText.contains(u'\n') || AText.contains(u'\r') ||
                           (!FOptions.Separator.isEmpty() && AText.contains(FOptions.Separator));
        if (!quote) {
            FLine += AText;
            return;
        }
        FLine += u'"';
        for (QChar c : AText) {
            if (c == u'"')
                FLine += u'"';
            FLine += c;
        }
        FLine += u'"';
    }

    TcxExportSink FSink;
    TcxExportTextOptions FOptions;
    size_t FColumns = 0;
    QString FLine;
};

} // namespace

std::unique_ptr<TcxExportWriter> CreateTextExportWriter(TcxExportFile &ATarget, const TcxExportTextOptions &AOptions)
{
    return std::make_unique<TcxTextExportWriter>(ATarget, AOptions);
}
