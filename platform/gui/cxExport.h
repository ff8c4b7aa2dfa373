#pragma once
// The export engine's file side: the rows an exporter produces (one cell per
// column, never merged), the writers of the five formats, and the target
// file, written through a temporary file in the target's folder and renamed
// over it only when the whole export succeeded.
//
//   xls   our own BIFF8 workbook in a version-3 compound file
//   xlsx  libxlsxwriter, constant-memory mode
//   html  one UTF-8 <table>
//   xml   <grid view=...><columns/><rows/></grid>
//   txt   UTF-8 with a byte-order mark, CR LF, cells separated by a separator
//
// Writers stream: they keep no second copy of every cell (the xls writer
// keeps the encoded records of the sheet and the shared strings, as the
// format puts the strings first).

#include "RtlExceptions.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QFile;
class QIODevice;
class TFileReplacement;

// The platform's export types.
enum class TcxExportFormat { Xls = 1, Html = 2, Xml = 3, Text = 4, Xlsx = 8 };

enum class TcxExportRowKind { Header, Group, Data, Footer };

struct TcxExportColumn {
    QString Name;    // the column's component name
    QString Caption;
    int Width = 64;  // pixels, as on screen
};

struct TcxExportCell {
    QString Text;
    Qt::Alignment Align = Qt::AlignLeft;
    bool Bold = false;
    QColor Background; // invalid: none
    QColor TextColor;  // invalid: default
    // A numeric data cell also carries its number and its display format
    // ("### ### ##0.000;-### ### ##0.000;-"; empty: the general format).
    bool HasNumber = false;
    double Number = 0;
    QString DisplayFormat;
};

struct TcxExportRow {
    TcxExportRowKind Kind = TcxExportRowKind::Data;
    int Level = 0;
    std::vector<TcxExportCell> Cells; // exactly one per column
};

// The export failed; the target is unchanged.
class EcxExportError : public Exception {
    using Exception::Exception;
};
// The target cannot be opened for writing (a read-only file, a folder that
// refuses new files, a folder named as the target, a device or a pipe, a
// missing folder). The
// message names the file and the reason; both are also kept apart, for a
// notice that words them itself.
class EcxExportOpenError : public EcxExportError {
public:
    using EcxExportError::EcxExportError;
    EcxExportOpenError(const QString &AFileName, const QString &AReason);
    const QString &FileName() const noexcept { return FFileName; }
    const QString &Reason() const noexcept { return FReason; }

private:
    QString FFileName, FReason;
};
// The target is locked: another program holds a lock on it, or keeps its
// lock file beside it. Who holds it, where and since when, as far as known.
class EcxExportLockedError : public EcxExportOpenError {
public:
    EcxExportLockedError(const QString &AFileName, const QString &AComputer, const QString &AUser,
                         const QString &ADate);
    const QString &Computer() const noexcept { return FComputer; }
    const QString &User() const noexcept { return FUser; }
    const QString &Date() const noexcept { return FDate; }

private:
    QString FComputer, FUser, FDate;
};

// The text format's separators.
struct TcxExportTextOptions {
    QString Separator = QStringLiteral(";");
    QString BeginString, EndString; // written around each cell's text
};

class TcxExportWriter {
public:
    virtual ~TcxExportWriter() = default;
    // AExpectedRows: the number of rows that will follow (header included),
    // so a writer with limits can refuse before anything is written.
    virtual void Begin(const QString &AViewName, const std::vector<TcxExportColumn> &AColumns, int AExpectedRows) = 0;
    virtual void WriteRow(const TcxExportRow &ARow) = 0;
    // Finishes the file; everything is on disk (in the temporary file) after it.
    virtual void End() = 0;
};

// The target file, replaced through TFileReplacement (RtlFileReplacement.h):
// the writers write into a temporary file in the same folder; Commit
// renames it over the target; destruction without Commit removes it. The
// constructor raises EcxExportOpenError before anything is written when the
// target cannot be replaced or is locked (see CheckNotLocked); Commit
// raises "Zápis do souboru %1 selhal: %2".
class TcxExportFile {
public:
    explicit TcxExportFile(const QString &AFileName);
    ~TcxExportFile();
    TcxExportFile(const TcxExportFile &) = delete;
    TcxExportFile &operator=(const TcxExportFile &) = delete;

