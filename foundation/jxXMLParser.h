#pragma once
// XML documents in memory: a tree of elements with attributes and text, a
// tolerant incremental parser, the text writer and path selection.
//
// Ownership
// ---------
// An element owns its children and a document its top-level elements; a
// parser owns the elements of its own list. An element is in at most one list:
// adding it to a list takes it out of the list it was in. Whatever hands an
// element out of a list (Extract, ExtractItem, PopItem, SetItem) returns it as
// a std::unique_ptr; after Remove and RemoveItem the caller, who holds the
// pointer, owns the element.
//
// Text and bytes
// --------------
// Names, attribute values and element text are QString. Bytes come and go in
// the document's encoding through a text converter that the document shares
// with its elements: an element taken out of its document goes on converting
// in that encoding after the document is gone. An element without converter
// converts as code page 1250.
//
// Depth
// -----
// Every walk over a tree (destruction, depth update, Assign, Compare, writing,
// the descendant search) uses an explicit stack, so deep trees do not exhaust
// the call stack. The parser refuses to nest deeper than MaxNesting levels.

#include "jxBinaryUtils.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QIODevice;
class TjxXMLItem;
class TjxXMLDocument;

// Element flags.
enum TjxXMLItemFlag : uint8_t {
    xifClosed,         // the parser has seen the end of the element
    xifDone,           // free mark for users
    xifMangledValues,  // the writer escapes texts
    xifCDataBlock,     // the content came from a CDATA section
    xifRawContent,     // the content stands for raw bytes (undecodable text)
    xifFormattedText,  // the writer indents and breaks lines
};

class TjxXMLItemFlags {
public:
    constexpr TjxXMLItemFlags() noexcept = default;
    constexpr TjxXMLItemFlags(std::initializer_list<TjxXMLItemFlag> flags) noexcept
    {
        for (TjxXMLItemFlag f : flags)
            m_bits = uint8_t(m_bits | Bit(f));
    }
    static constexpr TjxXMLItemFlags FromBits(uint8_t bits) noexcept { TjxXMLItemFlags r; r.m_bits = bits; return r; }

    constexpr bool Contains(TjxXMLItemFlag f) const noexcept { return (m_bits & Bit(f)) != 0; }
    constexpr void Include(TjxXMLItemFlag f) noexcept { m_bits = uint8_t(m_bits | Bit(f)); }
    constexpr void Exclude(TjxXMLItemFlag f) noexcept { m_bits = uint8_t(m_bits & ~Bit(f)); }
    constexpr void Set(TjxXMLItemFlag f, bool on) noexcept { on ? Include(f) : Exclude(f); }
    constexpr uint8_t Bits() const noexcept { return m_bits; }
    constexpr bool IsEmpty() const noexcept { return m_bits == 0; }
    friend constexpr bool operator==(TjxXMLItemFlags a, TjxXMLItemFlags b) noexcept { return a.m_bits == b.m_bits; }

private:
    static constexpr uint8_t Bit(TjxXMLItemFlag f) noexcept { return uint8_t(1u << unsigned(f)); }
    uint8_t m_bits = 0;
};

enum TjxXMLEncoding : uint8_t { xeAscii, xeNative, xeUtf8, xeUtf16, xeWin1250, xeIso88591, xeIso88592 };
enum TjxXMLStandalone : uint8_t { xsYes, xsNo, xsNone };
enum class TjxXMLListDirection : uint8_t { FromBeginning, FromEnd };

// The program's own texts of this module.
extern const char16_t *const SjxXMLBinaryData;        // "<binární data>"
extern const char16_t *const SjxXMLItemHasNoChildren; // "Item has no child items"
extern const char16_t *const SjxXMLItemHasNoParent;   // "Item has no parent"
extern const char16_t *const SjxXMLNestingTooDeep;    // "Vnoření prvků XML přesahuje 1000 úrovní"

// Text to bytes and back in a document's encoding.
class IjxXMLStringConverter {
public:
    virtual ~IjxXMLStringConverter() = default;
    // Whether the bytes are valid in the encoding (always for code pages).
    virtual bool CanDecode(const QByteArray &bytes) const = 0;
    virtual QString BytesToString(const QByteArray &bytes) const = 0;
    virtual QByteArray StringToBytes(QStringView text) const = 0;
};
using TjxXMLStringConverterRef = std::shared_ptr<const IjxXMLStringConverter>;

