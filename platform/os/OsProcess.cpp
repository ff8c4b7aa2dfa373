// Starting another program without waiting for it, with an argument list and
// never through a shell.

#include "OsProcess.h"

#include <QProcess>

bool TOsProcessLauncher::StartDetached(const QString &AProgram, const QStringList &AArguments)
{
    return QProcess::startDetached(AProgram, AArguments);
}
