#pragma once
// File-system primitives of the update installer: private folders in the
// shared temporary folder, files created without following or replacing
// anything, and the replacement of a program file that may be running.
//
// None of these follows a symbolic link at the final component of a path.

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Creates the folder "<AParent>/<APrefix>XXXXXX" (six random characters,
// mkdtemp) with mode 0700: its name cannot be guessed and it cannot have
// existed before. Returns its path; raises EOSError on failure.
QString OsCreatePrivateFolder(const QString &AParent, const QString &APrefix);

// True when APath (a trailing '/' allowed) is a directory itself, not a
// symbolic link, owned by the effective user, of mode 0700 (private, as
// OsCreatePrivateFolder makes it), named APrefix... and lying directly in
// AParent (both compared as canonical paths).
bool OsIsPrivateFolderIn(const QString &APath, const QString &AParent, const QString &APrefix);

// lstat facts: a directory, or a regular file, that is not a symbolic link.
bool OsIsRealDirectory(const QString &APath);
bool OsIsRegularFile(const QString &APath);

// Creates AFileName, which must not exist yet (O_CREAT|O_EXCL|O_NOFOLLOW),
// writes AData and sets the permission bits to exactly AMode. Raises EOSError;
// a file that could not be written completely is removed again.
void OsWriteNewFile(const QString &AFileName, const QByteArray &AData, int AMode);

// Sets the last access and last modification time; false on failure.
bool OsSetFileTime(const QString &AFileName, const QDateTime &ATime);

// Reads a regular file of at most AMaxSize bytes; false when it is not one
// (a link, a folder, missing, larger) or cannot be read.
bool OsReadRegularFile(const QString &AFileName, qint64 AMaxSize, QByteArray &AData);

// Replaces ATarget by a file holding AData with the permission bits AMode:
// the data are written to "<target folder>/.<target name>.new" and renamed
// over ATarget, which works while the old file is being run. False on any
// failure, and then no ".new" file is left.
bool OsReplaceFileWithData(const QString &ATarget, const QByteArray &AData, int AMode);
