#include "OsProcess.h"

#include <QProcess>

bool TOsProcessLauncher::StartDetached(const QString &AProgram, const QStringList &AArguments)
{
    return QProcess::startDetached(AProgram, AArguments);
}
