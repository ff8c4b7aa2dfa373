// bdktool gen: writes a generated document, a sample or an edge file.

#include "bdktool.h"

#include "BdkGen.h"

namespace {

// Turns the command line into one generated file. The two three-argument forms, --sample and
// --edge, are matched first and return at once; anything else goes through the option loop, which
// fills a TBdkGenOptions for BdkGenerate. The helpers below convert texts to numbers and check
// their ranges, and a false from them ends in the usage message. Nothing is written until the
// whole command line has been accepted.
const char *const GenUsage =
    "gen --type demand|pump [--items N] [--periods P] [--levels L] [--group-levels G] [--versions V] [--demands D] "
    "[--fill F] [--seed S] [--long-comment SIZE] [--long-descr SIZE] OUT | gen --sample demand|pump OUT | gen --edge NAME OUT";

// AValue changes only on success, so a refused text leaves the option as it was. Text that is no
// whole number, or does not fit an int, is refused along with values below AMin.
bool ReadInt(const QString &AText, int AMin, int &AValue)
{
    bool ok = false;
    const int value = AText.toInt(&ok);
    if (!ok || value < AMin)
        return false;
    AValue = value;
    return true;
}

// A number of characters, with an optional K or M (times 1,024 or 1,048,576).
bool ReadSize(QString AText, qint64 &AValue)
{
    qint64 unit = 1;
    if (AText.endsWith(u'K', Qt::CaseInsensitive))
        unit = 1024;
    else if (AText.endsWith(u'M', Qt::CaseInsensitive))
        unit = 1024 * 1024;
    // The suffix has to go before the conversion, since toLongLong accepts digits only and would
    // refuse "2M".
    if (unit > 1)
        AText.chop(1);
    bool ok = false;
    const qint64 value = AText.toLongLong(&ok);
    // The limit is divided by the unit, instead of the value being multiplied first, so the test
    // itself cannot overflow. The largest result is 1,073,741,824: "1024M" passes because 2^30 /
    // 2^20 is 1024, and "1025M" is refused.
    if (!ok || value < 0 || value > (qint64(1) << 30) / unit)
        return false;
    AValue = value * unit;
    return true;
}

} // namespace

int RunGen(const QStringList &args)
{
    // The count must match exactly. With OUT left out, "--sample demand" falls through to the
    // option loop, where --sample is unknown and gives the usage message.
    if (args.size() == 3 && args[0] == QLatin1String("--sample")) {
        if (args[1] != QLatin1String("demand") && args[1] != QLatin1String("pump"))
            return BdkUsageError(GenUsage);
        BdkWriteFile(args[2], BdkGenerateSample(args[1]));
        return 0;
    }
    if (args.size() == 3 && args[0] == QLatin1String("--edge")) {
        if (!BdkEdgeNames().contains(args[1])) {
            return BdkFail(QStringLiteral("unknown edge file \"%1\"; one of: %2")
                               .arg(args[1], BdkEdgeNames().join(QStringLiteral(", "))),
                           2);
        }
        BdkWriteFile(args[2], BdkGenerateEdge(args[1]));
        return 0;
    }

    TBdkGenOptions options;
    // Clearing the type makes --type mandatory: the test after the loop can then tell that none
    // was given.
    options.Type.clear();
    QString out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // OUT may stand before, between or after the options, but a second one is refused.
        if (!arg.startsWith(QLatin1String("--"))) {
            if (!out.isEmpty())
                return BdkUsageError(GenUsage);
            out = arg;
            continue;
        }
        if (i + 1 >= args.size())
            return BdkUsageError(GenUsage);
        // Each option here takes the next argument as its value, whatever it looks like: in
        // "--items --seed" the text "--seed" becomes the item count and fails in ReadInt. A
        // repeated option overwrites the earlier value.
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--type")) {
            ok = value == QLatin1String("demand") || value == QLatin1String("pump");
            options.Type = value;
        } else if (arg == QLatin1String("--items")) {
            ok = ReadInt(value, 0, options.Items);
        } else if (arg == QLatin1String("--periods")) {
            ok = ReadInt(value, 0, options.Periods);
        } else if (arg == QLatin1String("--levels")) {
            ok = ReadInt(value, 0, options.Levels);
        } else if (arg == QLatin1String("--group-levels")) {
            ok = ReadInt(value, 0, options.GroupLevels);
        } else if (arg == QLatin1String("--versions")) {
            ok = ReadInt(value, 1, options.Versions);
        } else if (arg == QLatin1String("--demands")) {
            ok = ReadInt(value, 1, options.Demands);
        } else if (arg == QLatin1String("--fill")) {
            options.Fill = value.toDouble(&ok);
            // Both ends are allowed, and a NaN fails the comparisons, so it is refused too.
            ok = ok && options.Fill >= 0 && options.Fill <= 1;
        } else if (arg == QLatin1String("--long-comment")) {
            ok = ReadSize(value, options.LongComment);
        } else if (arg == QLatin1String("--long-descr")) {
            ok = ReadSize(value, options.LongDescr);
        } else if (arg == QLatin1String("--seed")) {
            options.Seed = value.toULongLong(&ok);
        } else {
            ok = false;
        }
        if (!ok)
            return BdkUsageError(GenUsage);
    }
    if (options.Type.isEmpty() || out.isEmpty())
        return BdkUsageError(GenUsage);
    BdkWriteFile(out, BdkGenerate(options));
    return 0;
}
