#include "uDABin2DataStreamer.h"
#include "uDABin2DataStreamerValues.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"
#include "RtlStringList.h"
#include "RtlSysUtils.h"
#include "uDAExceptions.h"
#include "uDAMemDataTable.h"

#include <QBuffer>
#include <QFileDevice>
#include <QHash>

namespace {

const char kSignature[8] = {'D', 'A', 'B', 'I', 'N', '2', '0', '0'};

// Smallest directory entry: kind, an empty name and a position.
constexpr qint64 kMinDirEntry = 12;
// Smallest property pair: an empty name and an empty value.
constexpr qint64 kMinPair = 8;

enum TFieldProp {
    fpAlignment, fpBlobType, fpBusinessClassID, fpCalculated, fpCustomAttributes, fpDataType,
    fpDecimalPrecision, fpDecimalScale, fpDefaultValue, fpDescription, fpDictionaryEntry, fpDisplayFormat,
    fpDisplayLabel, fpDisplayWidth, fpEditFormat, fpEditMask, fpExpression, fpGeneratorName, fpInPrimaryKey,
    fpKeyFields, fpLogChanges, fpLookup, fpLookupCache, fpLookupKeyFields, fpLookupResultField, fpLookupSource,
    fpName, fpReadOnly, fpRegExpression, fpRequired, fpServerAutoRefresh, fpServerCalculated, fpSize, fpVisible,
    fpCount
};

const char *const kFieldPropNames[fpCount] = {
    "Alignment", "BlobType", "BusinessClassID", "Calculated", "CustomAttributes", "DataType",
    "DecimalPrecision", "DecimalScale", "DefaultValue", "Description", "DictionaryEntry", "DisplayFormat",
    "DisplayLabel", "DisplayWidth", "EditFormat", "EditMask", "Expression", "GeneratorName", "InPrimaryKey",
    "KeyFields", "LogChanges", "Lookup", "LookupCache", "LookupKeyFields", "LookupResultField", "LookupSource",
    "Name", "ReadOnly", "RegExpression", "Required", "ServerAutoRefresh", "ServerCalculated", "Size", "Visible",
};

enum TParamProp {
    ppAsString, ppBlobType, ppDataType, ppDecimalPrecision, ppDecimalScale, ppDescription, ppGeneratorName,
    ppName, ppParamType, ppSize, ppValue, ppCount
};

const char *const kParamPropNames[ppCount] = {
    "AsString", "BlobType", "DataType", "DecimalPrecision", "DecimalScale", "Description", "GeneratorName",
    "Name", "ParamType", "Size", "Value",
};

template <int N>
const QHash<QString, int> &PropIndex(const char *const (&names)[N])
{
    static const QHash<QString, int> index = [&] {
        QHash<QString, int> h;
        for (int i = 0; i < N; ++i)
            h.insert(QLatin1String(names[i]), i);
        return h;
    }();
    return index;
}

QString BoolText(bool v)
{
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

bool TextToBool(const QString &text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

[[noreturn]] void InvalidEnumValue(const QString &value, const char *typeName)
{
    throw EDAException(QStringLiteral("Requested value '%1' of \"%2\" type is invalid.")
                           .arg(value, QLatin1String(typeName)));
}

TDADataType ParseDataType(const QString &v)
{
    TDADataType t;
    if (!DataTypeFromName(v, t))
        InvalidEnumValue(v, "TDADataType");
    return t;
}

TDABlobType ParseBlobType(const QString &v)
{
    TDABlobType t;
    if (!BlobTypeFromName(v, t))
        InvalidEnumValue(v, "TDABlobType");
    return t;
}


QString JoinLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

void ApplyFieldProperty(TDAField &f, int prop, const QString &v)
{
    switch (prop) {
    case fpAlignment: {
        TAlignment a;
        if (!AlignmentFromName(v, a))
            InvalidEnumValue(v, "TAlignment");
        f.SetAlignment(a);
        break;
    }
    case fpBlobType: f.SetBlobType(ParseBlobType(v)); break;
    case fpBusinessClassID: f.SetBusinessClassID(v); break;
    case fpCalculated: f.SetCalculated(TextToBool(v)); break;
    case fpCustomAttributes: f.SetCustomAttributes(SplitLines(v)); break;
    case fpDataType: f.SetDataType(ParseDataType(v)); break;
    case fpDecimalPrecision: f.SetDecimalPrecision(StrToInt(v)); break;
    case fpDecimalScale: f.SetDecimalScale(StrToInt(v)); break;
    case fpDefaultValue: f.SetDefaultValue(v); break;
    case fpDescription: f.SetDescription(v); break;
    case fpDictionaryEntry: f.SetDictionaryEntry(v); break;
    case fpDisplayFormat: f.SetDisplayFormat(v); break;
    case fpDisplayLabel: f.SetDisplayLabel(v); break;
    case fpDisplayWidth: f.SetDisplayWidth(StrToInt(v)); break;
    case fpEditFormat: f.SetEditFormat(v); break;
    case fpEditMask: f.SetEditMask(v); break;
    case fpExpression: f.SetExpression(v); break;
    case fpGeneratorName: f.SetGeneratorName(v); break;
    case fpInPrimaryKey: f.SetInPrimaryKey(TextToBool(v)); break;
    case fpKeyFields: f.SetKeyFields(v); break;
    case fpLogChanges: f.SetLogChanges(TextToBool(v)); break;
    case fpLookup: f.SetLookup(TextToBool(v)); break;
    case fpLookupCache: f.SetLookupCache(TextToBool(v)); break;
    case fpLookupKeyFields: f.SetLookupKeyFields(v); break;
    case fpLookupResultField: f.SetLookupResultField(v); break;
    case fpLookupSource: break; // never applied
    case fpName: f.SetName(v); break;
    case fpReadOnly: f.SetReadOnly(TextToBool(v)); break;
    case fpRegExpression: f.SetRegExpression(v); break;
    case fpRequired: f.SetRequired(TextToBool(v)); break;
    case fpServerAutoRefresh: f.SetServerAutoRefresh(TextToBool(v)); break;
    case fpServerCalculated: f.SetServerCalculated(TextToBool(v)); break;
    case fpSize: f.SetSize(StrToInt(v)); break;
    case fpVisible: f.SetVisible(TextToBool(v)); break;
    default: break;
    }
}

void ApplyParamProperty(TDAParam &p, int prop, const QString &v)
{
    switch (prop) {
    case ppAsString: break; // the value comes with "Value"
    case ppBlobType: p.SetBlobType(ParseBlobType(v)); break;
    case ppDataType: p.SetDataType(ParseDataType(v)); break;
    case ppDecimalPrecision: p.SetDecimalPrecision(StrToInt(v)); break;
    case ppDecimalScale: p.SetDecimalScale(StrToInt(v)); break;
    case ppDescription: p.SetDescription(v); break;
    case ppGeneratorName: p.SetGeneratorName(v); break;
    case ppName: p.SetName(v); break;
    case ppParamType: {
        TDAParamType t;
        if (!ParamTypeFromName(v, t))
            InvalidEnumValue(v, "TDAParamType");
        p.SetParamType(t);
        break;
    }
    case ppSize: p.SetSize(StrToInt(v)); break;
    default: break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Field properties

std::vector<TDAFieldSchemaProperty> FieldSchemaProperties(const TDAField &f)
{
    std::vector<TDAFieldSchemaProperty> props;
    props.reserve(fpCount);
    auto add = [&](int i, const QString &v) { props.push_back({kFieldPropNames[i], v}); };
    add(fpAlignment, AlignmentName(f.Alignment()));
    add(fpBlobType, BlobTypeName(f.BlobType()));
    add(fpBusinessClassID, f.BusinessClassID());
    add(fpCalculated, BoolText(f.Calculated()));
    add(fpCustomAttributes, JoinLines(f.CustomAttributes()));
    add(fpDataType, DataTypeName(f.DataType()));
    add(fpDecimalPrecision, QString::number(f.DecimalPrecision()));
    add(fpDecimalScale, QString::number(f.DecimalScale()));
    add(fpDefaultValue, f.DefaultValue());
    add(fpDescription, f.Description());
    add(fpDictionaryEntry, f.DictionaryEntry());
    add(fpDisplayFormat, f.DisplayFormat());
    add(fpDisplayLabel, f.DisplayLabel());
    add(fpDisplayWidth, QString::number(f.DisplayWidth()));
    add(fpEditFormat, f.EditFormat());
    add(fpEditMask, f.EditMask());
    add(fpExpression, f.Expression());
    add(fpGeneratorName, f.GeneratorName());
    add(fpInPrimaryKey, BoolText(f.InPrimaryKey()));
    add(fpKeyFields, f.KeyFields());
    add(fpLogChanges, BoolText(f.LogChanges()));
    add(fpLookup, BoolText(f.Lookup()));
    add(fpLookupCache, BoolText(f.LookupCache()));
    add(fpLookupKeyFields, f.LookupKeyFields());
    add(fpLookupResultField, f.LookupResultField());
    add(fpLookupSource, QString());
    add(fpName, f.Name());
    add(fpReadOnly, BoolText(f.ReadOnly()));
    add(fpRegExpression, f.RegExpression());
    add(fpRequired, BoolText(f.Required()));
    add(fpServerAutoRefresh, BoolText(f.ServerAutoRefresh()));
    add(fpServerCalculated, BoolText(f.ServerCalculated()));
    add(fpSize, QString::number(f.Size()));
    add(fpVisible, BoolText(f.Visible()));
    return props;
}

bool IsTextSchemaProperty(const char *name)
{
    static const QHash<QString, int> &index = PropIndex(kFieldPropNames);
    switch (index.value(QLatin1String(name), -1)) {
    case fpBusinessClassID:
    case fpCustomAttributes:
    case fpDefaultValue:
    case fpDescription:
    case fpDictionaryEntry:
    case fpDisplayFormat:
    case fpDisplayLabel:
    case fpEditFormat:
    case fpEditMask:
    case fpExpression:
    case fpGeneratorName:
    case fpKeyFields:
    case fpLookupKeyFields:
    case fpLookupResultField:
    case fpLookupSource:
    case fpName:
    case fpRegExpression: return true;
    default: return false;
    }
}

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
        m_out.I32(0);
        m_out.Flush();
        return;
    }

    m_start = dev->isSequential() ? 0 : dev->pos();
    m_bytes.Load(dev);
    if (m_bytes.Size() - m_start < 8 || std::memcmp(m_bytes.Data() + m_start, kSignature, 8) != 0) {
        m_bytes.Release();
        throw EDAException(QStringLiteral("Incompatible binary2 adapter stream"));
    }
    try {
        m_cur = TBin2Cursor(m_bytes.Data(), m_bytes.Size(), m_start + 8);
        m_infoIntOffset = m_cur.I32();
        const qint64 r = m_cur.Pos();
        if (m_infoIntOffset >= r) {
            m_cur.Seek(m_infoIntOffset);
            const int32_t count = m_cur.Count(kMinDirEntry);
            for (int32_t i = 0; i < count; ++i) {
                const int32_t kind = m_cur.I32();
                const QString name = m_cur.Text();
                const int32_t offset = m_cur.I32();
                if (kind == etDataset)
                    RegisterDataset(name, offset);
                else
                    RegisterDelta(name, offset, kind);
            }
            m_cur.Seek(r);
        }
        if (!dev->isSequential())
            dev->seek(r);
    } catch (...) {
        m_bytes.Release();
        throw;
    }
}

void TDABin2DataStreamer::CompleteStream()
{
    if (AdapterInitialization() != aiWrite) {
        m_bytes.Release();
        m_cur = TBin2Cursor();
        return;
    }
    struct Stop {
        TBin2Writer *w;
        ~Stop() { w->Stop(); }
    } stop{&m_out};

    const qint64 d = m_out.Pos();
    const TDAElementList &datasets = DatasetNames();
    const TDAElementList &deltas = DeltaNames();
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
    m_out.Patch32(m_infoIntOffset, TBin2Writer::Position(d));

    // Nothing of an older, longer stream may stay behind the directory.
    QIODevice *dev = Data();
    const qint64 end = m_out.Pos();
    if (auto *buffer = qobject_cast<QBuffer *>(dev)) {
        if (buffer->buffer().size() > end)
            buffer->buffer().truncate(end);
    } else if (auto *file = qobject_cast<QFileDevice *>(dev)) {
        if (file->size() > end && !file->resize(end))
            RaiseStreamWriteError();
    }
    if (!dev->isSequential())
        dev->seek(m_infoIntOffset + 4);
}

void TDABin2DataStreamer::SeekDataset(const QString &datasetName)
{
    const int index = GetDatasetIndex(datasetName);
    m_cur.Seek(DatasetInfo(index).Offset);
}

// --- schema -------------------------------------------------------------------

void TDABin2DataStreamer::WriteSchemaBlock(TDADataTable *table, const std::vector<int> &fieldIndexes)
{
    const TDAFieldCollection &fields = table->Fields();
    m_out.I32(int32_t(fieldIndexes.size()));
    m_out.I32(fpCount);
    for (int i : fieldIndexes) {
        for (const TDAFieldSchemaProperty &p : FieldSchemaProperties(*fields.Fields(i))) {
            m_out.Name(QLatin1String(p.Name), *m_codePage);
            m_out.Text(p.Value);
        }
    }
    TDAParamCollection &params = table->Params();
    m_out.I32(params.Count());
    m_out.I32(ppCount);
    for (int i = 0; i < params.Count(); ++i) {
        const TDAParam &p = *params.Params(i);
        auto name = [&](int prop) { m_out.Name(QLatin1String(kParamPropNames[prop]), *m_codePage); };
        name(ppAsString);
        m_out.Text(p.AsString());
        name(ppBlobType);
        m_out.Text(BlobTypeName(p.BlobType()));
        name(ppDataType);
        m_out.Text(DataTypeName(p.DataType()));
        name(ppDecimalPrecision);
        m_out.Text(QString::number(p.DecimalPrecision()));
        name(ppDecimalScale);
        m_out.Text(QString::number(p.DecimalScale()));
        name(ppDescription);
        m_out.Text(p.Description());
        name(ppGeneratorName);
        m_out.Text(p.GeneratorName());
        name(ppName);
        m_out.Text(p.Name());
        name(ppParamType);
        m_out.Text(ParamTypeName(p.ParamType()));
        name(ppSize);
        m_out.Text(QString::number(p.Size()));
        name(ppValue);
        const Value v = p.GetValue();
        if (p.DataType() == datBlob) {
            const QByteArray bytes = BlobValueBytes(v);
            m_out.I32(int32_t(bytes.size()));
            m_out.Bytes(bytes.constData(), bytes.size());
        } else if (v.IsNull()) {
            m_out.I32(-1);
        } else {
            m_out.Text(VarToStr(v));
        }
    }
}

void TDABin2DataStreamer::ReadSchemaBlock(TDAFieldCollection &fields, TDAParamCollection &params)
{
    const QHash<QString, int> &fieldIndex = PropIndex(kFieldPropNames);
    const QHash<QString, int> &paramIndex = PropIndex(kParamPropNames);

    const int32_t fieldCount = m_cur.Count(0);
    const qint64 perFieldAt = m_cur.Pos();
    const int32_t perField = m_cur.Count(0);
    m_cur.CheckCount(perFieldAt, int64_t(fieldCount) * perField, kMinPair);
    for (int32_t i = 0; i < fieldCount; ++i) {
        TDAField *f = fields.Add();
        for (int32_t k = 0; k < perField; ++k) {
            const QString name = m_cur.Name(*m_codePage);
            const QString value = m_cur.Text();
            const int prop = fieldIndex.value(name, -1);
            if (prop >= 0)
                ApplyFieldProperty(*f, prop, value);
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
            const int prop = paramIndex.value(name, -1);
            if (prop != ppValue) {
                const QString value = m_cur.Text();
                if (prop >= 0)
                    ApplyParamProperty(*p, prop, value);
                continue;
            }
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

void TDABin2DataStreamer::SkipSchemaBlock()
{
    TDAFieldCollection fields;
    TDAParamCollection params;
    ReadSchemaBlock(fields, params);
}

bool TDABin2DataStreamer::ReadDatasetSchema(const QString &datasetName, TDAFieldCollection &fields,
                                            TDAParamCollection &params)
{
    CheckRead();
    SeekDataset(datasetName);
    const bool hasSchema = m_cur.U8() != 0;
    m_cur.I32();
    if (!hasSchema)
        return false;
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
    if (rowBlock > 0)
        m_cur.Seek(rowBlock);
    qint64 at;
    layout.Fields = ReadStoredFieldList(layout.RowCount, at);
    return layout;
}

// --- dataset entries -------------------------------------------------------------

void TDABin2DataStreamer::WriteTableIntoBriefcase(TDADataTable *table)
{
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
    try {
        std::unique_ptr<TDADataForAppend> state = BeginDatasetEntry(source, nullptr, options, fieldNames, maxRows);
        if (options.testFlag(woRows))
            AppendDatasetRows(source, *state, 0);
        return CloseDatasetEntry(std::move(state));
    } catch (...) {
        // The entry leaves the directory and its bytes are overwritten by
        // what follows, so a finalized stream holds only whole entries.
        if (DatasetCount() > registered)
            UnregisterLastDataset();
        try {
            m_out.Rollback(entry);
        } catch (...) {
        }
        throw;
    }
}

std::unique_ptr<TDADataForAppend> TDABin2DataStreamer::BeginDatasetEntry(TDADataTable *source, TDADataTable *schema,
                                                                          TDAWriteOptions options,
                                                                          const QStringList &fieldNames, int maxRows)
{
    TDADataTable *table = schema ? schema : source;
    const TDAFieldCollection &fields = table->Fields();
    std::vector<int> indexes;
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

    const bool withSchema = options.testFlag(woSchema) || !fieldNames.isEmpty();
    m_out.Flag(withSchema);
    m_out.I32(0);
    if (withSchema) {
        WriteSchemaBlock(table, indexes);
        m_out.Patch32(state->EntryPosition + 1, TBin2Writer::Position(m_out.Pos()));
    }
    if (!options.testFlag(woRows)) {
        m_out.I32(-1);
        state->CountOfRecordsPosition = -1;
        return state;
    }
    for (int i : indexes) {
        const TDAField *f = fields.Fields(i);
        if (f->IsDataField()) {
            state->RealFields.push_back(i);
            state->FieldsInfo.push_back({f->Name(), f->DataType(), f->Size()});
        }
    }
    state->CountOfRecordsPosition = m_out.Pos();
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
