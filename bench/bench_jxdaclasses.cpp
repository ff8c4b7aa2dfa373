// The extended table's per-row costs: the duplicate-key check on every post,
// the maximum of a column (new key values), and emptying a table before a
// document is read into it.

#include "jxDAClasses.h"

#include <benchmark/benchmark.h>

namespace {

// Measures single costs of the extended table on one small layout keyed by verID and iteID.
// ItemTable creates it open and empty, and Fill loads it in a batch where the filling itself is
// not under test.
constexpr int kRows = 100000;

std::unique_ptr<TJxDAMemDataTable> ItemTable()
{
    auto table = std::make_unique<TJxDAMemDataTable>();
    table->setObjectName(QStringLiteral("tblItem"));
    table->Fields().Add(QStringLiteral("verID"), datInteger)->SetInPrimaryKey(true);
    table->Fields().Add(QStringLiteral("iteID"), datInteger)->SetInPrimaryKey(true);
    table->Fields().Add(QStringLiteral("name"), datString, 50);
    table->Open();
    // Change logging is off, so the figures do not include it.
    table->SetLogChanges(false);
    return table;
}

void Fill(TJxDAMemDataTable &ATable, int ARows)
{
    TDABatch batch(ATable);
    batch.Reserve(ARows);
    for (int i = 0; i < ARows; ++i) {
        batch.AddRow();
        batch.SetInt(0, 1);
        // Holds while ARows is not a multiple of the prime 7919. The int product stays in range up
        // to about 271,000 rows; for 100,000 it peaks at 791,892,081.
        batch.SetInt(1, (i * 7919) % ARows + 1); // a permutation of 1..ARows
        batch.SetString(2, QStringLiteral("Položka"));
    }
    batch.Commit();
}

void BM_JxAppendWithDuplicateCheck(benchmark::State &state)
{
    for (auto _ : state) {
        auto table = ItemTable();
        table->SetDetectPKDuplicates(true);
        TDAField *verID = table->FieldByName(QStringLiteral("verID"));
        TDAField *iteID = table->FieldByName(QStringLiteral("iteID"));
        TDAField *name = table->FieldByName(QStringLiteral("name"));
        for (int i = 0; i < kRows; ++i) {
            table->Append();
            verID->SetAsInteger(1);
            // Keys run down from 100,000 to 1 under one verID, so no post meets a duplicate and
            // the check runs its full course.
            iteID->SetAsInteger(kRows - i);
            name->SetAsString(QStringLiteral("Položka"));
            table->Post();
        }
        benchmark::DoNotOptimize(table->RecordCount());
    }
}
BENCHMARK(BM_JxAppendWithDuplicateCheck)->Unit(benchmark::kMillisecond);

void BM_JxGetMaxFieldValue(benchmark::State &state)
{
    auto table = ItemTable();
    // Filled once, as the loop only reads; the maximum to find is 100,000, placed by the
    // permutation.
    Fill(*table, kRows);
    for (auto _ : state)
        benchmark::DoNotOptimize(GetMaxFieldValue(table.get(), QStringLiteral("iteID")));
}
BENCHMARK(BM_JxGetMaxFieldValue)->Unit(benchmark::kMillisecond);

void BM_JxEmptyDataTable(benchmark::State &state)
{
    for (auto _ : state) {
        // Emptying uses up the table, so each pass builds a full one off the clock.
        state.PauseTiming();
        auto table = ItemTable();
        Fill(*table, kRows);
        state.ResumeTiming();
        EmptyDataTable(table.get(), true);
        benchmark::DoNotOptimize(table->RecordCount());
    }
}
BENCHMARK(BM_JxEmptyDataTable)->Unit(benchmark::kMillisecond);

} // namespace
