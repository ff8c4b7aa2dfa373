// Delta entries: a table's logged changes with their old and new values.

#include "uDABin2DataStreamer.h"
#include "uDABin2DataStreamerValues.h"

#include "uDADelta.h"
#include "uDAExceptions.h"

#include "RtlScope.h"

#include <algorithm>

// Writes and reads one delta entry: the logged fields with their types, the key names, then each
// change with its old and new values. Each value list starts with a bitmap, one bit per logged
// field, followed by just the values whose bit is set. Writing decides which values are needed,
// leaving out unchanged non-key ones in a reduced delta; reading mirrors the layout step by step
// and places the values by field name, so the destination may log its fields in another order. The
// two methods have to change together, as nothing in the entry describes its layout.
void TDABin2DataStreamer::WriteDeltaEntry(IDADelta *delta)
{
    const qint64 entry = m_out.Pos();
    RegisterDelta(delta->LogicalName(), TBin2Writer::Position(entry));
    // on failure, as for a dataset entry: out of the directory and overwritten
    const TScopeFailure dropEntry([&] {
        // No count check is needed, since the guard is created after RegisterDelta has run and the
        // last delta is therefore this one.
        UnregisterLastDelta();
        m_out.Rollback(entry);
    });
    const int count = delta->Count();
    const int n = delta->LoggedFieldCount();
    const QStringList keys = delta->KeyFieldNames();
    m_out.I32(count);
    m_out.I32(n);
    std::vector<TDADataType> types(static_cast<size_t>(n));
    std::vector<uint8_t> isKey(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        types[size_t(i)] = delta->LoggedFieldType(i);
        m_out.Text(delta->LoggedFieldName(i));
        m_out.U8(uint8_t(types[size_t(i)]));
    }
    m_out.I32(int32_t(keys.size()));
    for (const QString &key : keys) {
        m_out.Text(key);
        // A key that is not among the logged fields is still listed in the stream but marks no
        // value as needed.
        const int i = delta->IndexOfLoggedField(key);
        if (i >= 0)
            isKey[size_t(i)] = 1;
    }
    const bool reduced = SendReducedDelta() || delta->IsReduced();
    // The flag is left out for an empty delta, and ReadDeltaEntry skips it under the same
    // condition.
    if (count != 0)
        m_out.Flag(reduced);
    // The count is stored a second time; the reader compares both and rejects the stream if they
    // differ.
    m_out.I32(count);
    const int sourceTable = delta->IndexOfLoggedField(QStringLiteral("@SourceTable"));
    const int mapSize = (n + 7) / 8;
    std::vector<uint8_t> map(static_cast<size_t>(mapSize));
    std::vector<std::pair<int, Value>> values; // of the list being written
    for (int c = 0; c < count; ++c) {
        const TDADeltaChange *change = delta->Changes(c);
        m_out.I32(change->ChangeType());
        m_out.I32(change->RecID());
        m_out.I32(change->Status());
        m_out.Text(change->Message());
        // All values are kept when the delta is not reduced, when there are no keys to pick out,
        // or when an update changed the @SourceTable field.
        const bool allValues = !reduced || keys.isEmpty() ||
                               (change->ChangeType() == ctUpdate && sourceTable >= 0 &&
                                change->IsFieldChanged(sourceTable));
        for (const bool old : {true, false}) {
            std::fill(map.begin(), map.end(), uint8_t(0));
            values.clear();
            // A change may hold fewer values than there are logged fields; the rest keep a clear
            // bit.
            const int stored = std::min(n, old ? change->OldValueCount() : change->NewValueCount());
            for (int i = 0; i < stored; ++i) {
                Value v = old ? change->OldValue(i) : change->NewValue(i);
                // Null values are never stored, even for changed fields. A clear bit therefore
                // means null or, in a reduced delta, possibly a value left out.
                if (v.IsEmptyOrNull() || !(allValues || isKey[size_t(i)] || change->IsFieldChanged(i)))
                    continue;
                // Field 10 sets bit 2 of byte 1, as 10 >> 3 is 1 and 10 & 7 is 2.
                map[size_t(i >> 3)] |= uint8_t(1u << (i & 7));
                // Collected first because the complete map has to precede the values.
                values.emplace_back(i, std::move(v));
            }
            m_out.Bytes(reinterpret_cast<const char *>(map.data()), mapSize);
            for (const auto &[i, v] : values)
                EncodeStreamValue(m_out, types[size_t(i)], v, *m_codePage);
        }
    }
    m_out.Flush();
}

