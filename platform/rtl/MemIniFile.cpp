// A settings file held in memory: ordered sections of Name=Value lines, looked
// up without regard to case, and their text form with encoded multi-line
// values. The lines are kept as the text they came in (UTF-8), each one a
// reference into it; see MemIniFile.h.

#include "MemIniFile.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"
#include "RtlStringList.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <utility>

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

// The first CR or LF from `at` on, or `end`: where a line of the text ends.
const char *LineEnd(const char *at, const char *end)
{
    while (at < end && *at != '\r' && *at != '\n')
        ++at;
    return at;
}


// --- names: UTF-8 read a code point at a time, folded as they are compared --

// The code point at `p` of valid UTF-8, `p` moved past it.
char32_t NextCodePoint(const char *&p, const char *end)
{
    const uchar c = uchar(*p++);
    if (c < 0x80)
        return c;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t cp = c & (0x3F >> more);
    while (more-- > 0 && p < end)
        cp = (cp << 6) | (uchar(*p++) & 0x3F);
    return cp;
}

// The bytes without white space (as QString::trimmed sees it) at either end.
QByteArrayView TrimmedUtf8(QByteArrayView bytes)
{
    const char *begin = bytes.data();
    const char *end = begin + bytes.size();
    while (begin < end) {
        const char *next = begin;
        if (!QChar::isSpace(NextCodePoint(next, end)))
            break;
        begin = next;
    }
    while (end > begin) {
        const char *lead = end - 1;
        while (lead > begin && (uchar(*lead) & 0xC0) == 0x80)
            --lead;
        const char *next = lead;
        if (!QChar::isSpace(NextCodePoint(next, end)))
            break;
        end = lead;
    }
    return QByteArrayView(begin, end);
}

char32_t Folded(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return QChar::toCaseFolded(c);
}

// The lines of a text that may hold lone surrogates (UTF-16 read with one)
// are made of its pieces encoded as UTF-8 that lets a lone surrogate be
// three bytes of its own (WTF-8); a line holding one is read back with this.
QString FromWtf8(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    while (p < end) {
        const char32_t cp = NextCodePoint(p, end);
        if (cp >= 0x10000) {
            text.append(QChar::highSurrogate(cp));
            text.append(QChar::lowSurrogate(cp));
        } else {
            text.append(QChar(char16_t(cp)));
        }
    }
    return text;
}

void AppendWtf8(QByteArray &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(char16_t(cp), text[++i].unicode());
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6))).append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12))).append(char(0x80 | ((cp >> 6) & 0x3F))).append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)))
                .append(char(0x80 | ((cp >> 12) & 0x3F)))
                .append(char(0x80 | ((cp >> 6) & 0x3F)))
                .append(char(0x80 | (cp & 0x3F)));
        }
    }
}

// Lines of the text are offsets below this bound.
constexpr qsizetype MaxTextSize = qsizetype(0x80000000u) - 1;

void CheckTextSize(qsizetype size)
{
    if (size > MaxTextSize)
        throw EReadError(QStringLiteral("soubor je příliš velký"));
}

// The folded code points of a name, one at a time.
class FoldedCodes {
public:
    FoldedCodes(QByteArrayView bytes, QStringView text, bool isText)
        : m_p(bytes.data()), m_end(bytes.data() + bytes.size()), m_text(text), m_isText(isText)
    {
    }
    bool Next(char32_t &c)
    {
        if (!m_isText) {
            if (m_p >= m_end)
                return false;
            c = Folded(NextCodePoint(m_p, m_end));
            return true;
        }
        if (m_i >= m_text.size())
            return false;
        char32_t cp = m_text[m_i++].unicode();
        if (QChar::isHighSurrogate(cp) && m_i < m_text.size() && m_text[m_i].isLowSurrogate())
            cp = QChar::surrogateToUcs4(char16_t(cp), m_text[m_i++].unicode());
        c = Folded(cp);
        return true;
    }

private:
    const char *m_p;
    const char *m_end;
    QStringView m_text;
    qsizetype m_i = 0;
    bool m_isText;
};

