#pragma once
// The reasons a file operation fails, worded for the user: in Czech for what
// writing a file meets (a full disk, a read-only file or disk, refused
// access, a missing folder ...), the system's own text for anything else.
// Lower case, without a full stop, for "...: <reason>" messages.

#include <QString>

class QFileDevice;

// The reason for an error code (errno).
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
