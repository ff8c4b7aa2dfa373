// Byte-level reading and writing of the binary table stream: a bounds-checked
// reader over the stream's bytes and a buffered writer with back-patching.

#include "uDABin2DataStreamerIO.h"

#include "RtlCodePage.h"
#include "uDAExceptions.h"

#include <QBuffer>
#include <algorithm>
#include <cerrno>

// Moves the bytes of a table stream between a QIODevice and memory. On reading, the device's
// content is taken into one byte array, from which the cursor's text methods build strings. On
// writing, values gather in a buffer that stands for the device bytes from m_base on; it is
// written out by Flush, when it fills up or ahead of a large block. Start must come before the
// first write and Flush after the last, since Stop drops what is still buffered. A refused write
// leaves its errno in a per-thread variable before the exception is raised.
void RaiseCorruptStream(qint64 position)
{
    throw EDAException(QStringLiteral("Corrupt or truncated table stream at position %1").arg(position));
}

namespace {

thread_local int lastWriteErrno = 0;

} // namespace

void RaiseStreamWriteError()
{
    throw EDAException(QStringLiteral("Stream write error"));
}

void RaiseStreamWriteError(int AErrno)
{
    lastWriteErrno = AErrno;
    RaiseStreamWriteError();
}

namespace {

// Writes all bytes: a short write is followed by another for the rest, so
// that a refusal (a full disk) is reported by the device with its reason.
bool WriteAll(QIODevice *device, const char *data, qint64 n)
{
    // Both are cleared first, so that a success reads as 0 and a refusal that sets no errno does
    // not report a stale one.
    lastWriteErrno = 0;
    errno = 0;
    while (n > 0) {
        const qint64 written = device->write(data, n);
        // 0 counts as a refusal too: going on without progress would loop forever.
        if (written <= 0) {
            lastWriteErrno = errno;
            return false;
        }
        data += written;
        n -= written;
    }
    return true;
}

} // namespace

int LastStreamWriteErrno()
{
    return lastWriteErrno;
}

// ---------------------------------------------------------------------------
// TBin2StreamBytes

TBin2StreamBytes::~TBin2StreamBytes()
{
    Release();
}

void TBin2StreamBytes::Release()
{
    m_bytes = QByteArray();
    m_data = nullptr;
    m_size = 0;
}

void TBin2StreamBytes::Load(QIODevice *device)
{
    Release();
    if (auto *buffer = qobject_cast<QBuffer *>(device)) {
        // The array is implicitly shared, so a later write to the QBuffer detaches its copy and
        // leaves these bytes unchanged.
        m_bytes = buffer->data(); // shared, not copied
        m_data = m_bytes.constData();
        m_size = m_bytes.size();
        return;
    }
    // A sequential device cannot seek back, so position 0 is here the first byte still unread.
    if (device->isSequential()) {
        m_bytes = device->readAll();
        m_data = m_bytes.constData();
        m_size = m_bytes.size();
        return;
    }
    const qint64 pos = device->pos();
    if (!device->seek(0))
        RaiseCorruptStream(0);
    m_bytes = device->readAll();
    device->seek(pos);
    m_data = m_bytes.constData();
    m_size = m_bytes.size();
}

// ---------------------------------------------------------------------------
// TBin2Cursor

QString TBin2Cursor::Text()
{
    int32_t n;
    const char *p = TextBytes(n);
    return QString::fromUtf8(p, n);
}

QByteArray TBin2Cursor::TextRaw()
{
    int32_t n;
    const char *p = TextBytes(n);
    return QByteArray(p, n);
}

QString TBin2Cursor::Name(const TCodePage &codePage)
{
    int32_t n;
    const char *p = TextBytes(n);
    return codePage.Decode(p, n);
}

// ---------------------------------------------------------------------------
// TBin2Writer

void TBin2Writer::Start(QIODevice *device, qint64 capacity)
{
    m_device = device;
    m_cap = std::max<qint64>(capacity, 4096);
    m_flushAt = m_cap;
    m_buf = QByteArray(m_cap, Qt::Uninitialized);
    m_len = 0;
    m_base = device->pos();
}

void TBin2Writer::Flush()
{
    if (m_len == 0)
        return;
    if (!WriteAll(m_device, m_buf.constData(), m_len))
        RaiseStreamWriteError();
    m_base += m_len;
    m_len = 0;
}

void TBin2Writer::Grow(qint64 n)
{
    // Flushing comes first, as it may free enough room. With a capacity of 4096, a buffer holding
    // 1000 bytes is below 2048 and is kept; asked for 4000 more, it grows to max(8192, 5000) =
    // 8192. Growing may move the buffer, so a pointer from an earlier Reserve is then invalid.
    if (m_len >= m_flushAt / 2)
        Flush();
    if (m_len + n > m_cap) {
        m_cap = std::max(m_cap * 2, m_len + n);
        m_buf.resize(m_cap);
    }
}

void TBin2Writer::Bytes(const char *data, qint64 n)
{
    if (n <= 0)
        return;
    // A large block skips the buffer; the buffered bytes must go out before it to keep the order.
    if (n >= m_flushAt / 2) {
        Flush();
        if (!WriteAll(m_device, data, n))
            RaiseStreamWriteError();
        m_base += n;
        return;
    }
    std::memcpy(Reserve(n), data, size_t(n));
}

void TBin2Writer::Text(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    I32(int32_t(utf8.size()));
    Bytes(utf8.constData(), utf8.size());
}

void TBin2Writer::Name(const QString &text, const TCodePage &codePage)
{
    Ansi(text, codePage);
}

void TBin2Writer::Ansi(const QString &text, const TCodePage &codePage)
{
    const qsizetype n = text.size();
    // Reserves one byte per UTF-16 unit, the most a single-byte encoding needs; what EncodeTo
    // leaves unused is given back below.
    char *p = Reserve(4 + n);
    const qsizetype o = codePage.EncodeTo(text, p + 4);
    qToLittleEndian<int32_t>(int32_t(o), p);
    m_len -= (n - o);
}

void TBin2Writer::Wide(const QString &text)
{
    const qsizetype n = text.size();
    if (n > (INT32_MAX / 2))
        RaiseStreamWriteError();
    char *p = Reserve(4 + 2 * n);
    qToLittleEndian<int32_t>(int32_t(2 * n), p);
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        std::memcpy(p + 4, text.constData(), size_t(2 * n));
    } else {
        const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
        for (qsizetype i = 0; i < n; ++i)
            qToLittleEndian<uint16_t>(uint16_t(in[i]), p + 4 + 2 * i);
    }
}

void TBin2Writer::Rollback(qint64 pos)
{
    if (!m_device)
        return;
    // Still in the buffer: with m_base 1000 and 500 bytes buffered, going back to 1200 keeps 200.
    if (pos >= m_base) {
        m_len = std::min(m_len, pos - m_base);
        return;
    }
    m_len = 0;
    if (!m_device->seek(pos))
        RaiseStreamWriteError();
    m_base = pos;
}

void TBin2Writer::Patch32(qint64 pos, int32_t v)
{
    if (pos >= m_base) {
        qToLittleEndian<int32_t>(v, m_buf.data() + (pos - m_base));
        return;
    }
    char bytes[4];
    qToLittleEndian<int32_t>(v, bytes);
    // a seek writes out what the device still buffers: it may fail as a write does
    errno = 0;
    // The last seek returns to m_base, where the next Flush expects the device to be.
    if (!m_device->seek(pos) || m_device->write(bytes, 4) != 4 || !m_device->seek(m_base))
        RaiseStreamWriteError(errno);
}
