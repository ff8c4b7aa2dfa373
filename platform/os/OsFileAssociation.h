#pragma once
// A file type's association with a program in the desktop's shared MIME data
// and default applications (freedesktop.org shared-mime-info, desktop entries
// and mimeapps.list), in the user's folders only.
//
// Folders: $XDG_DATA_HOME (~/.local/share) and $XDG_DATA_DIRS
// (/usr/local/share:/usr/share) for MIME data and desktop entries,
// $XDG_CONFIG_HOME (~/.config) and $XDG_CONFIG_DIRS (/etc/xdg) for
// mimeapps.list; an unset or relative variable takes its default.

#include <QByteArray>
#include <QString>

struct TOsFileAssociation {
    QString Pattern;      // "*.bdk"
    QString MimeType;     // "application/x-bdk"
    QString Comment;      // the type's description
    QString DesktopId;    // "bdsotex.desktop"
    QString AppName;      // the entry's Name
    QString Executable;   // the program, a full path
    QString Arguments;    // after the program in Exec: "%f -SHELL"
    QString IconName;     // the entry's Icon; the icon file is written when IconPng is given
    QByteArray IconPng;   // a 48x48 PNG, or nothing
};

// In order when the MIME data maps the pattern to the type (the globs of any
// data folder, or a package of the user's) and the type's default
// application, looked up in the order the desktop looks it up, is a desktop entry
// whose Exec program is the executable (canonical paths compared exactly).
// A malformed list or entry counts as not in order.
bool OsFileAssociationInOrder(const TOsFileAssociation &AAssociation);

// Writes the MIME package "<data home>/mime/packages/<name>.xml", the desktop
// entry "<data home>/applications/<DesktopId>", the icon, and the type's line
// under "[Default Applications]" of "<config home>/mimeapps.list" (other
// lines kept); then runs update-mime-database and update-desktop-database
// when installed (each only when its file was written). Each file is
// replaced whole or left as it was (RtlFileReplacement.h); failures are
// skipped silently.
void OsWriteFileAssociation(const TOsFileAssociation &AAssociation);

// Checks and, when not in order, writes.
void OsCheckFileAssociation(const TOsFileAssociation &AAssociation);

// The program of a desktop entry's Exec value (after the string escapes of
// the key file): the first argument, quoted ("...", with \" \` \$ \\) or cut
// at the first space, with "%%" read as "%".
QString OsDesktopExecProgram(const QString &AExec);
// An Exec value (before the key file's string escapes) that starts the
// program quoted, then the arguments.
QString OsDesktopExecQuoted(const QString &AProgram, const QString &AArguments);
// A value as the key file writes it ("\\" for "\", "\n", "\t", "\r", and
// "\s" for a leading space) and back.
QString OsDesktopEscape(const QString &AValue);
QString OsDesktopUnescape(const QString &AValue);
