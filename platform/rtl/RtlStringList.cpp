// The string list: lines with optional objects, Name=Value access, sorting
// and change notifications.

#include "RtlStringList.h"

#include "RtlScope.h"

#include "RtlExceptions.h"

// Keeps lines and their objects together in one vector and reports changes through OnChanging and
// OnChange. A change calls Changing before and Changed after it; both stay silent while
// m_updateCount is above zero, so bulk operations hold a TStringListUpdate and give a single pair.
// Additions pass through AddObject, which on a sorted list asks Find for the place, and end in
// InsertItem. Sorting, searching and name lookup share CompareStrings, so a sorted list must be
// sorted again when the case rule changes.
QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            // CR LF is one break, so its LF is skipped: "a\r\n\r\nb" gives "a", "" and "b".
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // After a closing break start equals n, so "a\n" gives one line and no empty second one.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

TStringList::~TStringList()
{
    // The handlers are dropped before the owned objects go, so a destructor that touches the list
    // cannot call them.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (m_ownsObjects)
        for (Item &it : m_items)
            delete it.Obj;
}

void TStringList::Error(const QString &message, int index) const
{
    throw EListError(message.arg(index));
}

void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
}

QString TStringList::Get(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].Str;
}

TStringList::TObjectPtr TStringList::GetObject(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].Obj;
}

int TStringList::CompareStrings(const QString &a, const QString &b) const
{
    return QString::compare(a, b, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// Needs the lines to be in CompareStrings order. On a miss l ends at the place that keeps the
// order: looking for c in a, b, d gives 2.
bool TStringList::Find(const QString &s, int &index) const
{
    bool found = false;
    int l = 0, h = Count() - 1;
    while (l <= h) {
        const int i = (l + h) / 2;
        const int c = CompareStrings(m_items[size_t(i)].Str, s);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                found = true;
                // With h already at i - 1, this ends the search at the first hit. Under dupAccept
                // the search goes on to the left: in b, b, c the hit at 1 leads on to index 0, the
                // first of the equal lines.
                if (m_duplicates != TDuplicates::dupAccept)
                    l = i;
            }
        }
    }
    index = l;
    return found;
}

// Find sets index on a miss too, so InsertItem keeps the order. On a hit, dupIgnore returns the
// existing line and leaves its object as it is, while dupAccept inserts in front of the equal
// lines. An unsorted list appends without looking at m_duplicates.
int TStringList::AddObject(const QString &s, TObjectPtr obj)
{
    int index;
    if (!m_sorted) {
        index = Count();
    } else if (Find(s, index)) {
        switch (m_duplicates) {
        case TDuplicates::dupIgnore: return index;
        case TDuplicates::dupError: throw EListError(QStringLiteral("String list does not allow duplicates"));
        case TDuplicates::dupAccept: break;
        }
    }
    InsertItem(index, s, obj);
    return index;
}

void TStringList::InsertObject(int index, const QString &s, TObjectPtr obj)
{
    if (m_sorted)
        throw EListError(QStringLiteral("Operation not allowed on sorted list"));
    // Unlike CheckIndex, this lets Count() through, which means appending.
    if (index < 0 || index > Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    InsertItem(index, s, obj);
}

void TStringList::InsertItem(int index, const QString &s, TObjectPtr obj)
{
    Changing();
    m_items.insert(m_items.begin() + index, Item{s, obj});
    Changed();
}

void TStringList::Put(int index, const QString &s)
{
    if (m_sorted)
        throw EListError(QStringLiteral("Operation not allowed on sorted list"));
    CheckIndex(index);
    Changing();
    m_items[size_t(index)].Str = s;
    Changed();
}

void TStringList::PutObject(int index, TObjectPtr obj)
{
    CheckIndex(index);
    Changing();
    m_items[size_t(index)].Obj = obj;
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    // The pointer is saved and the item erased before the object is deleted, so its destructor no
    // longer finds the line in the list.
    TObjectPtr obj = m_items[size_t(index)].Obj;
    m_items.erase(m_items.begin() + index);
    if (m_ownsObjects)
        delete obj;
    Changed();
}

// Swaps line and object as one, without index checks or notifications: QuickSort calls it many
// times inside the one Changing and Changed pair of CustomSort.
void TStringList::ExchangeItems(int i, int j)
{
    std::swap(m_items[size_t(i)], m_items[size_t(j)]);
}

void TStringList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    ExchangeItems(index1, index2);
    Changed();
}

