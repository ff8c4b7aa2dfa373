// The row store shared by a table and its clones: typed columns with null
// bitmaps, RecIDs and slots, natural order, the change log and hash indexes.

#include "uDATableStore.h"

#include "uDAExceptions.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>

#include <sys/mman.h>

// ---------------------------------------------------------------------------
// Columns

void TDAColumn::Resize(int n)
{
    // One bit per cell, rounded up to whole words; words added here start as all ones, that is all
    // null. Going from 70 to 200 cells gives 4 words: the loop below marks cells 70 to 127 in the
    // word already there, and words 2 and 3 come in filled. The loop stops at a word boundary for
    // that reason.
    const size_t words = (size_t(n) + 63) / 64;
    const int old = m_size;
    m_nulls.resize(words, ~uint64_t(0));
    if (n > old) {
        // cells beyond the old size are null
        for (int s = old; s < n && (s & 63); ++s)
            SetNullBit(s, true);
    }
    // m_size changes after the data has been resized, so a failed allocation in ResizeData leaves
    // the old size standing.
    ResizeData(n);
    m_size = n;
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define BDK_PLAIN_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BDK_PLAIN_BLOCKS 1
#endif
#endif

// Where the cell blocks of every column come from. Blocks are carved from
// 2 MiB slabs that the kernel may back with huge pages (all but the first
// slab of each block size), so that filling a large table costs a page fault
// per 2 MiB instead of one per 4 KiB, and a
// freed block is reused by the next column that needs one of its size. A slab
// whose blocks are all free goes back to the system, but for a few kept for
// the next table. (Under AddressSanitizer every block is a plain allocation,
// so that a stale cell pointer is still caught.)
class TBlockPool {
public:
    static void *Allocate(size_t bytes)
    {
#ifdef BDK_PLAIN_BLOCKS
        return ::operator new(bytes);
#else
        return Instance().Take(bytes);
#endif
    }
    // bytes must be the size given to Allocate, since it alone decides whether the block came from
    // a slab or from operator new.
    static void Free(void *block, size_t bytes) noexcept
    {
#ifdef BDK_PLAIN_BLOCKS
        (void)bytes;
        ::operator delete(block);
#else
        Instance().Give(block, bytes);
#endif
    }

private:
    // The slab size is also its alignment, which lets Give find the slab of a block by masking the
    // address.
    static constexpr size_t kSlab = size_t(2) << 20;
    static constexpr int kKeptEmptySlabs = 32; // 64 MiB for the next table

    // A slab is in its class's Partial list exactly while Used is below Count. Blocks of 4096
    // doubles take 32 KiB, so such a slab holds 64 of them.
    struct TSlab {
        char *Base;
        size_t BlockBytes;
        int Count;     // blocks the slab holds
        int Used = 0;  // blocks handed out
        int Carved = 0; // blocks ever handed out (the rest were never touched)
        void *FreeList = nullptr;
    };
    struct TSizeClass {
        size_t BlockBytes;
        std::vector<TSlab *> Partial; // slabs with a free block
        // Not lowered when a slab is unmapped, so a size that once needed a second slab keeps
        // asking for huge pages.
        int Slabs = 0;                // slabs ever mapped for the size
    };

    static TBlockPool &Instance()
    {
        static TBlockPool *pool = new TBlockPool; // never destroyed: tables may outlive static destruction
        return *pool;
    }

    // A linear search, as there is one class per distinct block size. The deque keeps references
    // to earlier classes valid when a new one is appended.
    TSizeClass &ClassOf(size_t bytes)
    {
        for (TSizeClass &c : m_classes)
            if (c.BlockBytes == bytes)
                return c;
        m_classes.push_back(TSizeClass{bytes, {}, 0});
        return m_classes.back();
    }

    // huge: a slab the kernel may back with one huge page.
    static char *MapSlab(bool huge)
    {
        // twice the size, then the aligned middle is kept
        void *raw = mmap(nullptr, 2 * kSlab, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
        // Rounds up to the next 2 MiB boundary. A mapping from 3 to 7 MiB gives aligned = 4 MiB;
        // the pieces 3 to 4 and 6 to 7 are unmapped and 4 to 6 is kept. A start that is already
        // aligned loses just the upper half.
        const uintptr_t aligned = (start + kSlab - 1) & ~uintptr_t(kSlab - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        if (aligned + kSlab < start + 2 * kSlab)
            munmap(reinterpret_cast<void *>(aligned + kSlab), start + 2 * kSlab - aligned - kSlab);
        char *base = reinterpret_cast<char *>(aligned);
#ifdef MADV_HUGEPAGE
        // A hint to the kernel; the result is ignored because the slab works with small pages too.
        if (huge)
            madvise(base, kSlab, MADV_HUGEPAGE);
#else
        (void)huge;
#endif
        return base;
    }

    void *Take(size_t bytes)
    {
        // Blocks over 512 KiB bypass the slabs, where fewer than four would fit. Give tests the
        // same limit, and the two must stay equal or a block would be released the wrong way.
        if (bytes > kSlab / 4)
            return ::operator new(bytes);
        std::lock_guard lock(m_lock);
        TSizeClass &c = ClassOf(bytes);
        if (c.Partial.empty()) {
            // The first slab of a size is paged as it is used: a small
            // table, or a column that is mostly null, touches a few pages of
            // it. A size that needs more slabs is a large table's.
            auto slab = std::make_unique<TSlab>(TSlab{MapSlab(c.Slabs++ > 0), bytes, int(kSlab / bytes)});
            // The slab is registered by its base address, the key Give computes from a block.
            m_slabs.emplace(reinterpret_cast<uintptr_t>(slab->Base), slab.get());
            c.Partial.push_back(slab.release());
            // The new slab counts as empty for a moment; the test of Used just below takes it off
            // again when its first block goes out.
            ++m_emptySlabs;
        }
        TSlab *s = c.Partial.back();
        if (s->Used == 0)
            --m_emptySlabs;
        void *block;
        // Returned blocks go out before untouched ones, so no new page is touched while a used
        // block is available. A free block stores the link to the next one in its own first bytes.
        if (s->FreeList) {
            block = s->FreeList;
            s->FreeList = *static_cast<void **>(block);
        } else {
            block = s->Base + size_t(s->Carved++) * bytes;
        }
        // The slab taken was the last in Partial, so popping the back removes precisely the one
        // that has just become full.
        if (++s->Used == s->Count)
            c.Partial.pop_back();
        return block;
    }

    void Give(void *block, size_t bytes) noexcept
    {
        if (!block)
            return;
        if (bytes > kSlab / 4) {
            ::operator delete(block);
            return;
        }
        std::lock_guard lock(m_lock);
        // Works because slabs are aligned to their own size: clearing the low 21 bits of a block's
        // address gives the slab's base.
        const auto it = m_slabs.find(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kSlab - 1));
        TSlab *s = it->second;
        TSizeClass &c = ClassOf(bytes);
        // A full slab was not in Partial; with this block back it has room again. The test must
        // come before Used is lowered.
        if (s->Used == s->Count)
            c.Partial.push_back(s);
        *static_cast<void **>(block) = s->FreeList;
        s->FreeList = block;
        if (--s->Used > 0)
            return;
        // Up to 32 empty slabs, counted over all block sizes, stay mapped and remain in Partial,
        // ready for the next Take of their size.
        if (m_emptySlabs < kKeptEmptySlabs) {
            ++m_emptySlabs;
            return;
        }
        // The slab must leave Partial before its memory is unmapped, or Take could hand out blocks
        // from it.
        c.Partial.erase(std::find(c.Partial.begin(), c.Partial.end(), s));
        munmap(s->Base, kSlab);
        m_slabs.erase(it);
        delete s;
    }

    std::mutex m_lock;
    std::deque<TSizeClass> m_classes;
    std::unordered_map<uintptr_t, TSlab *> m_slabs; // by base address
    int m_emptySlabs = 0; // slabs with no block handed out
};

// Sets the size of a column of cells in blocks of 2^AShift: growing adds
// empty block slots; shrinking resets the cells cut off in the last block kept
// and frees the blocks past it.
template <class TBlockPtr, class TReset, class TFree>
void ResizeBlocks(std::vector<TBlockPtr> &ABlocks, size_t &ASize, size_t n, size_t AShift, TReset AReset, TFree AFree)
{
    // With blocks of 4096 cells, shrinking from 10000 to 5000 keeps 2 blocks, resets cells 5000 to
    // 8191 and frees the third block. The reset matters because a later growth exposes those cells
    // again without touching them, and they must then read as empty.
    const size_t block = size_t(1) << AShift;
    if (n > ASize) {
        if (ABlocks.size() * block < n)
            ABlocks.resize((n + block - 1) >> AShift, nullptr);
    } else {
        const size_t keep = (n + block - 1) >> AShift;
        const size_t end = std::min(ASize, keep * block);
        for (size_t i = n; i < end; ++i)
            AReset(i);
        for (size_t b = keep; b < ABlocks.size(); ++b)
            AFree(ABlocks[b]);
        ABlocks.resize(keep);
    }
    ASize = n;
}

// Cells in fixed-size blocks: growing never moves or re-touches a cell, so a
// large column costs one pass over fresh memory.
//
// A block is allocated when one of its cells is first written: until then
// all its cells read as T(), so a column of nulls (a memo nobody filled in)
// costs a pointer per block. Every allocated block holds kBlock constructed
// cells, and the cells at or past size() hold T().
template <typename T>
class TCellVector {
    static constexpr size_t kShift = 12;
    static constexpr size_t kBlock = size_t(1) << kShift;

public:
    TCellVector() = default;
    TCellVector(const TCellVector &) = delete;
    TCellVector &operator=(const TCellVector &) = delete;
    ~TCellVector()
    {
        for (T *b : m_blocks)
            FreeBlock(b);
    }
    // Allocates the block if it is missing, so even a plain read through this overload costs
    // memory. Reads should go through the const overload, which leaves an absent block absent.
    // Neither checks i against size().
    T &operator[](size_t i)
    {
        T *b = m_blocks[i >> kShift];
        if (!b) [[unlikely]]
            b = Materialize(i >> kShift);
        return b[i & (kBlock - 1)];
    }
    const T &operator[](size_t i) const
    {
        const T *b = m_blocks[i >> kShift];
        return b ? b[i & (kBlock - 1)] : DefaultCell();
    }
    // Sets cell i back to T() without allocating its block.
    void reset(size_t i)
    {
        // A missing block already reads as T(), so there is nothing to do for it.
        if (T *b = m_blocks[i >> kShift])
            b[i & (kBlock - 1)] = T();
    }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_blocks.size() * kBlock; }
    // Bytes held: the allocated blocks and the block table.
    size_t MemoryUsage() const
    {
        size_t m = m_blocks.capacity() * sizeof(T *);
        for (const T *b : m_blocks)
            if (b)
                m += kBlock * sizeof(T);
        return m;
    }
    // Makes room in the block table alone; no cell block is allocated and size() stays as it is.
    void reserve(size_t n) { m_blocks.reserve((n + kBlock - 1) >> kShift); }
    void resize(size_t n)
    {
        ResizeBlocks(m_blocks, m_size, n, kShift, [this](size_t i) { reset(i); }, [](T *b) { FreeBlock(b); });
    }
    // Calls f for every cell of an allocated block below size() (the others
    // all hold T()).
    template <typename F>
    void ForEachAllocated(F f) const
    {
        for (size_t b = 0; b < m_blocks.size(); ++b) {
            if (!m_blocks[b])
                continue;
            // The last block may be partly used: with size 5000, block 1 yields 904 cells. The
            // inner min keeps the unsigned subtraction from wrapping when a block starts past the
            // size.
            const size_t end = std::min(kBlock, m_size - std::min(m_size, b * kBlock));
            for (size_t i = 0; i < end; ++i)
                f(m_blocks[b][i]);
        }
    }

private:
    static const T &DefaultCell()
    {
        static const T empty{};
        return empty;
    }
    [[gnu::noinline, gnu::cold]] T *Materialize(size_t block)
    {
        T *b = static_cast<T *>(TBlockPool::Allocate(kBlock * sizeof(T)));
        // All 4096 cells are constructed at once, numbers as zero, whatever the current size.
        // FreeBlock relies on that and destroys all of them.
        std::uninitialized_value_construct_n(b, kBlock);
        return m_blocks[block] = b;
    }
    static void FreeBlock(T *b) noexcept
    {
        if (!b)
            return;
        std::destroy_n(b, kBlock);
        TBlockPool::Free(b, kBlock * sizeof(T));
    }

    std::vector<T *> m_blocks;
    size_t m_size = 0;
};

// Text cells, in blocks of 4096 like TCellVector, but a block holds a 16-bit
// index per cell into its own array of the texts written: an empty cell
// costs two bytes, so a column that is mostly null (comments, a rarely set
// flag) takes a fraction of the memory of a QString per cell, and a full
// block holds as many texts as it has cells. The arrays come from the block
// pool and double as they fill (a text moves as its bytes); a cleared cell's
// entry is reused by the block's next text.
class TStringCells {
    static constexpr size_t kShift = 12;
    static constexpr size_t kBlock = size_t(1) << kShift;
    static constexpr uint32_t kFirstTexts = 64;

    // The first Count entries of Texts are constructed strings, including those listed in Free.
    // The rest, up to Capacity, is raw memory.
    struct TBlock {
        uint16_t Index[kBlock]; // 0: the cell holds QString(); else 1 + its entry in Texts
        QString *Texts = nullptr;
        uint32_t Count = 0; // entries in use or free
        uint32_t Capacity = 0;
        std::vector<uint16_t> Free; // entries of cleared cells
    };
    // Grow moves the texts with memcpy and releases the old array without running destructors,
    // which is valid for a relocatable type alone.
    static_assert(QTypeInfo<QString>::isRelocatable);

public:
    TStringCells() = default;
    TStringCells(const TStringCells &) = delete;
    TStringCells &operator=(const TStringCells &) = delete;
    ~TStringCells()
    {
        for (TBlock *b : m_blocks)
            FreeBlock(b);
    }
    const QString &operator[](size_t i) const
    {
        // An absent block and an index of 0 both read as the shared empty string, so reading
        // allocates nothing.
        if (const TBlock *b = m_blocks[i >> kShift])
            if (const uint16_t e = b->Index[i & (kBlock - 1)])
                return b->Texts[e - 1u];
        return DefaultCell();
    }
    // The cell, to be written.
    QString &Ref(size_t i)
    {
        TBlock *b = m_blocks[i >> kShift];
        if (!b) [[unlikely]]
            b = m_blocks[i >> kShift] = NewBlock();
        uint16_t &e = b->Index[i & (kBlock - 1)];
        if (!e) {
            // Cleared entries come first. A new entry is thus added when none is free, that is
            // when Count equals the cells in use, so Count cannot pass 4096 and the 16-bit index
            // is wide enough.
            if (!b->Free.empty()) {
                e = uint16_t(b->Free.back() + 1u);
                b->Free.pop_back();
            } else {
                if (b->Count == b->Capacity) [[unlikely]]
                    Grow(b, i & (kBlock - 1));
                new (b->Texts + b->Count) QString();
                // The stored index is the entry plus one, as 0 means empty: the first text is
                // entry 0 and gets index 1.
                e = uint16_t(++b->Count);
            }
        }
        return b->Texts[e - 1u];
    }
    // Sets cell i back to QString() without allocating its block.
    void reset(size_t i)
    {
        TBlock *b = m_blocks[i >> kShift];
        if (!b)
            return;
        uint16_t &e = b->Index[i & (kBlock - 1)];
        if (!e)
            return;
        // Assigning an empty string releases the text's storage but leaves the entry constructed,
        // so Ref can reuse it without a placement new and FreeBlock can still destroy it.
        b->Texts[e - 1u] = QString();
        b->Free.push_back(uint16_t(e - 1u));
        e = 0;
    }
    size_t size() const { return m_size; }
    // Bytes held: the blocks, their texts and the block table.
    size_t MemoryUsage() const
    {
        size_t m = m_blocks.capacity() * sizeof(TBlock *);
        for (const TBlock *b : m_blocks) {
            if (!b)
                continue;
            // Counts two bytes per character of capacity and a flat 24 per non-null text. A buffer
            // that several strings share is counted once for each cell.
            m += sizeof(TBlock) + b->Capacity * sizeof(QString) + b->Free.capacity() * sizeof(uint16_t);
            for (uint32_t t = 0; t < b->Count; ++t)
                if (!b->Texts[t].isNull())
                    m += size_t(b->Texts[t].capacity()) * 2 + 24;
        }
        return m;
    }
    void reserve(size_t n) { m_blocks.reserve((n + kBlock - 1) >> kShift); }
    void resize(size_t n)
    {
        ResizeBlocks(m_blocks, m_size, n, kShift, [this](size_t i) { reset(i); }, [this](auto *b) { FreeBlock(b); });
    }

private:
    static const QString &DefaultCell()
    {
        static const QString empty;
        return empty;
    }
    [[gnu::noinline, gnu::cold]] static TBlock *NewBlock()
    {
        TBlock *b = new (TBlockPool::Allocate(sizeof(TBlock))) TBlock;
        // The constructor leaves Index unset, so it is zeroed here to make every cell of the block
        // read as empty.
        std::memset(b->Index, 0, sizeof b->Index);
        return b;
    }
    // Room for more texts, when the next one goes to cell `cell` of the
    // block: cells are mostly written in order, so the texts so far tell
    // how many the whole block will hold, and the array grows to that at
    // once (at least twice its size, so scattered writes still grow it in
    // a few steps).
    [[gnu::noinline]] static void Grow(TBlock *b, size_t cell)
    {
        uint32_t capacity = kFirstTexts;
        if (b->Capacity) {
            // Projects the texts so far over the whole block, plus a quarter. With cells 0 to 63
            // filled and cell 64 next, 64 * 4096 / 65 + 16 = 4048, so the capacity goes from 64
            // straight to 4096. With the same 64 texts but cell 3199 next, the estimate is 97 and
            // doubling to 128 is enough.
            const size_t expected = size_t(b->Count) * kBlock / (cell + 1) + size_t(b->Count) / 4;
            capacity = 2 * b->Capacity;
            while (capacity < expected && capacity < kBlock)
                capacity *= 2;
            capacity = std::min<uint32_t>(capacity, kBlock);
        }
        auto *texts = static_cast<QString *>(TBlockPool::Allocate(capacity * sizeof(QString)));
        if (b->Texts) {
            std::memcpy(static_cast<void *>(texts), static_cast<const void *>(b->Texts), b->Count * sizeof(QString));
            // The old array is given back as raw bytes; its strings now live in the new array and
            // must not be destroyed here.
            TBlockPool::Free(b->Texts, b->Capacity * sizeof(QString));
        }
        b->Texts = texts;
        b->Capacity = capacity;
    }
    static void FreeBlock(TBlock *b) noexcept
    {
        if (!b)
            return;
        if (b->Texts) {
            // Count and not Capacity: the entries past Count were never constructed.
            std::destroy_n(b->Texts, b->Count);
            TBlockPool::Free(b->Texts, b->Capacity * sizeof(QString));
        }
        // The block was built by placement new in pool memory, so its destructor is called by hand
        // to release the Free vector before the memory goes back.
        b->~TBlock();
        TBlockPool::Free(b, sizeof(TBlock));
    }

    std::vector<TBlock *> m_blocks;
    size_t m_size = 0;
};

// Spreads the input bits over the whole result. Each step can be undone, so two different inputs
// never give the same output; 0 stays 0.
uint64_t Mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

template <typename T>
int Cmp(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Makes a total order of doubles, which sorting needs: NaN equals NaN and lies below every number.
// Plain < would call NaN equal to everything.
int CmpDouble(double a, double b)
{
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

uint64_t HashDouble(double d)
{
    // Values that CmpDouble calls equal must hash alike, or a hash lookup would miss them. Both
    // zeros therefore become 0.0, and every NaN gets one fixed hash whatever its bits.
    if (d == 0)
        d = 0; // -0.0 and 0.0 alike
    if (std::isnan(d))
        return 0x7ff8000000000000ull;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return Mix(bits);
}

// Nulls lowest, then NaN, then the numbers in order; -0.0 keys as 0.0.
bool EncodeDouble(bool null, double d, int64_t &key)
{
    // Turns a double into an integer whose signed order is the order CmpDouble gives, so that
    // sorting can compare integers. The two lowest keys are set aside for null and NaN.
    if (null) {
        key = INT64_MIN;
        return true;
    }
    if (std::isnan(d)) {
        key = INT64_MIN + 1;
        return true;
    }
    if (d == 0)
        d = 0;
    int64_t b;
    std::memcpy(&b, &d, sizeof b);
    // Positive doubles already order like their bits. For negative ones the bits run backwards, so
    // all but the sign are flipped: -1.0 becomes 0xC00FFFFFFFFFFFFF and -2.0 becomes
    // 0xBFFFFFFFFFFFFFFF, which is lower. Minus infinity gives 0x800FFFFFFFFFFFFF, still above the
    // two reserved keys.
    key = b < 0 ? b ^ INT64_MAX : b;
    return key > INT64_MIN + 1;
}

// Traits: T is the stored type; Get makes a Value, Put reads one.
// The integer widths: signed ones read and write RawInt, unsigned ones RawUInt.
template <class Stored, Value::Kind K>
struct TSignedTraits {
    using T = Stored;
    static Value Get(T v) { return Value::Int(K, v); }
    // The cast narrows without a range check, so the value must already be converted to the
    // column's type.
    static T Put(const Value &v) { return T(v.RawInt()); }
};
template <class Stored, Value::Kind K>
struct TUnsignedTraits {
    using T = Stored;
    static Value Get(T v) { return Value::UInt(K, v); }
    static T Put(const Value &v) { return T(v.RawUInt()); }
};
using TInt8Traits = TSignedTraits<int8_t, Value::Kind::Int8>;
using TInt16Traits = TSignedTraits<int16_t, Value::Kind::Int16>;
using TInt32Traits = TSignedTraits<int32_t, Value::Kind::Int32>;
using TInt64Traits = TSignedTraits<int64_t, Value::Kind::Int64>;
using TUInt8Traits = TUnsignedTraits<uint8_t, Value::Kind::UInt8>;
using TUInt16Traits = TUnsignedTraits<uint16_t, Value::Kind::UInt16>;
using TUInt32Traits = TUnsignedTraits<uint32_t, Value::Kind::UInt32>;
using TUInt64Traits = TUnsignedTraits<uint64_t, Value::Kind::UInt64>;
struct TBoolTraits {
    using T = uint8_t;
    static Value Get(T v) { return Value(v != 0); }
    // Stores exactly 0 or 1, so comparing and hashing the bytes agrees with comparing the
    // booleans.
    static T Put(const Value &v) { return v.ToBool() ? 1 : 0; }
};
struct TCurrencyTraits {
    using T = int64_t;
    static Value Get(T v) { return Value::FromCurrencyScaled(v); }
    // Currency is kept as its scaled integer, so it compares and hashes exactly, with no rounding.
    static T Put(const Value &v) { return v.RawInt(); }
};

// Integer-like columns.
template <typename Traits>
class TOrdinalColumn final : public TDAColumn {
public:
    using T = typename Traits::T;
    using TDAColumn::TDAColumn;
    TCellVector<T> Data;

    Value Get(int s) const override { return IsNull(s) ? Value::Null() : Traits::Get(Data[size_t(s)]); }
    // Writes the data and leaves the null bit alone, unlike the TrySet methods, which clear it.
    // While the bit is set, Get keeps returning null whatever the cell holds.
    void SetRaw(int s, const Value &v) override { Data[size_t(s)] = Traits::Put(v); }
    void Clear(int s) override
    {
        // Resetting the data as well as setting the bit keeps a null cell at T() and does not
        // allocate a block for it.
        Data.reset(size_t(s));
        SetNullBit(s, true);
    }
    // Looks at the data and not at the null bits: a null cell takes part here as T(), so telling
    // null from zero is up to the caller.
    int Compare(int a, int b, bool) const override { return Cmp(Data[size_t(a)], Data[size_t(b)]); }
    int CompareValue(int s, const Value &v, bool, bool) const override { return Cmp(Data[size_t(s)], Traits::Put(v)); }
    uint64_t Hash(int s) const override { return Mix(uint64_t(Data[size_t(s)])); }
    // The value passes through the stored type before hashing, the same path as a cell, so equal
    // values hash alike. An Int8 of -1 is widened to all ones on both sides.
    uint64_t HashValue(const Value &v) const override { return Mix(uint64_t(Traits::Put(v))); }
    size_t MemoryUsage() const override { return Data.MemoryUsage() + m_nulls.capacity() * 8; }
    bool TrySetInt(int s, int64_t v) override
    {
        // These types refuse a plain int64: a boolean or a currency stores something other than
        // the number itself, and the range test below does not work for uint64.
        if constexpr (std::is_same_v<Traits, TBoolTraits> || std::is_same_v<Traits, TCurrencyTraits> ||
                      std::is_same_v<T, uint64_t>) {
            return false;
        } else {
            // Out of range leaves the cell and its null bit as they were and returns false: 200 is
            // refused by an Int8 column, whose limit is 127.
            if (v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max()))
                return false;
            Data[size_t(s)] = T(v);
            SetNullBit(s, false);
            return true;
        }
    }
    // Booleans and currencies are stored as integers but do not count as such for the run-friendly
    // hashing of TDAHashIndex; they go through Hash.
    static constexpr bool kInteger = !std::is_same_v<Traits, TBoolTraits> && !std::is_same_v<Traits, TCurrencyTraits>;
    bool IntegerOfCell(int s, uint64_t &out) const override
    {
        if constexpr (!kInteger)
            return false;
        out = uint64_t(Data[size_t(s)]);
        return true;
    }
    bool IntegerOfValue(const Value &v, uint64_t &out) const override
    {
        if constexpr (!kInteger)
            return false;
        // Must give the same number as IntegerOfCell for an equal value, as the index hashes cells
        // with one and search values with the other.
        out = uint64_t(Traits::Put(v));
        return true;
    }
    bool EncodeKey(int s, int64_t &key) const override
    {
        if (IsNull(s)) {
            // Null takes the lowest key. A cell that holds INT64_MIN itself would clash with it,
            // so the last line returns false for that cell and it needs Compare instead.
            key = INT64_MIN;
            return true;
        }
        if constexpr (std::is_same_v<T, uint64_t>) {
            // Half of the uint64 range has no int64 of its own; converted, it would turn negative
            // and sort below the small numbers.
            if (Data[size_t(s)] > uint64_t(INT64_MAX))
                return false;
        }
        key = int64_t(Data[size_t(s)]);
        return key != INT64_MIN;
    }

    void Reserve(int n) override
    {
        Data.reserve(size_t(n));
        m_nulls.reserve((size_t(n) + 63) / 64);
    }

protected:
    void ResizeData(int n) override { Data.resize(size_t(n)); }
};

class TDoubleColumn final : public TDAColumn {
public:
    // Dates are stored as doubles as well; m_date decides merely which kind of Value Get returns.
    TDoubleColumn(TDADataType t) : TDAColumn(t), m_date(t == datDateTime) {}
    TCellVector<double> Data;

    Value Get(int s) const override
    {
        if (IsNull(s))
            return Value::Null();
        return m_date ? Value::FromDate(Data[size_t(s)]) : Value(Data[size_t(s)]);
    }
    void SetRaw(int s, const Value &v) override { Data[size_t(s)] = v.RawDouble(); }
    void TakeRaw(int s, Value &v) override
    {
        Data[size_t(s)] = v.RawDouble();
        // The source value is left null, so after the call the cell is the one place that has the
        // number.
        v.SetNull();
    }
    void Clear(int s) override
    {
        Data.reset(size_t(s));
        SetNullBit(s, true);
    }
    int Compare(int a, int b, bool) const override { return CmpDouble(Data[size_t(a)], Data[size_t(b)]); }
    int CompareValue(int s, const Value &v, bool, bool) const override { return CmpDouble(Data[size_t(s)], v.RawDouble()); }
    uint64_t Hash(int s) const override { return HashDouble(Data[size_t(s)]); }
    uint64_t HashValue(const Value &v) const override { return HashDouble(v.RawDouble()); }
    size_t MemoryUsage() const override { return Data.MemoryUsage() + m_nulls.capacity() * 8; }
    bool TrySetDouble(int s, double v) override
    {
        Data[size_t(s)] = v;
        SetNullBit(s, false);
        return true;
    }
    // Data is read even for a null cell, but through the const overload, so no block is allocated
    // for it.
    bool EncodeKey(int s, int64_t &key) const override { return EncodeDouble(IsNull(s), Data[size_t(s)], key); }

    void Reserve(int n) override
    {
        Data.reserve(size_t(n));
        m_nulls.reserve((size_t(n) + 63) / 64);
    }

protected:
    void ResizeData(int n) override { Data.resize(size_t(n)); }

private:
    bool m_date;
};

class TSingleColumn final : public TDAColumn {
public:
    using TDAColumn::TDAColumn;
    TCellVector<float> Data;

    Value Get(int s) const override { return IsNull(s) ? Value::Null() : Value(Data[size_t(s)]); }
    void SetRaw(int s, const Value &v) override { Data[size_t(s)] = v.RawSingle(); }
    void Clear(int s) override
    {
        Data.reset(size_t(s));
        SetNullBit(s, true);
    }
    // Floats are compared, hashed and encoded as doubles. Widening is exact, so their order and
    // equality do not change, and the NaN and zero rules are shared with the double column.
    int Compare(int a, int b, bool) const override { return CmpDouble(Data[size_t(a)], Data[size_t(b)]); }
    int CompareValue(int s, const Value &v, bool, bool) const override { return CmpDouble(Data[size_t(s)], v.RawSingle()); }
    uint64_t Hash(int s) const override { return HashDouble(Data[size_t(s)]); }
    uint64_t HashValue(const Value &v) const override { return HashDouble(v.RawSingle()); }
    size_t MemoryUsage() const override { return Data.MemoryUsage() + m_nulls.capacity() * 8; }
    bool EncodeKey(int s, int64_t &key) const override { return EncodeDouble(IsNull(s), Data[size_t(s)], key); }

    void Reserve(int n) override
    {
        Data.reserve(size_t(n));
        m_nulls.reserve((size_t(n) + 63) / 64);
    }

protected:
    void ResizeData(int n) override { Data.resize(size_t(n)); }
};

class TStringColumn final : public TDAColumn {
public:
    using TDAColumn::TDAColumn;
    TStringCells Data;

    Value Get(int s) const override { return IsNull(s) ? Value::Null() : Value(Data[size_t(s)]); }
    void SetRaw(int s, const Value &v) override { Data.Ref(size_t(s)) = v.RawString(); }
    // Takes the text out of the value instead of copying it; the caller should not count on v
    // keeping it.
    void TakeRaw(int s, Value &v) override { Data.Ref(size_t(s)) = v.TakeString(); }
    void Clear(int s) override
    {
        Data.reset(size_t(s));
        SetNullBit(s, true);
    }
    int Compare(int a, int b, bool ci) const override
    {
        return Sign(QStringView(Data[size_t(a)]).compare(Data[size_t(b)], ci ? Qt::CaseInsensitive : Qt::CaseSensitive));
    }
    int CompareValue(int s, const Value &v, bool ci, bool partial) const override
    {
        const QString &cell = Data[size_t(s)];
        const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // With partial set, a cell that begins with the value counts as equal: "Smith" against
        // "Sm" gives 0, while "Sam" falls through to the normal comparison and gives -1.
        if (partial && cell.startsWith(v.RawString(), cs))
            return 0;
        return Sign(QStringView(cell).compare(v.RawString(), cs));
    }
    bool TrySetString(int s, QString &&v) override
    {
        Data.Ref(size_t(s)) = std::move(v);
        // The null bit alone tells null from empty: an empty text stored here is a non-null cell.
        SetNullBit(s, false);
        return true;
    }
    // The fixed seed 0 makes cells and search values hash alike. Letter case counts, so this hash
    // serves exact matches and cannot find a case-insensitive one.
    uint64_t Hash(int s) const override { return Mix(qHash(QStringView(Data[size_t(s)]), 0)); }
    uint64_t HashValue(const Value &v) const override { return Mix(qHash(QStringView(v.RawString()), 0)); }
    size_t MemoryUsage() const override
    {
        return Data.MemoryUsage() + m_nulls.capacity() * 8;
    }

    void Reserve(int n) override
    {
        Data.reserve(size_t(n));
        m_nulls.reserve((size_t(n) + 63) / 64);
    }

protected:
    void ResizeData(int n) override { Data.resize(size_t(n)); }

private:
    static int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }
};

class TBytesColumn final : public TDAColumn {
public:
    using TDAColumn::TDAColumn;
    TCellVector<QByteArray> Data;

    Value Get(int s) const override { return IsNull(s) ? Value::Null() : Value::FromBytes(Data[size_t(s)]); }
    void SetRaw(int s, const Value &v) override { Data[size_t(s)] = v.RawBytes(); }
    void Clear(int s) override
    {
        Data.reset(size_t(s));
        SetNullBit(s, true);
    }
    int Compare(int a, int b, bool) const override { return Sign(Data[size_t(a)].compare(Data[size_t(b)])); }
    int CompareValue(int s, const Value &v, bool, bool partial) const override
    {
        // A cell that starts with the searched bytes counts as equal, as in the string column.
        if (partial && Data[size_t(s)].startsWith(v.RawBytes()))
            return 0;
        return Sign(Data[size_t(s)].compare(v.RawBytes()));
    }
    uint64_t Hash(int s) const override { return Mix(qHash(Data[size_t(s)], 0)); }
    uint64_t HashValue(const Value &v) const override { return Mix(qHash(v.RawBytes(), 0)); }
    size_t MemoryUsage() const override
    {
        size_t m = Data.MemoryUsage() + m_nulls.capacity() * 8;
        // Adds the storage behind each array to the blocks themselves; blocks never allocated hold
        // no arrays and are skipped.
        Data.ForEachAllocated([&m](const QByteArray &b) {
            if (!b.isNull())
                m += size_t(b.capacity()) + 24;
        });
        return m;
    }

    void Reserve(int n) override
    {
        Data.reserve(size_t(n));
        m_nulls.reserve((size_t(n) + 63) / 64);
    }

protected:
    void ResizeData(int n) override { Data.resize(size_t(n)); }

private:
    static int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }
};

