// The document frames over 100,000 items: a three-level offer and a
// drawdown of 12 periods opened in their frames (the main window's open road,
// OpenDocumentFrame, and the first paint of its client area), the price index and
// "Dočerpat" on every item marked, and the change test run when idle.
//
// The opening cases time the whole road and report its parts in CPU
// milliseconds, each the least over the runs: whole_cpu_ms, document_cpu_ms
// (loading the file and filling the view, on a module of their own),
// frame_cpu_ms (the frame's own work: the built columns and bands, the
// full-description scan, the supplier check and the stamps, run again on the
// grid unbound, so without the grid's grouping) and the rest, grid_cpu_ms
// (the grid's records, grouping, summaries and first screen), of which
// paint_cpu_ms is the first paint.
//
//   build/bench/gui/bdk_bench_gui --benchmark_filter=Frame

#include "BenchFrameEnvironment.h"
#include "BdkGen.h"
#include "GuiClasses.h"
#include "Sotex.dmStyle.h"
#include "Sotex.fm2btnBase.h"
#include "Sotex.fm2btnOfferPriceIndex.h"
#include "Sotex.fm2btnPumperAll.h"
#include "Sotex.frDocument.h"
#include "Sotex.frOffer.h"
#include "Sotex.frPumper.h"
#include "asBildora.dmBDX_Demand.h"
#include "asBildora.dmBDX_Pump.h"
#include "cxEdit.h"
#include "cxGridTableView.h"
#include "jxCxGridDrawCell.h"
#include "jxGuiStartup.h"
#include "jxUtilsDialog.h"
#include "uDADataSource.h"
#include "uDAFields.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

// The frames with their protected steps reachable; OwnSteps repeats the
// steps of the open that are the frame's own.
class TOfferFrame : public TfraOffer {
public:
    using TfraOffer::TfraOffer;
    void RemoveOwnColumns() { RemoveHscColumns(grdView); }
    void OwnSteps()
    {
        BuildHscColumns(grdView);
        grdViewFullDescr->SetVisible(ViewHasFullDescr());
        dtmStyle->CheckSupplierInfo();
        TakeCleanStamp();
    }
};

class TDrawdownFrame : public TfraPumper {
public:
    using TfraPumper::TfraPumper;
    void RemoveOwnColumns()
    {
        RemoveHscColumns(grdView);
        RemovePeriodColumns(grdView);
    }
    void OwnSteps()
    {
        dtmStyle->CheckSupplierInfo();
        BuildHscColumns(grdView);
        BuildPeriodColumns(grdView);
        TakeCleanStamp();
    }
};

// The shown frame, opened as the main window opens a document.
template <class TFrameClass>
struct THost : TFrameBenchHost<TFrameClass> {
    void Open(const QString &AFileName)
    {
        OpenDocumentFrame(this->Frame, AFileName);
        benchmark::DoNotOptimize(this->Widget.grab());
    }
};

// The frame's own part of an opening, in CPU milliseconds: its steps run
// again on the grid unbound (so without the grid's grouping).
template <class TFrameClass>
double FrameOwnCpuMs(TFrameClass *AFrame)
{
    TcxGridDataController *dc = AFrame->grdView->DataController();
    TDADataSource *source = dc->DataSource();
    dc->SetDataSource(nullptr);
    AFrame->RemoveOwnColumns();
    const double start = ThreadCpuMs();
    AFrame->OwnSteps();
    benchmark::DoNotOptimize(AFrame->DataChanged(false));
    const double own = ThreadCpuMs() - start;
    dc->SetDataSource(source);
    return own;
}

// Loading the file and filling the view on a module of its own, in CPU milliseconds.
template <class TModule>
double DocumentCpuMs(const QString &AFileName)
{
    TModule module;
    const double start = ThreadCpuMs();
    module.LoadFromFile(AFileName);
    module.OpenView();
    return ThreadCpuMs() - start;
}

// Each part's least time over the runs: other work on the machine only adds.
template <class TFrameClass, class TModule>
void OpenInFrame(benchmark::State &AState, const QString &AFileName)
{
    constexpr double kNone = 1e300;
    double whole = kNone, paint = kNone, own = kNone, document = kNone;
    for (auto _ : AState) {
        AState.PauseTiming();
        document = std::min(document, DocumentCpuMs<TModule>(AFileName));
        auto host = std::make_unique<THost<TFrameClass>>();
        QApplication::processEvents();
        AState.ResumeTiming();

        const double start = ThreadCpuMs();
        OpenDocumentFrame(host->Frame, AFileName);
        const double opened = ThreadCpuMs();
        benchmark::DoNotOptimize(host->Widget.grab());
        const double painted = ThreadCpuMs();
        whole = std::min(whole, painted - start);
        paint = std::min(paint, painted - opened);

        AState.PauseTiming();
        own = std::min(own, FrameOwnCpuMs(host->Frame));
        host.reset();
        AState.ResumeTiming();
    }
    AState.counters["whole_cpu_ms"] = whole;
    AState.counters["document_cpu_ms"] = document;
    AState.counters["frame_cpu_ms"] = own;
    AState.counters["grid_cpu_ms"] = whole - document - own;
    AState.counters["paint_cpu_ms"] = paint;
}