// The converter of a document: its current encoding, shared with its elements.
//   xeAscii, xeNative, xeWin1250: code page 1250; xeIso88591: code page 1252;
//   xeIso88592: ISO 8859-2; xeUtf8, xeUtf16: UTF-8 (UTF-16 input is turned
//   into UTF-8 by the parser, UTF-16 output made from UTF-8 by ToStream).
class TjxXMLEncodingConverter final : public IjxXMLStringConverter {
public:
    explicit TjxXMLEncodingConverter(TjxXMLEncoding encoding) noexcept : m_encoding(encoding) {}
    TjxXMLEncoding Encoding() const noexcept { return m_encoding; }
    void SetEncoding(TjxXMLEncoding encoding) noexcept { m_encoding = encoding; }

    bool CanDecode(const QByteArray &bytes) const override;
    QString BytesToString(const QByteArray &bytes) const override;
    QByteArray StringToBytes(QStringView text) const override;

private:
    TjxXMLEncoding m_encoding;
};

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequences cut off by the end.
bool IsStrictUtf8(const char *data, qsizetype size) noexcept;

// Attribute list: name/value pairs in insertion order. Names match by Unicode
// case folding. The element's own text is kept here under the empty name.
struct TjxXMLValueItem {
    QString Name;
    QString Value;
};

class TjxXMLValueList {
public:
    TjxXMLValueList();

    void Clear();
    int Count() const noexcept { return int(m_list.size()); }
    // Linear below 4 pairs, a binary search over the sorted index from then on.
    int IndexOfName(QStringView name) const;
    // "" when absent.
    QString GetValue(QStringView name) const;
    // An empty value deletes the pair; an existing name is overwritten in place.
    void SetValue(const QString &name, const QString &value);
    const QString &GetName(int index) const;
    const QString &GetValueFromIndex(int index) const;
    // Gives back the capacity beyond the pairs in use.
    void Squeeze();

private:
    static int CompareNames(QStringView a, QStringView b) noexcept;
    int SortedPosition(QStringView name, bool &found) const;
    void Delete(int index);

    std::vector<TjxXMLValueItem> m_list;
    std::vector<int> m_sorted; // indices into m_list ordered by name, from 4 pairs on
};

// An ordered list of elements. A list with an owner holds that element's
// children; a list without owner holds top-level elements (a document, a
// parser's list).
class TjxXMLItemList {
public:
    explicit TjxXMLItemList(TjxXMLItem *owner = nullptr);
    // Lets the elements go without destroying them (they become free elements).
    virtual ~TjxXMLItemList();
    TjxXMLItemList(const TjxXMLItemList &) = delete;
    TjxXMLItemList &operator=(const TjxXMLItemList &) = delete;

    TjxXMLItem *Owner() const noexcept { return m_owner; }
    int Count() const noexcept { return int(m_items.size()); }

    // Adding takes the element out of its previous list; its depth becomes
    // the owner's depth + 1 (0 without owner), and in a list with owner it
    // takes the owner's converter.
    int Add(TjxXMLItem *item);
    void Insert(int index, TjxXMLItem *item);
    // Puts `item` at `index`; the element that was there is handed out.
    std::unique_ptr<TjxXMLItem> SetItem(int index, TjxXMLItem *item);
    // EListError for an index outside the list.
    TjxXMLItem *GetItem(int index) const;
    TjxXMLItem *operator[](int index) const { return GetItem(index); }
    int IndexOf(const TjxXMLItem *item) const;

    std::unique_ptr<TjxXMLItem> Extract(TjxXMLItem *item);
    std::unique_ptr<TjxXMLItem> ExtractItem(TjxXMLItem *item, TjxXMLListDirection direction);
    // The former index, -1 when absent; the element's depth becomes 0 in any case.
    int Remove(TjxXMLItem *item);
    int RemoveItem(TjxXMLItem *item, TjxXMLListDirection direction);

    // The first element of that name (ASCII letters compared without case), -1 when none.
    int IndexOfName(QStringView name) const;
    // Find or create: a missing element is appended and returned.
    TjxXMLItem *ItemByName(const QString &name);
    // ItemByName along the path; nullptr for an empty path.
    TjxXMLItem *ItemByPath(const QStringList &path);
    // The first element named `name` whose attribute `valueName` is exactly
    // `value`; created when there is none.
    TjxXMLItem *ItemByValue(const QString &name, const QString &valueName, const QString &value);

