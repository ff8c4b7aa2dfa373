// The abstract table streamer: the directory of datasets and deltas, the
// mode, the busy flag and the order in which reads and writes may be called.

#include "uDADataStreamer.h"

#include "uDAExceptions.h"
#include "uDAMemDataTable.h"
#include "RtlScope.h"

#include <QBuffer>

// ---------------------------------------------------------------------------
// TDAElementList

int TDAElementList::IndexOf(const QString &name) const
{
    return m_index.value(name.toCaseFolded(), -1);
}

// The duplicate check comes before either container is touched, so a refused name leaves the list
// as it was. Names differing only in case count as duplicates: after "Orders", adding "ORDERS"
// raises.
void TDAElementList::Add(const TDAElementInfo &info, const QString &duplicateMessage)
{
    const QString key = info.Name.toCaseFolded();
    if (m_index.contains(key))
        throw EDAException(duplicateMessage.arg(info.Name));
    // The size is read before the push_back, so it is the position the new entry is about to take:
    // with two entries present it gets index 2.
    m_index.insert(key, int(m_items.size()));
    m_items.push_back(info);
}

// Only the last entry can go without renumbering, because m_index holds the positions of the
// others. An empty list is left alone.
void TDAElementList::RemoveLast()
{
    if (m_items.empty())
        return;
    // The key is read from the entry itself, so the index has to be cleaned before pop_back.
    m_index.remove(m_items.back().Name.toCaseFolded());
    m_items.pop_back();
}

void TDAElementList::Clear()
{
    m_items.clear();
    m_index.clear();
}

// ---------------------------------------------------------------------------
// TDADataStreamer

TDADataStreamer::TDADataStreamer(QObject *owner) : QObject(owner) {}

// An open session is not completed here: CompleteStream is virtual and the derived part is already
// destroyed, so Finalize has to be called before this point.
TDADataStreamer::~TDADataStreamer()
{
    ClearLists();
}

void TDADataStreamer::ClearLists()
{
    m_deltaNames.Clear();
    m_datasetNames.Clear();
}

// Starts a session. The busy check comes before the reset, so a refused call does not disturb the
// running session. Past that check the old directory, mode and stream are dropped, even if the
// arguments are then rejected.
void TDADataStreamer::Initialize(QIODevice *stream, TDAAdapterInitialization mode)
{
    if (m_busy)
        throw EDAException(QStringLiteral("Cannot Initialize Streamer that is already in use."));
    ClearLists();
    m_mode = aiUnknown;
    m_data = nullptr;
    if (mode == aiUnknown)
        throw EDAException(QStringLiteral("Invalid DataStreamer initialization parameter."));
    if (!stream)
        throw EDAException(QStringLiteral("Stream parameter must assigned."));
    // A sequential device is exempt, since its size says nothing about data still to arrive.
    if ((mode == aiRead || mode == aiReadFromBeginning) && stream->size() == 0 && !stream->isSequential())
        throw EDAException(QStringLiteral("Stream may not me empty for Read mode."));
    {
        // If seeking or StartStream throws, the half-built directory is discarded. m_busy is set
        // only after this block, so the streamer can be initialized again straight away.
        const TScopeFailure reset([this] {
            ClearLists();
            m_mode = aiUnknown;
            m_data = nullptr;
        });
        if (mode == aiReadFromBeginning)
            stream->seek(0);
        if (mode == aiWrite) {
            // An in-memory target gets m_bufferSize bytes (262144 by default) reserved up front,
            // which saves repeated regrowing while entries are written. The reservation changes
            // the capacity, not the size.
            if (auto *buffer = qobject_cast<QBuffer *>(stream)) {
                if (buffer->buffer().capacity() < qsizetype(m_bufferSize))
                    buffer->buffer().reserve(qsizetype(m_bufferSize));
            }
        }
        // Stream and mode are set before StartStream, so the derived class can already use Data()
        // and the mode checks. In read mode StartStream has to register the stream's entries,
        // because name lookups use these lists as soon as Initialize returns.
        m_data = stream;
        m_mode = mode;
        m_datasetNames.Clear();
        StartStream(mode);
    }
    m_busy = true;
}

// A call without an open session does nothing, so cleanup code may call it again. The name lists
// are not cleared here; Initialize does that when the next session starts.
void TDADataStreamer::Finalize()
{
    if (!m_busy)
        return;
    // The destructor ends the session whether CompleteStream returns or throws. Mode and stream
    // stay set until then, as CompleteStream still needs them.
    struct Done {
        TDADataStreamer *s;
        ~Done()
        {
            s->m_busy = false;
            s->m_mode = aiUnknown;
            s->m_data = nullptr;
        }
    } done{this};
    CompleteStream();
}

void TDADataStreamer::CheckRead() const
{
    if (m_mode != aiRead && m_mode != aiReadFromBeginning)
        throw EDAException(QStringLiteral("Adapter was not initialized for this operation"));
}

