// bdktool resave IN OUT: opens a document as the main window does and saves
// it as a changed document (one more change record).

#include "bdktool.h"

#include "BdkGen.h"

#include "asBildora.dmBDX.h"

int RunResave(const QStringList &args)
{
    if (args.size() != 2)
        return BdkUsageError();
    RegisterBDXDocumentClasses();
    BdkResave(args[0], args[1]);
    return 0;
}