    // Destroys every element (last first).
    void DestroyItems();

protected:
    // Called after an element has been put into the list.
    virtual void ItemInserted(TjxXMLItem *) {}

private:
    friend class TjxXMLItem;
    friend class TjxXMLParser;
    friend class TjxXMLDocument;
    friend struct TjxXMLWriter;
    void Attach(int index, TjxXMLItem *item);
    void DetachAt(int index);
    int Find(const TjxXMLItem *item, TjxXMLListDirection direction) const;

    std::vector<TjxXMLItem *> m_items;
    TjxXMLItem *m_owner;
};

class TjxXMLItem {
public:
    // With a parent the element is appended to the parent's children.
    explicit TjxXMLItem(TjxXMLItem *parent = nullptr);
    // Leaves its list and destroys its children.
    ~TjxXMLItem();
    TjxXMLItem(const TjxXMLItem &) = delete;
    TjxXMLItem &operator=(const TjxXMLItem &) = delete;

    TjxXMLItem *Parent() const noexcept { return m_list ? m_list->m_owner : nullptr; }
    // Moves the element to the end of the new parent's children (nullptr: out of its list).
    void SetParent(TjxXMLItem *parent);
    // -1 without parent.
    int ParentIndex() const;
    // Moves the element within its parent's children; "Item has no parent" without one.
    void SetParentIndex(int index);
    // The list the element is in (its parent's children, or a top-level list).
    TjxXMLItemList *OwnerList() const noexcept { return m_list; }

    const QString &Name() const noexcept { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    // Depth: 0 at the top, the parent's depth + 1 below.
    int Index() const noexcept { return m_index; }
    intptr_t Tag() const noexcept { return m_tag; }
    void SetTag(intptr_t tag) noexcept { m_tag = tag; }

    int ItemCount() const noexcept { return m_items ? m_items->Count() : 0; }
    // "Item has no child items" without a child list; EListError for a bad index.
    TjxXMLItem *Items(int index) const;
    TjxXMLItemList *ItemList() const noexcept { return m_items.get(); }
    TjxXMLItemList &ItemListCreate();
    TjxXMLItem *ItemByName(const QString &name);
    TjxXMLItem *ItemByPath(const QStringList &path);
    TjxXMLItem *ItemByValue(const QString &name, const QString &valueName, const QString &value);
    bool ItemExists(QStringView name) const;

    // Attributes, the inner value (under the empty name) included.
    int NameCount() const noexcept { return m_values ? m_values->Count() : 0; }
    QString Names(int index) const;
    QString GetValue(QStringView name) const;
    void SetValue(const QString &name, const QString &value);
    bool ValueExists(QStringView name) const;
    void ClearValues();

    // "<binární data>" for raw content.
    QString InnerValue() const;
    void SetInnerValue(const QString &value);
    // The text as stored, "" when there is none.
    QString StoredInnerValue() const;
    IjxBinaryString InnerRawValue() const;
    void SetInnerRawValue(const IjxBinaryString &value);

    TjxXMLItemFlags Flags() const noexcept { return m_flags; }
    // xifClosed keeps its state.
    void SetFlags(TjxXMLItemFlags flags) noexcept;
    bool Closed() const noexcept { return m_flags.Contains(xifClosed); }
    bool Done() const noexcept { return m_flags.Contains(xifDone); }
    void SetDone(bool done) noexcept { m_flags.Set(xifDone, done); }
    bool MangledValues() const noexcept { return m_flags.Contains(xifMangledValues); }
    bool FormattedText() const noexcept { return m_flags.Contains(xifFormattedText); }
    // These three set the whole subtree.
    void SetMangledValues(bool on);
    void SetFormattedText(bool on);
    const TjxXMLStringConverterRef &StringConverter() const noexcept { return m_converter; }
    void SetStringConverter(const TjxXMLStringConverterRef &converter);

    // Conversions through the element's converter (code page 1250 without one).
    QByteArray StringToBytes(QStringView text) const;
    QString BytesToString(const QByteArray &bytes) const;

    // The element as XML bytes.
    IjxBinaryString Text() const;
    void WriteText(QIODevice &stream) const;

    // Deep copies. The source may be this element, a descendant or an ancestor.
    void Assign(const TjxXMLItem &source);
    void Assign(const TjxXMLDocument &source);
    // Names (ASCII case-insensitive), attributes in order (exact) and children, deep.
    bool Compare(const TjxXMLItem &other) const;

    // Escapes the five XML special characters; the same bytes when there is none.
    static QByteArray MangleText(const QByteArray &bytes);

private:
    friend class TjxXMLItemList;
    friend class TjxXMLDocument;
    friend class TjxXMLParser;
    friend struct TjxXMLWriter;

    void SetDepth(int depth);
    void AppendInnerValue(const QString &text);
    void DestroyChildren();
    static void DestroyTree(TjxXMLItem *root);
    // A detached deep copy whose elements all use `converter`, the root at `rootDepth`.
    static std::unique_ptr<TjxXMLItem> CopyTree(const TjxXMLItem &source, const TjxXMLStringConverterRef &converter,
                                                int rootDepth);
    // Appends elements that are in no list and already carry their depth and converter.
    void AdoptChildren(std::vector<TjxXMLItem *> &children);

    TjxXMLItemList *m_list = nullptr;
    QString m_name;
    std::unique_ptr<TjxXMLItemList> m_items;
    std::unique_ptr<TjxXMLValueList> m_values;
    int m_index = 0;
    TjxXMLItemFlags m_flags;
    TjxXMLStringConverterRef m_converter;
    intptr_t m_tag = 0;
};

// A document: the list of top-level elements plus the XML declaration's fields.
class TjxXMLDocument : public TjxXMLItemList {
public:
    TjxXMLDocument(bool hasHeader, TjxXMLEncoding encoding);
    ~TjxXMLDocument() override;

