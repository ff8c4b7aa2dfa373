// The offer frame with many columns and bands: an offer of 1,000 or 20,000
// classification levels opened in the frame (each level a column of its
// own and a level of the grid's grouping), fully expanded, a deep group
// focused, records marked, and closed again; and a stored layout of 20,000
// bands restored onto the frame's view through the program's component
// filer, with the frame shown. Each reports CPU milliseconds, the least over
// the runs: open_cpu_ms (the main window's open road and the first paint),
// expand_cpu_ms (every group expanded and painted), focus_cpu_ms (two group
// rows focused in turn), mark_cpu_ms (one record marked), mark_all_cpu_ms
// (every record marked), close_cpu_ms (Finish: the built columns removed)
// and restore_cpu_ms.
//
// The same for a stored layout of 5,000, 10,000 or 20,000 columns more
// than the frame's (columns another build had, bound to fields the
// document's view lacks, shown): restore_cpu_ms (restored onto the shown
// frame and laid out), open_cpu_ms (a document opened with them and its
// first screen painted), scroll_cpu_ms (the grid scrolled to its right
// end and back, each step painted) and save_cpu_ms (the layout stored
// again, as at the window's close).
//
//   build/bench/gui/bdk_bench_gui --benchmark_filter='FrameOpenHscLevels|FrameLayoutRestore'

#include "BenchFrameEnvironment.h"
#include "BdkGen.h"
#include "Sotex.dmStyle.h"
#include "Sotex.frDocument.h"
#include "Sotex.frOffer.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "jxCxGridDrawCell.h"
#include "jxComponentFiler.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>

