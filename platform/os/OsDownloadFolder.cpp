// The update installer's file-system primitives: private temporary folders,
// files created exclusively, and the replacement of a running program file.

#include "OsDownloadFolder.h"

#include "RtlExceptions.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders and files of the update are created, checked, read and replaced directly through POSIX
// calls, with Qt paths turned into bytes by Path. Checks by path use lstat on a name without
// trailing slashes, because a slash at the end would make it follow a link. New files start at
// mode 0600, are filled by WriteAll and get their final permission bits only after the data.
// Creating a folder or a new file raises on failure; the other operations return false.
QByteArray Path(const QString &path)
{
    return QFile::encodeName(path);
}

// "/tmp/x//" becomes "/tmp/x", while "/" stays as it is because of the size test.
QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// realpath of an existing path; empty when it cannot be resolved.
QByteArray Canonical(const QByteArray &path)
{
    char buffer[PATH_MAX];
    return realpath(path.constData(), buffer) ? QByteArray(buffer) : QByteArray();
}

// A write may take only part of the data, so the loop goes on from where it stopped. On failure
// errno still holds the reason for the caller.
bool WriteAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool LStat(const QString &path, struct stat &st)
{
    return ::lstat(Path(WithoutTrailingSlash(path)).constData(), &st) == 0;
}

} // namespace

QString OsCreatePrivateFolder(const QString &AParent, const QString &APrefix)
{
    QByteArray templ = Path(WithoutTrailingSlash(AParent) + QLatin1Char('/') + APrefix) + "XXXXXX";
    // mkdtemp replaces the X characters in place, so templ holds the real path from here on.
    if (!mkdtemp(templ.data()))
        RaiseLastOSError(errno);
    // exactly 0700, whatever the umask took away
    if (::chmod(templ.constData(), 0700) != 0) {
        // Saved first, since rmdir may change errno.
        const int error = errno;
        ::rmdir(templ.constData());
        RaiseLastOSError(error);
    }
    return QFile::decodeName(templ);
}

bool OsIsPrivateFolderIn(const QString &APath, const QString &AParent, const QString &APrefix)
{
    const QString path = WithoutTrailingSlash(APath);
    struct stat st;
    // The mask 07777 takes in the setuid, setgid and sticky bits, so a folder of mode 01700 is
    // refused too.
    if (path.isEmpty() || !LStat(path, st) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 07777) != 0700)
        return false;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (!name.startsWith(APrefix) || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // "x" has the parent ".", "/x" has "/", and "/tmp/x" has "/tmp".
    const QString parent = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QByteArray canonicalParent = Canonical(Path(parent));
    // Canonical gives an empty result on failure, and two failures would compare equal without the
    // first test.
    return !canonicalParent.isEmpty() && canonicalParent == Canonical(Path(WithoutTrailingSlash(AParent)));
}

bool OsIsRealDirectory(const QString &APath)
{
    struct stat st;
    return LStat(APath, st) && S_ISDIR(st.st_mode);
}

bool OsIsRegularFile(const QString &APath)
{
    struct stat st;
    return LStat(APath, st) && S_ISREG(st.st_mode);
}

void OsWriteNewFile(const QString &AFileName, const QByteArray &AData, int AMode)
{
    const QByteArray name = Path(AFileName);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        RaiseLastOSError(errno);
    // The umask can trim the mode given to open but not the one given to fchmod.
    const bool ok = WriteAll(fd, AData.constData(), AData.size()) && ::fchmod(fd, mode_t(AMode)) == 0;
    const int error = errno;
    if (::close(fd) != 0 || !ok) {
        ::unlink(name.constData());
        RaiseLastOSError(ok ? errno : error);
    }
}

bool OsSetFileTime(const QString &AFileName, const QDateTime &ATime)
{
    const qint64 ms = ATime.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = time_t(ms / 1000);
    times[0].tv_nsec = long((ms % 1000) * 1000000);
    // Times before 1970 divide towards zero: -1500 ms gives -1 s and -500000000 ns, which becomes
    // -2 s and 500000000 ns, as tv_nsec must not be negative.
    if (times[0].tv_nsec < 0) {
        times[0].tv_sec -= 1;
        times[0].tv_nsec += 1000000000L;
    }
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, Path(AFileName).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool OsReadRegularFile(const QString &AFileName, qint64 AMaxSize, QByteArray &AData)
{
    AData.clear();
    // O_NONBLOCK: a FIFO in the file's place must not hang the open
    const int fd = ::open(Path(AFileName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    // Checking the open descriptor instead of the path means that the file tested is the file
    // read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= AMaxSize;
    if (ok) {
        AData.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (ok && done < AData.size()) {
            const ssize_t n = ::read(fd, AData.data() + done, size_t(AData.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // A file that shrank since fstat gives n = 0 and fails; bytes added since then are not
            // read.
            ok = n > 0;
            done += ok ? n : 0;
        }
    }
    ::close(fd);
    if (!ok)
        AData.clear();
    return ok;
}

bool OsReplaceFileWithData(const QString &ATarget, const QByteArray &AData, int AMode)
{
    const qsizetype slash = ATarget.lastIndexOf(QLatin1Char('/'));
    // "/opt/app/prog" gives "/opt/app/.prog.new". It has to be in the target's own folder because
    // rename does not work across file systems.
    const QString temporary = ATarget.left(slash + 1) + QLatin1Char('.') + ATarget.mid(slash + 1) + QStringLiteral(".new");
    const QByteArray tmp = Path(temporary);
    ::unlink(tmp.constData()); // a leftover of an interrupted run
    const int out = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    bool ok = WriteAll(out, AData.constData(), AData.size());
    // The data are flushed before the rename, so that a crash does not leave the target's name on
    // an incomplete file. The mask drops setuid, setgid and sticky bits.
    ok = ok && ::fchmod(out, mode_t(AMode & 0777)) == 0 && ::fsync(out) == 0;
    // close stands first so that it runs even when ok is already false.
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(tmp.constData(), Path(ATarget).constData()) == 0;
    if (!ok)
        ::unlink(tmp.constData());
    return ok;
}
