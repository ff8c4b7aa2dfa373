// The hashed string list: IndexOf and IndexOfName answered through hash
// tables that follow appends, deletions, exchanges and replacements.

#include "jxIniFiles.h"

#include "RtlExceptions.h"

#include <algorithm>

namespace {
// The bucket count stays fixed however long the list grows, so buckets lengthen with it: 1024
// evenly spread lines put about four entries in each, and a lookup scans the whole bucket of its
// key.
const int HashSize = 256;
QString DuplicatesError() { return QStringLiteral("String list does not allow duplicates"); }
} // namespace

// ---------------------------------------------------------------------------
// TJxStringHash

TJxStringHash::TJxStringHash(int ASize) : FBuckets(size_t(std::max(1, ASize))) {}

TJxStringHash::~TJxStringHash()
{
    Clear();
}

// Rotates the sum left by two bits and mixes in the next UTF-16 unit, so the order of characters
// counts. "AB" gives (65 << 2) ^ 66 = 326, bucket 70 of 256, while "BA" gives 329, bucket 73. An
// empty key hashes to 0.
quint32 TJxStringHash::HashOf(const QString &AKey) const
{
    quint32 h = 0;
    for (const QChar c : AKey)
        h = ((h << 2) | (h >> 30)) ^ c.unicode();
    return h;
}

// Yields nullptr for a slot that has not been filled yet, which callers must test. The constructor
// makes at least one slot, so the modulo cannot divide by zero.
std::vector<TJxStringHash::THashItem> *TJxStringHash::Bucket(const QString &AKey) const
{
    return FBuckets[HashOf(AKey) % FBuckets.size()].get();
}

std::vector<TJxStringHash::THashItem> &TJxStringHash::BucketForAdd(const QString &AKey)
{
    auto &slot = FBuckets[HashOf(AKey) % FBuckets.size()];
    if (!slot)
        slot = std::make_unique<std::vector<THashItem>>();
    return *slot;
}

// Does not look for an existing entry, so a key added twice has two entries, told apart by their
// values.
void TJxStringHash::Add(const QString &AKey, int AValue)
{
    BucketForAdd(AKey).push_back(THashItem{AKey, AValue});
}

// Empties the buckets but keeps them allocated, so that a rebuild can refill them.
void TJxStringHash::Clear()
{
    for (auto &bucket : FBuckets)
        if (bucket)
            bucket->clear();
}

bool TJxStringHash::Modify(const QString &AKey, int AValue)
{
    if (auto *bucket = Bucket(AKey))
        for (THashItem &item : *bucket)
            if (item.Key == AKey) {
                item.Value = AValue;
                return true;
            }
    return false;
}

void TJxStringHash::Remove(const QString &AKey)
{
    if (auto *bucket = Bucket(AKey)) {
        auto it = std::find_if(bucket->begin(), bucket->end(), [&](const THashItem &i) { return i.Key == AKey; });
        if (it != bucket->end())
            bucket->erase(it);
    }
}

// Answers the first entry in bucket order, which need not be the lowest: after entries 5 and 2 of
// one key it gives 5, where LowestValueOf gives 2. A missing key gives -1.
int TJxStringHash::ValueOf(const QString &AKey) const
{
    if (auto *bucket = Bucket(AKey))
        for (const THashItem &item : *bucket)
            if (item.Key == AKey)
                return item.Value;
    return -1;
}

// Matching the old value as well as the key picks out one of several duplicated lines. The integer
// comparison comes first because it is cheaper than comparing strings.
bool TJxStringHash::Modify(const QString &AKey, int AOldValue, int ANewValue)
{
    if (auto *bucket = Bucket(AKey))
        for (THashItem &item : *bucket)
            if (item.Value == AOldValue && item.Key == AKey) {
                item.Value = ANewValue;
                return true;
            }
    return false;
}

bool TJxStringHash::Remove(const QString &AKey, int AValue)
{
    if (auto *bucket = Bucket(AKey)) {
        auto it = std::find_if(bucket->begin(), bucket->end(),
                               [&](const THashItem &i) { return i.Value == AValue && i.Key == AKey; });
        if (it != bucket->end()) {
            bucket->erase(it);
            return true;
        }
    }
    return false;
}

