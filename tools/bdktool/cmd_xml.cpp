// bdktool xml cat: parses an XML file as the update thread parses server
// answers (entities decoded, names shared, UTF-8 assumed) and writes the
// document back to standard output.
//
//   xml cat [--pieces N] [--mangle] [--formatted] FILE
//
// --pieces N feeds the parser N bytes at a time instead of 64 KiB.
// Exit codes: 0 done, 1 error (message on standard error), 2 usage.

#include "bdktool.h"

#include "jxXMLParser.h"

#include <QFile>

#include <cstdio>

int RunXml(const QStringList &args)
{
    if (args.isEmpty() || args[0] != QLatin1String("cat"))
        return BdkUsageError();
    qint64 pieces = 65536;
    bool mangle = false;
    bool formatted = false;
    QString file;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--pieces") && i + 1 < args.size()) {
            bool ok = false;
            pieces = args[++i].toLongLong(&ok);
            if (!ok || pieces < 1)
                return BdkUsageError();
        } else if (a == QLatin1String("--mangle")) {
            mangle = true;
        } else if (a == QLatin1String("--formatted")) {
            formatted = true;
        } else if (file.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            file = a;
        } else {
            return BdkUsageError();
        }
    }
    if (file.isEmpty())
        return BdkUsageError();
    QFile in(file);
    if (!BdkOpenForReading(in))
        return 1;
    std::unique_ptr<TjxXMLDocument> doc = jxXMLInternal::ParseXMLPieces(in, true, true, xeUtf8, pieces);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return BdkFail(QStringLiteral("cannot write to standard output"));
    doc->ToStream(out, mangle, formatted);
    out.flush();
    return 0;
}
