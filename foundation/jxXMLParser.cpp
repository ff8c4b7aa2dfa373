// The XML document model: elements, element and attribute lists, the document
// and its text converter.

#include "jxXMLParser.h"

#include "jxXMLParserPrivate.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"

#include <algorithm>
#include <cstring>
#include <utility>

using jxXMLPrivate::SameNameAscii;

// InnerValue returns this text in place of raw content. The stored value is not touched.
const char16_t *const SjxXMLBinaryData = u"<binární data>";
const char16_t *const SjxXMLItemHasNoChildren = u"Item has no child items";
const char16_t *const SjxXMLItemHasNoParent = u"Item has no parent";
const char16_t *const SjxXMLNestingTooDeep = u"Vnoření prvků XML přesahuje 1000 úrovní";

namespace {

[[noreturn]] void ListIndexError(qsizetype index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// The default branch also catches the UTF encodings, so callers test IsUtf first.
const TCodePage &CodePageOf(TjxXMLEncoding encoding)
{
    switch (encoding) {
    // Windows-1252 matches ISO 8859-1 except at 0x80 to 0x9F, where it has printable characters in
    // place of control codes.
    case xeIso88591:
        return TCodePage::Cp1252();
    case xeIso88592:
        return TCodePage::Iso8859_2();
    default:
        return TCodePage::Cp1250();
    }
}

// Both count as UTF-8 in the converter: a document marked xeUtf16 is also decoded from and encoded
// to UTF-8 bytes here.
bool IsUtf(TjxXMLEncoding encoding)
{
    return encoding == xeUtf8 || encoding == xeUtf16;
}

} // namespace

// ---------------------------------------------------------------------------
// Converter

bool IsStrictUtf8(const char *data, qsizetype size) noexcept
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    while (i < size) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= size) {
            // The copy through memcpy allows a read from an unaligned address. The mask then tests
            // the top bit of all eight bytes at once; one set bit sends the loop to the byte-wise
            // part below.
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Tests the k-th byte after the lead against a range. The size test comes first, so a
        // sequence cut off by the end of the data fails without a read past it.
        auto cont = [&](qsizetype k, unsigned lo = 0x80, unsigned hi = 0xBF) {
            return i + k < size && p[i + k] >= lo && p[i + k] <= hi;
        };
        // Lead bytes 0xC0 and 0xC1 could only begin overlong forms of ASCII, so the range starts
        // at 0xC2. Those two and stray continuation bytes end in the last branch.
        if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(1))
                return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // After 0xE0 a second byte below 0xA0 would be an overlong form. After 0xED one above
            // 0x9F would encode a surrogate: ED A0 80 would be U+D800.
            const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned hi = c == 0xED ? 0x9F : 0xBF;
            if (!cont(1, lo, hi) || !cont(2))
                return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            // After 0xF0 a second byte below 0x90 would be overlong. After 0xF4 one above 0x8F
            // would pass the end of Unicode, since F4 8F BF BF is U+10FFFF.
            const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
            const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
            if (!cont(1, lo, hi) || !cont(2) || !cont(3))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// BytesToString raises nothing for malformed UTF-8, as fromUtf8 puts replacement characters in its
// place, so a caller that must notice bad input asks here first. The single-byte encodings accept
// all input.
bool TjxXMLEncodingConverter::CanDecode(const QByteArray &bytes) const
{
    if (!IsUtf(m_encoding))
        return true;
    return IsStrictUtf8(bytes.constData(), bytes.size());
}

QString TjxXMLEncodingConverter::BytesToString(const QByteArray &bytes) const
{
    if (bytes.isEmpty())
        return QString();
    if (IsUtf(m_encoding))
        return QString::fromUtf8(bytes);
    return CodePageOf(m_encoding).Decode(bytes);
}

QByteArray TjxXMLEncodingConverter::StringToBytes(QStringView text) const
{
    if (IsUtf(m_encoding))
        return text.toUtf8();
    return CodePageOf(m_encoding).Encode(text);
}

// ---------------------------------------------------------------------------
// TjxXMLValueList

