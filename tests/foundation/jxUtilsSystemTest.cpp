/*
 * Checks system-dependent helpers against a real file system, with actual files, folders,
 * permissions and symbolic links. The disk tests build a fixture inside a QTemporaryDir, which
 * goes away at the end of the test, then call a helper and look at the result or at what is left
 * on disk. For the tests of unique names, two generators with the same seed yield the same draws,
 * so a fixture can occupy in advance exactly the names that will be tried first.
 */
#include "jxUtils.h"

#include "BuildVersion.h"
#include "RtlExceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// An ASSERT leaves only the function it stands in, so a failure here is recorded as fatal while
// the calling test still runs on. The default content makes a file of one byte, for callers that
// need only its presence.
void WriteFile(const QString &path, const QByteArray &content = QByteArray("x"))
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

void Chmod(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// The target is stored in the link as text and is not looked up, so it may name something that
// does not exist. Tests use this to make dangling links.
void Symlink(const QString &target, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

// lstat looks at the link itself, not at its target. A dangling link therefore counts as existing,
// while QFileInfo::exists would report it as missing.
bool EntryExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The names GetUniqueFileName would form for the next `count` draws of a
// generator seeded with `seed`.
QStringList ExpectedNames(quint32 seed, int count, const QString &base, const QString &suffix)
{
    // The bound and the one draw per name must match what GetUniqueFileName does with its
    // generator; another bound or an extra draw would shift the predicted names.
    QRandomGenerator replica(seed);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << base + QString::number(replica.bounded(65536u), 16) + suffix;
    return names;
}

} // namespace

TEST(JxUtilsSystem, TempDirEndsWithSeparator)
{
    const QString dir = GetTempDir();
    ASSERT_TRUE(dir.endsWith(QLatin1Char('/')));
    EXPECT_FALSE(dir.endsWith(QLatin1String("//")) && dir != QLatin1String("/"));
    EXPECT_TRUE(QDir::isAbsolutePath(dir));
}

TEST(JxUtilsSystem, ComputerAndUserNames)
{
    EXPECT_FALSE(GetComputerNameStr().isEmpty());
    EXPECT_FALSE(GetUserNameStr().isEmpty());
}

TEST(JxUtilsSystem, UniqueFileNameForms)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + QLatin1Char('/');
    struct Case {
        const char *ext;
        const char *pattern;
    } cases[] = {
        {"", "^off[0-9a-f]+$"},
        {".tmp", "^off[0-9a-f]+\\.tmp$"},
        {"tmp", "^off[0-9a-f]+\\.tmp$"},
        {"..x", "^off[0-9a-f]+\\.\\.x$"}, // only one leading dot is dropped
    };
    // An extension may come with or without its dot: ".tmp" and "tmp" both end in a single ".tmp",
    // while "..x" keeps two dots. Names are random here, so each form is tried 20 times.
    for (const Case &c : cases) {
        for (int i = 0; i < 20; ++i) {
            const QString name = GetUniqueFileName(base, QStringLiteral("off"), QString::fromLatin1(c.ext));
            ASSERT_TRUE(name.startsWith(base)) << name.toStdString();
            const QString rest = name.mid(base.size());
            EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(rest).hasMatch())
                << rest.toStdString();
            // Lower-case hex without leading zeros.
            const QString hex = rest.mid(3).section(QLatin1Char('.'), 0, 0);
            // For "off1a.tmp", mid(3) drops "off" and the section before the first dot is "1a". A
            // lone "0" is the one form that may begin with a zero.
            EXPECT_TRUE(hex == QLatin1String("0") || !hex.startsWith(QLatin1Char('0'))) << rest.toStdString();
            // Draws lie below 65536, so the longest number is ffff.
            EXPECT_LE(hex.size(), 4);
            EXPECT_FALSE(EntryExists(name));
        }
    }
}

TEST(JxUtilsSystem, UniqueFileNameSkipsEveryExistingEntry)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + QLatin1Char('/');
    const QStringList names = ExpectedNames(7, 4, base + QLatin1String("p"), QStringLiteral(".tmp"));
    // A repeated draw would make two of the four names equal and spoil the fixture, so the seed
    // has to give four distinct ones.
    ASSERT_EQ(QSet<QString>(names.begin(), names.end()).size(), 4);
    // The first three draws are taken by a file, a folder and a dangling link.
    WriteFile(names[0]);
    ASSERT_TRUE(QDir().mkdir(names[1]));
    // Nothing is created at "nowhere", so this name is found taken only by a check that does not
    // follow links.
    Symlink(dir.filePath(QStringLiteral("nowhere")), names[2]);

    QRandomGenerator random(7);
    EXPECT_EQ(GetUniqueFileName(base, QStringLiteral("p"), QStringLiteral("tmp"), &random), names[3]);
}

