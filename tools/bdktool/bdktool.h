#pragma once
// bdktool: the developer tool. Each subcommand lives in its own cmd_*.cpp and
// registers itself in the command table with a static BdkCommand object:
//
//   static BdkCommand cmd{"dump", "dump FILE", "print the tables of a table stream", &RunDump};
//
// A command gets its arguments (without the tool and command names) and
// returns the process exit code: 0 success, 1 failure, 2 usage error.

#include <QString>
#include <QStringList>
#include <cstdio>

using BdkCommandFn = int (*)(const QStringList &args);

// A command that shows or paints widgets says so with BdkNeedsWidgets: it runs
// under a QApplication (offscreen unless a display is set) instead of a
// QCoreApplication.
enum BdkCommandFlags { BdkCoreOnly = 0, BdkNeedsWidgets = 1 };

struct BdkCommand {
    BdkCommand(const char *name, const char *usage, const char *summary, BdkCommandFn run,
               BdkCommandFlags flags = BdkCoreOnly);
    const char *Name;
    const char *Usage;
    const char *Summary;
    BdkCommandFn Run;
    BdkCommandFlags Flags;
};

// Helpers for commands.
void BdkOut(const QString &text);   // standard output, UTF-8, no newline added
void BdkErr(const QString &text);   // standard error, UTF-8, no newline added
int BdkUsageError(const char *usage); // prints "usage: bdktool USAGE", returns 2