int CompareDecimal(const TDecimal16 &a, const TDecimal16 &b)
{
    // The doubles give the numeric order, but two different decimals can round to the same double,
    // hence the second step.
    const int c = CmpDouble(DecimalToDouble(a), DecimalToDouble(b));
    if (c != 0)
        return c;
    // equal in value: order by the bits, so that only identical decimals are equal
    const std::array<uint32_t, 4> x{a.Flags, a.Hi, a.Mid, a.Lo}, y{b.Flags, b.Hi, b.Mid, b.Lo};
    return Cmp(x, y);
}

uint64_t HashDecimal(const TDecimal16 &d)
{
    // Takes in all four words. That fits CompareDecimal, which returns 0 just for decimals with
    // identical bits.
    return Mix((uint64_t(d.Hi) << 32 | d.Mid) ^ Mix(uint64_t(d.Lo) << 32 | d.Flags));
}

class TDecimalColumn final : public TDAColumn {
public:
    using TDAColumn::TDAColumn;
    TCellVector<TDecimal16> Data;

    Value Get(int s) const override { return IsNull(s) ? Value::Null() : Value::FromDecimal(Data[size_t(s)]); }
    void SetRaw(int s, const Value &v) override { Data[size_t(s)] = v.RawDecimal(); }
    void Clear(int s) override
    {
        Data.reset(size_t(s));
        SetNullBit(s, true);
    }
    int Compare(int a, int b, bool) const override { return CompareDecimal(Data[size_t(a)], Data[size_t(b)]); }
    int CompareValue(int s, const Value &v, bool, bool) const override { return CompareDecimal(Data[size_t(s)], v.RawDecimal()); }
    uint64_t Hash(int s) const override { return HashDecimal(Data[size_t(s)]); }
    uint64_t HashValue(const Value &v) const override { return HashDecimal(v.RawDecimal()); }
    size_t MemoryUsage() const override { return Data.MemoryUsage() + m_nulls.capacity() * 8; }

