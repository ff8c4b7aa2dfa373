#pragma once
// Internal row storage of the in-memory tables (not part of the public API).
//
// A store holds the rows of one table and of all its clones: one typed column
// per data field (a vector of values plus a null bitmap), per slot the RecID,
// a deleted state, a version and a natural-order rank, a RecID -> slot map,
// the natural order, the change log and hash indexes over column sets.

#include "uDADelta.h"
#include "uDATypes.h"

#include <QString>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TDADataTable;

// Per column of a store: whether a post changed its cell.
using TDAChangedColumns = QVarLengthArray<uint8_t, 64>;
// Per cursor of a store (in Cursors order): a row's visible position, -1 for none.
using TDACursorPositions = QVarLengthArray<int, 4>;

// ---------------------------------------------------------------------------
// Columns

class TDAColumn {
public:
    explicit TDAColumn(TDADataType type) : m_type(type) {}
    virtual ~TDAColumn() = default;

    TDADataType Type() const { return m_type; }
    bool IsNull(int slot) const { return (m_nulls[size_t(slot) >> 6] >> (slot & 63)) & 1u; }
    void SetNullBit(int slot, bool null)
    {
        uint64_t &w = m_nulls[size_t(slot) >> 6];
        const uint64_t bit = uint64_t(1) << (slot & 63);
        w = null ? (w | bit) : (w & ~bit);
    }

    // Grows or shrinks to n cells; new cells are null.
    void Resize(int n);
    int Size() const { return m_size; }
    virtual void Reserve(int n) = 0;

    // The cell as a Value of the column's kind; Null for a null cell.
    virtual Value Get(int slot) const = 0;
    // Stores v, which is non-null and already of the column's kind.
    virtual void SetRaw(int slot, const Value &v) = 0;
    // SetRaw that may take v's payload; v is Null afterwards.
    virtual void TakeRaw(int slot, Value &v)
    {
        SetRaw(slot, v);
        v.SetNull();
    }
    void Set(int slot, const Value &v)
    {
        if (v.IsNull()) {
            Clear(slot);
        } else {
            SetRaw(slot, v);
            SetNullBit(slot, false);
        }
    }
    // Stores v like Set and leaves v Null; a text moves instead of being shared.
    void Take(int slot, Value &v)
    {
        if (v.IsNull()) {
            Clear(slot);
        } else {
            TakeRaw(slot, v);
            SetNullBit(slot, false);
        }
    }
    // Makes the cell null and releases what it holds.
    virtual void Clear(int slot) = 0;
    // Both cells non-null. Text compares by code units, or case-folded.
    virtual int Compare(int a, int b, bool caseInsensitive) const = 0;
    // Cell non-null, v non-null and of the column's kind. partial: a text
    // cell that begins with v counts as equal.
    virtual int CompareValue(int slot, const Value &v, bool caseInsensitive, bool partial) const = 0;
    // Hash of a non-null cell, equal for cells that compare equal exactly.
    virtual uint64_t Hash(int slot) const = 0;
    virtual uint64_t HashValue(const Value &v) const = 0;
    virtual size_t MemoryUsage() const = 0;
    // Fast paths of batch loading; false when the column does not hold that
    // kind (or the value does not fit), and the caller converts.
    virtual bool TrySetInt(int, int64_t) { return false; }
    virtual bool TrySetDouble(int, double) { return false; }
    virtual bool TrySetString(int, QString &&) { return false; }
    // An order-preserving 64-bit key of the cell, nulls lowest; false when
    // the column has none (text, blobs...) or the value cannot be keyed.
    virtual bool EncodeKey(int, int64_t &) const { return false; }
    // The integer of a non-null cell, or of a non-null value of the column's
    // kind, as 64 bits (equal cells give equal bits); false when the column
    // holds no integers. Hash indexes keep neighbouring integers in
    // neighbouring buckets with it.
    virtual bool IntegerOfCell(int, uint64_t &) const { return false; }
    virtual bool IntegerOfValue(const Value &, uint64_t &) const { return false; }

