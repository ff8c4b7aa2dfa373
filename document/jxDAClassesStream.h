#pragma once
// Sets of tables in a table stream: writing a list of tables (each detail
// detached from its master for the duration, so it writes all its rows),
// reading a stream into existing tables (tolerant of a changed structure:
// rows are copied by field name when the stored schema differs), reading every
// stored dataset into new tables, and saving tables to a file safely.

#include "jxDAClasses.h"
#include "uDABin2DataStreamer.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QObject;
class IROStrings;
class TDADataSource;
class TDADataTable;

// Tables handed around by reference count.
using TDASharedTableArray = std::vector<std::shared_ptr<TDADataTable>>;

// Creates a table of some class with an owner.
using TDADataTableFactory = std::function<TDADataTable *(QObject *owner)>;

namespace TDABin2DataStreamer_Helper {

// The state of one table while a set is written.
struct TTableStateBeforeWrite {
    TDADataTable *DataSet = nullptr;
    TDADataSource *MasterSource = nullptr;
    int RecordNumber = 0;
};

// The dataset's stored schema in a new table without owner, or nullptr when
// the entry has none.
std::shared_ptr<TDADataTable> ReadSchema(TDABin2DataStreamer &streamer, const QString &logicalName);
// The stored schema (when there is one) replaces the destination's fields and
// parameters; the destination must be closed.
void ReadSchema(TDABin2DataStreamer &streamer, const QString &logicalName, TDADataTable *destination);

void WriteDataSets(TDABin2DataStreamer &streamer, const TDASharedTableArray &dataSets, bool briefcaseMode);
void WriteDataTables(TDABin2DataStreamer &streamer, const TDADataTableArray &tables, bool briefcaseMode);

// Reads each table from the dataset of its logical name ("Unknown dataset %s"
// when the stream has none; the table is then left as it was).
void ReadDataSets(TDABin2DataStreamer &streamer, const TDASharedTableArray &dataSets);
void ReadDataTables(TDABin2DataStreamer &streamer, const TDADataTableArray &tables);
// Every stored dataset, in directory order, in a new table.
TDASharedTableArray ReadDataSets(TDABin2DataStreamer &streamer);
// As above, with tables made by the factory (TJxDAMemDataTable without one).
TDADataTableArray ReadDataTables(TDABin2DataStreamer &streamer, const TDADataTableFactory &tableClass,
                                 QObject *owner);

// The stored dataset names, sorted without regard to letter case.
std::shared_ptr<IROStrings> GetDataSetNames(TDABin2DataStreamer &streamer);

// The same on a stream of their own: a temporary streamer is initialized on
// it, runs the operation and is finalized, also when the operation fails.
void WriteDataSets(QIODevice *stream, const TDASharedTableArray &dataSets, bool briefcaseMode);
void WriteDataTables(QIODevice *stream, const TDADataTableArray &tables, bool briefcaseMode);
void ReadDataSets(QIODevice *stream, const TDASharedTableArray &dataSets);
TDASharedTableArray ReadDataSets(QIODevice *stream);
void ReadDataTables(QIODevice *stream, const TDADataTableArray &tables);
TDADataTableArray ReadDataTables(QIODevice *stream, const TDADataTableFactory &tableClass, QObject *owner);

} // namespace TDABin2DataStreamer_Helper

// A new plain in-memory table (TInterfacedDataTable: no index, so rows keep
// their order) without owner, kept by reference count.
std::shared_ptr<TDADataTable> NewInterfacedDataTable();

// Reads one stored dataset as it is into a new plain table (no index, so rows
// keep stream order): fields from the stored schema, or for an entry without
// one from its stored field list; then the rows straight in. The entry's
// layout (schema flag, stored row count, stored fields) is returned too.
std::shared_ptr<TDADataTable> ReadStoredDataset(TDABin2DataStreamer &streamer, const QString &datasetName,
                                                TDADatasetLayout *layout = nullptr);

// Writes the tables to a file through a temporary file that replaces the
// target only when every entry and the directory were written; on failure
// the target is untouched.
void SaveDataTablesToFile(const QString &fileName, const TDADataTableArray &tables, bool briefcaseMode = true);