// newIndex is the final position, counted after the removal: Move(0, 2) on A, B, C leaves B, C,
// and inserting at 2 gives B, C, A. The update scope turns both steps into one notification.
void TStringList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    const TStringListUpdate update(*this);
    Item it = m_items[size_t(curIndex)];
    // From here until the insert only the local copy holds the object, so the removal finds no
    // object to delete.
    m_items[size_t(curIndex)].Obj = nullptr;
    {
        // the object moves with its line
        const bool owns = m_ownsObjects;
        m_ownsObjects = false;
        const TScopeExit restore([&] { m_ownsObjects = owns; });
        Delete(curIndex);
    }
    const bool sorted = m_sorted;
    m_sorted = false;
    InsertItem(newIndex, it.Str, it.Obj);
    m_sorted = sorted;
}

void TStringList::Clear()
{
    if (m_items.empty())
        return;
    Changing();
    // The items are swapped out first, so the list is already empty when destructors of owned
    // objects run.
    std::vector<Item> old;
    old.swap(m_items);
    if (m_ownsObjects)
        for (Item &it : old)
            delete it.Obj;
    Changed();
}

void TStringList::AddStrings(const TStringList &other)
{
    const TStringListUpdate update(*this);
    for (int i = 0; i < other.Count(); ++i)
        AddObject(other.m_items[size_t(i)].Str, other.m_items[size_t(i)].Obj);
}

void TStringList::Assign(const TStringList &other)
{
    // Without this test, Clear would empty the source before it is copied.
    if (&other == this)
        return;
    const TStringListUpdate update(*this);
    Clear();
    AddStrings(other);
}

int TStringList::IndexOf(const QString &s) const
{
    if (m_sorted) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(m_items[size_t(i)].Str, s) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString &s = m_items[size_t(i)].Str;
        const qsizetype p = s.indexOf(m_nameValueSeparator);
        // A line without the separator never matches, while one that starts with it matches the
        // empty name. The scan is linear even on a sorted list, and the first match wins.
        if (p >= 0 && CompareStrings(s.left(p), name) == 0)
            return i;
    }
    return -1;
}

int TStringList::IndexOfObject(TObjectPtr obj) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)].Obj == obj)
            return i;
    return -1;
}

QString TStringList::Names(int index) const
{
    const QString s = Get(index);
    const qsizetype p = s.indexOf(m_nameValueSeparator);
    return p >= 0 ? s.left(p) : QString();
}

QString TStringList::ValueFromIndex(int index) const
{
    const QString s = Get(index);
    const qsizetype p = s.indexOf(m_nameValueSeparator);
    // Only the first separator splits, so "a=b=c" has the name "a" and the value "b=c".
    return p >= 0 ? s.mid(p + 1) : QString();
}

QString TStringList::Values(const QString &name) const
{
    const int i = IndexOfName(name);
    return i >= 0 ? ValueFromIndex(i) : QString();
}

// Changes only the first line with this name. An empty value for an unknown name does nothing.
void TStringList::SetValue(const QString &name, const QString &value)
{
    int i = IndexOfName(name);
    if (!value.isEmpty()) {
        const QString line = name + m_nameValueSeparator + value;
        if (i < 0)
            Add(line);
        else
            Put(i, line);
    } else if (i >= 0) {
        Delete(i);
    }
}

