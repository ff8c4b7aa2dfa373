// Documents of 100,000 items: an offer (open, view, write-back of 1,000 edits
// and 100 new rows, save) and a drawdown with 12 periods, every period drawn
// (1.2M BDX_PUMP rows: open, view, save). Each step should take well under a
// second of CPU. The drawdown cases report the process's peak resident
// memory; run them alone for a clean figure:
//
//   build/bench/bdk_bench --benchmark_filter=Drawdown

#include "BdkGen.h"
#include "asBildora.dmBDX_Demand.h"
#include "asBildora.dmBDX_Pump.h"

#include <QBuffer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

namespace {

const QByteArray &OfferBytes()
{
    static const QByteArray bytes = [] {
        TBdkGenOptions options;
        options.Type = QStringLiteral("demand");
        options.Items = 100000;
        options.Levels = 3;
        options.Fill = 0.5;
        return BdkGenerate(options);
    }();
    return bytes;
}

const QByteArray &DrawdownBytes()
{
    static const QByteArray bytes = [] {
        TBdkGenOptions options;
        options.Type = QStringLiteral("pump");
        options.Items = 100000;
        options.Periods = 12;
        options.Levels = 3;
        options.Fill = 1;
        return BdkGenerate(options);
    }();
    return bytes;
}

template <class T>
std::unique_ptr<T> LoadDocument(const QByteArray &ABytes)
{
    auto module = std::make_unique<T>();
    QBuffer buffer;
    buffer.setData(ABytes);
    buffer.open(QIODevice::ReadOnly);
    module->LoadFromStream(&buffer);
    return module;
}

void ReportPeakMemory(benchmark::State &AState)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    AState.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

template <class T>
void Open(benchmark::State &AState, const QByteArray &ABytes)
{
    for (auto _ : AState) {
        std::unique_ptr<T> module = LoadDocument<T>(ABytes);
        benchmark::DoNotOptimize(module.get());
        AState.PauseTiming();
        module.reset();
        AState.ResumeTiming();
    }
}

// The first view of a freshly loaded document, as the frames open it.
template <class T>
void OpenView(benchmark::State &AState, const QByteArray &ABytes)
{
    for (auto _ : AState) {
        AState.PauseTiming();
        std::unique_ptr<T> module = LoadDocument<T>(ABytes);
        AState.ResumeTiming();
        module->OpenView();
        benchmark::DoNotOptimize(module->qryView->RecordCount());
        AState.PauseTiming();
        module.reset();
        AState.ResumeTiming();
    }
}

template <class T>
void Save(benchmark::State &AState, const QByteArray &ABytes)
{
    std::unique_ptr<T> module = LoadDocument<T>(ABytes);
    module->OpenView();
    for (auto _ : AState) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        module->SaveToStream(&buffer);
        benchmark::DoNotOptimize(buffer.data().size());
    }
}

void BM_OfferOpen(benchmark::State &AState)
{
    Open<TdtmBDX_Demand>(AState, OfferBytes());
}

void BM_OfferOpenView(benchmark::State &AState)
{
    OpenView<TdtmBDX_Demand>(AState, OfferBytes());
}

void BM_OfferApplyViewChanges(benchmark::State &AState)
{
    for (auto _ : AState) {
        AState.PauseTiming();
        std::unique_ptr<TdtmBDX_Demand> module = LoadDocument<TdtmBDX_Demand>(OfferBytes());
        module->OpenView();
        TDADataTable *view = module->qryView;
        const int rows = view->RecordCount();
        for (int i = 0; i < 1000; ++i) {
            view->SetRecNo(1 + int((qint64(i) * 7919) % rows));
            view->Edit();
            module->qryView_unitPrice->SetAsFloat(100 + i);
            view->Post();
        }
        for (int i = 0; i < 100; ++i) {
            view->Append();
            module->qryView_descr->SetAsString(QStringLiteral("Vlastní položka %1").arg(i));
            module->qryView_q->SetAsFloat(1 + i);
            view->FieldByName(QStringLiteral("HSC_1"))->SetAsString(QStringLiteral("SO 01"));
            view->Post();
        }
        AState.ResumeTiming();
        module->ApplyViewChanges();
        AState.PauseTiming();
        module.reset();
        AState.ResumeTiming();
    }
}

void BM_OfferSave(benchmark::State &AState)
{
    Save<TdtmBDX_Demand>(AState, OfferBytes());
}

void BM_DrawdownOpen(benchmark::State &AState)
{
    Open<TdtmBDX_Pump>(AState, DrawdownBytes());
    ReportPeakMemory(AState);
}

void BM_DrawdownOpenView(benchmark::State &AState)
{
    OpenView<TdtmBDX_Pump>(AState, DrawdownBytes());
    ReportPeakMemory(AState);
}

void BM_DrawdownSave(benchmark::State &AState)
{
    Save<TdtmBDX_Pump>(AState, DrawdownBytes());
    ReportPeakMemory(AState);
}

} // namespace

BENCHMARK(BM_OfferOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfferOpenView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfferApplyViewChanges)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfferSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawdownOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawdownOpenView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawdownSave)->Unit(benchmark::kMillisecond)->Iterations(3);
