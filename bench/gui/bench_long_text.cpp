// Long texts in the offer frame: a 100-item offer whose first item has a
// comment of 10 or 50 MiB (lines of text), or a description of one 10 MiB
// line, opened in the frame (a widget of 1600 x 1000, so the comment column
// shows whole) with that item on the first screen. Each case reports CPU
// milliseconds, the least over the runs:
//   open_cpu_ms     the main window's open road and the first paint
//   repaint_cpu_ms  the frame painted again
//   expand_cpu_ms   every group expanded and painted (Ctrl+9)
//   wrap_cpu_ms     cell texts wrapped: the rows measured and painted
//   preview_cpu_ms  the preview row showing the long text's column
//   hint_cpu_ms     the hint of the long text's cell
//   group_cpu_ms    grouped by the long text's column too, painted twice
//   print_cpu_ms    the report built and printed to a PDF (grouped so)
// and peak_mb, the process's peak resident memory after the case.
//
//   build/bench/gui/bdk_bench_gui --benchmark_filter=FrameLongText

#include "BenchFrameEnvironment.h"
#include "BdkGen.h"
#include "Sotex.frDocument.h"
#include "Sotex.frOffer.h"
#include "cxGrid.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "cxPrinting.h"
#include "jxCxPSDrawCell.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <QToolTip>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace {

enum TLongText { ltComment10, ltDescr10, ltComment50 };

QString LongTextOffer(TLongText AKind)
{
    TBdkGenOptions options;
    options.Type = QStringLiteral("demand");
    options.Items = 100;
    if (AKind == ltDescr10)
        options.LongDescr = 10 << 20;
    else
        options.LongComment = (AKind == ltComment50 ? 50 : 10) << 20;
    return GeneratedOnce(QStringLiteral("long%1.bdk").arg(int(AKind)), options);
}

struct TLongTextHost : TFrameBenchHost<TfraOffer> {
    TLongTextHost()
    {
        Widget.resize(1600, 1000);
        QApplication::processEvents();
    }
    void Paint() { benchmark::DoNotOptimize(Widget.grab()); }
};

void BM_FrameLongText(benchmark::State &AState)
{
    TFrameBenchEnvironment::Instance();
    const auto kind = TLongText(AState.range(0));
    const QString file = LongTextOffer(kind);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    RegisterJxPSReportLinks();
    constexpr double kNone = 1e300;
    double open = kNone, repaint = kNone, expand = kNone, wrap = kNone, preview = kNone, hint = kNone,
           print = kNone, group = kNone;
    for (auto _ : AState) {
        AState.PauseTiming();
        auto host = std::make_unique<TLongTextHost>();
        TfraOffer *frame = host->Frame;
        TcxGridDBBandedTableView *view = frame->grdView;
        AState.ResumeTiming();
        const double start = ThreadCpuMs();
        OpenDocumentFrame(frame, file);
        host->Paint();
        const double opened = ThreadCpuMs();
        host->Paint();
        const double repainted = ThreadCpuMs();
        view->DataController()->FullExpand();
        host->Paint();
        const double expanded = ThreadCpuMs();
        view->OptionsView()->SetCellAutoHeight(true);
        host->Paint();
        const double wrapped = ThreadCpuMs();
        view->OptionsView()->SetCellAutoHeight(false);
        host->Paint();
        TcxGridColumn *longColumn = kind == ltDescr10 ? frame->grdViewDescr : frame->grdViewcomment;
        const double previewing = ThreadCpuMs();
        view->Preview()->SetColumn(longColumn);
        view->Preview()->SetVisible(true);
        host->Paint();
        const double previewed = ThreadCpuMs();
        view->Preview()->SetVisible(false);
        host->Paint();
        // the hint of the first item's long cell, wherever its row is shown
        TcxGridSite *site = view->GridSite();
        const double hinting = ThreadCpuMs();
        for (const TcxColumnSpan &span : site->ColumnSpans()) {
            if (span.Column != longColumn)
                continue;
            for (int row = site->TopRowIndex(); row < site->TopRowIndex() + site->VisibleRowCount(); ++row) {
                const QRect bounds = site->RowBounds(row);
                if (view->DataController()->GetRowInfo(row).RecordIndex != 0 || bounds.isEmpty())
                    continue;
                const QPoint at((span.Left + span.Right) / 2, bounds.top() + 5);
                QHelpEvent help(QEvent::ToolTip, at, site->viewport()->mapToGlobal(at));
                QApplication::sendEvent(site->viewport(), &help);
            }
        }
        const double hinted = ThreadCpuMs();
        QToolTip::hideText();
        // grouped by the long text's column: its group row painted
        const double grouping = ThreadCpuMs();
        longColumn->SetGroupIndex(view->GroupedColumns().size());
        view->DataController()->FullExpand();
        host->Paint();
        host->Paint();
        const double grouped = ThreadCpuMs();
        TdxComponentPrinter printer;
        TBasedxReportLink *link = JxPrepareCurrentLink(&printer, frame->cgrView);
        const double printing = ThreadCpuMs();
        link->ExportToPDFFile(pdf);
        const double printed = ThreadCpuMs();
        AState.PauseTiming();
        open = std::min(open, opened - start);
        repaint = std::min(repaint, repainted - opened);
        expand = std::min(expand, expanded - repainted);
        wrap = std::min(wrap, wrapped - expanded);
        preview = std::min(preview, previewed - previewing);
        hint = std::min(hint, hinted - hinting);
        print = std::min(print, printed - printing);
        group = std::min(group, grouped - grouping);
        host.reset();
        AState.ResumeTiming();
    }
    UnregisterJxPSReportLinks();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    AState.counters["open_cpu_ms"] = open;
    AState.counters["repaint_cpu_ms"] = repaint;
    AState.counters["expand_cpu_ms"] = expand;
    AState.counters["wrap_cpu_ms"] = wrap;
    AState.counters["preview_cpu_ms"] = preview;
    AState.counters["hint_cpu_ms"] = hint;
    AState.counters["print_cpu_ms"] = print;
    AState.counters["group_cpu_ms"] = group;
    AState.counters["peak_mb"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_FrameLongText)
    ->Arg(ltComment10)
    ->Arg(ltDescr10)
    ->Arg(ltComment50)
    ->ArgName("text")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
