// Byte strings: a copy-on-write buffer of bytes with 1-based positions, code
// page 1250 conversions and the process-wide cache of constant byte strings.

#include "jxBinaryUtils.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QIODevice>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

const QString &InvalidDataIndex()
{
    static const QString text = QStringLiteral("Invalid data index");
    return text;
}

// Only A to Z change. Bytes above 127, such as accented letters in a single-byte code page, pass
// through untouched, whatever the locale.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}

IjxBinaryString MakeBinary(QByteArray data = QByteArray())
{
    return std::make_shared<TjxBinaryString>(std::move(data));
}

} // namespace

// ---------------------------------------------------------------------------
// TjxBinaryString

IjxBinaryString TjxBinaryString::Self()
{
    // Works only for a buffer owned by a shared pointer, which is why MakeBinary creates them with
    // make_shared.
    return shared_from_this();
}

// Valid positions run from 1 to the size, so an empty buffer has none and even position 1 raises.
void TjxBinaryString::CheckPosition(int position) const
{
    if (position < 1 || position > m_data.size())
        throw EListError(InvalidDataIndex());
}

char *TjxBinaryString::GetByteAddress(int position)
{
    CheckPosition(position);
    // The non-const data() detaches the array from other QByteArray copies, so writing through the
    // pointer does not reach them. The pointer holds only until the buffer is next resized or
    // reallocated.
    return m_data.data() + (position - 1);
}

const char *TjxBinaryString::GetByteAddress(int position) const
{
    CheckPosition(position);
    return m_data.constData() + (position - 1);
}

quint8 TjxBinaryString::GetByte(int position) const
{
    CheckPosition(position);
    return quint8(m_data.at(position - 1));
}

void TjxBinaryString::SetByte(int position, quint8 value)
{
    CheckPosition(position);
    m_data[position - 1] = char(value);
}

// Bytes gained by growing are zero; shrinking cuts the end.
void TjxBinaryString::SetSize(int count)
{
    if (count < 0)
        throw ERangeError(QStringLiteral("Range check error"));
    m_data.resize(count, '\0');
}

// Returns a 1-based position, with 0 for not found: "cd" in "abcd" is at index 2 and gives 3. An
// empty buffer or an empty pattern raises instead of returning 0.
int TjxBinaryString::PosOf(const char *pattern, qsizetype patternSize) const
{
    if (m_data.isEmpty() || patternSize == 0)
        throw EListError(InvalidDataIndex());
    const qsizetype at = QByteArrayView(m_data).indexOf(QByteArrayView(pattern, patternSize));
    return at < 0 ? 0 : int(at + 1);
}

int TjxBinaryString::Pos(const IjxBinaryString &pattern) const
{
    if (!pattern)
        return PosOf(nullptr, 0);
    // Read the pattern's bytes through a copy of the handle to its array, so a
    // pattern that is this buffer itself is fine too.
    const QByteArray bytes = pattern->m_data;
    return PosOf(bytes.constData(), bytes.size());
}

int TjxBinaryString::Pos(const QByteArray &pattern) const
{
    return PosOf(pattern.constData(), pattern.size());
}

IjxBinaryString TjxBinaryString::Clone() const
{
    // A deep copy, so the clone never shares the array with this buffer.
    return MakeBinary(QByteArray(m_data.constData(), m_data.size()));
}

IjxBinaryString TjxBinaryString::Copy(int start, int count)
{
    return CopyRange(start, count);
}

// Positions are 64-bit so that Delete can pass sums such as s + n without overflow. A start below
// 1 is moved to the first byte without shortening the count: start -2, count 3 on "abcdef" gives
// "abc". A start past the end or a count below 1 gives a null handle, not an empty buffer.
IjxBinaryString TjxBinaryString::CopyRange(qint64 start, qint64 count)
{
    const qint64 size = m_data.size();
    qint64 start0 = start - 1;
    if (start0 < 0)
        start0 = 0;
    else if (start0 >= size)
        return {};
    // INT_MAX means up to the end; larger counts than the remaining bytes are clipped as well.
    if (count == INT_MAX || count > size - start0)
        count = size - start0;
    // The full range returns this same buffer rather than a copy, so later in-place changes show
    // through both handles.
    if (start0 == 0 && count == size)
        return Self();
    if (count < 1)
        return {};
    return MakeBinary(m_data.mid(start0, count));
}