void TStringList::SetValueFromIndex(int index, const QString &value)
{
    if (value.isEmpty() && index >= 0) {
        Delete(index);
        return;
    }
    if (index < 0)
        index = Add(QString());
    // A line just added is empty and has no name, so the value x makes it "=x".
    Put(index, Names(index) + m_nameValueSeparator + value);
}

QString TStringList::Text() const
{
    QString out;
    qsizetype total = 0;
    // Counts two extra characters per line for CR LF, so the appends below need no reallocation.
    for (const Item &it : m_items)
        total += it.Str.size() + 2;
    out.reserve(total);
    for (const Item &it : m_items) {
        out += it.Str;
        out += QLatin1String("\r\n");
    }
    return out;
}

void TStringList::SetText(const QString &text)
{
    SetQStringList(SplitLines(text));
}

QStringList TStringList::ToQStringList() const
{
    QStringList out;
    out.reserve(Count());
    for (const Item &it : m_items)
        out.append(it.Str);
    return out;
}

void TStringList::SetQStringList(const QStringList &lines)
{
    const TStringListUpdate update(*this);
    Clear();
    // Add, rather than filling the vector directly, lets a sorted list place each line and apply
    // its duplicate rule.
    for (const QString &s : lines)
        Add(s);
}

void TStringList::SetCaseSensitive(bool value)
{
    if (value == m_caseSensitive)
        return;
    m_caseSensitive = value;
    if (m_sorted) {
        // CustomSort returns at once on a sorted list, so the flag must be down while the lines
        // are put in the new order.
        m_sorted = false;
        Sort();
        m_sorted = true;
    }
}

void TStringList::SetSorted(bool value)
{
    if (value == m_sorted)
        return;
    // Sorting comes before the flag is set, for with the flag up CustomSort would do nothing.
    if (value)
        Sort();
    m_sorted = value;
}

void TStringList::Sort()
{
    CustomSort([](const TStringList &list, int a, int b) {
        return list.CompareStrings(list.m_items[size_t(a)].Str, list.m_items[size_t(b)].Str);
    });
}

void TStringList::QuickSort(int l, int r, const std::function<int(const TStringList &, int, int)> &compare)
{
    // Stable merge order is not promised; equal lines keep no particular order.
    while (l < r) {
        int i = l, j = r, p = (l + r) / 2;
        do {
            while (compare(*this, i, p) < 0)
                ++i;
            while (compare(*this, j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    ExchangeItems(i, j);
                // The pivot is known by its position, so p must follow when a swap moves it. In c,
                // a, b the pivot a is at 1; swapping 0 and 1 gives a, c, b, and p becomes 0.
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // Recursing into the shorter part and looping on the longer keeps the recursion depth
        // logarithmic, even for badly split input.
        if (j - l < r - i) {
            if (l < j)
                QuickSort(l, j, compare);
            l = i;
        } else {
            if (i < r)
                QuickSort(i, r, compare);
            r = j;
        }
    }
}

void TStringList::CustomSort(const std::function<int(const TStringList &, int, int)> &compare)
{
    if (m_sorted || Count() <= 1)
        return;
    Changing();
    QuickSort(0, Count() - 1, compare);
    Changed();
}

void TStringList::BeginUpdate()
{
    // Changing is silent once the count is above zero, so it has to run before the increment;
    // EndUpdate likewise decrements before Changed.
    if (m_updateCount == 0)
        Changing();
    ++m_updateCount;
}

void TStringList::EndUpdate()
{
    // A call without a matching BeginUpdate leaves the count at zero and notifies nobody.
    if (m_updateCount > 0 && --m_updateCount == 0)
        Changed();
}

void TStringList::Changing()
{
    if (m_updateCount == 0 && OnChanging)
        OnChanging(this);
}

void TStringList::Changed()
{
    if (m_updateCount == 0 && OnChange)
        OnChange(this);
}
