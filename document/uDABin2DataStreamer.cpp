// TDABin2DataStreamer, the binary table stream "DABIN200": the signature and
// directory, the schema block of fields and parameters, and dataset entries.

#include "uDABin2DataStreamer.h"
#include "uDABin2DataStreamerValues.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"
#include "RtlScope.h"
#include "RtlStringList.h"
#include "RtlSysUtils.h"
#include "uDAExceptions.h"
#include "uDAMemDataTable.h"

#include <QBuffer>
#include <QFileDevice>
#include <QHash>

#include <cerrno>

namespace {

// Writes and reads a stream of table entries that ends in a directory. When writing, StartStream
// leaves a 4-byte slot behind the signature, each entry registers its own start, and
// CompleteStream writes the directory and then patches its position into that slot. When reading,
// StartStream loads the bytes and registers the directory's names and positions, so entries can be
// read in any order by seeking the shared cursor m_cur. A dataset entry is written by
// BeginDatasetEntry, AppendDatasetRows and CloseDatasetEntry in that order, with the row block's
// position and the row count patched in once they are known.
const char kSignature[8] = {'D', 'A', 'B', 'I', 'N', '2', '0', '0'};

// Smallest directory entry: kind, an empty name and a position.
constexpr qint64 kMinDirEntry = 12;
// Smallest property pair: an empty name and an empty value.
constexpr qint64 kMinPair = 8;

} // namespace

// ---------------------------------------------------------------------------
// TDABin2DataStreamer

TDABin2DataStreamer::TDABin2DataStreamer(QObject *owner)
    : TDADataStreamer(owner), m_codePage(&TCodePage::Cp1250())
{
}

TDABin2DataStreamer::~TDABin2DataStreamer() = default;

void TDABin2DataStreamer::StartStream(TDAAdapterInitialization mode)
{
    QIODevice *dev = Data();
    m_hasReducedDelta = false;
    if (mode == aiWrite) {
        m_bytes.Release();
        m_start = dev->pos();
        m_out.Start(dev, qint64(BufferSize()));
        m_out.Bytes(kSignature, 8);
        m_infoIntOffset = m_out.Pos();
        TBin2Writer::Position(m_infoIntOffset + 4);
        // Placeholder for the directory position, which is known only after the last entry;
        // CompleteStream overwrites it.
        m_out.I32(0);
        m_out.Flush();
        return;
    }

    // Loaded bytes are indexed by absolute device position, so a stream that begins at position
    // 100 has its signature at index 100 and the stored positions need no adjustment.
    m_start = dev->isSequential() ? 0 : dev->pos();
    m_bytes.Load(dev);
    if (m_bytes.Size() - m_start < 8 || std::memcmp(m_bytes.Data() + m_start, kSignature, 8) != 0) {
        m_bytes.Release();
        throw EDAException(QStringLiteral("Incompatible binary2 adapter stream"));
    }
    // From here on a corrupt directory can throw, and the loaded bytes must not outlive a failed
    // start.
    const TScopeFailure release([this] { m_bytes.Release(); });
    m_cur = TBin2Cursor(m_bytes.Data(), m_bytes.Size(), m_start + 8);
    m_infoIntOffset = m_cur.I32();
    const qint64 r = m_cur.Pos();
    // With the stream at position 0 the slot lies at 8 and r is 12. A slot that still holds 0 is
    // below 12, so no directory is read and the stream counts as having no entries.
    if (m_infoIntOffset >= r) {
        m_cur.Seek(m_infoIntOffset);
        const int32_t count = m_cur.Count(kMinDirEntry);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t kind = m_cur.I32();
            const QString name = m_cur.Text();
            const int32_t offset = m_cur.I32();
            // Any kind other than etDataset goes to the delta list, with the kind passed along.
            if (kind == etDataset)
                RegisterDataset(name, offset);
            else
                RegisterDelta(name, offset, kind);
        }
        // Cursor and device both end up just behind the slot, not behind the directory.
        // CompleteStream leaves a written device at the same place.
        m_cur.Seek(r);
    }
    if (!dev->isSequential())
        dev->seek(r);
}