template <class TName>
quint32 NameHash(const TName &name)
{
    FoldedCodes codes(name.Bytes, name.Text, name.IsText);
    quint32 h = 2166136261u;
    char32_t c;
    while (codes.Next(c))
        h = (h ^ quint32(c)) * 16777619u;
    // the low bits pick the slot: mixed
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

template <class TName>
bool SameName(const TName &a, const TName &b)
{
    if (!a.IsText && !b.IsText && a.Bytes == b.Bytes)
        return true;
    FoldedCodes x(a.Bytes, a.Text, a.IsText);
    FoldedCodes y(b.Bytes, b.Text, b.IsText);
    char32_t cx, cy;
    for (;;) {
        const bool more = x.Next(cx);
        if (more != y.Next(cy))
            return false;
        if (!more)
            return true;
        if (cx != cy)
            return false;
    }
}

template <class TName>
QString NameString(const TName &name)
{
    return name.IsText ? name.Text.toString() : QString::fromUtf8(name.Bytes);
}

} // namespace

// ---------------------------------------------------------------------------
// The index of names

// A slot holds the number + 1 in its low bits (as many as the table has
// slots: the table grows until the largest number fits there, as a key's
// number is its line in the section, and a section may have far more lines
// than keys) and the hash's high bits above them, which pass over most slots
// of other names without their names being compared.
void TMemIniFile::SlotIndex::Clear()
{
    std::vector<quint32>().swap(m_slots);
    m_count = 0;
    m_bits = 0;
}

// The slots for count numbers up to largest, so that a table neither grows
// while filled nor holds a number it has no bits for.
static int SlotBits(int bits, size_t count, quint32 largest)
{
    while ((count + 1) * 4 > (size_t(1) << bits) * 3 || size_t(largest) + 1 >= (size_t(1) << bits))
        ++bits;
    return bits;
}

void TMemIniFile::SlotIndex::Reserve(quint32 count, quint32 largest)
{
    if (m_count != 0)
        return;
    const int bits = SlotBits(4, count, largest);
    m_bits = bits;
    m_slots.assign(size_t(1) << bits, 0);
}

template <class TMatch>
qint64 TMemIniFile::SlotIndex::Find(quint32 hash, const TMatch &matches) const
{
    if (m_slots.empty())
        return -1;
    const quint32 mask = quint32(m_slots.size() - 1);
    const quint32 tag = hash >> m_bits;
    for (quint32 i = hash & mask;; i = (i + 1) & mask) {
        const quint32 slot = m_slots[i];
        if (slot == 0)
            return -1;
        if ((slot >> m_bits) == tag && matches((slot & mask) - 1))
            return (slot & mask) - 1;
    }
}

template <class THashOf>
void TMemIniFile::SlotIndex::Insert(quint32 hash, quint32 number, const THashOf &hashOf)
{
    const auto place = [this](quint32 AHash, quint32 ANumber) {
        const quint32 mask = quint32(m_slots.size() - 1);
        quint32 i = AHash & mask;
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = (ANumber + 1) | quint32(quint64(AHash >> m_bits) << m_bits);
    };
    if ((size_t(m_count) + 1) * 4 > m_slots.size() * 3 || size_t(number) + 1 >= m_slots.size()) {
        std::vector<quint32> old;
        old.swap(m_slots);
        const quint32 oldMask = quint32(old.size() - 1);
        m_bits = SlotBits(old.empty() ? 4 : m_bits + 1, m_count, number);
        m_slots.assign(size_t(1) << m_bits, 0);
        for (const quint32 slot : old)
            if (slot != 0)
                place(hashOf((slot & oldMask) - 1), (slot & oldMask) - 1);
    }
    place(hash, number);
    ++m_count;
}

// ---------------------------------------------------------------------------
// Lines and sections

TMemIniFile::TMemIniFile() : m_sections{Section{NoLine, 0}} {}

TMemIniFile::LineText TMemIniFile::TextOf(TRef ref) const
{
    if (ref < OwnLine) {
        const char *begin = m_text.constData() + ref;
        return LineText{QByteArrayView(begin, LineEnd(begin, m_text.constData() + m_text.size()))};
    }
    if ((ref & KindBits) == OwnLine)
        return LineText{m_own[ref & ~KindBits]};
    return LineText{QByteArrayView(), &m_odd[ref & ~KindBits]};
}

quint32 TMemIniFile::Count(size_t section) const
{
    const size_t end = section + 1 < m_sections.size() ? m_sections[section + 1].First : m_lines.size();
    return quint32(end - m_sections[section].First);
}

