// bdktool: entry point and command table.

#include "bdktool.h"

#include "GuiScreen.h"
#include "jxGuiStartup.h"

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace {

std::vector<const BdkCommand *> &Commands()
{
    static std::vector<const BdkCommand *> list;
    return list;
}

int Usage()
{
    auto cmds = Commands();
    std::sort(cmds.begin(), cmds.end(), [](auto a, auto b) { return std::strcmp(a->Name, b->Name) < 0; });
    std::fprintf(stderr, "usage: bdktool COMMAND [ARGS...]\n\ncommands:\n");
    for (const BdkCommand *c : cmds)
        std::fprintf(stderr, "  %-40s %s\n", c->Usage, c->Summary);
    return 2;
}

} // namespace

BdkCommand::BdkCommand(const char *name, const char *usage, const char *summary, BdkCommandFn run,
                       BdkCommandFlags flags)
    : Name(name), Usage(usage), Summary(summary), Run(run), Flags(flags)
{
    Commands().push_back(this);
}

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

static int RunVersion(const QStringList &)
{
    BdkOut(QStringLiteral("%1\n").arg(QCoreApplication::applicationVersion()));
    return 0;
}
static BdkCommand versionCmd{"version", "version", "print the program version", &RunVersion};

static const BdkCommand *FindCommand(const char *name)
{
    for (const BdkCommand *c : Commands())
        if (std::strcmp(name, c->Name) == 0)
            return c;
    return nullptr;
}

static int RunCommand(const BdkCommand *c)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(BDK_VERSION));
    try {
        return c->Run(QCoreApplication::arguments().mid(2));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage();
    const BdkCommand *c = FindCommand(argv[1]);
    if (!c) {
        std::fprintf(stderr, "bdktool: unknown command '%s'\n", argv[1]);
        return Usage();
    }
    if (c->Flags & BdkNeedsWidgets) {
        // the offscreen platform's remarks are no news to the tool's user
        qInstallMessageHandler([](QtMsgType AType, const QMessageLogContext &, const QString &AMessage) {
            if (AType == QtDebugMsg || AMessage.contains(QLatin1String("propagateSizeHints")) ||
                AMessage.contains(QLatin1String("XDG_RUNTIME_DIR")))
                return;
            std::fprintf(stderr, "%s\n", qPrintable(AMessage));
        });
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        InstallQtScreenService();
        RegisterGuiIdentTables();
        return RunCommand(c);
    }
    QCoreApplication app(argc, argv);
    return RunCommand(c);
}
