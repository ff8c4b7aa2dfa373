#include "bdSotexStartup.h"

#include "Sotex.dmWebUpdate.h"
#include "jxClassesIniFile.h"
#include "jxUtils.h"

#include <QDir>
#include <QFileInfo>

bool SameSwitch(const QString &AArgument, const char *ASwitch)
{
    const QByteArray word(ASwitch);
    if (AArgument.size() != word.size())
        return false;
    for (int i = 0; i < word.size(); ++i) {
        const char16_t c = AArgument.at(i).unicode();
        if (c > 0x7F)
            return false;
        char a = char(c), b = word.at(i);
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

bool IsShellSwitch(const QString &AArgument)
{
    return SameSwitch(AArgument, "-shell") || SameSwitch(AArgument, "/shell");
}

QString ExistingRegularFile(const QString &APath)
{
    if (APath.isEmpty() || APath.contains(QChar(0)))
        return QString();
    const QFileInfo info(APath);
    // QFileInfo follows links: the target must be a regular file (no FIFO,
    // device or folder, which would block or never end a read)
    if (!info.exists() || !info.isFile())
        return QString();
    return info.absoluteFilePath();
}

TStartupCommandLine ReadCommandLine(const QStringList &AArguments, const TStartupEnvironment &AEnvironment)
{
    TStartupCommandLine result;
    const auto isDownloadFolder = AEnvironment.IsDownloadFolder
                                      ? AEnvironment.IsDownloadFolder
                                      : [](const QString &APath) { return TdtmWebUpdate::IsDownloadFolder(APath); };
    const auto isInstallTarget = AEnvironment.IsInstallTarget
                                     ? AEnvironment.IsInstallTarget
                                     : [](const QString &APath) { return TdtmWebUpdate::IsInstallTarget(APath); };
    const QString executable = AEnvironment.ExecutablePath.isEmpty() ? JxExeFileName() : AEnvironment.ExecutablePath;
    const int count = int(AArguments.size()) - 1; // arguments after the program
    auto arg = [&](int AIndex) { return AIndex <= count ? AArguments.at(AIndex) : QString(); };

    for (int i = 1; i <= count; ++i)
        result.Shell = result.Shell || IsShellSwitch(AArguments.at(i));
    result.StartUpdateThread = !(count >= 1 && SameSwitch(arg(1), "-cleanup"));

    // the install road: from a download folder, into a folder that holds the program
    if (count >= 2 && SameSwitch(arg(1), "-install")) {
        const QString ownFolder = QFileInfo(executable).absolutePath();
        if (isDownloadFolder(ownFolder) && isInstallTarget(arg(2))) {
            result.Road = TStartupCommandLine::rdInstall;
            result.Folder = arg(2);
            result.Restart = count >= 3 && SameSwitch(arg(3), "-restart");
            result.File = count >= 4 ? arg(4) : QString();
            return result;
        }
    }
    // the clean-up road: only a download folder
    if (count >= 2 && SameSwitch(arg(1), "-cleanup") && isDownloadFolder(arg(2))) {
        result.Folder = arg(2);
        if (count >= 3 && SameSwitch(arg(3), "-restart")) {
            result.Road = TStartupCommandLine::rdCleanupRestart;
            if (count >= 4)
                result.AutoOpenFile = ExistingRegularFile(arg(4));
        } else {
            result.Road = TStartupCommandLine::rdCleanup;
        }
        return result;
    }
    // the plain road: argument 1 names a file
    if (count >= 1)
        result.AutoOpenFile = ExistingRegularFile(arg(1));
    return result;
}
