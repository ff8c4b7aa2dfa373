#include "jxClassesIniFile.h"

#include "jxClassesStreams.h"
#include "RtlCodePage.h"
#include "RtlFileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Points the executable path somewhere else for one test.
class ExeNameScope {
public:
    explicit ExeNameScope(const QString &path) { JxSetExeFileName(path); }
    ~ExeNameScope() { JxSetExeFileName(QString()); }
};

class JxMemIniFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

const QString Supplier = QStringLiteral("Supplier.Info");

// A file system that takes only so many bytes of any file: the process's file
// size limit, with the signal a longer write raises ignored.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_handler)(int) = SIG_DFL;
};

// The user "nobody": a user that file permissions apply to.
constexpr uid_t kNobody = 65534;

// Runs the work as a user without privileges, for whom a file can be
// unreadable: in a child process as "nobody" when the tests run as root
// (root reads every file). The work gets the folder ADir under a name that
// user can reach wherever the temporary folder lies: the child enters ADir
// while still root, and /proc/self/cwd names it without passing through its
// parents (a private TMPDIR of root's is closed to "nobody"). Returns the
// work's result; -1 when the child could not run it.
int AsUnprivilegedUser(const QString &ADir, const std::function<int(const QString &)> &work)
{
    if (geteuid() != 0)
        return work(ADir);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (chdir(QFile::encodeName(ADir).constData()) != 0)
            _exit(102);
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(101);
        _exit(work(QStringLiteral("/proc/self/cwd")));
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(JxChangeFileExt, ReplacesOnlyTheFileNamesExtension)
{
    EXPECT_EQ(JxChangeFileExt("/opt/x.y/prog", ".ini"), QStringLiteral("/opt/x.y/prog.ini"));
    EXPECT_EQ(JxChangeFileExt("/opt/x.y/prog.bin", ".ini"), QStringLiteral("/opt/x.y/prog.ini"));
    EXPECT_EQ(JxChangeFileExt("prog.tar.gz", ".ini"), QStringLiteral("prog.tar.ini"));
    EXPECT_EQ(JxChangeFileExt("prog", ".ini"), QStringLiteral("prog.ini"));
}

TEST_F(JxMemIniFile, RoundTripThroughAFile)
{
    const QString file = Path("settings.ini");
    WriteBytes(file, "[TfrmAdmin\\Components]\r\n; keep me\r\nZeta=1\r\nalpha= a=b  \r\n");
    {
        TJxMemIniFile mif;
        mif.LoadFromFile(file);
        TMemIniFile *ini = mif.IniFile();
        EXPECT_EQ(ini->ReadString("tfrmadmin\\components", "ALPHA", "-"), QStringLiteral(" a=b  "));
        ini->WriteString("TfrmAdmin\\Components", "Beta", "2");
        mif.SaveToFile(file);
    }
    EXPECT_EQ(ReadBytes(file), QByteArray("[TfrmAdmin\\Components]\r\n; keep me\r\nZeta=1\r\nalpha= a=b  \r\nBeta=2\r\n\r\n"));
}

TEST_F(JxMemIniFile, EncodingOfTheFileIsKept)
{
    const QString text = QStringLiteral("[Supplier.Info]\r\nDodavatel=Stavby s.r.o. Černošice\r\n\r\n");

    // UTF-8 with a mark reloads and saves unchanged.
    const QString utf8File = Path("utf8.ini");
    const QByteArray utf8Bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    WriteBytes(utf8File, utf8Bytes);
    {
        TJxMemIniFile mif;
        mif.LoadFromFile(utf8File);
        EXPECT_EQ(mif.IniFile()->ReadString(Supplier, "Dodavatel", "-"), QStringLiteral("Stavby s.r.o. Černošice"));
        mif.SaveToFile(utf8File);
    }
    EXPECT_EQ(ReadBytes(utf8File), utf8Bytes);

    // Code page 1250 without a mark stays code page 1250 ...
    const QString ansiFile = Path("ansi.ini");
    const QByteArray ansiBytes = TCodePage::Cp1250().Encode(text);
    WriteBytes(ansiFile, ansiBytes);
    TJxMemIniFile mif;
    mif.LoadFromFile(ansiFile);
    EXPECT_EQ(mif.IniFile()->ReadString(Supplier, "Dodavatel", "-"), QStringLiteral("Stavby s.r.o. Černošice"));
    mif.SaveToFile(ansiFile);
    EXPECT_EQ(ReadBytes(ansiFile), ansiBytes);

    // ... until it holds a character that code page 1250 lacks.
    mif.IniFile()->WriteString(Supplier, "Omega", "Ω");
    mif.SaveToFile(ansiFile);
    const QByteArray saved = ReadBytes(ansiFile);
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF"));
    TJxMemIniFile back;
    back.LoadFromFile(ansiFile);
    EXPECT_EQ(back.IniFile()->ReadString(Supplier, "Omega", "-"), QStringLiteral("Ω"));
    EXPECT_EQ(back.IniFile()->ReadString(Supplier, "Dodavatel", "-"), QStringLiteral("Stavby s.r.o. Černošice"));

    // A new file is UTF-8 without a mark.
    TJxMemIniFile fresh;
    fresh.IniFile()->WriteString(Supplier, "Dodavatel", "Černošice");
    fresh.SaveToFile(Path("new.ini"));
    EXPECT_EQ(ReadBytes(Path("new.ini")), QStringLiteral("[Supplier.Info]\r\nDodavatel=Černošice\r\n\r\n").toUtf8());
}

TEST_F(JxMemIniFile, AutoNameStartsFromItemsAndWritesBesideTheExecutable)
{
    const ExeNameScope exe(Path("bin/x.y/prog"));
    const QString iniFile = Path("bin/x.y/prog.ini");
    {
        TJxMemIniFile mif;
        mif.SetAutoName(true);
        mif.SetAutoLoad(true);
        mif.SetAutoSave(true);
        mif.SetStoreItems(true);
        mif.SetItems({"[bdSotex]", "Version=1.0"});
        EXPECT_EQ(mif.GetItems(), QStringList({"[bdSotex]", "Version=1.0"}));
        mif.loaded();
        EXPECT_EQ(mif.IniFile()->ReadString("bdSotex", "Version", "-"), QStringLiteral("1.0"));
        mif.IniFile()->WriteString("bdSotex", "Extra", "x");
        EXPECT_EQ(mif.GetItems(), QStringList({"[bdSotex]", "Version=1.0", "Extra=x", ""}));
        EXPECT_FALSE(QFile::exists(iniFile));
    }
    EXPECT_EQ(ReadBytes(iniFile), QByteArray("[bdSotex]\r\nVersion=1.0\r\nExtra=x\r\n\r\n"));

    // Next run: the file takes the place of the initial content.
    TJxMemIniFile mif;
    mif.SetAutoName(true);
    mif.SetAutoLoad(true);
    mif.SetStoreItems(true);
    mif.SetItems({"[bdSotex]", "Version=0.5"});
    mif.loaded();
    EXPECT_EQ(mif.IniFile()->ReadString("bdSotex", "Extra", "-"), QStringLiteral("x"));
    EXPECT_EQ(mif.IniFile()->ReadString("bdSotex", "Version", "-"), QStringLiteral("1.0"));
}

TEST_F(JxMemIniFile, LoadingPrefersAutoNameWhileSavingPrefersFileName)
{
    const ExeNameScope exe(Path("prog"));
    WriteBytes(Path("prog.ini"), "[S]\r\nfrom=exe\r\n");
    WriteBytes(Path("x.ini"), "[S]\r\nfrom=x\r\n");
    {
        TJxMemIniFile mif;
        mif.SetAutoName(true);
        mif.SetAutoLoad(true);
        mif.SetAutoSave(true);
        mif.SetFileName(Path("x.ini"));
        mif.loaded();
        EXPECT_EQ(mif.IniFile()->ReadString("S", "from", "-"), QStringLiteral("exe"));
        mif.IniFile()->WriteString("S", "saved", "1");
    }
    EXPECT_EQ(ReadBytes(Path("x.ini")), QByteArray("[S]\r\nfrom=exe\r\nsaved=1\r\n\r\n"));
    EXPECT_EQ(ReadBytes(Path("prog.ini")), QByteArray("[S]\r\nfrom=exe\r\n"));
}

TEST_F(JxMemIniFile, OnGetFileNameRunsOnlyWithoutAGivenName)
{
    WriteBytes(Path("given.ini"), "[S]\r\nfrom=given\r\n");
    WriteBytes(Path("event.ini"), "[S]\r\nfrom=event\r\n");
    TJxMemIniFile mif;
    mif.SetFileName(Path("property.ini"));
    QStringList seen;
    mif.OnGetFileName = [&](QObject *sender, QString &name) {
        EXPECT_EQ(sender, &mif);
        seen.append(name);
        name = Path("event.ini");
    };
    mif.LoadFromFile(Path("given.ini"));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(mif.IniFile()->ReadString("S", "from", "-"), QStringLiteral("given"));
    mif.LoadFromFile();
    EXPECT_EQ(seen, QStringList({Path("property.ini")}));
    EXPECT_EQ(mif.IniFile()->ReadString("S", "from", "-"), QStringLiteral("event"));
}

TEST_F(JxMemIniFile, MissingFileChangesNothing)
{
    TJxMemIniFile mif;
    mif.IniFile()->WriteString("S", "k", "v");
    mif.LoadFromFile(Path("missing.ini"));
    EXPECT_EQ(mif.IniFile()->ReadString("S", "k", "-"), QStringLiteral("v"));
    mif.SaveToFile(); // no name at all: nothing to do
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(JxMemIniFile, FileErrorsCarryTheFileNameAndTheReason)
{
    // A folder where the file should be cannot be read ...
    const QString folder = Path("folder.ini");
    QDir().mkpath(folder);
    TJxMemIniFile mif;
    try {
        mif.LoadFromFile(folder);
        FAIL() << "no exception";
    } catch (const EFileError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Soubor \"%1\" nelze načíst: je to složka.").arg(folder));
        EXPECT_EQ(e.FileName(), folder);
        EXPECT_EQ(e.Reason(), QStringLiteral("je to složka"));
    }

    // ... nor can a file be created below a plain file.
    WriteBytes(Path("plain"), "x");
    const QString below = Path("plain/sub/settings.ini");
    try {
        mif.SaveToFile(below);
        FAIL() << "no exception";
    } catch (const EFileError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Soubor \"%1\" nelze uložit: ").arg(below)))
            << e.Message().toStdString();
        EXPECT_FALSE(e.Reason().isEmpty());
    }
    EXPECT_EQ(ReadBytes(Path("plain")), QByteArray("x"));
}

