// The settings file component: a whole settings file in memory, loaded when
// its owner is set up and saved through a temporary file when it goes.

#include "jxClassesIniFile.h"

#include "RtlFileErrors.h"
#include "RtlFileReplacement.h"
#include "RtlSysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtDebug>

#include <cerrno>

namespace {

QMutex exeNameLock;
QString exeNameOverride;

// The message of a settings file that cannot be read.
QString CannotRead(const QString &AFileName, const QString &AReason)
{
    return QStringLiteral("Soubor \"%1\" nelze načíst: %2.").arg(QDir::toNativeSeparators(AFileName), AReason);
}

} // namespace

QString JxExeFileName()
{
    {
        QMutexLocker locker(&exeNameLock);
        if (!exeNameOverride.isEmpty())
            return exeNameOverride;
    }
    return QCoreApplication::applicationFilePath();
}

void JxSetExeFileName(const QString &fileName)
{
    QMutexLocker locker(&exeNameLock);
    exeNameOverride = fileName;
}

QString JxChangeFileExt(const QString &fileName, const QString &extension)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot > slash)
        return fileName.left(dot) + extension;
    return fileName + extension;
}

// ---------------------------------------------------------------------------

TJxMemIniFile::TJxMemIniFile(QObject *AOwner) : QObject(AOwner), FIniFile(std::make_unique<TMemIniFile>()) {}

TJxMemIniFile::~TJxMemIniFile()
{
    if (!FAutoSave)
        return;
    try {
        const QString target = ResolveFileName(FFileName);
        if (!target.isEmpty() && !FUnreadableFile.isEmpty() && QFileInfo(target).absoluteFilePath() == FUnreadableFile) {
            qWarning().noquote() << "TJxMemIniFile: not saving over" << FUnreadableFile
                                 << "because it could not be read";
            return;
        }
        SaveToFile(target);
    } catch (const std::exception &e) {
        qWarning().noquote() << "TJxMemIniFile:" << QString::fromUtf8(e.what());
    }
}

QString TJxMemIniFile::ResolveFileName(const QString &AFileName)
{
    if (!AFileName.isEmpty())
        return AFileName;
    QString name = FAutoName ? JxChangeFileExt(JxExeFileName(), QStringLiteral(".ini")) : FFileName;
    if (OnGetFileName)
        OnGetFileName(this, name);
    return name;
}

void TJxMemIniFile::loaded()
{
    FLoading = false;
    if (FStoreItems && !FItems.isEmpty())
        FIniFile->SetStrings(FItems);
    FItems.clear();
    if (FAutoLoad)
        LoadFromFile();
}

void TJxMemIniFile::LoadFromFile(const QString &AFileName)
{
    const QString name = ResolveFileName(AFileName);
    if (name.isEmpty())
        return;
    const QFileInfo info(name);
    if (!info.exists())
        return;
    const QString fullName = info.absoluteFilePath();
    const auto refuse = [&](const QString &AReason, int ACode) {
        FUnreadableFile = fullName;
        throw EFileError(CannotRead(fullName, AReason), fullName, AReason, ACode);
    };
    if (info.isDir())
        refuse(SysErrorReason(EISDIR), EISDIR);
    // A file larger than any settings file is not read at all.
    if (info.size() > MaxFileSize)
        refuse(QStringLiteral("soubor je větší než %1 MiB").arg(MaxFileSize >> 20), 0);

    // The file is read into a file of its own, which takes the place of the
    // content only when all of it could be read; its text is held once (UTF-8
    // as it is, other text decoded into UTF-8 a piece at a time).
    QFile file(fullName);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int code = errno != 0 ? errno : EIO;
        refuse(SysErrorReason(code), code);
    }
    TMemIniFile loaded;
    TIniEncoding encoding = TIniEncoding::Utf8;
    errno = 0;
    try {
        loaded.Load(&file, encoding);
    } catch (const EStreamError &e) {
        refuse(e.Message(), 0);
    }
    if (file.error() != QFileDevice::NoError) {
        const int code = errno != 0 ? errno : EIO;
        refuse(SysErrorReason(code), code);
    }
    *FIniFile = std::move(loaded);
    FIniFile->SetEncoding(encoding);
    FItems.clear();
    if (FUnreadableFile == fullName)
        FUnreadableFile.clear();
}

void TJxMemIniFile::SaveToFile(const QString &AFileName)
{
    const QString name = ResolveFileName(AFileName);
    if (name.isEmpty())
        return;
    const QFileInfo info(name);
    const QString fullName = info.absoluteFilePath();

    errno = 0;
    if (!QDir().mkpath(info.absolutePath())) {
        const int code = errno;
        const QString reason = code != 0 ? SysErrorReason(code)
                                         : QStringLiteral("složku %1 nelze vytvořit")
                                               .arg(QDir::toNativeSeparators(info.absolutePath()));
        throw EFileError(TFileReplacement::FailureMessage(fullName, reason), fullName, reason, code);
    }
    // Written a line at a time (the whole text is never made) into the
    // file's replacement, which takes the file's place only when all of it
    // is on the disk.
    TFileReplacement file(fullName);
    TIniEncoding encoding = FIniFile->Encoding();
    errno = 0;
    if (!FIniFile->WriteText(file.Device(), encoding))
        file.RaiseWriteError(errno);
    file.Commit();
    FIniFile->SetEncoding(encoding);
    FItems.clear();
}

QStringList TJxMemIniFile::GetItems() const
{
    return FLoading ? FItems : FIniFile->GetStrings();
}

void TJxMemIniFile::SetItems(const QStringList &Value)
{
    if (FLoading) {
        FItems = Value;
        return;
    }
    FIniFile->SetStrings(Value);
    FItems.clear();
}
