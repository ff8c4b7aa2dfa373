// Stream helpers: the zlib-compressed stream container with its header and
// CRC-32, the stream error with a system error code, and saving to a file.

#include "jxClassesStreams.h"

#include "jxCRC32.h"
#include "RtlFileReplacement.h"
#include "RtlSysUtils.h"

#include <QBuffer>
#include <QFileInfo>
#include <QtEndian>
#include <QtDebug>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

const char *const SInvalidStreamFormat = "Invalid stream format";
const char *const SStreamWriteError = "Stream write error";
// The first placeholder takes the absolute file path, the second the reason taken from the file
// error.
const char *const SCannotCreateFile = "Cannot create file \"%s\". %s";

QString SeekNotSupported() { return QStringLiteral("Stream nepodporuje operaci Seek"); }
QString ReadOnlyStream() { return QStringLiteral("Stream je určen pouze pro čtení"); }
QString WriteOnlyStream() { return QStringLiteral("Stream je určen pouze pro zápis"); }
QString DamagedStream() { return QStringLiteral("Stream je poškozen - chybný kontrolní součet (CRC)"); }

constexpr int BufferSize = 65536;

int ZlibLevel(TCompressionLevel level)
{
    switch (level) {
    case TCompressionLevel::clNone: return Z_NO_COMPRESSION;
    case TCompressionLevel::clFastest: return Z_BEST_SPEED;
    case TCompressionLevel::clMax: return Z_BEST_COMPRESSION;
    case TCompressionLevel::clDefault: break;
    }
    return Z_DEFAULT_COMPRESSION;
}

} // namespace

// ---------------------------------------------------------------------------

EJxStreamError::EJxStreamError(const QString &errorMsg, int sysErrorCode)
    : EStreamError(errorMsg), m_sysErrorCode(sysErrorCode)
{
}

QString EJxStreamError::SysErrorMessage() const
{
    // Code 0 means that no system error was recorded, so there is no reason to look up.
    if (m_sysErrorCode == 0)
        return QStringLiteral("Neznámá chyba streamu");
    return SysErrorReason(m_sysErrorCode);
}

// ---------------------------------------------------------------------------

struct TZipStream::ZState {
    // Value-initialised, so the allocator pointers are null and zlib uses its own allocation; msg
    // is null too until zlib sets a text.
    z_stream strm{};
    // Set once deflateInit or inflateInit has succeeded. It stays false when nothing was written
    // or read, and the destructor then has no zlib state to release.
    bool initialized = false;
    bool streamEnd = false; // inflate reached the end of the zlib stream
    QByteArray buffer;      // compressed bytes on their way to or from the parent
};

TZipStream::TZipStream(QIODevice *parentStream, TZipStreamMode mode)
    : m_stream(parentStream), m_z(std::make_unique<ZState>()), m_mode(mode)
{
    // The container may start anywhere in the parent, so later positions are computed from this
    // one rather than from 0.
    m_hdrPos = m_stream->pos();
}

TZipStream::TZipStream(QIODevice *parentStream, TCompressionLevel compLevel)
    : TZipStream(parentStream, TZipStreamMode::nmWrite)
{
    m_compLevel = ZlibLevel(compLevel);
    // Preset here because a container that gets no data never reaches the assignment in Write;
    // Finish then computes a compressed size of 0.
    m_header.DataOfs = HeaderSize;
    WriteHeader();
}

