#pragma once
// Operating-system facts the program asks for: the temporary folder, the
// computer and user names, the running executable and the build version.
//
// How an executable carries its version on Linux
// ----------------------------------------------
// There is no version resource in an ELF file. Instead this module embeds one
// marker string in every program that links it:
//
//     "@(#)bdSotex file version " <a.b.c.d> NUL
//
// (the "@(#)" prefix is the classic what-string convention, so `what` and
// `strings` show it too). OsFileVersion() searches a file for the marker and
// returns the four numbers after it; a file without the marker (a text file, a
// foreign program) has no version and gives "". The version is the project's
// one version from CMake (BuildVersion.h), which is at once the product, the
// file and the change-record version.

#include <QByteArray>
#include <QString>

// The temporary folder (QDir::tempPath()) as an absolute path, without a
// trailing separator.
QString OsTempPath();

// The host name (gethostname). Raises EOSError when the call fails.
QString OsComputerName();

// The name of the effective user: the passwd entry of geteuid(), else $USER,
// else $LOGNAME, else the numeric user id. Never raises, so a user without a
// passwd entry cannot make a save fail.
QString OsUserName();

// The full path of the running executable (/proc/self/exe); "" when unknown.
QString OsExecutablePath();

// The version this program was built with, "a.b.c.d".
QString OsBuildVersion();

// The version marker of a file as "a.b.c.d"; "" when the file does not exist,
// is not a regular file, cannot be read or has no marker. The running
// program's own file (the same inode as /proc/self/exe) is not read: its
// marker is OsBuildVersion().
QString OsFileVersion(const QString &fileName);

// Reads a whole file with as few reads as its size allows; a large file lands
// in memory the kernel may back with huge pages (see OsAdviseHugePages).
// False, with the reason in error, when the file cannot be opened or read.
bool OsReadFile(const QString &fileName, QByteArray &bytes, QString &error);

// Tells the kernel that the memory from data on (size bytes, about to be
// filled) is better backed by huge pages: a large buffer then costs a page
// fault per 2 MiB instead of one per 4 KiB. Only whole huge pages inside the
// range are advised; a small range, or a kernel without the feature, is left
// as it is.
void OsAdviseHugePages(void *data, size_t size);
