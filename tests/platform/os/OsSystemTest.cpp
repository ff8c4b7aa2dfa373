/*
 * Checks what the system layer tells about the machine, the user and the running program, and how
 * it finds a version in a file. Environment variables are changed through a guard that restores
 * them. The version tests write small files into a temporary directory and expect an empty string
 * where no well-formed marker is found.
 */
#include "OsSystem.h"

#include "BuildVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // The old state is read before the variable is changed. m_had is kept apart from the value
    // because qgetenv gives an empty array both for an unset and for an empty variable.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(m_name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; string literals do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A failed ASSERT leaves only this function; the calling test goes on.
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

// The marker prefix assembled at run time, so that this test program does not
// carry a second marker of its own.
QByteArray MarkerPrefix()
{
    return QByteArray("@(#)bdSotex ") + QByteArray("file version ");
}

} // namespace

TEST(OsSystem, TempPathFollowsTmpDirWithoutTrailingSeparator)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The slash is added on purpose and must be gone from the result. The inner block ends the
        // change of TMPDIR before the normal path is read.
        ScopedEnv env("TMPDIR", QFile::encodeName(dir.path() + QLatin1String("/")));
        EXPECT_EQ(OsTempPath(), QDir(dir.path()).absolutePath());
    }
    const QString normal = OsTempPath();
    EXPECT_FALSE(normal.isEmpty());
    EXPECT_TRUE(QDir::isAbsolutePath(normal));
    // The root is the one path that keeps its slash.
    EXPECT_TRUE(normal == QLatin1String("/") || !normal.endsWith(QLatin1Char('/')));
}

TEST(OsSystem, ComputerAndUserNamesAreKnown)
{
    const QString computer = OsComputerName();
    EXPECT_FALSE(computer.isEmpty());
    // A zero character would mean that the rest of a fixed buffer got into the name.
    EXPECT_FALSE(computer.contains(QChar(0)));

    const QString user = OsUserName();
    EXPECT_FALSE(user.isEmpty());
    // The passwd entry comes first: the environment does not decide.
    ScopedEnv userEnv("USER", "");
    ScopedEnv lognameEnv("LOGNAME", "");
    EXPECT_FALSE(OsUserName().isEmpty());
}

TEST(OsSystem, ExecutablePathIsThisProgram)
{
    const QString path = OsExecutablePath();
    ASSERT_FALSE(path.isEmpty());
    // Both sides are made canonical, so a symbolic link in either path does not matter.
    EXPECT_EQ(QFileInfo(path).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

TEST(OsSystem, RunningExecutableCarriesTheBuildVersion)
{
    EXPECT_EQ(OsBuildVersion(), QLatin1String(BDK_VERSION_TEXT));
    // Reads the version from the program's file on disk, which must agree with the constant
    // compiled in.
    EXPECT_EQ(OsFileVersion(OsExecutablePath()), QLatin1String(BDK_VERSION_TEXT));
}

TEST(OsSystem, FileVersionOfFilesWithoutMarker)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("readme.txt"));
    WriteFile(text, "version 1.2.3.4\n");
    const QString empty = dir.filePath(QStringLiteral("empty"));
    WriteFile(empty, QByteArray());

    // QString compares null and empty as equal, so these lines require an empty result without
    // telling the two apart.
    EXPECT_EQ(OsFileVersion(text), QString());
    EXPECT_EQ(OsFileVersion(empty), QString());
    EXPECT_EQ(OsFileVersion(dir.filePath(QStringLiteral("missing"))), QString());
    EXPECT_EQ(OsFileVersion(dir.path()), QString());
    EXPECT_EQ(OsFileVersion(QString()), QString());
}

TEST(OsSystem, FileVersionReadsTheFirstWellFormedMarker)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray prefix = MarkerPrefix();
    struct Case {
        const char *name;
        QByteArray content;
        const char *expected;
    };
    // Lengths are given where a literal contains a zero byte, since QByteArray would otherwise
    // stop there. "\x7f" stands apart from "ELF" because E would be read as another hex digit. In
    // the decoys case the markers carry nothing, three parts and five parts, and the search must
    // go on to 3.0.0.1. 65536 does not fit in 16 bits, and a version that runs to the end of the
    // file without a zero byte does not count.
    const Case cases[] = {
        {"plain", QByteArray("\x7f" "ELF junk", 9) + prefix + QByteArray("2.10.0.7\0tail", 13), "2.10.0.7"},
        {"leading zeros", prefix + QByteArray("01.2.3.4\0", 9), "1.2.3.4"},
        {"decoys first", prefix + QByteArray("\0", 1) + prefix + "1.2.3" + QByteArray("\0", 1) + prefix
                             + "1.2.3.4.5" + QByteArray("\0", 1) + prefix + QByteArray("3.0.0.1\0", 8),
         "3.0.0.1"},
        {"part too large", prefix + QByteArray("1.65536.0.0\0", 12), ""},
        {"no terminator", prefix + "1.2.3.4", ""},
        {"letters", prefix + QByteArray("1.2.3.a\0", 8), ""},
    };
    for (const Case &c : cases) {
        // Names the case in failures raised inside WriteFile too.
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteFile(path, c.content);
        EXPECT_EQ(OsFileVersion(path), QLatin1String(c.expected));
    }
}