bool TMemIniFile::KeyNameOf(TRef ref, NameView &name) const
{
    if (ref < OwnLine) {
        // only as far as the '=' (a long value is not gone through)
        const char *begin = m_text.constData() + ref;
        const char *end = m_text.constData() + m_text.size();
        const char *p = begin;
        while (p < end && *p != '=' && *p != '\r' && *p != '\n')
            ++p;
        if (p == end || *p != '=')
            return false;
        name = NameView{TrimmedUtf8(QByteArrayView(begin, p)), QStringView(), false};
        return true;
    }
    // A line written holds the name as it was given (white space around it
    // is part of it: that name finds the line again); one made of a line
    // read holds it trimmed.
    const LineText t = TextOf(ref);
    if (t.Text) {
        const qsizetype eq = t.Text->indexOf(u'=');
        if (eq < 0)
            return false;
        name = NameView{QByteArrayView(), QStringView(*t.Text).first(eq), true};
        return true;
    }
    const qsizetype eq = t.Bytes.indexOf('=');
    if (eq < 0)
        return false;
    name = NameView{t.Bytes.first(eq), QStringView(), false};
    return true;
}

TMemIniFile::NameView TMemIniFile::HeaderName(TRef header) const
{
    const LineText t = TextOf(header);
    if (t.Text) {
        const QStringView v = QStringView(*t.Text).trimmed();
        return NameView{QByteArrayView(), v.sliced(1, v.size() - 2), true};
    }
    const QByteArrayView v = TrimmedUtf8(t.Bytes);
    return NameView{v.sliced(1, v.size() - 2), QStringView(), false};
}

quint32 TMemIniFile::SectionHash(size_t section) const
{
    return NameHash(HeaderName(m_sections[section].Header));
}

void TMemIniFile::RebuildSectionIndex() const
{
    m_sectionIndex.Clear();
    for (size_t s = 1; s < m_sections.size(); ++s)
        m_sectionIndex.Insert(SectionHash(s), quint32(s), [this](quint32 n) { return SectionHash(n); });
    m_sectionIndexValid = true;
}

qint64 TMemIniFile::FindSection(const QString &name) const
{
    if (!m_sectionIndexValid)
        RebuildSectionIndex();
    const NameView key{QByteArrayView(), name, true};
    return m_sectionIndex.Find(NameHash(key), [&](quint32 s) { return SameName(HeaderName(m_sections[s].Header), key); });
}

qint64 TMemIniFile::FindKey(size_t section, const QString &ident) const
{
    auto it = m_keyIndex.find(quint32(section));
    if (it == m_keyIndex.end()) {
        // The keys of a section are indexed when one is first looked up: a
        // section only read through (a large stored collection) never is.
        const quint32 first = m_sections[section].First;
        const auto nameAt = [&](quint32 i) {
            NameView name;
            KeyNameOf(m_lines[first + i], name);
            return name;
        };
        SlotIndex index;
        const quint32 count = Count(section);
        quint32 keys = 0;
        quint32 last = 0;
        for (quint32 i = 0; i < count; ++i)
            if (NameView name; m_lines[first + i] != NoLine && KeyNameOf(m_lines[first + i], name)) {
                ++keys;
                last = i;
            }
        index.Reserve(keys, last); // grown once
        for (quint32 i = 0; i < count; ++i) {
            NameView name;
            if (m_lines[first + i] == NoLine || !KeyNameOf(m_lines[first + i], name))
                continue;
            const quint32 hash = NameHash(name);
            if (index.Find(hash, [&](quint32 j) { return SameName(nameAt(j), name); }) >= 0)
                continue; // the first of equal keys answers
            index.Insert(hash, i, [&](quint32 j) { return NameHash(nameAt(j)); });
        }
        it = m_keyIndex.emplace(quint32(section), std::move(index)).first;
    }
    const quint32 first = m_sections[section].First;
    const NameView key{QByteArrayView(), ident, true};
    return it->second.Find(NameHash(key), [&](quint32 j) {
        NameView name;
        KeyNameOf(m_lines[first + j], name);
        return SameName(name, key);
    });
}

TMemIniFile::TRef TMemIniFile::NewLine(const QString &text)
{
    if (QStringView(text).isValidUtf16()) {
        m_own.push_back(text.toUtf8());
        return OwnLine | TRef(m_own.size() - 1);
    }
    m_odd.push_back(text);
    return OddLine | TRef(m_odd.size() - 1);
}

void TMemIniFile::ReleaseLine(TRef ref)
{
    if (ref == NoLine || ref < OwnLine)
        return;
    if ((ref & KindBits) == OwnLine)
        m_own[ref & ~KindBits] = QByteArray();
    else
        m_odd[ref & ~KindBits] = QString();
}

void TMemIniFile::InsertLine(size_t section, TRef ref)
{
    const size_t at = m_sections[section].First + Count(section);
    m_lines.insert(m_lines.begin() + qsizetype(at), ref);
    for (size_t s = section + 1; s < m_sections.size(); ++s)
        ++m_sections[s].First;
}