// Callers must go on with the returned handle, because a shared buffer is left unchanged and the
// result is built elsewhere. Deleting everything gives a null handle for a shared buffer, but this
// buffer, emptied, when it is held once.
IjxBinaryString TjxBinaryString::Delete(int start, int count)
{
    const qint64 size = m_data.size();
    const qint64 s = start;
    const qint64 n = count;

    if (HolderCount() > 1) {
        // Shared: leave the buffer alone and build the result from copies.
        if (s == 1)
            return CopyRange(1 + n, INT_MAX);
        // The range reaches the end, so only the head remains. With 5 bytes, start 4 and count 2
        // gives 4 > 3 and keeps bytes 1 to 3; start 3 and count 2 leaves a tail, byte 5.
        if (s > size - n)
            return CopyRange(1, s - 1);
        IjxBinaryString head = CopyRange(1, s - 1);
        IjxBinaryString tail = CopyRange(s + n, INT_MAX);
        if (!head)
            return tail;
        return head->Append({tail});
    }

    // Held once: change in place and return this buffer.
    if (n <= 0)
        return Self();
    if (s == 1) {
        if (n >= size)
            m_data.resize(0);
        else
            m_data.remove(0, n);
        return Self();
    }
    // Reached only for a positive count, so a count of zero or less is accepted with any start.
    if (s < 1 || s > size)
        throw Exception(InvalidDataIndex());
    if (s + n > size)
        m_data.resize(s - 1);   // cut at start
    else
        m_data.remove(s - 1, n);
    return Self();
}

IjxBinaryString TjxBinaryString::Append(std::initializer_list<IjxBinaryString> parts)
{
    return Append(std::span<const IjxBinaryString>(parts.begin(), parts.size()));
}

// A shared buffer is cloned first. The clone has a single holder, so the nested call extends it in
// place and the other holders see no change; the result is only in the returned handle.
IjxBinaryString TjxBinaryString::Append(std::span<const IjxBinaryString> parts)
{
    if (HolderCount() > 1)
        return Clone()->Append(parts);

    // Take the parts' arrays first: a part may be this very buffer.
    std::vector<QByteArray> pieces;
    pieces.reserve(parts.size());
    qsizetype added = 0;
    for (const IjxBinaryString &part : parts) {
        // Null and empty parts add nothing.
        if (part && !part->m_data.isEmpty()) {
            pieces.push_back(part->m_data);
            added += pieces.back().size();
        }
    }
    qsizetype at = m_data.size();
    // One resize covers all parts. The pieces keep their own reference to the old arrays, so
    // appending "ab" to itself still reads "ab" after the buffer has grown, and gives "abab".
    m_data.resize(at + added);
    char *out = m_data.data();
    for (const QByteArray &piece : pieces) {
        std::memcpy(out + at, piece.constData(), size_t(piece.size()));
        at += piece.size();
    }
    return Self();
}

QString TjxBinaryString::ToString() const
{
    return AnsiToString(m_data);
}

IjxBinaryString TjxBinaryString::LowerCase() const
{
    QByteArray out(m_data.size(), Qt::Uninitialized);
    std::transform(m_data.cbegin(), m_data.cend(), out.begin(), AsciiLower);
    return MakeBinary(std::move(out));
}

IjxBinaryString TjxBinaryString::UpperCase() const
{
    QByteArray out(m_data.size(), Qt::Uninitialized);
    std::transform(m_data.cbegin(), m_data.cend(), out.begin(), AsciiUpper);
    return MakeBinary(std::move(out));
}

// A null handle equals an empty buffer, which fits CopyRange returning null for an empty range.
bool TjxBinaryString::IsEqual(const IjxBinaryString &other) const
{
    if (!other)
        return m_data.isEmpty();
    return m_data == other->m_data;
}

bool TjxBinaryString::IsEqual(const QByteArray &other) const
{
    return m_data == other;
}

bool TjxBinaryString::IsChar(int position, char c) const
{
    CheckPosition(position);
    return m_data.at(position - 1) == c;
}

bool TjxBinaryString::IsByte(int position, quint8 b) const
{
    CheckPosition(position);
    return quint8(m_data.at(position - 1)) == b;
}

