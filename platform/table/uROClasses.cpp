// The string list and stream that typed table rules hand to their callers:
// IROStrings over a string list, IROStream over a memory stream of its own.

#include "uROClasses.h"

#include "RtlExceptions.h"

#include <cstring>

// ---------------------------------------------------------------------------
// TROStrings

TROStrings::TROStrings(TStringList *aList, bool OwnsList) : m_list(aList), m_ownsList(OwnsList)
{
    // A null list is refused even when it would not be owned. The destructor does not run after
    // this throw.
    if (!m_list)
        throw EListError(QStringLiteral("List cannot be NIL"));
}

TROStrings::~TROStrings()
{
    // Without ownership the list stays with the caller, who must keep it alive as long as this
    // object uses it.
    if (m_ownsList)
        delete m_list;
}

// ---------------------------------------------------------------------------
// TROStream

QByteArray IROStream::Read(qint64 count)
{
    QByteArray bytes;
    if (count <= 0)
        return bytes;
    // Negative when the position stands past the end, hence the lower bound of 0 below. With size
    // 10, position 8 and count 5, two bytes are requested.
    const qint64 available = Size() - Position();
    bytes.resize(qsizetype(qMax<qint64>(0, qMin(count, available))));
    // Trims the array to what was really read.
    bytes.resize(qsizetype(Read(bytes.data(), bytes.size())));
    return bytes;
}

// A memory stream as a random-access device: the position may stand past the
// end, and a write there pads the gap with zero bytes (QBuffer would grow on
// the seek already).
class TROStream::TMemoryDevice final : public QIODevice {
public:
    // Unbuffered, so that QIODevice keeps no read-ahead bytes that Resize would leave out of date.
    TMemoryDevice() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    const QByteArray &Data() const { return m_data; }
    // Leaves the position alone, so after shrinking it may stand past the end.
    void Resize(qint64 n) { m_data.resize(qsizetype(n), '\0'); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // QIODevice advances the position itself after readData and writeData, so neither moves
        // it.
        const qint64 p = pos();
        if (p >= m_data.size() || maxSize <= 0)
            return 0;
        const qint64 n = qMin(maxSize, m_data.size() - p);
        std::memcpy(data, m_data.constData() + p, size_t(n));
        return n;
    }

    qint64 writeData(const char *data, qint64 len) override
    {
        if (len <= 0)
            return 0;
        const qint64 p = pos();
        // With 4 bytes stored, writing 2 at position 10 grows the data to 12 and leaves bytes 4 to
        // 9 zero.
        if (p + len > m_data.size())
            m_data.resize(qsizetype(p + len), '\0');
        std::memcpy(m_data.data() + p, data, size_t(len));
        return len;
    }

private:
    QByteArray m_data;
};

TROStream::TROStream() : m_device(std::make_unique<TMemoryDevice>()) {}

TROStream::~TROStream() = default;

qint64 TROStream::Position() const
{
    return m_device->pos();
}

void TROStream::SetPosition(qint64 position)
{
    if (position < 0 || !m_device->seek(position))
        throw EStreamError(QStringLiteral("Invalid stream position %1").arg(position));
}

qint64 TROStream::Size() const
{
    return m_device->size();
}

void TROStream::SetSize(qint64 size)
{
    if (size < 0)
        throw EStreamError(QStringLiteral("Invalid stream size %1").arg(size));
    m_device->Resize(size);
    Changed();
}

qint64 TROStream::Read(void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    // QIODevice reports a failed read as -1; callers get 0.
    return qMax<qint64>(0, m_device->read(static_cast<char *>(buffer), count));
}

qint64 TROStream::Write(const void *buffer, qint64 count)
{
    const qint64 written = count > 0 ? m_device->write(static_cast<const char *>(buffer), count) : 0;
    Changed();
    return written;
}

// Holds back OnChange until EndUpdate. Calls do not nest: a second one raises.
void TROStream::BeginUpdate()
{
    if (m_updateMode)
        throw EStreamError(QStringLiteral("Stream is already in UpdateMode"));
    m_updateMode = true;
}

void TROStream::EndUpdate()
{
    if (!m_updateMode)
        throw EStreamError(QStringLiteral("Stream is not in UpdateMode"));
    // Must be cleared first, or Changed would stay silent. The notification goes out even if
    // nothing was modified in between.
    m_updateMode = false;
    Changed();
}

// Shares data and position with the stream, but writes made through it do not trigger OnChange.
// The reference is valid only while the stream lives.
QIODevice &TROStream::Storage()
{
    return *m_device;
}

QByteArray TROStream::Bytes() const
{
    return m_device->Data();
}

void TROStream::Changed()
{
    if (!m_updateMode && OnChange)
        OnChange(this);
}
