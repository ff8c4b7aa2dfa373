// The reasons a file operation fails, worded for the user.

#include "RtlFileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A relative name is resolved against the current directory, and the file itself need not exist.
QString NativeFolder(const QString &AFileName)
{
    return QDir::toNativeSeparators(QFileInfo(AFileName).absolutePath());
}

QString NoRightToWrite(const QString &AFolder)
{
    return QStringLiteral("nemáte oprávnění zapisovat do složky %1").arg(AFolder);
}

// One write bit for the owner, the group or others is enough: 0464 passes, 0444 does not. Only the
// mode is read, so the answer is the same for every process; whether this process may write is
// left to access().
bool GrantsWriting(const struct stat &AStat)
{
    return (AStat.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

QString SysErrorReason(int AErrno)
{
    switch (AErrno) {
    case ENOSPC:
        return QStringLiteral("na disku není dost místa");
#ifdef EDQUOT
    // Not every platform defines EDQUOT, hence the guard.
    case EDQUOT:
        return QStringLiteral("byla překročena kvóta disku");
#endif
    case EROFS:
        return QStringLiteral("disk je určen jen pro čtení");
    case EACCES:
    case EPERM:
        return QStringLiteral("přístup byl odepřen");
    case EFBIG:
        return QStringLiteral("soubor je příliš velký");
    case EIO:
        return QStringLiteral("chyba při čtení nebo zápisu na disk");
    case ENOENT:
        return QStringLiteral("soubor nebo složka neexistuje");
    case ENOTDIR:
        return QStringLiteral("část cesty není složka");
    case EISDIR:
        return QStringLiteral("je to složka");
    case ENAMETOOLONG:
        return QStringLiteral("název souboru je příliš dlouhý");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("je otevřeno příliš mnoho souborů");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("soubor právě používá jiný program");
    case EEXIST:
        return QStringLiteral("soubor již existuje");
    case ELOOP:
        return QStringLiteral("příliš mnoho symbolických odkazů v cestě");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("zařízení není dostupné");
    case EXDEV:
        return QStringLiteral("soubor nelze přesunout na jiný disk");
    case ENOMEM:
        return QStringLiteral("není dost paměti");
    default:
        break;
    }
    // This strerror_r returns the text's address, which need not be buf, so the returned pointer
    // is read and not the buffer.
    char buf[256];
    // the system's own words, in brackets after ours
    return QStringLiteral("chyba systému (%1)").arg(QString::fromLocal8Bit(strerror_r(AErrno, buf, sizeof buf)));
}

QString FileWriteReason(const QString &AFileName, int AErrno, const QString &AFallback)
{
    if (AErrno == EACCES || AErrno == EPERM) {
        // refused by the folder, the usual case: name it
        const QFileInfo file(AFileName);
        const QString folder = file.absolutePath();
        // A read-only file is ruled out first, so that the folder is not blamed for it. Adding an
        // entry to a folder takes both write and search rights, hence W_OK with X_OK. When the
        // folder is not the cause, the code is worded below.
        if (!FileIsReadOnly(AFileName) && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
            return NoRightToWrite(QDir::toNativeSeparators(folder));
    }
    // AFallback and the checks below serve only a caller without an error code.
    if (AErrno != 0)
        return SysErrorReason(AErrno);
    const QFileInfo file(AFileName);
    if (FileIsReadOnly(AFileName) || (file.exists() && !file.isDir() && !file.isWritable()))
        return QStringLiteral("soubor je jen pro čtení");
    const QFileInfo folder(file.absolutePath());
    const QString folderName = QDir::toNativeSeparators(folder.absoluteFilePath());
    if (!folder.isDir())
        return QStringLiteral("složka %1 neexistuje").arg(folderName);
    // The folder's rights matter only for a file yet to be created; one that exists has been
    // judged above.
    if (!file.exists() && !folder.isWritable())
        return NoRightToWrite(folderName);
    return AFallback;
}

bool FileIsReadOnly(const QString &AFileName)
{
    // A missing file and a folder both give false, so callers must test for those themselves.
    const QFileInfo file(AFileName);
    return file.exists() && !file.isDir() &&
           !(file.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

QString FileReplaceRefusal(const QString &AFileName)
{
    if (AFileName.isEmpty())
        return QStringLiteral("chybí název souboru");
    const QByteArray name = QFile::encodeName(AFileName);
    struct stat st {};
    // stat follows links, so the type and mode tested here are those of the file a link leads to.
    if (::stat(name.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return SysErrorReason(EISDIR);
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("není to obyčejný soubor");
        // The mode is tested beside access() because a privileged process passes access() even on
        // a 0444 file.
        if (!GrantsWriting(st) || ::access(name.constData(), W_OK) != 0)
            return QStringLiteral("soubor je jen pro čtení");
    } else if (errno == ENOTDIR) {
        // A part of the path is a file: for /a/b.txt/c the message names /a/b.txt as the missing
        // folder.
        return QStringLiteral("složka %1 neexistuje").arg(NativeFolder(AFileName));
    } else if (errno != ENOENT) {
        // ENOENT alone goes on, since a new file is allowed and its folder decides.
        return SysErrorReason(errno);
    }
    // The new file is made in the folder of the file the name leads to.
    const QFileInfo link(AFileName);
    // A dangling link has no canonical path, so its own name is kept and its own folder is
    // checked.
    const QString target = link.isSymLink() && link.exists() ? link.canonicalFilePath() : AFileName;
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    struct stat dir {};
    if (::stat(folderName.constData(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        return QStringLiteral("složka %1 neexistuje").arg(QDir::toNativeSeparators(folder));
    if (!GrantsWriting(dir) || ::access(folderName.constData(), W_OK | X_OK) != 0)
        return NoRightToWrite(QDir::toNativeSeparators(folder));
    return QString();
}

QString DeviceWriteReason(const QFileDevice &AFile, int AErrno)
{
    if (AErrno != 0)
        return SysErrorReason(AErrno);
    // Without a code, the device's own error state is the only clue left.
    if (AFile.error() == QFileDevice::ResourceError)
        return SysErrorReason(ENOSPC);
    return QStringLiteral("zápis na disk se nezdařil");
}
