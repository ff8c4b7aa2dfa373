#pragma once
// String list: lines, each with an optional object, Name=Value access,
// optional sorting and change notifications. Lookups and the item hooks are
// virtual so that a derived list (the hashed list) can answer them.

#include "RtlScope.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Splits a text into lines at CR LF, LF or CR. A last line without a break
// counts; an empty text has no lines.
QStringList SplitLines(const QString &text);

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
    using TObjectPtr = QObject *;

    TStringList() = default;
    explicit TStringList(bool ownsObjects) : m_ownsObjects(ownsObjects) {}
    virtual ~TStringList();
    TStringList(const TStringList &) = delete;
    TStringList &operator=(const TStringList &) = delete;

    int Count() const { return int(m_items.size()); }
    QString Get(int index) const;               // EListError when out of range
    QString operator[](int index) const { return Get(index); }
    TObjectPtr GetObject(int index) const;
    void SetString(int index, const QString &s) { Put(index, s); }
    void SetObject(int index, TObjectPtr obj) { PutObject(index, obj); }

    int Add(const QString &s) { return AddObject(s, nullptr); }
    virtual int AddObject(const QString &s, TObjectPtr obj);
    void Insert(int index, const QString &s) { InsertObject(index, s, nullptr); }
    virtual void InsertObject(int index, const QString &s, TObjectPtr obj);
    virtual void Delete(int index);
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);
    virtual void Clear();
    void AddStrings(const TStringList &other);
    void Assign(const TStringList &other); // lines and objects; settings stay

    virtual int IndexOf(const QString &s) const;
    virtual int IndexOfName(const QString &name) const;
    int IndexOfObject(TObjectPtr obj) const;
    // Binary search on a sorted list; index is where s is or would go.
    bool Find(const QString &s, int &index) const;

    // Name=Value access.
    QString Names(int index) const;          // "" for a line without separator
    QString ValueFromIndex(int index) const;
    QString Values(const QString &name) const;
    void SetValue(const QString &name, const QString &value); // "" deletes the line
    void SetValueFromIndex(int index, const QString &value);
    QChar NameValueSeparator() const { return m_nameValueSeparator; }
    void SetNameValueSeparator(QChar c) { m_nameValueSeparator = c; }

    // Lines joined by CR LF (each line ends with one); setting splits at CR LF, LF or CR.
    QString Text() const;
    void SetText(const QString &text);
    QStringList ToQStringList() const;
    void SetQStringList(const QStringList &lines);

    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool value);
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates d) { m_duplicates = d; }
    bool OwnsObjects() const { return m_ownsObjects; }
    void SetOwnsObjects(bool owns) { m_ownsObjects = owns; }

    virtual void Sort();
    void CustomSort(const std::function<int(const TStringList &, int, int)> &compare);

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    std::function<void(TStringList *)> OnChange;
    std::function<void(TStringList *)> OnChanging;

    // Compares two lines under the list's case rule.
    virtual int CompareStrings(const QString &a, const QString &b) const;

protected:
    struct Item {
        QString Str;
        TObjectPtr Obj = nullptr;
    };

    virtual void Put(int index, const QString &s);
    virtual void PutObject(int index, TObjectPtr obj);
    virtual void InsertItem(int index, const QString &s, TObjectPtr obj);
    virtual void Changed();
    virtual void Changing();
    [[noreturn]] void Error(const QString &message, int index) const;
    void CheckIndex(int index) const;
    const std::vector<Item> &Items() const { return m_items; }

private:
    void QuickSort(int l, int r, const std::function<int(const TStringList &, int, int)> &compare);
    void ExchangeItems(int i, int j);

    std::vector<Item> m_items;
    bool m_ownsObjects = false;
    bool m_caseSensitive = false;
    bool m_sorted = false;
    TDuplicates m_duplicates = TDuplicates::dupIgnore;
    QChar m_nameValueSeparator = QChar(u'=');
    int m_updateCount = 0;
};

// BeginUpdate for a scope, EndUpdate when it ends (an error of EndUpdate
// while an exception is on its way is dropped).
class TStringListUpdate {
public:
    explicit TStringListUpdate(TStringList &list) : m_end((list.BeginUpdate(), TEnd{&list})) {}

private:
    struct TEnd {
        TStringList *List;
        void operator()() const { List->EndUpdate(); }
    };
    TScopeExit<TEnd> m_end;
};
