#include "RtlFileReplacement.h"

#include "../../FileSizeLimitTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadBytes(const QString &APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteBytes(const QString &APath, const QByteArray &ABytes)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(ABytes), ABytes.size());
}

QStringList Entries(const QString &AFolder)
{
    return QDir(AFolder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A disk that takes nothing more, or only part of the new content: the
// failure is told with its reason, whether it comes at a write or only when
// the last bytes leave the device's buffer at the commit (a small file never
// reaches the disk before), and the old file stays byte for byte with no
// temporary file beside it.
TEST(FileReplacement, FullDiskLeavesTheOldFileByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("nastavení.ini"));
    const QByteArray old = "[bdSotex]\r\nVersion=1.0.0.1\r\n[Supplier.Info]\r\ndescr=Stavby s.r.o.\r\n";
    QByteArray large;
    for (int i = 0; i < 20000; ++i)
        large += "Item" + QByteArray::number(i) + ".Caption=Pásmo\r\n";

    const struct {
        const char *name;
        QByteArray content;
        rlim_t limit;
        bool byDevice; // written through the device, as the streaming writers write
    } cases[] = {
        {"nothing fits, small content", "[bdSotex]\r\nVersion=1.0.0.2\r\n", 0, false},
        {"part fits, small content", "[bdSotex]\r\nVersion=1.0.0.2\r\n", 10, true},
        {"large content cut midway", large, 65536, false},
        {"large content cut midway, by the device", large, 65536 + 17, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, old);
        QString message, reason;
        int code = 0;
        {
            TFileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.Active());
            try {
                TFileReplacement file(path);
                if (c.byDevice)
                    file.Device()->write(c.content);
                else
                    file.Write(c.content);
                file.Commit();
            } catch (const EFileError &e) {
                message = e.Message();
                reason = e.Reason();
                code = e.ErrorCode();
            }
        }
        EXPECT_EQ(message, QStringLiteral("Soubor \"%1\" nelze uložit: soubor je příliš velký.").arg(path));
        EXPECT_EQ(reason, QStringLiteral("soubor je příliš velký"));
        EXPECT_EQ(code, EFBIG);
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("nastavení.ini")});
    }

    // Given room, the same content replaces the file exactly.
    ReplaceFileContent(path, large);
    EXPECT_EQ(ReadBytes(path), large);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("nastavení.ini")});
}

// A target that cannot be replaced is refused before anything is written,
// with the reason; a replacement ended without its commit leaves the target
// alone; a link is followed (the file it names is replaced, the link stays)
// and the replaced file keeps its permissions.
TEST(FileReplacement, RefusalsCancelsLinksAndPermissions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("složka"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString fifo = dir.filePath(QStringLiteral("roura"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString readOnly = dir.filePath(QStringLiteral("jen-pro-čtení"));
    WriteBytes(readOnly, "old");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    const QString missing = dir.filePath(QStringLiteral("není/soubor"));
    const std::pair<QString, QString> refused[] = {
        {folder, QStringLiteral("je to složka")},
        {fifo, QStringLiteral("není to obyčejný soubor")},
        {readOnly, QStringLiteral("soubor je jen pro čtení")},
        {missing, QStringLiteral("složka %1 neexistuje").arg(QFileInfo(missing).absolutePath())},
    };
    for (const auto &[target, reason] : refused) {
        SCOPED_TRACE(target.toStdString());
        try {
            TFileReplacement file(target);
            ADD_FAILURE() << "not refused";
        } catch (const EFileError &e) {
            EXPECT_EQ(e.Reason(), reason);
            EXPECT_EQ(e.FileName(), target);
        }
    }
    EXPECT_EQ(ReadBytes(readOnly), QByteArray("old"));
    const QStringList before = Entries(dir.path());

    const QString real = dir.filePath(QStringLiteral("real.list"));
    const QString link = dir.filePath(QStringLiteral("link.list"));
    WriteBytes(real, "old");
    ASSERT_TRUE(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    ASSERT_TRUE(QFile::link(real, link));
    {
        TFileReplacement file(link);
        file.Write("never");
        EXPECT_TRUE(QFileInfo::exists(file.TemporaryPath()));
    }
    EXPECT_EQ(ReadBytes(real), QByteArray("old"));
    ReplaceFileContent(link, "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(real), QByteArray("new"));
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    EXPECT_EQ(QFile::permissions(real) & ownerGroupOther,
              (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup) & ownerGroupOther);
    QStringList expected = before + QStringList{QStringLiteral("link.list"), QStringLiteral("real.list")};
    QStringList entries = Entries(dir.path());
    expected.sort();
    entries.sort();
    EXPECT_EQ(entries, expected);
}

// One routine words a system error for the user, in Czech: the reason of a
// failed replacement and the operating-system error alike.
TEST(FileReplacement, SystemErrorsAreWordedByOneRoutine)
{
    EXPECT_EQ(SysErrorReason(ENOSPC), QStringLiteral("na disku není dost místa"));
    try {
        RaiseLastOSError(ENOSPC);
        ADD_FAILURE() << "nothing raised";
    } catch (const EOSError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Chyba systému (kód %1): na disku není dost místa.").arg(ENOSPC));
        EXPECT_EQ(e.ErrorCode(), ENOSPC);
    }
}

// The process is killed while it writes the new content, by the device and
// by name (as the PDF and xlsx writers write): the old file stays byte for
// byte and nothing is left beside it.
TEST(FileReplacement, KilledWriterLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // (a file system without unnamed files keeps the hidden named file, which
    // a kill leaves behind)
    const int unnamed = ::open(QFile::encodeName(dir.path()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed < 0)
        GTEST_SKIP() << "the temporary folder's file system makes no unnamed files";
    ::close(unnamed);
    const QString path = dir.filePath(QStringLiteral("nabídka.bdk"));
    WriteBytes(path, "old");
    for (const bool byName : {false, true}) {
        SCOPED_TRACE(byName ? "by name" : "by the device");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TFileReplacement file(path);
            if (byName) {
                QFile other(file.TemporaryPath());
                if (other.open(QIODevice::WriteOnly))
                    other.write(QByteArray(1 << 20, 'x'));
            } else {
                file.Write(QByteArray(1 << 20, 'x'));
                file.Device()->flush();
            }
            ::raise(SIGKILL);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(ReadBytes(path), QByteArray("old"));
        EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("nabídka.bdk")});
    }
}