std::unique_ptr<TZipStream> TZipStream::Open(QIODevice *parentStream)
{
    // Constructed before the header is read, because the constructor takes the parent's current
    // position as the start of the header.
    std::unique_ptr<TZipStream> zs(new TZipStream(parentStream, TZipStreamMode::nmRead));
    char raw[HeaderSize];
    const qint64 got = parentStream->read(raw, HeaderSize);
    if (got != HeaderSize)
        throw EZipStreamError(QString::fromLatin1(SInvalidStreamFormat));
    TZipStreamHdr &h = zs->m_header;
    h.DCompSize = qFromLittleEndian<qint32>(raw);
    h.DUnCompSize = qFromLittleEndian<qint32>(raw + 4);
    h.CRC32 = qFromLittleEndian<quint32>(raw + 8);
    h.DataOfs = qFromLittleEndian<quint32>(raw + 12);
    // The sizes are signed, so negative values are refused here. A data offset above 16 is
    // accepted, and FillInput then seeks to it.
    bool valid = h.DCompSize >= 0 && h.DUnCompSize >= 0 && h.DataOfs >= quint32(HeaderSize);
    // The payload must fit in the parent: a header at 100 with offset 16 and 500 compressed bytes
    // needs a parent of at least 616 bytes. The sum is made in 64 bits and cannot overflow. The
    // CRC is not checked until CheckEnd, once all data has been read.
    if (valid && !parentStream->isSequential())
        valid = zs->m_hdrPos + qint64(h.DataOfs) + h.DCompSize <= parentStream->size();
    if (!valid)
        throw EZipStreamError(QString::fromLatin1(SInvalidStreamFormat));
    return zs;
}

TZipStream::~TZipStream()
{
    if (m_mode == TZipStreamMode::nmWrite && !m_finished) {
        // An exception must not leave a destructor, so it is logged here and the zlib state below
        // is still released.
        try {
            Finish();
        } catch (const std::exception &e) {
            qWarning().noquote() << "TZipStream:" << QString::fromUtf8(e.what());
        }
    }
    if (m_z->initialized) {
        if (m_mode == TZipStreamMode::nmWrite)
            deflateEnd(&m_z->strm);
        else
            inflateEnd(&m_z->strm);
    }
}

void TZipStream::WriteHeader()
{
    // The fields are placed by hand at offsets 0, 4, 8 and 12, the same ones Open reads, so
    // neither struct layout nor the machine's byte order affects the format. Written twice per
    // container: as a placeholder, then by Finish with the final values.
    char raw[HeaderSize];
    qToLittleEndian<qint32>(m_header.DCompSize, raw);
    qToLittleEndian<qint32>(m_header.DUnCompSize, raw + 4);
    qToLittleEndian<quint32>(m_header.CRC32, raw + 8);
    qToLittleEndian<quint32>(m_header.DataOfs, raw + 12);
    WriteToParent(raw, HeaderSize);
}

void TZipStream::WriteToParent(const char *data, qint64 size)
{
    if (size > 0 && m_stream->write(data, size) != size)
        throw EWriteError(QString::fromLatin1(SStreamWriteError));
}

void TZipStream::RaiseDamaged() const
{
    throw EZipStreamError(DamagedStream());
}

void TZipStream::RaiseZlib(int code) const
{
    // zlib does not set a message for every failure; zError supplies the general text for the
    // code.
    const char *msg = m_z->strm.msg ? m_z->strm.msg : zError(code);
    throw EZipStreamError(QString::fromLatin1(msg));
}

// ---------------------------------------------------------------------------
// Writing

qint32 TZipStream::Write(const void *buffer, qint32 count)
{
    if (m_invalidState)
        throw EZipStreamError(SeekNotSupported());
    if (m_mode == TZipStreamMode::nmRead)
        throw EZipStreamError(ReadOnlyStream());
    if (m_finished)
        throw EWriteError(QString::fromLatin1(SStreamWriteError));
    if (count <= 0)
        return 0;
    // The sum is made in 64 bits because the header field is a signed 32-bit number. With
    // 2147483000 bytes already written, a further 647 are accepted and 648 are refused before
    // anything is compressed.
    if (qint64(m_header.DUnCompSize) + count > std::numeric_limits<qint32>::max())
        throw EWriteError(QString::fromLatin1(SStreamWriteError));

    // Deflate starts with the first data. The parent must then stand at the place for the payload,
    // since its position becomes the data offset: 16 when nothing moved it after the header was
    // written.
    if (!m_z->initialized) {
        m_header.DataOfs = quint32(m_stream->pos() - m_hdrPos);
        const int rc = deflateInit(&m_z->strm, m_compLevel);
        if (rc != Z_OK)
            RaiseZlib(rc);
        m_z->initialized = true;
        m_z->buffer.resize(BufferSize);
        m_z->strm.next_out = reinterpret_cast<Bytef *>(m_z->buffer.data());
        m_z->strm.avail_out = BufferSize;
    }

    m_z->strm.next_in = const_cast<Bytef *>(static_cast<const Bytef *>(buffer));
    m_z->strm.avail_in = uInt(count);
    FlushDeflate(Z_NO_FLUSH);

    // Size and CRC are advanced after FlushDeflate, so a call that throws there leaves them
    // unchanged.
    m_header.DUnCompSize += count;
    m_relPos = m_header.DUnCompSize;
    m_header.CRC32 = UpdateCRC32(m_header.CRC32, buffer, count);
    return count;
}

