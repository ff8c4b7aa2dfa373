// Benchmarks of the in-memory table platform: batch loads, a view fill with
// master scrolls, locate/edit/post with logging, and deleting from the front.
// Run with --benchmark_filter=BM_Table on a Release build, one core.

#include "uDADataSource.h"
#include "uDAMemDataTable.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <memory>
#include <vector>

namespace {

// Times bulk work on in-memory tables shaped like a document's items and their per-period
// quantities. ItemTable and PumpTable define the layouts, and LoadItems and LoadPump fill them
// through a batch by field position, so layout and loader must change together. Texts are prepared
// beforehand by TItemTexts and CzechText to keep string building out of the figures. The
// benchmarks then load, walk a master and its details, edit by key, or delete, with teardown
// mostly off the clock.
QString CzechText(int i, int len)
{
    static const QString words[] = {QStringLiteral("Výkop"),    QStringLiteral("zeminy"),  QStringLiteral("třídy"),
                                    QStringLiteral("těžitelnosti"), QStringLiteral("beton"), QStringLiteral("základových"),
                                    QStringLiteral("pasů"),     QStringLiteral("železobetonové"), QStringLiteral("konstrukce")};
    QString s;
    // Steps of 7 over 9 words visit each word before repeating: i = 0 starts with words 0, 7, 5.
    // The index i must not be negative.
    for (int k = 0; s.size() < len; ++k)
        s += words[(i + k * 7) % 9] + QLatin1Char(' ');
    // The loop overshoots by part of a word, so the cut gives exactly len characters, possibly
    // ending inside a word.
    return s.left(len);
}

// The order of the Add calls fixes the positions LoadItems writes to: iteID is 2, descr 9,
// unitPrice 17 and genID 23. A field inserted in the middle would shift the later ones. The table
// is returned closed, so callers can still set it up.
std::unique_ptr<TDAMemDataTable> ItemTable()
{
    auto t = std::make_unique<TDAMemDataTable>();
    t->setObjectName("BDX_ITEM");
    auto &f = t->Fields();
    for (const char *n : {"proID", "verID", "iteID"}) {
        TDAField *k = f.Add(n, datInteger);
        k->SetInPrimaryKey(true);
        k->SetRequired(true);
    }
    f.Add("expItemGUID", datString, 40);
    f.Add("impItemGuid", datString, 40);
    f.Add("iteGUID", datString, 40);
    f.Add("iteOrder", datInteger);
    f.Add("catID", datInteger);
    f.Add("iteCode", datString, 50);
    f.Add("descr", datString, 1024);
    f.Add("fullDescr", datMemo);
    f.Add("comment", datMemo);
    f.Add("ignored", datString, 1);
    f.Add("iteUnit", datString, 15);
    f.Add("q", datFloat);
    f.Add("qBill", datMemo);
    f.Add("vatRate", datFloat);
    f.Add("unitPrice", datFloat);
    f.Add("unitWeight", datFloat);
    f.Add("unitRubbish", datFloat);
    f.Add("addID", datInteger);
    f.Add("addLinkID", datInteger);
    f.Add("pumLock", datString, 1);
    f.Add("genID", datInteger);
    return t;
}

// Texts for n items, where index i belongs to row i of LoadItems. For i = 1234 the code is
// "12.34"; descriptions run from 60 to 99 characters, and every third item has a full text of 200
// while the others have an empty one.
struct TItemTexts {
    std::vector<QString> Guid, Code, Descr, Full;
    TItemTexts(int n)
    {
        for (int i = 0; i < n; ++i) {
            Guid.push_back(QStringLiteral("{%1-4BD9-A1A5-1701A08F0928}").arg(i, 8, 16, QLatin1Char('0')).toUpper());
            Code.push_back(QStringLiteral("%1.%2").arg(i / 100).arg(i % 100));
            Descr.push_back(CzechText(i, 60 + i % 40));
            Full.push_back(i % 3 == 0 ? CzechText(i + 1, 200) : QString());
        }
    }
};

// tx must hold at least n entries, since they are indexed without a check.
void LoadItems(TDADataTable &t, const TItemTexts &tx, int n)
{
    TDABatch b(t);
    b.Reserve(n);
    for (int i = 0; i < n; ++i) {
        b.AddRow();
        b.SetInt(0, 1);
        b.SetInt(1, 1);
        // Keys fall as rows are added: the first row gets iteID n and the last gets 1. Loading
        // therefore runs against the key order, and BM_TableLocateEditPost uses the same relation
        // to work out a row's position.
        b.SetInt(2, n - i);
        b.SetString(3, tx.Guid[size_t(i)]);
        b.SetString(5, tx.Guid[size_t(i)]);
        b.SetInt(6, i);
        b.SetInt(7, 1 + i % 5);
        b.SetString(8, tx.Code[size_t(i)]);
        b.SetString(9, tx.Descr[size_t(i)]);
        // An empty text is not written at all, so the memo stays unset for two thirds of the rows.
        if (!tx.Full[size_t(i)].isEmpty())
            b.SetString(10, tx.Full[size_t(i)]);
        b.SetString(13, QStringLiteral("m3"));
        b.SetDouble(14, 1.5 + i % 100);
        b.SetDouble(16, 21);
        b.SetDouble(17, 100 + i % 1000);
        b.SetDouble(18, 0.001 * (i % 50));
        b.SetInt(23, 0);
    }
    b.Commit();
}

void BM_TableBatchLoadItems(benchmark::State &state)
{
    const int n = 100000;
    const TItemTexts tx(n);
    double mb = 0;
    for (auto _ : state) {
        auto t = ItemTable();
        t->Open();
        // Set before the load, so the cost of the key order counts towards the figure.
        t->SetIndexFieldNames("proID;verID;iteID");
        LoadItems(*t, tx, n);
        benchmark::DoNotOptimize(t->RecordCount());
        // Overwritten on each pass; the counter shows the last table's size in millions of bytes.
        mb = double(t->MemoryUsage()) / 1e6;
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.counters["table_mb"] = mb;
}
BENCHMARK(BM_TableBatchLoadItems)->Unit(benchmark::kMillisecond);

std::unique_ptr<TDAMemDataTable> PumpTable()
{
    auto t = std::make_unique<TDAMemDataTable>();
    t->setObjectName("BDX_PUMP");
    t->Fields().Add("iteID", datInteger);
    t->Fields().Add("perID", datInteger);
    t->Fields().Add("q", datFloat);
    t->Fields().Add("comment", datMemo);
    return t;
}

// Adds items * periods rows, grouped by item with periods ascending. The comment goes to the first
// period of every 97th item: 1,030 rows for 100,000 items.
void LoadPump(TDADataTable &t, int items, int periods)
{
    TDABatch b(t);
    b.Reserve(items * periods);
    for (int i = 1; i <= items; ++i)
        for (int p = 1; p <= periods; ++p) {
            b.AddRow();
            b.SetInt(0, i);
            b.SetInt(1, p);
            b.SetDouble(2, 0.5 * p);
            if (i % 97 == 0 && p == 1)
                b.SetString(3, QStringLiteral("poznámka"));
        }
    b.Commit();
}

void BM_TableBatchLoadPump(benchmark::State &state)
{
    double mb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto master = std::make_unique<TDAMemDataTable>();
        master->Fields().Add("iteID", datInteger);
        TDADataSource ds;
        ds.SetDataSet(master.get());
        master->Open();
        auto t = PumpTable();
        // The link is complete before Open, which is inside the timed part so that building its
        // index is measured along with the load. The master stays empty here.
        t->SetMasterSource(&ds);
        t->SetMasterFields("iteID");
        t->SetDetailFields("iteID");
        state.ResumeTiming();
        t->Open(); // builds the link index
        LoadPump(*t, 100000, 12);
        mb = double(t->MemoryUsage()) / 1e6;
        state.PauseTiming();
        // The detail goes before the master, because its link leads to the master through ds.
        t.reset();
        master.reset();
        state.ResumeTiming();
    }
    state.counters["table_mb"] = mb;
}
BENCHMARK(BM_TableBatchLoadPump)->Unit(benchmark::kMillisecond);

// Fills a 40-column view from 100,000 master rows, each with 12 detail rows. Moving the master
// makes pump show the next item's rows, so the figure includes one master scroll per view row.
void BM_TableViewFill(benchmark::State &state)
{
    const int items = 100000;
    auto master = std::make_unique<TDAMemDataTable>();
    master->Fields().Add("iteID", datInteger);
    master->Open();
    {
        TDABatch b(*master);
        for (int i = 1; i <= items; ++i) {
            b.AddRow();
            b.SetInt(0, i);
        }
        b.Commit();
    }
    TDADataSource ds;
    ds.SetDataSet(master.get());
    auto pump = PumpTable();
    pump->SetMasterSource(&ds);
    pump->SetMasterFields("iteID");
    pump->SetDetailFields("iteID");
    pump->Open();
    LoadPump(*pump, items, 12);
    // Fields are looked up once outside the loops, so name lookups do not count in the per-row
    // cost.
    TDAField *pq = pump->FieldByName("q");
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<TDAMemDataTable>();
        for (int f = 0; f < 40; ++f)
            view->Fields().Add(QStringLiteral("f%1").arg(f), f < 30 ? datFloat : datString, 20);
        view->SetLogChanges(false);
        view->Open();
        view->SetIndexFieldNames("f0");
        std::vector<TDAField *> vf;
        for (int f = 0; f < 40; ++f)
            vf.push_back(view->Field(f));
        const QString text = QStringLiteral("položka");
        // The previous pass left the master at its end, so it is rewound before the clock starts.
        master->First();
        state.ResumeTiming();
        view->DisableControls();
        for (int i = 0; i < items; ++i) {
            double sum = 0;
            // Goes to the first detail row of the current item, and Eof comes after its twelfth.
            // The sum is 0.5 * (1 + ... + 12) = 39, so column f5 receives 44.
            pump->First();
            while (!pump->Eof()) {
                sum += pq->AsFloat();
                pump->Next();
            }
            view->Append();
            for (int f = 0; f < 30; ++f)
                vf[size_t(f)]->SetAsFloat(f == 0 ? double(i) : sum + f);
            for (int f = 30; f < 40; ++f)
                vf[size_t(f)]->SetAsString(text);
            view->Post();
            master->Next();
        }
        view->EnableControls();
        benchmark::DoNotOptimize(view->RecordCount());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TableViewFill)->Unit(benchmark::kMillisecond);

void BM_TableLocateEditPost(benchmark::State &state)
{
    const int n = 100000;
    const TItemTexts tx(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto t = ItemTable();
        t->Open();
        t->SetIndexFieldNames("proID;verID;iteID");
        LoadItems(*t, tx, n);
        TDAField *price = t->FieldByName("unitPrice");
        state.ResumeTiming();
        for (int i = 0; i < n; ++i) {
            // Visits each iteID once in scattered order, because 7919 shares no factor with
            // 100,000: i = 0 gives 1 and i = 1 gives 7920.
            const int iteID = 1 + (i * 7919) % n;
            t->Locate(QStringLiteral("proID;verID;iteID"), Value::FromArray(0, {Value(1), Value(1), Value(iteID)}));
            // Finds the same row again by its record number, which relies on RecID counting from 1
            // in load order. As LoadItems gives row i the key n - i, iteID 7920 is record 92,081.
            t->Locate(QStringLiteral("RecID"), n - iteID + 1);
            t->Edit();
            price->SetAsFloat(i);
            t->Post();
        }
        // Logging is left on in this benchmark, so the posts also pay for recording the changes
        // counted here.
        benchmark::DoNotOptimize(t->GetDelta()->Count());
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TableLocateEditPost)->Unit(benchmark::kMillisecond);

// Deletes 100,000 rows, 25,000 items of 4 periods, from the front of the key order. Logging is
// off, so removal itself is what the figure shows.
void BM_TableDeleteFromFront(benchmark::State &state)
{
    const int n = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = PumpTable();
        t->SetLogChanges(false);
        t->Open();
        LoadPump(*t, n / 4, 4);
        t->SetIndexFieldNames("iteID;perID");
        t->First();
        state.ResumeTiming();
        // No call to First between deletions: the loop relies on Delete leaving the cursor on the
        // row that follows.
        while (!t->IsEmpty())
            t->Delete();
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TableDeleteFromFront)->Unit(benchmark::kMillisecond);

} // namespace
