// Sets of tables in a table stream: writing them, reading a stream into
// existing tables or into new ones, and saving tables to a file safely.

#include "jxDAClassesStream.h"

#include "RtlExceptions.h"
#include "RtlFileReplacement.h"
#include "RtlScope.h"
#include "RtlStringList.h"
#include "uDABin2DataStreamerIO.h"
#include "uDAExceptions.h"
#include "uDAMemDataTable.h"
#include "uROClasses.h"

#include <QDir>

namespace {

// Guard for the reading entry points: both read modes pass, any other mode raises before a table
// or the stream is touched.
void CheckReadMode(const TDABin2DataStreamer &s)
{
    if (s.AdapterInitialization() != aiRead && s.AdapterInitialization() != aiReadFromBeginning)
        throw EDAException(QStringLiteral("Adapter was not initialized for this operation"));
}

void CheckWriteMode(const TDABin2DataStreamer &s)
{
    if (s.AdapterInitialization() != aiWrite)
        throw EDAException(QStringLiteral("Adapter was not initialized for this operation"));
}

// Every field of a has a field of the same name, data type and size in b,
// and both have as many fields.
bool SchemaFits(const TDADataTable &a, const TDADataTable &b)
{
    // With equal counts and a partner found for each field of a, b has no extra field left over as
    // long as its names are unique. The order of fields plays no part, since the partner is looked
    // up by name.
    if (a.FieldCount() != b.FieldCount())
        return false;
    for (const TDAField *f : a.Fields()) {
        const TDAField *g = b.FindField(f->Name());
        if (!g || g->DataType() != f->DataType() || g->Size() != f->Size())
            return false;
    }
    return true;
}

// Appends every row of the source to the destination, field by field by name.
void CopyRowsByName(TDADataTable &source, TDADataTable &destination)
{
    // The fields are paired once, before the loop, so no name is looked up per row. A destination
    // field without a partner gets no value here, and a source field without one is dropped: from
    // A, B into A, C only A is copied.
    std::vector<std::pair<TDAField *, TDAField *>> pairs; // destination, source
    for (TDAField *f : destination.Fields()) {
        // Only data fields take stored values; calculated and other derived fields are left out.
        if (!f->IsDataField())
            continue;
        if (TDAField *s = source.FindField(f->Name()))
            pairs.emplace_back(f, s);
    }
    if (!destination.Active())
        destination.Open();
    if (!source.Active())
        source.Open();
    source.First();
    while (!source.Eof()) {
        {
            // The inner block ends the guard's life after Post and before the source moves on, so
            // each appended row has a guard of its own.
            const TDAEditGuard edit(destination);
            destination.Append();
            for (auto &[to, from] : pairs) {
                // A plain local for the lambda below, because a structured binding cannot be
                // captured before C++20.
                TDAField *d = to;
                const bool readOnly = d->ReadOnly();
                if (readOnly)
                    d->SetReadOnly(false);
                // Read-only fields have to be opened for the assignment. The flag comes back at
                // the end of each pass, also when the conversion in SetAsVariant throws, so a
                // failed copy does not leave the field writable.
                const TScopeExit restore([&] {
                    if (readOnly)
                        d->SetReadOnly(true);
                });
                d->SetAsVariant(from->AsVariant());
            }
            destination.Post();
        }
        source.Next();
    }
}

// Picks one of three ways to load a table. Without fields of its own the table takes the stored
// structure; with a matching structure the rows go straight in; otherwise they are read into a
// table built from the stored schema and copied over by field name, so the destination keeps its
// own fields.
void ReadIntoTable(TDABin2DataStreamer &s, TDADataTable *destination)
{
    const QString name = destination->LogicalName();
    s.GetDatasetIndex(name); // "Unknown dataset %s" while the table is untouched
    destination->Close();
    if (destination->FieldCount() == 0) {
        s.ReadDataset(name, destination, true, true, false);
    } else {
        std::shared_ptr<TDADataTable> stored = TDABin2DataStreamer_Helper::ReadSchema(s, name);
        if (!stored || (SchemaFits(*stored, *destination) && SchemaFits(*destination, *stored))) {
            // An entry without a schema is read straight, with the checks
            // of its stored field list.
            s.ReadDataset(name, destination, false, true, false);
        } else {
            // The temporary table takes the rows in their stored shape, so a changed field type or
            // size matters only in the copy that follows, where values pass as variants.
            s.ReadDataset(name, stored.get(), true, true, false);
            CopyRowsByName(*stored, *destination);
        }
    }
    if (!destination->Active())
        destination->Open();
    // Reading or appending may leave the cursor on a later row; callers get the table on its first
    // one.
    destination->First();
}

// Shared body for lists of shared pointers and of plain pointers. The order is fixed: record all
// states, detach all details, move all tables to the top, then write. The tables get their master
// links, positions and controls back on success and on failure alike.
template <typename Tables>
void WriteTables(TDABin2DataStreamer &s, const Tables &tables, bool briefcaseMode)
{
    using namespace TDABin2DataStreamer_Helper;
    CheckWriteMode(s);
    std::vector<TTableStateBeforeWrite> states;
    states.reserve(tables.size());
    // Remember every table's state before any of them moves: a detail's
    // record number belongs to its master's current row.
    for (const auto &t : tables) {
        // Dereferencing and taking the address again gives a plain pointer for both a shared_ptr
        // and a raw pointer element.
        TDADataTable *table = &*t;
        table->DisableControls();
        // A closed table is recorded with number 0, which the restore step takes as no position to
        // return to.
        states.push_back({table, table->MasterSource(), table->Active() ? table->RecNo() : 0});
    }
    // Runs during stack unwinding too, so no error may escape. Position and controls have separate
    // try blocks: a table whose position cannot be restored still gets its controls enabled, which
    // keeps the disable count balanced.
    auto restore = [&]() noexcept {
        for (const TTableStateBeforeWrite &st : states) {
            try {
                // The link comes back before the record number, because the number was taken among
                // the linked rows. It is capped at the present count: number 7 in a table that now
                // shows 5 rows becomes 5.
                if (st.DataSet->MasterSource() != st.MasterSource)
                    st.DataSet->SetMasterSource(st.MasterSource);
                if (st.DataSet->Active() && st.RecordNumber > 0 && st.DataSet->RecordCount() > 0)
                    st.DataSet->SetRecNo(std::min(st.RecordNumber, st.DataSet->RecordCount()));
            } catch (...) {
            }
            try {
                st.DataSet->EnableControls();
            } catch (...) {
            }
        }
    };
    const TScopeExit restoreAtEnd(restore);
    // All links are cut before any table moves. If a master went to its first row while still
    // linked, its details would follow it and show only that row's records.
    for (const TTableStateBeforeWrite &st : states)
        if (st.MasterSource)
            st.DataSet->SetMasterSource(nullptr);
    for (const TTableStateBeforeWrite &st : states)
        if (st.DataSet->Active())
            st.DataSet->First();
    for (const TTableStateBeforeWrite &st : states) {
        if (briefcaseMode)
            s.WriteTableIntoBriefcase(st.DataSet);
        else
            s.WriteDataset(st.DataSet, TDAWriteOptions(woRows) | woSchema, -1);
    }
}

// Runs op on a temporary streamer over the stream and finalizes it, also when
// op fails; the caller then gets op's error.
template <typename Op>
auto WithStreamer(QIODevice *stream, TDAAdapterInitialization mode, Op op)
{
    // The guard is set after Initialize, so a failed initialization is not finalized. On success
    // the normal Finalize reports its own errors; the quiet one serves the failure path, where a
    // second error would hide the first.
    TDABin2DataStreamer s;
    s.Initialize(stream, mode);
    const TScopeFailure finalize([&] { s.FinalizeQuietly(); });
    // An operation without a result needs its own branch, since a void value cannot be stored
    // while the streamer is finalized.
    if constexpr (std::is_void_v<decltype(op(s))>) {
        op(s);
        s.Finalize();
    } else {
        // The result is held until Finalize has succeeded, so the caller gets no tables from a
        // stream that failed to close properly.
        auto result = op(s);
        s.Finalize();
        return result;
    }
}

} // namespace