void TDABin2DataStreamer::CompleteStream()
{
    if (AdapterInitialization() != aiWrite) {
        m_bytes.Release();
        m_cur = TBin2Cursor();
        return;
    }
    // A destructor rather than a final call, so the writer is also stopped when writing the
    // directory or cutting the device throws.
    struct Stop {
        TBin2Writer *w;
        ~Stop()
        {
            w->Stop();
            ScopeCleanupDone();
        }
    } stop{&m_out};

    const qint64 d = m_out.Pos();
    const TDAElementList &datasets = DatasetNames();
    const TDAElementList &deltas = DeltaNames();
    // One total, then the datasets, then the deltas. StartStream reads the same three values per
    // entry: kind, name, position.
    m_out.I32(datasets.Count() + deltas.Count());
    for (int i = 0; i < datasets.Count(); ++i) {
        m_out.I32(etDataset);
        m_out.Text(datasets.Info(i).Name);
        m_out.I32(datasets.Info(i).Offset);
    }
    for (int i = 0; i < deltas.Count(); ++i) {
        m_out.I32(etDelta);
        m_out.Text(deltas.Info(i).Name);
        m_out.I32(deltas.Info(i).Offset);
    }
    m_out.Flush();
    // Filled in only after the directory has been written; until then the slot holds 0, which a
    // reader takes as no directory.
    m_out.Patch32(m_infoIntOffset, TBin2Writer::Position(d));

    // Nothing of an older, longer stream may stay behind the directory.
    QIODevice *dev = Data();
    const qint64 end = m_out.Pos();
    // If the device held 500 bytes and the new stream ends at 300, the last 200 are cut. Only
    // buffers and files are cut; other devices keep what lies behind the end.
    if (auto *buffer = qobject_cast<QBuffer *>(dev)) {
        if (buffer->buffer().size() > end)
            buffer->buffer().truncate(end);
    } else if (auto *file = qobject_cast<QFileDevice *>(dev)) {
        // Cleared first, so that a resize that fails without setting errno does not report the
        // error of some earlier call.
        errno = 0;
        if (file->size() > end && !file->resize(end))
            RaiseStreamWriteError(errno);
    }
    if (!dev->isSequential())
        dev->seek(m_infoIntOffset + 4);
}

void TDABin2DataStreamer::SeekDataset(const QString &datasetName)
{
    const int index = GetDatasetIndex(datasetName);
    // The offset is that of the entry's first byte, its schema flag, so callers must read the flag
    // and the row block position before anything else.
    m_cur.Seek(DatasetInfo(index).Offset);
}

// --- schema -------------------------------------------------------------------

void TDABin2DataStreamer::WriteSchemaBlock(TDADataTable *table, const std::vector<int> &fieldIndexes)
{
    const TDAFieldCollection &fields = table->Fields();
    const std::vector<TDAFieldProperty> &fieldProperties = FieldProperties();
    // Both counts come first, then a name and a text per property. Two fields with 34 properties
    // each give 68 pairs, and since every pair carries its name the reader does not depend on
    // their order for fields.
    m_out.I32(int32_t(fieldIndexes.size()));
    m_out.I32(int32_t(fieldProperties.size()));
    for (int i : fieldIndexes) {
        const TDAField &f = *fields.Fields(i);
        for (const TDAFieldProperty &p : fieldProperties) {
            m_out.Name(QLatin1String(p.Name), *m_codePage);
            m_out.Text(p.Get(f));
        }
    }
    TDAParamCollection &params = table->Params();
    const std::vector<TDAParamProperty> &paramProperties = ParamProperties();
    m_out.I32(params.Count());
    m_out.I32(int32_t(paramProperties.size()));
    for (int i = 0; i < params.Count(); ++i) {
        const TDAParam &p = *params.Params(i);
        for (const TDAParamProperty &prop : paramProperties) {
            m_out.Name(QLatin1String(prop.Name), *m_codePage);
            // A property without a getter is the parameter's value. The reader decodes it by the
            // data type set so far, so the type has to precede the value in ParamProperties().
            if (prop.Get) {
                m_out.Text(prop.Get(p));
                continue;
            }
            // the value, by the parameter's type
            const Value v = p.GetValue();
            // Tested before null, so a blob parameter never writes -1; the reader expects a plain
            // byte count here.
            if (p.DataType() == datBlob) {
                const QByteArray bytes = BlobValueBytes(v);
                m_out.I32(int32_t(bytes.size()));
                m_out.Bytes(bytes.constData(), bytes.size());
            } else if (v.IsNull()) {
                // A length of -1 marks null and keeps it apart from an empty text, whose length is
                // 0.
                m_out.I32(-1);
            } else {
                m_out.Text(VarToStr(v));
            }
        }
    }
}

