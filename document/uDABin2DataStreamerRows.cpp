// Rows of a dataset entry: the stored field list, the check of the stored
// fields against a destination table, and the values of every data type.

#include "uDABin2DataStreamer.h"
#include "uDABin2DataStreamerValues.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"
#include "uDAExceptions.h"
#include "uDAMemDataTable.h"

#include <algorithm>
#include <bit>

namespace {

// Loads a stored row block into a table and writes a table's rows in the same layout: per row a
// bitmap of nulls, then the values that are not null, in stored field order. Loading first matches
// the stored fields with the destination's by name and raises one error listing the mismatches,
// before a row is read. Rows then go into a batch committed at the end or, in append mode, one by
// one through a key look-up that edits or appends. Both ways share the target list, which maps a
// stored field to its destination index, or to -1 for a value to be dropped.
QString FormatMismatch(const QString &report)
{
    return QStringLiteral("Format of the data in the stream doesn't match the destination table format.\r\n\r\n") +
           report;
}

// Clears the read-only flags of a table's fields and restores them.
class TReadOnlyFlags {
public:
    // Remembers just the fields it changes, so a field that was writable before stays so
    // afterwards.
    explicit TReadOnlyFlags(TDADataTable &table)
    {
        for (TDAField *f : table.Fields()) {
            if (f->ReadOnly()) {
                m_fields.push_back(f);
                f->SetReadOnly(false);
            }
        }
    }
    ~TReadOnlyFlags()
    {
        for (TDAField *f : m_fields) {
            // A destructor that lets an exception out ends the program, and it may run while
            // another exception is under way; a failure on one field also must not keep the others
            // from being restored.
            try {
                f->SetReadOnly(true);
            } catch (...) {
            }
        }
    }
    TReadOnlyFlags(const TReadOnlyFlags &) = delete;
    TReadOnlyFlags &operator=(const TReadOnlyFlags &) = delete;

private:
    std::vector<TDAField *> m_fields;
};

// The texts of one stored column, decoded once each: a column that repeats
// its texts (units, classification codes, flags, descriptions used again)
// then holds one shared copy of each instead of one per row. A column whose
// texts are mostly new (GUIDs, codes) stops looking after a while, so it pays
// little more than the plain decoding.
class TTextInterner {
public:
    // The table is sized from the block's rows (twice them, 16 to 4096
    // slots): a block of a few rows does not pay for a large one.
    explicit TTextInterner(int32_t rowCount)
        : m_slotCount(std::clamp(std::bit_ceil(size_t(std::max(rowCount, 1)) * 2), kMinSlots, kSlots))
    {
    }

    // Looks the raw bytes up before decoding them, so a repeated text costs a hash and a
    // comparison instead of a new string. Texts over kMaxLength skip the table.
    QString Decode(const char *p, int32_t n, const TCodePage &codePage)
    {
        if (!m_active || n > kMaxLength)
            return codePage.Decode(p, n);
        if (m_slots.empty())
            m_slots.resize(m_slotCount);
        // Works as a modulo only because the slot count is a power of two: 100 rows ask for 200
        // slots and get 256, and both clamp limits are powers of two as well.
        const size_t mask = m_slotCount - 1;
        const size_t hash = qHashBits(p, size_t(n));
        size_t i = hash & mask;
        // Linear probing up to a free slot, which a null Text marks. The search ends because at
        // most half of the slots are ever filled.
        for (; !m_slots[i].Text.isNull(); i = (i + 1) & mask) {
            const TSlot &slot = m_slots[i];
            if (slot.Hash == hash && Equal(slot.Text, p, n, codePage)) {
                ++m_hits;
                return slot.Text;
            }
        }
        QString text = codePage.Decode(p, n);
        // Once half full, the table takes no new texts, but those already in it are still found.
        // With 16 slots that is 8 texts.
        if (size_t(m_used) < m_slotCount / 2) {
            m_slots[i] = TSlot{hash, text};
            ++m_used;
        }
        // Decided once, at the 1024th miss: with fewer than 1024 hits by then the column is
        // decoded plainly from here on, otherwise the look-ups stay on for the rest of the block.
        if (++m_misses == kTrial && m_hits < kTrial)
            m_active = false; // mostly new texts: not worth the look-ups
        return text;
    }

private:
    static constexpr int32_t kMaxLength = 4096;
    static constexpr size_t kSlots = 4096;
    static constexpr size_t kMinSlots = 16;
    static constexpr int kTrial = 1024;
    struct TSlot {
        size_t Hash = 0;
        QString Text;
    };
    // Compares byte by byte through the code page without building a string. This relies on one
    // byte giving one character, which is also why differing lengths settle it at once.
    static bool Equal(const QString &text, const char *p, int32_t n, const TCodePage &codePage)
    {
        if (text.size() != n)
            return false;
        const QChar *chars = text.constData();
        for (int32_t k = 0; k < n; ++k)
            if (chars[k] != codePage.DecodeByte(uchar(p[k])))
                return false;
        return true;
    }