void TDADataStreamer::CheckWrite() const
{
    if (m_mode != aiWrite)
        throw EDAException(QStringLiteral("Adapter was not initialized for this operation"));
}

// Datasets and deltas live in separate lists, so a dataset and a delta may have the same name, but
// two datasets may not.
void TDADataStreamer::RegisterDataset(const QString &name, int32_t offset)
{
    m_datasetNames.Add({etDataset, name, offset}, QStringLiteral("A dataset called \"%1\" is already present"));
}

void TDADataStreamer::RegisterDelta(const QString &name, int32_t offset, int32_t kind)
{
    m_deltaNames.Add({TDAElementType(kind), name, offset}, QStringLiteral("A delta called \"%1\" is already present"));
}

// Removes whatever was registered last, so it must run before another dataset is added.
void TDADataStreamer::UnregisterLastDataset()
{
    m_datasetNames.RemoveLast();
}

void TDADataStreamer::UnregisterLastDelta()
{
    m_deltaNames.RemoveLast();
}

QString TDADataStreamer::GetDatasetNames(int index) const
{
    // TDAElementList does not check its index, so the range is tested here.
    if (index < 0 || index >= m_datasetNames.Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_datasetNames.Name(index);
}

QString TDADataStreamer::GetDeltaNames(int index) const
{
    if (index < 0 || index >= m_deltaNames.Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_deltaNames.Name(index);
}

int TDADataStreamer::GetDatasetIndex(const QString &name) const
{
    const int i = m_datasetNames.IndexOf(name);
    if (i < 0)
        throw EDAException(QStringLiteral("Unknown dataset %1").arg(name));
    return i;
}

int TDADataStreamer::GetDeltaIndex(const QString &name) const
{
    const int i = m_deltaNames.IndexOf(name);
    if (i < 0)
        throw EDAException(QStringLiteral("Unknown delta %1").arg(name));
    return i;
}

const TDAElementInfo &TDADataStreamer::DatasetInfo(int index) const
{
    if (index < 0 || index >= m_datasetNames.Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_datasetNames.Info(index);
}

const TDAElementInfo &TDADataStreamer::DeltaInfo(int index) const
{
    if (index < 0 || index >= m_deltaNames.Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_deltaNames.Info(index);
}

// Takes over settings only; directory, mode and stream stay as they are. The buffer size goes
// through the virtual setter so that a derived class can react to it.
void TDADataStreamer::Assign(const TDADataStreamer &source)
{
    SetBufferSize(source.m_bufferSize);
    m_sendReducedDelta = source.m_sendReducedDelta;
}

// --- datasets ---------------------------------------------------------------

int TDADataStreamer::WriteDataset(TDADataTable *source, TDAWriteOptions options, int maxRows,
                                  const QStringList &fieldNames)
{
    CheckWrite();
    if (!source)
        throw EDAException(QStringLiteral("Schema or source should be assigned."));
    return WriteDatasetEntry(source, options, fieldNames, maxRows);
}

int TDADataStreamer::WriteDataset(QIODevice *stream, TDADataTable *source, TDAWriteOptions options, int maxRows)
{
    // Initialize stays outside the guarded block: if it fails because a session is already
    // running, that session must not be finalized by the cleanup.
    Initialize(stream, aiWrite);
    int rows = 0;
    {
        const TScopeFailure finalize([this] { FinalizeQuietly(); });
        rows = WriteDataset(source, options, maxRows);
    }
    // On success Finalize runs unguarded, so an error while completing the stream reaches the
    // caller.
    Finalize();
    return rows;
}

// Either table is enough. The returned state is passed to WriteDatasetData once per source and
// finally moved into EndWriteDataset, which takes ownership of it.
std::unique_ptr<TDADataForAppend> TDADataStreamer::BeginWriteDataset(TDADataTable *source, TDADataTable *schema,
                                                                     TDAWriteOptions options, int maxRows,
                                                                     const QStringList &fieldNames)
{
    CheckWrite();
    if (!source && !schema)
        throw EDAException(QStringLiteral("Schema or source should be assigned."));
    return BeginDatasetEntry(source, schema, options, fieldNames, maxRows);
}

int TDADataStreamer::WriteDatasetData(TDADataTable *source, TDADataForAppend &state, int sourceIndex)
{
    CheckWrite();
    return AppendDatasetRows(source, state, sourceIndex);
}

int TDADataStreamer::EndWriteDataset(std::unique_ptr<TDADataForAppend> state)
{
    CheckWrite();
    return CloseDatasetEntry(std::move(state));
}

void TDADataStreamer::ReadDatasetEntry(const QString &, TDADataTable *destination, bool, bool applySchema)
{
    if (applySchema && destination->Active())
        throw EDAException(QStringLiteral("Cannot apply a schema if the destination is active"));
}

// Schema and rows are read in two separate passes over the same entry, the schema first. An active
// destination is closed before the schema pass, because ReadDatasetEntry refuses to apply a schema
// to an open table.
void TDADataStreamer::ReadDataset(const QString &datasetName, TDADataTable *destination, bool applySchema,
                                  bool loadRecords, bool appendMode)
{
    CheckRead();
    GetDatasetIndex(datasetName); // before anything happens to the destination
    TDAControlsGuard hold(*destination);
    if (applySchema) {
        if (destination->Active())
            destination->Close();
        ReadDatasetEntry(datasetName, destination, false, true);
    }
    if (loadRecords) {
        // Append mode is passed on only if the destination has a primary key or auto-increment
        // field; a table with two plain string fields is read with the flag false. The fields are
        // examined after the schema pass, so a newly applied schema counts.
        bool keyed = false;
        if (appendMode) {
            for (TDAField *f : destination->Fields()) {
                if (f->InPrimaryKey() || f->DataType() == datAutoInc || f->DataType() == datLargeAutoInc) {
                    keyed = true;
                    break;
                }
            }
        }
        ReadDatasetEntry(datasetName, destination, keyed, false);
    }
}

void TDADataStreamer::ReadDataset(QIODevice *stream, TDADataTable *destination, bool applySchema,
                                  const QString &datasetName, bool loadRecords, bool readFromBeginning,
                                  bool appendMode)
{
    Initialize(stream, readFromBeginning ? aiReadFromBeginning : aiRead);
    {
        const TScopeFailure finalize([this] { FinalizeQuietly(); });
        QString name = datasetName;
        if (name.isEmpty()) {
            // Without this check an empty directory would surface as an index error from
            // GetDatasetNames(0).
            if (DatasetCount() == 0)
                throw EDAException(QStringLiteral("Unknown dataset %1").arg(name));
            name = GetDatasetNames(0);
        }
        ReadDataset(name, destination, applySchema, loadRecords, appendMode);
        if (destination->LogicalName().isEmpty())
            destination->SetLogicalName(name);
    }
    Finalize();
}

// Runs while another exception is unwinding, where a second one escaping would terminate the
// program. The session still ends, because Finalize resets its state even when CompleteStream
// throws.
void TDADataStreamer::FinalizeQuietly() noexcept
{
    try {
        Finalize();
    } catch (...) {
        // the caller gets the original error
    }
}

// --- deltas -----------------------------------------------------------------

void TDADataStreamer::WriteDelta(TDADataTable *source)
{
    CheckWrite();
    IDADelta *delta = source ? source->GetDelta() : nullptr;
    if (!delta)
        throw EDAException(QStringLiteral("Source does not have a delta"));
    // The borrowed name is stored in the delta itself and remains there after writing.
    if (delta->LogicalName().isEmpty())
        delta->SetLogicalName(source->LogicalName());
    WriteDeltaEntry(delta);
}

void TDADataStreamer::WriteDelta(IDADelta *delta)
{
    CheckWrite();
    if (!delta)
        throw EDAException(QStringLiteral("Source does not have a delta"));
    WriteDeltaEntry(delta);
}

void TDADataStreamer::ReadDelta(const QString &deltaName, IDADelta *destination)
{
    CheckRead();
    if (!destination)
        throw EDAException(QStringLiteral("Destination does not have a delta"));
    ReadDeltaEntry(deltaName, destination);
}

// The new delta is owned by the shared pointer from the start, so it is released if reading the
// entry throws.
std::shared_ptr<IDADelta> TDADataStreamer::ReadDelta(const QString &deltaName)
{
    CheckRead();
    std::shared_ptr<IDADelta> delta = NewDelta(deltaName);
    ReadDeltaEntry(deltaName, delta.get());
    return delta;
}

void TDADataStreamer::ReadDelta(TDADataTable *destination)
{
    CheckRead();
    IDADelta *delta = destination ? destination->GetDelta() : nullptr;
    if (!delta)
        throw EDAException(QStringLiteral("Destination does not have a delta"));
    // The table's logical name selects the delta, so it has to match the name used in the stream.
    ReadDeltaEntry(destination->LogicalName(), delta);
}

void TDADataStreamer::ReadDelta(QIODevice *stream, IDADelta *destination, const QString &deltaName,
                                bool readFromBeginning)
{
    Initialize(stream, readFromBeginning ? aiReadFromBeginning : aiRead);
    {
        const TScopeFailure finalize([this] { FinalizeQuietly(); });
        QString name = deltaName;
        // Unlike the dataset overload, an empty name falls back to the destination's logical name,
        // not to the first entry. A null destination passes through here and is rejected by
        // ReadDelta, inside the guarded block.
        if (name.isEmpty())
            name = destination ? destination->LogicalName() : QString();
        ReadDelta(name, destination);
    }
    Finalize();
}