void TDABin2DataStreamer::ReadSchemaBlock(TDAFieldCollection &fields, TDAParamCollection &params)
{
    const int32_t fieldCount = m_cur.Count(0);
    const qint64 perFieldAt = m_cur.Pos();
    const int32_t perField = m_cur.Count(0);
    // The product is formed in 64 bits: 70000 fields of 70000 properties make 4,900,000,000 pairs,
    // which would overflow 32 bits and could slip past the check.
    m_cur.CheckCount(perFieldAt, int64_t(fieldCount) * perField, kMinPair);
    for (int32_t i = 0; i < fieldCount; ++i) {
        TDAField *f = fields.Add();
        for (int32_t k = 0; k < perField; ++k) {
            const QString name = m_cur.Name(*m_codePage);
            const QString value = m_cur.Text();
            // The value has been read already, so an unknown property is skipped and the cursor
            // still stands at the next pair.
            if (const TDAFieldProperty *prop = FindFieldProperty(name))
                prop->Set(*f, value);
        }
    }

    const int32_t paramCount = m_cur.Count(0);
    const qint64 perParamAt = m_cur.Pos();
    const int32_t perParam = m_cur.Count(0);
    m_cur.CheckCount(perParamAt, int64_t(paramCount) * perParam, kMinPair);
    for (int32_t i = 0; i < paramCount; ++i) {
        TDAParam *p = params.Add();
        for (int32_t k = 0; k < perParam; ++k) {
            const QString name = m_cur.Name(*m_codePage);
            const TDAParamProperty *prop = FindParamProperty(name);
            // An unknown property and one with a setter both hold a text; only a known property
            // without a setter is the value and takes the decoding below.
            if (!prop || prop->Set) {
                const QString value = m_cur.Text();
                if (prop)
                    prop->Set(*p, value);
                continue;
            }
            // Kept so that a bad length is reported at the length itself, not behind it.
            const qint64 valueAt = m_cur.Pos();
            if (p->DataType() == datBlob) {
                int32_t n;
                const char *bytes = m_cur.Counted(n);
                p->SetValue(Value::FromBytes(QByteArray(bytes, n)));
                continue;
            }
            const int32_t n = m_cur.I32();
            if (n == -1) {
                p->SetValue(Value::Null());
                continue;
            }
            if (n < 0 || n > m_cur.Remaining())
                RaiseCorruptStream(valueAt);
            // the text of the value, read by the parameter's type: a type
            // that holds no value keeps the text, and the empty text of a
            // value that was Empty reads Empty
            Value text(QString::fromUtf8(m_cur.Take(n), n));
            // A zero-length text gives Empty for an integer parameter but an empty string for a
            // string one.
            const Value::Kind kind = ValueKindOfDataType(p->DataType());
            if (kind == Value::Kind::Empty)
                p->SetValue(std::move(text));
            else if (n == 0 && kind != Value::Kind::String)
                p->SetValue(Value());
            else
                p->SetValue(ConvertToDataType(text, p->DataType()));
        }
    }
}

bool TDABin2DataStreamer::ReadDatasetSchema(const QString &datasetName, TDAFieldCollection &fields,
                                            TDAParamCollection &params)
{
    CheckRead();
    SeekDataset(datasetName);
    const bool hasSchema = m_cur.U8() != 0;
    // The row block position is skipped, because the schema block follows it directly.
    m_cur.I32();
    if (!hasSchema)
        return false;
    // Read into local collections first, so a corrupt block throws before the caller's fields and
    // parameters are changed.
    TDAFieldCollection newFields;
    TDAParamCollection newParams;
    ReadSchemaBlock(newFields, newParams);
    fields.Assign(newFields);
    params.Assign(newParams);
    return true;
}