size_t TMemIniFile::SectionForWrite(const QString &name)
{
    if (const qint64 s = FindSection(name); s >= 0)
        return size_t(s);
    m_sections.push_back(Section{NewLine(u'[' + name + u']'), quint32(m_lines.size())});
    const size_t s = m_sections.size() - 1;
    m_sectionIndex.Insert(SectionHash(s), quint32(s), [this](quint32 n) { return SectionHash(n); });
    return s;
}

void TMemIniFile::PutKey(const QString &section, const QString &ident,
                         const std::function<TRef(const QString &)> &makeLine)
{
    const size_t s = SectionForWrite(section);
    const qint64 i = FindKey(s, ident);
    if (i >= 0) {
        // The line keeps its name as written; the old line is not read.
        const size_t at = m_sections[s].First + size_t(i);
        NameView name;
        KeyNameOf(m_lines[at], name);
        const TRef old = m_lines[at];
        m_lines[at] = makeLine(NameString(name));
        ReleaseLine(old);
        return;
    }
    InsertLine(s, makeLine(ident));
    if (auto it = m_keyIndex.find(quint32(s)); it != m_keyIndex.end()) {
        const quint32 first = m_sections[s].First;
        const auto nameAt = [&](quint32 j) {
            NameView name;
            KeyNameOf(m_lines[first + j], name);
            return name;
        };
        // The line's name is the key's, but for a name given with '=' in
        // it: then it may be that of a key before it, which answers.
        const quint32 added = Count(s) - 1;
        const NameView name = nameAt(added);
        const quint32 hash = NameHash(name);
        if (it->second.Find(hash, [&](quint32 j) { return SameName(nameAt(j), name); }) < 0)
            it->second.Insert(hash, added, [&](quint32 j) { return NameHash(nameAt(j)); });
    }
}

QString TMemIniFile::ValueOf(TRef ref) const
{
    const LineText t = TextOf(ref);
    if (t.Text)
        return DecodeValue(t.Text->mid(t.Text->indexOf(u'=') + 1));
    return DecodeValue(QString::fromUtf8(t.Bytes.sliced(t.Bytes.indexOf('=') + 1)));
}

// ---------------------------------------------------------------------------
// Reading and writing values

void TMemIniFile::Clear()
{
    m_text = QByteArray();
    std::vector<QByteArray>().swap(m_own);
    std::vector<QString>().swap(m_odd);
    std::vector<TRef>().swap(m_lines);
    m_sections.assign(1, Section{NoLine, 0});
    m_sectionIndex.Clear();
    m_sectionIndexValid = true;
    m_keyIndex.clear();
}

QString TMemIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    const qint64 s = FindSection(section);
    const qint64 i = s >= 0 ? FindKey(size_t(s), ident) : -1;
    return i >= 0 ? ValueOf(m_lines[m_sections[size_t(s)].First + size_t(i)]) : defaultValue;
}

QString TMemIniFile::ReadShortString(const QString &section, const QString &ident, const QString &defaultValue,
                                     qsizetype maxLength) const
{
    const qint64 s = FindSection(section);
    const qint64 i = s >= 0 ? FindKey(size_t(s), ident) : -1;
    if (i < 0)
        return defaultValue;
    const TRef ref = m_lines[m_sections[size_t(s)].First + size_t(i)];
    const LineText t = TextOf(ref);
    // A UTF-16 unit takes at most three bytes of UTF-8, and the encoded form
    // of a value four for every three: more than that is no short value.
    const qsizetype size =
        t.Text ? t.Text->size() - t.Text->indexOf(u'=') - 1 : t.Bytes.size() - t.Bytes.indexOf('=') - 1;
    if (size > 4 * maxLength + qsizetype(EncodedPrefix.size()))
        return defaultValue;
    const QString value = ValueOf(ref);
    return value.size() <= maxLength ? value : defaultValue;
}

void TMemIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    const QString encoded = EncodeValue(value);
    PutKey(section, ident, [&](const QString &name) { return NewLine(name + u'=' + encoded); });
}

bool TMemIniFile::ValueExists(const QString &section, const QString &ident) const
{
    const qint64 s = FindSection(section);
    return s >= 0 && FindKey(size_t(s), ident) >= 0;
}

bool TMemIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) >= 0;
}

void TMemIniFile::DeleteKey(const QString &section, const QString &ident)
{
    const qint64 s = FindSection(section);
    const qint64 i = s >= 0 ? FindKey(size_t(s), ident) : -1;
    if (i < 0)
        return;
    TRef &line = m_lines[m_sections[size_t(s)].First + size_t(i)];
    ReleaseLine(line);
    line = NoLine;
    // a later key of that name answers now
    m_keyIndex.erase(quint32(s));
}

