#pragma once
// Byte-level reading and writing of the binary table stream: a bounds-checked
// cursor over the stream's bytes and a buffered writer with back-patching.
// Every count, length and position read from a stream is checked against the
// bytes that remain before anything is allocated for it.

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <cstring>

class QIODevice;
class TCodePage;

// EDAException "Corrupt or truncated table stream at position %d".
[[noreturn]] void RaiseCorruptStream(qint64 position);
// EDAException "Stream write error". With AErrno, errno of the device call
// that failed, kept for LastStreamWriteErrno.
[[noreturn]] void RaiseStreamWriteError();
[[noreturn]] void RaiseStreamWriteError(int AErrno);
// The error code (errno) of this thread's writers' last write when the
// device refused it; 0 after a write that went through, or when the device
// gave none.
int LastStreamWriteErrno();

// The bytes of a stream being read, taken whole from the device (shared with
// a QBuffer, read otherwise), so that nothing depends on the device while
// they are parsed. Positions are absolute in the device.
class TBin2StreamBytes {
public:
    TBin2StreamBytes() = default;
    ~TBin2StreamBytes();
    TBin2StreamBytes(const TBin2StreamBytes &) = delete;
    TBin2StreamBytes &operator=(const TBin2StreamBytes &) = delete;

    // Takes the device's bytes; the device's position is kept.
    void Load(QIODevice *device);
    void Release();

    const char *Data() const { return m_data; }
    qint64 Size() const { return m_size; }

private:
    QByteArray m_bytes;
    const char *m_data = nullptr;
    qint64 m_size = 0;
};

// A read cursor. Every read checks the bytes that remain; a failing read
// raises the corrupt-stream error with the position at which it starts.
class TBin2Cursor {
public:
    TBin2Cursor() = default;
    TBin2Cursor(const char *data, qint64 size, qint64 pos) : m_data(data), m_size(size), m_pos(pos) {}

    qint64 Pos() const { return m_pos; }
    qint64 Size() const { return m_size; }
    qint64 Remaining() const { return m_size - m_pos; }
    // Moves to a stored position; one outside the stream raises the error
    // with that position.
    void Seek(qint64 pos)
    {
        if (pos < 0 || pos > m_size)
            RaiseCorruptStream(pos);
        m_pos = pos;
    }
    void Need(qint64 n) const
    {
        if (n > m_size - m_pos)
            RaiseCorruptStream(m_pos);
    }
    const char *Take(qint64 n)
    {
        Need(n);
        const char *p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    uint8_t U8()
    {
        Need(1);
        return uint8_t(m_data[m_pos++]);
    }
    template <typename T>
    T Fixed()
    {
        Need(sizeof(T));
        T v = qFromLittleEndian<T>(m_data + m_pos);
        m_pos += qint64(sizeof(T));
        return v;
    }
    int32_t I32() { return Fixed<int32_t>(); }
    int64_t I64() { return Fixed<int64_t>(); }
    double F64()
    {
        const uint64_t u = Fixed<uint64_t>();
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    float F32()
    {
        const uint32_t u = Fixed<uint32_t>();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }

    // A count of items each at least minBytes long: neither negative nor more
    // than the bytes that remain (also for items of no bytes), in 64-bit
    // arithmetic. On failure the error names the count's position.
    int32_t Count(qint64 minBytes)
    {
        const qint64 at = m_pos;
        const int32_t n = I32();
        CheckCount(at, n, minBytes);
        return n;
    }
    void CheckCount(qint64 at, int64_t n, qint64 minBytes) const
    {
        const qint64 rest = m_size - m_pos;
        if (n < 0 || n > rest || (minBytes > 0 && n > rest / minBytes))
            RaiseCorruptStream(at);
    }
    // A byte count followed by its bytes: the start of those bytes, n set.
    const char *Counted(int32_t &n)
    {
        const qint64 at = m_pos;
        n = I32();
        if (n < 0 || n > m_size - m_pos)
            RaiseCorruptStream(at);
        const char *p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    // Text: a count of 0 or less is the empty text.
    const char *TextBytes(int32_t &n)
    {
        const qint64 at = m_pos;
        n = I32();
        if (n <= 0) {
            n = 0;
            return m_data + m_pos;
        }
        if (n > m_size - m_pos)
            RaiseCorruptStream(at);
        const char *p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    QString Text();                         // UTF-8
    QByteArray TextRaw();                   // the bytes of a Text
    QString Name(const TCodePage &codePage); // single-byte

private:
    const char *m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_pos = 0;
};

// Buffered writing to a device. Pos() is the absolute position of the next
// byte; the device's position stays at the start of the buffered bytes.
// Flush() writes them; a refused or short write raises "Stream write error".
class TBin2Writer {
public:
    TBin2Writer() = default;
    void Start(QIODevice *device, qint64 capacity);
    void Stop() { m_device = nullptr; m_buf = QByteArray(); }
    bool Active() const { return m_device != nullptr; }

    qint64 Pos() const { return m_base + m_len; }
    void Flush();

    char *Reserve(qint64 n)
    {
        if (m_len + n > m_cap)
            Grow(n);
        char *p = m_buf.data() + m_len;
        m_len += n;
        return p;
    }
    void Bytes(const char *data, qint64 n);
    void U8(uint8_t v) { *Reserve(1) = char(v); }
    template <typename T>
    void Fixed(T v)
    {
        qToLittleEndian<T>(v, Reserve(sizeof(T)));
    }
    void I32(int32_t v) { Fixed<int32_t>(v); }
    void I64(int64_t v) { Fixed<int64_t>(v); }
    void F64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        Fixed<uint64_t>(u);
    }
    void F32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        Fixed<uint32_t>(u);
    }
    void Flag(bool v) { U8(v ? 0xFF : 0x00); }
    void Text(const QString &text);                          // Int32 count + UTF-8
    void Name(const QString &text, const TCodePage &codePage); // Int32 count + single-byte
    void Ansi(const QString &text, const TCodePage &codePage); // Int32 count + single-byte
    void Wide(const QString &text);                          // Int32 byte count + UTF-16LE

    // Drops what was written from an absolute position on: what follows is
    // written there.
    void Rollback(qint64 pos);
    // Replaces the Int32 at an absolute position already written.
    void Patch32(qint64 pos, int32_t v);
    // An absolute position as the stream stores it (Int32).
    static int32_t Position(qint64 pos)
    {
        if (pos < 0 || pos > INT32_MAX)
            RaiseStreamWriteError();
        return int32_t(pos);
    }

private:
    void Grow(qint64 n);

    QIODevice *m_device = nullptr;
    QByteArray m_buf;
    qint64 m_len = 0;
    qint64 m_cap = 0;
    qint64 m_base = 0;
    qint64 m_flushAt = 0;
};
