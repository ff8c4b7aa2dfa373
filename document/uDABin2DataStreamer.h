#pragma once
// The binary table stream "DABIN200": an 8-byte signature, the position of
// the directory, the entries (datasets and deltas) and the directory. A
// dataset entry holds a table's schema (34 properties per field, 11 per
// parameter) and its rows: a stored field list, then per row a null map and
// the values of the non-null fields, each encoded by its data type.
//
// Reading takes the stream's bytes whole and checks every count, length and
// position against the bytes that remain ("Corrupt or truncated table stream
// at position %d"). Writing is buffered; Finalize writes the directory and
// cuts the device after it, so no stale tail of an older, longer stream stays.

#include "uDABin2DataStreamerIO.h"
#include "uDADataStreamer.h"
#include "uDATypes.h"

#include <QString>
#include <vector>

class TCodePage;
class TDAField;
class TDAFieldCollection;
class TDAParamCollection;

// Name, data type and declared size of one stored field.
struct TDASmallFieldInfo {
    QString Name;
    TDADataType Datatype = datUnknown;
    int32_t Size = 0;
};

struct TDADataForAppendBin2 : TDADataForAppend {
    std::vector<TDASmallFieldInfo> FieldsInfo;
    qint64 EntryPosition = 0;
};

// What a dataset entry holds, read without touching any table.
struct TDADatasetLayout {
    bool HasSchema = false;
    int32_t RowCount = -1; // -1: rows were not written
    std::vector<TDASmallFieldInfo> Fields;
};

class TDABin2DataStreamer : public TDADataStreamer {
public:
    explicit TDABin2DataStreamer(QObject *owner = nullptr);
    ~TDABin2DataStreamer() override;

    // Writes the table with its schema and all its rows, leaving calculated
    // and lookup fields out of both.
    void WriteTableIntoBriefcase(TDADataTable *table);

    bool HasReducedDelta() const override { return m_hasReducedDelta; }

    // The code page of datString, datFixedChar and datMemo values; Windows-1250
    // unless set.
    const TCodePage &CodePage() const { return *m_codePage; }
    void SetCodePage(const TCodePage &codePage) { m_codePage = &codePage; }

    // The schema flag, stored row count and stored field list of a dataset.
    TDADatasetLayout ReadDatasetLayout(const QString &datasetName);
    // Fills the collections from the dataset's schema block; false (and the
    // collections untouched) when the entry has none.
    bool ReadDatasetSchema(const QString &datasetName, TDAFieldCollection &fields, TDAParamCollection &params);

protected:
    void StartStream(TDAAdapterInitialization mode) override;
    void CompleteStream() override;
    int WriteDatasetEntry(TDADataTable *source, TDAWriteOptions options, const QStringList &fieldNames,
                          int maxRows) override;
    void WriteDeltaEntry(IDADelta *delta) override;
    void ReadDatasetEntry(const QString &datasetName, TDADataTable *destination, bool appendMode,
                          bool applySchema) override;
    void ReadDeltaEntry(const QString &deltaName, IDADelta *destination) override;
    std::unique_ptr<TDADataForAppend> BeginDatasetEntry(TDADataTable *source, TDADataTable *schema,
                                                        TDAWriteOptions options, const QStringList &fieldNames,
                                                        int maxRows) override;
    int AppendDatasetRows(TDADataTable *source, TDADataForAppend &state, int sourceIndex) override;
    int CloseDatasetEntry(std::unique_ptr<TDADataForAppend> state) override;
    TRODataType GetTargetDataType() const override { return rtBinary; }

    // Reads the row block at the cursor into the destination.
    virtual void ReadRowBlock(TDADataTable *destination, const QString &datasetName, bool appendMode);
    // Writes rows from the source's current row on; returns the rows written.
    virtual int WriteRowsThroughFields(TDADataTable *source, TDADataForAppendBin2 &state);

private:
    void SeekDataset(const QString &datasetName);
    void ReadSchemaBlock(TDAFieldCollection &fields, TDAParamCollection &params);
    void WriteSchemaBlock(TDADataTable *table, const std::vector<int> &fieldIndexes);
    std::vector<TDASmallFieldInfo> ReadStoredFieldList(int32_t &rowCount, qint64 &rowCountPos);
    void ReadRowsKeyed(TDADataTable *destination, const std::vector<TDASmallFieldInfo> &stored,
                       const std::vector<int> &target, int32_t rowCount);

    const TCodePage *m_codePage;
    qint64 m_infoIntOffset = 0; // write: position of the directory-position field; read: the directory position
    qint64 m_start = 0;
    bool m_hasReducedDelta = false;
    bool m_briefcaseMode = false;
    TBin2StreamBytes m_bytes;
    TBin2Cursor m_cur;
    TBin2Writer m_out;
};
