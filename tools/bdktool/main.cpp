// bdktool: entry point, the command table and the helpers the commands share.

#include "bdktool.h"

#include "GuiScreen.h"
#include "jxGuiStartup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// The commands, in the order the usage lists them, one line each. A new
// command is its cmd_*.cpp (in CMakeLists.txt), its run function's
// declaration in bdktool.h and its line here.
const BdkCommand Commands[] = {
    {"cfg", "cfg get|put FILE SECTION KEY [HEX] [--string]", "read or write a stored value of a settings file", &RunCfg},
    {"copy", "copy IN OUT", "rewrite a table stream from the tables it holds", &RunCopy},
    {"dump", "dump FILE", "print the tables of a table stream", &RunDump},
    {"gen", "gen --type demand|pump [options] OUT", "write a generated document", &RunGen},
    {"grid", "grid FILE [--group F,...] [--sort F[:desc],...] [options]", "show a document's view in a grid view", &RunGrid, BdkNeedsWidgets},
    {"grid-export", "grid-export FILE NAME [--filter 1-5] [options]", "export a .bdk document's grid (as the window shows it) or a grid file's fixture grid with the export action", &RunGridExport, BdkNeedsWidgets},
    {"grid-print", "grid-print FILE OUT.pdf [options]", "print a .bdk document's grid (as the window shows it) or a grid file's fixture grid to PDF", &RunGridPrint, BdkNeedsWidgets},
    {"http", "http [--post FILE] [--header \"N: v\"]... [options] URL", "make one HTTP request", &RunHttp},
    {"resave", "resave IN OUT", "open a document and save it with a change record", &RunResave},
    {"rules", "rules [ID...]", "list the table-rules registry, or look rules IDs up", &RunRules},
    {"styles", "styles [--settings FILE] [--assoc]", "create the styles module on a settings file (test aid)", &RunStyles, BdkNeedsWidgets},
    {"update", "update sign|verify|fetch|cleanup ...", "sign, verify, fetch or clean up an update set (test and maker aid)", &RunUpdate},
    {"version", "version", "print the program version", &RunVersion},
    {"view", "view FILE", "print the flat view of a document", &RunView},
    {"xml", "xml cat [--pieces N] [--mangle] [--formatted] FILE", "parse an XML file and write it back", &RunXml},
};

// The usage with every command: asked for (--help) on standard output,
// after a wrong command line on standard error.
void PrintUsage(std::FILE *AOut)
{
    // The padding is the length of the longest Usage text, so the summaries start in one column;
    // the `*` in `%-*s` takes it as an argument and pads shorter texts on the right.
    int width = 0;
    for (const BdkCommand &c : Commands)
        width = std::max(width, int(std::strlen(c.Usage)));
    std::fprintf(AOut, "usage: bdktool COMMAND [ARGS...]\n       bdktool --help\n\ncommands:\n");
    for (const BdkCommand &c : Commands)
        std::fprintf(AOut, "  %-*s  %s\n", width, c.Usage, c.Summary);
}

// Gives the same exit code as BdkUsageError, so a wrong command line ends alike whether or not a
// command was recognised.
int Usage()
{
    PrintUsage(stderr);
    return 2;
}

bool IsHelp(const char *AArgument)
{
    for (const char *help : {"--help", "-h", "help"})
        if (std::strcmp(AArgument, help) == 0)
            return true;
    return false;
}

// Null until RunCommand sets it. It points into the static Commands table, so it stays valid for
// the whole run.
const BdkCommand *RunningCommand = nullptr;

// The match is exact and case-sensitive; an unknown name gives nullptr, which the caller must
// check before use.
const BdkCommand *FindCommand(const char *name)
{
    for (const BdkCommand &c : Commands)
        if (std::strcmp(name, c.Name) == 0)
            return &c;
    return nullptr;
}

// Needs a live application object, since the arguments are read from it. Anything thrown that
// derives from std::exception ends as an error message and an exit code.
int RunCommand(const BdkCommand &c)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(BDK_VERSION));
    RunningCommand = &c;
    try {
        // Drops the program and command names: `bdktool xml cat F` hands RunXml the list `cat`,
        // `F`.
        return c.Run(QCoreApplication::arguments().mid(2));
    } catch (const std::exception &e) {
        return BdkFail(QString::fromUtf8(e.what()));
    }
}

} // namespace

// Writes UTF-8 whatever the locale, and adds no newline: callers supply their own.
void BdkOut(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
}

void BdkErr(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
}

int BdkUsageError(const char *usage)
{
    std::fprintf(stderr, "usage: bdktool %s\n", usage);
    return 2;
}

// Only valid once RunCommand has started a command, because the usage text comes from that
// command's table entry.
int BdkUsageError()
{
    Q_ASSERT(RunningCommand);
    return BdkUsageError(RunningCommand->Usage);
}

// Returns the exit code it was given, so a command can report and leave in one statement.
int BdkFail(const QString &message, int exitCode)
{
    BdkErr(QStringLiteral("error: %1\n").arg(message));
    return exitCode;
}

bool BdkOpenForReading(QFile &file)
{
    if (file.open(QIODevice::ReadOnly))
        return true;
    // Both values go in with one arg call, so a "%2" inside the file name is not taken for a
    // placeholder.
    BdkFail(QStringLiteral("cannot open \"%1\": %2").arg(file.fileName(), file.errorString()));
    return false;
}

int RunVersion(const QStringList &)
{
    BdkOut(QStringLiteral("%1\n").arg(QCoreApplication::applicationVersion()));
    return 0;
}

// Help and unknown commands are answered before any application object exists, so they work
// without a display.
int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage();
    if (IsHelp(argv[1])) {
        PrintUsage(stdout);
        return 0;
    }
    const BdkCommand *c = FindCommand(argv[1]);
    if (!c) {
        std::fprintf(stderr, "bdktool: unknown command '%s'\n", argv[1]);
        return Usage();
    }
    // The handler goes in before QApplication is built, so that it also filters messages from the
    // platform's start.
    if (c->Flags & BdkNeedsWidgets) {
        // the offscreen platform's remarks are no news to the tool's user
        qInstallMessageHandler([](QtMsgType AType, const QMessageLogContext &, const QString &AMessage) {
            // Debug messages are dropped whatever their text, other types only when they contain
            // one of the two phrases.
            if (AType == QtDebugMsg || AMessage.contains(QLatin1String("propagateSizeHints")) ||
                AMessage.contains(QLatin1String("XDG_RUNTIME_DIR")))
                return;
            std::fprintf(stderr, "%s\n", qPrintable(AMessage));
        });
        // Must precede the QApplication constructor, which reads the variable. An explicit
        // platform or an available display is left to decide for itself.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        InstallQtScreenService();
        RegisterGuiIdentTables();
        return RunCommand(*c);
    }
    // Commands without the flag need no platform plugin, so a core application is enough.
    QCoreApplication app(argc, argv);
    return RunCommand(*c);
}