    void Reserve(int n) override
    {
        Data.reserve(size_t(n));
        m_nulls.reserve((size_t(n) + 63) / 64);
    }

protected:
    void ResizeData(int n) override { Data.resize(size_t(n)); }
};

// datUnknown, datCursor: a non-null cell holds Empty.
class TEmptyColumn final : public TDAColumn {
public:
    using TDAColumn::TDAColumn;
    Value Get(int s) const override { return IsNull(s) ? Value::Null() : Value(); }
    void SetRaw(int, const Value &) override {}
    void Clear(int s) override { SetNullBit(s, true); }
    // There is no data to compare, so all cells are equal here, and the constant hash of 1 agrees
    // with that.
    int Compare(int, int, bool) const override { return 0; }
    int CompareValue(int, const Value &, bool, bool) const override { return 0; }
    uint64_t Hash(int) const override { return 1; }
    uint64_t HashValue(const Value &) const override { return 1; }
    size_t MemoryUsage() const override { return m_nulls.capacity() * 8; }
    void Reserve(int n) override { m_nulls.reserve((size_t(n) + 63) / 64); }

protected:
    void ResizeData(int) override {}
};

} // namespace

// The storage follows the kind of Value a data type maps to, so several data types can share a
// column class. The type is still passed on, as TDoubleColumn needs it to tell dates from numbers.
// A kind without a case gets a column of null bits alone.
std::unique_ptr<TDAColumn> CreateColumn(TDADataType type)
{
    switch (ValueKindOfDataType(type)) {
    case Value::Kind::Int8: return std::make_unique<TOrdinalColumn<TInt8Traits>>(type);
    case Value::Kind::Int16: return std::make_unique<TOrdinalColumn<TInt16Traits>>(type);
    case Value::Kind::Int32: return std::make_unique<TOrdinalColumn<TInt32Traits>>(type);
    case Value::Kind::Int64: return std::make_unique<TOrdinalColumn<TInt64Traits>>(type);
    case Value::Kind::UInt8: return std::make_unique<TOrdinalColumn<TUInt8Traits>>(type);
    case Value::Kind::UInt16: return std::make_unique<TOrdinalColumn<TUInt16Traits>>(type);
    case Value::Kind::UInt32: return std::make_unique<TOrdinalColumn<TUInt32Traits>>(type);
    case Value::Kind::UInt64: return std::make_unique<TOrdinalColumn<TUInt64Traits>>(type);
    case Value::Kind::Bool: return std::make_unique<TOrdinalColumn<TBoolTraits>>(type);
    case Value::Kind::Currency: return std::make_unique<TOrdinalColumn<TCurrencyTraits>>(type);
    case Value::Kind::Double:
    case Value::Kind::Date: return std::make_unique<TDoubleColumn>(type);
    case Value::Kind::Single: return std::make_unique<TSingleColumn>(type);
    case Value::Kind::String: return std::make_unique<TStringColumn>(type);
    case Value::Kind::Bytes: return std::make_unique<TBytesColumn>(type);
    case Value::Kind::Decimal: return std::make_unique<TDecimalColumn>(type);
    default: return std::make_unique<TEmptyColumn>(type);
    }
}

