// bdktool dump FILE: lists the datasets, fields, parameters, rows and deltas
// of a table stream.

#include "bdktool.h"

#include "uDABin2DataStreamerDump.h"

#include <QFile>

static int RunDump(const QStringList &args)
{
    if (args.size() != 1)
        return BdkUsageError("dump FILE");
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        BdkErr(QStringLiteral("error: cannot open \"%1\": %2\n").arg(args[0], file.errorString()));
        return 1;
    }
    DumpTableStream(&file, [](const QString &line) { BdkOut(line + QLatin1Char('\n')); });
    return 0;
}

static BdkCommand dumpCmd{"dump", "dump FILE", "print the tables of a table stream", &RunDump};
