// Installing a downloaded update: the download folder, the copy into the
// program folder, the clean-up, and the whole road with real processes.

#include "UpdateTestServer.h"

#include "OsCrypto.h"
#include "OsDownloadFolder.h"
#include "jxParseUtils.h"
#include "jxUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that can't be opened reads as empty, so an empty result doesn't tell a missing file from
// an empty one. Where that matters, the tests also ask QFileInfo::exists or check that the data
// isn't empty.
QByteArray ReadFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates and rewrites an existing file in place, and follows a symbolic link to its target.
// True means that both the data and the mode were set.
bool WriteFile(const QString &name, const QByteArray &data, int mode = 0644)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    f.close();
    // The mode is set explicitly because the one a new file gets depends on the umask and an
    // existing file keeps its old one. Doing it last also allows read-only modes such as 0555.
    return ::chmod(QFile::encodeName(name).constData(), mode_t(mode)) == 0;
}

// Gives the permission bits with setuid, setgid and sticky, so 01777 stays distinct from 0777.
// lstat looks at a link itself, not its target, and -1 can't be confused with a mode.
int ModeOf(const QString &name)
{
    struct stat st;
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList Entries(const QString &folder)
{
    // Hidden and System are included so that leftovers such as a dot file or a dangling link show
    // up in the exact comparisons of folder contents.
    QStringList list = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    list.sort();
    return list;
}

// Sorted in the same way as Entries, so the two lists can be compared directly whatever order the
// set has.
QStringList SortedNames(const std::vector<TServedFile> &files)
{
    QStringList list;
    for (const TServedFile &f : files)
        list.append(f.Name);
    list.sort();
    return list;
}

// Sets an environment variable for the lifetime of the object.
class TScopedEnv {
public:
    // FHad and FOld take the previous state in the initialiser list, before the body overwrites
    // it. Only the pointer AName is kept, so it must outlive the object; the callers pass string
    // literals.
    TScopedEnv(const char *AName, const QString &AValue)
        : FName(AName), FHad(qEnvironmentVariableIsSet(AName)), FOld(qgetenv(AName))
    {
        qputenv(FName, QFile::encodeName(AValue));
    }
    ~TScopedEnv()
    {
        // A variable that was unset is removed again, not left behind as an empty one, because
        // programs can tell the two apart.
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char *FName;
    bool FHad;
    QByteArray FOld;
};

// Processes whose executable lies below APath.
QStringList ProcessesBelow(const QString &APath)
{
    QStringList found;
    // The exe links in /proc hold resolved paths, so the prefix must be canonical too. The closing
    // slash keeps /tmp/ab from matching /tmp/abc. APath has to exist: for a missing path the
    // canonical form is empty and the prefix would shrink to "/".
    const QString prefix = QFileInfo(APath).canonicalFilePath() + QLatin1Char('/');
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        // Only the numeric entries of /proc are processes; names such as "self" or "sys" fail the
        // conversion and are skipped.
        pid.toInt(&number);
        if (!number)
            continue;
        // The link of a kernel thread or of another user's process can't be read and gives an
        // empty string, which doesn't match. For a replaced executable Linux appends " (deleted)"
        // to the target, which still begins with the prefix.
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (exe.startsWith(prefix))
            found.append(pid + QLatin1Char(' ') + exe);
    }
    return found;
}

// A download folder prepared by hand: the set written as DoUpdate writes it.
struct TDownloadFolder {
    QString Path;
    std::vector<TServedFile> Files;

    TDownloadFolder(const QString &ATempDir, std::vector<TServedFile> AFiles) : Files(std::move(AFiles))
    {
        // The name begins with "off" and the folder lies directly in the temp folder, the two
        // marks of name and place by which a download folder is recognised.
        Path = OsCreatePrivateFolder(ATempDir, QStringLiteral("off"));
        for (const TServedFile &f : Files)
            OsWriteNewFile(Path + QLatin1Char('/') + f.Name, f.Data, f.Name == TestProgramName ? 0755 : 0644);
    }
    // The settings of the program running from this folder.
    TWebUpdateSettings Settings(const TUpdateTestFixture &AFixture) const
    {
        // InstallUpdate runs in the downloaded program, so ProgramPath must point into this folder
        // and not at the installed copy. The empty Sleeper lets the retries run without real
        // pauses.
        TWebUpdateSettings settings = AFixture.Settings();
        settings.ProgramPath = Path + QLatin1Char('/') + TestProgramName;
        settings.Sleeper = [](int) {};
        return settings;
    }
};

// The signed manifest and signature of the standard set, alone, in AFolder.
void WriteSignedManifest(const QString &AFolder)
{
    // Relies on SignedSet putting the manifest and its signature last, in that order. A failing
    // QVERIFY returns only from this helper, but Qt Test still marks the running test as failed.
    const std::vector<TServedFile> set = SignedSet(StandardFiles());
    for (size_t i = set.size() - 2; i < set.size(); ++i)
        QVERIFY(WriteFile(AFolder + u'/' + set[i].Name, set[i].Data));
}

// The standard set plus a settings file, which must never be copied.
std::vector<TServedFile> SetWithSettingsFile()
{
    // The settings file is added before signing, so the manifest lists it and the set verifies as
    // a whole. If it isn't copied, that is the installer's choice and not a failed check.
    std::vector<TServedFile> files = StandardFiles();
    files.push_back({TestProgramName + QStringLiteral(".ini"), QStringLiteral("2026-12-15 16:19:15"),
                     "[bdSotex]\r\nVersion=9\r\n", std::nullopt, std::nullopt});
    return SignedSet(files);
}

// Must be called from a _data slot, since Qt Test accepts columns and rows only there.
void RestartRows()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("on close") << false;
    QTest::newRow("restart") << true;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Every test that touches files builds its own TUpdateTestFixture, so no state passes
// from one test or row to the next.
class WebUpdateInstall : public QObject {
    Q_OBJECT

private slots:
    void arguments()
    {
        // The folder gets exactly one closing slash whether or not it came with one, "-restart"
        // stands before the document, and an empty document adds no argument. Names with spaces
        // stay single list elements without quoting.
        QCOMPARE(TdtmWebUpdate::InstallArguments("/opt/bd Sotex", true, "/home/u/doc a.bdk"),
                 (QStringList{"-install", "/opt/bd Sotex/", "-restart", "/home/u/doc a.bdk"}));
        QCOMPARE(TdtmWebUpdate::InstallArguments("/opt/bd/", false, "/x.bdk"),
                 (QStringList{"-install", "/opt/bd/", "/x.bdk"}));
        QCOMPARE(TdtmWebUpdate::InstallArguments("/opt/bd", false, ""), (QStringList{"-install", "/opt/bd/"}));
        // Unlike "-install", "-cleanup" passes the document only together with "-restart": without
        // a restart "/d.bdk" is dropped.
        QCOMPARE(TdtmWebUpdate::CleanupArguments("/tmp/offAb12Cd", true, "/d.bdk"),
                 (QStringList{"-cleanup", "/tmp/offAb12Cd/", "-restart", "/d.bdk"}));
        QCOMPARE(TdtmWebUpdate::CleanupArguments("/tmp/offAb12Cd/", true, ""),
                 (QStringList{"-cleanup", "/tmp/offAb12Cd/", "-restart"}));
        QCOMPARE(TdtmWebUpdate::CleanupArguments("/tmp/offAb12Cd", false, "/d.bdk"),
                 (QStringList{"-cleanup", "/tmp/offAb12Cd/"}));
    }

    void doUpdateWritesTheSet()
    {
        TUpdateTestFixture f;
        f.Serve({});
        // The configuration passed in was empty, so the set actually served is read back from the
        // server to compare with what lands on disk.
        const std::vector<TServedFile> served = f.Server1.Config().Files;
        TdtmWebUpdate module(nullptr, f.Settings());
        QVERIFY(WaitForUpdateThread(module));
        const QString document = f.TempDir + QStringLiteral("/doc a.bdk");
        module.DoUpdate(true, document);

        const QStringList made = f.TempEntries();
        QCOMPARE(made.size(), 1);
        QVERIFY(made[0].startsWith(QLatin1String("off")));
        const QString folder = f.TempDir + QLatin1Char('/') + made[0];
        QCOMPARE(ModeOf(folder), 0700);
        QCOMPARE(Entries(folder), SortedNames(served));
        // Each file must arrive with its exact bytes, with 0755 for the program and 0644 for the
        // others, and with the date from the served list as its modification time.
        for (const TServedFile &file : served) {
            const QString name = folder + QLatin1Char('/') + file.Name;
            QCOMPARE(ReadFile(name), file.Data);
            QCOMPARE(ModeOf(name), file.Name == TestProgramName ? 0755 : 0644);
            QCOMPARE(QFileInfo(name).lastModified(), DateTimeToQDateTime(ISOTextToDateTime(file.Date)));
        }
        QCOMPARE(f.Launcher->Calls.size(), size_t(1));
        QCOMPARE(f.Launcher->Calls[0].first, folder + QStringLiteral("/bdsotex-fake"));
        // The downloaded copy is started, but the folder it is told to install into is that of the
        // program now running.
        QCOMPARE(f.Launcher->Calls[0].second, (QStringList{"-install", f.ProgDir + "/", "-restart", document}));
        QVERIFY(TdtmWebUpdate::IsDownloadFolder(folder, f.Settings()));

        // Only once.
        module.DoUpdate(true, document);
        QCOMPARE(f.TempEntries().size(), 1);
        QCOMPARE(f.Launcher->Calls.size(), size_t(1));
    }

    void doUpdateWithoutRestart()
    {
        TUpdateTestFixture f;
        f.Serve({});
        TdtmWebUpdate module(nullptr, f.Settings());
        QVERIFY(WaitForUpdateThread(module));
        module.DoUpdate(false, QStringLiteral("/x.bdk"));
        QCOMPARE(f.Launcher->Calls.size(), size_t(1));
        // Without a restart "-restart" is missing, yet the document is still handed on to the
        // installing program.
        QCOMPARE(f.Launcher->Calls[0].second, (QStringList{"-install", f.ProgDir + "/", "/x.bdk"}));
    }

    void doUpdateWaitsForTheThread()
    {
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        // Holding back the "finish" reply for a second opens a window in which the files have been
        // fetched but the thread is still running.
        config.HoldMs["finish"] = 1000;
        f.Serve(config);
        TdtmWebUpdate module(nullptr, f.Settings());
        // Waits until the "finish" request has reached the server, so that the next call surely
        // falls into that window.
        QTRY_VERIFY_WITH_TIMEOUT(f.Summaries().contains(QStringLiteral("finish")), 120000);
        module.DoUpdate(false, QString());
        // The early call starts nothing and leaves no folder. It doesn't use up the single
        // permitted run either, since the same call succeeds once the thread has ended.
        QVERIFY(f.Launcher->Calls.empty());
        QVERIFY(f.TempEntries().isEmpty());
        QVERIFY(WaitForUpdateThread(module));
        module.DoUpdate(false, QString());
        QCOMPARE(f.Launcher->Calls.size(), size_t(1));
    }

    void launchFailureRemovesTheFolder()
    {
        TUpdateTestFixture f;
        f.Serve({});
        // The launcher still records the call but reports failure. As no new program runs that
        // could clean up later, DoUpdate itself must remove the folder it has just written.
        f.Launcher->Result = false;
        TdtmWebUpdate module(nullptr, f.Settings());
        QVERIFY(WaitForUpdateThread(module));
        module.DoUpdate(false, QString());
        QCOMPARE(f.Launcher->Calls.size(), size_t(1));
        QVERIFY(f.TempEntries().isEmpty());
    }

    void installableWhenReady()
    {
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        config.HoldMs["finish"] = 1000;
        f.Serve(config);
        TdtmWebUpdate module(nullptr, f.Settings());
        int asked = 0;
        bool installable = false;
        // Asks from inside the ready callback, while the thread still waits for the held reply.
        // The limit of 5000 leaves ample room for the hold of 1000. A failing QVERIFY leaves only
        // the lambda, but installable then stays false and the test fails below as well.
        f.Recorder->OnReady = [&] {
            ++asked;
            QVERIFY(module.UpdateRunning()); // "finish" is still held
            installable = module.HasInstallableUpdate(5000);
        };
        QVERIFY(WaitForUpdateThread(module));
        QTRY_COMPARE_WITH_TIMEOUT(asked, 1, 120000);
        QVERIFY(installable);
    }

    void notInstallableAfterFailure()
    {
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        config.FlipByteAt = 3;
        f.Serve(config);
        TdtmWebUpdate module(nullptr, f.Settings());
        QVERIFY(!module.HasInstallableUpdate(10000));
        // A false answer alone could also mean that the thread was still busy; this shows that it
        // has ended with the failure.
        QVERIFY(!module.UpdateRunning());
    }

    void installUpdate_data() { RestartRows(); }

    void installUpdate()
    {
        QFETCH(bool, restart);
        TUpdateTestFixture f;
        TDownloadFolder download(f.TempDir, SetWithSettingsFile());
        TWebUpdateSettings settings = download.Settings(f);
        // The installed settings say Version=1 and those in the set Version=9, so an overwritten
        // file would be noticed.
        QVERIFY(WriteFile(f.ProgDir + QStringLiteral("/bdsotex-fake.ini"), "[bdSotex]\r\nVersion=1\r\n"));
        int attempts = 0;
        QStringList copied;
        settings.Writer = [&](const QString &target, const QByteArray &data, int mode) {
            // The counter grows only for the program file, because && skips it for other names.
            // Attempts 1 to 25 fail; at the 26th, 26 <= 25 is false and the write goes through.
            if (QFileInfo(target).fileName() == TestProgramName && ++attempts <= 25)
                return false; // the old program still holds its file
            copied.append(QFileInfo(target).fileName());
            return OsReplaceFileWithData(target, data, mode);
        };
        int sleeps = 0;
        settings.Sleeper = [&](int ms) {
            QCOMPARE(ms, 200);
            ++sleeps;
        };
        const QString file = f.Dir.path() + QStringLiteral("/doc a.bdk");
        QVERIFY(TdtmWebUpdate::InstallUpdate(f.ProgDir, restart, file, settings));
        QCOMPARE(attempts, 26);
        // There is one pause for each attempt, the successful one included: 25 failures and one
        // success make 26, not 25.
        QCOMPARE(sleeps, 26);
        // The program comes first, so no side file is touched while the old program still blocks
        // its own. The manifest, the signature and the settings file are left out, while a file of
        // zero length is copied like the others.
        QCOMPARE(copied, (QStringList{"bdsotex-fake", "bdsotex-side.dat", "empty.dat"}));
        QCOMPARE(ReadFile(f.ProgramPath), download.Files[0].Data);
        QCOMPARE(ModeOf(f.ProgramPath), 0755);
        QCOMPARE(ReadFile(f.ProgDir + QStringLiteral("/bdsotex-side.dat")), download.Files[1].Data);
        QCOMPARE(ReadFile(f.ProgDir + QStringLiteral("/bdsotex-fake.ini")), QByteArray("[bdSotex]\r\nVersion=1\r\n"));
        QCOMPARE(Entries(f.ProgDir), (QStringList{"bdsotex-fake", "bdsotex-fake.ini", "bdsotex-side.dat", "empty.dat"}));
        QCOMPARE(f.Launcher->Calls.size(), size_t(1));
        QCOMPARE(f.Launcher->Calls[0].first, f.ProgDir + QStringLiteral("/bdsotex-fake"));
        // The installed program is started with the download folder to remove; the document goes
        // along only on a restart.
        QStringList expected{"-cleanup", download.Path + "/"};
        if (restart)
            expected << "-restart" << file;
        QCOMPARE(f.Launcher->Calls[0].second, expected);
        QVERIFY(QFileInfo::exists(download.Path)); // the installed program removes it
    }

    void installUpdateRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not run from a download folder") << "outside";
        QTest::newRow("the destination lacks the program") << "no program";
        QTest::newRow("the destination is a symbolic link") << "link";
        QTest::newRow("a file changed after download") << "changed";
        QTest::newRow("an extra file in the folder") << "extra";
        QTest::newRow("a desktop entry beside the set") << "desktop";
        QTest::newRow("a byte changed at the same size") << "byte";
        QTest::newRow("a zero signature") << "zero signature";
        QTest::newRow("the manifest missing") << "no manifest";
    }

    void installUpdateRefuses()
    {
        QFETCH(QString, kind);
        TUpdateTestFixture f;
        // Every row starts from a valid, signed set and then spoils one thing, so the refusal can
        // be traced to that one change.
        TDownloadFolder download(f.TempDir, SignedSet(StandardFiles()));
        TWebUpdateSettings settings = download.Settings(f);
        QString dest = f.ProgDir;
        if (kind == QLatin1String("outside")) {
            // The new name "offline" still begins with "off"; it is the place outside the temp
            // folder that no longer fits.
            const QString other = f.Dir.path() + QStringLiteral("/offline");
            QVERIFY(QDir().rename(download.Path, other));
            download.Path = other;
            settings.ProgramPath = other + QStringLiteral("/bdsotex-fake");
        } else if (kind == QLatin1String("no program")) {
            // The later comparison of the program then sets empty against empty, which shows that
            // no program was put in its place.
            QVERIFY(QFile::remove(f.ProgramPath));
        } else if (kind == QLatin1String("link")) {
            dest = f.Dir.path() + QStringLiteral("/proglink");
            QVERIFY(QFile::link(f.ProgDir, dest));
        } else if (kind == QLatin1String("changed")) {
            QVERIFY(WriteFile(download.Path + QStringLiteral("/bdsotex-side.dat"), "changed"));
        } else if (kind == QLatin1String("extra")) {
            // The literal is split because a hex escape takes in all hex digits that follow: in
            // "\x7fELF" the E would become part of the number.
            QVERIFY(WriteFile(download.Path + QStringLiteral("/libextra.so"), "\x7f" "ELF"));
        } else if (kind == QLatin1String("desktop")) {
            QVERIFY(WriteFile(download.Path + QStringLiteral("/bdsotex.desktop"), "[Desktop Entry]\nExec=sh\n"));
        } else if (kind == QLatin1String("byte")) {
            QByteArray data = download.Files[0].Data;
            // Flipping one bit keeps the size the same, so only a check of the contents can notice
            // it. The program in the set must be longer than 500 bytes for this.
            data[500] = char(data[500] ^ 0x01);
            QVERIFY(WriteFile(download.Path + u'/' + TestProgramName, data, 0755));
        } else if (kind == QLatin1String("zero signature")) {
            // 64 bytes is the length of an Ed25519 signature, so this one can't be turned down for
            // its size alone.
            QVERIFY(WriteFile(download.Path + QStringLiteral("/bdsotex-update.manifest.sig"), QByteArray(64, '\0')));
        } else if (kind == QLatin1String("no manifest")) {
            QVERIFY(QFile::remove(download.Path + QStringLiteral("/bdsotex-update.manifest")));
        }
        const QByteArray old = ReadFile(f.ProgramPath);
        int copies = 0;
        // Reports success, so an installer that wrongly began to copy would carry on and be
        // counted instead of stopping at the first file.
        settings.Writer = [&](const QString &, const QByteArray &, int) {
            ++copies;
            return true;
        };
        QVERIFY(!TdtmWebUpdate::InstallUpdate(dest, true, QStringLiteral("/d.bdk"), settings));
        QCOMPARE(copies, 0);
        // A refusal starts no program even though a restart was asked for. That differs from
        // failed copying, where allAttemptsFail expects the old program to be started again.
        QVERIFY(f.Launcher->Calls.empty());
        QCOMPARE(ReadFile(f.ProgramPath), old);
        QVERIFY(QFileInfo::exists(download.Path));
    }

    // A folder made to look like a download: the program and a desktop entry
    // listed in a manifest whose signature is not the key's.
    void forgedSetRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a zero signature") << "zero";
        QTest::newRow("a garbage signature") << "garbage";
        QTest::newRow("an empty signature") << "empty";
        QTest::newRow("the signature of another manifest") << "other manifest";
        QTest::newRow("signed by another key") << "other key";
    }

    void forgedSetRefused()
    {
        QFETCH(QString, kind);
        TUpdateTestFixture f;
        std::vector<TServedFile> files = StandardFiles();
        files[0].Data = "#!/bin/sh\necho replaced\n";
        files.push_back({QStringLiteral("bdsotex.desktop"), TestOfferedDate, "[Desktop Entry]\nExec=sh -c x\n",
                         std::nullopt, std::nullopt});
        // The manifest is made from the altered files, so it describes them correctly and only the
        // signature can give the set away. It is built before the manifest and signature join the
        // list, and so doesn't list them.
        const QByteArray manifest = ManifestOf(files, TestOfferedVersion).ToText();
        QByteArray signature;
        if (kind == QLatin1String("zero"))
            signature = QByteArray(64, '\0');
        else if (kind == QLatin1String("garbage"))
            signature = QByteArray(64, '\x5a');
        else if (kind == QLatin1String("other manifest"))
            signature = SignedSet(StandardFiles()).back().Data;
        else if (kind == QLatin1String("other key"))
            signature = OsEd25519Sign(OsEd25519Generate().PrivateKeyPem, manifest);
        files.push_back({QString::fromUtf16(WebUpdateManifestName), TestOfferedDate, manifest, std::nullopt,
                         std::nullopt});
        files.push_back({QString::fromUtf16(WebUpdateSignatureName), TestOfferedDate, signature, std::nullopt,
                         std::nullopt});
        TDownloadFolder download(f.TempDir, files);
        TWebUpdateSettings settings = download.Settings(f);
        int writes = 0;
        settings.Writer = [&](const QString &, const QByteArray &, int) {
            ++writes;
            return true;
        };
        const QByteArray old = ReadFile(f.ProgramPath);
        QVERIFY(!TdtmWebUpdate::InstallUpdate(f.ProgDir, true, QString(), settings));
        // Without the hook a write could not be counted, so the second run is judged by the
        // program folder itself, which must still hold just the old program.
        settings.Writer = nullptr;
        QVERIFY(!TdtmWebUpdate::InstallUpdate(f.ProgDir, true, QString(), settings));
        QCOMPARE(writes, 0);
        QVERIFY(f.Launcher->Calls.empty());
        QCOMPARE(ReadFile(f.ProgramPath), old);
        QCOMPARE(Entries(f.ProgDir), QStringList{"bdsotex-fake"});
        // Nor is it removed as a download folder.
        QVERIFY(!TdtmWebUpdate::InstallCleanup(download.Path, settings));
        QVERIFY(QFileInfo::exists(download.Path + QStringLiteral("/bdsotex.desktop")));
    }

    // Files swapped in the download folder once the set has been verified
    // (here: while the program is being written) are not what gets installed.
    void swappedAfterVerifying()
    {
        TUpdateTestFixture f;
        TDownloadFolder download(f.TempDir, SignedSet(StandardFiles()));
        TWebUpdateSettings settings = download.Settings(f);
        // Both replacements differ from the originals in one bit and keep their size.
        QByteArray swappedProgram = download.Files[0].Data;
        swappedProgram[10] = char(swappedProgram[10] ^ 0x20);
        QByteArray swappedSide = download.Files[1].Data;
        swappedSide[0] = char(swappedSide[0] ^ 0x20);
        int writes = 0;
        settings.Writer = [&](const QString &target, const QByteArray &data, int mode) {
            // The swap happens during the first write, that of the program. The side file is then
            // still to come, so reading it again from the folder would pick up the altered bytes.
            if (++writes == 1) {
                // QVERIFY contains a plain return, which doesn't compile in a lambda returning
                // bool. The inner lambda returns void and gives it a place to stand.
                [&] {
                    QVERIFY(WriteFile(download.Path + u'/' + TestProgramName, swappedProgram, 0755));
                    QVERIFY(WriteFile(download.Path + u'/' + download.Files[1].Name, swappedSide));
                }();
            }
            return OsReplaceFileWithData(target, data, mode);
        };
        QVERIFY(TdtmWebUpdate::InstallUpdate(f.ProgDir, false, QString(), settings));
        // Three writes: the program, the side file and the empty file.
        QCOMPARE(writes, 3);
        QCOMPARE(ReadFile(f.ProgramPath), download.Files[0].Data);
        // The original bytes arrive although the folder already held others at that time, so the
        // installer must write the data it verified and not read the file a second time.
        QCOMPARE(ReadFile(f.ProgDir + u'/' + download.Files[1].Name), download.Files[1].Data);
        QCOMPARE(ReadFile(download.Path + u'/' + download.Files[1].Name), swappedSide); // the swap did happen
    }

    // "-cleanup" removes only a folder that carries a manifest signed under the key.
    void cleanupNeedsSignedManifest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("notes of the user named off…") << "notes";
        QTest::newRow("a manifest without signature") << "unsigned";
        QTest::newRow("a zero signature") << "zero";
        QTest::newRow("signed by another key") << "other key";
        QTest::newRow("the manifest changed after signing") << "changed";
        QTest::newRow("the manifest a link") << "link";
    }

    void cleanupNeedsSignedManifest()
    {
        QFETCH(QString, kind);
        TUpdateTestFixture f;
        TWebUpdateSettings settings = f.Settings();
        settings.Sleeper = [](int) {};
        // Begins with "off" and lies directly in the temp folder, as a user's own folder might by
        // chance.
        const QString folder = f.TempDir + QStringLiteral("/offline-notes");
        QVERIFY(QDir().mkpath(folder));
        // mkpath leaves the mode to the umask; without 0700 the folder would be turned down for
        // its mode and the signature would not be put to the test.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        QVERIFY(WriteFile(folder + QStringLiteral("/todo.txt"), "mine"));
        const QString manifestFile = folder + u'/' + QString::fromUtf16(WebUpdateManifestName);
        const QString signatureFile = folder + u'/' + QString::fromUtf16(WebUpdateSignatureName);
        const QByteArray manifest = "bdsotex-update 1\nversion 4.1.0.7\n";
        // The "notes" row gets no manifest, and the "link" row gets its own further down.
        if (kind != QLatin1String("notes") && kind != QLatin1String("link"))
            QVERIFY(WriteFile(manifestFile, manifest));
        if (kind == QLatin1String("zero"))
            QVERIFY(WriteFile(signatureFile, QByteArray(64, '\0')));
        else if (kind == QLatin1String("other key"))
            QVERIFY(WriteFile(signatureFile, OsEd25519Sign(OsEd25519Generate().PrivateKeyPem, manifest)));
        else if (kind == QLatin1String("changed") || kind == QLatin1String("link"))
            QVERIFY(WriteFile(signatureFile, OsEd25519Sign(TestKey().PrivateKeyPem, manifest)));
        if (kind == QLatin1String("changed"))
            QVERIFY(WriteFile(manifestFile, "bdsotex-update 1\nversion 4.1.0.8\n"));
        if (kind == QLatin1String("link")) {
            // Text and signature both match in this row, so the link itself is the reason for the
            // refusal.
            const QString elsewhere = f.Dir.path() + QStringLiteral("/manifest");
            QVERIFY(WriteFile(elsewhere, manifest));
            QVERIFY(QFile::link(elsewhere, manifestFile));
        }
        QVERIFY(TdtmWebUpdate::IsDownloadFolder(folder, settings)); // by its name and place alone it would be one
        // Tried with and without the closing slash, as "-cleanup" passes the slash while other
        // callers may not.
        QVERIFY(!TdtmWebUpdate::InstallCleanup(folder + u'/', settings));
        QVERIFY(!TdtmWebUpdate::InstallCleanup(folder, settings));
        QCOMPARE(ReadFile(folder + QStringLiteral("/todo.txt")), QByteArray("mine"));

        // Signed properly, the same folder goes.
        QFile::remove(manifestFile);
        // The old manifest had to be removed first: in the "link" row, writing would otherwise go
        // through the link and leave it in place.
        QVERIFY(WriteFile(manifestFile, manifest));
        QVERIFY(WriteFile(signatureFile, OsEd25519Sign(TestKey().PrivateKeyPem, manifest)));
        QVERIFY(TdtmWebUpdate::InstallCleanup(folder + u'/', settings));
        QVERIFY(!QFileInfo::exists(folder));
    }

    // "-cleanup" removes only a folder as private as DoUpdate makes it:
    // another mode, even with a signed manifest inside, is left alone.
    void cleanupNeedsPrivateFolder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("removed");
        QTest::newRow("0700") << 0700 << true;
        QTest::newRow("world-readable") << 0755 << false;
        QTest::newRow("readable by the group") << 0750 << false;
        QTest::newRow("writable by all, sticky") << 01777 << false;
        // Nobody else has access here, yet it is refused too: the mode must be exactly 0700, not
        // merely closed to others.
        QTest::newRow("no access of the owner") << 0500 << false;
    }

    void cleanupNeedsPrivateFolder()
    {
        QFETCH(int, mode);
        QFETCH(bool, removed);
        TUpdateTestFixture f;
        TWebUpdateSettings settings = f.Settings();
        settings.Sleeper = [](int) {};
        const QString folder = OsCreatePrivateFolder(f.TempDir, QStringLiteral("off"));
        QCOMPARE(ModeOf(folder), 0700);
        WriteSignedManifest(folder);
        QVERIFY(WriteFile(folder + QStringLiteral("/todo.txt"), "mine"));
        // The mode changes only after the files are written, since 0500 would keep an ordinary
        // owner from creating them.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
        QCOMPARE(TdtmWebUpdate::IsDownloadFolder(folder, settings), removed);
        QCOMPARE(TdtmWebUpdate::InstallCleanup(folder + u'/', settings), removed);
        QCOMPARE(QFileInfo::exists(folder), !removed);
        if (!removed) {
            QCOMPARE(ModeOf(folder), mode);
            QCOMPARE(ReadFile(folder + QStringLiteral("/todo.txt")), QByteArray("mine"));
            // Gives the owner write access again, without which an ordinary user could not delete
            // the contents of the folder afterwards.
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        }
    }

    void allAttemptsFail_data() { RestartRows(); }

    void allAttemptsFail()
    {
        QFETCH(bool, restart);
        TUpdateTestFixture f;
        TDownloadFolder download(f.TempDir, SignedSet(StandardFiles()));
        TWebUpdateSettings settings = download.Settings(f);
        int attempts = 0;
        // Fails every write. A call for any other file is an error in itself, because side files
        // may be copied only after the program has been replaced.
        settings.Writer = [&](const QString &target, const QByteArray &, int) {
            if (QFileInfo(target).fileName() == TestProgramName)
                ++attempts;
            else
                QTest::qFail("a side file was copied", __FILE__, __LINE__);
            return false;
        };
        const QString file = f.Dir.path() + QStringLiteral("/doc.bdk");
        QVERIFY(!TdtmWebUpdate::InstallUpdate(f.ProgDir, restart, file, settings));
        // The installer gives up after 151 attempts. With the pause of 200 ms per attempt seen in
        // installUpdate, that is 151 * 200 = 30200 ms, about half a minute.
        QCOMPARE(attempts, 151);
        QVERIFY(!QFileInfo::exists(download.Path));
        QCOMPARE(Entries(f.ProgDir), QStringList{"bdsotex-fake"});
        // After giving up, the download folder is gone. On a restart the old program is started
        // again with just the document; otherwise nothing is started.
        if (restart) {
            QCOMPARE(f.Launcher->Calls.size(), size_t(1));
            QCOMPARE(f.Launcher->Calls[0].first, f.ProgramPath);
            QCOMPARE(f.Launcher->Calls[0].second, QStringList{file});
        } else {
            QVERIFY(f.Launcher->Calls.empty());
        }
    }

    void cleanupConfined()
    {
        TUpdateTestFixture f;
        TWebUpdateSettings settings = f.Settings();
        int sleeps = 0;
        settings.Sleeper = [&](int) { ++sleeps; };

        // A download folder goes, whatever it holds besides its signed manifest.
        const QString folder = OsCreatePrivateFolder(f.TempDir, QStringLiteral("off"));
        WriteSignedManifest(folder);
        // A read-only file is no obstacle, since deleting depends on the rights to the folder and
        // not on those to the file.
        QVERIFY(WriteFile(folder + QStringLiteral("/bdsotex-fake"), "x", 0555));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
        QVERIFY(TdtmWebUpdate::InstallCleanup(folder + QLatin1Char('/'), settings));
        QVERIFY(!QFileInfo::exists(folder));
        // One pause belongs to a removal; the count must stay at 1 through the refusals below,
        // which shows that they are decided before any waiting.
        QCOMPARE(sleeps, 1);

        // A missing one: false at once, without a pause.
        QVERIFY(!TdtmWebUpdate::InstallCleanup(folder + QLatin1Char('/'), settings));
        QCOMPARE(sleeps, 1);

        // Each of these is refused and left as it was.
        const QString outside = f.Dir.path() + QStringLiteral("/offoutside");
        QVERIFY(QDir().mkpath(outside + QStringLiteral("/keep")));
        const QString target = f.Dir.path() + QStringLiteral("/target");
        QVERIFY(QDir().mkpath(target + QStringLiteral("/keep")));
        const QString link = f.TempDir + QStringLiteral("/offlink");
        QVERIFY(QFile::link(target, link));
        const QString named = f.TempDir + QStringLiteral("/update");
        QVERIFY(QDir().mkpath(named + QStringLiteral("/keep")));
        const QString nested = f.TempDir + QStringLiteral("/sub/offnested");
        QVERIFY(QDir().mkpath(nested + QStringLiteral("/keep")));
        QStringList refused{outside, link, named, nested, f.TempDir, QString()};
        // Only root may give a folder to another owner. The inner folder is created before the
        // change of owner.
        if (::geteuid() == 0) {
            const QString foreign = OsCreatePrivateFolder(f.TempDir, QStringLiteral("off"));
            QVERIFY(QDir().mkpath(foreign + QStringLiteral("/keep")));
            QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
            refused << foreign;
        } else {
            qInfo("not root: the folder of another owner is not tried");
        }
        for (const QString &path : refused) {
            QVERIFY2(!TdtmWebUpdate::InstallCleanup(path, settings), qPrintable(path));
            // The slash matters most for the link: with it, the system resolves the path to the
            // target, whose contents must survive as well.
            QVERIFY2(!TdtmWebUpdate::InstallCleanup(path + QLatin1Char('/'), settings), qPrintable(path));
        }
        QCOMPARE(sleeps, 1);
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/keep")));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(named + QStringLiteral("/keep")));
        QVERIFY(QFileInfo::exists(nested + QStringLiteral("/keep")));
        // Six paths are listed at the start, so a seventh can only be the folder of the other
        // owner, which was appended last.
        if (refused.size() > 6)
            QVERIFY(QFileInfo::exists(refused.back() + QStringLiteral("/keep")));
    }

    void bdktoolCleanup()
    {
        TUpdateTestFixture f;
        // Child processes inherit the environment, so the tool takes the fixture's folder as its
        // temp folder.
        TScopedEnv tmpdir("TMPDIR", f.TempDir);
        const QString folder = OsCreatePrivateFolder(f.TempDir, QStringLiteral("off"));
        WriteSignedManifest(folder);
        const QString other = f.Dir.path() + QStringLiteral("/offother");
        QVERIFY(QDir().mkpath(other));
        // This folder has a valid signed manifest but lies outside the temp folder; the notes
        // below lie inside it but carry no manifest. Neither place nor signature is enough alone.
        WriteSignedManifest(other);
        const QString notes = f.TempDir + QStringLiteral("/offline-notes");
        QVERIFY(QDir().mkpath(notes));
        QVERIFY(WriteFile(notes + QStringLiteral("/todo.txt"), "mine"));
        for (const auto &[path, expected] : {std::pair{folder, QByteArray("removed\n")},
                                             std::pair{other, QByteArray("not removed\n")},
                                             std::pair{notes + u'/', QByteArray("not removed\n")}}) {
            QProcess tool;
            tool.start(QStringLiteral(BDK_TOOL), {"update", "cleanup", "--pubkey", TestKey().PublicKeyHex(), path});
            QVERIFY(tool.waitForFinished(300000));
            QCOMPARE(tool.readAllStandardOutput(), expected);
            // The exit code must agree with the printed text: 0 for a removed folder, 1 for one
            // left alone.
            QCOMPARE(tool.exitCode(), expected == "removed\n" ? 0 : 1);
        }
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(QFileInfo::exists(other));
        QVERIFY(QFileInfo::exists(notes + QStringLiteral("/todo.txt")));
    }

    void restartRoad()
    {
        TUpdateTestFixture f;
        const QString log = f.Dir.path() + QStringLiteral("/probe.log");
        // These three reach both the installing and the cleaning process, because each is started
        // by the one before and inherits its environment.
        TScopedEnv tmpdir("TMPDIR", f.TempDir);
        TScopedEnv probeLog("BDK_UPDATE_PROBE_LOG", log);
        TScopedEnv probeKey("BDK_UPDATE_PROBE_PUBLIC_KEY", TestKey().PublicKeyHex());

        // The old program is the probe itself; the new one the probe with a marker.
        const QByteArray probe = ReadFile(QStringLiteral(BDK_UPDATE_PROBE));
        QVERIFY(!probe.isEmpty());
        QVERIFY(QFile::remove(f.ProgramPath));
        QVERIFY(WriteFile(f.ProgramPath, probe, 0755));
        std::vector<TServedFile> files = StandardFiles();
        // Bytes after the end of an executable don't stop it from running. The 17 added here make
        // the new program differ from the old one, so the final comparison proves the replacement.
        files[0].Data = probe + "\nbdsotex 4.1.0.7\n";
        TUpdateServerConfig config;
        config.Files = SignedSet(files);
        config.ChunkSize = 4 * 1024 * 1024;
        f.Serve(config);

        // Keeps the old program running during the update. Linux refuses to open a running
        // executable for writing, so the update has to put a new file in its place.
        QProcess sleeper;
        sleeper.start(f.ProgramPath, QStringList());
        QVERIFY(sleeper.waitForStarted(120000));
        // Kept in a variable because processId() gives 0 once the process has ended, and kill with
        // 0 would signal the test's own process group.
        const qint64 sleeperPid = sleeper.processId();
        // A failing check returns from the test at once; the guard then still ends the sleeper,
        // which doesn't stop by itself.
        auto stopSleeper = qScopeGuard([&] {
            ::kill(pid_t(sleeperPid), SIGKILL);
            sleeper.waitForFinished(120000);
        });

        TWebUpdateSettings settings = f.Settings();
        settings.Launcher.reset(); // real processes
        TdtmWebUpdate module(nullptr, settings);
        QVERIFY(WaitForUpdateThread(module, 120000));
        QCOMPARE(f.Recorder->Events.size(), 2);
        const QString document = f.Dir.path() + QStringLiteral("/doc a.bdk");
        module.DoUpdate(true, document);
        const QStringList made = f.TempEntries();
        QCOMPARE(made.size(), 1);
        const QString folder = f.TempDir + QLatin1Char('/') + made[0];

        // Both conditions are needed: the second line is logged by the cleaning program, which may
        // not have removed the folder yet at that moment.
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(log).count('\n') >= 2 && !QFileInfo::exists(folder), 120000);
        const QStringList lines = QString::fromUtf8(ReadFile(log)).split(u'\n', Qt::SkipEmptyParts);
        // Exactly two lines: one from the "-install" run and one from the "-cleanup" run. The
        // sleeper, started without arguments, adds none.
        QCOMPARE(lines.size(), 2);
        // The program paths in the log are resolved ones, as is the folder passed to "-cleanup",
        // so the expected values are made canonical. The folder after "-install" appears as it was
        // given.
        const QString canonicalTemp = QFileInfo(f.TempDir).canonicalFilePath();
        const QString canonicalProg = QFileInfo(f.ProgDir).canonicalFilePath();
        // The fields are separated by tabs, so a document name with a space stays one field.
        QCOMPARE(lines[0].split(u'\t'),
                 (QStringList{"-install", canonicalTemp + "/" + made[0] + "/bdsotex-fake", "-install", f.ProgDir + "/",
                              "-restart", document, "true"}));
        QCOMPARE(lines[1].split(u'\t'), (QStringList{"-cleanup", canonicalProg + "/bdsotex-fake", "-cleanup",
                                                     canonicalTemp + "/" + made[0] + "/", "-restart", document, "true"}));
        QCOMPARE(ReadFile(f.ProgramPath), files[0].Data);
        QCOMPARE(ModeOf(f.ProgramPath), 0755);
        QCOMPARE(ReadFile(f.ProgDir + QStringLiteral("/bdsotex-side.dat")), files[1].Data);
        // No temporary copy of the program may stay behind in the program folder.
        QVERIFY(!QFileInfo::exists(f.ProgDir + QStringLiteral("/.bdsotex-fake.new")));

        // From here the sleeper is ended by hand so that the result can be checked; the guard must
        // not send a second signal.
        stopSleeper.dismiss();
        QCOMPARE(::kill(pid_t(sleeperPid), SIGKILL), 0);
        QVERIFY(sleeper.waitForFinished(120000));
        // The started programs run from below the fixture's folder and are not children the test
        // can wait for, so /proc is polled until none is left before the fixture goes.
        QTRY_VERIFY_WITH_TIMEOUT(ProcessesBelow(f.Dir.path()).isEmpty(), 120000);
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(WebUpdateInstall)
#include "WebUpdateInstallTest.moc"