TjxXMLValueList::TjxXMLValueList()
{
    // Four entries are also the size at which SetValue starts the sorted index.
    m_list.reserve(4);
}

// Names differing only in case are the same name. The pointer test is a shortcut for two views of
// one buffer; null and empty names also compare equal, which the lookup of the inner value relies
// on.
int TjxXMLValueList::CompareNames(QStringView a, QStringView b) noexcept
{
    if (a.utf16() == b.utf16() && a.size() == b.size())
        return 0;
    return a.compare(b, Qt::CaseInsensitive);
}

void TjxXMLValueList::Clear()
{
    // The sorted index holds positions in m_list, so the two are emptied together.
    m_list.clear();
    m_sorted.clear();
}

// Binary search for the first place in m_sorted whose name is not less than the given one, which
// is also where a new name belongs. With the list b, a, d, c the index is {1, 0, 3, 2}; searching
// "c" finds it at mid 2, moves hi there, then lo passes "b" and the result is 2.
int TjxXMLValueList::SortedPosition(QStringView name, bool &found) const
{
    int lo = 0;
    int hi = int(m_sorted.size());
    found = false;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareNames(m_list[size_t(m_sorted[size_t(mid)])].Name, name);
        if (c < 0) {
            lo = mid + 1;
        } else {
            if (c == 0)
                found = true;
            hi = mid;
        }
    }
    return lo;
}

int TjxXMLValueList::IndexOfName(QStringView name) const
{
    // Without a sorted index the few entries are searched in turn. Either way the result is a
    // position in m_list, not in m_sorted.
    if (m_sorted.empty()) {
        for (size_t i = 0; i < m_list.size(); ++i)
            if (CompareNames(m_list[i].Name, name) == 0)
                return int(i);
        return -1;
    }
    bool found;
    const int at = SortedPosition(name, found);
    return found ? m_sorted[size_t(at)] : -1;
}

QString TjxXMLValueList::GetValue(QStringView name) const
{
    const int i = IndexOfName(name);
    return i >= 0 ? m_list[size_t(i)].Value : QString();
}

// An empty value deletes the entry, so setting one and reading it back looks the same as a name
// that was not there. A changed value keeps its place; a new one goes to the end, which keeps the
// order of insertion.
void TjxXMLValueList::SetValue(const QString &name, const QString &value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    if (i >= 0) {
        m_list[size_t(i)].Value = value;
        return;
    }
    // Grows by a fixed step instead of the vector's own factor: the fifth value asks for room for
    // 12.
    if (m_list.size() == m_list.capacity())
        m_list.reserve(m_list.capacity() + 8);
    m_list.push_back({name, value});
    const int added = int(m_list.size()) - 1;
    // The new entry is already in m_list but not yet in m_sorted, so the search sees just the
    // older names and gives the place for the new one.
    if (!m_sorted.empty()) {
        bool found;
        const int at = SortedPosition(name, found);
        m_sorted.insert(m_sorted.begin() + at, added);
    } else if (m_list.size() == 4) {
        // The fourth value creates the index; from then on lookups use the binary search until the
        // list has been emptied.
        m_sorted = {0, 1, 2, 3};
        std::sort(m_sorted.begin(), m_sorted.end(), [this](int a, int b) {
            return CompareNames(m_list[size_t(a)].Name, m_list[size_t(b)].Name) < 0;
        });
    }
}

// The index must be valid, as it is not checked here. Entries behind it move down by one, so the
// sorted index is corrected too: deleting 1 with {1, 0, 3, 2} first leaves {0, 3, 2} and then {0,
// 2, 1}.
void TjxXMLValueList::Delete(int index)
{
    m_list.erase(m_list.begin() + index);
    if (m_sorted.empty())
        return;
    m_sorted.erase(std::find(m_sorted.begin(), m_sorted.end(), index));
    for (int &k : m_sorted)
        if (k > index)
            --k;
}

void TjxXMLValueList::Squeeze()
{
    m_list.shrink_to_fit();
    m_sorted.shrink_to_fit();
}