int TJxStringHash::LowestValueOf(const QString &AKey) const
{
    int result = -1;
    if (auto *bucket = Bucket(AKey))
        for (const THashItem &item : *bucket)
            if (item.Key == AKey && (result < 0 || item.Value < result))
                result = item.Value;
    return result;
}

// Closes the gap a deleted line leaves in the indexes. With AValue 3, entries 4 and 5 become 3 and
// 4, and lower ones stay. It walks the whole table, because the shifted lines may sit in any
// bucket.
void TJxStringHash::DecreaseValuesAbove(int AValue)
{
    for (auto &bucket : FBuckets)
        if (bucket)
            for (THashItem &item : *bucket)
                if (item.Value > AValue)
                    --item.Value;
}

// ---------------------------------------------------------------------------
// TJxHashedStringList
//
// A table answers only while it is valid. An operation that brings a table up
// to date itself marks it handled, so the change notification that follows
// leaves it valid; any other change invalidates it. Duplicated lines keep one
// entry each, and a lookup answers the lowest index of its key.

TJxHashedStringList::TJxHashedStringList()
{
    // With dupAccept, AddObject, InsertObject and Put skip their duplicate check and the lookup it
    // costs.
    SetDuplicates(TDuplicates::dupAccept);
}

TJxHashedStringList::TJxHashedStringList(bool AOwnsObjects) : TStringList(AOwnsObjects)
{
    SetDuplicates(TDuplicates::dupAccept);
}

TJxHashedStringList::~TJxHashedStringList() = default;

// Keys must be made here both when storing and when looking up. Without case sensitivity "Name"
// and "NAME" share the key "NAME", so a table built under one setting cannot serve the other.
QString TJxHashedStringList::LookupKey(const QString &text) const
{
    return CaseSensitive() ? text : text.toUpper();
}

bool TJxHashedStringList::GetValueKey(const QString &line, QString &key) const
{
    key = LookupKey(line);
    return true;
}

// The name ends at the first separator: with '=', "A=b=c" has the name "A" and "=x" an empty name,
// which still gets an entry. A line without a separator returns false and leaves key as it was, so
// callers must test the result before using key.
bool TJxHashedStringList::GetNameKey(const QString &line, QString &key) const
{
    const qsizetype p = line.indexOf(NameValueSeparator());
    if (p < 0)
        return false;
    key = LookupKey(line.left(p));
    return true;
}

void TJxHashedStringList::RebuildValueHash() const
{
    if (!FValueHash)
        FValueHash = std::make_unique<TJxStringHash>(HashSize);
    else
        FValueHash->Clear();
    QString key;
    const auto &items = Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (GetValueKey(items[i].Str, key))
            FValueHash->Add(key, int(i));
    // The case setting is recorded with the table because its keys were made under it; the name
    // table records the separator too.
    FValueHashValid = true;
    FValueHashCase = CaseSensitive();
    ++FRebuildCount;
}

void TJxHashedStringList::RebuildNameHash() const
{
    if (!FNameHash)
        FNameHash = std::make_unique<TJxStringHash>(HashSize);
    else
        FNameHash->Clear();
    QString key;
    const auto &items = Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (GetNameKey(items[i].Str, key))
            FNameHash->Add(key, int(i));
    FNameHashValid = true;
    FNameHashCase = CaseSensitive();
    FNameHashSep = NameValueSeparator();
    ++FRebuildCount;
}

// Rebuilds on demand, so a run of changes that invalidate the table costs one rebuild at the next
// lookup. A text not in the list gives -1.
int TJxHashedStringList::IndexOf(const QString &s) const
{
    if (!ValueHashCurrent())
        RebuildValueHash();
    return FValueHash->LowestValueOf(LookupKey(s));
}

// With '=' and no case sensitivity, the lines "B=1", "A=2", "a=3" give the entries B 0, A 1, A 2,
// so looking up "a" answers 1.
int TJxHashedStringList::IndexOfName(const QString &AName) const
{
    if (!NameHashCurrent())
        RebuildNameHash();
    return FNameHash->LowestValueOf(LookupKey(AName));
}