std::vector<TDASmallFieldInfo> TDABin2DataStreamer::ReadStoredFieldList(int32_t &rowCount, qint64 &rowCountPos)
{
    rowCountPos = m_cur.Pos();
    rowCount = m_cur.I32();
    // -1 means the entry was written without rows, and then no field list follows either.
    if (rowCount == -1)
        return {};
    if (rowCount < -1)
        RaiseCorruptStream(rowCountPos);
    // name (at least a count), type byte, size
    const int32_t m = m_cur.Count(9);
    std::vector<TDASmallFieldInfo> fields(static_cast<size_t>(m));
    for (TDASmallFieldInfo &f : fields) {
        f.Name = m_cur.Text();
        const qint64 typeAt = m_cur.Pos();
        const uint8_t type = m_cur.U8();
        if (type >= DADataTypeCount)
            RaiseCorruptStream(typeAt);
        f.Datatype = TDADataType(type);
        f.Size = m_cur.I32();
    }
    // every row holds at least its null map
    m_cur.CheckCount(rowCountPos, rowCount, (m + 7) / 8);
    return fields;
}

TDADatasetLayout TDABin2DataStreamer::ReadDatasetLayout(const QString &datasetName)
{
    CheckRead();
    SeekDataset(datasetName);
    TDADatasetLayout layout;
    layout.HasSchema = m_cur.U8() != 0;
    const int32_t rowBlock = m_cur.I32();
    // A position of 0 means there is no schema block, and the cursor already stands at the row
    // block.
    if (rowBlock > 0)
        m_cur.Seek(rowBlock);
    qint64 at;
    layout.Fields = ReadStoredFieldList(layout.RowCount, at);
    return layout;
}

// --- dataset entries -------------------------------------------------------------

void TDABin2DataStreamer::WriteTableIntoBriefcase(TDADataTable *table)
{
    // BeginDatasetEntry looks at this flag to leave out fields that are not data fields. Reset
    // clears it on exceptions too, otherwise later ordinary writes would lose those fields as
    // well.
    m_briefcaseMode = true;
    struct Reset {
        bool *flag;
        ~Reset() { *flag = false; }
    } reset{&m_briefcaseMode};
    WriteDataset(table, TDAWriteOptions(woRows) | woSchema, -1);
}

int TDABin2DataStreamer::WriteDatasetEntry(TDADataTable *source, TDAWriteOptions options,
                                           const QStringList &fieldNames, int maxRows)
{
    const qint64 entry = m_out.Pos();
    const int registered = DatasetCount();
    // On failure the entry leaves the directory and its bytes are overwritten
    // by what follows, so a finalized stream holds only whole entries.
    const TScopeFailure dropEntry([&] {
        // A failure before BeginDatasetEntry has registered the entry leaves the count unchanged,
        // and the last directory item then belongs to an earlier entry that must stay.
        if (DatasetCount() > registered)
            UnregisterLastDataset();
        m_out.Rollback(entry);
    });
    std::unique_ptr<TDADataForAppend> state = BeginDatasetEntry(source, nullptr, options, fieldNames, maxRows);
    if (options.testFlag(woRows))
        AppendDatasetRows(source, *state, 0);
    return CloseDatasetEntry(std::move(state));
}

