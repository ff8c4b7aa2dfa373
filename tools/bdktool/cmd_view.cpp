// bdktool view FILE: opens a document as the main window does and prints
// its flat view.

#include "bdktool.h"

#include "BdkGen.h"

#include "asBildora.dmBDX.h"

int RunView(const QStringList &args)
{
    if (args.size() != 1)
        return BdkUsageError();
    RegisterBDXDocumentClasses();
    std::unique_ptr<TdtmBDX> module = BdkOpenDocument(args[0]);
    BdkPrintView(*module, [](const QString &line) { BdkOut(line + QLatin1Char('\n')); });
    return 0;
}