// The reference points into the list and holds only until the list is changed.
const QString &TjxXMLValueList::GetName(int index) const
{
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return m_list[size_t(index)].Name;
}

const QString &TjxXMLValueList::GetValueFromIndex(int index) const
{
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return m_list[size_t(index)].Value;
}

// ---------------------------------------------------------------------------
// TjxXMLItemList

TjxXMLItemList::TjxXMLItemList(TjxXMLItem *owner) : m_owner(owner) {}

// The elements are released, not deleted; DestroyItems does the deleting. Clearing m_list keeps an
// element that outlives the list from searching it in its own destructor.
TjxXMLItemList::~TjxXMLItemList()
{
    for (TjxXMLItem *item : m_items)
        item->m_list = nullptr;
}

// An element stands in a list once, so the direction changes how soon it is found and not the
// result.
int TjxXMLItemList::Find(const TjxXMLItem *item, TjxXMLListDirection direction) const
{
    if (direction == TjxXMLListDirection::FromEnd) {
        for (size_t i = m_items.size(); i-- > 0;)
            if (m_items[i] == item)
                return int(i);
        return -1;
    }
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == item)
            return int(i);
    return -1;
}

// The common way into a list: the element leaves its old list, then takes its place, depth and
// converter from the new one. An index out of range, such as -1, means the end.
void TjxXMLItemList::Attach(int index, TjxXMLItem *item)
{
    if (item->m_list) {
        TjxXMLItemList *old = item->m_list;
        const int at = old->Find(item, TjxXMLListDirection::FromBeginning);
        old->m_items.erase(old->m_items.begin() + at);
        item->m_list = nullptr;
    }
    // The range is checked after the removal, because an element moved within this list has just
    // made it one shorter.
    if (index < 0 || index > Count())
        index = Count();
    m_items.insert(m_items.begin() + index, item);
    item->m_list = this;
    // A list without an owner element holds top elements, at depth 0. SetDepth passes the change
    // on to the whole subtree.
    item->SetDepth(m_owner ? m_owner->m_index + 1 : 0);
    if (m_owner && item->m_converter != m_owner->m_converter)
        item->SetStringConverter(m_owner->m_converter);
    // Called last, when the element is linked and has its depth. The document uses it to hand its
    // converter to top elements, which have no owner element to take one from.
    ItemInserted(item);
}

// Unlinks without deleting, so the caller has to see to the element. Its converter stays; its
// depth starts again at 0, as it is now the root of its own tree.
void TjxXMLItemList::DetachAt(int index)
{
    TjxXMLItem *item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    item->m_list = nullptr;
    item->SetDepth(0);
}

int TjxXMLItemList::Add(TjxXMLItem *item)
{
    Attach(-1, item);
    return Count() - 1;
}

void TjxXMLItemList::Insert(int index, TjxXMLItem *item)
{
    if (index < 0 || index > Count())
        ListIndexError(index);
    // Attach takes the element out first, which shifts those behind it. Lowering the index keeps
    // the meaning "before the element now at index": in a, b, c, inserting a at 2 becomes 1 and
    // gives b, a, c.
    if (item->m_list == this && Find(item, TjxXMLListDirection::FromBeginning) < index)
        --index;
    Attach(index, item);
}

// The replaced element goes to the caller, and ignoring the result deletes it. Nothing happens,
// and nullptr comes back, when the item is already in that place.
std::unique_ptr<TjxXMLItem> TjxXMLItemList::SetItem(int index, TjxXMLItem *item)
{
    if (index < 0 || index >= Count())
        ListIndexError(index);
    TjxXMLItem *old = m_items[size_t(index)];
    if (old == item)
        return nullptr;
    DetachAt(index);
    Insert(std::min(index, Count()), item);
    return std::unique_ptr<TjxXMLItem>(old);
}

TjxXMLItem *TjxXMLItemList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return m_items[size_t(index)];
}

int TjxXMLItemList::IndexOf(const TjxXMLItem *item) const
{
    return Find(item, TjxXMLListDirection::FromBeginning);
}

