#pragma once
// A string list that answers IndexOf and IndexOfName through hash tables and
// keeps them current on appends, deletions, exchanges and replacements; any
// other change makes the next lookup rebuild them.

#include "RtlStringList.h"

#include <QString>
#include <memory>
#include <vector>

// Hash table from text keys to integers, with a bucket count fixed at creation.
// A bucket keeps its items in insertion order; duplicate keys are allowed.
class TJxStringHash {
public:
    struct THashItem {
        QString Key;
        int Value = 0;
    };

    explicit TJxStringHash(int ASize = 256);
    virtual ~TJxStringHash();
    TJxStringHash(const TJxStringHash &) = delete;
    TJxStringHash &operator=(const TJxStringHash &) = delete;

    void Add(const QString &AKey, int AValue);
    void Clear();
    // The first item of the key (in insertion order); False / nothing / -1 when absent.
    bool Modify(const QString &AKey, int AValue);
    void Remove(const QString &AKey);
    int ValueOf(const QString &AKey) const;

    // The item of the key that holds exactly AValue.
    bool Modify(const QString &AKey, int AOldValue, int ANewValue);
    bool Remove(const QString &AKey, int AValue);
    // The smallest value stored under the key, -1 when absent.
    int LowestValueOf(const QString &AKey) const;
    // Every stored value greater than AValue is decreased by one.
    void DecreaseValuesAbove(int AValue);

    virtual quint32 HashOf(const QString &AKey) const;

private:
    std::vector<THashItem> *Bucket(const QString &AKey) const;
    std::vector<THashItem> &BucketForAdd(const QString &AKey);

    std::vector<std::unique_ptr<std::vector<THashItem>>> FBuckets;
};

class TJxHashedStringList : public TStringList {
public:
    TJxHashedStringList();
    explicit TJxHashedStringList(bool AOwnsObjects);
    ~TJxHashedStringList() override;

    int AddObject(const QString &s, TObjectPtr obj) override;
    void InsertObject(int index, const QString &s, TObjectPtr obj) override;
    void Clear() override;
    void Delete(int AIndex) override;
    void Exchange(int AIndex1, int AIndex2) override;
    int IndexOf(const QString &s) const override;
    int IndexOfName(const QString &AName) const override;
    // Keeps the order: the list only stops being sorted.
    void Sort() override;

    // How often a lookup had to rebuild a table (for tests).
    int RebuildCount() const { return FRebuildCount; }

protected:
    virtual bool GetValueKey(const QString &line, QString &key) const;
    virtual bool GetNameKey(const QString &line, QString &key) const;

    void Put(int index, const QString &s) override;
    void PutObject(int index, TObjectPtr obj) override;
    void InsertItem(int index, const QString &s, TObjectPtr obj) override;
    void Changed() override;

private:
    QString LookupKey(const QString &text) const;
    void RebuildValueHash() const;
    void RebuildNameHash() const;
    // A table built under another case rule or separator no longer answers.
    bool ValueHashCurrent() const { return FValueHash && FValueHashValid && FValueHashCase == CaseSensitive(); }
    bool NameHashCurrent() const
    {
        return FNameHash && FNameHashValid && FNameHashCase == CaseSensitive() && FNameHashSep == NameValueSeparator();
    }
    void ResetHandled();
    void InvalidateAll();
    template <typename F>
    void Handled(F inherited);

    mutable std::unique_ptr<TJxStringHash> FValueHash;
    mutable std::unique_ptr<TJxStringHash> FNameHash;
    mutable bool FValueHashValid = false;
    mutable bool FNameHashValid = false;
    mutable bool FValueHashCase = false;
    mutable bool FNameHashCase = false;
    mutable QChar FNameHashSep;
    bool FUpdateValueHandled = false;
    bool FUpdateNameHandled = false;
    mutable int FRebuildCount = 0;
};
