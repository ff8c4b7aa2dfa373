// The settings file component: a whole settings file in memory, loaded when
// its owner is set up and saved through a temporary file when it goes.

#include "jxClassesIniFile.h"

#include "jxClassesStreams.h"
#include "RtlSysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QtDebug>

#include <cerrno>

namespace {

QMutex exeNameLock;
QString exeNameOverride;

QString ErrorReason(int code, const QString &fallback)
{
    return code != 0 ? JxSysErrorMessage(code) : fallback;
}

[[noreturn]] void RaiseFileError(const char *format, const QString &fileName, int code, const QString &fallback)
{
    throw EJxStreamError(Format(QString::fromLatin1(format), fileName, ErrorReason(code, fallback)), code);
}

const char *const SCannotOpenFile = "Cannot open file \"%s\". %s";
const char *const SCannotCreateFile = "Cannot create file \"%s\". %s";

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

    // The file is read into a file of its own, which takes the place of the
    // content only when all of it could be read; its text is held once (UTF-8
    // as its sections, other text decoded into them a piece at a time).
    QFile file(fullName);
    errno = 0;
    bool ok = !info.isDir() && file.open(QIODevice::ReadOnly);
    int code = info.isDir() ? EISDIR : errno;
    TMemIniFile loaded;
    TIniEncoding encoding = TIniEncoding::Utf8;
    if (ok) {
        errno = 0;
        loaded.Load(&file, encoding);
        ok = file.error() == QFileDevice::NoError;
        code = errno;
    }
    if (!ok) {
        FUnreadableFile = fullName;
        RaiseFileError(SCannotOpenFile, fullName, code, file.errorString());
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
    if (!QDir().mkpath(info.absolutePath()))
        RaiseFileError(SCannotCreateFile, fullName, errno, QString());

    QSaveFile file(fullName);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        RaiseFileError(SCannotCreateFile, fullName, errno, file.errorString());
    // Written a line at a time: the whole text is never made.
    TIniEncoding encoding = FIniFile->Encoding();
    errno = 0;
    if (!FIniFile->WriteText(&file, encoding)) {
        const int code = errno;
        file.cancelWriting();
        RaiseFileError(SCannotCreateFile, fullName, code, file.errorString());
    }
    errno = 0;
    if (!file.commit())
        RaiseFileError(SCannotCreateFile, fullName, errno, file.errorString());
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