    // Parses the bytes from the stream's current position to its end.
    // Malformed input raises nothing: what could be read is returned. Nesting
    // deeper than TjxXMLParser::MaxNesting raises "Vnoření prvků XML přesahuje
    // 1000 úrovní".
    static std::unique_ptr<TjxXMLDocument> ParseXML(QIODevice &stream, bool demangle, bool memoryOptimization,
                                                    TjxXMLEncoding encoding);
    static std::unique_ptr<TjxXMLDocument> ParseXML(const QByteArray &data, bool demangle, bool memoryOptimization,
                                                    TjxXMLEncoding encoding);
    static std::unique_ptr<TjxXMLDocument> ParseXML(const IjxBinaryString &text, bool demangle,
                                                    bool memoryOptimization, TjxXMLEncoding encoding);

    // The document as bytes in its encoding (UTF-8 for xeUtf16).
    IjxBinaryString ToText(bool mangle, bool formatted);
    // The document written at the stream's position (UTF-16 with FF FE for xeUtf16).
    void ToStream(QIODevice &stream, bool mangle, bool formatted);

    // Collects the elements a path names into `list`; returns their number.
    int Select(const QString &path, std::vector<TjxXMLItem *> &list, TjxXMLItem *item = nullptr);

    bool ItemExists(QStringView name) const { return IndexOfName(name) >= 0; }
    void Assign(const TjxXMLDocument &source);
    void Assign(const TjxXMLItem &source);
    bool Compare(const TjxXMLDocument &other) const;

    bool HasEncodingMarker() const noexcept { return m_hasEncodingMarker; }
    void SetHasEncodingMarker(bool on) noexcept { m_hasEncodingMarker = on; }
    bool HasHeader() const noexcept { return m_hasHeader; }
    void SetHasHeader(bool on) noexcept { m_hasHeader = on; }
    const QByteArray &Version() const noexcept { return m_version; }
    void SetVersion(const QByteArray &version) { m_version = version; }
    TjxXMLEncoding Encoding() const noexcept { return m_converter->Encoding(); }
    void SetEncoding(TjxXMLEncoding encoding) noexcept { m_converter->SetEncoding(encoding); }
    TjxXMLStandalone Standalone() const noexcept { return m_standalone; }
    void SetStandalone(TjxXMLStandalone standalone) noexcept { m_standalone = standalone; }