namespace {

// The offer frame in a widget of the main window's size, shown and painted.
struct TOfferHost : TFrameBenchHost<TfraOffer> {
    TOfferHost() { QApplication::processEvents(); }
};

// An offer of two items and that many classification levels, each a
// grouping level of the grid, written once per run.
QString LevelsOffer(int ALevels)
{
    TBdkGenOptions options;
    options.Type = QStringLiteral("demand");
    options.Levels = ALevels;
    options.GroupLevels = ALevels; // the grid groups by every level
    options.Items = 2;
    return GeneratedOnce(QStringLiteral("levels%1.bdk").arg(ALevels), options);
}

void BM_FrameOpenHscLevels(benchmark::State &AState)
{
    TFrameBenchEnvironment::Instance();
    const int levels = int(AState.range(0));
    const QString file = LevelsOffer(levels);
    constexpr double kNone = 1e300;
    double open = kNone, close = kNone, expand = kNone, focus = kNone, mark = kNone, markAll = kNone;
    int columns = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        auto host = std::make_unique<TOfferHost>();
        AState.ResumeTiming();
        const double start = ThreadCpuMs();
        OpenDocumentFrame(host->Frame, file);
        benchmark::DoNotOptimize(host->Widget.grab());
        const double opened = ThreadCpuMs();
        AState.PauseTiming();
        columns = host->Frame->grdView->ColumnCount();
        const double expanding = ThreadCpuMs();
        host->Frame->grdView->DataController()->FullExpand();
        benchmark::DoNotOptimize(host->Widget.grab());
        expand = std::min(expand, ThreadCpuMs() - expanding);
        // a deep group row focused (it is selected with the focus), then
        // one record marked (every group above it gets its state), then all
        TcxGridDataController *dc = host->Frame->grdView->DataController();
        const double focusing = ThreadCpuMs();
        dc->SetFocusedRowIndex(dc->RowCount() / 2);
        dc->SetFocusedRowIndex(dc->RowCount() - 3);
        benchmark::DoNotOptimize(host->Widget.grab());
        const double marking = ThreadCpuMs();
        host->Frame->DrawCell->MarkRecords({0}, true);
        benchmark::DoNotOptimize(host->Widget.grab());
        const double markingAll = ThreadCpuMs();
        host->Frame->DrawCell->MarkAll();
        benchmark::DoNotOptimize(host->Widget.grab());
        const double marked = ThreadCpuMs();
        focus = std::min(focus, marking - focusing);
        mark = std::min(mark, markingAll - marking);
        markAll = std::min(markAll, marked - markingAll);
        const double closing = ThreadCpuMs();
        host->Frame->Finish();
        close = std::min(close, ThreadCpuMs() - closing);
        open = std::min(open, opened - start);
        host.reset();
        AState.ResumeTiming();
    }
    AState.counters["open_cpu_ms"] = open;
    AState.counters["close_cpu_ms"] = close;
    AState.counters["expand_cpu_ms"] = expand;
    AState.counters["focus_cpu_ms"] = focus;
    AState.counters["mark_cpu_ms"] = mark;
    AState.counters["mark_all_cpu_ms"] = markAll;
    AState.counters["columns"] = columns;
    AState.counters["file_kB"] = double(QFileInfo(file).size()) / 1024;
}
BENCHMARK(BM_FrameOpenHscLevels)->Arg(1000)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FrameLayoutRestoreManyBands(benchmark::State &AState)
{
    TFrameBenchEnvironment::Instance();
    const int bands = int(AState.range(0));
    QByteArray layout;
    {
        TOfferHost host;
        TcxGridDBBandedTableView *view = host.Frame->grdView;
        view->BeginUpdate();
        while (view->Bands()->Count() < bands)
            view->Bands()->Add()->SetCaption(QStringLiteral("Pásmo %1").arg(view->Bands()->Count()));
        view->EndUpdate();
        QBuffer buffer(&layout);
        buffer.open(QIODevice::WriteOnly);
        dtmStyle->ComponentFiler->SaveComponent(view, &buffer);
    }
    constexpr double kNone = 1e300;
    double restore = kNone;
    for (auto _ : AState) {
        AState.PauseTiming();
        auto host = std::make_unique<TOfferHost>();
        QBuffer buffer(&layout);
        buffer.open(QIODevice::ReadOnly);
        AState.ResumeTiming();
        const double start = ThreadCpuMs();
        dtmStyle->ComponentFiler->RestoreComponent(host->Frame->grdView, &buffer);
        QApplication::processEvents();
        restore = std::min(restore, ThreadCpuMs() - start);
        AState.PauseTiming();
        if (host->Frame->grdView->Bands()->Count() != bands)
            AState.SkipWithError("the bands were not restored");
        host.reset();
        AState.ResumeTiming();
    }
    AState.counters["restore_cpu_ms"] = restore;
    AState.counters["layout_kB"] = double(layout.size()) / 1024;
}
BENCHMARK(BM_FrameLayoutRestoreManyBands)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FrameLayoutRestoreManyColumns(benchmark::State &AState)
{
    TFrameBenchEnvironment::Instance();
    const int extra = int(AState.range(0));
    QByteArray layout;
    int columns = 0;
    {
        TOfferHost host;
        TcxGridDBBandedTableView *view = host.Frame->grdView;
        view->BeginUpdate();
        for (int c = 0; c < extra; ++c) {
            auto *column = new TcxGridDBBandedColumn(view);
            column->setObjectName(QStringLiteral("grdViewExtra%1").arg(c));
            column->SetCaption(QStringLiteral("Sloupec %1").arg(c));
            column->DataBinding()->SetFieldName(QStringLiteral("extra%1").arg(c));
            column->SetWidth(60);
        }
        view->EndUpdate();
        columns = view->ColumnCount();
        QBuffer buffer(&layout);
        buffer.open(QIODevice::WriteOnly);
        dtmStyle->ComponentFiler->SaveComponent(view, &buffer);
    }
    const QString file = LevelsOffer(3);
    constexpr double kNone = 1e300;
    double restore = kNone, open = kNone, scroll = kNone, save = kNone;
    for (auto _ : AState) {
        AState.PauseTiming();
        auto host = std::make_unique<TOfferHost>();
        TcxGridDBBandedTableView *view = host->Frame->grdView;
        QBuffer buffer(&layout);
        buffer.open(QIODevice::ReadOnly);
        AState.ResumeTiming();
        const double start = ThreadCpuMs();
        dtmStyle->ComponentFiler->RestoreComponent(view, &buffer);
        QApplication::processEvents();
        const double restored = ThreadCpuMs();
        OpenDocumentFrame(host->Frame, file);
        benchmark::DoNotOptimize(host->Widget.grab());
        const double opened = ThreadCpuMs();
        QScrollBar *bar = view->GridSite()->horizontalScrollBar();
        for (int step = 0; step < 10; ++step) {
            bar->setValue(bar->maximum() * (step + 1) / 10);
            benchmark::DoNotOptimize(host->Widget.grab());
        }
        bar->setValue(0);
        benchmark::DoNotOptimize(host->Widget.grab());
        const double scrolled = ThreadCpuMs();
        QByteArray saved;
        QBuffer out(&saved);
        out.open(QIODevice::WriteOnly);
        dtmStyle->ComponentFiler->SaveComponent(view, &out);
        const double stored = ThreadCpuMs();
        AState.PauseTiming();
        restore = std::min(restore, restored - start);
        open = std::min(open, opened - restored);
        scroll = std::min(scroll, scrolled - opened);
        save = std::min(save, stored - scrolled);
        if (view->ColumnCount() < columns)
            AState.SkipWithError("the columns were not restored");
        host.reset();
        AState.ResumeTiming();
    }
    AState.counters["restore_cpu_ms"] = restore;
    AState.counters["open_cpu_ms"] = open;
    AState.counters["scroll_cpu_ms"] = scroll;
    AState.counters["save_cpu_ms"] = save;
    AState.counters["columns"] = columns;
    AState.counters["layout_kB"] = double(layout.size()) / 1024;
}
BENCHMARK(BM_FrameLayoutRestoreManyColumns)->Arg(5000)->Arg(10000)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