// ---------------------------------------------------------------------------
// Slot sequence

int TDASlotSequence::ChunkOf(int pos) const
{
    // Finds the first chunk that starts after pos and steps back one. With starts 0, 1000 and
    // 1500, position 1000 finds index 2 and so gives chunk 1. There must be at least one chunk.
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
    return int(it - m_starts.begin()) - 1;
}

// Recomputes the start positions from chunk `from` on, each from the one before it, so the earlier
// entries must already be right. The cost grows with the number of chunks after the change, not
// with the number of slots.
void TDASlotSequence::FixStarts(size_t from)
{
    m_starts.resize(m_chunks.size());
    for (size_t i = from; i < m_chunks.size(); ++i)
        m_starts[i] = i == 0 ? 0 : m_starts[i - 1] + int(m_chunks[i - 1].size());
}

void TDASlotSequence::Insert(int pos, int slot)
{
    if (m_chunks.empty()) {
        m_chunks.emplace_back();
        m_chunks.back().reserve(kChunk);
        m_starts.assign(1, 0);
    }
    // Appending goes to the last chunk without a search. pos may equal the size but not exceed it,
    // since the offset below is not checked.
    size_t c = pos >= m_size ? m_chunks.size() - 1 : size_t(ChunkOf(pos));
    std::vector<int> &ch = m_chunks[c];
    ch.insert(ch.begin() + (pos - m_starts[c]), slot);
    ++m_size;
    // A chunk splits on reaching 2 * kChunk + 1 slots: kChunk stay and kChunk + 1 move to a new
    // chunk after it. Moves within a chunk thus stay bounded however long the sequence gets.
    if (ch.size() > 2 * kChunk) {
        std::vector<int> tail(ch.begin() + long(kChunk), ch.end());
        ch.resize(kChunk);
        // Inserting here can move the chunks in memory, so ch must not be used after this line.
        m_chunks.insert(m_chunks.begin() + long(c) + 1, std::move(tail));
        // A placeholder that keeps both vectors parallel; FixStarts fills in the real start. Chunk
        // c itself still starts where it did, hence c + 1.
        m_starts.insert(m_starts.begin() + long(c) + 1, 0);
    }
    FixStarts(c + 1);
}