TEST(JxUtilsSystem, UniqueFileNameGivesUpWhenEveryNameExists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + QLatin1Char('/');
    // Occupies the whole range of names, u0 to uffff, so that no draw can succeed. Each descriptor
    // is closed at once, as 65536 open files would exceed the usual limit for a process.
    for (uint n = 0; n < 65536; ++n) {
        const QByteArray name = QFile::encodeName(base + QLatin1Char('u') + QString::number(n, 16));
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << name.constData();
        ::close(fd);
    }
    QRandomGenerator random(1);
    try {
        GetUniqueFileName(base, QStringLiteral("u"), QString(), &random);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        // The folder appears in the message as it was passed in, with its trailing separator.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Nelze vytvořit jedinečný název souboru ve složce \"%1\".").arg(base));
    }
    // With an extension the names are free again.
    const QString name = GetUniqueFileName(base, QStringLiteral("u"), QStringLiteral("tmp"), &random);
    EXPECT_TRUE(name.endsWith(QLatin1String(".tmp")));
}

TEST(JxUtilsSystem, DeleteDirectoryRemovesReadOnlyTreeAndLinksButNotTheirTargets)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    WriteFile(outside + QLatin1String("/keep.txt"));

    const QString root = dir.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(root + QLatin1String("/ro/deeper")));
    ASSERT_TRUE(QDir().mkpath(root + QLatin1String("/locked")));
    WriteFile(root + QLatin1String("/file.txt"));
    WriteFile(root + QLatin1String("/ro/readonly.txt"));
    WriteFile(root + QLatin1String("/ro/deeper/x.bin"));
    WriteFile(root + QLatin1String("/locked/y.bin"));
    Symlink(outside, root + QLatin1String("/dirlink"));
    Symlink(outside + QLatin1String("/keep.txt"), root + QLatin1String("/ro/filelink"));
    Symlink(root + QLatin1String("/missing"), root + QLatin1String("/dangling"));
    // Modes are tightened only after the tree is filled, because an ordinary user cannot create
    // entries in a folder without write permission.
    Chmod(root + QLatin1String("/file.txt"), 0444);
    Chmod(root + QLatin1String("/ro/readonly.txt"), 0400);
    // Removing an entry needs write permission on its folder, not on the entry. With 0500 here and
    // 0555 on "ro", an ordinary user must have the mode changed before x.bin or "deeper" can go.
    Chmod(root + QLatin1String("/ro/deeper"), 0500);
    Chmod(root + QLatin1String("/ro"), 0555);
    // Mode 0 also prevents listing and entering, so y.bin cannot even be found until access is
    // restored.
    Chmod(root + QLatin1String("/locked"), 0);

    DeleteDirectory(root + QLatin1Char('/'));

    EXPECT_FALSE(EntryExists(root));
    // keep.txt can be reached through both dirlink and filelink, so its survival shows that
    // neither link was followed.
    EXPECT_TRUE(QFileInfo(outside + QLatin1String("/keep.txt")).isFile());
}

TEST(JxUtilsSystem, DeleteDirectoryOfALinkRemovesOnlyTheLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    WriteFile(target + QLatin1String("/keep.txt"));
    const QString link = dir.filePath(QStringLiteral("link"));
    Symlink(target, link);

    // With a trailing slash the system resolves the link to the folder behind it, so this spelling
    // could easily lead to the target being emptied instead of the link being removed.
    DeleteDirectory(link + QLatin1Char('/'));

    EXPECT_FALSE(EntryExists(link));
    EXPECT_TRUE(QFileInfo(target + QLatin1String("/keep.txt")).isFile());
}

// A missing folder, a path below a missing folder and an empty path pass without an exception, and
// a plain file stays in place.
TEST(JxUtilsSystem, DeleteDirectoryIgnoresWhatIsNotAFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_NO_THROW(DeleteDirectory(dir.filePath(QStringLiteral("missing"))));
    EXPECT_NO_THROW(DeleteDirectory(dir.filePath(QStringLiteral("missing/deeper/"))));
    EXPECT_NO_THROW(DeleteDirectory(QString()));
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    WriteFile(file);
    DeleteDirectory(file);
    EXPECT_TRUE(QFileInfo(file).isFile());
}

TEST(JxUtilsSystem, FileVersionOfTheRunningExecutableAndOfAText)
{
    // applicationFilePath relies on a QCoreApplication object, so one must exist before this test
    // runs. The binary must carry the same version text as BDK_VERSION_TEXT.
    EXPECT_EQ(GetFileVersionStr(QCoreApplication::applicationFilePath()), QLatin1String(BDK_VERSION_TEXT));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // The content looks like a version, yet the result must be empty: text inside a plain file
    // does not count as its version.
    WriteFile(text, "1.0.0.1\n");
    EXPECT_EQ(GetFileVersionStr(text), QString());
    EXPECT_EQ(GetFileVersionStr(dir.filePath(QStringLiteral("missing.exe"))), QString());
}