    QString FileName() const { return FFileName; }
    // The temporary file's path, and a device open on it for streaming writers.
    QString TemporaryPath() const;
    // The folder the temporary file is in (the target's).
    QString Folder() const;
    QIODevice *Device();
    // Closes the device, flushes to disk and renames over the target.
    void Commit();

private:
    QString FFileName;
    std::unique_ptr<TFileReplacement> FFile;
};

// A writer of the format into the target (xlsx writes to the temporary path).
// What each format makes of a row:
//   txt   every row, the header's captions included, one line each; a cell is
//         BeginString + text + EndString, quoted when it holds the separator,
//         a quote or a line break; control characters other than tab, CR and
//         LF are left out, and a text beginning with =, +, -, @, a tab or a CR
//         gets a leading apostrophe so that a spreadsheet reads it as text
//         (not a number of a numeric column, nor a number written as text)
//   html  the header as <th> cells; <tr class="group"> (bold) and
//         <tr class="footer">; a cell's alignment other than left and its
//         bold become its style
//   xml   no header row (the columns carry the captions); <cell> has
//         align="right|center" when not left and number="…" when it carries
//         a finite number
//   xls, xlsx  a numeric data cell with a finite number is a number in its
//         display format (0 where that format shows it as zero, so never
//         "-0,00"); all else is text, empty texts are no cells; header and
//         group rows are bold; line breaks are line feeds; a text longer than
//         cxSpreadsheetMaxText is cut to end with "…" within that length
// Lone surrogates become U+FFFD everywhere (UTF-8 cannot hold them); html,
// xml and the spreadsheets also replace the characters XML forbids.
// ATitle is the title an html page carries and the sheet's name of xls and
// xlsx (empty: the view's name).
std::unique_ptr<TcxExportWriter> CreateExportWriter(TcxExportFormat AFormat, TcxExportFile &ATarget,
                                                    const TcxExportTextOptions &AOptions = {},
                                                    const QString &ATitle = QString());

// The formats the export writes, listed once, in the order the export dialog
// offers them (a format's filter index is its place in the list + 1): the
// format, its file extensions without the dot (the first is the one a name
// is given; letter case does not matter), the dialog's caption and the writer.
struct TcxExportFormatInfo {
    using TCreateWriter = std::unique_ptr<TcxExportWriter> (*)(TcxExportFile &ATarget,
                                                               const TcxExportTextOptions &AOptions,
                                                               const QString &ATitle);
    TcxExportFormat Format;
    QStringList Extensions;
    QString Caption;
    TCreateWriter CreateWriter;

    QString Extension() const { return Extensions.first(); }
    bool HasExtension(const QString &AExt) const { return Extensions.contains(AExt, Qt::CaseInsensitive); }
};
const std::vector<TcxExportFormatInfo> &ExportFormats();
// The format a file extension (without the dot) names; nullptr for none.
const TcxExportFormatInfo *ExportFormatOfExtension(const QString &AExt);
// The format of a 1-based filter index; nullptr outside the list.
const TcxExportFormatInfo *ExportFormatOfFilterIndex(int AIndex);
// The 1-based filter index of a format; 0 for none.
int ExportFilterIndexOf(const TcxExportFormatInfo *AInfo);

// The spreadsheets' limits.
constexpr int cxXlsMaxRows = 65536;
constexpr int cxXlsMaxColumns = 256;
constexpr int cxSpreadsheetMaxText = 32767;
// "Soubor xls pojme nejvýše 65536 řádků a 256 sloupců. Zvolte formát xlsx."
QString XlsLimitMessage();

// The xlsx number format of a display format: decimals, grouping and the
// zero section kept ("### ### ##0.000;-### ### ##0.000;-" ->
// "#,##0.000;-#,##0.000;\"-\"").
// Spaces between the integer placeholders mean grouping; an empty section
// takes the first one (the negative one with its sign); a section without
// placeholders is quoted text. An empty display format gives "" (General).
QString SpreadsheetNumberFormat(const QString &ADisplayFormat);
