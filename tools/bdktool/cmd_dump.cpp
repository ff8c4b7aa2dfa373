// bdktool dump FILE: lists the datasets, fields, parameters, rows and deltas
// of a table stream.

#include "bdktool.h"

#include "uDABin2DataStreamerDump.h"

#include <QFile>

int RunDump(const QStringList &args)
{
    if (args.size() != 1)
        return BdkUsageError();
    QFile file(args[0]);
    if (!BdkOpenForReading(file))
        return 1;
    DumpTableStream(&file, [](const QString &line) { BdkOut(line + QLatin1Char('\n')); });
    return 0;
}
