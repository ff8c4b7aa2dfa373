// The table stream on the tables of a 100,000-item drawdown with 12 periods:
// BDX_ITEM (100,000 rows), BDX_ITEMHSC (300,000) and BDX_PUMP (1.2 M).
// Writing is WriteDataTables in briefcase mode into memory; reading is
// ReadDataTables into document-like tables (key index, identical schemas).

#include "jxDAClasses.h"
#include "jxDAClassesStream.h"

#include <QBuffer>
#include <cstring>
#include <benchmark/benchmark.h>

namespace {

// Times turning three generated in-memory tables into one byte stream and filling empty tables
// from it. FilledDocument derives its rows from loop counters alone, so the input is the same in
// every run. The write benchmark streams one such document again and again into a single reserved
// array, while the read benchmark streams it once and then loads a fresh EmptyDocument in each
// pass. The field arrays tie it together: they give the schemas for both sides, and their order
// fixes the column numbers that the batches use.
constexpr int kItems = 100000;
constexpr int kPeriods = 12;

// Size is given for string fields only; integers, floats and memos carry 0.
struct FieldShape {
    const char *Name;
    TDADataType Type;
    int Size;
    bool Key;
};

// The position in this array is the column number in FilledDocument: 5 is iteGUID, 14 is q, 23 is
// genID. A field inserted in the middle shifts the later ones, and the setters there must follow.
const FieldShape kItemFields[] = {
    {"proID", datInteger, 0, true},     {"verID", datInteger, 0, true},   {"iteID", datInteger, 0, true},
    {"expItemGUID", datString, 40, false}, {"impItemGuid", datString, 40, false}, {"iteGUID", datString, 40, false},
    {"iteOrder", datInteger, 0, false}, {"catID", datInteger, 0, false},  {"iteCode", datString, 50, false},
    {"descr", datString, 1024, false},  {"fullDescr", datMemo, 0, false}, {"comment", datMemo, 0, false},
    {"ignored", datString, 1, false},   {"iteUnit", datString, 15, false}, {"q", datFloat, 0, false},
    {"qBill", datMemo, 0, false},       {"vatRate", datFloat, 0, false},  {"unitPrice", datFloat, 0, false},
    {"unitWeight", datFloat, 0, false}, {"unitRubbish", datFloat, 0, false}, {"addID", datInteger, 0, false},
    {"addLinkID", datInteger, 0, false}, {"pumLock", datString, 1, false}, {"genID", datInteger, 0, false},
};
// No key here or in the pump table, where iteID repeats: three rows for an item here, twelve
// there.
const FieldShape kHscFields[] = {
    {"iteID", datInteger, 0, false}, {"hscID", datInteger, 0, false}, {"hsc", datString, 15, false}};
const FieldShape kPumpFields[] = {
    {"iteID", datInteger, 0, false}, {"perID", datInteger, 0, false}, {"q", datFloat, 0, false},
    {"comment", datMemo, 0, false}};

// N is deduced from the array, so a field added to a list needs no count changed. The table comes
// back unopened; FilledDocument opens it before its batch.
template <size_t N>
std::unique_ptr<TDADataTable> NewTable(const char *name, const FieldShape (&fields)[N])
{
    auto t = std::make_unique<TJxDAMemDataTable>();
    t->SetLogicalName(QLatin1String(name));
    for (const FieldShape &f : fields)
        t->Fields().Add(QLatin1String(f.Name), f.Type, f.Size)->SetInPrimaryKey(f.Key);
    return t;
}

struct Document {
    std::unique_ptr<TDADataTable> Item, Hsc, Pump;
    // The pointers are borrowed and last only as long as this Document. Writer and reader both
    // take the tables in this order.
    TDADataTableArray Tables() const { return {Item.get(), Hsc.get(), Pump.get()}; }
};

Document EmptyDocument()
{
    return {NewTable("BDX_ITEM", kItemFields), NewTable("BDX_ITEMHSC", kHscFields), NewTable("BDX_PUMP", kPumpFields)};
}

Document FilledDocument()
{
    Document doc = EmptyDocument();
    const QString descr = QStringLiteral("Beton C 25/30 XC2 – základová deska, tl. 200 mm; příplatek za čerpání %1");
    {
        TDADataTable &t = *doc.Item;
        t.Open();
        TDABatch batch(t);
        batch.Reserve(kItems);
        for (int i = 1; i <= kItems; ++i) {
            batch.AddRow();
            batch.SetInt(0, 1);
            batch.SetInt(1, 1);
            // proID and verID stay 1, so iteID alone keeps the three-part key unique.
            batch.SetInt(2, i);
            // Padded to 12 digits: item 42 ends in 000000000042. With its braces the text has 38
            // characters, within the field's 40.
            batch.SetString(5, QStringLiteral("{3F2504E0-4F89-11D3-9A0C-%1}").arg(i, 12, 10, QLatin1Char('0')));
            batch.SetInt(6, i);
            batch.SetInt(7, i % 50);
            // Item 1234 gets "12.34", item 1205 gets "12.5".
            batch.SetString(8, QStringLiteral("%1.%2").arg(i / 100).arg(i % 100));
            batch.SetString(9, descr.arg(i));
            if (i % 10 == 0)
                batch.SetString(11, QStringLiteral("Poznámka k položce %1").arg(i));
            batch.SetString(13, QStringLiteral("m³"));
            batch.SetDouble(14, 12.5 + i);
            batch.SetDouble(16, 21);
            batch.SetDouble(17, 1234.5);
            batch.SetDouble(18, 0.25);
            batch.SetDouble(19, 0.01);
            batch.SetInt(23, 1);
        }
        batch.Commit();
    }
    {
        TDADataTable &t = *doc.Hsc;
        t.Open();
        TDABatch batch(t);
        batch.Reserve(3 * kItems);
        for (int i = 1; i <= kItems; ++i) {
            for (int h = 1; h <= 3; ++h) {
                batch.AddRow();
                batch.SetInt(0, i);
                batch.SetInt(1, h);
                // The level digit comes first: h = 2 with item 1017 gives "217". The codes repeat
                // after 1,000 items.
                batch.SetString(2, QStringLiteral("%1%2").arg(h).arg(i % 1000));
            }
        }
        batch.Commit();
    }
    {
        TDADataTable &t = *doc.Pump;
        t.Open();
        TDABatch batch(t);
        batch.Reserve(kPeriods * kItems);
        for (int i = 1; i <= kItems; ++i) {
            for (int p = 1; p <= kPeriods; ++p) {
                batch.AddRow();
                batch.SetInt(0, i);
                batch.SetInt(1, p);
                batch.SetDouble(2, 0.5 * p);
                // One comment per hundred items, in the first period only: 1,000 of the 1.2
                // million rows.
                if (i % 100 == 0 && p == 1)
                    batch.SetString(3, QStringLiteral("Čerpáno dle soupisu"));
            }
        }
        batch.Commit();
    }
    for (TDADataTable *t : doc.Tables())
        t->First();
    return doc;
}

// Writing starts at position 0 and opening does not truncate, so the caller passes an empty array;
// leftover bytes past the new end would stay.
void WriteInto(const Document &doc, QByteArray &bytes)
{
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadWrite);
    TDABin2DataStreamer_Helper::WriteDataTables(&buf, doc.Tables(), true);
}

