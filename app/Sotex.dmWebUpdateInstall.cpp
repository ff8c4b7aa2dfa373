// Installing a downloaded update: three processes one after the other.
//
//  1. The running (old) program writes the verified set into a new private
//     download folder and starts the downloaded program with "-install".
//  2. The downloaded program replaces the program file in the program folder
//     (retrying while the old program still closes), copies the listed side
//     files and starts the installed program with "-cleanup".
//  3. The installed program deletes the download folder.
//
// Each step acts only on what it can check: a download folder is a private
// folder of the user directly in the temporary folder that carries a manifest
// signed under the build's key, and the files installed are the bytes that
// were checked against that manifest (sizes and SHA-256), read once.

#include "Sotex.dmWebUpdate.h"

#include "OsDownloadFolder.h"
#include "jxUtils.h"
#include "jxUtilsHttp.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

const QString SDownloadPrefix = QStringLiteral("off");
constexpr int kInstallAttempts = 151;
constexpr int kCleanupPasses = 300;
constexpr int kRetryPauseMs = 200;
constexpr qint64 kMaxManifestSize = 1024 * 1024;
constexpr qint64 kMaxSignatureSize = 1024; // a real one has 64 bytes
constexpr int kProgramMode = 0755;
constexpr int kSideFileMode = 0644;

QString WithSlash(const QString &APath)
{
    return APath.endsWith(QLatin1Char('/')) ? APath : APath + QLatin1Char('/');
}

QString WithoutSlash(QString APath)
{
    while (APath.size() > 1 && APath.endsWith(QLatin1Char('/')))
        APath.chop(1);
    return APath;
}

// The manifest and its signature in AFolder, read once: both regular files
// within their limits, the manifest signed under APublicKey and well formed.
bool ReadSignedManifest(const QString &AFolder, const QString &APublicKey, QByteArray &AText, QByteArray &ASignature,
                        TUpdateManifest &AManifest)
{
    const QString folder = WithSlash(AFolder);
    return OsReadRegularFile(folder + QString::fromUtf16(WebUpdateManifestName), kMaxManifestSize, AText)
           && OsReadRegularFile(folder + QString::fromUtf16(WebUpdateSignatureName), kMaxSignatureSize, ASignature)
           && TUpdateManifest::ParseSigned(AText, ASignature, APublicKey, AManifest);
}

// The set in AFolder, read once into AFiles and checked as on download
// (VerifyUpdateSet): every entry a regular file, exactly the manifest's files
// plus the manifest and its signature, signed under APublicKey, each file
// with its listed size and SHA-256, the program among them. AFiles holds the
// very bytes that were checked: they, not the files, are what gets installed,
// so a file changed after this check changes nothing.
bool ReadVerifiedSet(const QString &AFolder, const QString &AProgramName, const QString &APublicKey,
                     TUpdateFileItems &AFiles, TUpdateManifest &AManifest)
{
    AFiles.clear();
    const QString folder = WithSlash(AFolder);
    QByteArray text, signature;
    if (!ReadSignedManifest(folder, APublicKey, text, signature, AManifest))
        return false;
    // The listing first: no large read for a folder that cannot match.
    QSet<QString> expected{QString::fromUtf16(WebUpdateManifestName), QString::fromUtf16(WebUpdateSignatureName)};
    for (const TUpdateManifest::TEntry &e : AManifest.Entries)
        expected.insert(e.Name);
    const QStringList present =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (QSet<QString>(present.begin(), present.end()) != expected)
        return false;
    auto add = [&AFiles](const QString &AName, QByteArray AData) {
        TUpdateFileItem item;
        item.Name = AName;
        item.Size = AData.size();
        item.Data = std::move(AData);
        AFiles.push_back(std::move(item));
    };
    for (const TUpdateManifest::TEntry &e : AManifest.Entries) {
        QByteArray data;
        if (!OsReadRegularFile(folder + e.Name, e.Size, data))
            return false;
        add(e.Name, std::move(data));
    }
    add(QString::fromUtf16(WebUpdateManifestName), text);
    add(QString::fromUtf16(WebUpdateSignatureName), signature);
    return TdtmWebUpdate::VerifyUpdateSet(AFiles, AManifest.Version, AProgramName, APublicKey);
}

const QByteArray &DataOf(const TUpdateFileItems &AFiles, const QString &AName)
{
    for (const TUpdateFileItem &f : AFiles)
        if (f.Name == AName)
            return f.Data;
    static const QByteArray none;
    return none;
}

} // namespace

QStringList TdtmWebUpdate::InstallArguments(const QString &AProgramDir, bool ARestart, const QString &AFile)
{
    QStringList args{QStringLiteral("-install"), WithSlash(AProgramDir)};
    if (ARestart)
        args << QStringLiteral("-restart");
    if (!AFile.isEmpty())
        args << AFile;
    return args;
}

