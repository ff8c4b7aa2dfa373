#pragma once
// The reasons a file operation fails, worded for the user: in Czech for what
// writing a file meets (a full disk, a read-only file or disk, refused
// access, a missing folder ...), the system's own text for anything else.
// Lower case, without a full stop, for "...: <reason>" messages.

#include <QString>

// The reason for an error code (errno).
QString SysErrorReason(int AErrno);
// Why a file cannot be written: with an error code, the reason for it; else a
// read-only file, a missing folder or a folder that refuses new files; else
// AFallback.
QString FileWriteReason(const QString &AFileName, int AErrno, const QString &AFallback);
// An existing file whose permissions grant nobody writing: read-only to the
// user, whatever rights the process has besides.
bool FileIsReadOnly(const QString &AFileName);