QByteArray Written(const Document &doc)
{
    QByteArray bytes;
    WriteInto(doc, bytes);
    return bytes;
}

// The output goes into memory that is already there, as a file's pages are:
// what is measured is the stream, not the growth of a byte array.
void BM_TableStreamWriteDrawdown(benchmark::State &state)
{
    const Document doc = FilledDocument();
    QByteArray bytes;
    // A trial write, outside the timing, tells how much to reserve.
    bytes.reserve(Written(doc).size());
    std::memset(bytes.data(), 0, size_t(bytes.capacity()));
    qint64 size = 0;
    for (auto _ : state) {
        // resize(0) keeps the reserved block, which clear() would give back.
        bytes.resize(0);
        WriteInto(doc, bytes);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["file_mb"] = double(size) / (1024 * 1024);
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_TableStreamWriteDrawdown)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableStreamReadDrawdown(benchmark::State &state)
{
    // The filled document is a temporary and is gone after this statement, so its tables do not
    // take up memory during the measured reads.
    const QByteArray bytes = Written(FilledDocument());
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = EmptyDocument();
        state.ResumeTiming();
        // QBuffer wants a non-const array. The copy shares its data with bytes, so it costs next
        // to nothing within the timing.
        QByteArray copy = bytes;
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        TDABin2DataStreamer_Helper::ReadDataTables(&buf, doc.Tables());
        benchmark::DoNotOptimize(doc.Pump->RecordCount());
        state.PauseTiming();
        // Frees the loaded tables while the clock stands; left to the end of the loop body, their
        // destruction would be timed.
        doc = Document();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_TableStreamReadDrawdown)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