std::unique_ptr<TDADataForAppend> TDABin2DataStreamer::BeginDatasetEntry(TDADataTable *source, TDADataTable *schema,
                                                                          TDAWriteOptions options,
                                                                          const QStringList &fieldNames, int maxRows)
{
    // The field indexes below refer to this table. When a separate schema table is given, the
    // source contributes nothing to the entry until rows are appended.
    TDADataTable *table = schema ? schema : source;
    const TDAFieldCollection &fields = table->Fields();
    std::vector<int> indexes;
    // The names set the order of the stored fields, not just the selection.
    if (!fieldNames.isEmpty()) {
        for (const QString &name : fieldNames)
            indexes.push_back(table->FieldByName(name)->Index());
    } else {
        for (int i = 0; i < fields.Count(); ++i)
            indexes.push_back(i);
    }
    if (m_briefcaseMode)
        std::erase_if(indexes, [&](int i) { return !fields.Fields(i)->IsDataField(); });

    auto state = std::make_unique<TDADataForAppendBin2>();
    state->TableSchema = table;
    state->MaxRowCount = maxRows;
    state->EntryPosition = m_out.Pos();
    RegisterDataset(table->LogicalName(), TBin2Writer::Position(state->EntryPosition));

    // A field selection forces a schema block even without woSchema.
    const bool withSchema = options.testFlag(woSchema) || !fieldNames.isEmpty();
    m_out.Flag(withSchema);
    m_out.I32(0);
    if (withSchema) {
        WriteSchemaBlock(table, indexes);
        // For an entry at 100 the flag is at 100, this slot at 101 to 104 and the schema at 105.
        // Readers that want only rows use the slot to jump over the schema. Without a schema it
        // stays 0 and the row block itself starts at 105.
        m_out.Patch32(state->EntryPosition + 1, TBin2Writer::Position(m_out.Pos()));
    }
    if (!options.testFlag(woRows)) {
        m_out.I32(-1);
        // The negative position tells AppendDatasetRows and CloseDatasetEntry that there is no row
        // block to extend or patch.
        state->CountOfRecordsPosition = -1;
        return state;
    }
    // The schema may list calculated or lookup fields, but rows hold data fields only. RealFields
    // and FieldsInfo are filled together, so the same index in both means the same field.
    for (int i : indexes) {
        const TDAField *f = fields.Fields(i);
        if (f->IsDataField()) {
            state->RealFields.push_back(i);
            state->FieldsInfo.push_back({f->Name(), f->DataType(), f->Size()});
        }
    }
    state->CountOfRecordsPosition = m_out.Pos();
    // Provisional row count, replaced by CloseDatasetEntry.
    m_out.I32(0);
    m_out.I32(int32_t(state->FieldsInfo.size()));
    for (const TDASmallFieldInfo &f : state->FieldsInfo) {
        m_out.Text(f.Name);
        m_out.U8(uint8_t(f.Datatype));
        m_out.I32(f.Size);
    }
    state->EndDataPosition = m_out.Pos();
    return state;
}

// Can be called repeatedly for one entry, with a state that came from BeginDatasetEntry, as the
// cast relies on it. RecordCount is not raised here although CloseDatasetEntry stores it, so
// WriteRowsThroughFields has to keep it up to date.
int TDABin2DataStreamer::AppendDatasetRows(TDADataTable *source, TDADataForAppend &state, int)
{
    auto &bin2 = static_cast<TDADataForAppendBin2 &>(state);
    if (bin2.CountOfRecordsPosition < 0 || !source)
        return 0;
    const int rows = WriteRowsThroughFields(source, bin2);
    bin2.EndDataPosition = m_out.Pos();
    return rows;
}

int TDABin2DataStreamer::CloseDatasetEntry(std::unique_ptr<TDADataForAppend> state)
{
    if (state->CountOfRecordsPosition >= 0)
        m_out.Patch32(state->CountOfRecordsPosition, state->RecordCount);
    m_out.Flush();
    return state->RecordCount;
}

void TDABin2DataStreamer::ReadDatasetEntry(const QString &datasetName, TDADataTable *destination, bool appendMode,
                                           bool applySchema)
{
    TDADataStreamer::ReadDatasetEntry(datasetName, destination, appendMode, applySchema);
    SeekDataset(datasetName);
    const bool hasSchema = m_cur.U8() != 0;
    const int32_t rowBlock = m_cur.I32();
    // One call does either the schema or the rows. With applySchema the destination takes the
    // stored structure, or keeps its own if the entry has none, and the cursor is left at the row
    // block without reading it.
    if (applySchema) {
        if (hasSchema) {
            TDAFieldCollection fields;
            TDAParamCollection params;
            ReadSchemaBlock(fields, params);
            destination->Fields().Assign(fields);
            destination->Params().Assign(params);
        } else if (rowBlock > 0) {
            m_cur.Seek(rowBlock);
        }
        return;
    }
    if (rowBlock > 0)
        m_cur.Seek(rowBlock);
    ReadRowBlock(destination, datasetName, appendMode);
}