void TDASlotSequence::Erase(int pos)
{
    const size_t c = size_t(ChunkOf(pos));
    std::vector<int> &ch = m_chunks[c];
    ch.erase(ch.begin() + (pos - m_starts[c]));
    --m_size;
    // An emptied chunk is removed, so every chunk holds at least one slot. Index c then names the
    // chunk that followed, which is why the starts are fixed from c and not from c + 1.
    if (ch.empty()) {
        m_chunks.erase(m_chunks.begin() + long(c));
        m_starts.erase(m_starts.begin() + long(c));
    }
    FixStarts(c);
}

void TDASlotSequence::Assign(const std::vector<int> &rowSlots)
{
    // reuse the chunk buffers already there
    const size_t need = (rowSlots.size() + kChunk - 1) / kChunk;
    m_chunks.resize(need);
    for (size_t c = 0; c < need; ++c) {
        const size_t begin = c * kChunk, end = std::min(rowSlots.size(), begin + kChunk);
        // Chunks are filled to kChunk, half of what they may hold, so later inserts have room
        // before a split.
        m_chunks[c].assign(rowSlots.begin() + long(begin), rowSlots.begin() + long(end));
    }
    m_size = int(rowSlots.size());
    m_starts.clear();
    FixStarts(0);
}

void TDASlotSequence::Clear()
{
    m_chunks.clear();
    m_starts.clear();
    m_size = 0;
}

