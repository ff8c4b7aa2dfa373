// XML text output: elements and documents as bytes.

#include "jxXMLParser.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"

#include <QBuffer>
#include <QIODevice>

#include <cstring>

// One routine emits the pieces of a tree to a sink: a byte array, or a stream
// that receives the bytes in blocks.
struct TjxXMLWriter {
    // With no stream, every byte stays in m_out until TakeBytes. With a stream, the caller must
    // end with Flush, because no destructor writes out the last partial block.
    explicit TjxXMLWriter(QIODevice *stream = nullptr) : m_stream(stream) {}

    void Put(const char *data, qsizetype size)
    {
        // The piece is appended whole before the size test, so a write to the stream can be larger
        // than the 65536 bytes of kBlock.
        m_out.append(data, size);
        if (m_stream && m_out.size() >= kBlock)
            Flush();
    }
    void Put(const QByteArray &bytes) { Put(bytes.constData(), bytes.size()); }
    void Put(const char *literal) { Put(literal, qsizetype(std::strlen(literal))); }
    void PutIndent(int depth)
    {
        for (int i = 0; i < depth; ++i)
            Put("  ", 2);
    }

    void Flush()
    {
        if (!m_stream || m_out.isEmpty())
            return;
        // A short write counts as a failure just as an error does. The buffer is emptied only
        // after a full write, so it still holds its bytes when this throws.
        if (m_stream->write(m_out) != m_out.size())
            throw EWriteError(QStringLiteral("Stream write error"));
        m_out.resize(0);
    }

    QByteArray TakeBytes() { return std::move(m_out); }

    void WriteHeader(const TjxXMLDocument &document, bool formatted);
    void WriteItem(const TjxXMLItem &root);

private:
    static constexpr qsizetype kBlock = 1 << 16;

    // Writes the start tag; false when the element is complete with it ("/>").
    bool Open(const TjxXMLItem &item, QByteArray &name);
    void Close(const TjxXMLItem &item, const QByteArray &name);

    QIODevice *m_stream;
    QByteArray m_out;
};

// Escapes the five XML special characters in bytes that are already encoded. The first pass counts
// the growth and the second fills an array of exactly that size: a<b&c has 5 bytes, grows by 3 + 4
// and becomes the 12 bytes of a&lt;b&amp;c. An entity already in the input is escaped again, so
// &lt; becomes &amp;lt;.
QByteArray TjxXMLItem::MangleText(const QByteArray &bytes)
{
    qsizetype extra = 0;
    for (char c : bytes) {
        switch (c) {
        case '"':
        case '\'':
            extra += 5;
            break;
        case '&':
            extra += 4;
            break;
        case '<':
        case '>':
            extra += 3;
            break;
        default:
            break;
        }
    }
    if (extra == 0)
        return bytes;
    // The array starts uninitialized, so each count above must equal the length of its replacement
    // below minus one. A mismatch would leave garbage at the end or write past it.
    QByteArray out(bytes.size() + extra, Qt::Uninitialized);
    char *o = out.data();
    auto put = [&o](const char *s, size_t n) {
        std::memcpy(o, s, n);
        o += n;
    };
    for (char c : bytes) {
        switch (c) {
        case '"': put("&quot;", 6); break;
        case '\'': put("&apos;", 6); break;
        case '&': put("&amp;", 5); break;
        case '<': put("&lt;", 4); break;
        case '>': put("&gt;", 4); break;
        default: *o++ = c; break;
        }
    }
    return out;
}

// The encoded name is handed back through the parameter so that Close can write the same bytes
// without converting again.
bool TjxXMLWriter::Open(const TjxXMLItem &item, QByteArray &name)
{
    const bool formatted = item.m_flags.Contains(xifFormattedText);
    const bool mangle = item.m_flags.Contains(xifMangledValues);
    name = item.StringToBytes(item.m_name);
    if (formatted)
        PutIndent(item.m_index);
    Put("<", 1);
    Put(name);
    for (int i = 0; i < item.NameCount(); ++i) {
        const QString &attr = item.m_values->GetName(i);
        // An entry without a name cannot form an attribute, so it is left out along with its
        // value.
        if (attr.isEmpty())
            continue;
        Put(" ", 1);
        Put(item.StringToBytes(attr));
        Put("=\"", 2);
        const QByteArray value = item.StringToBytes(item.m_values->GetValueFromIndex(i));
        Put(mangle ? TjxXMLItem::MangleText(value) : value);
        Put("\"", 1);
    }
    if (item.ItemCount() == 0 && item.InnerValue().isEmpty()) {
        Put("/>", 2);
        return false;
    }
    Put(">", 1);
    return true;
}

// Writes the element's own text, if any, after its children and directly before the end tag. The
// line break and indent are added only when there is no text, since they would otherwise become
// part of it.
void TjxXMLWriter::Close(const TjxXMLItem &item, const QByteArray &name)
{
    const bool mangle = item.m_flags.Contains(xifMangledValues);
    if (!item.InnerValue().isEmpty()) {
        const QString stored = item.StoredInnerValue();
        // The sequence ]]> would end a CDATA section early, so text containing it goes to the
        // branches below, where it is escaped if the item asks for mangling.
        if (item.m_flags.Contains(xifCDataBlock) && !stored.contains(QLatin1String("]]>"))) {
            Put("<![CDATA[", 9);
            Put(StringToAnsi(stored));
            Put("]]>", 3);
        } else if (!item.m_flags.Contains(xifRawContent)) {
            const QByteArray bytes = item.StringToBytes(stored);
            Put(mangle ? TjxXMLItem::MangleText(bytes) : bytes);
        } else {
            const QByteArray bytes = StringToAnsi(stored);
            Put(mangle ? TjxXMLItem::MangleText(bytes) : bytes);
        }
    } else if (item.m_flags.Contains(xifFormattedText)) {
        Put("\r\n", 2);
        PutIndent(item.m_index);
    }
    Put("</", 2);
    Put(name);
    Put(">", 1);
}

