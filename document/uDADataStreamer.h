#pragma once
// The abstract table streamer: the directory of the stream being read or
// written (one list of datasets, one of deltas), the mode, the busy flag and
// the calling order of every read and write. TDABin2DataStreamer implements
// the byte format.

#include <QFlags>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;
class TDADataTable;
class IDADelta;

enum TDAElementType : int32_t { etDataset = 0, etDelta = 1 };

// One directory entry: its kind, name and absolute position in the stream.
struct TDAElementInfo {
    TDAElementType ElementType = etDataset;
    QString Name;
    int32_t Offset = 0;
};

enum TDAAdapterInitialization { aiUnknown = 0, aiRead = 1, aiReadFromBeginning = 2, aiWrite = 3 };

enum TDAWriteOption { woRows = 1, woSchema = 2 };
Q_DECLARE_FLAGS(TDAWriteOptions, TDAWriteOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDAWriteOptions)

// The kind of data a streamer produces for a remote call.
enum TRODataType { rtBinary };

// Entry names with their element infos, in the order added; names are unique
// without regard to letter case and every lookup ignores case.
class TDAElementList {
public:
    int Count() const { return int(m_items.size()); }
    const TDAElementInfo &Info(int index) const { return m_items[size_t(index)]; }
    QString Name(int index) const { return m_items[size_t(index)].Name; }
    int IndexOf(const QString &name) const;
    // Raises duplicateMessage (with %1 the name) for a name already present.
    void Add(const TDAElementInfo &info, const QString &duplicateMessage);
    void RemoveLast();
    void Clear();

private:
    std::vector<TDAElementInfo> m_items;
    QHash<QString, int> m_index; // case-folded name -> index
};

// The state of one dataset entry being written.
struct TDADataForAppend {
    virtual ~TDADataForAppend() = default;
    TDADataTable *TableSchema = nullptr;
    qint64 EndDataPosition = 0;
    qint64 CountOfRecordsPosition = 0;
    int RecordCount = 0;
    int MaxRowCount = -1;
    std::vector<int> RealFields; // indexes of the written fields in the source's collection
};

class TDADataStreamer : public QObject {
public:
    explicit TDADataStreamer(QObject *owner = nullptr);
    ~TDADataStreamer() override;

    // Opens a stream for reading or writing.
    void Initialize(QIODevice *stream, TDAAdapterInitialization mode);
    // Completes the stream (writes the directory in write mode) and ends the session.
    void Finalize();
    // Finalize for a cleanup path: an error of its own is dropped, so that
    // the caller gets the original one.
    void FinalizeQuietly() noexcept;

    // One dataset entry; returns the number of rows written.
    int WriteDataset(TDADataTable *source, TDAWriteOptions options, int maxRows = -1,
                     const QStringList &fieldNames = QStringList());
    // Initialize(stream, aiWrite), WriteDataset, Finalize.
    int WriteDataset(QIODevice *stream, TDADataTable *source, TDAWriteOptions options, int maxRows = -1);

    // The three steps of WriteDataset, for rows of several sources in one entry.
    std::unique_ptr<TDADataForAppend> BeginWriteDataset(TDADataTable *source, TDADataTable *schema,
                                                        TDAWriteOptions options, int maxRows = -1,
                                                        const QStringList &fieldNames = QStringList());
    int WriteDatasetData(TDADataTable *source, TDADataForAppend &state, int sourceIndex = 0);
    int EndWriteDataset(std::unique_ptr<TDADataForAppend> state);

    // Reads the schema and/or the rows of a dataset into a table.
    void ReadDataset(const QString &datasetName, TDADataTable *destination, bool applySchema = false,
                     bool loadRecords = true, bool appendMode = false);
    // Initialize, ReadDataset, Finalize; an empty name reads the first dataset.
    // A destination without a logical name gets the dataset's name.
    void ReadDataset(QIODevice *stream, TDADataTable *destination, bool applySchema,
                     const QString &datasetName = QString(), bool loadRecords = true,
                     bool readFromBeginning = false, bool appendMode = false);