QStringList TdtmWebUpdate::CleanupArguments(const QString &ADownloadDir, bool ARestart, const QString &AFile)
{
    QStringList args{QStringLiteral("-cleanup"), WithSlash(ADownloadDir)};
    if (ARestart) {
        args << QStringLiteral("-restart");
        if (!AFile.isEmpty())
            args << AFile;
    }
    return args;
}

bool TdtmWebUpdate::IsDownloadFolder(const QString &APath, const TWebUpdateSettings &ASettings)
{
    return OsIsPrivateFolderIn(APath, ASettings.TemporaryFolder(), SDownloadPrefix);
}

bool TdtmWebUpdate::IsInstallTarget(const QString &APath, const TWebUpdateSettings &ASettings)
{
    return !APath.isEmpty() && OsIsRealDirectory(APath) && OsIsRegularFile(WithSlash(APath) + ASettings.ProgramName());
}

void TdtmWebUpdate::DoUpdate(bool ARestart, const QString &ACurrentFile)
{
    if (!FUpdateThread || FUpdateThread->Running())
        return;
    StartUpdateInstaller(*FUpdateThread, ARestart, ACurrentFile);
    FUpdateThread.reset();
}

bool TdtmWebUpdate::StartUpdateInstaller(const TUpdateThread &AThread, bool ARestart, const QString &ACurrentFile)
{
    const TUpdateFileItems &files = AThread.Files();
    if (AThread.UpdateVersion().isEmpty() || files.empty())
        return false;
    const QString programName = FSettings.ProgramName();
    if (!VerifyUpdateSet(files, AThread.UpdateVersion(), programName, FSettings.PublicKey))
        return false;
    const QString folder = OsCreatePrivateFolder(FSettings.TemporaryFolder(), SDownloadPrefix);
    try {
        for (const TUpdateFileItem &f : files) {
            const QString name = folder + QLatin1Char('/') + f.Name;
            OsWriteNewFile(name, f.Data, f.Name == programName ? 0755 : 0644);
            if (f.Date != 0)
                OsSetFileTime(name, DateTimeToQDateTime(f.Date));
        }
    } catch (...) {
        DeleteDirectory(folder);
        throw;
    }
    if (!FSettings.ProcessLauncher().StartDetached(
            folder + QLatin1Char('/') + programName,
            InstallArguments(FSettings.ProgramFolder(), ARestart, ACurrentFile))) {
        DeleteDirectory(folder);
        return false;
    }
    return true;
}

bool TdtmWebUpdate::InstallUpdate(const QString &ADestPath, bool ARestart, const QString &ACurrentFile,
                                  const TWebUpdateSettings &ASettings)
{
    const QString source = ASettings.ProgramFolder();
    const QString programName = ASettings.ProgramName();
    TUpdateFileItems files;
    TUpdateManifest manifest;
    if (!IsDownloadFolder(source, ASettings) || !IsInstallTarget(ADestPath, ASettings)
        || QFileInfo(ADestPath).canonicalFilePath() == QFileInfo(source).canonicalFilePath()
        || !ReadVerifiedSet(source, programName, ASettings.PublicKey, files, manifest))
        return false;
    const QString to = WithSlash(ADestPath);
    IOsProcessLauncher &launcher = ASettings.ProcessLauncher();

    // The old program may still be closing and holding its file.
    const QByteArray &program = DataOf(files, programName);
    bool replaced = false;
    for (int attempt = 0; attempt < kInstallAttempts && !replaced; ++attempt) {
        ASettings.Sleep(kRetryPauseMs);
        replaced = ASettings.Write(to + programName, program, kProgramMode);
    }
    if (!replaced) {
        // Nothing was installed: no side file may land next to the old program.
        DeleteDirectory(source);
        if (ARestart)
            launcher.StartDetached(to + programName, ACurrentFile.isEmpty() ? QStringList() : QStringList{ACurrentFile});
        return false;
    }
    const QString settingsFile = programName + QStringLiteral(".ini");
    for (const TUpdateManifest::TEntry &e : manifest.Entries) {
        if (e.Name.compare(programName, Qt::CaseInsensitive) == 0
            || e.Name.compare(settingsFile, Qt::CaseInsensitive) == 0)
            continue;
        ASettings.Write(to + e.Name, DataOf(files, e.Name), kSideFileMode); // one that cannot be written is skipped
    }
    launcher.StartDetached(to + programName, CleanupArguments(source, ARestart, ACurrentFile));
    return true;
}

bool TdtmWebUpdate::InstallCleanup(const QString &ASourcePath, const TWebUpdateSettings &ASettings)
{
    // Only a folder that carries a set signed for this program is one of ours.
    QByteArray text, signature;
    TUpdateManifest manifest;
    if (!IsDownloadFolder(ASourcePath, ASettings)
        || !ReadSignedManifest(ASourcePath, ASettings.PublicKey, text, signature, manifest))
        return false;
    const QString folder = WithoutSlash(ASourcePath);
    for (int pass = 0; pass < kCleanupPasses && OsIsRealDirectory(folder); ++pass) {
        ASettings.Sleep(kRetryPauseMs);
        DeleteDirectory(folder);
    }
    return !OsIsRealDirectory(folder);
}