    size_t m_slotCount; // a power of two
    std::vector<TSlot> m_slots; // open addressing, allocated on first use
    int m_used = 0;
    int m_hits = 0;
    int m_misses = 0;
    bool m_active = true;
};

// Decoded values go straight into a batch cell.
struct TBatchSink {
    TDABatch &Batch;
    int Field;
    TTextInterner *Texts;
    // Takes the undecoded bytes, so that the column's interner can look them up before a QString
    // exists.
    void SingleByteText(const char *p, int32_t n, const TCodePage &codePage)
    {
        Batch.SetString(Field, Texts->Decode(p, n, codePage));
    }
    void Int(int64_t v) { Batch.SetInt(Field, v); }
    void UInt64(uint64_t v) { Batch.SetUInt64(Field, v); }
    void Double(double v) { Batch.SetDouble(Field, v); }
    void Date(double v) { Batch.SetDouble(Field, v); }
    void Single(float v) { Batch.SetSingle(Field, v); }
    void Currency(int64_t v) { Batch.SetCurrencyScaled(Field, v); }
    void Bool(bool v) { Batch.SetBool(Field, v); }
    void String(QString &&v) { Batch.SetString(Field, std::move(v)); }
    void Bytes(QByteArray &&v) { Batch.SetBytes(Field, std::move(v)); }
    void Decimal(const TDecimal16 &v) { Batch.SetDecimal(Field, v); }
    void Empty() { Batch.SetEmpty(Field); }
};

// Discards the values of a stored field that has no place in the destination. They must still be
// decoded, since that is what moves the cursor on to the next value.
struct TDropSink {
    void Int(int64_t) {}
    void UInt64(uint64_t) {}
    void Double(double) {}
    void Date(double) {}
    void Single(float) {}
    void Currency(int64_t) {}
    void Bool(bool) {}
    void String(QString &&) {}
    void Bytes(QByteArray &&) {}
    void Decimal(const TDecimal16 &) {}
    void Empty() {}
};

} // namespace

