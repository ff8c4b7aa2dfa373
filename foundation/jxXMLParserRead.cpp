// The incremental XML parser and the ParseXML driver.
//
// The parser works on one byte buffer. A run parses from the start of the
// buffer as far as the bytes allow; a construct that is not complete yet (a
// tag, an attribute, an end tag) stays in the buffer and is read again with
// the next piece, while long runs of text, comments, instructions and CDATA
// are taken up as they come and only a tail that could begin their end stays.
// This makes the tree independent of where the input is cut.

#include "jxXMLParser.h"

#include "jxXMLParserPrivate.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <unordered_set>

using jxXMLPrivate::IsXmlSpace;
using jxXMLPrivate::SameNameAscii;

namespace {

constexpr char kCData[] = "<![CDATA[";
// Leaves out the terminating zero, so the comparisons and the skip in CDataStep cover just the
// nine visible bytes.
constexpr qsizetype kCDataSize = 9;

// Bytes outside A-Z pass unchanged, so the parts of a multi-byte character are not altered, and
// the result does not depend on the locale.
char AsciiLowerByte(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// The caller must make sure that n bytes can be read at both places; DemangleText checks the rest
// of its input first.
bool SameBytesNoCase(const char *a, const char *b, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (AsciiLowerByte(a[i]) != AsciiLowerByte(b[i]))
            return false;
    return true;
}

// Index of the first occurrence of `pattern` in data[from, size), -1 when none.
qsizetype FindBytes(const char *data, qsizetype size, qsizetype from, const char *pattern, qsizetype patternSize)
{
    const char first = pattern[0];
    qsizetype i = from;
    while (i + patternSize <= size) {
        // The search is limited to positions where the whole pattern still fits, so the memcmp
        // below stays inside the data. With size 10, a pattern of 3 and i = 0 there are 8 such
        // positions, 0 to 7.
        const void *hit = std::memchr(data + i, first, size_t(size - patternSize + 1 - i));
        if (!hit)
            return -1;
        i = static_cast<const char *>(hit) - data;
        if (std::memcmp(data + i, pattern, size_t(patternSize)) == 0)
            return i;
        // Moves on by one byte and not by the pattern size, because a match may overlap a failed
        // try: in "--->" the pattern "-->" fails at 0 and matches at 1.
        ++i;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// TjxXMLSharedStringList

TjxXMLSharedStringList::TjxXMLSharedStringList(int size) : m_buckets(size_t(std::max(size, 1)), nullptr) {}

TjxXMLSharedStringList::~TjxXMLSharedStringList()
{
    for (Node *head : m_buckets) {
        while (head) {
            // Next has to be read before the node that holds it is deleted.
            Node *next = head->Next;
            delete head;
            head = next;
        }
    }
}

// Replaces `text` by the stored string with the same characters, or stores it when it is new.
// Strings that went through the same list then share one character buffer. The comparison is
// exact, so "Item" and "item" are two entries.
void TjxXMLSharedStringList::ShareString(QString &text)
{
    // Rotates the hash left by two bits and mixes in the next UTF-16 unit. For "ab": 97, then (97
    // << 2) ^ 98 = 388 ^ 98 = 486. The bucket is this number modulo the bucket count, which the
    // constructor keeps at 1 or more.
    uint32_t h = 0;
    for (QChar c : std::as_const(text))
        h = ((h << 2) | (h >> 30)) ^ c.unicode();
    // A reference to the bucket itself, so that assigning to it at the end puts the new node in
    // front of the chain.
    Node *&head = m_buckets[h % m_buckets.size()];
    for (Node *n = head; n; n = n->Next) {
        if (n->Key == text) {
            // Looks like a no-op but is the point of the method: the assignment drops the caller's
            // own buffer and takes a reference to the stored one.
            text = n->Key;
            return;
        }
    }
    head = new Node{text, head};
}

// ---------------------------------------------------------------------------
// TjxXMLParser

TjxXMLParser::TjxXMLParser() : m_ownItems(std::make_unique<TjxXMLItemList>()), m_items(m_ownItems.get()) {}

// Destroys the items of the current list, of the lists still on the stack and of the parser's own
// list. An owner who wants to keep the items of a pushed list must call PopItems before the parser
// goes away.
TjxXMLParser::~TjxXMLParser()
{
    // The own list is often also the current one or on the stack; the set keeps DestroyItems from
    // running twice on the same list.
    std::unordered_set<TjxXMLItemList *> done;
    auto destroy = [&done](TjxXMLItemList *list) {
        if (list && done.insert(list).second)
            list->DestroyItems();
    };
    destroy(m_items);
    for (TjxXMLItemList *list : m_itemsStack)
        destroy(list);
    destroy(m_ownItems.get());
}

void TjxXMLParser::Add(const IjxBinaryString &text)
{
    if (text)
        Add(text->GetBytes());
}

void TjxXMLParser::Add(const QByteArray &bytes)
{
    Add(bytes.constData(), bytes.size());
}

void TjxXMLParser::Add(const char *data, qsizetype size)
{
    // Past the nesting limit nothing more is read.
    if (m_nestingExceeded)
        return;
    // The owner may have changed the encoding since the last piece.
    m_nameBytes[0].clear();
    m_nameBytes[1].clear();
    // When a callback calls Add during a run, ParseText returns at once and just the buffer grows.
    // The running loop compares with the buffer size on every turn and so takes up the new bytes.
    m_buffer.append(data, size);
    ParseText();
}

// New top-level elements go to `list` until the matching PopItems. A null current list is not
// stacked, so a later PopItems cannot bring it back as an entry.
void TjxXMLParser::PushItems(TjxXMLItemList *list)
{
    if (m_items)
        m_itemsStack.push_back(m_items);
    m_items = list;
}

// Hands back the current list and returns to the one below it. When the stack is empty there is no
// current list any more, and a start tag at the top level then stops the run.
TjxXMLItemList *TjxXMLParser::PopItems()
{
    TjxXMLItemList *result = m_items;
    if (m_itemsStack.empty()) {
        m_items = nullptr;
    } else {
        m_items = m_itemsStack.back();
        m_itemsStack.pop_back();
    }
    return result;
}

// Looks through the top level of the current list and gives the first match. The name is compared
// without ASCII case, the values exactly, and an empty parameter name switches its condition off.
TjxXMLItem *TjxXMLParser::GetItem(QStringView name, const QString &param1, const QString &value1,
                                  const QString &param2, const QString &value2) const
{
    if (!m_items)
        return nullptr;
    for (TjxXMLItem *item : m_items->m_items) {
        // An element that is still open is passed over; the parser may hold it in m_active and go
        // on filling it, so it must not be handed out or taken away.
        if (!item->Closed() || !SameNameAscii(item->Name(), name))
            continue;
        if (!param1.isEmpty() && item->GetValue(param1) != value1)
            continue;
        if (!param2.isEmpty() && item->GetValue(param2) != value2)
            continue;
        return item;
    }
    return nullptr;
}

// Same search as GetItem, but the element leaves the list and the caller becomes its owner. A
// found element implies that m_items is set.
std::unique_ptr<TjxXMLItem> TjxXMLParser::PopItem(QStringView name, const QString &param1, const QString &value1,
                                                  const QString &param2, const QString &value2)
{
    TjxXMLItem *item = GetItem(name, param1, value1, param2, value2);
    return item ? m_items->Extract(item) : nullptr;
}

// Replaces the five named entities in one pass from left to right. Output is not read again, so
// "&amp;lt;" becomes "&lt;" and not "<". Anything else that starts with "&", such as "&#65;", is
// copied as it stands.
QByteArray TjxXMLParser::DemangleText(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    const char *p = bytes.constData();
    qsizetype first = -1;
    // The replacement for an entity at i (length returned in `size`), 0 when none.
    auto entity = [p, n](qsizetype i, qsizetype &size) -> char {
        // The remaining length is checked before each comparison, so an entity cut off at the end
        // of the bytes is not read past the end.
        const qsizetype rest = n - i;
        if (rest >= 6 && SameBytesNoCase(p + i, "&quot;", 6)) { size = 6; return '"'; }
        if (rest >= 6 && SameBytesNoCase(p + i, "&apos;", 6)) { size = 6; return '\''; }
        if (rest >= 5 && SameBytesNoCase(p + i, "&amp;", 5)) { size = 5; return '&'; }
        if (rest >= 4 && SameBytesNoCase(p + i, "&lt;", 4)) { size = 4; return '<'; }
        if (rest >= 4 && SameBytesNoCase(p + i, "&gt;", 4)) { size = 4; return '>'; }
        return 0;
    };
    qsizetype size = 0;
    // Looks for the first real entity before anything is allocated; when there is none, the input
    // is returned as it is and shares its bytes.
    for (const char *hit = static_cast<const char *>(std::memchr(p, '&', size_t(n))); hit;
         hit = static_cast<const char *>(std::memchr(hit + 1, '&', size_t(n - (hit + 1 - p))))) {
        if (entity(hit - p, size)) {
            first = hit - p;
            break;
        }
    }
    if (first < 0)
        return bytes;
    QByteArray out;
    // An entity is longer than its one replacement byte, so the result cannot outgrow n.
    out.reserve(n);
    out.append(p, first);
    qsizetype i = first;
    while (i < n) {
        const char c = p[i];
        if (c == '&') {
            if (const char r = entity(i, size)) {
                out.append(r);
                i += size;
                continue;
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

// Also false when the buffer ends inside the pattern. Callers must therefore not take false as
// proof that the construct is something else; more bytes may complete it.
bool TjxXMLParser::StartsWith(qsizetype pos, const char *pattern, qsizetype size) const noexcept
{
    return pos + size <= m_buffer.size() && std::memcmp(m_buffer.constData() + pos, pattern, size_t(size)) == 0;
}

void TjxXMLParser::SkipWhitespace(qsizetype &pos) const noexcept
{
    const char *b = m_buffer.constData();
    const qsizetype len = m_buffer.size();
    while (pos < len && IsXmlSpace(b[pos]))
        ++pos;
}

// The quote-aware scan of a tag: from `from` (inside the construct that starts
// at `start`) to the first tag delimiter (" ", "\t", "/>", ">", "\r", "\n",
// "<!--"), or to ">" alone for an end tag, outside quotes. When the buffer
// ends first, the point to resume from is kept for the next run.
bool TjxXMLParser::QuotedScan(qsizetype from, qsizetype &found, qsizetype &delimiterSize, bool endTag)
{
    const char *b = m_buffer.constData();
    const qsizetype len = m_buffer.size();
    const qsizetype start = from;
    qsizetype i = from;
    char quote = 0;
    // A saved state counts only for a scan from the same start. Without it, a long tag that
    // arrives in small pieces would be scanned from its beginning with each piece.
    if (m_scanStart == start) {
        i = m_scanResume;
        quote = m_scanQuote;
    }
    // Patterns of up to four bytes may still complete at the last three positions.
    const qsizetype undecided = endTag ? len : std::max(start, len - 3);
    // The first undecided position and the quote state before it. With 20 bytes in the buffer and
    // a start of 1, positions 17 to 19 could begin a "<!--" that is still cut off, so the next run
    // resumes at 17. An end tag waits for a single byte and resumes at the end of the buffer.
    qsizetype resume = -1;
    char resumeQuote = 0;
    for (; i < len; ++i) {
        if (i >= undecided && resume < 0) {
            resume = i;
            resumeQuote = quote;
        }
        const char c = b[i];
        // Inside quotes just the same kind of quote matters, so the apostrophe and the ">" in
        // "it's > 1" do not end anything.
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (endTag) {
            if (c == '>') {
                found = i;
                delimiterSize = 1;
                m_scanStart = -1;
                return true;
            }
            continue;
        }
        switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case '>':
            found = i;
            delimiterSize = 1;
            m_scanStart = -1;
            return true;
        case '/':
            // A "/" without ">" behind it is an ordinary byte, so a name or an unquoted value may
            // contain it.
            if (i + 1 < len && b[i + 1] == '>') {
                found = i;
                delimiterSize = 2;
                m_scanStart = -1;
                return true;
            }
            break;
        case '<':
            if (i + 3 < len && b[i + 1] == '!' && b[i + 2] == '-' && b[i + 3] == '-') {
                found = i;
                delimiterSize = 4;
                m_scanStart = -1;
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Positions are relative to the buffer; ParseText shifts them when it removes the bytes that
    // were read.
    m_scanStart = start;
    m_scanResume = resume >= 0 ? resume : len;
    m_scanQuote = resume >= 0 ? resumeQuote : quote;
    return false;
}

// The depth that a top-level element of the current list gets: one below the element that owns the
// list, or 0 when the list has no owner.
int TjxXMLParser::BaseDepth() const
{
    return (m_items && m_items->m_owner) ? m_items->m_owner->m_index + 1 : 0;
}

// With memory optimization on, the raw bytes are looked up first, so a repeated name is neither
// decoded nor allocated again. The cache depends on the encoding, which is why Add and
// InstructionStep clear it.
QString TjxXMLParser::DecodeName(const char *data, qsizetype size, bool itemName)
{
    // Refers to the caller's bytes without copying them; it must not outlive this call, because
    // the parser buffer moves.
    const QByteArray bytes = QByteArray::fromRawData(data, size);
    if (!m_memoryOptimization)
        return m_converter ? m_converter->BytesToString(bytes) : AnsiToString(bytes);
    // Element names and attribute names have separate caches, 0 and 1, matching the two shared
    // string lists.
    QHash<QByteArray, QString> &known = m_nameBytes[itemName ? 0 : 1];
    const auto found = known.constFind(bytes);
    if (found != known.cend())
        return found.value();
    QString name = m_converter ? m_converter->BytesToString(bytes) : AnsiToString(bytes);
    (itemName ? m_knownItemNames : m_knownValueNames).ShareString(name);
    // The limit bounds the cache for input with very many different names; further names are still
    // shared, but decoded each time. The key is a real copy, since `bytes` only points into the
    // parser buffer.
    if (known.size() < 4096)
        known.insert(QByteArray(data, size), name);
    return name;
}

// Entities are replaced in the bytes, before decoding. When the converter cannot decode the
// result, an element's text is kept through AnsiToString and marked with xifRawContent, while an
// attribute (null item) yields an empty string, on which SetAttribute drops it.
QString TjxXMLParser::DecodeValue(const QByteArray &raw, TjxXMLItem *item)
{
    const QByteArray bytes = m_demangleValues ? DemangleText(raw) : raw;
    if (!m_converter)
        return AnsiToString(bytes);
    if (m_converter->CanDecode(bytes))
        return m_converter->BytesToString(bytes);
    if (item) {
        item->m_flags.Include(xifRawContent);
        return AnsiToString(bytes);
    }
    return QString();
}

// The bytes that end the text of the active element, "</b" for an element b, in the encoding of
// the input so that they can be compared with the buffer directly. Kept until the active element
// or the encoding changes.
QByteArray TjxXMLParser::CurrentEndPattern()
{
    if (!m_endPatternItem || m_endPatternItem != m_active) {
        m_endPattern = QByteArrayLiteral("</");
        if (m_active)
            m_endPattern += m_converter ? m_converter->StringToBytes(m_active->m_name) : StringToAnsi(m_active->m_name);
        m_endPatternItem = m_active;
    }
    return m_endPattern;
}

// Every change of the active element should go through here; otherwise a pattern built for another
// element could stay in use.
void TjxXMLParser::SetActive(TjxXMLItem *item)
{
    m_active = item;
    m_endPatternItem = nullptr;
}

// Needs an active element. Afterwards its parent is active, or nothing when it was at the top
// level. The callers set m_innerValuePos themselves, since just they know where the content goes
// on.
void TjxXMLParser::CloseCurrent()
{
    m_active->m_flags.Include(xifClosed);
    // The attributes of a closed element are complete.
    if (m_memoryOptimization && m_active->m_values)
        m_active->m_values->Squeeze();
    SetActive(m_active->Parent());
}

// Gives the collected text to the active element in one go. Decoding waits until here so that a
// multi-byte character or an entity split between two pieces is whole again.
void TjxXMLParser::FlushText()
{
    if (m_innerValue.isEmpty())
        return;
    if (m_active)
        m_active->AppendInnerValue(DecodeValue(m_innerValue, m_active));
    m_innerValue.resize(0);
}

// Stores one attribute given as raw bytes. For a="x y" (7 bytes) the "=" is at 1 and the opening
// quote at 2; the closing quote moves `end` from 7 to 6 and h to 3, so the value is bytes 3 to 5.
// An attribute with an empty value is not stored.
void TjxXMLParser::SetAttribute(const char *data, qsizetype size)
{
    // name=value, split at the first "=" outside quotes.
    char quote = 0;
    qsizetype eq = -1;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '=') {
            eq = i;
            break;
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    // Without "=" there is no value; an empty name would be the element's text.
    if (eq <= 0 || !m_active)
        return;
    qsizetype h = eq + 1;
    while (h < size && IsXmlSpace(data[h]))
        ++h;
    if (h >= size)
        return;
    qsizetype end = size;
    if (data[h] == '"' || data[h] == '\'') {
        // The closing quote is cut off only if it is a different byte from the opening one, hence
        // the test that h lies before the last byte.
        if (h < size - 1 && data[size - 1] == data[h])
            --end;
        ++h;
    }
    if (h >= end)
        return;
    const QString value = DecodeValue(QByteArray::fromRawData(data + h, end - h), nullptr);
    if (value.isEmpty())
        return;
    m_active->SetValue(DecodeName(data, eq, false), value);
}

// Collects an instruction, possibly over several runs, and passes the text between "<?" and "?>"
// to the callback. m_inInstruction tells a continued call from a first one, so that the opening
// marker is skipped once.
TjxXMLParser::Step TjxXMLParser::InstructionStep(qsizetype &pos)
{
    if (!m_inInstruction) {
        m_activeValue.resize(0);
        pos += 2;
        m_inInstruction = true;
    }
    const char *b = m_buffer.constData();
    const qsizetype len = m_buffer.size();
    const qsizetype p = FindBytes(b, len, pos, "?>", 2);
    if (p >= 0) {
        m_activeValue.append(b + pos, p - pos);
        pos = p + 2;
        m_inInstruction = false;
        // Text may follow only inside an element; outside, nothing is content.
        m_innerValuePos = m_active ? pos : -1;
        // The text is moved out and the state is set to "finished" before the callback runs,
        // because the callback gets the parser itself and may call back into it.
        const QByteArray text = std::exchange(m_activeValue, QByteArray());
        if (m_onInstruction)
            m_onInstruction(*this, m_active, text);
        // The encoding may have changed.
        m_endPatternItem = nullptr;
        m_nameBytes[0].clear();
        m_nameBytes[1].clear();
        return Step::Continue;
    }
    // A "?" at the end of the buffer may be the first half of "?>", so it stays unread and the
    // step returns Leave; everything before it is taken up now.
    qsizetype end = len;
    if (end > pos && b[end - 1] == '?')
        --end;
    m_activeValue.append(b + pos, end - pos);
    pos = end;
    m_innerValuePos = -1;
    return pos < len ? Step::Leave : Step::Continue;
}

TjxXMLParser::Step TjxXMLParser::CommentStep(qsizetype &pos)
{
    // Comments that begin inside a tag arrive with m_inComment already set and the marker already
    // skipped by StartTagStep or InTagStep; this branch is for comments between tags.
    if (!m_inComment) {
        m_activeComment.resize(0);
        pos += 4;
        m_inComment = true;
    }
    const char *b = m_buffer.constData();
    const qsizetype len = m_buffer.size();
    const qsizetype p = FindBytes(b, len, pos, "-->", 3);
    if (p >= 0) {
        m_activeComment.append(b + pos, p - pos);
        pos = p + 3;
        m_inComment = false;
        // Inside a tag the content has not begun, so the text position is left alone until the
        // tag's ">" is read.
        if (!m_inItem)
            m_innerValuePos = m_active ? pos : -1;
        const QByteArray text = std::exchange(m_activeComment, QByteArray());
        if (m_onComment)
            m_onComment(*this, m_active, text);
        return Step::Continue;
    }
    // Up to two bytes of "-->" may have arrived. If the last byte is "-", two bytes stay: "ab--"
    // takes "ab" and keeps "--". With "ab-" the "b" stays too and is simply read next time. Any
    // other last byte cannot belong to a cut-off marker.
    qsizetype end = len;
    if (end > pos && b[end - 1] == '-')
        end = std::max(pos, end - 2);
    m_activeComment.append(b + pos, end - pos);
    pos = end;
    if (!m_inItem)
        m_innerValuePos = -1;
    return pos < len ? Step::Leave : Step::Continue;
}

// Closes the active element or its parent, or wraps the list when nothing is open. Until the ">"
// has arrived `pos` is unchanged, so the whole end tag is read again in the next run.
TjxXMLParser::Step TjxXMLParser::EndTagStep(qsizetype &pos)
{
    const qsizetype start = pos;
    qsizetype found = 0;
    qsizetype delimiterSize = 0;
    if (!QuotedScan(start + 2, found, delimiterSize, true))
        return Step::Leave;
    const char *b = m_buffer.constData();
    const QString name = DecodeName(b + start + 2, found - start - 2, true);

    TjxXMLItem *closeTo = nullptr; // the element whose end this is
    if (!m_active) {
        // An end tag with nothing open: everything read so far goes one level
        // down, into a new element named after the end tag.
        const bool empty = !m_items || m_items->m_items.empty();
        // Wrapping pushes the deepest element down by one, so the limit is tested with m_maxDepth
        // + 1 before anything is moved. An empty list has nothing to push down, and just the
        // wrapper's own depth counts.
        const int deepest = empty ? BaseDepth() : std::max(m_maxDepth + 1, BaseDepth());
        if (!m_items || deepest >= MaxNesting) {
            if (m_items)
                m_nestingExceeded = true;
            return Step::Stop;
        }
        auto *wrapper = new TjxXMLItem;
        wrapper->m_name = name;
        wrapper->m_converter = m_converter;
        // The list is emptied before the wrapper is attached, so the wrapper becomes its single
        // element. For "<b/></a>" the result is an element a that contains b.
        std::vector<TjxXMLItem *> moved;
        moved.swap(m_items->m_items);
        for (TjxXMLItem *item : moved)
            item->m_list = nullptr;
        m_items->Attach(-1, wrapper);
        wrapper->ItemListCreate();
        for (TjxXMLItem *item : moved) {
            // The elements are moved by hand, so the back pointer, the depth and the converter
            // have to be brought in line with their new place here.
            item->m_list = wrapper->m_items.get();
            wrapper->m_items->m_items.push_back(item);
            item->SetDepth(wrapper->m_index + 1);
            if (item->m_converter != wrapper->m_converter)
                item->SetStringConverter(wrapper->m_converter);
        }
        m_maxDepth = deepest;
        // Makes the wrapper the open element, so that the common code below closes it like any
        // other.
        SetActive(wrapper);
        closeTo = wrapper;
    } else if (SameNameAscii(name, m_active->m_name)) {
        closeTo = m_active;
    } else if (TjxXMLItem *parent = m_active->Parent(); parent && SameNameAscii(name, parent->m_name)) {
        // An end tag may skip one open child: in "<a><b></a>" the tag closes both b and a. Names
        // further up are not looked at.
        closeTo = parent;
    } else {
        return Step::Stop; // an end tag that fits nothing open
    }

    // Text that waits before the end tag: whitespace after the last child is
    // dropped, while the whole content of a leaf stays.
    if (m_innerValuePos >= 0 && m_innerValuePos < start
        && (!m_innerValue.isEmpty() || (m_active && m_active->ItemCount() == 0))) {
        // ParseText skips whitespace by moving `pos` but not m_innerValuePos. For "<a>  </a>" the
        // text position is 3 and the end tag starts at 5, so the two spaces are taken here as the
        // content of a.
        m_innerValue.append(b + m_innerValuePos, start - m_innerValuePos);
        m_innerValuePos = start;
    }
    pos = found + 1;
    // Has to come before SetActive: the text belongs to the element that was active while it was
    // read, which may be the child and not closeTo.
    FlushText();
    if (closeTo != m_active)
        m_active->m_flags.Include(xifClosed); // an open child closed by its parent's end tag
    SetActive(closeTo);
    CloseCurrent();
    m_innerValuePos = m_active ? pos : -1;
    return Step::Continue;
}

// Text in front of the section is handed over first, so that it keeps its place before the
// section's content. Without an open element there is nothing to hold the content and the run
// stops.
TjxXMLParser::Step TjxXMLParser::CDataStep(qsizetype &pos)
{
    if (!m_active)
        return Step::Stop;
    if (m_innerValuePos >= 0 && m_innerValuePos < pos)
        m_innerValue.append(m_buffer.constData() + m_innerValuePos, pos - m_innerValuePos);
    FlushText();
    pos += kCDataSize;
    m_activeValue.resize(0);
    m_inDataBlock = true;
    return CDataContinue(pos);
}

// Collects the section until "]]>", over several runs if needed. The content goes through
// AnsiToString, without entity replacement and without the converter, unlike ordinary text.
TjxXMLParser::Step TjxXMLParser::CDataContinue(qsizetype &pos)
{
    const char *b = m_buffer.constData();
    const qsizetype len = m_buffer.size();
    m_active->m_flags.Include(xifCDataBlock);
    const qsizetype p = FindBytes(b, len, pos, "]]>", 3);
    if (p >= 0) {
        m_activeValue.append(b + pos, p - pos);
        pos = p + 3;
        // Text after the section starts anew here; the same element may hold more text and further
        // sections.
        m_innerValuePos = pos;
        m_inDataBlock = false;
        m_active->AppendInnerValue(AnsiToString(m_activeValue));
        m_activeValue.resize(0);
        return Step::Continue;
    }
    // As in CommentStep, two bytes stay when the last one is "]": "x]]" takes "x" and keeps "]]"
    // for the next run.
    qsizetype end = len;
    if (end > pos && b[end - 1] == ']')
        end = std::max(pos, end - 2);
    m_activeValue.append(b + pos, end - pos);
    pos = end;
    m_innerValuePos = pos;
    return pos < len ? Step::Leave : Step::Continue;
}

TjxXMLParser::Step TjxXMLParser::TextStep(qsizetype &pos)
{
    // The text runs to the element's own end tag or to a CDATA section; any
    // other markup inside it is text.
    const QByteArray pattern = CurrentEndPattern();
    const char *b = m_buffer.constData();
    const qsizetype len = m_buffer.size();
    // Starts at the text position and not at `pos`, so whitespace that ParseText has skipped in
    // front of the text is kept. Callers make sure that the position is not negative.
    const qsizetype from = m_innerValuePos;
    qsizetype stop = len; // where the text taken in this run ends
    bool complete = false;
    for (qsizetype i = from; i < len; ++i) {
        const void *hit = std::memchr(b + i, '<', size_t(len - i));
        if (!hit)
            break;
        i = static_cast<const char *>(hit) - b;
        const qsizetype rest = len - i;
        // When fewer bytes are left than the pattern has, the part that is there is compared. For
        // an element b a buffer ending in "</" matches the first two bytes of "</b", so the text
        // stops before it and waits.
        const bool endTag = rest >= pattern.size() ? std::memcmp(b + i, pattern.constData(), size_t(pattern.size())) == 0
                                                   : std::memcmp(b + i, pattern.constData(), size_t(rest)) == 0;
        const bool cdata = rest >= kCDataSize ? std::memcmp(b + i, kCData, kCDataSize) == 0
                                              : std::memcmp(b + i, kCData, size_t(rest)) == 0;
        if (endTag || cdata) {
            // A whole pattern ends the text; a part of one at the end of the
            // buffer waits for the next piece.
            stop = i;
            complete = (endTag && rest >= pattern.size()) || (cdata && rest >= kCDataSize);
            break;
        }
    }
    // The text is stored even if the end is still undecided; the next run continues behind it and
    // does not copy it again.
    m_innerValue.append(b + from, stop - from);
    pos = stop;
    m_innerValuePos = stop;
    if (complete || stop == len)
        return Step::Continue;
    return Step::Leave;
}

// Creates the element once its name is complete and makes it active. No element exists before
// that, so a cut-off tag leaves no half-read name in the tree.
TjxXMLParser::Step TjxXMLParser::StartTagStep(qsizetype &pos)
{
    qsizetype found = 0;
    qsizetype delimiterSize = 0;
    if (!QuotedScan(pos + 1, found, delimiterSize, false))
        return Step::Leave;
    if (!m_items && !m_active)
        return Step::Stop;
    const int depth = m_active ? m_active->m_index + 1 : BaseDepth();
    // Checked before the element is allocated. The flag makes Add ignore further input and makes
    // ParseXMLPieces throw.
    if (depth >= MaxNesting) {
        m_nestingExceeded = true;
        return Step::Stop;
    }
    auto *item = new TjxXMLItem;
    item->m_name = DecodeName(m_buffer.constData() + pos + 1, found - pos - 1, true);
    item->m_converter = m_converter;
    if (m_active)
        m_active->ItemListCreate().Attach(-1, item);
    else
        m_items->Attach(-1, item);
    // Kept for EndTagStep, which needs the greatest depth when it has to push the whole list down.
    m_maxDepth = std::max(m_maxDepth, item->m_index);
    SetActive(item);
    const char delimiter = m_buffer.at(found);
    pos = found + delimiterSize;
    // A size of 2 means "/>": the element has no content, and closing it at once makes its parent
    // active again.
    if (delimiterSize == 2) {
        CloseCurrent();
        m_innerValuePos = pos;
    } else if (delimiter == '>') {
        m_innerValuePos = pos;
    } else {
        // Whitespace or "<!--" ended the name; the rest of the tag is read by InTagStep. For
        // "<!--" the marker is already skipped here, so m_inComment must be set for CommentStep to
        // start with the comment's text.
        m_inItem = true;
        if (delimiterSize == 4) {
            m_inComment = true;
            m_activeComment.resize(0);
        }
    }
    return Step::Continue;
}

// Reads one thing inside a tag: its end, a comment or an attribute. ParseText has skipped
// whitespace before, so `pos` is on a byte that begins something.
TjxXMLParser::Step TjxXMLParser::InTagStep(qsizetype &pos)
{
    const char *b = m_buffer.constData();
    const qsizetype len = m_buffer.size();
    const char c = b[pos];
    if (c == '>') {
        m_inItem = false;
        ++pos;
        m_innerValuePos = pos;
        return Step::Continue;
    }
    if (StartsWith(pos, "/>", 2)) {
        m_inItem = false;
        pos += 2;
        CloseCurrent();
        m_innerValuePos = m_active ? pos : -1;
        return Step::Continue;
    }
    if (StartsWith(pos, "<!--", 4)) {
        pos += 4;
        m_inComment = true;
        m_activeComment.resize(0);
        return Step::Continue;
    }
    // A "/" as the last byte may be the first half of "/>" and must not be taken as an attribute.
    if (c == '/' && pos == len - 1)
        return Step::Leave;
    qsizetype found = 0;
    qsizetype delimiterSize = 0;
    if (!QuotedScan(pos, found, delimiterSize, false))
        return Step::Leave;
    SetAttribute(b + pos, found - pos);
    // The delimiter is not consumed. Whitespace is skipped by ParseText, and ">", "/>" and "<!--"
    // are recognized at the top of this method on the next turn. Those cases are handled before
    // the scan, so `found` lies behind `pos` and the loop moves on.
    pos = found;
    return Step::Continue;
}

void TjxXMLParser::ParseText()
{
    // Reached when a callback adds input. A nested run would work on a buffer whose positions the
    // outer run still holds.
    if (m_processing)
        return;
    m_processing = true;
    qsizetype pos = 0;
    // Within a section, an instruction or a comment whitespace is content and must not be skipped.
    if (!(m_inDataBlock || m_inInstruction || m_inComment))
        SkipWhitespace(pos);
    while (pos < m_buffer.size()) {
        Step step;
        // The order of the tests matters: unfinished constructs come before any look at the
        // buffer, since their content may look like markup. A comment inside a tag has both flags
        // set and must go to CommentStep.
        if (m_inItem && !m_inComment) {
            step = InTagStep(pos);
        } else if (m_inDataBlock) {
            step = CDataContinue(pos);
        } else if (m_inInstruction) {
            step = InstructionStep(pos);
        } else if (m_inComment) {
            step = CommentStep(pos);
        } else if (m_active && m_innerValuePos >= 0 && !m_innerValue.isEmpty()) {
            // Text in progress: only the element's end tag or a CDATA section ends it.
            const QByteArray pattern = CurrentEndPattern();
            if (StartsWith(pos, pattern.constData(), pattern.size()))
                step = EndTagStep(pos);
            else if (StartsWith(pos, kCData, kCDataSize))
                step = CDataStep(pos);
            else
                step = TextStep(pos);
        } else if (m_buffer.at(pos) != '<') {
            // Text needs an open element and a known text position; other bytes outside markup
            // stop the run and stay in the buffer.
            step = (m_active && m_innerValuePos >= 0) ? TextStep(pos) : Step::Stop;
        } else if (StartsWith(pos, "<?", 2)) {
            step = InstructionStep(pos);
        } else if (StartsWith(pos, "<!--", 4)) {
            step = CommentStep(pos);
        } else if (StartsWith(pos, "</", 2)) {
            step = EndTagStep(pos);
        } else if (StartsWith(pos, kCData, kCDataSize)) {
            step = CDataStep(pos);
        } else {
            // A marker that is still cut off, such as "<!-" or "<![CDA", lands here too. Its scan
            // finds no delimiter, so it stays in the buffer and is recognized once the missing
            // bytes are there.
            step = StartTagStep(pos);
        }
        if (step != Step::Continue)
            break;
        // A comment opened inside a tag may have its text still ahead, and the callback gets that
        // text with its leading whitespace.
        if (!m_inComment)
            SkipWhitespace(pos);
    }

    // Unread text stays in the buffer.
    if (m_innerValuePos >= 0 && m_innerValuePos < pos
        && !(m_inItem || m_inDataBlock || m_inInstruction || m_inComment))
        pos = m_innerValuePos;
    // For a piece that ends after "<a>  " the loop stands at 5 and the text position is 3. Going
    // back to 3 keeps the two spaces, which are content if the end tag follows; the text position
    // then becomes 0.
    if (pos > 0)
        m_buffer.remove(0, pos);
    if (m_active && m_innerValuePos >= 0) {
        m_innerValuePos -= pos;
        if (m_innerValuePos < 0)
            m_innerValuePos = -1;
    } else {
        m_innerValuePos = -1;
    }
    // Keeps the saved scan valid: with a tag at 12 the scan started at 13; after 12 bytes are
    // removed it is 1, which is what the next run passes for the tag now at 0.
    if (m_scanStart >= 0) {
        m_scanStart -= pos;
        m_scanResume -= pos;
        if (m_scanStart < 0)
            m_scanStart = -1;
    }
    m_processing = false;
}

// ---------------------------------------------------------------------------
// ParseXML

// Reads the XML declaration into the document.
class TjxXMLDocumentReader {
public:
    static void ReadHeader(TjxXMLDocument &document, const QByteArray &text);
};

namespace {

// The end of the word that starts at `from`: the next space, tab, CR or LF
// outside quotes, or the end of the text.
qsizetype WordEnd(const QByteArray &text, qsizetype from, bool &separatorFound)
{
    char quote = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (IsXmlSpace(c)) {
            separatorFound = true;
            return i;
        }
    }
    separatorFound = false;
    return text.size();
}

qsizetype EqualsOutsideQuotes(const QByteArray &word)
{
    char quote = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '=') {
            return i;
        }
    }
    return -1;
}

// Removes a matching pair only. A single quote character or two different quotes come back
// unchanged, hence the size test.
QByteArray Unquote(const QByteArray &value)
{
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.mid(1, value.size() - 2);
    return value;
}

// UTF-16 little-endian pieces to UTF-8. An odd byte and a high surrogate at
// the end of a piece wait for the next one.
class TUtf16Reader {
public:
    // Keeps an incomplete unit or pair in the object, so one reader must get the pieces of one
    // input in order. `last` ends the input and turns a waiting high surrogate into U+FFFD.
    QByteArray Convert(const QByteArray &piece, bool last)
    {
        QByteArray out;
        // A two-byte unit becomes at most three bytes of UTF-8; the extra bytes leave room for
        // what was held back from the piece before.
        out.reserve(piece.size() * 3 / 2 + 4);
        qsizetype i = 0;
        const auto *p = reinterpret_cast<const unsigned char *>(piece.constData());
        const qsizetype n = piece.size();
        if (m_hasOdd && n > 0) {
            // The stored byte is the low half and the first byte of this piece the high half: 0x41
            // followed by 0x00 gives "A".
            Unit(char16_t(m_odd | (p[0] << 8)), out);
            m_hasOdd = false;
            i = 1;
        }
        for (; i + 1 < n; i += 2)
            Unit(char16_t(p[i] | (p[i + 1] << 8)), out);
        if (i < n) {
            m_odd = p[i];
            m_hasOdd = true;
        }
        if (last && m_high) {
            Put(0xFFFD, out);
            m_high = 0;
        }
        return out;
    }

private:
    void Unit(char16_t u, QByteArray &out)
    {
        // A waiting high surrogate is settled first. D83D followed by DE00 is U+1F600; followed by
        // anything else it becomes U+FFFD, and the new unit is then handled in its own right.
        if (m_high) {
            const char16_t high = m_high;
            m_high = 0;
            if (QChar::isLowSurrogate(u)) {
                Put(QChar::surrogateToUcs4(high, u), out);
                return;
            }
            Put(0xFFFD, out);
        }
        if (QChar::isHighSurrogate(u)) {
            m_high = u;
            return;
        }
        Put(QChar::isLowSurrogate(u) ? 0xFFFD : char32_t(u), out);
    }

    // Writes one code point in one to four bytes, the leading byte holding the highest bits.
    // U+20AC is below 0x10000 and gives E2 82 AC.
    static void Put(char32_t cp, QByteArray &out)
    {
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }

    char16_t m_high = 0;
    unsigned char m_odd = 0;
    bool m_hasOdd = false;
};

} // namespace

void TjxXMLDocumentReader::ReadHeader(TjxXMLDocument &document, const QByteArray &text)
{
    bool separator = false;
    qsizetype end = WordEnd(text, 0, separator);
    // The callback passes every instruction, so others must be turned away here. The whole first
    // word has to be "xml": "xml-stylesheet" does not count, and neither does "xml" with nothing
    // after it.
    if (!separator || text.left(end).toLower() != "xml")
        return;
    document.m_hasHeader = true;
    qsizetype from = end + 1;
    while (true) {
        end = WordEnd(text, from, separator);
        const QByteArray word = text.mid(from, end - from);
        const qsizetype eq = EqualsOutsideQuotes(word);
        if (eq < 0)
            break;
        const QByteArray name = word.left(eq).toLower();
        const QByteArray value = Unquote(word.mid(eq + 1));
        if (name == "version") {
            if (!value.isEmpty())
                document.m_version = value;
        } else if (name == "encoding") {
            // The encoding name is compared without case; a name that is not in the list selects
            // xeNative.
            const QByteArray e = value.toLower();
            TjxXMLEncoding encoding = xeNative;
            if (e == "utf-8" || e == "utf8")
                encoding = xeUtf8;
            else if (e == "unicode-2-0")
                encoding = xeUtf16;
            else if (e == "windows-1250")
                encoding = xeWin1250;
            else if (e == "iso8859-2")
                encoding = xeIso88592;
            else if (e == "iso8859-1")
                encoding = xeIso88591;
            else if (e == "ascii")
                encoding = xeAscii;
            document.SetEncoding(encoding);
        } else if (name == "standalone") {
            // The value is compared exactly, so "YES" gives xsNone just as an unknown word does.
            document.m_standalone = value == "yes" ? xsYes : value == "no" ? xsNo : xsNone;
        }
        if (!separator)
            break;
        from = end + 1;
    }
}

std::unique_ptr<TjxXMLDocument> jxXMLInternal::ParseXMLPieces(QIODevice &stream, bool demangle,
                                                              bool memoryOptimization, TjxXMLEncoding encoding,
                                                              qint64 pieceSize)
{
    auto document = std::make_unique<TjxXMLDocument>(false, encoding);
    // Declared after the document and so destroyed before it: when a read error is thrown, the
    // parser's destructor can still reach the document it holds as a pushed list.
    TjxXMLParser parser;
    parser.SetStringConverter(document->StringConverter());
    parser.SetDemangleValues(demangle);
    parser.SetMemoryOptimization(memoryOptimization);
    TjxXMLDocument *doc = document.get();
    parser.SetOnInstruction([doc](TjxXMLParser &, TjxXMLItem *, const QByteArray &text) {
        TjxXMLDocumentReader::ReadHeader(*doc, text);
    });
    // From here on top-level elements go directly into the document; the matching PopItems follows
    // the read loop.
    parser.PushItems(doc);

    // A size of 0 would make each read return 0 bytes, which the loop takes for the end of the
    // input.
    pieceSize = std::max<qint64>(pieceSize, 1);
    QByteArray piece(qsizetype(pieceSize), Qt::Uninitialized);
    QByteArray head;        // the first bytes, until the byte-order mark is decided
    bool decided = false;
    bool utf16 = false;     // the input is UTF-16, fixed once the mark is decided
    TUtf16Reader reader;

    auto feed = [&](const QByteArray &bytes, bool last) {
        if (utf16)
            parser.Add(reader.Convert(bytes, last));
        else
            parser.Add(bytes);
    };
    auto decide = [&] {
        if (head.startsWith("\xEF\xBB\xBF")) {
            doc->SetHasEncodingMarker(true);
            doc->SetEncoding(xeUtf8);
            head.remove(0, 3);
        } else if (head.startsWith("\xFF\xFE")) {
            doc->SetHasEncodingMarker(true);
            doc->SetEncoding(xeUtf16);
            head.remove(0, 2);
        }
        // Looks at the document's encoding and not just at the mark, so input without a mark is
        // converted too if the document is already set to xeUtf16. An encoding named later in the
        // declaration does not change how the bytes are read.
        utf16 = doc->Encoding() == xeUtf16;
        decided = true;
    };
    // True while the bytes so far are a proper beginning of one of the marks: EF or EF BB, or a
    // single FF. With very small pieces the mark can be spread over several reads.
    auto undecided = [&head] {
        static const QByteArray utf8Mark("\xEF\xBB\xBF");
        static const QByteArray utf16Mark("\xFF\xFE");
        return (head.size() < 3 && utf8Mark.startsWith(head)) || (head.size() < 2 && utf16Mark.startsWith(head));
    };

    while (!parser.NestingExceeded()) {
        const qint64 got = stream.read(piece.data(), pieceSize);
        if (got < 0)
            throw EReadError(QStringLiteral("Stream read error"));
        if (got == 0)
            break;
        // Refers to `piece` without a copy. That holds because the bytes are appended to the
        // parser's buffer before the next read overwrites them.
        const QByteArray bytes = QByteArray::fromRawData(piece.constData(), qsizetype(got));
        if (!decided) {
            head.append(bytes);
            if (undecided())
                continue;
            decide();
            feed(head, false);
            head.clear();
            continue;
        }
        feed(bytes, false);
    }
    // The input may end before the mark is decided, as with empty input or a single EF; the bytes
    // held back are then fed as they are.
    if (!parser.NestingExceeded()) {
        if (!decided) {
            decide();
            feed(head, true);
        } else if (utf16) {
            // No bytes are left, but the reader may still hold a high surrogate that has to be
            // written out.
            feed(QByteArray(), true);
        }
    }
    // Takes the document off the parser; otherwise the parser's destructor would destroy the items
    // of the document that is returned.
    parser.PopItems();
    if (parser.NestingExceeded()) {
        document.reset();
        throw Exception(QString::fromUtf16(SjxXMLNestingTooDeep));
    }
    // Input that breaks off or stops fitting raises no error here; the document comes back with
    // what was read up to that point.
    return document;
}

std::unique_ptr<TjxXMLDocument> TjxXMLDocument::ParseXML(QIODevice &stream, bool demangle, bool memoryOptimization,
                                                         TjxXMLEncoding encoding)
{
    return jxXMLInternal::ParseXMLPieces(stream, demangle, memoryOptimization, encoding, 65536);
}

std::unique_ptr<TjxXMLDocument> TjxXMLDocument::ParseXML(const QByteArray &data, bool demangle,
                                                         bool memoryOptimization, TjxXMLEncoding encoding)
{
    // QBuffer wants a pointer to an array that is not const, which `data` cannot give; it is
    // opened for reading, so the shared bytes are not changed.
    QByteArray copy = data; // shares the bytes
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ParseXML(buffer, demangle, memoryOptimization, encoding);
}

std::unique_ptr<TjxXMLDocument> TjxXMLDocument::ParseXML(const IjxBinaryString &text, bool demangle,
                                                         bool memoryOptimization, TjxXMLEncoding encoding)
{
    // A null string is parsed as empty input and yields a document without elements, not a null
    // pointer.
    return ParseXML(text ? text->GetBytes() : QByteArray(), demangle, memoryOptimization, encoding);
}