TEST_F(JxMemIniFile, WriteRefusedMidwayKeepsTheOldFile)
{
    // The save fails when the disk takes nothing more, or after the first
    // kilobytes: the old file stays as it was, no temporary file is left
    // beside it, and the reason is told. A small file fails only when its
    // bytes leave the device's buffer at the end; it is no less refused.
    const QString file = Path("settings.ini");
    const QByteArray old = "[S]\r\nk=old\r\n";
    const struct {
        const char *name;
        int keys;
        rlim_t limit;
    } cases[] = {
        {"a small file, nothing fits", 2, 0},
        {"a small file, part of it fits", 2, 8},
        {"a large file cut midway", 1000, 4096},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(file, old);
        TJxMemIniFile mif;
        mif.LoadFromFile(file);
        for (int i = 0; i < c.keys; ++i)
            mif.IniFile()->WriteString("S", QStringLiteral("k%1").arg(i), QString(40, u'x'));
        {
            FileSizeLimit limit(c.limit);
            try {
                mif.SaveToFile(file);
                ADD_FAILURE() << "saved";
            } catch (const EFileError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Soubor \"%1\" nelze uložit: soubor je příliš velký.").arg(file));
                EXPECT_EQ(e.Reason(), QStringLiteral("soubor je příliš velký"));
            }
        }
        EXPECT_EQ(ReadBytes(file), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("settings.ini")});
    }
}

TEST_F(JxMemIniFile, FileThatCouldNotBeReadIsNotSavedOver)
{
    // A settings file that exists but cannot be read: the component with
    // AutoSave must not replace it when it goes.
    const QString file = Path("settings.ini");
    const QByteArray old = "[S]\r\nk=the user's settings\r\n";
    WriteBytes(file, old);
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        ASSERT_EQ(chown(QFile::encodeName(file).constData(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0200), 0); // write only
    const int result = AsUnprivilegedUser(dir.path(), [](const QString &AFolder) {
        TJxMemIniFile mif;
        mif.SetFileName(AFolder + QStringLiteral("/settings.ini"));
        mif.SetAutoSave(true);
        try {
            mif.LoadFromFile();
            return 2; // it was read after all
        } catch (const EFileError &) {
        }
        mif.IniFile()->WriteString("S", "k", "default");
        return 0;
    });
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0600), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(file), old);
}
