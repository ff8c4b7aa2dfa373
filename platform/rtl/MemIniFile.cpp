// A settings file held in memory: ordered sections of Name=Value lines, looked
// up without regard to case, and their text form with encoded multi-line values.

#include "MemIniFile.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"
#include "RtlStringList.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

const QString EncodedPrefix = QStringLiteral("jxstg101#");

bool NeedsEncoding(const QString &value);

// The value behind an encoded text, when the text is exactly what writing
// that value produces; otherwise the text is a value of its own.
bool TryDecodeValue(const QString &text, QString &value)
{
    if (!text.startsWith(EncodedPrefix))
        return false;
    const QStringView b64 = QStringView(text).mid(EncodedPrefix.size());
    for (const QChar c : b64)
        if (c.unicode() > 0x7F)
            return false;
    const QByteArray encoded = b64.toLatin1();
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString candidate = utf8(*decoded);
    if (utf8.hasError() || candidate.toUtf8().toBase64() != encoded || !NeedsEncoding(candidate))
        return false;
    value = std::move(candidate);
    return true;
}

bool NeedsEncoding(const QString &value)
{
    if (value.contains(u'\r') || value.contains(u'\n'))
        return true;
    QString ignored;
    return TryDecodeValue(value, ignored);
}

QString EncodeValue(const QString &value)
{
    if (!NeedsEncoding(value))
        return value;
    return EncodedPrefix + QString::fromLatin1(value.toUtf8().toBase64());
}

QString DecodeValue(const QString &text)
{
    QString value;
    return TryDecodeValue(text, value) ? value : text;
}


bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The value of a character known to be a hexadecimal digit.
int HexValue(char16_t c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The piece in which stored bytes are turned into text and back.
constexpr qsizetype HexBlock = 65536;

// A line longer than this, read across pieces, is kept as a block of its own
// (it is taken over rather than copied).
constexpr qsizetype LongLineSize = 4096;

unsigned CodeOf(char c)
{
    return uchar(c);
}

unsigned CodeOf(QChar c)
{
    return c.unicode();
}

// Writes the bytes of hexadecimal text to the stream; see ReadBinaryStream.
template <typename Char>
int HexToStream(const Char *in, qsizetype size, QIODevice *stream)
{
    if (size == 0)
        return 0;
    bool valid = size % 2 == 0;
    for (qsizetype i = 0; valid && i < size; ++i)
        valid = CodeOf(in[i]) < 0x80 && IsHexDigit(char(CodeOf(in[i])));
    if (!valid)
        throw EReadError(QStringLiteral("Invalid stream format"));
    // The bytes go to the stream piece by piece, decoded from the text
    // itself; a memory stream grows once, to its final size.
    const qsizetype count = size / 2;
    if (auto *buffer = qobject_cast<QBuffer *>(stream))
        buffer->buffer().reserve(qMax<qint64>(buffer->size(), buffer->pos() + count));
    char block[HexBlock];
    for (qsizetype done = 0; done < count;) {
        const qsizetype n = qMin<qsizetype>(HexBlock, count - done);
        for (qsizetype i = 0; i < n; ++i, in += 2)
            block[i] = char((HexValue(char16_t(CodeOf(in[0]))) << 4) | HexValue(char16_t(CodeOf(in[1]))));
        if (stream->write(block, n) != n)
            throw EWriteError(QStringLiteral("Stream write error"));
        done += n;
    }
    return int(count);
}

// The key of a Name=Value line of UTF-8 text, as written; false for a line
// without '='.
bool KeyOfRaw(QByteArrayView raw, QString &key)
{
    const qsizetype eq = raw.indexOf('=');
    if (eq < 0)
        return false;
    key = QString::fromUtf8(raw.first(eq)).trimmed();
    return true;
}

// The first CR or LF from `at` on, or `end`: where a line of UTF-8 text
// ends (a block of a section's own ends each line with LF).
const char *LineEnd(const char *at, const char *end)
{
    while (at < end && *at != '\r' && *at != '\n')
        ++at;
    return at;
}

// Whether a line that ends in this byte ends in a character that is neither
// white space nor outside ASCII (so that trimming leaves that end as it is).
bool IsPlainEnd(char c)
{
    return uchar(c) > 0x20 && uchar(c) < 0x80;
}

} // namespace

