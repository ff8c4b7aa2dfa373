// From the start of the program to the first paint of its empty window: the
// start-up registrations (run once per process: the first iteration carries
// them), the styles module reading its settings file, the main window built
// and its command line read, the window shown and painted, then closed and
// freed (its state and the settings file written). The settings file lives
// in a temporary folder; "-SHELL" leaves the file association alone.
//
// BM_AppOpenToFirstPaint100k: the same start with a generated 100,000-item
// offer (three classification levels) named on the command line, as a user
// opens a document from the file manager: the window shown, the events run
// until the deferred open has put the document in, then the window painted
// with the document's grid. It reports the least CPU (cpu_ms, the process)
// and wall (wall_ms) milliseconds over the runs.
//
//   build/bench/gui/bdk_bench_gui --benchmark_filter=Startup
//   build/bench/gui/bdk_bench_gui --benchmark_filter=AppOpen

#include "BdkGen.h"
#include "Sotex.dmStyle.h"
#include "Sotex.frBase.h"
#include "Sotex.fmAdmin.h"
#include "bdSotexStartup.h"
#include "jxUtils.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

// No update thread in a measurement.
class TIdleWebUpdate final : public IWebUpdateModule {
public:
    bool HasInstallableUpdate(int) override { return false; }
    void DoUpdate(bool, const QString &) override {}
};

void BM_StartupToFirstPaint(benchmark::State &AState)
{
    QTemporaryDir dir;
    TdtmStyle::SetSettingsFileOverride(dir.filePath(QStringLiteral("bdSotex.ini")));
    AdminHooks().CreateWebUpdate = [](bool) { return std::make_unique<TIdleWebUpdate>(); };
    for (auto _ : AState) {
        StartApplication(QStringList{QStringLiteral("bdSotex"), QStringLiteral("-SHELL")});
        frmAdmin->show();
        frmAdmin->repaint(); // the first paint
        QApplication::processEvents();
        AState.PauseTiming();
        frmAdmin->close();
        EndApplication();
        QApplication::processEvents();
        AState.ResumeTiming();
    }
    AdminHooks() = TfrmAdminHooks();
    TdtmStyle::SetSettingsFileOverride(QString());
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_AppOpenToFirstPaint100k(benchmark::State &AState)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("offer100k.bdk"));
    TBdkGenOptions offer;
    offer.Type = QStringLiteral("demand");
    offer.Items = 100000;
    offer.Levels = 3;
    BdkWriteFile(file, BdkGenerate(offer));
    TdtmStyle::SetSettingsFileOverride(dir.filePath(QStringLiteral("bdSotex.ini")));
    AdminHooks().CreateWebUpdate = [](bool) { return std::make_unique<TIdleWebUpdate>(); };
    constexpr double kNone = 1e300;
    double cpu = kNone, wall = kNone;
    bool opened = true;
    for (auto _ : AState) {
        const double cpuStart = ProcessCpuMs();
        const double wallStart = WallMs();
        StartApplication(QStringList{QStringLiteral("bdSotex"), file, QStringLiteral("-SHELL")});
        frmAdmin->show();
        // the first show posts the open; the events run until it is done
        while (frmAdmin->AutoOpenFileRuns() == 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        frmAdmin->repaint(); // the first paint with the document's grid
        cpu = std::min(cpu, ProcessCpuMs() - cpuStart);
        wall = std::min(wall, WallMs() - wallStart);
        AState.PauseTiming();
        opened = opened && frmAdmin->Frame() && frmAdmin->windowTitle().contains(QStringLiteral("offer100k"));
        frmAdmin->close();
        EndApplication();
        QApplication::processEvents();
        AState.ResumeTiming();
    }
    if (!opened)
        AState.SkipWithError("the document did not open");
    AState.counters["cpu_ms"] = cpu;
    AState.counters["wall_ms"] = wall;
    AdminHooks() = TfrmAdminHooks();
    TdtmStyle::SetSettingsFileOverride(QString());
}
BENCHMARK(BM_AppOpenToFirstPaint100k)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
