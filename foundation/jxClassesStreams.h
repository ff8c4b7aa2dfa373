#pragma once
// Stream helpers of the foundation library: the compressed stream container
// (a 16-byte header, a zlib payload and a CRC-32 of the data), the stream error
// with a system error code, and saving any stream to a file.

#include "RtlExceptions.h"

#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <memory>

// A stream error that carries the operating system's error code (errno).
class EJxStreamError : public EStreamError {
public:
    EJxStreamError(const QString &errorMsg, int sysErrorCode);

    int SysErrorCode() const noexcept { return m_sysErrorCode; }
    // The reason for the code in Czech (SysErrorReason), or "Neznámá chyba
    // streamu" for 0.
    QString SysErrorMessage() const;

private:
    int m_sysErrorCode;
};

// Raised by TZipStream.
class EZipStreamError : public Exception {
    using Exception::Exception;
};

enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };
enum class TZipStreamMode { nmRead = 0, nmWrite = 1 };
enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// The container header, 16 bytes little-endian at the container's start.
struct TZipStreamHdr {
    qint32 DCompSize = 0;   // compressed bytes after the data offset
    qint32 DUnCompSize = 0; // uncompressed bytes
    quint32 CRC32 = 0;      // CRC-32 of the uncompressed bytes
    quint32 DataOfs = 0;    // offset of the compressed data from the header: 16
};

// A zlib-compressed payload behind a small header inside a parent device
// (not owned; QBuffer or QFile, random access). Written sequentially or read
// sequentially. Seeking only records a target: a size query (seek to the end
// and back) and a rewind to 0 while reading are the moves it supports.
class TZipStream {
public:
    static constexpr int HeaderSize = 16;

    // Opens a container for writing at the parent's current position; the
    // header is written as a placeholder and completed by Finish().
    TZipStream(QIODevice *parentStream, TCompressionLevel compLevel);
    // Opens a container for reading at the parent's current position.
    static std::unique_ptr<TZipStream> Open(QIODevice *parentStream);

    // Finishes an unfinished written container; an error there is logged,
    // never thrown. Call Finish() to see it.
    ~TZipStream();

    TZipStream(const TZipStream &) = delete;
    TZipStream &operator=(const TZipStream &) = delete;

    qint32 Read(void *buffer, qint32 count);
    qint32 Write(const void *buffer, qint32 count);
    // Offsets from the end count backwards: the target is DUnCompSize - offset.
    qint32 Seek(qint32 offset, TSeekOrigin origin);

    // The position as a stream reports it (a pending seek target included).
    qint32 Position() { return Seek(0, TSeekOrigin::soCurrent); }
    // The uncompressed size; leaves no pending seek behind.
    qint32 Size();

    // Flushes the compressed data and completes the header of a written
    // container. Raises on failure; does nothing on a second call or in read mode.
    void Finish();

    // Writes the uncompressed content, from position 0, to a file.
    void JxSaveToFile(const QString &fileName);

    QIODevice *ParentStream() const noexcept { return m_stream; }
    TZipStreamMode Mode() const noexcept { return m_mode; }
    const TZipStreamHdr &Header() const noexcept { return m_header; }

private:
    struct ZState;
    TZipStream(QIODevice *parentStream, TZipStreamMode mode);

    void WriteHeader();
    void FlushDeflate(int flush);
    void WriteToParent(const char *data, qint64 size);
    bool FillInput();
    qint32 Inflate(char *out, qint32 count);
    void RestartReading();
    void CheckEnd();
    [[noreturn]] void RaiseDamaged() const;
    [[noreturn]] void RaiseZlib(int code) const;

    QIODevice *m_stream;
    std::unique_ptr<ZState> m_z;
    qint64 m_hdrPos = 0;
    qint32 m_relPos = 0;
    qint32 m_invalidPos = 0;
    bool m_invalidState = false;
    quint32 m_readCRC = 0;
    TZipStreamHdr m_header;
    TZipStreamMode m_mode;
    int m_compLevel = -1;
    bool m_finished = false;
    bool m_endChecked = false;
    qint64 m_compRead = 0; // payload bytes taken from the parent
};

// Saves the content of `stream`, from position 0, to the file (replacing it
// through a temporary file, so a failure leaves an existing file as it was).
// Raises EJxStreamError "Cannot create file \"%s\". %s" (the reason in
// Czech) or "Stream write error", with the error code.
void JxSaveToFile(QIODevice *stream, const QString &fileName);