bool TjxBinaryString::IsOneOf(int position, std::initializer_list<char> chars) const
{
    CheckPosition(position);
    const char c = m_data.at(position - 1);
    return std::find(chars.begin(), chars.end(), c) != chars.end();
}

bool TjxBinaryString::IsOneOf(int position, std::initializer_list<quint8> bytes) const
{
    CheckPosition(position);
    const quint8 b = quint8(m_data.at(position - 1));
    return std::find(bytes.begin(), bytes.end(), b) != bytes.end();
}

// ---------------------------------------------------------------------------
// TjxBinaryManager

IjxBinaryString TjxBinaryManager::FromString(const QString &text)
{
    return MakeBinary(StringToAnsi(text));
}

IjxBinaryString TjxBinaryManager::FromString(const QByteArray &text)
{
    return MakeBinary(text);
}

IjxBinaryString TjxBinaryManager::FromBytes(QByteArray data)
{
    return MakeBinary(std::move(data));
}

// Takes the whole content whatever the current position: a QBuffer is read through its array
// without moving it, other seekable devices are rewound first. A sequential device yields what
// readAll can deliver now. A null stream gives an empty buffer, not a null handle.
IjxBinaryString TjxBinaryManager::FromStream(QIODevice *stream)
{
    if (!stream)
        return MakeBinary();
    if (auto *buffer = qobject_cast<QBuffer *>(stream)) {
        QByteArray data = buffer->data();
        data.resize(buffer->size());
        return MakeBinary(std::move(data));
    }
    if (!stream->isSequential())
        stream->seek(0);
    return MakeBinary(stream->readAll());
}

IjxBinaryString TjxBinaryManager::Join(std::initializer_list<IjxBinaryString> parts)
{
    return Join(std::span<const IjxBinaryString>(parts.begin(), parts.size()));
}

IjxBinaryString TjxBinaryManager::Join(std::span<const IjxBinaryString> parts)
{
    // A single part is returned as it is, without a copy, so the result is the same buffer and may
    // be null. No parts at all give a new empty buffer.
    if (parts.size() == 1)
        return parts.front();
    return MakeBinary()->Append(parts);
}

// Needed before SetByte or writes through GetByteAddress, which do not look at the number of
// holders. Only the caller's handle is switched to the clone; the others keep the old buffer.
void TjxBinaryManager::EnsureUnique(IjxBinaryString &str)
{
    if (str && str.use_count() > 1)
        str = str->Clone();
}

// ---------------------------------------------------------------------------
// TjxConstantManager

namespace {

// The lock guards both the strings and the clients. A client registered twice is listed twice and
// has to be unregistered twice.
struct ConstantCache {
    std::mutex lock;
    std::map<QString, IjxBinaryString> strings;  // sorted, case-sensitive
    std::vector<const void *> clients;
};

ConstantCache &Constants()
{
    static ConstantCache cache;
    return cache;
}

} // namespace

// The conversion runs only on the first request for a text. The handle is shared with the cache,
// so Append and Delete work on copies, while a direct SetByte would change the constant for every
// user; call EnsureUnique first.
IjxBinaryString TjxConstantManager::GetString(const QString &text)
{
    ConstantCache &cache = Constants();
    std::lock_guard guard(cache.lock);
    auto it = cache.strings.find(text);
    if (it == cache.strings.end())
        it = cache.strings.emplace(text, TjxBinaryManager::FromString(text)).first;
    return it->second;
}

void TjxConstantManager::RegisterClient(const void *client)
{
    ConstantCache &cache = Constants();
    std::lock_guard guard(cache.lock);
    cache.clients.push_back(client);
}

// The cache is emptied when the last client leaves; an unknown client changes nothing. Handles
// given out earlier keep their buffers alive.
void TjxConstantManager::UnRegisterClient(const void *client)
{
    ConstantCache &cache = Constants();
    std::map<QString, IjxBinaryString> released;
    {
        std::lock_guard guard(cache.lock);
        const auto it = std::find(cache.clients.begin(), cache.clients.end(), client);
        if (it == cache.clients.end())
            return;
        cache.clients.erase(it);
        if (cache.clients.empty())
            released.swap(cache.strings);
    }
    // The cached strings go when `released` does, outside the lock.
}