std::shared_ptr<TDADataTable> NewInterfacedDataTable()
{
    return std::make_shared<TInterfacedDataTable>();
}

namespace TDABin2DataStreamer_Helper {

std::shared_ptr<TDADataTable> ReadSchema(TDABin2DataStreamer &streamer, const QString &logicalName)
{
    CheckReadMode(streamer);
    std::shared_ptr<TDADataTable> table = NewInterfacedDataTable();
    table->SetLogicalName(logicalName);
    // The new table is released on this path; nullptr tells ReadIntoTable to rely on the stored
    // field list instead.
    if (!streamer.ReadDatasetSchema(logicalName, table->Fields(), table->Params()))
        return nullptr;
    return table;
}

void ReadSchema(TDABin2DataStreamer &streamer, const QString &logicalName, TDADataTable *destination)
{
    CheckReadMode(streamer);
    if (destination->Active())
        throw EDAException(QStringLiteral("Cannot apply a schema if the destination is active"));
    streamer.ReadDatasetSchema(logicalName, destination->Fields(), destination->Params());
}

void WriteDataSets(TDABin2DataStreamer &streamer, const TDASharedTableArray &dataSets, bool briefcaseMode)
{
    WriteTables(streamer, dataSets, briefcaseMode);
}

void WriteDataTables(TDABin2DataStreamer &streamer, const TDADataTableArray &tables, bool briefcaseMode)
{
    WriteTables(streamer, tables, briefcaseMode);
}

void ReadDataSets(TDABin2DataStreamer &streamer, const TDASharedTableArray &dataSets)
{
    // Tables are read in list order and the first error ends the loop, so those before the failing
    // one stay loaded with their new rows.
    CheckReadMode(streamer);
    for (const std::shared_ptr<TDADataTable> &t : dataSets)
        ReadIntoTable(streamer, t.get());
}

void ReadDataTables(TDABin2DataStreamer &streamer, const TDADataTableArray &tables)
{
    CheckReadMode(streamer);
    for (TDADataTable *t : tables)
        ReadIntoTable(streamer, t);
}

TDASharedTableArray ReadDataSets(TDABin2DataStreamer &streamer)
{
    CheckReadMode(streamer);
    TDASharedTableArray result;
    // The datasets are taken by position, so the result has the order of the stream's directory.
    for (int i = 0; i < streamer.DatasetCount(); ++i) {
        const QString name = streamer.GetDatasetNames(i);
        std::shared_ptr<TDADataTable> table = NewInterfacedDataTable();
        table->SetLogicalName(name);
        streamer.ReadDataset(name, table.get(), true, true, false);
        if (!table->Active())
            table->Open();
        result.push_back(table);
    }
    return result;
}

TDADataTableArray ReadDataTables(TDABin2DataStreamer &streamer, const TDADataTableFactory &tableClass,
                                 QObject *owner)
{
    CheckReadMode(streamer);
    TDADataTableArray result;
    // With an owner the tables made so far stay with it after an error; without one nobody else
    // could delete them.
    const TScopeFailure dropTables([&] {
        // tables without an owner would be lost
        if (!owner)
            for (TDADataTable *t : result)
                delete t;
    });
    for (int i = 0; i < streamer.DatasetCount(); ++i) {
        const QString name = streamer.GetDatasetNames(i);
        TDADataTable *table = tableClass ? tableClass(owner) : new TJxDAMemDataTable(owner);
        // Listed before anything is read into it, so that the guard above also covers the table
        // whose reading fails.
        result.push_back(table);
        table->SetLogicalName(name);
        streamer.ReadDataset(name, table, true, true, false);
        if (!table->Active())
            table->Open();
    }
    return result;
}

std::shared_ptr<IROStrings> GetDataSetNames(TDABin2DataStreamer &streamer)
{
    auto *list = new TStringList();
    auto result = std::make_shared<TROStrings>(list, true);
    for (int i = 0; i < streamer.DatasetCount(); ++i)
        list->Add(streamer.GetDatasetNames(i));
    // Set before sorting, because the sort compares by this setting.
    list->SetCaseSensitive(false);
    list->Sort();
    return result;
}

void WriteDataSets(QIODevice *stream, const TDASharedTableArray &dataSets, bool briefcaseMode)
{
    // The lambda's argument is a streamer, so the call resolves to the overload above and not back
    // to this one. The mode given here is the one that overload checks for.
    WithStreamer(stream, aiWrite, [&](TDABin2DataStreamer &s) { WriteDataSets(s, dataSets, briefcaseMode); });
}

void WriteDataTables(QIODevice *stream, const TDADataTableArray &tables, bool briefcaseMode)
{
    WithStreamer(stream, aiWrite, [&](TDABin2DataStreamer &s) { WriteDataTables(s, tables, briefcaseMode); });
}

void ReadDataSets(QIODevice *stream, const TDASharedTableArray &dataSets)
{
    WithStreamer(stream, aiRead, [&](TDABin2DataStreamer &s) { ReadDataSets(s, dataSets); });
}

TDASharedTableArray ReadDataSets(QIODevice *stream)
{
    return WithStreamer(stream, aiRead, [&](TDABin2DataStreamer &s) { return ReadDataSets(s); });
}

void ReadDataTables(QIODevice *stream, const TDADataTableArray &tables)
{
    WithStreamer(stream, aiRead, [&](TDABin2DataStreamer &s) { ReadDataTables(s, tables); });
}

TDADataTableArray ReadDataTables(QIODevice *stream, const TDADataTableFactory &tableClass, QObject *owner)
{
    return WithStreamer(stream, aiRead,
                        [&](TDABin2DataStreamer &s) { return ReadDataTables(s, tableClass, owner); });
}

} // namespace TDABin2DataStreamer_Helper