std::unique_ptr<TjxXMLItem> TjxXMLItemList::Extract(TjxXMLItem *item)
{
    return ExtractItem(item, TjxXMLListDirection::FromBeginning);
}

// The caller owns the result. An element that is not in this list gives nullptr and stays with its
// present owner.
std::unique_ptr<TjxXMLItem> TjxXMLItemList::ExtractItem(TjxXMLItem *item, TjxXMLListDirection direction)
{
    const int at = Find(item, direction);
    if (at < 0)
        return nullptr;
    DetachAt(at);
    return std::unique_ptr<TjxXMLItem>(item);
}

int TjxXMLItemList::Remove(TjxXMLItem *item)
{
    return RemoveItem(item, TjxXMLListDirection::FromBeginning);
}

// Gives the former position, or -1 when the element was not here. Unlike ExtractItem it hands over
// no owning pointer and deletes nothing, so the caller must keep track of the element.
int TjxXMLItemList::RemoveItem(TjxXMLItem *item, TjxXMLListDirection direction)
{
    const int at = Find(item, direction);
    if (at >= 0)
        DetachAt(at);
    else if (item)
        item->SetDepth(0);
    return at;
}

// With several elements of the same name the first one is found.
int TjxXMLItemList::IndexOfName(QStringView name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (SameNameAscii(m_items[i]->m_name, name))
            return int(i);
    return -1;
}

// Finds or creates: a missing name adds an empty element at the end, so a plain lookup can change
// the document. ItemExists tests without that effect.
TjxXMLItem *TjxXMLItemList::ItemByName(const QString &name)
{
    const int i = IndexOfName(name);
    if (i >= 0)
        return m_items[size_t(i)];
    auto *item = new TjxXMLItem;
    item->m_name = name;
    Attach(-1, item);
    return item;
}

// Missing levels are created on the way: {"a", "b"} on an empty list adds a, adds b inside it, and
// returns b. An empty path gives nullptr and creates nothing.
TjxXMLItem *TjxXMLItemList::ItemByPath(const QStringList &path)
{
    if (path.isEmpty())
        return nullptr;
    TjxXMLItem *item = ItemByName(path.first());
    for (qsizetype i = 1; i < path.size(); ++i)
        item = item->ItemByName(path[i]);
    return item;
}

// The value must match exactly, case included. A missing value reads as empty, so an empty one
// also matches an element that lacks valueName.
TjxXMLItem *TjxXMLItemList::ItemByValue(const QString &name, const QString &valueName, const QString &value)
{
    for (TjxXMLItem *item : m_items)
        if (SameNameAscii(item->m_name, name) && item->GetValue(valueName) == value)
            return item;
    auto *item = new TjxXMLItem;
    item->m_name = name;
    item->SetValue(valueName, value);
    Attach(-1, item);
    return item;
}

void TjxXMLItemList::DestroyItems()
{
    while (!m_items.empty()) {
        TjxXMLItem *item = m_items.back();
        m_items.pop_back();
        // With m_list cleared, the element's destructor does not look for itself in this list.
        item->m_list = nullptr;
        TjxXMLItem::DestroyTree(item);
    }
}

// ---------------------------------------------------------------------------
// TjxXMLItem

TjxXMLItem::TjxXMLItem(TjxXMLItem *parent)
{
    // The new element becomes the last child, and from then on the parent deletes it along with
    // its other children.
    if (parent)
        parent->ItemListCreate().Attach(-1, this);
}

TjxXMLItem::~TjxXMLItem()
{
    // Applies when an element is deleted directly while still in a list, which must not keep the
    // dead pointer. The routines that delete whole trees clear m_list beforehand and so skip this
    // search.
    if (m_list) {
        const int at = m_list->Find(this, TjxXMLListDirection::FromEnd);
        m_list->m_items.erase(m_list->m_items.begin() + at);
        m_list = nullptr;
    }
    DestroyChildren();
}

void TjxXMLItem::DestroyTree(TjxXMLItem *root)
{
    root->DestroyChildren();
    delete root;
}