// Runs deflate until the input is consumed (Z_NO_FLUSH) or the stream is
// complete (Z_FINISH), passing full output buffers on to the parent.
void TZipStream::FlushDeflate(int flush)
{
    z_stream &s = m_z->strm;
    for (;;) {
        const int rc = deflate(&s, flush);
        // Z_BUF_ERROR is no failure here: it says that deflate had nothing to do, as happens when
        // the previous round filled the buffer exactly and nothing was left over.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            RaiseZlib(rc);
        // A full buffer may mean that deflate still holds output, so the loop goes round again
        // even with no input left. With Z_NO_FLUSH a partly filled buffer stays for the next Write
        // and is passed on when it fills or at the end of the stream.
        const bool full = s.avail_out == 0;
        if (full || rc == Z_STREAM_END) {
            WriteToParent(m_z->buffer.constData(), BufferSize - s.avail_out);
            s.next_out = reinterpret_cast<Bytef *>(m_z->buffer.data());
            s.avail_out = BufferSize;
        }
        if (flush == Z_FINISH ? rc == Z_STREAM_END : (s.avail_in == 0 && !full))
            return;
    }
}

void TZipStream::Finish()
{
    if (m_mode != TZipStreamMode::nmWrite || m_finished)
        return;
    // Set before the work, so that after a failure neither a second call nor the destructor tries
    // again on a half-finished stream.
    m_finished = true;
    if (m_z->initialized) {
        m_z->strm.next_in = nullptr;
        m_z->strm.avail_in = 0;
        FlushDeflate(Z_FINISH);
    }
    // The compressed size is the distance from the payload start to the parent's position: header
    // at 100, offset 16 and end at 616 give 500. The parent must therefore still stand behind the
    // last payload byte.
    const qint64 endPos = m_stream->pos();
    m_header.DCompSize = qint32(endPos - m_hdrPos - qint64(m_header.DataOfs));
    if (!m_stream->seek(m_hdrPos))
        throw EWriteError(QString::fromLatin1(SStreamWriteError));
    WriteHeader();
    // Puts the parent back behind the container, so that its user can go on writing there.
    if (!m_stream->seek(endPos))
        throw EWriteError(QString::fromLatin1(SStreamWriteError));
}

// ---------------------------------------------------------------------------
// Reading

qint32 TZipStream::Read(void *buffer, qint32 count)
{
    if (m_invalidState) {
        // The one seek honoured is a rewind to 0 after reading has begun. Other pending targets
        // raise here, not in Seek, which lets a size query pass unharmed.
        if (m_invalidPos != 0 || !m_z->initialized)
            throw EZipStreamError(SeekNotSupported());
        RestartReading();
    }
    if (m_mode == TZipStreamMode::nmWrite)
        throw EZipStreamError(WriteOnlyStream());

    if (!m_z->initialized) {
        const int rc = inflateInit(&m_z->strm);
        if (rc != Z_OK)
            RaiseZlib(rc);
        m_z->initialized = true;
        m_z->buffer.resize(BufferSize);
    }

    // Never more than the header promises: whatever follows is checked, not returned.
    const qint32 want = qMax<qint32>(0, qMin<qint32>(count, m_header.DUnCompSize - m_relPos));
    // At the end of the data want is 0 and the call returns 0. Before that, with 100 bytes in
    // total, 70 already read and 50 asked for, want is 30.
    const qint32 got = Inflate(static_cast<char *>(buffer), want);
    m_relPos += got;
    m_readCRC = UpdateCRC32(m_readCRC, buffer, got);
    if (got < want)
        RaiseDamaged(); // the data ended before the uncompressed size
    // Checked as soon as the last byte is delivered, within the same call, so a damaged container
    // raises instead of returning its final piece. An empty container is checked on its first
    // Read.
    if (m_relPos == m_header.DUnCompSize && !m_endChecked)
        CheckEnd();
    return got;
}

