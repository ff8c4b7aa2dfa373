// Documents of 100,000 items: an offer (open, view, write-back of 1,000 edits
// and 100 new rows, save) and a drawdown with 12 periods, every period drawn
// (1.2M BDX_PUMP rows: open, view, save). Each step should take well under a
// second of CPU. The drawdown cases report the process's peak resident
// memory; run them alone for a clean figure:
//
//   build/bench/bdk_bench --benchmark_filter=Drawdown
//
// Wide documents from another party: an offer of 10,000 items with 20,000
// classification levels (a view column each), and one whose BDX_CHANGE
// table has a 20,000-field schema, opened from a file as the main window
// opens a document (read, then the view). Each should take well under a
// second of CPU:
//
//   build/bench/bdk_bench --benchmark_filter=Wide

#include "BDXStreamer.h"
#include "BdkGen.h"
#include "asBildora.dmBDX_Demand.h"
#include "asBildora.dmBDX_Pump.h"
#include "jxDAClassesStream.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

namespace {

// Measures opening, viewing, editing and saving of generated documents. Source bytes and wide
// files are built on first use and kept in function statics, so the benchmarks share them and
// generation stays outside the timed loops. The templates Open, OpenView and Save hold the loops
// for both document types, with LoadDocument making a fresh module from the bytes; the wide cases
// go through real files and OpenWide. Timing is paused around set-up and around the release of
// modules, so a figure covers the named step.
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
    // Built once per process; later calls return a reference to the same bytes, which stays valid
    // until the program ends.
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

// The buffer is local and gone on return, so the module must have taken what it needs from the
// stream by the end of LoadFromStream.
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

// Serves both wide documents: as the number of level rows in one and as the number of fields in
// the other.
constexpr int kWideCount = 20000;

// Every stored table of a generated offer of 10,000 items, changed by
// AChange and written back as a document file.
QString WideDocumentFile(const QString &AName, const std::function<void(TDASharedTableArray &)> &AChange)
{
    // Static, so the directory outlives this call and the returned paths stay usable; both wide
    // files share it, hence their different names. QTemporaryDir removes it when the program ends.
    static QTemporaryDir dir;
    TBdkGenOptions options;
    options.Type = QStringLiteral("demand");
    options.Items = 10000;
    options.Levels = 3;
    options.Fill = 0.5;
    QByteArray bytes = BdkGenerate(options);
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    TDASharedTableArray tables = TDABin2DataStreamer_Helper::ReadDataSets(&input);
    // The array goes by reference, so AChange may edit a table in place or put another one into
    // its slot before everything is written back.
    AChange(tables);
    QByteArray output;
    QBuffer buffer(&output);
    buffer.open(QIODevice::ReadWrite);
    TDABin2DataStreamer_Helper::WriteDataSets(&buffer, tables, true);
    const QString fileName = dir.filePath(AName);
    QFile file(fileName);
    // A short write counts as a failure too. The exception leaves the caller's static
    // uninitialized, so the next call would build the file again.
    if (!file.open(QIODevice::WriteOnly) || file.write(output) != output.size())
        throw Exception(QStringLiteral("cannot write %1").arg(fileName));
    return fileName;
}

// Linear search that returns the slot itself, not a copy of the pointer: WideChangeFile assigns
// through it to replace the table. A missing name throws, so callers need no null check.
std::shared_ptr<TDADataTable> &StoredTable(TDASharedTableArray &ATables, const QString &AName)
{
    for (auto &table : ATables)
        if (table->LogicalName() == AName)
            return table;
    throw Exception(QStringLiteral("no table %1").arg(AName));
}

// 20,000 BDX_HSCDEF rows: the three levels the items use and 19,997 more.
const QString &ManyLevelsFile()
{
    static const QString fileName = WideDocumentFile(QStringLiteral("levels.bdk"), [](TDASharedTableArray &ATables) {
        TDADataTable &levels = *StoredTable(ATables, QStringLiteral("BDX_HSCDEF"));
        levels.Last();
        // Read from an existing row before the first Append moves the cursor, so that the added
        // levels belong to the same document.
        const int docID = levels.FieldByName(QStringLiteral("docID"))->AsInteger();
        // Continues after the existing rows, which relies on their ids being 1 to RecordCount.
        // With three stored levels, ids 4 to 20,000 are added.
        for (int id = levels.RecordCount() + 1; id <= kWideCount; ++id) {
            levels.Append();
            levels.FieldByName(QStringLiteral("docID"))->SetAsInteger(docID);
            levels.FieldByName(QStringLiteral("hscID"))->SetAsInteger(id);
            // The id padded to 12 digits keeps the GUIDs distinct and well formed: id 4 ends in
            // 000000000004.
            levels.FieldByName(QStringLiteral("hscGUID"))
                ->SetAsString(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(id, 12, 10, QLatin1Char('0')));
            levels.FieldByName(QStringLiteral("descr"))->SetAsString(QStringLiteral("Úroveň %1").arg(id));
            levels.FieldByName(QStringLiteral("hscLevel"))->SetAsInteger(id);
            levels.FieldByName(QStringLiteral("groupLevel"))->SetAsInteger(0);
            levels.Post();
        }
    });
    return fileName;
}

// BDX_CHANGE with its own fields and rows, and 20,000 fields in all.
const QString &WideChangeFile()
{
    static const QString fileName = WideDocumentFile(QStringLiteral("change.bdk"), [](TDASharedTableArray &ATables) {
        std::shared_ptr<TDADataTable> &slot = StoredTable(ATables, QStringLiteral("BDX_CHANGE"));
        // A second owner, not a reference to the slot: it keeps the original table alive when the
        // slot is reassigned below.
        const std::shared_ptr<TDADataTable> stored = slot;
        std::shared_ptr<TDADataTable> wide = NewInterfacedDataTable();
        wide->SetLogicalName(stored->LogicalName());
        wide->Fields().Assign(stored->Fields());
        const int own = wide->FieldCount();
        // The extra fields come after the table's own, so indexes 0 to own - 1 mean the same field
        // in both tables. The row copy below depends on that; the extras are left unset in each
        // row.
        for (int i = own; i < kWideCount; ++i)
            wide->Fields().Add(QStringLiteral("extra%1").arg(i), datString, 10);
        wide->Open();
        for (stored->First(); !stored->Eof(); stored->Next()) {
            wide->Append();
            for (int i = 0; i < own; ++i)
                wide->Field(i)->SetAsVariant(stored->Field(i)->AsVariant());
            wide->Post();
        }
        slot = wide;
    });
    return fileName;
}

// Times the opening of the file and the reading of the view's row count. The file name is worked
// out by the caller, so building the document falls before the loop. The counter and the module's
// release sit in the paused part.
void OpenWide(benchmark::State &AState, const QString &AFileName)
{
    RegisterBDXDocumentClasses();
    for (auto _ : AState) {
        std::unique_ptr<TdtmBDX> module = BdkOpenDocument(AFileName);
        benchmark::DoNotOptimize(module->qryView->RecordCount());
        AState.PauseTiming();
        AState.counters["view_fields"] = module->qryView->FieldCount();
        module.reset();
        AState.ResumeTiming();
    }
}

void BM_WideOfferManyLevelsOpenView(benchmark::State &AState)
{
    OpenWide(AState, ManyLevelsFile());
}

void BM_WideOfferChangeSchemaOpenView(benchmark::State &AState)
{
    OpenWide(AState, WideChangeFile());
}

// The stored change log on its own, as the document's properties read it.
void BM_WideChangeLogRead(benchmark::State &AState)
{
    QFile file(WideChangeFile());
    file.open(QIODevice::ReadOnly);
    // The file is read once before the loop, so disk access is not part of the figure.
    const QByteArray bytes = file.readAll();
    for (auto _ : AState) {
        // QByteArray shares its data, so this copy costs next to nothing while giving the buffer
        // an array of its own.
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        TBDXStreamer streamer(&buffer, false, false);
        const std::shared_ptr<TDADataTable> log = streamer.ChangeLog();
        AState.PauseTiming();
        AState.counters["fields"] = log->FieldCount();
        AState.ResumeTiming();
    }
}

// Linux gives ru_maxrss in kilobytes, so 2,097,152 is reported as 2048 MB. It is the highest value
// since the process started, so it also includes generating the source document.
void ReportPeakMemory(benchmark::State &AState)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    AState.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// Times the load alone; the module is released while the clock is stopped, since freeing a large
// document would distort the figure.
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
        // Loading is kept out of the timing, and a new module each pass makes every OpenView a
        // first one.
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

// One module with an open view is saved repeatedly. Each pass writes to a new, empty buffer, so
// the growth of the output is part of the cost.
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

// Only ApplyViewChanges is timed. Each pass loads a fresh module and repeats the same edits, so
// the write-back has the same pending changes to handle every time.
void BM_OfferApplyViewChanges(benchmark::State &AState)
{
    for (auto _ : AState) {
        AState.PauseTiming();
        std::unique_ptr<TdtmBDX_Demand> module = LoadDocument<TdtmBDX_Demand>(OfferBytes());
        module->OpenView();
        TDADataTable *view = module->qryView;
        const int rows = view->RecordCount();
        for (int i = 0; i < 1000; ++i) {
            // Spreads the edits over the view instead of editing neighbours; record numbers start
            // at 1. With 100,000 rows, i = 1 gives 7920 and i = 13 gives 2948. As 7919 shares no
            // factor with 100,000, the 1,000 edits would hit different rows.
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

// A fixed count of three replaces the library's own choice of iterations, which keeps the untimed
// loading between passes within bounds.
BENCHMARK(BM_OfferOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfferOpenView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfferApplyViewChanges)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfferSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawdownOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawdownOpenView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawdownSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WideOfferManyLevelsOpenView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WideOfferChangeSchemaOpenView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WideChangeLogRead)->Unit(benchmark::kMillisecond)->Iterations(3);