// ---------------------------------------------------------------------------
// Packed sections

QByteArrayView TMemIniFile::Section::Raw(size_t i) const
{
    const quint32 at = Starts[i];
    if (at & LongLine)
        return Long[at & ~LongLine];
    const char *begin = Text.constData() + at;
    return QByteArrayView(begin, LineEnd(begin, Text.constData() + Text.size()));
}

TMemIniFile::Line TMemIniFile::Section::At(size_t i) const
{
    if (!Packed)
        return Lines[i];
    const QByteArrayView raw = Raw(i);
    const qsizetype eq = raw.indexOf('=');
    if (eq < 0)
        return Line{QString(), QString::fromUtf8(raw), false};
    return Line{QString::fromUtf8(raw.first(eq)).trimmed(), DecodeValue(QString::fromUtf8(raw.sliced(eq + 1))), true};
}

void TMemIniFile::Section::Unpack(int replaced)
{
    if (!Packed)
        return;
    for (size_t i = 0; i < Starts.size(); ++i) {
        if (int(i) == replaced) {
            // Its value is about to be replaced (or the line removed): a
            // large old value is never made into a string for nothing.
            Line line{QString(), QString(), true};
            KeyOfRaw(Raw(i), line.Name);
            Lines.push_back(std::move(line));
            continue;
        }
        Lines.push_back(At(i));
    }
    Text = QByteArray();
    Starts = {};
    Long = {};
    Packed = false;
}

// ---------------------------------------------------------------------------
// Sections and keys

void TMemIniFile::RebuildSectionIndex() const
{
    m_sectionIndex.clear();
    for (int i = 0; i < int(m_sections.size()); ++i)
        m_sectionIndex.insert(FoldName(m_sections[size_t(i)].Name), i);
    m_sectionIndexValid = true;
}

const TMemIniFile::Section *TMemIniFile::FindSection(const QString &name) const
{
    if (!m_sectionIndexValid)
        RebuildSectionIndex();
    const auto it = m_sectionIndex.constFind(FoldName(name));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[size_t(*it)];
}

TMemIniFile::Section *TMemIniFile::FindSection(const QString &name)
{
    return const_cast<Section *>(std::as_const(*this).FindSection(name));
}

TMemIniFile::Section &TMemIniFile::AddSection(const QString &name)
{
    if (!m_sectionIndexValid)
        RebuildSectionIndex();
    m_sections.push_back(Section{});
    m_sections.back().Name = name;
    m_sectionIndex.insert(FoldName(name), int(m_sections.size()) - 1);
    return m_sections.back();
}

int TMemIniFile::FindKey(const Section &section, const QString &ident)
{
    if (!section.IndexValid) {
        section.KeyIndex.clear();
        QString name;
        for (int i = 0; i < int(section.Count()); ++i) {
            bool isKey;
            if (section.Packed) {
                isKey = KeyOfRaw(section.Raw(size_t(i)), name);
            } else {
                const Line &line = section.Lines[size_t(i)];
                isKey = line.IsKey;
                name = line.Name;
            }
            if (isKey) {
                const QString key = FoldName(name);
                if (!section.KeyIndex.contains(key))
                    section.KeyIndex.insert(key, i);
            }
        }
        section.IndexValid = true;
    }
    return section.KeyIndex.value(FoldName(ident), -1);
}

void TMemIniFile::Clear()
{
    m_prelude.clear();
    m_sections.clear();
    m_sectionIndex.clear();
    m_sectionIndexValid = true;
}

QString TMemIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    if (const Section *s = FindSection(section)) {
        const int i = FindKey(*s, ident);
        if (i >= 0)
            return s->Packed ? s->At(size_t(i)).Value : s->Lines[size_t(i)].Value;
    }
    return defaultValue;
}

void TMemIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    Section *s = FindSection(section);
    if (!s)
        s = &AddSection(section);
    const int i = FindKey(*s, ident);
    s->Unpack(i);
    if (i >= 0) {
        s->Lines[size_t(i)].Value = value;
        return;
    }
    s->Lines.push_back(Line{ident, value, true});
    if (s->IndexValid)
        s->KeyIndex.insert(FoldName(ident), int(s->Lines.size()) - 1);
}

bool TMemIniFile::ValueExists(const QString &section, const QString &ident) const
{
    const Section *s = FindSection(section);
    return s && FindKey(*s, ident) >= 0;
}