void TjxXMLItem::DestroyChildren()
{
    if (!m_items || m_items->m_items.empty())
        return;
    // Children are taken out of their lists before they are deleted, so each
    // deletion is flat and no walk recurses.
    std::vector<TjxXMLItem *> pending;
    // The swap leaves this element with an empty but existing list, ready for new children.
    pending.swap(m_items->m_items);
    for (TjxXMLItem *c : pending)
        c->m_list = nullptr;
    while (!pending.empty()) {
        TjxXMLItem *item = pending.back();
        pending.pop_back();
        // The next level moves to the pending stack before its parent is deleted, so the
        // destructor finds an empty list and returns at once.
        if (item->m_items) {
            for (TjxXMLItem *c : item->m_items->m_items) {
                c->m_list = nullptr;
                pending.push_back(c);
            }
            item->m_items->m_items.clear();
        }
        delete item;
    }
}

// Sets the depth here and corrects the levels below. An equal depth ends the work at once, which
// relies on the subtree already agreeing with its root. Detaching an element at depth 2 with a
// child at 3 gives 0 and 1.
void TjxXMLItem::SetDepth(int depth)
{
    if (m_index == depth)
        return;
    m_index = depth;
    if (!m_items)
        return;
    std::vector<TjxXMLItem *> pending(m_items->m_items.begin(), m_items->m_items.end());
    while (!pending.empty()) {
        TjxXMLItem *item = pending.back();
        pending.pop_back();
        // The parent was corrected before its children were pushed, so its depth can be built on.
        const int d = item->Parent()->m_index + 1;
        if (item->m_index == d)
            continue;
        item->m_index = d;
        if (item->m_items)
            pending.insert(pending.end(), item->m_items->m_items.begin(), item->m_items->m_items.end());
    }
}

namespace {

// Calls f on the element and on every element below it.
template <typename F>
void ForSubtree(TjxXMLItem *root, F &&f)
{
    // The explicit stack keeps deep nesting from using up the call stack.
    std::vector<TjxXMLItem *> pending{root};
    while (!pending.empty()) {
        TjxXMLItem *item = pending.back();
        pending.pop_back();
        f(item);
        // Pushed from last to first, so the first child is popped first and f runs in document
        // order.
        for (int i = item->ItemCount(); i-- > 0;)
            pending.push_back(item->Items(i));
    }
}

} // namespace

// A new parent gets the element as its last child, even if it already was its parent. With nullptr
// the element leaves its list, a document's top list included, and the caller then has to delete
// it.
void TjxXMLItem::SetParent(TjxXMLItem *parent)
{
    if (parent) {
        parent->ItemListCreate().Attach(-1, this);
    } else if (m_list) {
        m_list->DetachAt(m_list->Find(this, TjxXMLListDirection::FromBeginning));
    }
}

int TjxXMLItem::ParentIndex() const
{
    if (!Parent())
        return -1;
    return m_list->Find(this, TjxXMLListDirection::FromBeginning);
}

// The index is the final position, unlike in Insert: in a, b, c, moving a to 2 gives b, c, a.
// Depth and converter do not change within one parent, so the vector is reordered directly.
void TjxXMLItem::SetParentIndex(int index)
{
    if (!Parent())
        throw Exception(QString::fromUtf16(SjxXMLItemHasNoParent));
    const int current = ParentIndex();
    if (index == current)
        return;
    // The range is checked before the element is taken out, so a raised error leaves the order as
    // it was.
    auto &items = m_list->m_items;
    if (index < 0 || index >= int(items.size()))
        ListIndexError(index);
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
}

// Two different errors: Exception when there is no child list, EListError when the list exists but
// the index is out of range.
TjxXMLItem *TjxXMLItem::Items(int index) const
{
    if (!m_items)
        throw Exception(QString::fromUtf16(SjxXMLItemHasNoChildren));
    return m_items->GetItem(index);
}

// The list is made on first use, so an element that has had no children carries none.
TjxXMLItemList &TjxXMLItem::ItemListCreate()
{
    if (!m_items)
        m_items = std::make_unique<TjxXMLItemList>(this);
    return *m_items;
}