void TDABin2DataStreamer::ReadRowBlock(TDADataTable *destination, const QString &datasetName, bool appendMode)
{
    int32_t rowCount;
    qint64 rowCountPos;
    const std::vector<TDASmallFieldInfo> stored = ReadStoredFieldList(rowCount, rowCountPos);
    // -1 says that the rows were not written, so the destination is not even opened.
    if (rowCount == -1)
        return;
    if (!destination->Active())
        destination->Open();
    TDAControlsGuard hold(*destination);

    // Match the stored fields with the destination's fields by name.
    const int m = int(stored.size());
    std::vector<TDAField *> matched(size_t(m), nullptr);
    QString report;
    int notFound = 0;
    for (int j = 0; j < m; ++j) {
        matched[size_t(j)] = destination->FindField(stored[size_t(j)].Name);
        if (matched[size_t(j)])
            continue;
        // Five missing names are listed; the sixth is replaced by the skip line and ends the
        // search. The entries left null by the break are never used, because the report is then
        // not empty and raises the error.
        if (++notFound == 6) {
            report += QLatin1String("<skip>\r\n");
            break;
        }
        report += QStringLiteral("The %1 field isn't found.\r\n").arg(stored[size_t(j)].Name);
    }
    if (!report.isEmpty())
        throw EDAException(FormatMismatch(report));

    int walked = 0;
    for (TDAField *f : destination->Fields()) {
        if (!f->IsDataField())
            continue;
        // The loop over the data fields serves to count them; what is compared is the stored field
        // at that position with its match by name. The stored order may therefore differ from the
        // table's: B, A loads into A, B.
        if (walked < m) {
            const TDASmallFieldInfo &s = stored[size_t(walked)];
            const TDAField *d = matched[size_t(walked)];
            if (d->DataType() != s.Datatype) {
                report += QStringLiteral("Data type mismatch for column '%1.%2': %3 expected but %4 found in stream.\r\n")
                              .arg(datasetName, d->Name(), DataTypeName(d->DataType()), DataTypeName(s.Datatype));
            } else if (d->Size() != s.Size) {
                report += QStringLiteral("Size mismatch for column '%1.%2': %3 expected but %4 found in stream.\r\n")
                              .arg(datasetName, d->Name())
                              .arg(d->Size())
                              .arg(s.Size);
            }
        } else {
            // One line per surplus data field. With 3 data fields and 2 stored ones, this adds one
            // line and the check after the loop another, saying 3 expected but 2 found.
            report += QLatin1String("Fields count mismatch\r\n");
        }
        ++walked;
    }
    if (walked != m)
        report += QStringLiteral("Fields count mismatch: %1 expected but %2 found in the stream\r\n").arg(walked).arg(m);
    if (!report.isEmpty())
        throw EDAException(FormatMismatch(report));

    // Lives until the method returns or throws, so it covers the append mode as well as the batch.
    TReadOnlyFlags readOnly(*destination);
    // A stored field that names a calculated or lookup field is read and dropped.
    std::vector<int> target(static_cast<size_t>(m));
    for (int j = 0; j < m; ++j)
        target[size_t(j)] = matched[size_t(j)]->IsDataField() ? matched[size_t(j)]->Index() : -1;
    // One bit per stored field, rounded up to whole bytes: 10 fields take 2 bytes.
    const int mapSize = (m + 7) / 8;

    if (appendMode) {
        ReadRowsKeyed(destination, stored, target, rowCount);
        return;
    }

    TDABatch batch(*destination);
    batch.Reserve(rowCount);
    // One interner per stored column. The copies made here are cheap, as the slots are allocated
    // at a column's first look-up.
    std::vector<TTextInterner> texts(static_cast<size_t>(m), TTextInterner(rowCount));
    for (int32_t r = 0; r < rowCount; ++r) {
        const auto *map = reinterpret_cast<const uint8_t *>(m_cur.Take(mapSize));
        batch.AddRow();
        for (int j = 0; j < m; ++j) {
            // A set bit means null, and no bytes follow for that field. Field 10 is bit 2 of byte
            // 1.
            if ((map[j >> 3] >> (j & 7)) & 1u)
                continue;
            const int field = target[size_t(j)];
            if (field >= 0)
                DecodeStreamValue(m_cur, stored[size_t(j)].Datatype, *m_codePage,
                                  TBatchSink{batch, field, &texts[size_t(j)]});
            else
                DecodeStreamValue(m_cur, stored[size_t(j)].Datatype, *m_codePage, TDropSink{});
        }
    }
    // Reached only after the last row was read: a truncated block raises its error before the
    // commit.
    batch.Commit();
}