void TMemIniFile::RenameKey(const QString &section, const QString &ident, const QString &newIdent)
{
    const qint64 s = FindSection(section);
    const qint64 i = s >= 0 ? FindKey(size_t(s), ident) : -1;
    if (i < 0)
        return;
    TRef &line = m_lines[m_sections[size_t(s)].First + size_t(i)];
    const LineText t = TextOf(line);
    TRef renamed;
    if (t.Text || !QStringView(newIdent).isValidUtf16()) {
        const QString text = t.Text ? *t.Text : QString::fromUtf8(t.Bytes);
        renamed = NewLine(newIdent + text.mid(text.indexOf(u'=')));
    } else {
        // the value goes over as its bytes
        QByteArray bytes = newIdent.toUtf8();
        bytes.append(t.Bytes.sliced(t.Bytes.indexOf('=')));
        m_own.push_back(std::move(bytes));
        renamed = OwnLine | TRef(m_own.size() - 1);
    }
    ReleaseLine(line);
    line = renamed;
    m_keyIndex.erase(quint32(s));
}

void TMemIniFile::EraseSection(const QString &section)
{
    const qint64 found = FindSection(section);
    if (found < 0)
        return;
    const size_t s = size_t(found);
    const quint32 first = m_sections[s].First;
    const quint32 count = Count(s);
    for (quint32 i = first; i < first + count; ++i)
        ReleaseLine(m_lines[i]);
    ReleaseLine(m_sections[s].Header);
    m_lines.erase(m_lines.begin() + first, m_lines.begin() + first + count);
    m_sections.erase(m_sections.begin() + qsizetype(s));
    for (size_t t = s; t < m_sections.size(); ++t)
        m_sections[t].First -= count;
    m_sectionIndex.Clear();
    m_sectionIndexValid = false;
    m_keyIndex.clear();
}

void TMemIniFile::ReadSection(const QString &section, TStringList &strings) const
{
    const TStringListUpdate update(strings);
    strings.Clear();
    ForEachKeyLine(section, [&](TRef, const NameView &name) { strings.Add(NameString(name)); });
}

void TMemIniFile::ReadSections(TStringList &strings) const
{
    const TStringListUpdate update(strings);
    strings.Clear();
    for (size_t s = 1; s < m_sections.size(); ++s)
        strings.Add(NameString(HeaderName(m_sections[s].Header)));
}

void TMemIniFile::ReadSectionValues(const QString &section, TStringList &strings) const
{
    const TStringListUpdate update(strings);
    strings.Clear();
    ForEachValue(section, [&](const QString &name, const QString &value) { strings.Add(name + u'=' + value); });
}

void TMemIniFile::ForEachValue(const QString &section,
                               const std::function<void(const QString &, const QString &)> &visit) const
{
    ForEachKeyLine(section, [&](TRef ref, const NameView &name) { visit(NameString(name), ValueOf(ref)); });
}

void TMemIniFile::ForEachKeyLine(const QString &section,
                                 const std::function<void(TRef, const NameView &)> &visit) const
{
    const qint64 s = FindSection(section);
    if (s < 0)
        return;
    const quint32 first = m_sections[size_t(s)].First;
    for (quint32 i = first; i < first + Count(size_t(s)); ++i)
        if (NameView name; m_lines[i] != NoLine && KeyNameOf(m_lines[i], name))
            visit(m_lines[i], name);
}

void TMemIniFile::WriteBinaryStream(const QString &section, const QString &ident, QIODevice *stream)
{
    // The line is built once at its final size, straight from the stream's
    // pieces: a value is held as its bytes and its text, never as a further
    // copy.
    static const char digits[] = "0123456789ABCDEF";
    PutKey(section, ident, [&](const QString &name) -> TRef {
        QByteArray line = name.toUtf8();
        line.append('=');
        if (!stream->isSequential())
            line.reserve(line.size() + 2 * qMax<qint64>(0, stream->size() - stream->pos()));
        char block[HexBlock];
        for (;;) {
            const qint64 n = stream->read(block, HexBlock);
            if (n <= 0)
                break;
            const qsizetype at = line.size();
            line.resize(at + 2 * n);
            char *out = line.data() + at;
            for (qint64 i = 0; i < n; ++i) {
                const auto byte = static_cast<unsigned char>(block[i]);
                out[2 * i] = digits[byte >> 4];
                out[2 * i + 1] = digits[byte & 0xF];
            }
        }
        if (!QStringView(name).isValidUtf16())
            return NewLine(name + u'=' + QString::fromLatin1(QByteArrayView(line).sliced(line.indexOf('=') + 1)));
        m_own.push_back(std::move(line));
        return OwnLine | TRef(m_own.size() - 1);
    });
}