std::shared_ptr<TDADataTable> ReadStoredDataset(TDABin2DataStreamer &streamer, const QString &datasetName,
                                                TDADatasetLayout *layout)
{
    // The layout comes first because it decides where the fields come from: the stored schema, or
    // name, type and size of each stored field. Either way the fields stand before the rows are
    // read.
    TDADatasetLayout stored = streamer.ReadDatasetLayout(datasetName);
    std::shared_ptr<TDADataTable> table = NewInterfacedDataTable();
    table->SetLogicalName(datasetName);
    if (stored.HasSchema) {
        TDABin2DataStreamer_Helper::ReadSchema(streamer, datasetName, table.get());
    } else {
        for (const TDASmallFieldInfo &f : stored.Fields)
            table->Fields().Add(f.Name, f.Datatype, f.Size);
    }
    streamer.ReadDataset(datasetName, table.get(), false, true, false);
    if (!table->Active())
        table->Open();
    table->First();
    // Handed out last, so the caller's layout is unchanged when reading the rows fails.
    if (layout)
        *layout = std::move(stored);
    return table;
}

void SaveDataTablesToFile(const QString &fileName, const TDADataTableArray &tables, bool briefcaseMode)
{
    // Declared before the streamer and so destroyed after it: the streamer's device outlives the
    // streamer on every way out.
    TFileReplacement file(fileName);
    TDABin2DataStreamer s;
    s.Initialize(file.Device(), aiWrite);
    try {
        TDABin2DataStreamer_Helper::WriteDataTables(s, tables, briefcaseMode);
        // Must succeed before Commit, since an error here has to keep the temporary file from
        // replacing the target.
        s.Finalize();
    } catch (const EDAException &) {
        // a write the file refused is the file error it is, with its reason
        const int code = LastStreamWriteErrno();
        if (code != 0 || file.Device()->error() != QFileDevice::NoError)
            file.RaiseWriteError(code);
        throw;
    }
    file.Commit();
}