// Tops up the input from the parent, never beyond the payload; false when the
// payload is exhausted.
bool TZipStream::FillInput()
{
    z_stream &s = m_z->strm;
    if (s.avail_in > 0)
        return true;
    // Limits each read to the payload, so bytes behind the container are left alone. A payload of
    // 70000 bytes is taken as 65536 and then 4464.
    const qint64 left = qint64(m_header.DCompSize) - m_compRead;
    if (left <= 0)
        return false;
    const qint64 at = m_hdrPos + qint64(m_header.DataOfs) + m_compRead;
    // The parent may have been moved between two reads, so its position is compared with the
    // expected one each time.
    if (m_stream->pos() != at && !m_stream->seek(at))
        return false;
    const qint64 got = m_stream->read(m_z->buffer.data(), qMin<qint64>(left, BufferSize));
    if (got <= 0)
        return false;
    m_compRead += got;
    s.next_in = reinterpret_cast<Bytef *>(m_z->buffer.data());
    s.avail_in = uInt(got);
    return true;
}

// Inflates up to count bytes; fewer only when the zlib stream ends.
qint32 TZipStream::Inflate(char *out, qint32 count)
{
    z_stream &s = m_z->strm;
    qint32 produced = 0;
    while (produced < count && !m_z->streamEnd) {
        // inflate is called even without new input, since it may still hold output from earlier
        // input. Only when it can make no progress either is the payload known to be cut short.
        const bool haveInput = FillInput();
        s.next_out = reinterpret_cast<Bytef *>(out + produced);
        s.avail_out = uInt(count - produced);
        const int rc = inflate(&s, Z_NO_FLUSH);
        // avail_out began as count - produced, so this gives the total for the call: count 100
        // with 10 bytes of space left is 90.
        produced = count - qint32(s.avail_out);
        if (rc == Z_STREAM_END) {
            m_z->streamEnd = true;
        } else if (rc == Z_BUF_ERROR) {
            if (!haveInput)
                RaiseDamaged(); // payload cut short
        } else if (rc == Z_NEED_DICT) {
            RaiseZlib(Z_DATA_ERROR);
        } else if (rc != Z_OK) {
            RaiseZlib(rc);
        }
    }
    return produced;
}

// At the uncompressed size: the zlib stream must end here, its own check
// must hold, nothing may follow it in the payload, and the CRC must match.
void TZipStream::CheckEnd()
{
    if (!(m_header.DCompSize == 0 && m_header.DUnCompSize == 0)) {
        char extra;
        // Asking for one more byte makes inflate process the trailer of the zlib stream. A result
        // of 0 means that the end was reached, for Inflate otherwise delivers the byte or raises.
        if (Inflate(&extra, 1) != 0)
            RaiseDamaged(); // more data than the header states
        if (m_z->strm.avail_in > 0 || m_compRead < m_header.DCompSize)
            RaiseDamaged(); // bytes after the zlib stream
    }
    if (m_readCRC != m_header.CRC32)
        RaiseDamaged();
    m_endChecked = true;
}

void TZipStream::RestartReading()
{
    const int rc = inflateReset(&m_z->strm);
    if (rc != Z_OK)
        RaiseZlib(rc);
    // Drops input left from the old position; otherwise FillInput would see it and not go back to
    // the payload start. With m_compRead at 0 its next call seeks there.
    m_z->strm.avail_in = 0;
    m_z->streamEnd = false;
    m_compRead = 0;
    m_relPos = 0;
    m_readCRC = 0;
    m_endChecked = false;
    m_invalidState = false;
}