    // Full comparison with nulls first.
    int CompareCells(int a, int b, bool caseInsensitive) const
    {
        const bool na = IsNull(a), nb = IsNull(b);
        if (na || nb)
            return na == nb ? 0 : (na ? -1 : 1);
        return Compare(a, b, caseInsensitive);
    }
    int CompareCellValue(int slot, const Value &v, bool caseInsensitive, bool partial = false) const
    {
        const bool na = IsNull(slot), nb = v.IsNull();
        if (na || nb)
            return na == nb ? 0 : (na ? -1 : 1);
        return CompareValue(slot, v, caseInsensitive, partial);
    }
    uint64_t HashCell(int slot) const { return IsNull(slot) ? 0x9e3779b97f4a7c15ull : Hash(slot); }
    uint64_t HashCellValue(const Value &v) const { return v.IsNull() ? 0x9e3779b97f4a7c15ull : HashValue(v); }

protected:
    virtual void ResizeData(int n) = 0;

    TDADataType m_type;
    std::vector<uint64_t> m_nulls;
    int m_size = 0;
};

std::unique_ptr<TDAColumn> CreateColumn(TDADataType type);

// ---------------------------------------------------------------------------
// A sequence of slots kept in chunks, so that inserting and erasing anywhere
// costs a few thousand word moves at most, and finding position i is a binary
// search over the chunk starts.

class TDASlotSequence {
public:
    int Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    int At(int pos) const
    {
        if (m_chunks.size() == 1) // a short sequence
            return m_chunks[0][size_t(pos)];
        const int c = ChunkOf(pos);
        return m_chunks[size_t(c)][size_t(pos - m_starts[size_t(c)])];
    }
    void Insert(int pos, int slot);
    void Erase(int pos);
    void Assign(const std::vector<int> &rowSlots);
    void Clear();
    std::vector<int> ToVector() const;

    // First position whose slot s has before(s) false; before must be
    // monotone (true then false along the sequence).
    template <typename Before>
    int LowerBound(Before before) const
    {
        // rows added in order go to the end: one look at the last slot
        if (m_size == 0 || before(m_chunks.back().back()))
            return m_size;
        // find the first chunk whose last element is not before
        size_t lo = 0, hi = m_chunks.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (before(m_chunks[mid].back()))
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == m_chunks.size())
            return m_size;
        const std::vector<int> &ch = m_chunks[lo];
        size_t a = 0, b = ch.size();
        while (a < b) {
            const size_t mid = (a + b) / 2;
            if (before(ch[mid]))
                a = mid + 1;
            else
                b = mid;
        }
        return m_starts[lo] + int(a);
    }

    template <typename F>
    void ForEach(F f) const
    {
        for (const auto &ch : m_chunks)
            for (int s : ch)
                f(s);
    }

private:
    static constexpr size_t kChunk = 1024;
    int ChunkOf(int pos) const;
    void FixStarts(size_t from);

    std::vector<std::vector<int>> m_chunks;
    std::vector<int> m_starts; // start position of each chunk
    int m_size = 0;
};

// ---------------------------------------------------------------------------
// A hash index over a set of columns: every live slot, by the hash of its
// cells, in doubly linked chains (no allocation per row). When the last
// column holds integers, keys that differ only in the low bits of that
// integer land in neighbouring buckets, so that walking the keys in order
// (the items of a document, one after another) reads the bucket table in
// order instead of at random.

class TDAHashIndex {
public:
    explicit TDAHashIndex(std::vector<int> columns) : m_columns(std::move(columns)) {}
    const std::vector<int> &Columns() const { return m_columns; }

    uint64_t HashOfSlot(const std::vector<std::unique_ptr<TDAColumn>> &cols, int slot) const;
    // values: one per column of the index.
    uint64_t HashOfValues(const std::vector<std::unique_ptr<TDAColumn>> &cols, const Value *values) const;

    void Add(int slot, uint64_t hash);
    void Remove(int slot);
    void Reserve(int count); // room for slots 0 .. count-1
    bool Contains(int slot) const { return size_t(slot) < m_entries.size() && m_entries[size_t(slot)].Prev != kOut; }
    void Clear();
    // Calls f(slot) for every slot whose hash equals hash.
    template <typename F>
    void ForEach(uint64_t hash, F f) const
    {
        if (m_heads.empty())
            return;
        for (int s = m_heads[size_t(hash & m_mask)]; s >= 0;) {
            const TEntry &e = m_entries[size_t(s)];
            const int next = e.Next;
            if (e.Hash == hash)
                f(s);
            s = next;
        }
    }
    int Count() const { return m_count; }
    bool Uses(int column) const;

private:
    void Grow();
    void Rehash(size_t buckets);
    void EnsureSlot(int slot);

