// Replacing a file through a temporary file beside it: written, flushed,
// checked, synced, then renamed over the target. The temporary file has no
// name while it is written (O_TMPFILE), so a process killed midway leaves
// nothing behind; it is linked under a hidden name only for the rename.
// Where the file system or /proc cannot do that, it is a hidden named file
// from the start.

#include "RtlFileReplacement.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The temporary file: a write that the file takes only in part, or not at
// all, is remembered with its error code (the file device forgets a failed
// write at the next one, and a short write is no error to it).
class TFileReplacement::TDevice : public QFile {
public:
    bool Failed() const { return FFailed; }
    int FailedErrno() const { return FErrno; }

protected:
    qint64 writeData(const char *AData, qint64 ALength) override
    {
        errno = 0;
        const qint64 written = QFile::writeData(AData, ALength);
        if (written != ALength && !FFailed) {
            FFailed = true;
            FErrno = errno;
        }
        return written;
    }

private:
    bool FFailed = false;
    int FErrno = 0;
};

TFileReplacement::TFileReplacement(const QString &AFileName) : FFileName(AFileName), FTargetPath(AFileName)
{
    const QString refusal = FileReplaceRefusal(AFileName);
    if (!refusal.isEmpty())
        Raise(refusal, 0);
    const QFileInfo link(AFileName);
    if (link.isSymLink() && link.exists())
        FTargetPath = link.canonicalFilePath();
    const QByteArray target = QFile::encodeName(FTargetPath);
    FFolder = QFileInfo(FTargetPath).absolutePath();
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;

    int fd = -1;
    // an unnamed file in the target's folder, reachable by name through /proc
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd = ::open(QFile::encodeName(FFolder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0)
            FTemporaryPath = QStringLiteral("/proc/self/fd/%1").arg(fd);
    }
    // else a named one, whose creation also tells why the folder takes no file
    if (fd < 0)
        fd = CreateHiddenFile(FTemporaryPath);
    else
        FUnnamed = true;
    if (exists)
        (void)::fchmod(fd, st.st_mode & 07777);
    FFile = std::make_unique<TDevice>();
    if (!FFile->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const int error = errno;
        ::close(fd);
        RaiseWriteError(error);
    }
}

QString TFileReplacement::HiddenName() const
{
    return QStringLiteral("%1/.%2.%3.tmp")
        .arg(FFolder, QFileInfo(FTargetPath).fileName().left(64))
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

int TFileReplacement::CreateHiddenFile(QString &APath)
{
    // a hidden name beside the target, created exclusively
    for (int attempt = 0;; ++attempt) {
        APath = HiddenName();
        const int fd = ::open(QFile::encodeName(APath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST || attempt >= 100) {
            const int error = errno;
            const QString temporary = APath;
            APath.clear();
            Raise(FileWriteReason(temporary, error, QString()), error);
        }
    }
}

TFileReplacement::~TFileReplacement()
{
    Cancel();
}

QFile *TFileReplacement::Device() const noexcept
{
    return FFile.get();
}

void TFileReplacement::Cancel() noexcept
{
    if (FCommitted)
        return;
    FFile.reset();
    if (!FTemporaryPath.isEmpty() && !FUnnamed)
        ::unlink(QFile::encodeName(FTemporaryPath).constData());
    FTemporaryPath.clear();
}

QString TFileReplacement::FailureMessage(const QString &AFileName, const QString &AReason)
{
    return QStringLiteral("Soubor \"%1\" nelze uložit: %2.").arg(QDir::toNativeSeparators(AFileName), AReason);
}

void TFileReplacement::Raise(const QString &AReason, int AErrno)
{
    Cancel();
    throw EFileError(FailureMessage(FFileName, AReason), FFileName, AReason, AErrno);
}

void TFileReplacement::RaiseWriteError(int AErrno)
{
    const QString fallback = FFile ? DeviceWriteReason(*FFile, AErrno) : SysErrorReason(AErrno != 0 ? AErrno : EIO);
    Raise(FileWriteReason(FTargetPath, AErrno, fallback), AErrno);
}

void TFileReplacement::Write(QByteArrayView ABytes)
{
    if (!FFile)
        RaiseWriteError(0);
    errno = 0;
    if (FFile->write(ABytes.data(), ABytes.size()) != ABytes.size())
        RaiseWriteError(errno);
}

void TFileReplacement::Commit()
{
    if (FCommitted)
        return;
    if (!FFile)
        RaiseWriteError(0);
    if (FFile->Failed())
        RaiseWriteError(FFile->FailedErrno());
    // What the device still holds goes to the file first: a disk that is
    // full now is told here, with its reason, and nothing is renamed.
    errno = 0;
    if (!FFile->flush())
        RaiseWriteError(errno);
    if (::fsync(FFile->handle()) != 0)
        RaiseWriteError(errno);
    // the unnamed file takes a hidden name beside the target, for the rename
    QString named = FTemporaryPath;
    if (FUnnamed) {
        for (int attempt = 0;; ++attempt) {
            named = HiddenName();
            if (::linkat(AT_FDCWD, QFile::encodeName(FTemporaryPath).constData(), AT_FDCWD,
                         QFile::encodeName(named).constData(), AT_SYMLINK_FOLLOW) == 0)
                break;
            if (errno != EEXIST || attempt >= 100)
                RaiseWriteError(errno);
        }
        FUnnamed = false;
        FTemporaryPath = named;
    }
    errno = 0;
    FFile->close();
    if (FFile->error() != QFileDevice::NoError)
        RaiseWriteError(errno);
    if (::rename(QFile::encodeName(FTemporaryPath).constData(), QFile::encodeName(FTargetPath).constData()) != 0)
        RaiseWriteError(errno);
    FCommitted = true;
    FFile.reset();
    FTemporaryPath.clear();
}

void ReplaceFileContent(const QString &AFileName, QByteArrayView ABytes)
{
    TFileReplacement file(AFileName);
    file.Write(ABytes);
    file.Commit();
}