TjxXMLItem *TjxXMLItem::ItemByName(const QString &name)
{
    return ItemListCreate().ItemByName(name);
}

TjxXMLItem *TjxXMLItem::ItemByPath(const QStringList &path)
{
    return ItemListCreate().ItemByPath(path);
}

TjxXMLItem *TjxXMLItem::ItemByValue(const QString &name, const QString &valueName, const QString &value)
{
    return ItemListCreate().ItemByValue(name, valueName, value);
}

// Creates neither a list nor an element, unlike ItemByName.
bool TjxXMLItem::ItemExists(QStringView name) const
{
    return m_items && m_items->IndexOfName(name) >= 0;
}

// An index out of range gives an empty string here, where the list's GetName raises.
QString TjxXMLItem::Names(int index) const
{
    if (index < 0 || index >= NameCount())
        return QString();
    return m_values->GetName(index);
}

QString TjxXMLItem::GetValue(QStringView name) const
{
    return m_values ? m_values->GetValue(name) : QString();
}

void TjxXMLItem::SetValue(const QString &name, const QString &value)
{
    if (!m_values) {
        // Setting an empty value means deleting it, and with no values there is nothing to delete
        // or allocate.
        if (value.isEmpty())
            return;
        m_values = std::make_unique<TjxXMLValueList>();
    }
    m_values->SetValue(name, value);
}

bool TjxXMLItem::ValueExists(QStringView name) const
{
    return m_values && m_values->IndexOfName(name) >= 0;
}

void TjxXMLItem::ClearValues()
{
    if (m_values)
        m_values->Clear();
}

// The inner text is kept in the value list under the empty name, so ClearValues removes it and a
// copy of the list carries it along.
QString TjxXMLItem::StoredInnerValue() const
{
    return GetValue(QStringView());
}

// For raw content this is a notice, not the content. Code that needs the data itself uses
// StoredInnerValue or InnerRawValue.
QString TjxXMLItem::InnerValue() const
{
    if (m_flags.Contains(xifRawContent) && ValueExists(QStringView()))
        return QString::fromUtf16(SjxXMLBinaryData);
    return StoredInnerValue();
}

void TjxXMLItem::SetInnerValue(const QString &value)
{
    SetValue(QString(), value);
}

void TjxXMLItem::AppendInnerValue(const QString &text)
{
    if (text.isEmpty())
        return;
    // Reads the stored text, because InnerValue would give the notice for raw content and that
    // would then be saved as data.
    const QString old = StoredInnerValue();
    SetValue(QString(), old.isEmpty() ? text : old + text);
}

// CDATA and raw content turn into bytes by the ANSI code page, other text by the document's
// encoding. SetInnerRawValue makes the same choice, so the flags must be the same when writing and
// reading for the bytes to come back.
IjxBinaryString TjxXMLItem::InnerRawValue() const
{
    const QString value = StoredInnerValue();
    if (m_flags.Contains(xifCDataBlock) || m_flags.Contains(xifRawContent))
        return TjxBinaryManager::FromBytes(StringToAnsi(value));
    return TjxBinaryManager::FromBytes(StringToBytes(value));
}

void TjxXMLItem::SetInnerRawValue(const IjxBinaryString &value)
{
    // A null pointer stands for no bytes.
    const QByteArray bytes = value ? value->GetBytes() : QByteArray();
    if (m_flags.Contains(xifCDataBlock) || m_flags.Contains(xifRawContent))
        SetInnerValue(AnsiToString(bytes));
    else
        SetInnerValue(BytesToString(bytes));
}

void TjxXMLItem::SetFlags(TjxXMLItemFlags flags) noexcept
{
    // The closed state is carried over from the current flags, so a caller cannot change it with
    // the set passed in.
    flags.Set(xifClosed, m_flags.Contains(xifClosed));
    m_flags = flags;
}

