// The grid over a 100,000-item offer with three classification levels in
// the offer's frame, as the main window shows it: sorted by iteOrder,
// grouped by the three levels, sums of Price, Weight and Rubbish and a count
// of iteCode. The document and its view are opened outside the timing.
//
//   build/bench/gui/bdk_bench_gui --benchmark_filter=Grid

#include "BdkGen.h"
#include "BenchFrameEnvironment.h"
#include "Sotex.frOffer.h"
#include "asBildora.dmBDX_Demand.h"
#include "cxGrid.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "jxCxExportDrawCell.h"
#include "jxCxGridDrawCell.h"
#include "jxCxPSDrawCell.h"
#include "uDAFields.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace {

const QSize kScreen(1280, 800);

std::unique_ptr<TdtmBDX_Demand> OpenOffer(int AItems = 100000, int ALevels = 3)
{
    TFrameBenchEnvironment::Instance(); // the styles module the frame shows the grid with
    static std::map<std::pair<int, int>, QByteArray> files;
    QByteArray &bytes = files[{AItems, ALevels}];
    if (bytes.isEmpty()) {
        TBdkGenOptions options;
        options.Type = QStringLiteral("demand");
        options.Items = AItems;
        options.Levels = ALevels;
        options.Fill = 0.5;
        bytes = BdkGenerate(options);
    }
    auto module = std::make_unique<TdtmBDX_Demand>();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    module->LoadFromStream(&buffer);
    module->OpenView();
    return module;
}

// Memory the program holds now (heap blocks in use and mapped blocks), in
// MB: what the grid adds shows even when freed memory is reused.
double HeldMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The offer's frame, as the main window shows it, on a host of the screen's
// size: the document frames' own grid, with the styles module, opened on a
// module whose view is built.
struct TGridSetup {
    QWidget Host;
    TfraOffer *Frame = nullptr;
    TcxGridDBBandedTableView *View = nullptr;
    TcxGrid *Grid = nullptr;
    TcxDrawCell *DrawCell = nullptr;

    explicit TGridSetup(std::unique_ptr<TdtmBDX_Demand> AModule)
    {
        Host.resize(kScreen);
        auto *layout = new QVBoxLayout(&Host);
        layout->setContentsMargins(0, 0, 0, 0);
        Frame = new TfraOffer(&Host);
        layout->addWidget(Frame);
        Frame->OpenDocument(std::move(AModule), QStringLiteral("offer.bdk"));
        View = Frame->grdView;
        Grid = Frame->cgrView;
        DrawCell = Frame->DrawCell;
        Host.show();
    }
    ~TGridSetup() { Frame->Finish(); }
    TdtmBDX_Demand *Module() const { return Frame->Module(); }
    void Paint(QImage &AImage)
    {
        QPainter p(&AImage);
        View->GridSite()->PaintTo(p);
    }
};

QImage Screen()
{
    return QImage(kScreen, QImage::Format_RGB32);
}

void BM_GridFirstScreen100k(benchmark::State &AState)
{
    QImage image = Screen();
    double gridMb = 0, tableMb = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        std::unique_ptr<TdtmBDX_Demand> module = OpenOffer();
        tableMb = double(module->qryView->MemoryUsage()) / (1024.0 * 1024.0);
        AState.ResumeTiming();
        const double before = HeldMB();
        auto setup = std::make_unique<TGridSetup>(std::move(module));
        setup->Paint(image);
        gridMb = std::max(gridMb, HeldMB() - before);
        AState.PauseTiming();
        setup.reset();
        AState.ResumeTiming();
    }
    AState.counters["grid_mb"] = gridMb;
    AState.counters["table_mb"] = tableMb;
}
BENCHMARK(BM_GridFirstScreen100k)->Unit(benchmark::kMillisecond);

void BM_GridRegroup100k(benchmark::State &AState)
{
    TGridSetup setup(OpenOffer());
    std::vector<TcxGridColumn *> grouped = setup.View->GroupedColumns();
    for (auto _ : AState) {
        std::reverse(grouped.begin(), grouped.end());
        TcxDataControllerUpdateGuard update(setup.View->DataController());
        for (size_t i = 0; i < grouped.size(); ++i)
            grouped[i]->SetGroupIndex(int(i));
    }
}
BENCHMARK(BM_GridRegroup100k)->Unit(benchmark::kMillisecond);