// ---------------------------------------------------------------------------

qint32 TZipStream::Seek(qint32 offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning:
        // Returning to the actual position cancels a pending target, so reading or writing can go
        // on.
        m_invalidState = offset != m_relPos;
        m_invalidPos = offset;
        return offset;
    case TSeekOrigin::soCurrent:
        if (!m_invalidState && offset != 0) {
            m_invalidState = true;
            m_invalidPos = m_relPos + offset;
        }
        return m_invalidState ? m_invalidPos : m_relPos;
    case TSeekOrigin::soEnd:
        m_invalidState = true;
        m_invalidPos = m_header.DUnCompSize - offset;
        return m_invalidPos;
    }
    return 0;
}

qint32 TZipStream::Size()
{
    // At position 30 of 100 bytes the three calls give 30, then 100 as a pending target, then 30
    // again, which clears it. While writing, the result is the number of bytes written so far.
    const qint32 pos = Seek(0, TSeekOrigin::soCurrent);
    const qint32 size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

// ---------------------------------------------------------------------------
// Saving to a file

namespace {

// Writes what `readChunk` delivers (0 at the end) into the file through a
// replacement of it (RtlFileReplacement.h): the file is replaced only when
// everything was written, and the reasons are in Czech.
template <typename ReadChunk>
void SaveChunksToFile(const QString &fileName, ReadChunk readChunk)
{
    // Declared outside the first try block so that failures to create the file and failures to
    // write it get different messages.
    std::unique_ptr<TFileReplacement> file;
    try {
        file = std::make_unique<TFileReplacement>(fileName);
    } catch (const EFileError &e) {
        throw EJxStreamError(
            Format(QString::fromLatin1(SCannotCreateFile), QFileInfo(fileName).absoluteFilePath(), e.Reason()),
            e.ErrorCode());
    }
    try {
        QByteArray chunk;
        for (;;) {
            const qint64 n = readChunk(chunk);
            if (n <= 0)
                break;
            // The chunk may be larger than what was read into it, so the length comes from n.
            file->Write(QByteArrayView(chunk.constData(), n));
        }
        file->Commit();
    } catch (const EFileError &e) {
        throw EJxStreamError(QString::fromLatin1(SStreamWriteError), e.ErrorCode());
    }
}

} // namespace

void JxSaveToFile(QIODevice *stream, const QString &fileName)
{
    // A non-empty QBuffer is handed over whole in one chunk, and its read position stays where it
    // was. The flag makes the second call report the end.
    if (auto *memory = qobject_cast<QBuffer *>(stream); memory && memory->size() > 0) {
        bool done = false;
        SaveChunksToFile(fileName, [&](QByteArray &chunk) -> qint64 {
            if (done)
                return 0;
            done = true;
            chunk = memory->data();
            return chunk.size();
        });
        return;
    }
    stream->seek(0);
    const qint64 size = stream->isSequential() ? BufferSize : stream->size();
    // At least 1, so that an empty stream is still asked for a byte and reports its end; at most
    // one buffer. Sizes 0, 10000 and 1000000 give pieces of 1, 10000 and 65536.
    const qint64 pieceSize = std::clamp<qint64>(size, 1, BufferSize);
    SaveChunksToFile(fileName, [&](QByteArray &chunk) -> qint64 {
        chunk.resize(pieceSize);
        return stream->read(chunk.data(), pieceSize);
    });
}

void TZipStream::JxSaveToFile(const QString &fileName)
{
    // If data was already read, this leaves a pending rewind that the first Read carries out. An
    // error raised by Read, such as a wrong CRC, passes through before Commit is reached.
    Seek(0, TSeekOrigin::soBeginning);
    SaveChunksToFile(fileName, [&](QByteArray &chunk) -> qint64 {
        chunk.resize(BufferSize);
        return Read(chunk.data(), BufferSize);
    });
}