// Reaches the elements present now. One attached later keeps its own flag, since Attach passes on
// depth and converter but no flags.
void TjxXMLItem::SetMangledValues(bool on)
{
    ForSubtree(this, [on](TjxXMLItem *item) { item->m_flags.Set(xifMangledValues, on); });
}

void TjxXMLItem::SetFormattedText(bool on)
{
    ForSubtree(this, [on](TjxXMLItem *item) { item->m_flags.Set(xifFormattedText, on); });
}

void TjxXMLItem::SetStringConverter(const TjxXMLStringConverterRef &converter)
{
    const TjxXMLStringConverterRef keep = converter; // may be one of the references replaced below
    ForSubtree(this, [&keep](TjxXMLItem *item) {
        if (item->m_converter != keep)
            item->m_converter = keep;
    });
}

// An element without a converter, such as one created on its own, uses the ANSI code page.
QByteArray TjxXMLItem::StringToBytes(QStringView text) const
{
    return m_converter ? m_converter->StringToBytes(text) : StringToAnsi(text);
}

QString TjxXMLItem::BytesToString(const QByteArray &bytes) const
{
    return m_converter ? m_converter->BytesToString(bytes) : AnsiToString(bytes);
}

// Copies source and its subtree without changing them, pairing each source element with its copy
// on a stack. Links, depth and converter are set directly instead of through Attach, which would
// walk subtrees again. rootDepth is the depth the root will have where the caller puts it.
std::unique_ptr<TjxXMLItem> TjxXMLItem::CopyTree(const TjxXMLItem &source, const TjxXMLStringConverterRef &converter,
                                                 int rootDepth)
{
    auto root = std::make_unique<TjxXMLItem>();
    std::vector<std::pair<const TjxXMLItem *, TjxXMLItem *>> pending{{&source, root.get()}};
    root->m_index = rootDepth;
    while (!pending.empty()) {
        auto [src, dst] = pending.back();
        pending.pop_back();
        dst->m_name = src->m_name;
        dst->m_flags = src->m_flags;
        dst->m_converter = converter;
        // The list is copied whole, so the order of the values and their sorted index come along.
        if (src->m_values && src->m_values->Count() > 0)
            dst->m_values = std::make_unique<TjxXMLValueList>(*src->m_values);
        const int n = src->ItemCount();
        if (n == 0)
            continue;
        dst->m_items = std::make_unique<TjxXMLItemList>(dst);
        dst->m_items->m_items.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            auto *child = new TjxXMLItem;
            child->m_list = dst->m_items.get();
            child->m_index = dst->m_index + 1;
            // Children are appended here in source order, before one of them is filled, so the
            // order in which the stack is emptied does not matter.
            dst->m_items->m_items.push_back(child);
            pending.emplace_back(src->m_items->m_items[size_t(i)], child);
        }
    }
    return root;
}

// Only links the children in and takes them over; depths and converter must already fit, as the
// copies from CopyTree do. The vector is emptied because this element now owns them.
void TjxXMLItem::AdoptChildren(std::vector<TjxXMLItem *> &children)
{
    TjxXMLItemList &list = ItemListCreate();
    for (TjxXMLItem *c : children) {
        c->m_list = &list;
        list.m_items.push_back(c);
    }
    children.clear();
}

void TjxXMLItem::Assign(const TjxXMLItem &source)
{
    // Copy first: the source may be this element, one below it or above it.
    const TjxXMLStringConverterRef converter = Parent() ? Parent()->m_converter : source.m_converter;
    // The copy is made at this element's own depth, so its children can be adopted without
    // correction.
    std::unique_ptr<TjxXMLItem> copy = CopyTree(source, converter, m_index);
    // From here on source may be gone, if it was one of the elements below, so the rest reads from
    // the copy. This element keeps its place in its parent.
    DestroyChildren();
    ClearValues();
    m_name = copy->m_name;
    m_flags = copy->m_flags;
    m_converter = converter;
    m_values = std::move(copy->m_values);
    if (copy->m_items) {
        std::vector<TjxXMLItem *> children;
        // Taken out of the copy, whose destructor would otherwise delete them.
        children.swap(copy->m_items->m_items);
        AdoptChildren(children);
    }
}