bool TMemIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) != nullptr;
}

void TMemIniFile::DeleteKey(const QString &section, const QString &ident)
{
    Section *s = FindSection(section);
    if (!s)
        return;
    const int i = FindKey(*s, ident);
    if (i < 0)
        return;
    s->Unpack(i);
    s->Lines.erase(s->Lines.begin() + i);
    s->IndexValid = false;
}

void TMemIniFile::EraseSection(const QString &section)
{
    if (const Section *s = FindSection(section)) {
        m_sections.erase(m_sections.begin() + (s - m_sections.data()));
        m_sectionIndexValid = false;
    }
}

void TMemIniFile::ReadSection(const QString &section, TStringList &strings) const
{
    const TStringListUpdate update(strings);
    strings.Clear();
    if (const Section *s = FindSection(section)) {
        QString name;
        for (size_t i = 0; i < s->Count(); ++i)
            if (s->Packed ? KeyOfRaw(s->Raw(i), name) : s->Lines[i].IsKey)
                strings.Add(s->Packed ? name : s->Lines[i].Name);
    }
}

void TMemIniFile::ReadSections(TStringList &strings) const
{
    const TStringListUpdate update(strings);
    strings.Clear();
    for (const Section &s : m_sections)
        strings.Add(s.Name);
}

void TMemIniFile::ReadSectionValues(const QString &section, TStringList &strings) const
{
    const TStringListUpdate update(strings);
    strings.Clear();
    if (const Section *s = FindSection(section))
        for (size_t i = 0; i < s->Count(); ++i)
            if (const Line line = s->At(i); line.IsKey)
                strings.Add(line.Name + u'=' + line.Value);
}

void TMemIniFile::ForEachValue(const QString &section,
                               const std::function<void(const QString &, const QString &)> &visit) const
{
    if (const Section *s = FindSection(section))
        for (size_t i = 0; i < s->Count(); ++i)
            if (const Line line = s->At(i); line.IsKey)
                visit(line.Name, line.Value);
}

void TMemIniFile::WriteBinaryStream(const QString &section, const QString &ident, QIODevice *stream)
{
    // The text is built once at its final size, straight from the stream's
    // pieces: a value near the largest one stored is held twice at most
    // (its bytes and its text), never as a further hexadecimal copy.
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    if (!stream->isSequential())
        text.reserve(2 * qMax<qint64>(0, stream->size() - stream->pos()));
    char block[HexBlock];
    for (;;) {
        const qint64 n = stream->read(block, HexBlock);
        if (n <= 0)
            break;
        const qsizetype at = text.size();
        text.resize(at + 2 * n);
        QChar *out = text.data() + at;
        for (qint64 i = 0; i < n; ++i) {
            const auto byte = static_cast<unsigned char>(block[i]);
            out[2 * i] = QLatin1Char(digits[byte >> 4]);
            out[2 * i + 1] = QLatin1Char(digits[byte & 0xF]);
        }
    }
    WriteString(section, ident, text);
}

int TMemIniFile::ReadBinaryStream(const QString &section, const QString &ident, QIODevice *stream) const
{
    const Section *s = FindSection(section);
    const int i = s ? FindKey(*s, ident) : -1;
    if (i < 0)
        return 0;
    if (s->Packed) {
        // Read from the line's own text: a large value is never made into
        // a string.
        const QByteArrayView raw = s->Raw(size_t(i));
        const QByteArrayView text = raw.sliced(raw.indexOf('=') + 1);
        if (!text.startsWith(EncodedPrefix.toLatin1()))
            return HexToStream(text.data(), text.size(), stream);
    }
    const QString text = s->At(size_t(i)).Value;
    return HexToStream(text.constData(), text.size(), stream);
}

// ---------------------------------------------------------------------------
// Text form

QStringList TMemIniFile::GetStrings() const
{
    QStringList out;
    ForEachTextLine([&out](const QString &line) { out.append(line); },
                    [&out](QByteArrayView raw) { out.append(QString::fromUtf8(raw)); });
    return out;
}

