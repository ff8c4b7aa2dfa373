// bdktool: entry point and command table.

#include "bdktool.h"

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

BdkCommand::BdkCommand(const char *name, const char *usage, const char *summary, BdkCommandFn run)
    : Name(name), Usage(usage), Summary(summary), Run(run)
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(BDK_VERSION));
    const QStringList all = QCoreApplication::arguments();
    if (all.size() < 2)
        return Usage();
    const QString name = all[1];
    for (const BdkCommand *c : Commands()) {
        if (name == QLatin1String(c->Name)) {
            try {
                return c->Run(all.mid(2));
            } catch (const std::exception &e) {
                std::fprintf(stderr, "error: %s\n", e.what());
                return 1;
            }
        }
    }
    std::fprintf(stderr, "bdktool: unknown command '%s'\n", qPrintable(name));
    return Usage();
}