int TMemIniFile::ReadBinaryStream(const QString &section, const QString &ident, QIODevice *stream,
                                  qint64 maxBytes) const
{
    const qint64 s = FindSection(section);
    const qint64 i = s >= 0 ? FindKey(size_t(s), ident) : -1;
    if (i < 0)
        return 0;
    const TRef ref = m_lines[m_sections[size_t(s)].First + size_t(i)];
    const auto check = [&](qsizetype digits) {
        if (maxBytes >= 0 && digits / 2 > maxBytes)
            throw EReadError(QStringLiteral("Invalid stream format"));
    };
    const LineText t = TextOf(ref);
    if (!t.Text) {
        // Read from the line's own text: a large value is never made into
        // a string.
        const QByteArrayView text = t.Bytes.sliced(t.Bytes.indexOf('=') + 1);
        if (!text.startsWith(EncodedPrefix.toLatin1())) {
            check(text.size());
            return HexToStream(text.data(), text.size(), stream);
        }
    }
    const QString text = ValueOf(ref);
    check(text.size());
    return HexToStream(text.constData(), text.size(), stream);
}

// ---------------------------------------------------------------------------
// Text form

void TMemIniFile::ForEachTextLine(const std::function<void(const QString &)> &text,
                                  const std::function<void(QByteArrayView, QByteArrayView)> &bytes) const
{
    const auto line = [&](TRef ref, bool inSection) {
        if (ref == NoLine)
            return;
        const LineText t = TextOf(ref);
        if (t.Text) {
            text(*t.Text);
            return;
        }
        if (inSection && ref < OwnLine) {
            // A line as read is its own text form but for white space
            // around its name, which the text form leaves out (the value
            // reads back as it was written).
            const qsizetype eq = t.Bytes.indexOf('=');
            if (eq > 0) {
                const QByteArrayView name = TrimmedUtf8(t.Bytes.first(eq));
                if (name.size() != eq) {
                    bytes(name, t.Bytes.sliced(eq));
                    return;
                }
            }
        }
        bytes(t.Bytes, QByteArrayView());
    };
    for (quint32 i = 0; i < Count(0); ++i)
        line(m_lines[i], false);
    for (size_t s = 1; s < m_sections.size(); ++s) {
        const LineText header = TextOf(m_sections[s].Header);
        if (header.Text)
            text(u'[' + NameString(HeaderName(m_sections[s].Header)) + u']');
        else
            bytes(TrimmedUtf8(header.Bytes), QByteArrayView());
        const quint32 first = m_sections[s].First;
        for (quint32 i = first; i < first + Count(s); ++i)
            line(m_lines[i], true);
        text(QString());
    }
}

QStringList TMemIniFile::GetStrings() const
{
    QStringList out;
    ForEachTextLine([&out](const QString &line) { out.append(line); },
                    [&out](QByteArrayView a, QByteArrayView b) { out.append(QString::fromUtf8(a) + QString::fromUtf8(b)); });
    return out;
}

namespace {

// Hands each line of a text to `text` (as text) or `bytes` (as UTF-8 in one
// or two parts).
using TLineVisitor = std::function<void(const std::function<void(const QString &)> &text,
                                        const std::function<void(QByteArrayView, QByteArrayView)> &bytes)>;

bool IsAsciiText(QByteArrayView raw)
{
    return std::all_of(raw.begin(), raw.end(), [](char c) { return uchar(c) < 0x80; });
}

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
        forEachLine(check, [&](QByteArrayView a, QByteArrayView b) {
            for (const QByteArrayView part : {a, b})
                if (fits && !IsAsciiText(part))
                    check(QString::fromUtf8(part));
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
    forEachLine(text, [&](QByteArrayView a, QByteArrayView b) {
        if (utf8) {
            write(a);
            write(b);
            write("\r\n");
        } else {
            text(QString::fromUtf8(a) + QString::fromUtf8(b));
        }
    });
    if (ok && !block.isEmpty())
        ok = device->write(block) == block.size();
    return ok;
}

} // namespace

bool TMemIniFile::WriteText(QIODevice *device, TIniEncoding &encoding) const
{
    return WriteLines(device, encoding,
                      [this](const auto &text, const auto &bytes) { ForEachTextLine(text, bytes); });
}

// ---------------------------------------------------------------------------
// Reading text

// Makes the sections of the lines handed to it, in order: lines of the text
// (offsets into m_text) and lines as text. Sections named alike are one,
// under the first name: when a section's name comes again after another
// section, its lines are gathered at the end (Finish).
class TMemIniFile::Builder {
public:
    explicit Builder(TMemIniFile &file) : m_file(file) {}