std::vector<int> TDASlotSequence::ToVector() const
{
    std::vector<int> v;
    v.reserve(size_t(m_size));
    for (const auto &ch : m_chunks)
        v.insert(v.end(), ch.begin(), ch.end());
    return v;
}

// ---------------------------------------------------------------------------
// Hash index

namespace {

constexpr uint64_t kIndexSeed = 0x84222325cbf29ce4ull;

// The hash of an index key whose last cell holds the integer k, from the
// hash h of the cells before it: the low six bits are k's, so that the 64
// integers of a run share a stretch of the bucket table.
uint64_t NearHash(uint64_t h, uint64_t k)
{
    // Numbers 128 to 191 share k >> 6 = 2 and so the same upper bits, and differ in the low six.
    // The table has at least 64 buckets, so they land in 64 neighbouring buckets, and looking up
    // consecutive keys stays within nearby memory.
    h = Mix(h ^ Mix(k >> 6) ^ 0x5bd1e9955bd1e995ull);
    return (h & ~uint64_t(63)) | (k & 63);
}

} // namespace

// Chains the cells in column order, so an index on columns (1, 2) hashes differently from one on
// (2, 1). HashOfValues repeats these steps for search values; a change to one must be made in the
// other, or lookups would miss rows.
uint64_t TDAHashIndex::HashOfSlot(const std::vector<std::unique_ptr<TDAColumn>> &cols, int slot) const
{
    uint64_t h = kIndexSeed;
    const size_t n = m_columns.size();
    // Written as i + 1 < n because n - 1 would wrap for an index without columns.
    for (size_t i = 0; i + 1 < n; ++i)
        h = Mix(h ^ cols[size_t(m_columns[i])]->HashCell(slot));
    if (n == 0)
        return h;
    const TDAColumn &last = *cols[size_t(m_columns[n - 1])];
    uint64_t k;
    // A null last cell is not treated as an integer, as its data reads 0 and it would hash like a
    // real zero.
    if (!last.IsNull(slot) && last.IntegerOfCell(slot, k))
        return NearHash(h, k);
    return Mix(h ^ last.HashCell(slot));
}