// The flags vouch for a single change. Left set, they would keep a table valid through a later
// change it does not reflect.
void TJxHashedStringList::ResetHandled()
{
    FUpdateValueHandled = false;
    FUpdateNameHandled = false;
}

void TJxHashedStringList::InvalidateAll()
{
    FValueHashValid = false;
    FNameHashValid = false;
}

// Runs the inherited operation after the tables were brought up to date; a
// failure there leaves the tables invalid rather than out of step.
template <typename F>
void TJxHashedStringList::Handled(F inherited)
{
    try {
        inherited();
    } catch (...) {
        InvalidateAll();
        ResetHandled();
        throw;
    }
    // Needed even though Changed resets the flags, since the inherited call may return without a
    // notification. One that arrives later then finds the flags clear and invalidates the tables,
    // which costs a rebuild but not a wrong answer.
    ResetHandled();
}

void TJxHashedStringList::Changed()
{
    TStringList::Changed();
    // The tables are judged separately, because an operation updates just those that were current.
    // Setting a flag does not make an invalid table valid.
    if (!FUpdateValueHandled)
        FValueHashValid = false;
    if (!FUpdateNameHandled)
        FNameHashValid = false;
    ResetHandled();
}

int TJxHashedStringList::AddObject(const QString &s, TObjectPtr obj)
{
    if (Duplicates() != TDuplicates::dupAccept) {
        const int existing = IndexOf(s);
        // A duplicate is judged by lookup key, so "abc" matches "ABC" when case does not count.
        if (existing >= 0) {
            if (Duplicates() == TDuplicates::dupError)
                throw EListError(DuplicatesError());
            return existing;
        }
    }
    return TStringList::AddObject(s, obj);
}

void TJxHashedStringList::InsertObject(int index, const QString &s, TObjectPtr obj)
{
    if (Duplicates() != TDuplicates::dupAccept) {
        const int existing = IndexOf(s);
        if (existing >= 0) {
            if (Duplicates() == TDuplicates::dupError)
                throw EListError(DuplicatesError());
            // An insert position may equal Count, one past the last line, but a move needs an
            // existing one: with three lines, inserting at 3 a text found at 0 becomes Move(0, 2).
            Move(existing, std::min(index, Count() - 1));
            return;
        }
    }
    TStringList::InsertObject(index, s, obj);
}

void TJxHashedStringList::Put(int index, const QString &s)
{
    if (Duplicates() != TDuplicates::dupAccept) {
        const int existing = IndexOf(s);
        // Writing a line's own text back to it is not a duplicate.
        if (existing >= 0 && existing != index) {
            if (Duplicates() == TDuplicates::dupError)
                throw EListError(DuplicatesError());
            Move(existing, index);
            return;
        }
    }
    // In the other cases the tables stay untouched and the flags clear, so whatever change the
    // inherited call makes invalidates them.
    if (index >= 0 && index < Count() && !Sorted()) {
        // Read before the inherited call replaces it, since the old entry can be found just by its
        // old key. With "A=1" at 0 and 3, Put(3, "B=1") removes the entry for 3 and keeps the one
        // for 0.
        const QString old = Items()[size_t(index)].Str;
        QString key;
        if (ValueHashCurrent()) {
            if (GetValueKey(old, key))
                FValueHash->Remove(key, index);
            // The new entry goes to the end of its bucket whatever its index, so bucket order is
            // not list order; this is why lookups ask for the lowest value.
            if (GetValueKey(s, key))
                FValueHash->Add(key, index);
            FUpdateValueHandled = true;
        }
        if (NameHashCurrent()) {
            if (GetNameKey(old, key))
                FNameHash->Remove(key, index);
            if (GetNameKey(s, key))
                FNameHash->Add(key, index);
            FUpdateNameHandled = true;
        }
    }
    Handled([&] { TStringList::Put(index, s); });
}

void TJxHashedStringList::PutObject(int index, TObjectPtr obj)
{
    // Keys come from the text alone, so a new object leaves both tables right.
    FUpdateValueHandled = true;
    FUpdateNameHandled = true;
    Handled([&] { TStringList::PutObject(index, obj); });
}