    // The converter the document shares with its elements.
    TjxXMLStringConverterRef StringConverter() const { return m_converter; }
    bool CanDecode(const QByteArray &bytes) const { return m_converter->CanDecode(bytes); }
    QString BytesToString(const QByteArray &bytes) const { return m_converter->BytesToString(bytes); }
    QByteArray StringToBytes(QStringView text) const { return m_converter->StringToBytes(text); }

protected:
    void ItemInserted(TjxXMLItem *item) override;

private:
    friend struct TjxXMLWriter;
    friend class TjxXMLDocumentReader;

    bool m_hasEncodingMarker = false;
    bool m_hasHeader;
    QByteArray m_version = QByteArrayLiteral("1.0");
    TjxXMLStandalone m_standalone = xsNone;
    std::shared_ptr<TjxXMLEncodingConverter> m_converter;
};

// Interning of names: equal names share one stored text.
class TjxXMLSharedStringList {
public:
    explicit TjxXMLSharedStringList(int size);
    ~TjxXMLSharedStringList();
    TjxXMLSharedStringList(const TjxXMLSharedStringList &) = delete;
    TjxXMLSharedStringList &operator=(const TjxXMLSharedStringList &) = delete;

    void ShareString(QString &text);

private:
    struct Node {
        QString Key;
        Node *Next;
    };
    std::vector<Node *> m_buckets;
};

// The incremental parser. Bytes arrive in pieces through Add; each call parses
// as far as the buffered bytes allow and keeps the rest for the next call. The
// tree does not depend on where the input is cut.
//
// It never reports a syntax error: at the first byte it cannot place (text
// outside any element, an end tag matching neither the open element nor its
// parent) it stops, and every later call stops there again. A start tag that
// would nest deeper than MaxNesting levels (an end tag with nothing open
// wraps everything read so far one level deeper, and counts too) stops it in
// the same way and sets NestingExceeded.
class TjxXMLParser {
public:
    static constexpr int MaxNesting = 1000;

    using TjxXMLParserElementEvent =
        std::function<void(TjxXMLParser &sender, TjxXMLItem *item, const QByteArray &element)>;

    TjxXMLParser();
    ~TjxXMLParser();
    TjxXMLParser(const TjxXMLParser &) = delete;
    TjxXMLParser &operator=(const TjxXMLParser &) = delete;

    void Add(const IjxBinaryString &text);
    void Add(const QByteArray &bytes);
    void Add(const char *data, qsizetype size);

    // The list that receives top-level elements: the parser's own list until
    // another is pushed. The parser's own list and its elements die with the
    // parser (take elements out with PopItem).
    void PushItems(TjxXMLItemList *list);
    TjxXMLItemList *PopItems();
    TjxXMLItemList *Items() const noexcept { return m_items; }

    // The first closed top-level element of that name whose attributes
    // `param1`/`param2` (when given) hold exactly `value1`/`value2`.
    TjxXMLItem *GetItem(QStringView name, const QString &param1 = {}, const QString &value1 = {},
                        const QString &param2 = {}, const QString &value2 = {}) const;
    std::unique_ptr<TjxXMLItem> PopItem(QStringView name, const QString &param1 = {}, const QString &value1 = {},
                                        const QString &param2 = {}, const QString &value2 = {});

    // The bytes not consumed yet.
    QByteArray BufferText() const { return m_buffer; }
    bool NestingExceeded() const noexcept { return m_nestingExceeded; }

    bool DemangleValues() const noexcept { return m_demangleValues; }
    void SetDemangleValues(bool on) noexcept { m_demangleValues = on; }
    bool MemoryOptimization() const noexcept { return m_memoryOptimization; }
    void SetMemoryOptimization(bool on) noexcept { m_memoryOptimization = on; }
    const TjxXMLStringConverterRef &StringConverter() const noexcept { return m_converter; }
    void SetStringConverter(TjxXMLStringConverterRef converter) { m_converter = std::move(converter); }
    void SetOnInstruction(TjxXMLParserElementEvent handler) { m_onInstruction = std::move(handler); }
    void SetOnComment(TjxXMLParserElementEvent handler) { m_onComment = std::move(handler); }

    // Replaces &quot; &apos; &lt; &gt; &amp; (names in any letter case) in one
    // pass; other "&" stay. The same bytes when there is nothing to replace.
    static QByteArray DemangleText(const QByteArray &bytes);

private:
    enum class Step : uint8_t { Continue, Leave, Stop };