uint64_t TDAHashIndex::HashOfValues(const std::vector<std::unique_ptr<TDAColumn>> &cols, const Value *values) const
{
    uint64_t h = kIndexSeed;
    const size_t n = m_columns.size();
    for (size_t i = 0; i + 1 < n; ++i)
        h = Mix(h ^ cols[size_t(m_columns[i])]->HashCellValue(values[i]));
    if (n == 0)
        return h;
    const TDAColumn &last = *cols[size_t(m_columns[n - 1])];
    uint64_t k;
    // The values must already be of the columns' types, since the columns read them raw.
    if (!values[n - 1].IsNull() && last.IntegerOfValue(values[n - 1], k))
        return NearHash(h, k);
    return Mix(h ^ last.HashCellValue(values[n - 1]));
}

void TDAHashIndex::EnsureSlot(int slot)
{
    // At least doubles, so adding slots one by one does not reallocate each time.
    if (size_t(slot) >= m_entries.size())
        m_entries.resize(std::max(size_t(slot) + 1, m_entries.size() * 2));
}

void TDAHashIndex::Reserve(int count)
{
    if (count > 0)
        EnsureSlot(count - 1);
    if (m_heads.size() >= size_t(count))
        return;
    size_t buckets = m_heads.empty() ? 64 : m_heads.size();
    // Doubling keeps the bucket count a power of two, which the mask needs: 1000 rows in an empty
    // index get 1024 buckets.
    while (buckets < size_t(count))
        buckets *= 2;
    Rehash(buckets); // once, to the final size
}

// Adding a slot that is already in the index moves it to the new hash, so it cannot appear in two
// chains.
void TDAHashIndex::Add(int slot, uint64_t hash)
{
    EnsureSlot(slot);
    if (m_entries[size_t(slot)].Prev != kOut)
        Remove(slot);
    // Grows once there are as many entries as buckets. This has to come before the bucket is
    // computed, because growing changes the mask.
    if (m_heads.empty() || size_t(m_count) >= m_heads.size())
        Grow();
    TEntry &e = m_entries[size_t(slot)];
    e.Hash = hash;
    const size_t b = size_t(hash & m_mask);
    const int head = m_heads[b];
    // The slot goes to the front of its chain, so a chain filled by Add lists the newest first.
    // Prev = -1 marks the front, while kOut marks a slot that is not in the index.
    e.Next = head;
    e.Prev = -1;
    if (head >= 0)
        m_entries[size_t(head)].Prev = slot;
    m_heads[b] = slot;
    ++m_count;
}

// Uses the stored hash and not the cells, so it still finds the right chain after the row's values
// have changed. A slot not in the index is ignored.
void TDAHashIndex::Remove(int slot)
{
    if (!Contains(slot))
        return;
    TEntry &e = m_entries[size_t(slot)];
    const int n = e.Next, p = e.Prev;
    if (p >= 0)
        m_entries[size_t(p)].Next = n;
    else
        m_heads[size_t(e.Hash & m_mask)] = n;
    if (n >= 0)
        m_entries[size_t(n)].Prev = p;
    e.Prev = kOut;
    --m_count;
}

void TDAHashIndex::Grow()
{
    Rehash(m_heads.empty() ? 64 : m_heads.size() * 2);
}

// Relinks the entries from their stored hashes without reading a column. size must be a power of
// two. Slots are pushed to the front in rising order, so each chain afterwards runs from the
// highest slot down.
void TDAHashIndex::Rehash(size_t size)
{
    m_heads.assign(size, -1);
    m_mask = size - 1;
    for (size_t s = 0; s < m_entries.size(); ++s) {
        TEntry &e = m_entries[s];
        if (e.Prev == kOut)
            continue;
        const size_t b = size_t(e.Hash & m_mask);
        const int head = m_heads[b];
        e.Next = head;
        e.Prev = -1;
        if (head >= 0)
            m_entries[size_t(head)].Prev = int(s);
        m_heads[b] = int(s);
    }
}

void TDAHashIndex::Clear()
{
    // With no buckets left, the next Add grows the table first, so a mask of 0 is not used for a
    // lookup there.
    m_heads.clear();
    m_entries.clear();
    m_mask = 0;
    m_count = 0;
}

bool TDAHashIndex::Uses(int column) const
{
    return std::find(m_columns.begin(), m_columns.end(), column) != m_columns.end();
}

// ---------------------------------------------------------------------------
// Store

class TDARecIdOverflow {
public:
    QHash<int32_t, int> Map;
};

namespace {
// The gap is 1048576, so about 20 rows can be put before the same row, halving the gap each time,
// before the ranks have to be renumbered.
constexpr int64_t kRankGap = int64_t(1) << 20;
}

TDARowStore::TDARowStore(TDADataTable *owner) : Owner(owner), Delta(std::make_unique<TDADelta>()) {}

TDARowStore::~TDARowStore() = default;

int TDARowStore::SlotOfRecId(int32_t recId) const
{
    if (recId >= 0 && size_t(recId) < m_denseRecIds.size()) {
        // The dense table stores slot + 1, so 0 can mean that the RecID is not there. Such an ID
        // may still be in the overflow map.
        const int32_t v = m_denseRecIds[size_t(recId)];
        if (v > 0)
            return v - 1;
    }
    if (m_overflow) {
        auto it = m_overflow->Map.constFind(recId);
        if (it != m_overflow->Map.constEnd())
            return it.value();
    }
    return -1;
}

void TDARowStore::MapRecId(int32_t recId, int slot)
{
    // Bounds the dense table by the number of rows: with 2000 rows, IDs below 8000 go there, and
    // an ID such as 50000, or a negative one, goes to the map. One stray large ID therefore cannot
    // blow up the table.
    const int64_t limit = std::max<int64_t>(4096, int64_t(RecIds.size()) * 4);
    if (recId >= 0 && recId < limit) {
        if (size_t(recId) >= m_denseRecIds.size())
            m_denseRecIds.resize(std::max(size_t(recId) + 1, m_denseRecIds.size() * 3 / 2 + 16), 0);
        m_denseRecIds[size_t(recId)] = slot + 1;
        // The limit rises with the rows, so an ID that was mapped through the overflow may now be
        // dense; its old entry is dropped.
        if (m_overflow)
            m_overflow->Map.remove(recId);
    } else {
        if (!m_overflow)
            m_overflow = std::make_unique<TDARecIdOverflow>();
        m_overflow->Map.insert(recId, slot);
    }
}

void TDARowStore::ReserveRecIds(int64_t last)
{
    // The same limit as in MapRecId. When last is beyond it nothing is reserved, as those IDs
    // would go to the overflow map.
    const int64_t limit = std::max<int64_t>(4096, int64_t(RecIds.size()) * 4);
    if (last >= 0 && last < limit && size_t(last) >= m_denseRecIds.size())
        m_denseRecIds.resize(size_t(last) + 1, 0);
}

