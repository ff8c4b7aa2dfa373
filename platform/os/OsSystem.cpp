// Operating-system facts: the temporary folder, the computer and user names,
// the running executable and the build version embedded in it.

#include "OsSystem.h"

#include "BuildVersion.h"
#include "RtlExceptions.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#define BDK_VERSION_MARKER_PREFIX "@(#)bdSotex file version "

// The version marker of this program (see OsSystem.h). `used` keeps it in the
// object even though only OsBuildVersion() reads it; every program that links
// the version routines therefore carries it.
extern "C" __attribute__((used)) const char bdkFileVersionMarker[] = BDK_VERSION_MARKER_PREFIX BDK_VERSION_TEXT;

namespace {

constexpr qsizetype kMarkerPrefixLength = sizeof(BDK_VERSION_MARKER_PREFIX) - 1;

// The marker's prefix, taken from the marker itself so that the program holds
// the prefix only once and the search cannot stop at a copy of the search text.
QByteArrayView MarkerPrefix()
{
    return QByteArrayView(bdkFileVersionMarker, kMarkerPrefixLength);
}

// Reads "a.b.c.d" (each part 0..65535) that ends with a NUL at `text`;
// "" when the bytes there are not such a version.
QString ParseMarkerVersion(QByteArrayView text)
{
    constexpr qsizetype kMaxLength = 4 * 5 + 3; // "65535.65535.65535.65535"
    int parts[4] = {0, 0, 0, 0};
    int part = 0;
    int digits = 0;
    for (qsizetype i = 0; i < text.size() && i <= kMaxLength; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 5)
                return {};
            parts[part] = parts[part] * 10 + (c - '0');
            if (parts[part] > 65535)
                return {};
        } else if (c == '.' && digits > 0 && part < 3) {
            ++part;
            digits = 0;
        } else if (c == '\0' && digits > 0 && part == 3) {
            return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
        } else {
            return {};
        }
    }
    return {};
}

} // namespace

QString OsTempPath()
{
    QString path = QDir::tempPath();
    if (QDir::isRelativePath(path))
        path = QDir(path).absolutePath();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString OsComputerName()
{
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        RaiseLastOSError(errno);
    buffer[sizeof buffer - 1] = '\0';
    return QString::fromLocal8Bit(buffer);
}

QString OsUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    int rc;
    while ((rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (rc == 0 && found && found->pw_name && found->pw_name[0] != '\0')
        return QString::fromLocal8Bit(found->pw_name);

    for (const char *name : {"USER", "LOGNAME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QString::number(geteuid());
}

QString OsExecutablePath()
{
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return QString::fromStdString(target.string());
}

QString OsBuildVersion()
{
    return QString::fromLatin1(bdkFileVersionMarker + kMarkerPrefixLength);
}

namespace {

// Whether the file is the image this process runs: the same file (device and
// inode) as /proc/self/exe. A running image cannot be written over in place,
// and one replaced by another file is another inode, so its marker is the one
// built in.
bool IsRunningImage(const QString &fileName)
{
    struct stat self{}, file{};
    if (stat("/proc/self/exe", &self) != 0 || stat(QFile::encodeName(fileName).constData(), &file) != 0)
        return false;
    return self.st_dev == file.st_dev && self.st_ino == file.st_ino;
}

} // namespace

QString OsFileVersion(const QString &fileName)
{
    if (fileName.isEmpty())
        return {};
    // the running program's own version without reading its whole file
    if (IsRunningImage(fileName))
        return OsBuildVersion();
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() <= kMarkerPrefixLength)
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    uchar *mapped = file.map(0, size);
    if (!mapped)
        return {};
    const QByteArrayView content(reinterpret_cast<const char *>(mapped), size);
    const QByteArrayView prefix = MarkerPrefix();
    QString result;
    for (qsizetype at = content.indexOf(prefix); at >= 0; at = content.indexOf(prefix, at + 1)) {
        result = ParseMarkerVersion(content.sliced(at + prefix.size()));
        if (!result.isEmpty())
            break;
    }
    file.unmap(mapped);
    return result;
}

void OsAdviseHugePages(void *data, size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

bool OsReadFile(const QString &fileName, QByteArray &bytes, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    if (file.isSequential() || size <= 0) {
        // a device or a special file: as much as it gives
        bytes = file.readAll();
    } else {
        QByteArray buffer(qsizetype(size), Qt::Uninitialized);
        OsAdviseHugePages(buffer.data(), size_t(size));
        qint64 done = 0;
        while (done < size) {
            const qint64 n = file.read(buffer.data() + done, size - done);
            if (n <= 0)
                break;
            done += n;
        }
        if (done < size)
            buffer.truncate(qsizetype(done));
        else
            buffer += file.readAll(); // a file that grew while it was read
        bytes = std::move(buffer);
    }
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        bytes.clear();
        return false;
    }
    return true;
}
