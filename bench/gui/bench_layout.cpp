// A stored grid layout restored onto its view, as the settings give it back
// when a frame opens: a banded view of 20 columns whose layout holds 10,000
// or 20,000 bands (one collection section of about ten lines a band), through
// the program's class repository. Linear in the bands: twice the bands take
// twice the time, and 20,000 bands under a second of CPU.
//
//   build/bench/gui/bdk_bench_gui --benchmark_filter=Layout

#include "GuiClasses.h"
#include "Sotex.dmStyle.h"
#include "cxGridTableView.h"
#include "jxClassRepository.h"
#include "jxComponentFiler.h"
#include "jxGuiStartup.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kColumns = 20;

TcxGridDBBandedTableView *NewView(QObject *AOwner, int ABands)
{
    auto *view = new TcxGridDBBandedTableView(AOwner);
    view->setObjectName(QStringLiteral("grdView"));
    for (int i = 0; i < ABands; ++i)
        view->Bands()->Add()->SetCaption(QStringLiteral("Pásmo %1").arg(i));
    for (int c = 0; c < kColumns; ++c) {
        auto *column = new TcxGridDBBandedColumn(view);
        column->setObjectName(QStringLiteral("grdViewColumn%1").arg(c));
        column->DataBinding()->SetFieldName(QStringLiteral("F%1").arg(c));
        column->Position()->SetBandIndex(c);
    }
    return view;
}

struct TLayoutFiler {
    TJxClassRepository Repository;
    TJxComponentFiler Filer;
    TLayoutFiler()
    {
        RegisterGuiIdentTables();
        RegisterGuiClasses();
        Repository.SetItems(StyleClassRepositoryItems());
        Repository.SetStoreItems(true);
        Repository.loaded();
        Filer.SetClassRepository(&Repository);
        Filer.OptionsRestore()->SetCreateChilds(true);
        Filer.OptionsRestore()->SetChildsBeforeProps(false);
    }
};

void BM_LayoutRestoreManyBands(benchmark::State &AState)
{
    const int bands = int(AState.range(0));
    TLayoutFiler filer;
    QByteArray layout;
    {
        QObject frame;
        QBuffer buffer(&layout);
        buffer.open(QIODevice::WriteOnly);
        filer.Filer.SaveComponent(NewView(&frame, bands), &buffer);
    }
    for (auto _ : AState) {
        AState.PauseTiming();
        auto frame = std::make_unique<QObject>();
        TcxGridDBBandedTableView *view = NewView(frame.get(), 1);
        QBuffer buffer(&layout);
        buffer.open(QIODevice::ReadOnly);
        AState.ResumeTiming();
        filer.Filer.RestoreComponent(view, &buffer);
        AState.PauseTiming();
        if (view->Bands()->Count() != bands)
            AState.SkipWithError("the bands were not restored");
        frame.reset();
        AState.ResumeTiming();
    }
    AState.counters["layout_kB"] = double(layout.size()) / 1024;
}
BENCHMARK(BM_LayoutRestoreManyBands)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