    // The line of m_text at `offset`; with `wtf8` it may hold a lone
    // surrogate (see FromWtf8).
    void AddRaw(qsizetype offset, qsizetype length, bool wtf8)
    {
        const QByteArrayView raw(m_file.m_text.constData() + offset, length);
        if (wtf8 && !raw.isValidUtf8()) {
            AddText(FromWtf8(raw), false);
            return;
        }
        const QByteArrayView trimmed = TrimmedUtf8(raw);
        if (trimmed.isEmpty())
            return; // a blank line
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            Header(TRef(offset));
            return;
        }
        m_file.m_lines.push_back(TRef(offset));
    }

    // A line as text; with `append` one that UTF-8 holds as a line goes
    // into m_text first.
    void AddText(const QString &line, bool append)
    {
        if (append && QStringView(line).isValidUtf16() && !line.contains(u'\r') && !line.contains(u'\n')) {
            const QByteArray bytes = line.toUtf8();
            const qsizetype offset = m_file.m_text.size();
            CheckTextSize(offset + bytes.size() + 1);
            m_file.m_text.append(bytes).append('\n');
            AddRaw(offset, bytes.size(), false);
            return;
        }
        // A line UTF-8 cannot hold as it is (a lone surrogate), or one that
        // holds a line break (a line of text ends at one), is kept in its
        // text form.
        const QStringView trimmed = QStringView(line).trimmed();
        if (trimmed.isEmpty())
            return;
        if (trimmed.size() >= 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            Header(m_file.NewLine(trimmed.toString()));
            return;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (m_current == 0 || eq < 0)
            m_file.m_lines.push_back(m_file.NewLine(line));
        else
            m_file.m_lines.push_back(
                m_file.NewLine(line.left(eq).trimmed() + u'=' + EncodeValue(DecodeValue(line.mid(eq + 1)))));
    }

    void Finish()
    {
        if (m_runs.empty())
            return;
        // The lines of a section named more than once are gathered under it.
        struct Run {
            quint32 Section, First, End;
        };
        std::vector<Run> runs;
        runs.reserve(m_runs.size());
        for (size_t i = 0; i < m_runs.size(); ++i)
            runs.push_back(Run{m_runs[i].first, m_runs[i].second,
                               i + 1 < m_runs.size() ? m_runs[i + 1].second : quint32(m_file.m_lines.size())});
        std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.Section < b.Section; });
        std::vector<TRef> lines;
        lines.reserve(m_file.m_lines.size());
        quint32 last = NoLine;
        for (const Run &r : runs) {
            if (r.Section != last)
                m_file.m_sections[r.Section].First = quint32(lines.size());
            last = r.Section;
            lines.insert(lines.end(), m_file.m_lines.begin() + r.First, m_file.m_lines.begin() + r.End);
        }
        m_file.m_lines.swap(lines);
    }

private:
    void Header(TRef header)
    {
        const NameView name = m_file.HeaderName(header);
        const quint32 hash = NameHash(name);
        const qint64 found = m_file.m_sectionIndex.Find(
            hash, [&](quint32 s) { return SameName(m_file.HeaderName(m_file.m_sections[s].Header), name); });
        const quint32 line = quint32(m_file.m_lines.size());
        if (found >= 0) {
            m_file.ReleaseLine(header);
            if (quint32(found) == m_current)
                return;
            if (m_runs.empty()) {
                // the first section named again: from here on the lines
                // are runs of their sections
                for (size_t s = 0; s < m_file.m_sections.size(); ++s)
                    m_runs.emplace_back(quint32(s), m_file.m_sections[s].First);
            }
            m_runs.emplace_back(quint32(found), line);
            m_current = quint32(found);
            return;
        }
        m_file.m_sections.push_back(Section{header, line});
        m_current = quint32(m_file.m_sections.size() - 1);
        m_file.m_sectionIndex.Insert(hash, m_current, [this](quint32 n) { return m_file.SectionHash(n); });
        if (!m_runs.empty())
            m_runs.emplace_back(m_current, line);
    }

    TMemIniFile &m_file;
    quint32 m_current = 0;
    std::vector<std::pair<quint32, quint32>> m_runs; // (section, first line), once a section came again
};

