#pragma once
// What the export writers share: the factories of the five writers, the
// buffered sink onto the target, and the text rules of the formats.

#include "cxExport.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <memory>

std::unique_ptr<TcxExportWriter> CreateTextExportWriter(TcxExportFile &ATarget, const TcxExportTextOptions &AOptions);
// ATitle: the page's title (empty: the view's name).
std::unique_ptr<TcxExportWriter> CreateHtmlExportWriter(TcxExportFile &ATarget, const QString &ATitle = QString());
std::unique_ptr<TcxExportWriter> CreateXmlExportWriter(TcxExportFile &ATarget);
// ATitle: the sheet's name (empty: the view's name), cut to what a sheet
// name may hold.
std::unique_ptr<TcxExportWriter> CreateXlsxExportWriter(TcxExportFile &ATarget, const QString &ATitle = QString());
std::unique_ptr<TcxExportWriter> CreateXlsExportWriter(TcxExportFile &ATarget, const QString &ATitle = QString());

// Raises EcxExportError for a failed write to the file.
[[noreturn]] void RaiseExportWriteError(const QString &AFileName, const QString &AReason);

// Bytes gathered in memory and written to the target's device in large
// pieces; a failed write raises EcxExportError.
class TcxExportSink {
public:
    explicit TcxExportSink(TcxExportFile &ATarget);
    QByteArray &Buffer() { return FBuffer; }
    void Append(const QString &AText) { FBuffer += AText.toUtf8(); }
    void Append(QByteArrayView ABytes) { FBuffer.append(ABytes); }
    // Writes the buffer when it has grown large.
    void Pass()
    {
        if (FBuffer.size() >= kChunk)
            Flush();
    }
    // Writes everything buffered.
    void Flush();
    // Appends the bytes, writing a large piece straight to the device.
    void Write(QByteArrayView ABytes);

private:
    static constexpr qsizetype kChunk = 256 * 1024;
    TcxExportFile &FTarget;
    QByteArray FBuffer;
};

// The text with lone surrogates replaced by U+FFFD; with AXmlSafe also the
// other characters XML forbids (controls but tab, line feed and carriage
// return; U+FFFE, U+FFFF). Returns the text itself when nothing is replaced.
QString ExportSafeText(const QString &AText, bool AXmlSafe);

// A spreadsheet's text of a cell: line breaks as line feeds (a cell's own
// line break), XML-safe; a text longer than a cell holds
// (cxSpreadsheetMaxText) is cut to end with "…" within that length, without
// splitting a surrogate pair.
QString SpreadsheetText(const QString &AText);

// The number a spreadsheet cell gets: the cell's number, but 0 when its
// display format shows it as zero. A spreadsheet takes the negative section
// of a format by the sign of the value, so a negative zero or a small
// negative value rounded away would show as "-0,00" where the screen shows
// the format's zero ("0,00", or "-" by the zero section of
// "### ##0.00;-### ##0.00;-").
double SpreadsheetNumber(const TcxExportCell &ACell);

// The sheet name of a view: at most 31 characters, none of []:*?/\ and no
// apostrophe at its ends; "List1" when nothing remains.
QString SpreadsheetSheetName(const QString &AViewName);

// Whether a spreadsheet writes the cell as a number.
inline bool IsSpreadsheetNumber(const TcxExportRow &ARow, const TcxExportCell &ACell)
{
    return ARow.Kind == TcxExportRowKind::Data && ACell.HasNumber && std::isfinite(ACell.Number);
}

// Whether the spreadsheets write the row's cells bold.
inline bool IsSpreadsheetBoldRow(const TcxExportRow &ARow)
{
    return ARow.Kind == TcxExportRowKind::Header || ARow.Kind == TcxExportRowKind::Group;
}

// A cell's horizontal alignment: 0 left, 1 centre, 2 right.
int ExportHorizontalAlignment(Qt::Alignment AAlign);

// The row's cell for column I, or an empty one when the row is short.
const TcxExportCell &ExportCellAt(const TcxExportRow &ARow, size_t I);