void TJxHashedStringList::InsertItem(int index, const QString &s, TObjectPtr obj)
{
    // Just an append is followed: the new index is the old Count and no other line moves. An
    // insertion further up shifts later indexes and is left to invalidation.
    if (index == Count()) {
        QString key;
        if (ValueHashCurrent()) {
            if (GetValueKey(s, key))
                FValueHash->Add(key, index);
            FUpdateValueHandled = true;
        }
        if (NameHashCurrent()) {
            if (GetNameKey(s, key))
                FNameHash->Add(key, index);
            FUpdateNameHandled = true;
        }
    }
    Handled([&] { TStringList::InsertItem(index, s, obj); });
}

void TJxHashedStringList::Delete(int AIndex)
{
    if (AIndex >= 0 && AIndex < Count()) {
        const QString line = Items()[size_t(AIndex)].Str;
        const bool last = AIndex == Count() - 1;
        QString key;
        if (ValueHashCurrent()) {
            if (GetValueKey(line, key))
                FValueHash->Remove(key, AIndex);
            // Deleting index 1 of A, B, C drops the entry of B and turns C from 2 into 1. After
            // the last line nothing needs shifting, which spares the walk over the table.
            if (!last)
                FValueHash->DecreaseValuesAbove(AIndex);
            FUpdateValueHandled = true;
        }
        if (NameHashCurrent()) {
            if (GetNameKey(line, key))
                FNameHash->Remove(key, AIndex);
            if (!last)
                FNameHash->DecreaseValuesAbove(AIndex);
            FUpdateNameHandled = true;
        }
    }
    Handled([&] { TStringList::Delete(AIndex); });
}

void TJxHashedStringList::Exchange(int AIndex1, int AIndex2)
{
    if (AIndex1 >= 0 && AIndex1 < Count() && AIndex2 >= 0 && AIndex2 < Count()) {
        const QString line1 = Items()[size_t(AIndex1)].Str;
        const QString line2 = Items()[size_t(AIndex2)].Str;
        const auto swapKeys = [&](TJxStringHash &hash, bool has1, const QString &key1, bool has2,
                                  const QString &key2) {
            if (has1 && has2 && key1 == key2)
                return; // the two entries stay interchangeable
            // With A at 0 and 1 and C at 2, exchanging 0 and 2 turns A's 0 into 2 and C's 2 into
            // 0; A's entry for 1 stays and becomes the lowest.
            if (has1)
                hash.Modify(key1, AIndex1, AIndex2);
            if (has2)
                hash.Modify(key2, AIndex2, AIndex1);
        };
        QString key1, key2;
        if (ValueHashCurrent()) {
            const bool has1 = GetValueKey(line1, key1);
            const bool has2 = GetValueKey(line2, key2);
            swapKeys(*FValueHash, has1, key1, has2, key2);
            FUpdateValueHandled = true;
        }
        if (NameHashCurrent()) {
            // The key strings still hold the value keys here, so for a line without a name the
            // flag is what keeps the stale key out of the name table. Exchanging "N=1" and "N=2"
            // swaps value entries but leaves the name entries alone.
            const bool has1 = GetNameKey(line1, key1);
            const bool has2 = GetNameKey(line2, key2);
            swapKeys(*FNameHash, has1, key1, has2, key2);
            FUpdateNameHandled = true;
        }
    }
    Handled([&] { TStringList::Exchange(AIndex1, AIndex2); });
}

void TJxHashedStringList::Clear()
{
    if (Count() > 0) {
        // An emptied table matches an empty list and stays valid, so the next lookup needs no
        // rebuild. A table that was out of date is left for a rebuild to clear.
        if (ValueHashCurrent()) {
            FValueHash->Clear();
            FUpdateValueHandled = true;
        }
        if (NameHashCurrent()) {
            FNameHash->Clear();
            FUpdateNameHandled = true;
        }
    }
    Handled([&] { TStringList::Clear(); });
}

void TJxHashedStringList::Sort()
{
    SetSorted(false);
}
