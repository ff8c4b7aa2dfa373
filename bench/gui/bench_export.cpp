// The export writers on their own: 100,000 rows of 12 columns (a group row
// every 20 rows, six numeric columns with display formats) written into a
// file, target commit included. The rows are built outside the timing. The
// xls case writes the format's limit, 65,536 rows.
//
//   build/bench/gui/bdk_bench_gui --benchmark_filter=ExportWriter
//
// Long texts: 20 rows whose description is 4 MB of lines (2 million
// characters, CR LF line breaks), of which a spreadsheet's cell keeps
// 32,767; what is cut off should cost nothing.
//
//   build/bench/gui/bdk_bench_gui --benchmark_filter=ExportLongTexts

#include "cxExport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Times export writers by driving them the way an export does: open a target file, begin with the
// columns, pass the rows one by one, end, commit. ExportWriter takes its input from Rows,
// ExportLongTexts builds a few rows around one huge text, and both share Columns. The large inputs
// are function statics because the library may call a benchmark function several times while it
// settles the number of iterations. File sizes are read after the loop, from the last committed
// file.
constexpr int kRows = 100000;
constexpr int kColumns = 12;

// Column 1 is the wide one, 300 against 80, as it holds the descriptions.
const std::vector<TcxExportColumn> &Columns()
{
    static const std::vector<TcxExportColumn> columns = [] {
        std::vector<TcxExportColumn> result;
        for (int c = 0; c < kColumns; ++c)
            result.push_back({QStringLiteral("grdViewColumn%1").arg(c), QStringLiteral("Sloupec %1").arg(c),
                              c == 1 ? 300 : 80});
        return result;
    }();
    return columns;
}

// The header, then groups of a group row and 19 data rows.
const std::vector<TcxExportRow> &Rows()
{
    static const std::vector<TcxExportRow> rows = [] {
        const QString price = QStringLiteral("### ### ##0.00;-### ### ##0.00;-");
        const QString weight = QStringLiteral(",0.000");
        std::vector<TcxExportRow> result;
        // kRows counts the header too: 1 header, 5,000 group rows and 94,999 data rows.
        result.reserve(kRows);
        TcxExportRow header;
        header.Kind = TcxExportRowKind::Header;
        for (const TcxExportColumn &column : Columns()) {
            TcxExportCell cell;
            cell.Text = column.Caption;
            cell.Bold = true;
            header.Cells.push_back(cell);
        }
        result.push_back(header);
        for (int r = 1; r < kRows; ++r) {
            TcxExportRow row;
            row.Cells.resize(kColumns);
            // Rows 1, 21, 41 and so on are group rows, numbered from 0 by r / 20. The last one,
            // 99,981, is followed by only 18 data rows.
            if (r % 20 == 1) {
                row.Kind = TcxExportRowKind::Group;
                // Only cells 1 and 6 are filled in a group row; the other ten keep their defaults.
                row.Cells[1].Text = QStringLiteral("%1: Zemní práce a přípravné práce").arg(r / 20);
                row.Cells[6].Text = QStringLiteral("%1 806,00").arg(r);
                row.Cells[6].Align = Qt::AlignRight;
            } else {
                row.Kind = TcxExportRowKind::Data;
                row.Level = 1;
                row.Cells[0].Text = QStringLiteral("%1").arg(100000 + r);
                row.Cells[1].Text = QStringLiteral("Hloubení rýh šířky do 600 mm v hornině tř. 3, položka %1").arg(r);
                row.Cells[2].Text = QStringLiteral("m3");
                // Columns 3 to 8 carry both a number and its text. Row 2, column 3 gives 2 * 1.25
                // + 3 = 5.5 and the text "5.50". Odd columns take the price format, even ones the
                // weight format.
                for (int c = 3; c < 9; ++c) {
                    TcxExportCell &cell = row.Cells[size_t(c)];
                    cell.HasNumber = true;
                    cell.Number = r * 1.25 + c;
                    cell.DisplayFormat = c % 2 ? price : weight;
                    cell.Text = QString::number(cell.Number, 'f', 2);
                    cell.Align = Qt::AlignRight;
                }
                row.Cells[9].Text = QStringLiteral("SO 01");
                row.Cells[10].Text = QStringLiteral("Poznámka ke stavební části");
                row.Cells[11].Text = QStringLiteral("ÚRS 2023");
            }
            result.push_back(std::move(row));
        }
        return result;
    }();
    return rows;
}

void ExportWriter(benchmark::State &AState, TcxExportFormat AFormat, const char *AExtension)
{
    const std::vector<TcxExportRow> &rows = Rows();
    // The header is included in this count. Rows are indexed up to it below, so cxXlsMaxRows must
    // not exceed kRows.
    const size_t count = AFormat == TcxExportFormat::Xls ? size_t(cxXlsMaxRows) : rows.size();
    // Must outlive the loop and the size counter, since the folder is removed with its files when
    // this goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.") + QString::fromLatin1(AExtension));
    for (auto _ : AState) {
        // Each pass opens the same path anew, so from the second pass on there is already a
        // committed file there.
        TcxExportFile file(path);
        const auto writer = CreateExportWriter(AFormat, file);
        writer->Begin(QStringLiteral("grdView"), Columns(), int(count));
        for (size_t r = 0; r < count; ++r)
            writer->WriteRow(rows[r]);
        // End comes before Commit, so that whatever the writer adds at the close is in the file
        // when it is committed.
        writer->End();
        file.Commit();
    }
    AState.counters["rows"] = double(count);
    AState.counters["MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

void ExportLongTexts(benchmark::State &AState, TcxExportFormat AFormat, const char *AExtension)
{
    constexpr int kLongRows = 20;
    // Whole lines of 46 characters are appended until the limit is reached: 43,479 lines,
    // 2,000,034 characters. Shared by the xls and xlsx cases.
    static const QString text = [] {
        QString t;
        while (t.size() < 2000000)
            t += QStringLiteral("Hloubení rýh šířky do 600 mm v hornině tř. 3\r\n");
        return t;
    }();
    std::vector<TcxExportRow> rows(kLongRows);
    for (TcxExportRow &row : rows) {
        row.Cells.resize(kColumns);
        // QString shares its data, so the 20 rows refer to one text in memory instead of holding
        // 20 copies.
        row.Cells[1].Text = text;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.") + QString::fromLatin1(AExtension));
    for (auto _ : AState) {
        TcxExportFile file(path);
        const auto writer = CreateExportWriter(AFormat, file);
        writer->Begin(QStringLiteral("grdView"), Columns(), kLongRows);
        for (const TcxExportRow &row : rows)
            writer->WriteRow(row);
        writer->End();
        file.Commit();
    }
    AState.counters["MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

} // namespace

// The second argument only names the case, as in ExportLongTexts/Xls, which the filter matches;
// the ones after it are passed to the function behind the state.
BENCHMARK_CAPTURE(ExportLongTexts, Xls, TcxExportFormat::Xls, "xls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportLongTexts, Xlsx, TcxExportFormat::Xlsx, "xlsx")->Unit(benchmark::kMillisecond);
// The first ExportWriter case to run builds the rows; later ones reuse them, and a filter that
// leaves out this case moves that work to the next.
BENCHMARK_CAPTURE(ExportWriter, Xls65k, TcxExportFormat::Xls, "xls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportWriter, Xlsx100k, TcxExportFormat::Xlsx, "xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportWriter, Html100k, TcxExportFormat::Html, "html")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportWriter, Xml100k, TcxExportFormat::Xml, "xml")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportWriter, Text100k, TcxExportFormat::Text, "txt")->Unit(benchmark::kMillisecond);
