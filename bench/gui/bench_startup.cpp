// From the start of the program to the first paint of its empty window: the
// start-up registrations (run once per process: the first iteration carries
// them), the styles module reading its settings file, the main window built
// and its command line read, the window shown and painted, then closed and
// freed (its state and the settings file written). The settings file lives
// in a temporary folder; "-SHELL" leaves the file association alone.
//
//   build/bench/gui/bdk_bench_gui --benchmark_filter=Startup

#include "Sotex.dmStyle.h"
#include "Sotex.fmAdmin.h"
#include "bdSotexStartup.h"
#include "jxUtils.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

} // namespace