    void ParseText();
    Step InstructionStep(qsizetype &pos);
    Step CommentStep(qsizetype &pos);
    Step EndTagStep(qsizetype &pos);
    Step CDataStep(qsizetype &pos);
    Step CDataContinue(qsizetype &pos);
    Step TextStep(qsizetype &pos);
    Step StartTagStep(qsizetype &pos);
    Step InTagStep(qsizetype &pos);

    bool StartsWith(qsizetype pos, const char *pattern, qsizetype size) const noexcept;
    bool QuotedScan(qsizetype from, qsizetype &found, qsizetype &delimiterSize, bool endTag);
    void SkipWhitespace(qsizetype &pos) const noexcept;
    void SetActive(TjxXMLItem *item);
    void CloseCurrent();
    void FlushText();
    QString DecodeName(const char *data, qsizetype size, bool itemName);
    QString DecodeValue(const QByteArray &bytes, TjxXMLItem *item);
    void SetAttribute(const char *data, qsizetype size);
    QByteArray CurrentEndPattern();
    int BaseDepth() const;

    QByteArray m_buffer;
    bool m_processing = false;
    bool m_inItem = false;
    bool m_inInstruction = false;
    bool m_inComment = false;
    bool m_inDataBlock = false;
    bool m_nestingExceeded = false;
    bool m_demangleValues = false;
    bool m_memoryOptimization = false;

    // A quote-aware scan cut off by the end of the buffer resumes here:
    // offset from the construct's start and the quote open at that point.
    qsizetype m_scanStart = -1;
    qsizetype m_scanResume = 0;
    char m_scanQuote = 0;

    std::unique_ptr<TjxXMLItemList> m_ownItems;
    TjxXMLItemList *m_items = nullptr;
    std::vector<TjxXMLItemList *> m_itemsStack;
    TjxXMLItem *m_active = nullptr;
    int m_maxDepth = -1; // deepest element made so far (an end-tag wrap adds one)

    QByteArray m_activeValue;   // instruction text, CDATA content
    QByteArray m_activeComment;
    qsizetype m_innerValuePos = -1; // where the current element's unread text begins
    QByteArray m_innerValue;        // text collected but not yet stored
    QByteArray m_endPattern;        // "</" + the current element's name
    const TjxXMLItem *m_endPatternItem = nullptr;

    TjxXMLSharedStringList m_knownItemNames{512};
    TjxXMLSharedStringList m_knownValueNames{512};
    // The interned names by their bytes, for the encoding in force; emptied
    // whenever the encoding may have changed.
    QHash<QByteArray, QString> m_nameBytes[2];
    TjxXMLStringConverterRef m_converter;
    TjxXMLParserElementEvent m_onInstruction;
    TjxXMLParserElementEvent m_onComment;
};

// Path filters: the bracketed conditions of Select, compiled once.
enum TjxXMLFilterItemOperator : uint8_t { xfioAnd, xfioOr };
class TjxXMLFilterItem; // the compiled conditions (jxXMLParserSelect.cpp)

class TjxXMLFilter {
public:
    // Compiles a filter text; raises "not supported" for an unknown function
    // and "Invalid XML filter value" for an operand that cannot be made.
    explicit TjxXMLFilter(const QString &filterDef);
    ~TjxXMLFilter();
    TjxXMLFilter(const TjxXMLFilter &) = delete;
    TjxXMLFilter &operator=(const TjxXMLFilter &) = delete;

    // True without conditions; otherwise the conditions from left to right,
    // "and" and "or" without precedence.
    bool Validate(const TjxXMLItem *item) const;

private:
    std::vector<std::unique_ptr<TjxXMLFilterItem>> m_itemList;
    std::vector<TjxXMLFilterItemOperator> m_operatorList;
};

namespace jxXMLInternal {
// ParseXML reading the stream in pieces of `pieceSize` bytes (64 KiB in
// ParseXML); for tools and tests.
std::unique_ptr<TjxXMLDocument> ParseXMLPieces(QIODevice &stream, bool demangle, bool memoryOptimization,
                                               TjxXMLEncoding encoding, qint64 pieceSize);
} // namespace jxXMLInternal