void BM_GridSort100k(benchmark::State &AState)
{
    TGridSetup setup(OpenOffer());
    TcxGridColumn *descr = setup.View->ColumnByFieldName(QStringLiteral("descr"));
    TcxGridColumn *order = setup.View->ColumnByFieldName(QStringLiteral("iteOrder"));
    bool byDescr = false;
    for (auto _ : AState) {
        byDescr = !byDescr;
        TcxDataControllerUpdateGuard update(setup.View->DataController());
        order->SetSortOrder(byDescr ? Cx::soNone : Cx::soAscending);
        descr->SetSortOrder(byDescr ? Cx::soAscending : Cx::soNone);
    }
}
BENCHMARK(BM_GridSort100k)->Unit(benchmark::kMillisecond);

void BM_GridEditSums100k(benchmark::State &AState)
{
    TGridSetup setup(OpenOffer());
    TcxGridDataController *dc = setup.View->DataController();
    QImage image = Screen();
    setup.Paint(image);
    TDADataTable *view = setup.Module()->qryView;
    TDAField *unitPrice = view->FieldByName(QStringLiteral("unitPrice"));
    // a priced row in the middle
    int row = view->RecordCount() / 2;
    for (; row < view->RecordCount(); ++row) {
        view->SetRecNo(row + 1);
        if (!view->FieldByName(QStringLiteral("q"))->IsNull())
            break;
    }
    double price = 100;
    QString text;
    for (auto _ : AState) {
        price += 1;
        view->Edit();
        unitPrice->SetAsFloat(price);
        view->Post();
        const int record = dc->FocusedRecordIndex();
        for (int g = dc->GroupOfRecord(record); g >= 0; g = dc->Group(g).Parent)
            text = dc->GroupSummaryText(g, 0);
        text += dc->FooterSummaryText(0);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_GridEditSums100k)->Unit(benchmark::kMillisecond);

// A new item appended to the view as the item card does (Append, the
// fields, Post), its group and footer sums read, then the item deleted and
// the sums read again: one pair per iteration.
void BM_GridInsertDelete100k(benchmark::State &AState)
{
    TGridSetup setup(OpenOffer());
    TcxGridDataController *dc = setup.View->DataController();
    QImage image = Screen();
    setup.Paint(image);
    TDADataTable *view = setup.Module()->qryView;
    // the new item copies a priced item in the middle (its groups exist)
    int row = view->RecordCount() / 2;
    for (; row < view->RecordCount(); ++row) {
        view->SetRecNo(row + 1);
        if (!view->FieldByName(QStringLiteral("q"))->IsNull())
            break;
    }
    std::vector<std::pair<TDAField *, Value>> values;
    for (TDAField *field : view->Fields())
        if (!field->Calculated() && field->Name().compare(QStringLiteral("RecID"), Qt::CaseInsensitive) != 0)
            values.emplace_back(field, field->AsVariant());
    const auto readSums = [&](QString &AText) {
        const int record = dc->FocusedRecordIndex();
        for (int g = dc->GroupOfRecord(record); g >= 0; g = dc->Group(g).Parent)
            AText += dc->GroupSummaryText(g, 0);
        AText += dc->FooterSummaryText(0);
    };
    QString text;
    for (auto _ : AState) {
        text.clear();
        view->Append();
        for (const auto &[field, value] : values)
            field->SetAsVariant(value);
        view->Post();
        readSums(text);
        view->Delete();
        readSums(text);
        benchmark::DoNotOptimize(text);
    }
    AState.counters["rows"] = dc->RowCount();
}
BENCHMARK(BM_GridInsertDelete100k)->Unit(benchmark::kMillisecond);

void BM_GridScrollPaint100k(benchmark::State &AState)
{
    TGridSetup setup(OpenOffer());
    setup.View->DataController()->FullExpand();
    TcxGridSite *site = setup.View->GridSite();
    QImage image = Screen();
    const int rows = setup.View->DataController()->RowCount();
    setup.Paint(image); // the screen as it is when the user starts scrolling
    double maxMs = 0, totalMs = 0;
    int paints = 0;
    for (auto _ : AState) {
        for (int i = 0; i < 100; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            site->SetTopRowIndex(int(qint64(rows) * i / 100));
            setup.Paint(image);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            maxMs = std::max(maxMs, ms);
            totalMs += ms;
            ++paints;
        }
    }
    AState.counters["avg_ms"] = totalMs / std::max(1, paints);
    AState.counters["max_ms"] = maxMs;
}
BENCHMARK(BM_GridScrollPaint100k)->Unit(benchmark::kMillisecond);

void BM_GridMarkAll100k(benchmark::State &AState)
{
    TGridSetup setup(OpenOffer());
    for (auto _ : AState) {
        setup.DrawCell->MarkAll();
        setup.DrawCell->ValidateGroupMarkList();
        AState.PauseTiming();
        setup.DrawCell->UnmarkAll(true);
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_GridMarkAll100k)->Unit(benchmark::kMillisecond);

// The PDF of the offer grid in two levels, all groups open, through the
// program's report link (group texts and sums placed as on screen). The time
// per page shows it linear in pages; peak_mb is the process's peak resident
// memory, report_mb what the built report holds.
void BM_GridPrintPdf100k(benchmark::State &AState)
{
    TGridSetup setup(OpenOffer(int(AState.range(0)), 2));
    setup.View->DataController()->FullExpand();
    RegisterJxPSReportLinks();
    TdxComponentPrinter printer;
    TBasedxReportLink *link = JxPrepareCurrentLink(&printer, setup.Grid);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
    const double before = HeldMB();
    link->RebuildReport();
    const double reportMb = HeldMB() - before;
    int pages = 0;
    double totalMs = 0;
    for (auto _ : AState) {
        const auto t0 = std::chrono::steady_clock::now();
        pages = link->ExportToPDFFile(pdf);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    AState.counters["pages"] = pages;
    AState.counters["ms_per_page"] = totalMs / double(std::max<int64_t>(1, AState.iterations())) / std::max(1, pages);
    AState.counters["report_mb"] = reportMb;
    AState.counters["peak_mb"] = double(usage.ru_maxrss) / 1024.0;
    AState.counters["pdf_mb"] = double(QFileInfo(pdf).size()) / (1024.0 * 1024.0);
    UnregisterJxPSReportLinks();
}
BENCHMARK(BM_GridPrintPdf100k)->Arg(25000)->Arg(100000)->ArgName("items")->Unit(benchmark::kMillisecond);

} // namespace

// The offer grid in two levels, all groups open, exported through the
// program's exporter (group texts and sums as on screen) into each format.
template <TcxExportFormat Format>
void BM_GridExport100k(benchmark::State &AState)
{
    // xls holds 65,536 rows: its case exports 60,000 items
    TGridSetup setup(OpenOffer(Format == TcxExportFormat::Xls ? 60000 : 100000, 2));
    setup.View->DataController()->FullExpand();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grid.out"));
    int rows = 0;
    for (auto _ : AState) {
        TjxGridBandedTableViewExport exporter(file, Format, setup.View, TcxGridExportOptions());
        exporter.DoExport();
        rows = setup.View->DataController()->RowCount();
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    AState.counters["rows"] = rows;
    AState.counters["peak_mb"] = double(usage.ru_maxrss) / 1024.0;
    AState.counters["file_mb"] = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_GridExport100k<TcxExportFormat::Text>)->Name("BM_GridExportText100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridExport100k<TcxExportFormat::Html>)->Name("BM_GridExportHtml100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridExport100k<TcxExportFormat::Xml>)->Name("BM_GridExportXml100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridExport100k<TcxExportFormat::Xls>)->Name("BM_GridExportXls60k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridExport100k<TcxExportFormat::Xlsx>)->Name("BM_GridExportXlsx100k")->Unit(benchmark::kMillisecond);