namespace {

// Hands each line of a text to `text` (as text) or `bytes` (as UTF-8).
using TLineVisitor = std::function<void(const std::function<void(const QString &)> &text,
                                        const std::function<void(QByteArrayView)> &bytes)>;

// Writes the lines, each ended by CR LF, with the byte-order mark of the
// encoding; text that code page 1250 cannot hold is written as UTF-8 with a
// mark instead. Written in blocks of about 64 KiB, a long line as it is.
bool WriteLines(QIODevice *device, TIniEncoding &encoding, const TLineVisitor &forEachLine)
{
    const TCodePage &cp = TCodePage::Cp1250();
    if (encoding == TIniEncoding::Cp1250) {
        bool fits = true;
        const auto check = [&](QStringView text) {
            for (const QChar c : text)
                fits = fits && cp.CanEncode(c.unicode());
        };
        forEachLine(check, [&](QByteArrayView raw) {
            if (fits && !std::all_of(raw.begin(), raw.end(), [](char c) { return uchar(c) < 0x80; }))
                check(QString::fromUtf8(raw));
        });
        if (!fits)
            encoding = TIniEncoding::Utf8Bom; // never lose a character to '?'
    }

    QByteArray block;
    bool ok = true;
    const auto write = [&](QByteArrayView bytes) {
        if (ok && block.size() + bytes.size() > HexBlock && !block.isEmpty()) {
            ok = device->write(block) == block.size();
            block.clear();
        }
        if (ok && bytes.size() > HexBlock)
            ok = device->write(bytes.data(), bytes.size()) == bytes.size();
        else
            block.append(bytes);
    };
    switch (encoding) {
    case TIniEncoding::Utf8Bom:
        write("\xEF\xBB\xBF");
        break;
    case TIniEncoding::Utf16LE:
        write("\xFF\xFE");
        break;
    case TIniEncoding::Utf16BE:
        write("\xFE\xFF");
        break;
    case TIniEncoding::Utf8:
    case TIniEncoding::Cp1250:
        break;
    }
    const bool utf8 = encoding == TIniEncoding::Utf8 || encoding == TIniEncoding::Utf8Bom;
    const auto text = [&](const QString &line) {
        const QString ended = line + QLatin1String("\r\n");
        if (encoding == TIniEncoding::Cp1250) {
            write(cp.Encode(ended));
        } else if (!utf8) {
            QStringEncoder enc(encoding == TIniEncoding::Utf16LE ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                               QStringEncoder::Flag::Stateless);
            write(QByteArray(enc(ended)));
        } else {
            write(ended.toUtf8());
        }
    };
    forEachLine(text, [&](QByteArrayView raw) {
        if (utf8) {
            write(raw);
            write("\r\n");
        } else {
            text(QString::fromUtf8(raw));
        }
    });
    if (ok && !block.isEmpty())
        ok = device->write(block) == block.size();
    return ok;
}

} // namespace

void TMemIniFile::ForEachTextLine(const std::function<void(const QString &)> &text,
                                  const std::function<void(QByteArrayView)> &bytes) const
{
    for (const QString &line : m_prelude)
        text(line);
    for (const Section &s : m_sections) {
        text(u'[' + s.Name + u']');
        for (size_t i = 0; i < s.Count(); ++i) {
            if (s.Packed) {
                // A line read from text is its own text form when its name
                // has nothing to trim (a value reads back as it was written,
                // a line without '=' is kept whole).
                const QByteArrayView raw = s.Raw(i);
                const qsizetype eq = raw.indexOf('=');
                if (eq <= 0 || (IsPlainEnd(raw.front()) && IsPlainEnd(raw[eq - 1]))) {
                    bytes(raw);
                    continue;
                }
            }
            const Line line = s.At(i);
            text(line.IsKey ? line.Name + u'=' + EncodeValue(line.Value) : line.Value);
        }
        text(QString());
    }
}

bool TMemIniFile::WriteText(QIODevice *device, TIniEncoding &encoding) const
{
    return WriteLines(device, encoding,
                      [this](const auto &text, const auto &bytes) { ForEachTextLine(text, bytes); });
}