// Walks the tree depth first with its own stack, so deep nesting does not use up the call stack.
// For a root with children b (empty) and c (text), b is finished by Open and never pushed, c is
// pushed, closed and popped, and then the root is closed.
void TjxXMLWriter::WriteItem(const TjxXMLItem &root)
{
    struct Frame {
        const TjxXMLItem *Item;
        int Next;
        QByteArray Name;
    };
    std::vector<Frame> stack;
    QByteArray name;
    if (!Open(root, name))
        return;
    stack.push_back({&root, 0, std::move(name)});
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.Next < top.Item->ItemCount()) {
            // Next moves on before the child is pushed, because push_back may reallocate the stack
            // and leave top dangling. The parent resumes at the following child.
            const TjxXMLItem &child = *top.Item->m_items->m_items[size_t(top.Next++)];
            if (top.Item->m_flags.Contains(xifFormattedText))
                Put("\r\n", 2);
            if (Open(child, name))
                stack.push_back({&child, 0, std::move(name)});
            continue;
        }
        Close(*top.Item, top.Name);
        stack.pop_back();
    }
}

void TjxXMLWriter::WriteHeader(const TjxXMLDocument &document, bool formatted)
{
    if (!document.m_hasHeader)
        return;
    // Indexed by the encoding value, so the order must match the enumeration, and values must stay
    // within 0 to 6.
    static const char *const names[] = {"ascii", "windows-1250", "UTF-8", "unicode-2-0",
                                        "windows-1250", "iso8859-1", "iso8859-2"};
    Put("<?xml version=\"");
    Put(document.m_version);
    Put("\" encoding=\"");
    Put(names[document.Encoding()]);
    Put("\"");
    if (document.m_standalone != xsNone)
        Put(document.m_standalone == xsYes ? " standalone=\"yes\"" : " standalone=\"no\"");
    Put("?>");
    if (formatted)
        Put("\r\n", 2);
}

IjxBinaryString TjxXMLItem::Text() const
{
    TjxXMLWriter writer;
    writer.WriteItem(*this);
    return TjxBinaryManager::FromBytes(writer.TakeBytes());
}

void TjxXMLItem::WriteText(QIODevice &stream) const
{
    TjxXMLWriter writer(&stream);
    writer.WriteItem(*this);
    writer.Flush();
}

namespace {

// These settings are stored in the item and stay there after the output, so a later Text or
// WriteText on it starts from them.
void PrepareForOutput(TjxXMLItem &item, bool mangle, bool formatted, const TjxXMLStringConverterRef &converter)
{
    item.SetMangledValues(mangle);
    item.SetFormattedText(formatted);
    item.SetStringConverter(converter);
}

} // namespace

IjxBinaryString TjxXMLDocument::ToText(bool mangle, bool formatted)
{
    TjxXMLWriter writer;
    if (m_hasEncodingMarker && Encoding() == xeUtf8)
        writer.Put("\xEF\xBB\xBF", 3);
    writer.WriteHeader(*this, formatted);
    const TjxXMLStringConverterRef converter = m_converter;
    for (TjxXMLItem *item : m_items) {
        PrepareForOutput(*item, mangle, formatted, converter);
        writer.WriteItem(*item);
    }
    return TjxBinaryManager::FromBytes(writer.TakeBytes());
}

void TjxXMLDocument::ToStream(QIODevice &stream, bool mangle, bool formatted)
{
    const bool utf16 = Encoding() == xeUtf16;
    if (m_hasEncodingMarker && Encoding() == xeUtf8) {
        // The mark goes straight to the stream, ahead of anything the writer buffers, so it comes
        // first.
        if (stream.write("\xEF\xBB\xBF", 3) != 3)
            throw EWriteError(QStringLiteral("Stream write error"));
    }
    // UTF-16 output is collected as UTF-8 first and converted at the end.
    TjxXMLWriter writer(utf16 ? nullptr : &stream);
    writer.WriteHeader(*this, formatted);
    const TjxXMLStringConverterRef converter = m_converter;
    for (size_t i = 0; i < m_items.size(); ++i) {
        PrepareForOutput(*m_items[i], mangle, formatted, converter);
        writer.WriteItem(*m_items[i]);
        // Breaks go only between top-level items: three items get two, with none after the last.
        if (formatted && i + 1 < m_items.size())
            writer.Put("\r\n", 2);
    }
    if (!utf16) {
        writer.Flush();
        return;
    }
    const QString text = QString::fromUtf8(writer.TakeBytes());
    QByteArray out;
    // Two bytes for the byte order mark and two for each UTF-16 unit, so 10 units take 22 bytes. A
    // surrogate pair counts as two units.
    out.reserve(2 + text.size() * 2);
    out.append("\xFF\xFE", 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Low byte first on every platform, matching the FF FE mark: U+010D is written as 0D 01.
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
    if (stream.write(out) != out.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}