    // Per slot, in one place: what a chain walk reads.
    static constexpr int32_t kOut = -2; // Prev of a slot not in the index
    struct TEntry {
        uint64_t Hash = 0;
        int32_t Next = -1;
        int32_t Prev = kOut; // -1 for the head of its chain
    };

    std::vector<int> m_columns;
    std::vector<int> m_heads;
    std::vector<TEntry> m_entries;
    uint64_t m_mask = 0;
    int m_count = 0;
};

// ---------------------------------------------------------------------------
// The store.

enum TDASlotState : uint8_t {
    ssLive = 0,
    ssDeleted = 1, // deleted, held by a logged delete (can be revived)
    ssDead = 2,    // gone for good; the slot is never reused
    ssBatch = 3,   // being loaded by an open batch
};

class TDARowStore final : public TDADeltaRow {
public:
    explicit TDARowStore(TDADataTable *owner);
    ~TDARowStore();

    Value LoggedCell(int slot, int index) const override
    {
        return Columns[size_t(LoggedColumns[size_t(index)])]->Get(slot);
    }

    TDADataTable *Owner;
    std::vector<std::unique_ptr<TDAColumn>> Columns;
    std::vector<QString> ColumnNames;

    // per slot
    std::vector<int32_t> RecIds;
    std::vector<uint32_t> Versions;
    std::vector<int64_t> Ranks;
    std::vector<uint8_t> States;

    TDASlotSequence Natural; // live and deleted-but-logged slots by rank
    int64_t NextRecId = 1;
    uint64_t ChangeStamp = 0;
    std::unique_ptr<TDADelta> Delta;
    std::vector<int> LoggedColumns; // the log's fields, as columns
    std::vector<std::unique_ptr<TDAHashIndex>> HashIndexes;
    std::vector<TDADataTable *> Cursors; // every table reading this store, owner first
    bool BatchOpen = false;

    int SlotCount() const { return int(RecIds.size()); }
    bool IsLive(int slot) const { return States[size_t(slot)] == ssLive; }

    // RecID map: dense for small ids, hashed beyond.
    int SlotOfRecId(int32_t recId) const;
    void MapRecId(int32_t recId, int slot);
    void UnmapRecId(int32_t recId);
    // Room in the dense map for the RecIDs up to last (a batch's).
    void ReserveRecIds(int64_t last);

    // A new slot with all cells null, not yet live.
    int AllocateSlot();
    // Grows the columns to hold at least `cells` cells, ahead of need, so
    // that adding rows one by one does not resize every column for every
    // row (ahead: false for a known count). Never shrinks them.
    void EnsureColumnRoom(int cells, bool ahead = true)
    {
        if (cells > m_columnRoom) [[unlikely]]
            ResizeColumns(ahead ? cells + std::max(64, cells / 2) : cells);
    }
    // Sets every column to exactly `cells` cells; cells cut off are lost.
    void ResizeColumns(int cells);
    // Rank for a row placed before the live slot `before` (-1 = at the end).
    int64_t RankBefore(int before);
    int NaturalPos(int slot) const; // position in Natural, -1 when absent
    // Puts slots in natural order (the slots of a hash chain come in any order).
    void SortByRank(std::vector<int> &rows) const;

    // Hash index over exactly these columns, created and filled on first use.
    TDAHashIndex *HashIndexFor(const int *columns, size_t count, bool create);
    TDAHashIndex *HashIndexFor(const std::vector<int> &columns, bool create)
    {
        return HashIndexFor(columns.data(), columns.size(), create);
    }
    void IndexAdd(int slot);
    void IndexRemove(int slot);
    void IndexRemoveColumns(int slot, const TDAChangedColumns &changed);
    void IndexAddColumns(int slot, const TDAChangedColumns &changed);

    // Frees a slot for good: out of the natural order, cells cleared, RecID unmapped.
    void KillSlot(int slot);

    size_t MemoryUsage() const;

private:
    void RenumberRanks();

    std::vector<int32_t> m_denseRecIds; // recId -> slot + 1 (0 = none)
    int m_columnRoom = 0;               // cells every column holds
    std::unique_ptr<class TDARecIdOverflow> m_overflow;
};