void TDABin2DataStreamer::ReadRowsKeyed(TDADataTable *destination, const std::vector<TDASmallFieldInfo> &stored,
                                        const std::vector<int> &target, int32_t rowCount)
{
    // The key: the primary-key fields, else the first auto-increment field.
    QList<TDAField *> keys;
    for (TDAField *f : destination->Fields())
        if (f->InPrimaryKey())
            keys.append(f);
    if (keys.isEmpty()) {
        for (TDAField *f : destination->Fields()) {
            if (f->DataType() == datAutoInc || f->DataType() == datLargeAutoInc) {
                keys.append(f);
                break;
            }
        }
    }
    QStringList keyNames;
    for (TDAField *f : keys)
        keyNames.append(f->Name());
    const QString keyFields = keyNames.join(u';');

    const int m = int(stored.size());
    const int mapSize = (m + 7) / 8;
    const int fieldCount = destination->FieldCount();
    std::vector<Value> row(static_cast<size_t>(fieldCount));
    // Tells a field stored as null from one that is not in the stream: the first is set to null in
    // the destination, the second is not touched, so an edited row keeps its value there.
    std::vector<uint8_t> present(static_cast<size_t>(fieldCount));
    for (int32_t r = 0; r < rowCount; ++r) {
        std::fill(row.begin(), row.end(), Value::Null());
        std::fill(present.begin(), present.end(), 0);
        const auto *map = reinterpret_cast<const uint8_t *>(m_cur.Take(mapSize));
        for (int j = 0; j < m; ++j) {
            const int field = target[size_t(j)];
            // Marked before the null test, as a null from the stream has to be assigned too.
            if (field >= 0)
                present[size_t(field)] = 1;
            if ((map[j >> 3] >> (j & 7)) & 1u)
                continue;
            Value v = DecodeStreamValue(m_cur, stored[size_t(j)].Datatype, *m_codePage);
            if (field >= 0)
                row[size_t(field)] = std::move(v);
        }
        std::vector<Value> keyValues;
        for (TDAField *f : keys)
            keyValues.push_back(row[size_t(f->Index())]);
        const bool found = destination->Locate(
            keyFields, keyValues.size() == 1 ? keyValues.front() : Value::FromArray(0, keyValues));
        if (found)
            destination->Edit();
        else
            destination->Append();
        try {
            for (int i = 0; i < fieldCount; ++i)
                if (present[size_t(i)])
                    destination->Field(i)->SetAsVariant(row[size_t(i)]);
            destination->Post();
        } catch (...) {
            // Leaves the edit or append begun for this row before the error goes on. Rows posted
            // earlier are not undone here.
            destination->Cancel();
            throw;
        }
    }
}

// Writes the rows from the source's current record on and returns how many this call wrote. The
// count in state runs on over calls, so MaxRowCount limits their sum: with a limit of 100 and 95
// already counted, at most 5 more are written.
int TDABin2DataStreamer::WriteRowsThroughFields(TDADataTable *source, TDADataForAppendBin2 &state)
{
    if (!source->Active())
        source->Open();
    const int m = int(state.FieldsInfo.size());
    std::vector<TDAField *> fields(size_t(m), nullptr);
    for (int j = 0; j < m; ++j) {
        // The schema table is addressed by its recorded field indexes, another source by name. A
        // name the source lacks gives a null pointer, and its values are written as nulls.
        fields[size_t(j)] = source == state.TableSchema
                                ? source->Field(state.RealFields[size_t(j)])
                                : source->FindField(state.FieldsInfo[size_t(j)].Name);
    }
    const int mapSize = (m + 7) / 8;
    std::vector<uint8_t> map(static_cast<size_t>(mapSize));
    std::vector<Value> values(static_cast<size_t>(m));

    const int total = source->RecordCount();
    int written = 0;
    // RecNo counts from 1 and pos from 0, so record 3 starts at pos 2; max keeps a RecNo of 0 from
    // giving -1.
    for (int pos = std::max(source->RecNo() - 1, 0); pos < total; ++pos) {
        if (state.MaxRowCount >= 0 && state.RecordCount >= state.MaxRowCount)
            break;
        TDARowReadGuard at(*source, pos);
        std::fill(map.begin(), map.end(), uint8_t(0));
        // The values are collected before anything is written, because the bitmap precedes them in
        // the stream.
        for (int j = 0; j < m; ++j) {
            TDAField *f = fields[size_t(j)];
            Value &v = values[size_t(j)];
            if (f)
                v = f->AsVariant();
            else
                v = Value::Null();
            if (v.IsNull())
                map[size_t(j >> 3)] |= uint8_t(1u << (j & 7));
        }
        m_out.Bytes(reinterpret_cast<const char *>(map.data()), mapSize);
        for (int j = 0; j < m; ++j) {
            // Encoded by the stored type, not the source field's own, since a reader decodes by
            // the stored field list.
            if (!values[size_t(j)].IsNull())
                EncodeStreamValue(m_out, state.FieldsInfo[size_t(j)].Datatype, values[size_t(j)], *m_codePage);
        }
        ++state.RecordCount;
        ++written;
    }
    return written;
}