// Replaces the children by the document's top elements and leaves the name, flags and values of
// this element as they are.
void TjxXMLItem::Assign(const TjxXMLDocument &source)
{
    std::vector<TjxXMLItem *> children;
    children.reserve(size_t(source.Count()));
    for (TjxXMLItem *top : source.m_items)
        children.push_back(CopyTree(*top, m_converter, m_index + 1).release());
    // Deleted after the copying, because this element may itself be part of the source document.
    DestroyChildren();
    AdoptChildren(children);
}

// Order counts for values and children: a="1" b="2" differs from b="2" a="1". Value names and
// values must match exactly, while element names go through SameNameAscii. Flags and converters
// are not compared.
bool TjxXMLItem::Compare(const TjxXMLItem &other) const
{
    std::vector<std::pair<const TjxXMLItem *, const TjxXMLItem *>> pending{{this, &other}};
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        if (!SameNameAscii(a->m_name, b->m_name) || a->NameCount() != b->NameCount()
            || a->ItemCount() != b->ItemCount())
            return false;
        for (int i = 0; i < a->NameCount(); ++i) {
            if (a->m_values->GetName(i) != b->m_values->GetName(i)
                || a->m_values->GetValueFromIndex(i) != b->m_values->GetValueFromIndex(i))
                return false;
        }
        // The counts were found equal above, so one index fits both lists.
        for (int i = a->ItemCount(); i-- > 0;)
            pending.emplace_back(a->m_items->m_items[size_t(i)], b->m_items->m_items[size_t(i)]);
    }
    return true;
}

// ---------------------------------------------------------------------------
// TjxXMLDocument

TjxXMLDocument::TjxXMLDocument(bool hasHeader, TjxXMLEncoding encoding)
    : m_hasHeader(hasHeader), m_converter(std::make_shared<TjxXMLEncodingConverter>(encoding))
{
}

// Needed because the list's own destructor releases elements without deleting them.
TjxXMLDocument::~TjxXMLDocument()
{
    DestroyItems();
}

// Runs for elements added through Attach, so that a top element and those below it share the
// document's converter.
void TjxXMLDocument::ItemInserted(TjxXMLItem *item)
{
    if (item->m_converter != m_converter)
        item->SetStringConverter(m_converter);
}

// Everything is read from source before this document is changed, which lets a document be
// assigned to itself.
void TjxXMLDocument::Assign(const TjxXMLDocument &source)
{
    std::vector<TjxXMLItem *> copies;
    copies.reserve(size_t(source.Count()));
    for (TjxXMLItem *top : source.m_items)
        copies.push_back(TjxXMLItem::CopyTree(*top, m_converter, 0).release());
    const bool marker = source.m_hasEncodingMarker;
    const bool header = source.m_hasHeader;
    const QByteArray version = source.m_version;
    const TjxXMLEncoding encoding = source.Encoding();
    const TjxXMLStandalone standalone = source.m_standalone;
    DestroyItems();
    m_hasEncodingMarker = marker;
    m_hasHeader = header;
    m_version = version;
    SetEncoding(encoding);
    m_standalone = standalone;
    for (TjxXMLItem *c : copies) {
        // Linked directly, without ItemInserted: the copies were made at depth 0 and with this
        // document's converter.
        c->m_list = this;
        m_items.push_back(c);
    }
}

// The document ends up with this one top element; its header, version and encoding stay. The copy
// comes first, as source may belong to the elements about to be destroyed.
void TjxXMLDocument::Assign(const TjxXMLItem &source)
{
    std::unique_ptr<TjxXMLItem> copy = TjxXMLItem::CopyTree(source, m_converter, 0);
    DestroyItems();
    copy->m_list = this;
    m_items.push_back(copy.release());
}

// Compares the elements in order. Header, version, encoding and standalone setting play no part.
bool TjxXMLDocument::Compare(const TjxXMLDocument &other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (!m_items[size_t(i)]->Compare(*other.m_items[size_t(i)]))
            return false;
    return true;
}