void TMemIniFile::AddLine(QByteArrayView raw, int &current, QByteArray *whole)
{
    // Blank lines and section names are told apart on the trimmed text; a
    // line that starts and ends with a plain ASCII character is its own
    // trimmed text and is not decoded for it.
    QString header;
    bool isHeader = false;
    if (!raw.isEmpty() && IsPlainEnd(raw.front()) && IsPlainEnd(raw.back())) {
        if (raw.size() >= 2 && raw.front() == '[' && raw.back() == ']') {
            isHeader = true;
            header = QString::fromUtf8(raw.sliced(1, raw.size() - 2));
        }
    } else {
        const QString text = QString::fromUtf8(raw);
        const QStringView trimmed = QStringView(text).trimmed();
        if (trimmed.isEmpty())
            return;
        if (trimmed.size() >= 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            isHeader = true;
            header = trimmed.mid(1, trimmed.size() - 2).toString();
        }
    }
    if (isHeader) {
        const Section *s = FindSection(header);
        current = s ? int(s - m_sections.data()) : (AddSection(header), int(m_sections.size()) - 1);
        return;
    }
    if (current < 0) {
        m_prelude.append(QString::fromUtf8(raw));
        return;
    }
    Section &s = m_sections[size_t(current)];
    if (m_shared && s.Packed) {
        // The line stays where it is in the text that is read.
        if (s.Text.isNull())
            s.Text = *m_shared;
        s.Starts.push_back(quint32(raw.data() - m_shared->constData()));
        s.IndexValid = false;
        return;
    }
    if (!s.Packed) {
        const qsizetype eq = raw.indexOf('=');
        if (eq < 0)
            s.Lines.push_back(Line{QString(), QString::fromUtf8(raw), false});
        else
            s.Lines.push_back(Line{QString::fromUtf8(raw.first(eq)).trimmed(),
                                   DecodeValue(QString::fromUtf8(raw.sliced(eq + 1))), true});
        s.IndexValid = false;
        return;
    }
    if ((whole && raw.size() > LongLineSize) || s.Text.size() + raw.size() + 1 >= qsizetype(Section::LongLine)) {
        // A long line (a large stored value) is taken over as it is.
        QByteArray line = whole ? std::move(*whole) : raw.toByteArray();
        line.squeeze();
        s.Starts.push_back(Section::LongLine | quint32(s.Long.size()));
        s.Long.push_back(std::move(line));
    } else {
        s.Starts.push_back(quint32(s.Text.size()));
        s.Text.append(raw.data(), raw.size());
        s.Text.append('\n');
    }
    // The keys are indexed when a key of the section is first looked up: a
    // section that is only read through (a large stored collection) never
    // gets an index.
    s.IndexValid = false;
}

void TMemIniFile::AddText(const QString &raw, int &current)
{
    if (QStringView(raw).isValidUtf16() && !raw.contains(u'\n') && !raw.contains(u'\r')) {
        AddLine(raw.toUtf8(), current);
        return;
    }
    // Text that UTF-8 cannot hold as it is (a lone surrogate), or a line that
    // holds a line break (the packed form ends its lines at one), keeps its
    // section in the editable form, where it stays as it came.
    const QStringView trimmed = QStringView(raw).trimmed();
    if (trimmed.isEmpty())
        return;
    if (trimmed.size() >= 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
        const QString name = trimmed.mid(1, trimmed.size() - 2).toString();
        const Section *s = FindSection(name);
        current = s ? int(s - m_sections.data()) : (AddSection(name), int(m_sections.size()) - 1);
        return;
    }
    if (current < 0) {
        m_prelude.append(raw);
        return;
    }
    Section &s = m_sections[size_t(current)];
    s.Unpack();
    const qsizetype eq = raw.indexOf(u'=');
    if (eq < 0)
        s.Lines.push_back(Line{QString(), raw, false});
    else
        s.Lines.push_back(Line{raw.left(eq).trimmed(), DecodeValue(raw.mid(eq + 1)), true});
    s.IndexValid = false;
}

void TMemIniFile::SetStrings(const QStringList &lines)
{
    Clear();
    int current = -1;
    for (const QString &raw : lines)
        AddText(raw, current);
    SqueezeSections();
}

