#pragma once
// Ordering, equality and hashing of values, for lists and dictionaries keyed
// by values:
//  - TJxVariantComparer orders values (arrays after scalars, Null and Empty
//    last; texts optionally in Czech collation);
//  - TJxVariantEqualityComparer is equality (VarEquals) with a hash that
//    agrees with it; it serves as both the hash and the key-equality functor
//    of a dictionary (std::unordered_map, TjxThreadObjectDictionary);
//  - TJxVariantList is a list of values sorted and searched with a
//    TJxVariantComparer.

#include "Value.h"

#include <QCollator>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TJxVariantComparer {
public:
    // AStringsCompare: two texts compare in Czech collation, case-sensitive
    // ("ch" after "h"); otherwise by code unit.
    explicit TJxVariantComparer(bool AStringsCompare = false);

    // <0, 0 or >0; the first rule that applies:
    // 1. an array sorts after a non-array; two arrays by their upper bounds,
    //    then element by element;
    // 2. Empty sorts last;
    // 3. values equal under Value::Equals give 0;
    // 4. Null sorts after the other values;
    // 5. texts under AStringsCompare in Czech collation;
    // 6. otherwise by value (numbers and dates by number, texts by code unit,
    //    a text against a number as a number);
    // 7. when a value does not convert in 2-6, both by their text, by code
    //    unit; -1 when that fails too.
    // This is no strict weak ordering (rule 7 and mixed kinds can form
    // cycles): sort with TJxVariantList::Sort, never with std::sort.
    int Compare(const Value &L, const Value &R) const;

    bool StringsCompare() const { return FStringsCompare; }

private:
    int CompareScalars(const Value &L, const Value &R) const;

    bool FStringsCompare;
    std::shared_ptr<const QCollator> FCollator;
};

// Equality and hash of dictionary keys. Equal values have equal hashes: the
// hash is taken over a normal form (an integral number as a 64-bit integer,
// any other number as a double, a text by its characters, every date alike
// since dates within one millisecond are equal, an array by its elements).
//
// Texts, numbers, dates and arrays can equal one another across kinds (the
// text "5" equals 5), which no hash can follow, so one dictionary keeps keys
// of one of these kinds: the first key hashed decides, and hashing a key of
// another kind raises EListError. Null and Boolean keys go with any kind;
// Empty counts as a number. Each dictionary holds its own copy of the
// comparer, so one comparer object can seed several dictionaries.
class TJxVariantEqualityComparer {
public:
    TJxVariantEqualityComparer() = default;
    TJxVariantEqualityComparer(const TJxVariantEqualityComparer &AOther) noexcept
        : FKeyKind(AOther.FKeyKind.load(std::memory_order_relaxed))
    {
    }
    TJxVariantEqualityComparer &operator=(const TJxVariantEqualityComparer &AOther) noexcept
    {
        FKeyKind.store(AOther.FKeyKind.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    // VarEquals.
    bool Equals(const Value &L, const Value &R) const;
    uint32_t GetHashCode(const Value &V) const;

    bool operator()(const Value &L, const Value &R) const { return Equals(L, R); }
    std::size_t operator()(const Value &V) const { return GetHashCode(V); }

private:
    mutable std::atomic<uint8_t> FKeyKind{0};
};

class TJxVariantList {
public:
    explicit TJxVariantList(bool AStringsCompare = false) : FComparer(AStringsCompare) {}

    const TJxVariantComparer &Comparer() const { return FComparer; }

    int Count() const { return int(FItems.size()); }
    const Value &operator[](int AIndex) const { return FItems.at(size_t(AIndex)); }
    const std::vector<Value> &Items() const { return FItems; }

    int Add(const Value &AValue);
    void Insert(int AIndex, const Value &AValue);
    void Delete(int AIndex);
    void Clear() { FItems.clear(); }

    // The first item that compares equal to AValue, or -1.
    int IndexOf(const Value &AValue) const;
    // Stable merge sort; safe under any comparer result.
    void Sort();
    // On a sorted list: true when an item compares equal to AValue; AIndex
    // is the first such item, or where AValue would go.
    bool BinarySearch(const Value &AValue, int &AIndex) const;

private:
    TJxVariantComparer FComparer;
    std::vector<Value> FItems;
};