void TMemIniFile::Scan(qsizetype start, bool wtf8)
{
    Builder builder(*this);
    const qsizetype n = m_text.size();
    for (qsizetype at = start; at < n;) {
        const char *data = m_text.constData();
        const qsizetype end = LineEnd(data + at, data + n) - data;
        builder.AddRaw(at, end - at, wtf8);
        if (end == n)
            break;
        at = end + (data[end] == '\r' && end + 1 < n && data[end + 1] == '\n' ? 2 : 1);
    }
    builder.Finish();
}

void TMemIniFile::SetStrings(const QStringList &lines)
{
    Clear();
    Builder builder(*this);
    for (const QString &line : lines)
        builder.AddText(line, true);
    builder.Finish();
}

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

// Where the text of UTF-8 bytes begins (after a byte-order mark), or -1 when
// they are no UTF-8 text that can be read where it is: another byte-order
// mark, bytes that are not valid UTF-8, or text too long for the offsets of
// its lines.
qsizetype SharedTextStart(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return -1;
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (bytes.size() > MaxTextSize || !QByteArrayView(bytes).sliced(start).isValidUtf8())
        return -1;
    return start;
}

} // namespace

void TMemIniFile::LoadBytes(const QByteArray &bytes, TIniEncoding &found)
{
    if (const qsizetype start = SharedTextStart(bytes); start >= 0) {
        found = start > 0 ? TIniEncoding::Utf8Bom : TIniEncoding::Utf8;
        Clear();
        m_text = bytes;
        Scan(start, false);
        return;
    }
    QBuffer device; // reads the bytes where they are
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    Load(&device, found);
}

void TMemIniFile::Load(QIODevice *device, TIniEncoding &found)
{
    const qint64 start = device->pos();
    if (!device->isSequential() && !qobject_cast<QBuffer *>(device)) {
        // A file of UTF-8 text (what the program writes) is read at once and
        // kept: its lines are where they are in it. (A memory stream's UTF-8
        // bytes are shared by LoadBytes instead.)
        const qint64 size = device->size() - start;
        if (size > 0 && size <= MaxTextSize) {
            QByteArray bytes = device->read(size);
            if (const qsizetype at = SharedTextStart(bytes); at >= 0 && bytes.size() == size) {
                found = at > 0 ? TIniEncoding::Utf8Bom : TIniEncoding::Utf8;
                Clear();
                m_text = std::move(bytes);
                Scan(at, false);
                return;
            }
            bytes = QByteArray();
            device->seek(start);
        }
    }
    Decode(device, start, found);
}

void TMemIniFile::Decode(QIODevice *device, qint64 start, TIniEncoding &found)
{
    // Any other text is decoded into UTF-8 a piece at a time, so that
    // neither the whole text nor (from a file) the whole of its bytes exists
    // beside the text made of it.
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
    bool wtf8 = false;
    for (bool restart = true; restart;) {
        restart = false;
        Clear();
        wtf8 = false;
        if (device->pos() != start)
            device->seek(start);
        if (!device->isSequential()) {
            // Room for the text at once (what is not used is never touched):
            // a character of UTF-16 takes at most three bytes of UTF-8 for
            // its two, one of code page 1250 at most three for its one.
            const qint64 left = qMax<qint64>(0, device->size() - start);
            const qint64 most = found == TIniEncoding::Utf16LE || found == TIniEncoding::Utf16BE ? left / 2 * 3
                                : found == TIniEncoding::Cp1250                                 ? left * 3
                                                                                                : left;
            m_text.reserve(qsizetype(qMin<qint64>(most, MaxTextSize)));
        }
        const auto append = [this](QByteArrayView bytes) {
            CheckTextSize(m_text.size() + bytes.size());
            m_text.append(bytes);
        };
        for (;;) {
            const QByteArray bytes = ReadPiece(device, piece, found);
            if (bytes.isEmpty())
                break;
            if (found == TIniEncoding::Cp1250) {
                append(TCodePage::Cp1250().Decode(bytes).toUtf8());
                continue;
            }
            if (found == TIniEncoding::Utf8 || found == TIniEncoding::Utf8Bom) {
                if (QByteArrayView(bytes).isValidUtf8()) {
                    append(bytes);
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
            if (QStringView(text).isValidUtf16()) {
                append(text.toUtf8());
            } else {
                // UTF-16 with a lone surrogate: kept as it came (see FromWtf8)
                QByteArray wide;
                AppendWtf8(wide, text);
                append(wide);
                wtf8 = true;
            }
        }
    }
    Scan(0, wtf8);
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