    void WriteDelta(TDADataTable *source); // "Source does not have a delta" without one
    void WriteDelta(IDADelta *delta);
    void ReadDelta(const QString &deltaName, IDADelta *destination);
    std::shared_ptr<IDADelta> ReadDelta(const QString &deltaName);
    void ReadDelta(TDADataTable *destination); // "Destination does not have a delta" without one
    void ReadDelta(QIODevice *stream, IDADelta *destination, const QString &deltaName = QString(),
                   bool readFromBeginning = false);

    int DatasetCount() const { return m_datasetNames.Count(); }
    int DeltaCount() const { return m_deltaNames.Count(); }
    QString GetDatasetNames(int index) const;
    QString GetDeltaNames(int index) const;
    int FindDatasetIndex(const QString &name) const { return m_datasetNames.IndexOf(name); }
    int FindDeltaIndex(const QString &name) const { return m_deltaNames.IndexOf(name); }
    int GetDatasetIndex(const QString &name) const; // "Unknown dataset %s"
    int GetDeltaIndex(const QString &name) const;   // "Unknown delta %s"
    const TDAElementInfo &DatasetInfo(int index) const;
    const TDAElementInfo &DeltaInfo(int index) const;

    // Copies buffer size and the reduced-delta option.
    void Assign(const TDADataStreamer &source);

    TDAAdapterInitialization AdapterInitialization() const { return m_mode; }
    bool Busy() const { return m_busy; }
    QIODevice *Data() const { return m_data; }
    TRODataType TargetDataType() const { return GetTargetDataType(); }
    uint32_t BufferSize() const { return m_bufferSize; }
    virtual void SetBufferSize(uint32_t size) { m_bufferSize = size; }
    bool SendReducedDelta() const { return m_sendReducedDelta; }
    void SetSendReducedDelta(bool value) { m_sendReducedDelta = value; }
    virtual bool HasReducedDelta() const { return false; }

protected:
    virtual void StartStream(TDAAdapterInitialization mode) = 0;
    virtual void CompleteStream() = 0;
    virtual int WriteDatasetEntry(TDADataTable *source, TDAWriteOptions options, const QStringList &fieldNames,
                                  int maxRows) = 0;
    virtual void WriteDeltaEntry(IDADelta *delta) = 0;
    // The base raises "Cannot apply a schema if the destination is active"
    // when a schema is to be applied to an open destination.
    virtual void ReadDatasetEntry(const QString &datasetName, TDADataTable *destination, bool appendMode,
                                  bool applySchema);
    virtual void ReadDeltaEntry(const QString &deltaName, IDADelta *destination) = 0;
    virtual std::unique_ptr<TDADataForAppend> BeginDatasetEntry(TDADataTable *source, TDADataTable *schema,
                                                                TDAWriteOptions options,
                                                                const QStringList &fieldNames, int maxRows) = 0;
    virtual int AppendDatasetRows(TDADataTable *source, TDADataForAppend &state, int sourceIndex) = 0;
    virtual int CloseDatasetEntry(std::unique_ptr<TDADataForAppend> state) = 0;
    virtual TRODataType GetTargetDataType() const = 0;

    void CheckRead() const;  // "Adapter was not initialized for this operation"
    void CheckWrite() const;
    void RegisterDataset(const QString &name, int32_t offset);
    void RegisterDelta(const QString &name, int32_t offset, int32_t kind = etDelta);
    // An entry whose writing failed leaves the directory again.
    void UnregisterLastDataset();
    void UnregisterLastDelta();
    const TDAElementList &DatasetNames() const { return m_datasetNames; }
    const TDAElementList &DeltaNames() const { return m_deltaNames; }

private:
    void ClearLists();

    TDAElementList m_deltaNames;
    TDAElementList m_datasetNames;
    bool m_busy = false;
    TDAAdapterInitialization m_mode = aiUnknown;
    QIODevice *m_data = nullptr;
    uint32_t m_bufferSize = 262144;
    bool m_sendReducedDelta = false;
};
