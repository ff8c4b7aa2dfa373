#pragma once
// The reasons a file operation fails, worded for the user: in Czech for what
// writing a file meets (a full disk, a read-only file or disk, refused
// access, a missing folder ...), the system's own text for anything else.
// Lower case, without a full stop, for "...: <reason>" messages.

#include "RtlExceptions.h"

#include <QString>

class QFileDevice;

// A file that could not be read or written: the message for the user, the
// file's name as given, the reason in our words (lower case, no full stop)
// and the error code (errno; 0 when the reason is no system error).
class EFileError : public EStreamError {
public:
    EFileError(const QString &AMessage, const QString &AFileName, const QString &AReason, int AErrorCode)
        : EStreamError(AMessage), FFileName(AFileName), FReason(AReason), FErrorCode(AErrorCode)
    {
    }
    const QString &FileName() const noexcept { return FFileName; }
    const QString &Reason() const noexcept { return FReason; }
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    QString FFileName;
    QString FReason;
    int FErrorCode;
};

// The reason for an error code (errno): the one place that words a system
// error for the user, in Czech (an error without words of ours gets the
// system's text in brackets behind "chyba systému").
QString SysErrorReason(int AErrno);
// Why a file cannot be written: with an error code, the reason for it (a
// refusal in a folder that grants nobody writing names the folder); else a
// read-only file, a missing folder or a folder that refuses new files; else
// AFallback.
QString FileWriteReason(const QString &AFileName, int AErrno, const QString &AFallback);
// An existing file whose permissions grant nobody writing: read-only to the
// user, whatever rights the process has besides.
bool FileIsReadOnly(const QString &AFileName);
// Why AFileName cannot be replaced by a file written beside it and renamed
// over it, known before anything is written; empty when nothing stands in
// the way. A symbolic link is judged by the file it names. Refused are: a
// folder, anything that is not a regular file (a device, a pipe, a socket),
// a read-only file, a missing folder, and a folder whose permissions grant
// nobody writing or that the user may not write into.
QString FileReplaceRefusal(const QString &AFileName);
// Why a write to AFile failed: AErrno (errno right after the failed call)
// when it is set, a full disk for the device's resource error, else a
// failed write in general. Always in Czech.
QString DeviceWriteReason(const QFileDevice &AFile, int AErrno);