// Argument 1: the offer as generated (the full-description scan stops at
// the first item that has one); 0: no item has a full description, so the
// scan reads every item.
void BM_FrameOpenOffer100k(benchmark::State &AState)
{
    const TFrameBenchEnvironment &env = TFrameBenchEnvironment::Instance();
    OpenInFrame<TOfferFrame, TdtmBDX_Demand>(AState, AState.range(0) ? env.OfferFile() : env.PlainOfferFile());
}
BENCHMARK(BM_FrameOpenOffer100k)->Arg(1)->Arg(0)->ArgName("fulldescr")->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_FrameOpenDrawdown100k(benchmark::State &AState)
{
    OpenInFrame<TDrawdownFrame, TdtmBDX_Pump>(AState, TFrameBenchEnvironment::Instance().DrawdownFile());
}
BENCHMARK(BM_FrameOpenDrawdown100k)->Iterations(5)->Unit(benchmark::kMillisecond);

// The price index on every item marked, through the action with its dialog
// answered at once; "edited" counts the items written (price-locked ones
// are skipped).
void BM_FramePriceIndex100k(benchmark::State &AState)
{
    THost<TOfferFrame> host;
    host.Open(TFrameBenchEnvironment::Instance().OfferFile());
    Tfrm2btnBase::SetModalRunner([](Tfrm2btnBase *AForm) {
        qobject_cast<Tfrm2btnOfferPriceIndex *>(AForm)->edtPriceIndex->SetValue(1.01);
        return int(mrOk);
    });
    TDADataTable *view = host.Frame->Module()->qryView;
    for (auto _ : AState) {
        AState.PauseTiming();
        host.Frame->DrawCell->MarkAll();
        AState.ResumeTiming();
        host.Frame->actPriceIndexExecute();
    }
    Tfrm2btnBase::SetModalRunner(nullptr);
    AState.counters["marked"] = view->RecordCount();
    AState.counters["edited"] = view->GetDelta()->Count();
}
BENCHMARK(BM_FramePriceIndex100k)->Iterations(3)->Unit(benchmark::kMillisecond);

// "Dočerpat" on every item marked, in the one period shown. Between the
// runs the period is set back to nothing drawn (0 %), so that every run
// finds the rests of the file; "edited" counts the unlocked items with a rest.
void BM_FramePumpAll100k(benchmark::State &AState)
{
    THost<TDrawdownFrame> host;
    host.Open(TFrameBenchEnvironment::Instance().DrawdownFile());
    TfraPumper *frame = host.Frame;
    TdtmBDX_Pump *module = frame->Module();
    Tfrm2btnBase::SetModalRunner([](Tfrm2btnBase *AForm) {
        qobject_cast<Tfrm2btnPumperPercent *>(AForm)->edtPumpPercent->SetValue(0);
        return int(mrOk);
    });
    int withRest = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        frame->DrawCell->MarkAll();
        frame->actPumpPercentExecute();
        frame->DrawCell->MarkAll();
        withRest = 0;
        for (int id : module->qryView->RecIDs(rsAllRows)) {
            bool rest = false;
            {
                const TDARowReadGuard row = TDARowReadGuard::ByRecID(*module->qryView, id);
                rest = !module->qryView_pumRestQ->IsNull();
            }
            withRest += rest && module->CanDrawItem(id) ? 1 : 0;
        }
        AState.ResumeTiming();
        frame->actPumpAllExecute();
    }
    Tfrm2btnBase::SetModalRunner(nullptr);
    AState.counters["marked"] = module->qryView->RecordCount();
    AState.counters["edited"] = withRest;
}
BENCHMARK(BM_FramePumpAll100k)->Iterations(3)->Unit(benchmark::kMillisecond);

// The change test of an open drawdown, as the idle handler and closing run
// it: without and with a pending edit of the view posted first.
void BM_FrameDataChanged100k(benchmark::State &AState)
{
    // opened once for all the runs, closed while the application exists
    static std::unique_ptr<THost<TDrawdownFrame>> host;
    if (!host) {
        host = std::make_unique<THost<TDrawdownFrame>>();
        host->Open(TFrameBenchEnvironment::Instance().DrawdownFile());
        qAddPostRoutine([] { host.reset(); });
    }
    const bool post = AState.range(0) != 0;
    bool changed = false;
    for (auto _ : AState) {
        changed = host->Frame->DataChanged(post);
        benchmark::DoNotOptimize(changed);
    }
    AState.counters["changed"] = changed;
}
BENCHMARK(BM_FrameDataChanged100k)->Arg(0)->Arg(1)->ArgName("post")->Unit(benchmark::kMicrosecond);

} // namespace
