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
#include <exception>

namespace {

const char *const Usage = "xml cat [--pieces N] [--mangle] [--formatted] FILE";

int RunXml(const QStringList &args)
{
    if (args.isEmpty() || args[0] != QLatin1String("cat"))
        return BdkUsageError(Usage);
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
                return BdkUsageError(Usage);
        } else if (a == QLatin1String("--mangle")) {
            mangle = true;
        } else if (a == QLatin1String("--formatted")) {
            formatted = true;
        } else if (file.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            file = a;
        } else {
            return BdkUsageError(Usage);
        }
    }
    if (file.isEmpty())
        return BdkUsageError(Usage);
    try {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            BdkErr(QStringLiteral("%1: %2\n").arg(file, in.errorString()));
            return 1;
        }
        std::unique_ptr<TjxXMLDocument> doc = jxXMLInternal::ParseXMLPieces(in, true, true, xeUtf8, pieces);
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly)) {
            BdkErr(QStringLiteral("cannot write to standard output\n"));
            return 1;
        }
        doc->ToStream(out, mangle, formatted);
        out.flush();
        return 0;
    } catch (const std::exception &e) {
        BdkErr(QString::fromUtf8(e.what()) + u'\n');
        return 1;
    }
}

} // namespace

static BdkCommand xmlCmd{"xml", Usage, "parse an XML file and write it back", &RunXml};