// Feeds text to AddLine a piece at a time: whole lines are added as they
// end, the start of an unfinished one waits for the next piece.
class TMemIniFile::LineFeeder {
public:
    explicit LineFeeder(TMemIniFile &file) : m_file(file) {}
    void Feed(QByteArrayView text)
    {
        qsizetype start = 0;
        const qsizetype n = text.size();
        qsizetype i = 0;
        if (m_afterCR && n > 0 && text[0] == '\n')
            start = i = 1; // the LF of a CR LF split between pieces
        m_afterCR = false;
        for (; i < n; ++i) {
            const char c = text[i];
            if (c != '\r' && c != '\n')
                continue;
            if (m_pending.isEmpty()) {
                m_file.AddLine(text.sliced(start, i - start), m_current);
            } else {
                m_pending.append(text.sliced(start, i - start));
                m_file.AddLine(m_pending, m_current, &m_pending);
                m_pending = QByteArray();
            }
            if (c == '\r') {
                if (i + 1 < n && text[i + 1] == '\n')
                    ++i;
                else if (i + 1 == n)
                    m_afterCR = true;
            }
            start = i + 1;
        }
        m_pending.append(text.sliced(start));
    }
    void Finish()
    {
        if (!m_pending.isEmpty())
            m_file.AddLine(m_pending, m_current, &m_pending);
        m_pending = QByteArray();
    }

private:
    TMemIniFile &m_file;
    QByteArray m_pending; // UTF-8
    int m_current = -1;
    bool m_afterCR = false;
};

namespace {

// The next piece of about `piece` bytes of a device, read on so that no
// character is split between pieces.
QByteArray ReadPiece(QIODevice *device, qsizetype piece, TIniEncoding encoding)
{
    QByteArray bytes = device->read(piece);
    if (bytes.size() < piece)
        return bytes;
    switch (encoding) {
    case TIniEncoding::Utf8:
    case TIniEncoding::Utf8Bom:
        for (int k = 0; k < 3; ++k) {
            const QByteArray next = device->peek(1);
            if (next.isEmpty() || (uchar(next[0]) & 0xC0) != 0x80)
                break;
            bytes += device->read(1);
        }
        break;
    case TIniEncoding::Utf16LE:
    case TIniEncoding::Utf16BE: {
        const uchar high = uchar(bytes[encoding == TIniEncoding::Utf16LE ? bytes.size() - 1 : bytes.size() - 2]);
        if (high >= 0xD8 && high <= 0xDB) // a surrogate pair stays whole
            bytes += device->read(2);
        break;
    }
    case TIniEncoding::Cp1250:
        break;
    }
    return bytes;
}

QStringDecoder::Encoding DecoderOf(TIniEncoding encoding)
{
    switch (encoding) {
    case TIniEncoding::Utf16LE:
        return QStringDecoder::Utf16LE;
    case TIniEncoding::Utf16BE:
        return QStringDecoder::Utf16BE;
    default:
        return QStringDecoder::Utf8;
    }
}

} // namespace

namespace {

// Where the text of UTF-8 bytes begins (after a byte-order mark), or -1 when
// they are no UTF-8 text that can be read where it is: another byte-order
// mark, bytes that are not valid UTF-8, or text too long for the offsets of
// a packed section.
qsizetype SharedTextStart(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return -1;
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (quint64(bytes.size()) >= 0x80000000u || !QByteArrayView(bytes).sliced(start).isValidUtf8())
        return -1;
    return start;
}

} // namespace