void TDABin2DataStreamer::ReadDeltaEntry(const QString &deltaName, IDADelta *destination)
{
    const int index = GetDeltaIndex(deltaName);
    m_cur.Seek(DeltaInfo(index).Offset);

    const qint64 countAt = m_cur.Pos();
    const int32_t count = m_cur.I32();
    if (count < 0)
        RaiseCorruptStream(countAt);
    const int32_t n = m_cur.Count(5); // name and type byte
    QStringList names;
    std::vector<TDADataType> types(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        names.append(m_cur.Text());
        const qint64 typeAt = m_cur.Pos();
        const uint8_t type = m_cur.U8();
        if (type >= DADataTypeCount)
            RaiseCorruptStream(typeAt);
        types[size_t(i)] = TDADataType(type);
    }
    const int32_t k = m_cur.Count(4);
    QStringList keys;
    for (int32_t i = 0; i < k; ++i)
        keys.append(m_cur.Text());
    bool reduced = false;
    if (count != 0)
        reduced = m_cur.U8() != 0;
    const qint64 againAt = m_cur.Pos();
    if (m_cur.I32() != count)
        RaiseCorruptStream(againAt);
    const int mapSize = (n + 7) / 8;
    // kind, RecID, status, message count and the two maps
    m_cur.CheckCount(countAt, count, 16 + 2 * qint64(mapSize));

    // Only a destination with neither changes nor logged fields takes over the stored structure;
    // any other keeps its own.
    if (destination->Count() == 0 && destination->LoggedFieldCount() == 0)
        destination->SetStructure(names, types, keys);
    std::vector<int> target(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        target[size_t(i)] = destination->IndexOfLoggedField(names[i]);
    m_hasReducedDelta = reduced;
    destination->SetReduced(reduced);

    for (int32_t c = 0; c < count; ++c) {
        const qint64 kindAt = m_cur.Pos();
        const int32_t kind = m_cur.I32();
        // Checked before the cast below, so no value outside the enumeration reaches the
        // destination.
        if (kind < ctInsert || kind > ctDelete)
            RaiseCorruptStream(kindAt);
        const int32_t recId = m_cur.I32();
        const qint64 statusAt = m_cur.Pos();
        const int32_t status = m_cur.I32();
        if (status < csPending || status > csFailed)
            RaiseCorruptStream(statusAt);
        const QString message = m_cur.Text();
        TDADeltaChange *change =
            destination->Add(recId, TDAChangeType(kind), TDAChangeStatus(status), message);
        for (const bool old : {true, false}) {
            const auto *map = reinterpret_cast<const uint8_t *>(m_cur.Take(mapSize));
            const int stored = old ? change->OldValueCount() : change->NewValueCount();
            for (int32_t i = 0; i < n; ++i) {
                if (!((map[i >> 3] >> (i & 7)) & 1u))
                    continue;
                // Decoded even if the destination lacks the field, because only decoding moves the
                // cursor past the value. The result is then dropped.
                Value v = DecodeStreamValue(m_cur, types[size_t(i)], *m_codePage);
                const int t = target[size_t(i)];
                if (t < 0 || t >= stored)
                    continue;
                if (old)
                    change->SetOldValue(t, v);
                else
                    change->SetNewValue(t, v);
            }
        }
    }
}
