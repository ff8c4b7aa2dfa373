#pragma once
// The program's start: the registrations that run before the main window, the
// reading of the command line into one of its roads, and the ending roads.
//
// The command line is taken as the list of arguments the system gave; nothing
// is split or unquoted again. Switches compare case-insensitively on ASCII
// letters only. A file to open must be an existing regular file (links are
// followed); its absolute path is kept.
//
// The update roads act only on the program's own download folders: "-install"
// only when the running program lies directly in a download folder and the
// target folder holds the program; "-cleanup" only on a download folder.
// Anything else counts as a missing folder: the plain road, with nothing opened.

#include <QString>
#include <QStringList>
#include <functional>

struct TStartupCommandLine {
    enum TRoad {
        rdPlain,          // the window; AutoOpenFile when one was named
        rdInstall,        // install the update into Folder and end
        rdCleanup,        // remove the download folder, show the alert, end when it closed
        rdCleanupRestart, // remove the download folder, show the alert, go on with the window
    };
    TRoad Road = rdPlain;
    QString Folder;       // the install target or the download folder
    bool Restart = false; // install: start the installed program again
    QString File;         // install: the document the restarted program opens
    QString AutoOpenFile; // an absolute path, opened after the first show
    bool Shell = false;   // "-SHELL" or "/SHELL" anywhere: the association is not tested
    bool StartUpdateThread = true; // false when argument 1 is "-cleanup", whatever its road

    bool Ends() const { return Road == rdInstall || Road == rdCleanup; }
};

// What the reading asks of the system; the defaults are the real checks.
struct TStartupEnvironment {
    QString ExecutablePath; // the running program (JxExeFileName() when empty)
    std::function<bool(const QString &)> IsDownloadFolder;
    std::function<bool(const QString &)> IsInstallTarget;
};

// ASCII letters compared without regard to case; nothing else is folded.
bool SameSwitch(const QString &AArgument, const char *ASwitch);
// An argument "-SHELL" or "/SHELL" (any case).
bool IsShellSwitch(const QString &AArgument);
// An existing regular file (links followed), as an absolute path; "" otherwise.
QString ExistingRegularFile(const QString &APath);

// Reads the arguments (argument 0 is the program).
TStartupCommandLine ReadCommandLine(const QStringList &AArguments, const TStartupEnvironment &AEnvironment = {});
