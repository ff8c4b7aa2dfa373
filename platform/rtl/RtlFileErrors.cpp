// The reasons a file operation fails, worded for the user.

#include "RtlFileErrors.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

QString SysErrorReason(int AErrno)
{
    switch (AErrno) {
    case ENOSPC:
        return QStringLiteral("na disku není dost místa");
#ifdef EDQUOT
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
    default:
        break;
    }
    char buf[256];
    return QString::fromLocal8Bit(strerror_r(AErrno, buf, sizeof buf));
}

QString FileWriteReason(const QString &AFileName, int AErrno, const QString &AFallback)
{
    if (AErrno != 0)
        return SysErrorReason(AErrno);
    const QFileInfo file(AFileName);
    if (FileIsReadOnly(AFileName) || (file.exists() && !file.isDir() && !file.isWritable()))
        return QStringLiteral("soubor je jen pro čtení");
    const QFileInfo folder(file.absolutePath());
    const QString folderName = QDir::toNativeSeparators(folder.absoluteFilePath());
    if (!folder.isDir())
        return QStringLiteral("složka %1 neexistuje").arg(folderName);
    if (!file.exists() && !folder.isWritable())
        return QStringLiteral("do složky %1 nelze zapisovat").arg(folderName);
    return AFallback;
}

bool FileIsReadOnly(const QString &AFileName)
{
    const QFileInfo file(AFileName);
    return file.exists() && !file.isDir() &&
           !(file.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}
