// The xlsx writer: libxlsxwriter in constant-memory mode, writing the
// workbook straight into the target's temporary file.

#include "cxExportWriters.h"

#include "RtlFileErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kXlsxMaxRows = 1048576;
constexpr int kXlsxMaxColumns = 16384;

class TcxXlsxExportWriter : public TcxExportWriter {
public:
    TcxXlsxExportWriter(TcxExportFile &ATarget, const QString &ATitle) : FTarget(ATarget), FTitle(ATitle) {}

    ~TcxXlsxExportWriter() override
    {
        // Abandoned: closing frees the workbook and its temporary files; what
        // it writes goes into the temporary file, which is then removed.
        if (FBook)
            workbook_close(FBook);
    }

    void Begin(const QString &AViewName, const std::vector<TcxExportColumn> &AColumns, int AExpectedRows) override
    {
        if (AExpectedRows > kXlsxMaxRows || AColumns.size() > size_t(kXlsxMaxColumns))
            throw EcxExportError(QStringLiteral("Soubor xlsx pojme nejvýše %1 řádků a %2 sloupců.")
                                     .arg(kXlsxMaxRows)
                                     .arg(kXlsxMaxColumns));
        // The library's own temporary files (removed as soon as created) go
        // beside the target, on the disk the workbook is written to.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        FTemporaryFolder = QFile::encodeName(FTarget.Folder());
        options.tmpdir = FTemporaryFolder.data();
        const QByteArray path = QFile::encodeName(FTarget.TemporaryPath());
        errno = 0;
        FBook = workbook_new_opt(path.constData(), &options);
        if (!FBook)
            RaiseExportWriteError(FTarget.FileName(),
                                  errno != 0 ? SysErrorReason(errno) : QStringLiteral("sešit nelze založit"));
        FSheet = workbook_add_worksheet(FBook, SpreadsheetSheetName(FTitle.isEmpty() ? AViewName : FTitle).toUtf8().constData());
        if (!FSheet)
            RaiseExportWriteError(FTarget.FileName(), QStringLiteral("list nelze založit"));
        FColumns = AColumns.size();
        FColumnFormats.assign(FColumns, {});
        for (size_t i = 0; i < FColumns; ++i)
            Check(worksheet_set_column_pixels(FSheet, lxw_col_t(i), lxw_col_t(i), uint32_t(std::max(0, AColumns[i].Width)),
                                              nullptr));
    }

    void WriteRow(const TcxExportRow &ARow) override
    {
        if (FRow >= kXlsxMaxRows)
            throw EcxExportError(QStringLiteral("Soubor xlsx pojme nejvýše %1 řádků a %2 sloupců.")
                                     .arg(kXlsxMaxRows)
                                     .arg(kXlsxMaxColumns));
        const bool bold = IsSpreadsheetBoldRow(ARow);
        errno = 0; // what Check finds is the library's
        for (size_t i = 0; i < FColumns; ++i) {
            const TcxExportCell &cell = ExportCellAt(ARow, i);
            const lxw_col_t col = lxw_col_t(i);
            if (IsSpreadsheetNumber(ARow, cell)) {
                Check(worksheet_write_number(FSheet, FRow, col, SpreadsheetNumber(cell), Format(i, bold, cell, true)));
            } else if (!cell.Text.isEmpty()) {
                const QByteArray text = SpreadsheetText(cell.Text).toUtf8();
                Check(worksheet_write_string(FSheet, FRow, col, text.constData(), Format(i, bold, cell, false)));
            }
        }
        ++FRow;
    }

    void End() override
    {
        // The library writes the rows into a temporary file of its own and
        // does not report a failed write there: its stream tells.
        FILE *rows = FSheet->optimize_tmpfile;
        errno = 0;
        if (rows && (std::fflush(rows) != 0 || std::ferror(rows)))
            RaiseExportWriteError(FTarget.FileName(), errno != 0 ? SysErrorReason(errno)
                                                                  : QStringLiteral("dočasný soubor listu nelze zapsat"));
        lxw_workbook *book = FBook;
        FBook = nullptr;
        errno = 0;
        Check(workbook_close(book));
        CheckZipEnd();
    }

private:
    // The last format of each column, so that a column of alike cells finds
    // its format without a look-up.
    struct TColumnFormat {
        bool Valid = false;
        int Style = 0;
        QString DisplayFormat;
        lxw_format *Format = nullptr;
    };

    lxw_format *Format(size_t AColumn, bool ABold, const TcxExportCell &ACell, bool ANumber)
    {
        const int style = (ABold ? 1 : 0) | ExportHorizontalAlignment(ACell.Align) << 1 | (ANumber ? 8 : 0);
        TColumnFormat &last = FColumnFormats[AColumn];
        if (last.Valid && last.Style == style && (!ANumber || last.DisplayFormat == ACell.DisplayFormat))
            return last.Format;
        const QString numberFormat = ANumber ? SpreadsheetNumberFormat(ACell.DisplayFormat) : QString();
        const QString key = QString::number(style & 7) + u'|' + numberFormat;
        lxw_format *&format = FFormats[key];
        if (!format) {
            format = workbook_add_format(FBook);
            if (ABold)
                format_set_bold(format);
            static const uint8_t aligns[] = {LXW_ALIGN_LEFT, LXW_ALIGN_CENTER, LXW_ALIGN_RIGHT};
            format_set_align(format, aligns[(style >> 1) & 3]);
            if (!numberFormat.isEmpty())
                format_set_num_format(format, numberFormat.toUtf8().constData());
        }
        last = {true, style, ANumber ? ACell.DisplayFormat : QString(), format};
        return format;
    }

    // The library does not report every failed write: the file must end in
    // the zip's end record, right after the central directory it points to.
    void CheckZipEnd()
    {
        QFile file(FTarget.TemporaryPath());
        const qint64 size = file.size();
        QByteArray end;
        if (size >= 22 && file.open(QIODevice::ReadOnly) && file.seek(size - 22))
            end = file.read(22);
        const auto at = [&end](int AOffset) { return qFromLittleEndian<quint32>(end.constData() + AOffset); };
        if (end.size() != 22 || at(0) != 0x06054B50 || qint64(at(16)) + at(12) + 22 != size)
            RaiseExportWriteError(FTarget.FileName(), QStringLiteral("sešit nebyl zapsán celý"));
    }

    // A failed call of the library: the system's reason when it left one,
    // else the library's own words after ours.
    void Check(lxw_error AError)
    {
        const int error = errno;
        if (AError != LXW_NO_ERROR)
            RaiseExportWriteError(FTarget.FileName(),
                                  error != 0 ? SysErrorReason(error)
                                             : QStringLiteral("sešit nelze zapsat (%1)")
                                                   .arg(QString::fromUtf8(lxw_strerror(AError))));
    }

    TcxExportFile &FTarget;
    QString FTitle;
    QByteArray FTemporaryFolder;
    lxw_workbook *FBook = nullptr;
    lxw_worksheet *FSheet = nullptr;
    size_t FColumns = 0;
    lxw_row_t FRow = 0;
    std::vector<TColumnFormat> FColumnFormats;
    QHash<QString, lxw_format *> FFormats;
};

} // namespace

std::unique_ptr<TcxExportWriter> CreateXlsxExportWriter(TcxExportFile &ATarget, const QString &ATitle)
{
    return std::make_unique<TcxXlsxExportWriter>(ATarget, ATitle);
}
