#pragma once
// The program's start: the registrations that run before the main window, the
// reading of the command line into one of its roads, and the ending roads.
// main() (bdSotex.cpp) makes the QApplication and calls RunApplication, which
// runs, in this order:
//   1. StartApplication: RunStartupRegistrations(), the print link, then the
//      styles module dtmStyle, then the main window frmAdmin, whose creation
//      reads the command line (StartupCommandLine) and runs an update road;
//   2. on an ending road no window: AwaitWindowClosed for the clean-up alert;
//      otherwise show() and the event loop;
//   3. EndApplication: frmAdmin deleted (its state saved), then dtmStyle (the
//      settings file written), then the print link unregistered;
//   4. the global PostMessageHandler freed.
// Tests and tools that need the program start it through StartApplication and
// end it through EndApplication, so that they meet what a user meets.
//
// The command line is taken as the list of arguments the system gave; nothing
// is split or unquoted again. Switches compare case-insensitively on ASCII
// letters only. A file to open is any argument in its place that is not a
// switch (an argument beginning with "-", or "/SHELL"); its absolute path is
// kept, and the open road tells the user when it names no document (a
// missing file or a folder gets the same warning as from the open dialog).
//
// The update roads act only on the program's own download folders: "-install"
// only when the running program lies directly in a download folder and the
// target folder holds the program; "-cleanup" only on a download folder.
// Anything else counts as a missing folder: the plain road, with nothing opened.

#include <QString>

class QWidget;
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
    QString AutoOpenFile; // the file named (an absolute path), opened after the first show
    bool Shell = false;   // "-SHELL" or "/SHELL" anywhere: the association is not tested
    bool StartUpdateThread = true; // false when argument 1 is "-cleanup", whatever its road

    bool Ends() const { return Road == rdInstall || Road == rdCleanup; }
};

// What the start asks of the system; empty members are the real thing.
struct TStartupEnvironment {
    QString ExecutablePath; // the running program (JxExeFileName() when empty)
    std::function<bool(const QString &)> IsDownloadFolder;
    std::function<bool(const QString &)> IsInstallTarget;
    // TdtmWebUpdate::InstallUpdate (folder, restart, file) and InstallCleanup (folder).
    std::function<bool(const QString &, bool, const QString &)> InstallUpdate;
    std::function<bool(const QString &)> InstallCleanup;
    // The key download folders are checked under (the build's when empty).
    QString UpdatePublicKey;
};

// The environment the main window's creation uses (tests replace members).
TStartupEnvironment &StartupEnvironment();

// ASCII letters compared without regard to case; nothing else is folded.
bool SameSwitch(const QString &AArgument, const char *ASwitch);
// An argument "-SHELL" or "/SHELL" (any case).
bool IsShellSwitch(const QString &AArgument);
// The file an argument names, as an absolute path; "" for an empty argument
// and a switch (beginning with "-", or "/SHELL").
QString NamedFile(const QString &AArgument);

// Reads the arguments (argument 0 is the program).
TStartupCommandLine ReadCommandLine(const QStringList &AArguments, const TStartupEnvironment &AEnvironment = {});

// The start-up registrations, in this order and once per process: the
// message box as the dialog routine, the document classes, the table-rules
// classes of the data schema and then of the configuration schema, the three
// header and footer functions of prints, and the global PostMessageHandler.
// The grid's print link is registered by StartApplication, since
// EndApplication takes it back.
// Before them the Qt screen service, the identifier tables, the handler of
// unhandled exceptions and the print hooks are installed.
void RunStartupRegistrations();

class TfrmAdmin;

// The program's start (step 1 above): the registrations, the styles module
// and the main window on the command line (argument 0 is the program).
// Returns frmAdmin; its EndsWithoutWindow tells whether an ending road ran.
TfrmAdmin *StartApplication(const QStringList &AArguments);
// Shows the started main window, or, on an ending road, waits for the
// clean-up alert to close; then runs the event loop. Returns the exit code.
int ExecApplication();
// The program's end (step 3 above); nothing happens when it was not started.
void EndApplication();
// The whole program as main() runs it.
int RunApplication(const QStringList &AArguments);

// The ending roads' work. The install road: InstallUpdate(Folder, Restart,
// File); returns whether the program was replaced.
bool RunInstallRoad(const TStartupCommandLine &ACommandLine, const TStartupEnvironment &AEnvironment);
// The clean-up roads: InstallCleanup(Folder); true only when the download
// folder was removed (only then the success alert shows).
bool RunCleanupRoad(const TStartupCommandLine &ACommandLine, const TStartupEnvironment &AEnvironment);

// Runs an event loop until the window is closed or destroyed, at most
// ATimeoutMs; returns at once for nullptr or a hidden window. True when it closed.
bool AwaitWindowClosed(QWidget *AWindow, int ATimeoutMs);