void TDARowStore::UnmapRecId(int32_t recId)
{
    if (recId >= 0 && size_t(recId) < m_denseRecIds.size())
        m_denseRecIds[size_t(recId)] = 0;
    if (m_overflow)
        m_overflow->Map.remove(recId);
}

// Appends one entry to each per-slot vector, as all are indexed by slot. The row starts dead with
// RecID 0, unmapped and in no order or index; the caller has to fill these in.
int TDARowStore::AllocateSlot()
{
    const int slot = int(RecIds.size());
    RecIds.push_back(0);
    Versions.push_back(0);
    Ranks.push_back(0);
    States.push_back(ssDead);
    EnsureColumnRoom(slot + 1);
    return slot;
}

void TDARowStore::ResizeColumns(int cells)
{
    // until every column has its new size, the room is the smaller one
    m_columnRoom = std::min(m_columnRoom, cells);
    for (auto &c : Columns)
        c->Resize(cells);
    m_columnRoom = cells;
}

// A binary search by rank, then slot, so Natural must be sorted that way and the slot's rank must
// be the one it was inserted with. Gives -1 for a row that is not in the order.
int TDARowStore::NaturalPos(int slot) const
{
    const int64_t r = Ranks[size_t(slot)];
    const int pos = Natural.LowerBound([&](int s) {
        const int64_t rs = Ranks[size_t(s)];
        return rs < r || (rs == r && s < slot);
    });
    return pos < Natural.Size() && Natural.At(pos) == slot ? pos : -1;
}

void TDARowStore::SortByRank(std::vector<int> &rows) const
{
    auto before = [&](int a, int b) {
        return Ranks[size_t(a)] < Ranks[size_t(b)] || (Ranks[size_t(a)] == Ranks[size_t(b)] && a < b);
    };
    // a hash chain lists the rows of a batch newest first
    if (std::is_sorted(rows.rbegin(), rows.rend(), before)) {
        // Such a list is already in order once reversed, which is cheaper than sorting it.
        std::reverse(rows.begin(), rows.end());
        return;
    }
    if (!std::is_sorted(rows.begin(), rows.end(), before))
        std::sort(rows.begin(), rows.end(), before);
}

int64_t TDARowStore::RankBefore(int before)
{
    if (Natural.Empty())
        return 0;
    // No row to go before, or one that is not in the natural order, means the end: one gap after
    // the last rank.
    if (before < 0 || NaturalPos(before) < 0)
        return Ranks[size_t(Natural.At(Natural.Size() - 1))] + kRankGap;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int pos = NaturalPos(before);
        const int64_t next = Ranks[size_t(before)];
        // The first row has no predecessor, so one is assumed two gaps below, and the new rank
        // falls one gap under it: before rank 0 it is -1048576.
        const int64_t prev = pos > 0 ? Ranks[size_t(Natural.At(pos - 1))] : next - 2 * kRankGap;
        // A whole number must fit strictly between: 10 and 12 give 11, but 10 and 11 leave no
        // room. The ranks are then spread out and the second pass reads the position and both
        // ranks anew.
        if (next - prev >= 2)
            return prev + (next - prev) / 2;
        RenumberRanks();
    }
    return Ranks[size_t(before)] - 1;
}

void TDARowStore::RenumberRanks()
{
    std::vector<int> rowSlots;
    rowSlots.reserve(RecIds.size());
    // Deleted rows are numbered along with the live ones, so they keep their place among them; the
    // ranks of dead slots are left alone.
    for (size_t s = 0; s < States.size(); ++s)
        if (States[s] == ssLive || States[s] == ssDeleted)
            rowSlots.push_back(int(s));
    std::sort(rowSlots.begin(), rowSlots.end(), [&](int a, int b) {
        const int64_t ra = Ranks[size_t(a)], rb = Ranks[size_t(b)];
        // Ties are broken by slot, as in NaturalPos. The rows keep their relative order, so
        // Natural stays sorted and need not be rebuilt.
        return ra < rb || (ra == rb && a < b);
    });
    int64_t r = 0;
    for (int s : rowSlots) {
        Ranks[size_t(s)] = r;
        r += kRankGap;
    }
}

// An index matches when it has the same columns in the same order. The store owns the result, and
// the pointer stays good while other indexes are added, as the vector holds pointers. With create
// false a missing index gives nullptr.
TDAHashIndex *TDARowStore::HashIndexFor(const int *columns, size_t count, bool create)
{
    for (auto &ix : HashIndexes)
        if (ix->Columns().size() == count && std::equal(columns, columns + count, ix->Columns().begin()))
            return ix.get();
    if (!create)
        return nullptr;
    auto ix = std::make_unique<TDAHashIndex>(std::vector<int>(columns, columns + count));
    for (size_t s = 0; s < States.size(); ++s)
        if (States[s] == ssLive)
            ix->Add(int(s), ix->HashOfSlot(Columns, int(s)));
    HashIndexes.push_back(std::move(ix));
    return HashIndexes.back().get();
}

// Hashes the cells as they are now, so the row's values must be written before this is called.
void TDARowStore::IndexAdd(int slot)
{
    for (auto &ix : HashIndexes)
        ix->Add(slot, ix->HashOfSlot(Columns, slot));
}

void TDARowStore::IndexRemove(int slot)
{
    for (auto &ix : HashIndexes)
        ix->Remove(slot);
}

// The first half of changing a row: takes it out of the indexes that use a changed column.
// IndexAddColumns, with the same `changed`, puts it back once the new values are written. In
// between, those indexes do not find the row.
void TDARowStore::IndexRemoveColumns(int slot, const TDAChangedColumns &changed)
{
    for (auto &ix : HashIndexes)
        for (int c : ix->Columns())
            if (changed[size_t(c)]) {
                ix->Remove(slot);
                break;
            }
}

void TDARowStore::IndexAddColumns(int slot, const TDAChangedColumns &changed)
{
    for (auto &ix : HashIndexes)
        if (!ix->Contains(slot))
            for (int c : ix->Columns())
                if (changed[size_t(c)]) {
                    ix->Add(slot, ix->HashOfSlot(Columns, slot));
                    break;
                }
}

void TDARowStore::KillSlot(int slot)
{
    // Looked up first, since it depends on the row's rank and its place in Natural. A row already
    // out of the order gives -1 and is skipped.
    const int npos = NaturalPos(slot);
    if (npos >= 0)
        Natural.Erase(npos);
    IndexRemove(slot);
    // The RecID may by now belong to another slot; the mapping is removed only while it still
    // points here.
    if (SlotOfRecId(RecIds[size_t(slot)]) == slot)
        UnmapRecId(RecIds[size_t(slot)]);
    States[size_t(slot)] = ssDead;
    // Clearing releases the texts and bytes of the row. The slot itself stays in the per-slot
    // vectors, so the numbers of the other slots do not change.
    for (auto &c : Columns)
        c->Clear(slot);
}

size_t TDARowStore::MemoryUsage() const
{
    // Vectors count by capacity, not size. The hash indexes, the overflow map and the change log
    // are not part of the sum.
    size_t m = RecIds.capacity() * 4 + Versions.capacity() * 4 + Ranks.capacity() * 8 + States.capacity() +
               m_denseRecIds.capacity() * 4 + size_t(Natural.Size()) * 4;
    for (const auto &c : Columns)
        m += c->MemoryUsage();
    return m;
}