void TMemIniFile::LoadShared(const QByteArray &text, qsizetype start)
{
    Clear();
    m_shared = &text;
    int current = -1;
    const char *data = text.constData();
    const qsizetype n = text.size();
    const char *const end = data + n;
    for (const char *at = data + start; at < end;) {
        const char *lineEnd = LineEnd(at, end);
        AddLine(QByteArrayView(at, lineEnd - at), current);
        if (lineEnd == end)
            break;
        at = lineEnd + (lineEnd[0] == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n' ? 2 : 1);
    }
    m_shared = nullptr;
    for (Section &s : m_sections)
        s.Starts.shrink_to_fit();
}

void TMemIniFile::LoadBytes(const QByteArray &bytes, TIniEncoding &found)
{
    if (const qsizetype start = SharedTextStart(bytes); start >= 0) {
        found = start > 0 ? TIniEncoding::Utf8Bom : TIniEncoding::Utf8;
        LoadShared(bytes, start);
        return;
    }
    QBuffer device; // reads the bytes where they are
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    Load(&device, found);
}

void TMemIniFile::Load(QIODevice *device, TIniEncoding &found)
{
    qint64 start = device->pos();
    if (!device->isSequential() && !qobject_cast<QBuffer *>(device)) {
        // A file of UTF-8 text (what the program writes) is read at once and
        // kept: its sections are lines in it. (A memory stream's UTF-8 bytes
        // are shared by LoadBytes instead.)
        const qint64 size = device->size() - start;
        if (size > 0 && size < 0x80000000) {
            const QByteArray bytes = device->read(size);
            if (const qsizetype at = SharedTextStart(bytes); at >= 0 && bytes.size() == size) {
                found = at > 0 ? TIniEncoding::Utf8Bom : TIniEncoding::Utf8;
                LoadShared(bytes, at);
                return;
            }
            device->seek(start);
        }
    }
    // Any other text is decoded and read a piece at a time, so that neither
    // the whole text nor (from a file) the whole of its bytes exists beside
    // the sections made of it.
    constexpr qsizetype piece = qsizetype(1) << 20;
    const QByteArray mark = device->peek(3);
    if (mark.startsWith("\xEF\xBB\xBF")) {
        found = TIniEncoding::Utf8Bom;
        start += 3;
    } else if (mark.startsWith("\xFF\xFE")) {
        found = TIniEncoding::Utf16LE;
        start += 2;
    } else if (mark.startsWith("\xFE\xFF")) {
        found = TIniEncoding::Utf16BE;
        start += 2;
    } else {
        // UTF-8 when all of it is valid UTF-8; at the first piece that is
        // not, the text is read again as code page 1250.
        found = TIniEncoding::Utf8;
    }
    for (;;) {
        Clear();
        if (device->pos() != start)
            device->seek(start);
        LineFeeder feeder(*this);
        bool restart = false;
        for (;;) {
            const QByteArray bytes = ReadPiece(device, piece, found);
            if (bytes.isEmpty())
                break;
            // The sections hold UTF-8: valid UTF-8 is taken as it is, any
            // other text is decoded and encoded again.
            if (found == TIniEncoding::Cp1250) {
                feeder.Feed(TCodePage::Cp1250().Decode(bytes).toUtf8());
                continue;
            }
            if (found == TIniEncoding::Utf8 || found == TIniEncoding::Utf8Bom) {
                if (QByteArrayView(bytes).isValidUtf8()) {
                    feeder.Feed(bytes);
                    continue;
                }
                if (found == TIniEncoding::Utf8) {
                    found = TIniEncoding::Cp1250;
                    restart = true;
                    break;
                }
            }
            QStringDecoder decoder(DecoderOf(found), QStringDecoder::Flag::Stateless);
            const QString text = decoder(bytes);
            if (!QStringView(text).isValidUtf16()) {
                // UTF-16 with a lone surrogate: read as lines of text.
                device->seek(start);
                QStringDecoder whole(DecoderOf(found), QStringDecoder::Flag::Stateless);
                SetStrings(SplitLines(whole(device->readAll())));
                return;
            }
            feeder.Feed(text.toUtf8());
        }
        if (!restart) {
            feeder.Finish();
            SqueezeSections();
            return;
        }
    }
}

void TMemIniFile::SqueezeSections()
{
    for (Section &s : m_sections) {
        s.Text.squeeze();
        s.Starts.shrink_to_fit();
    }
}

void TMemIniFile::GetStrings(TStringList &lines) const
{
    lines.SetQStringList(GetStrings());
}

void TMemIniFile::SetStrings(const TStringList &lines)
{
    SetStrings(lines.ToQStringList());
}

QStringList TMemIniFile::DecodeText(const QByteArray &bytes, TIniEncoding &found)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        found = TIniEncoding::Utf8Bom;
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        found = TIniEncoding::Utf16LE;
        QStringDecoder dec(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        text = dec(QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        found = TIniEncoding::Utf16BE;
        QStringDecoder dec(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        text = dec(QByteArrayView(bytes).sliced(2));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError()) {
            found = TIniEncoding::Cp1250;
            text = TCodePage::Cp1250().Decode(bytes);
        } else {
            found = TIniEncoding::Utf8;
        }
    }
    return SplitLines(text);
}

QByteArray TMemIniFile::EncodeText(const QStringList &lines, TIniEncoding &encoding)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WriteLines(&out, encoding, [&lines](const auto &text, const auto &) {
        for (const QString &line : lines)
            text(line);
    });
    return out.data();
}
