#pragma once
// bdktool: the developer tool. Each command lives in its own cmd_*.cpp, which
// defines the command's run function; main.cpp lists the commands in one table,
// one line each.
//
// A run function gets the command's arguments (without the tool and command
// names) and returns the process exit code: 0 success, 1 failure, 2 usage
// error. An exception that leaves it is reported as a failure.

#include <QString>
#include <QStringList>

class QFile;

using BdkCommandFn = int (*)(const QStringList &args);

// A command that shows or paints widgets says so with BdkNeedsWidgets: it runs
// under a QApplication (offscreen unless a display is set) instead of a
// QCoreApplication.
enum BdkCommandFlags { BdkCoreOnly = 0, BdkNeedsWidgets = 1 };

struct BdkCommand {
    const char *Name;
    const char *Usage;
    const char *Summary;
    BdkCommandFn Run;
    BdkCommandFlags Flags = BdkCoreOnly;
};

// The run functions of the commands.
int RunCfg(const QStringList &args);
int RunCopy(const QStringList &args);
int RunDump(const QStringList &args);
int RunGen(const QStringList &args);
int RunGrid(const QStringList &args);
int RunGridExport(const QStringList &args);
int RunGridPrint(const QStringList &args);
int RunHttp(const QStringList &args);
int RunResave(const QStringList &args);
int RunRules(const QStringList &args);
int RunStyles(const QStringList &args);
int RunUpdate(const QStringList &args);
int RunVersion(const QStringList &args);
int RunView(const QStringList &args);
int RunXml(const QStringList &args);

// Helpers for commands.
void BdkOut(const QString &text);   // standard output, UTF-8, no newline added
void BdkErr(const QString &text);   // standard error, UTF-8, no newline added
int BdkUsageError(const char *usage); // prints "usage: bdktool USAGE", returns 2
int BdkUsageError();                  // the same with the running command's line of the command table
// Prints "error: MESSAGE" on standard error and returns exitCode.
int BdkFail(const QString &message, int exitCode = 1);
// Opens file for reading; false after reporting why it would not open.
bool BdkOpenForReading(QFile &file);
