// The program's start: the registrations, the command line and its roads
// (the update roads kept to the program's own download folders), the first
// show done once, the first and the second run, and bad input.

#include "AppTestUtil.h"

#include "asBildora.dmBDX.h"
#include "cxPrinting.h"
#include "uDATableRules.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace {

// What one start did.
struct TStartOutcome {
    bool Shown = false;
    QString Opened; // the status bar's file
    QStringList Messages;
};

// The names the command-line table uses, resolved for one case.
struct TNames {
    // Placeholder values for one table row: D is the sample offer, DIR an existing folder, FIFO a
    // named pipe, MISSING a path where nothing is written, F a new download folder. commandLine()
    // fills them just before the start.
    QString D, DIR, FIFO, MISSING, F;
    // Works on a copy and also serves for expected texts, so a string without a placeholder comes
    // back unchanged. The closing brace belongs to the pattern, which keeps "{D}" from matching
    // the start of "{DIR}".
    QString Resolve(const QString &AArgument) const
    {
        QString a = AArgument;
        a.replace(QStringLiteral("{D}"), D);
        a.replace(QStringLiteral("{DIR}"), DIR);
        a.replace(QStringLiteral("{FIFO}"), FIFO);
        a.replace(QStringLiteral("{MISSING}"), MISSING);
        a.replace(QStringLiteral("{F}"), F);
        return a;
    }
};

// Writes a file, making its folder first.
void WriteFileIn(const QString &AFileName, const QByteArray &ABytes)
{
    QDir().mkpath(QFileInfo(AFileName).absolutePath());
    BdkWriteFile(AFileName, ABytes);
}

} // namespace

// QtTest calls initTestCase() once, then init(), the test and cleanup() for each test or data row,
// and cleanupTestCase() at the end. The environment thus outlives the single tests, while the
// program under test is started and ended within each one. Its windows and modules are globals
// such as frmAdmin, so two starts must not overlap.
class AppStartup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TAppEnvironment> FEnv;
    // Taken when the test object is built, before a test moves the current folder, so that
    // cleanup() can go back to it.
    QString FStartFolder = QDir::currentPath();
    // Counts up over the whole run and is not set back by init(), so that no two rows share a
    // download folder.
    int FFolders = 0;

    // Writes the sample only when the name is still free and returns its path. A file already
    // there is taken as it is, so a test that wants other bytes must use another name.
    QString Offer(const QString &AName = QStringLiteral("demand.bdk"))
    {
        const QString file = FEnv->Path(AName);
        if (!QFileInfo::exists(file))
            BdkWriteFile(file, BdkGenerateSample(QStringLiteral("demand")));
        return file;
    }
    QString NewDownloadFolder()
    {
        // Pads the counter with zeros to six digits: the first call gives off000001, the second
        // off000002.
        return MakeDownloadFolder(FEnv->TempFolder(), QStringLiteral("off%1").arg(++FFolders, 6, 10, QChar(u'0')));
    }

private slots:
    void initTestCase() { FEnv = std::make_unique<TAppEnvironment>(); }
    void cleanupTestCase() { FEnv.reset(); }
    void init() { FEnv->Reset(); }
    // Runs after a failed check too. QVERIFY and QCOMPARE leave the test function at once, so its
    // own EndProgram() may not have been reached; without this one the next start would meet the
    // old globals. Some tests also leave the ending to it on purpose.
    void cleanup()
    {
        if (frmAdmin || dtmStyle)
            EndProgram();
        QDir::setCurrent(FStartFolder);
    }

    void registrations()
    {
        // the environment ran them: the message handler is there
        QVERIFY(GlobalPostMessageHandler());
        QVERIFY(FEnv->RegisteredDialogHandler == &JxMessageBoxDlg);
        for (const char *type : {"bd4.base", "bd4.demand", "bd4.pump"})
            QVERIFY2(TdtmBDX::FindBDXModuleClass(QString::fromLatin1(type)), type);
        TDADataTableRulesClass rules = nullptr;
        QVERIFY(FindTableRulesClass(QStringLiteral("{AE7E2A67-E645-4D02-A559-C3E423D34790}"), rules)); // data
        QVERIFY(FindTableRulesClass(QStringLiteral("{02419036-8D88-435E-836B-AA2553D11389}"), rules)); // configuration
        // the header and footer functions come last, in their order, once
        const TdxHFFunctionLibrary &library = dxHFFunctionLibrary();
        const auto &functions = QuorvelHeaderFooterFunctions();
        // The library may hold other functions in front, so the expected ones are compared from
        // the end. With 10 entries and 3 expected functions, i = 0 looks at entry 7 and i = 2 at
        // entry 9.
        const int count = library.Count();
        QVERIFY(count >= int(functions.size()));
        for (size_t i = 0; i < functions.size(); ++i)
            QCOMPARE(library.Items(count - int(functions.size()) + int(i)).Name, functions[i].Name);
        // A second run must add nothing: the count stays as it was.
        RunStartupRegistrations();
        QCOMPARE(library.Count(), count);
    }

    // Each row gives the arguments and what must be seen afterwards. Paths stay as placeholders
    // here, since the files and folders are made only in the test function.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("association");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("webUpdate"); // the fake's first line; "" when none is made
        QTest::addColumn<bool>("folderGone");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<QString>("warning"); // what the window says of the named file, {NAMES} resolved

        const QString started = QStringLiteral("create, thread started");
        const QString stopped = QStringLiteral("create, no thread");
        const QString none, D = QStringLiteral("{D}");
        // The values must go in the order of the addColumn calls above. QtTest checks only the
        // type of each value, so two swapped bools or two swapped strings would pass unnoticed and
        // test the wrong thing.
        const auto row = [](const char *AName, const QStringList &AArguments, const QString &AOpened, bool AAssociation,
                            bool AShown, const QString &AWebUpdate, bool AFolderGone, bool AAlert,
                            const QString &AWarning = QString()) {
            QTest::newRow(AName) << AArguments << AOpened << AAssociation << AShown << AWebUpdate << AFolderGone
                                 << AAlert << AWarning;
        };
        const QString missing = QStringLiteral("Soubor\r\r{MISSING}\r\rneexistuje.");
        row("none", {}, none, true, true, started, false, false);
        row("D", {"{D}"}, D, true, true, started, false, false);
        row("D relative", {"demand.bdk"}, D, true, true, started, false, false);
        // This row and the next two expect the switch to be taken with a dash or a slash and in
        // any mix of case. Its visible effect is that the file association is not tested.
        row("D -SHELL", {"{D}", "-SHELL"}, D, false, true, started, false, false);
        row("D /shell", {"{D}", "/shell"}, D, false, true, started, false, false);
        row("D -Shell", {"{D}", "-Shell"}, D, false, true, started, false, false);
        // With the switch in front the file is not opened and no warning comes either, yet the
        // switch itself still counts.
        row("-SHELL D", {"-SHELL", "{D}"}, none, false, true, started, false, false);
        row("missing", {"{MISSING}"}, none, true, true, started, false, false, missing);
        row("folder", {"{DIR}"}, none, true, true, started, false, false,
            QStringLiteral("Soubor\r\r{DIR}\r\rje složka, ne soubor."));
        // Opening a pipe for reading normally blocks until somebody writes to it. A program that
        // did so here would hang the test, so the pipe has to be turned down beforehand, with the
        // message for a wrong format.
        row("fifo", {"{FIFO}"}, none, true, true, started, false, false,
            QStringLiteral("Soubor, který chcete otevřít, nemá správný formát BDK."));
        // Clean-up with a restart: the folder goes, the alert shows and the window opens as usual,
        // but the web update is made without its thread. The file after -RESTART is treated like a
        // first argument, so a missing one gets the same warning.
        row("-CLEANUP F -RESTART missing", {"-CLEANUP", "{F}", "-RESTART", "{MISSING}"}, none, true, true, stopped, true,
            true, missing);
        // Clean-up without a restart ends the program without a window. No web update is made, so
        // the fake's log is empty, but the alert still has to be shown.
        row("-cleanup F", {"-cleanup", "{F}"}, none, false, false, none, true, true);
        row("-CLEANUP F/ -RESTART D", {"-CLEANUP", "{F}/", "-RESTART", "{D}"}, D, true, true, stopped, true, true);
        // With no folder to delete the program goes on to its window, without an alert and without
        // a warning about the name. The update thread stays off all the same.
        row("-cleanup missing", {"-cleanup", "{MISSING}"}, none, true, true, stopped, false, false);
        // The long s folds to a plain s under Unicode case folding. The row expects the switch not
        // to be recognized, so the association is tested; a comparison by full case folding would
        // fail here.
        row("D -ſhell", {"{D}", "-ſhell"}, D, true, true, started, false, false);
        row("--cleanup F", {"--cleanup", "{F}"}, none, true, true, started, false, false);
        row("-cleanupx F", {"-cleanupx", "{F}"}, none, true, true, started, false, false);
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, opened);
        QFETCH(bool, association);
        QFETCH(bool, shown);
        QFETCH(QString, webUpdate);
        QFETCH(bool, folderGone);
        QFETCH(bool, alert);
        QFETCH(QString, warning);

        TNames names;
        names.D = Offer();
        names.DIR = FEnv->Path(QStringLiteral("folder"));
        QDir().mkpath(names.DIR);
        names.FIFO = FEnv->Path(QStringLiteral("fifo.bdk"));
        // mkfifo fails when the name exists, so a pipe left by an earlier row is used again.
        if (!QFileInfo::exists(names.FIFO))
            QCOMPARE(::mkfifo(QFile::encodeName(names.FIFO).constData(), 0600), 0);
        names.MISSING = FEnv->Path(QStringLiteral("missing.bdk"));
        names.F = NewDownloadFolder();
        // The row "D relative" passes a bare file name, which is looked up from the current
        // folder. cleanup() sets the folder back.
        QDir::setCurrent(FEnv->Path(QString()));
        QStringList resolved;
        for (const QString &a : arguments)
            resolved << names.Resolve(a);

        TdxAlertWindow *shownAlert = nullptr;
        StartProgram(resolved);
        // The window exists only after StartProgram(), so this sees just the alerts that come
        // later. The clean-up alert is already up by then and is asked for directly below.
        QObject::connect(frmAdmin->AlertWindowManager, &TdxAlertWindowManager::AlertShown,
                         [&shownAlert](TdxAlertWindow *AWindow) { shownAlert = AWindow; });
        // the clean-up alert shows during the creation
        QCOMPARE(frmAdmin->CleanupAlert() != nullptr, alert);
        if (alert) {
            auto *a = static_cast<TdxAlertWindow *>(frmAdmin->CleanupAlert());
            QCOMPARE(a->Caption(), QStringLiteral("Aktualizace bdSotex ") + OsBuildVersion());
            QCOMPARE(a->Text(), QStringLiteral("Nová verze programu bdSotex byla úspěšně nainstalována."));
            QCOMPARE(a->Tag(), 2);
        }
        QCOMPARE(frmAdmin->EndsWithoutWindow(), !shown);
        // Holds for the rows without a clean-up as well: there the folder F must still exist, even
        // when a misspelt switch names it.
        QCOMPARE(!QFileInfo::exists(names.F), folderGone);
        if (shown) {
            ShowProgram(); // without waiting for the alert
            QVERIFY(!alert || frmAdmin->CleanupAlert());
        } else if (alert) {
            // main() waits for the alert; the user closes it
            QWidget *cleanupAlert = frmAdmin->CleanupAlert();
            bool visible = false;
            // The timer must be set before the wait below, which is what lets it fire. The alert
            // is its context object: if the alert were destroyed earlier, the lambda would not run
            // and visible would stay false.
            QTimer::singleShot(150, cleanupAlert, [cleanupAlert, &visible] {
                visible = cleanupAlert->isVisible();
                cleanupAlert->close();
            });
            // The limit lies beyond the alert's own display time, so an alert that closes by
            // itself would end the wait too. The flag checked next tells the two cases apart.
            QVERIFY(AwaitWindowClosed(cleanupAlert, CleanupAlertDisplayTime + 10000));
            // the alert was still open when the user closed it: the wait lasted until then
            QVERIFY(visible);
        }
        QCOMPARE(frmAdmin->isVisible(), shown);
        QCOMPARE(StatusText(), opened.isEmpty() ? QString() : u'[' + names.Resolve(opened) + u']');
        QCOMPARE(frmAdmin->Frame() != nullptr, !opened.isEmpty());
        QCOMPARE(FEnv->AssociationTests(), association ? 1 : 0);
        // value(0) gives an empty string for an empty log, which is how a row says that no web
        // update was made.
        QCOMPARE(TFakeWebUpdate::Log().value(0), webUpdate);
        QCOMPARE(TMessageScript::Instance().Messages,
                 warning.isEmpty() ? QStringList() : QStringList{names.Resolve(warning)});
        if (!alert)
            QVERIFY(!shownAlert);
        if (shown)
            QVERIFY(CloseProgram());
        EndProgram();
        if (!shown) {
            // an ending road stores no window state and no version
            QVERIFY(!SettingSections(FEnv->SettingsFile()).contains(QStringLiteral("TfrmAdmin\\Form")));
            QCOMPARE(ReadSetting(FEnv->SettingsFile(), QStringLiteral("bdSotex"), QStringLiteral("Version")),
                     QString());
        }
    }

    // The install road is taken here because both conditions hold: the running program lies in a
    // download folder, and the target already contains a file with the program's name.
    // updateRoadsConfined() breaks one of them at a time.
    void installRoadEndsWithoutWindow()
    {
        const QString download = NewDownloadFolder();
        const QString target = FEnv->Path(QStringLiteral("program folder"));
        const QString programName = QFileInfo(JxExeFileName()).fileName();
        WriteFileIn(target + u'/' + programName, "old program");
        const QString document = Offer();
        QStringList calls;
        StartupEnvironment().ExecutablePath = download + u'/' + programName;
        // Stands in for the real copying and only notes its arguments. The bool is written as a
        // number, so a call with a restart reads "target|1|document".
        StartupEnvironment().InstallUpdate = [&calls](const QString &AFolder, bool ARestart, const QString &AFile) {
            calls << QStringLiteral("%1|%2|%3").arg(AFolder).arg(ARestart).arg(AFile);
            return true;
        };
        StartProgram({QStringLiteral("-install"), target, QStringLiteral("-restart"), document});
        QCOMPARE(calls, QStringList{QStringLiteral("%1|1|%2").arg(target, document)});
        QVERIFY(frmAdmin->EndsWithoutWindow());
        QVERIFY(!frmAdmin->isVisible());
        QCOMPARE(FEnv->AssociationTests(), 0);
        EndProgram();
        QVERIFY(TFakeWebUpdate::Log().isEmpty());
        // the settings file would land in the folder the next process deletes
        QVERIFY(!QFileInfo::exists(FEnv->SettingsFile()));
    }

    // Three combinations are left of restart and document, since a document without a restart is
    // skipped. Times three folder spellings and two roads, that makes 18 rows.
    void installerCommandLinesReadBack_data()
    {
        QTest::addColumn<bool>("install");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("document");
        QTest::addColumn<QString>("folder");
        for (bool install : {true, false})
            for (bool restart : {false, true})
                for (bool document : {false, true})
                    for (const char *folder : {"plain", "with blanks/", "trailing/"}) {
                        if (document && !restart)
                            continue; // a document goes only with a restart
                        const QString name = QStringLiteral("%1 %2 %3 %4")
                                                 .arg(install ? "install" : "cleanup", restart ? "restart" : "-",
                                                      document ? "document" : "-", folder);
                        QTest::newRow(name.toUtf8().constData()) << install << restart << document
                                                                 << QString::fromLatin1(folder);
                    }
    }
    // Round trip: the arguments the updater builds for the next process are read by the program's
    // own command-line reader and must give the same values. Nothing is started, and both folder
    // checks are replaced by ones that agree, so the folders need not exist.
    void installerCommandLinesReadBack()
    {
        QFETCH(bool, install);
        QFETCH(bool, restart);
        QFETCH(bool, document);
        QFETCH(QString, folder);
        const QString dir = FEnv->Path(QStringLiteral("off read back ") + folder);
        const QString file = document ? Offer(QStringLiteral("a document with blanks.bdk")) : QString();
        const QStringList arguments = install ? TdtmWebUpdate::InstallArguments(dir, restart, file)
                                              : TdtmWebUpdate::CleanupArguments(dir, restart, file);
        TStartupEnvironment environment;
        environment.IsDownloadFolder = [](const QString &) { return true; };
        environment.IsInstallTarget = [](const QString &) { return true; };
        // The reader expects the program's path as the first entry, hence the made-up one in
        // front.
        const TStartupCommandLine line =
            ReadCommandLine(QStringList{QStringLiteral("/opt/off1/bdSotex")} + arguments, environment);
        // The reader returns the folder with a slash at its end, whether or not it was given with
        // one; "trailing/" must not end up with two.
        const QString withSlash = dir.endsWith(u'/') ? dir : dir + u'/';
        QCOMPARE(line.Folder, withSlash);
        if (install) {
            QCOMPARE(line.Road, TStartupCommandLine::rdInstall);
            QCOMPARE(line.Restart, restart);
            QCOMPARE(line.File, file);
        } else {
            // The document arrives in a different field on each road: File for an install,
            // AutoOpenFile for a clean-up, where this same process opens it.
            QCOMPARE(line.Road, restart ? TStartupCommandLine::rdCleanupRestart : TStartupCommandLine::rdCleanup);
            QCOMPARE(line.AutoOpenFile, file);
            QVERIFY(!line.StartUpdateThread);
        }
        QVERIFY(!line.Shell);
    }

    void updateRoadsConfined_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("-cleanup ~/Documents") << "home";
        QTest::newRow("-cleanup <temp>/offlink") << "link";
        QTest::newRow("-cleanup <temp>/a/off12") << "nested";
        QTest::newRow("-install P from the build folder") << "install-build";
        QTest::newRow("-install without the program file") << "install-empty";
    }
    // Each kind asks for an update road with one condition broken. The program must then start as
    // if nothing had been asked: neither road is called, the window opens and the named files stay
    // as they were.
    void updateRoadsConfined()
    {
        QFETCH(QString, kind);
        QStringList calls;
        StartupEnvironment().InstallUpdate = [&calls](const QString &AFolder, bool, const QString &) {
            calls << QStringLiteral("install ") + AFolder;
            return true;
        };
        // Notes the call and then does the real clean-up, so a wrongly accepted folder shows both
        // in the list and in the lost files.
        StartupEnvironment().InstallCleanup = [&calls](const QString &AFolder) {
            calls << QStringLiteral("cleanup ") + AFolder;
            return TdtmWebUpdate::InstallCleanup(AFolder);
        };
        const QString programName = QFileInfo(JxExeFileName()).fileName();
        QStringList arguments;
        // The last entry must be a regular file, because its bytes are compared before and after;
        // the ones in front are only checked for existence.
        QStringList survivors; // what must still be there afterwards
        if (kind == QLatin1String("home")) {
            const QString documents = FEnv->Path(QStringLiteral("home/Documents"));
            WriteFileIn(documents + QStringLiteral("/offer.bdk"), "mine");
            arguments = {QStringLiteral("-cleanup"), documents};
            survivors = {documents + QStringLiteral("/offer.bdk")};
        } else if (kind == QLatin1String("link")) {
            const QString elsewhere = FEnv->Path(QStringLiteral("elsewhere"));
            WriteFileIn(elsewhere + QStringLiteral("/keep.txt"), "keep");
            // The link has a fitting name in the right place but leads elsewhere. An old link is
            // removed first, since QFile::link does not overwrite; removing it leaves its target
            // alone.
            const QString link = FEnv->TempFolder() + QStringLiteral("/offlink");
            QFile::remove(link);
            QVERIFY(QFile::link(elsewhere, link));
            arguments = {QStringLiteral("-cleanup"), link};
            survivors = {link, elsewhere + QStringLiteral("/keep.txt")};
        } else if (kind == QLatin1String("nested")) {
            // The name fits, but the folder lies one level too deep, under "a" and not directly in
            // the temporary folder.
            const QString nested = MakeDownloadFolder(FEnv->TempFolder() + QStringLiteral("/a"), QStringLiteral("off12"));
            arguments = {QStringLiteral("-cleanup"), nested};
            survivors = {nested + QStringLiteral("/sub/notes.txt")};
        } else if (kind == QLatin1String("install-build")) {
            // The target is a proper one here, but ExecutablePath is not set to a download folder,
            // so the install must be refused.
            const QString target = FEnv->Path(QStringLiteral("P"));
            WriteFileIn(target + u'/' + programName, "installed program");
            arguments = {QStringLiteral("-install"), target};
            survivors = {target + u'/' + programName};
        } else {
            // The reverse case: the program runs from a download folder, but the target holds only
            // a foreign file and no program to replace.
            const QString download = NewDownloadFolder();
            StartupEnvironment().ExecutablePath = download + u'/' + programName;
            const QString target = FEnv->Path(QStringLiteral("empty target"));
            QDir().mkpath(target);
            WriteFileIn(target + QStringLiteral("/other"), "other");
            arguments = {QStringLiteral("-install"), target, QStringLiteral("-restart")};
            survivors = {target + QStringLiteral("/other"), download + QStringLiteral("/bdSotex")};
        }
        const QByteArray before = ReadFileBytes(survivors.last());
        StartProgram(arguments);
        QVERIFY(!frmAdmin->EndsWithoutWindow()); // the plain road
        QVERIFY(!frmAdmin->CleanupAlert());
        ShowProgram();
        QVERIFY(frmAdmin->isVisible());
        QVERIFY(!frmAdmin->Frame());
        QVERIFY(CloseProgram());
        EndProgram();
        QCOMPARE(calls, QStringList());
        // QFileInfo follows links, so for the link this also fails when its target has gone.
        for (const QString &s : survivors)
            QVERIFY2(QFileInfo(s).exists(), qPrintable(s));
        QCOMPARE(ReadFileBytes(survivors.last()), before);
    }

    // Hiding, showing, minimizing and restoring raise further show events. The work of the first
    // show and the opening of the file must still have run once each, and only one web update may
    // exist.
    void firstShowRunsOnce()
    {
        StartProgram({Offer(), QStringLiteral("-SHELL")});
        int alerts = 0;
        // Counts from before the first show, so the single alert expected at the end also proves
        // that the repeated shows raised none.
        QObject::connect(frmAdmin->AlertWindowManager, &TdxAlertWindowManager::AlertShown, [&alerts] { ++alerts; });
        ShowProgram();
        frmAdmin->hide();
        Settle();
        frmAdmin->show();
        Settle();
        frmAdmin->showMinimized();
        Settle();
        frmAdmin->showNormal();
        Settle();
        QCOMPARE(frmAdmin->AfterFirstShowRuns(), 1);
        QCOMPARE(frmAdmin->AutoOpenFileRuns(), 1);
        QCOMPARE(TFakeWebUpdate::Log(), QStringList{QStringLiteral("create, thread started")});
        // one handler per event: one alert for one event
        GlobalPostMessageHandler()->ExecuteNamedEvent(nullptr, QString::fromUtf16(WebUpdateEventFailed), 0, 0,
                                                      exrLocalOnly);
        Settle();
        QCOMPARE(alerts, 1);
        QVERIFY(CloseProgram());
    }

    void firstAndSecondRun()
    {
        // the first run: no settings file
        StartProgram({QStringLiteral("-SHELL")});
        ShowProgram();
        // Maximizing may reach the window only after some events, so the check is repeated for a
        // while and not made once.
        QTRY_VERIFY(frmAdmin->isMaximized());
        frmAdmin->showNormal();
        Settle();
        const QRect placed(40, 30, 900, 640);
        frmAdmin->SetPlacementBounds(placed);
        frmAdmin->fraOffer->grdViewDescr->SetWidth(431);
        Settle();
        // Read back and not taken from placed, because the window system may adjust the rectangle.
        // The second run has to restore what the first one really had.
        const QRect bounds = frmAdmin->PlacementBounds();
        QVERIFY(CloseProgram());
        // The program must be closed and ended before the settings are read and before the second
        // start, which is to find only what was stored.
        EndProgram();
        QCOMPARE(ReadSetting(FEnv->SettingsFile(), QStringLiteral("bdSotex"), QStringLiteral("Version")),
                 OsBuildVersion());
        QVERIFY(SettingSections(FEnv->SettingsFile()).contains(QStringLiteral("TfrmAdmin\\Components")));

        // the second run: as it was left
        StartProgram({QStringLiteral("-SHELL")});
        ShowProgram();
        QVERIFY(!frmAdmin->isMaximized());
        QCOMPARE(frmAdmin->PlacementBounds(), bounds);
        QCOMPARE(frmAdmin->fraOffer->grdViewDescr->Width(), 431);
        QVERIFY(CloseProgram());
    }

    void damagedSettingsStillStart()
    {
        // The length is given because the literal contains a zero byte, where a count by strlen
        // would stop after two bytes. 18 bytes reach as far as "Vers", so the key is cut off in
        // the middle, and 300 zero bytes follow.
        BdkWriteFile(FEnv->SettingsFile(), QByteArray("\xFF\xFE\x00\xD8[bdSotex\r\nVersion", 18) + QByteArray(300, '\0'));
        StartProgram({QStringLiteral("-SHELL")});
        // nothing read from it places the window: the default size, and not a word to the user
        QCOMPARE(frmAdmin->size(), QSize(1057, 766));
        ShowProgram();
        QVERIFY(frmAdmin->isVisible());
        QCOMPARE(TMessageScript::Instance().Messages, QStringList());
        QVERIFY(CloseProgram());
    }

    // Several names come close to demand.bdk, which badArguments() writes into the current folder.
    // Trimming blanks, removing quotes or cutting at a newline or NUL would open that file, and
    // the row would fail.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("named"); // argument 1 names a file (that is none)
        QTest::newRow("empty") << QStringList{QString(), QString()} << false;
        QTest::newRow("longer than PATH_MAX") << QStringList{QString(5000, u'a'), QStringLiteral("-SHELL")} << true;
        QTest::newRow("blanks and quotes")
            << QStringList{QStringLiteral("  \"demand.bdk\"  "), QStringLiteral("\"-SHELL\"")} << true;
        QTest::newRow("newline") << QStringList{QStringLiteral("demand.bdk\n-cleanup"), QStringLiteral("-cleanup\n")}
                                 << true;
        // Arguments that begin with a dash are not taken for file names, so no warning is
        // expected. A bare -install without a folder leads to the plain start.
        QTest::newRow("leading dash") << QStringList{QStringLiteral("-"), QStringLiteral("--"), QStringLiteral("-install")}
                                      << false;
        QTest::newRow("not UTF-8") << QStringList{QString::fromLocal8Bit("\xFF\xFE-cleanup\xC3"), QStringLiteral("\uFFFD")}
                                   << true;
        QTest::newRow("lone surrogate") << QStringList{QString(QChar(0xD800)) + QStringLiteral("shell")} << true;
        QTest::newRow("NUL") << QStringList{QStringLiteral("demand.bdk") + QChar(0) + QStringLiteral("x")} << true;
    }
    void badArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, named);
        Offer();
        QDir::setCurrent(FEnv->Path(QString()));
        StartProgram(arguments);
        QVERIFY(!frmAdmin->EndsWithoutWindow());
        ShowProgram();
        QVERIFY(!frmAdmin->Frame());
        // a name that is no file is named in the warning
        QCOMPARE(TMessageScript::Instance().Messages,
                 named ? QStringList{QStringLiteral("Soubor\r\r%1\r\rneexistuje.")
                                         .arg(QFileInfo(arguments.first()).absoluteFilePath())}
                       : QStringList());
        QVERIFY(CloseProgram());
    }

    // A name on the command line that opens nothing gets a warning that says
    // why once the window shows: the file named and that it does not exist or
    // is a folder, the type of a document the program does not open, or, for
    // a file that is no document, that its format is wrong.
    void commandLineSaysWhyNothingOpens_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("docType"); // a document of that type is written; "-": none
        QTest::addColumn<QString>("warning"); // %1: the file's full name
        const QString format = QStringLiteral("Soubor, který chcete otevřít, nemá správný formát BDK.");
        const QString type = QStringLiteral("Soubor\r\r%1\r\rje dokument typu \"%2\", který program bdSotex neotevírá.");
        QTest::newRow("missing") << QStringLiteral("chybi.bdk") << QStringLiteral("-")
                                 << QStringLiteral("Soubor\r\r%1\r\rneexistuje.");
        QTest::newRow("folder") << QStringLiteral("nabidky.bdk") << QString()
                                << QStringLiteral("Soubor\r\r%1\r\rje složka, ne soubor.");
        // The two-argument form of arg fills both places in one pass, so the "%1" put in here
        // survives as the place for the file name, which the test fills in later.
        QTest::newRow("another type") << QStringLiteral("rozpocet.bdk") << QStringLiteral("bd4.budget")
                                      << type.arg(QStringLiteral("%1"), QStringLiteral("bd4.budget"));
        QTest::newRow("the base type") << QStringLiteral("zaklad.bdk") << QStringLiteral("bd4.base")
                                       << type.arg(QStringLiteral("%1"), QStringLiteral("bd4.base"));
        QTest::newRow("no document") << QStringLiteral("poskozeny.bdk") << QStringLiteral("!") << format;
    }
    void commandLineSaysWhyNothingOpens()
    {
        QFETCH(QString, name);
        QFETCH(QString, docType);
        QFETCH(QString, warning);
        const QString file = FEnv->Path(name);
        // The column docType also picks what is put under the name: empty makes a folder, "!" half
        // a sample document, "-" nothing, and any other text a whole offer whose document type is
        // changed to it.
        if (docType.isEmpty()) {
            QVERIFY(QDir().mkpath(file));
        } else if (docType == QLatin1String("!")) {
            QByteArray bytes = BdkGenerateSample(QStringLiteral("demand"));
            bytes.truncate(bytes.size() / 2);
            BdkWriteFile(file, bytes);
        } else if (docType != QLatin1String("-")) {
            WriteOffer(file, OfferOptions(5, 1), [&docType](TdtmBDX_Demand &M) {
                M.tblDocument->First();
                M.tblDocument->Edit();
                M.tblDocument_docType->SetAsString(docType);
                M.tblDocument->Post();
            });
        }
        bool shownAtMessage = false;
        // Notes whether the window was visible at the moment of the message. frmAdmin is tested
        // first because a message could come before the window exists.
        TMessageScript::Instance().OnMessage = [&shownAtMessage](const QString &, int) {
            shownAtMessage = frmAdmin && frmAdmin->isVisible();
        };
        StartProgram({file, QStringLiteral("-SHELL")});
        ShowProgram();
        // The hook refers to a local variable, so it is taken out before the function ends.
        TMessageScript::Instance().OnMessage = nullptr;
        QCOMPARE(TMessageScript::Instance().Messages, QStringList{warning.arg(file)});
        QVERIFY(shownAtMessage);
        QVERIFY(!frmAdmin->Frame());
        QCOMPARE(MainPage(), QStringLiteral("tabInfo"));
        QVERIFY(CloseProgram());
    }

    // Beyond the message and its timing, this checks that a document which cannot be read is left
    // as it was: after the program has ended, the file still holds the same truncated bytes.
    void damagedDocumentShowsTheWindowFirst()
    {
        const QString file = FEnv->Path(QStringLiteral("damaged.bdk"));
        QByteArray bytes = BdkGenerateSample(QStringLiteral("demand"));
        bytes.truncate(bytes.size() / 2);
        BdkWriteFile(file, bytes);
        bool visibleAtMessage = false;
        TMessageScript::Instance().OnMessage = [&visibleAtMessage](const QString &, int) {
            visibleAtMessage = frmAdmin && frmAdmin->isVisible();
        };
        StartProgram({file, QStringLiteral("-SHELL")});
        ShowProgram();
        QCOMPARE(TMessageScript::Instance().Messages.size(), 1);
        QVERIFY(visibleAtMessage);
        QVERIFY(!frmAdmin->Frame());
        QCOMPARE(MainPage(), QStringLiteral("tabInfo"));
        QVERIFY(CloseProgram());
        EndProgram();
        QCOMPARE(ReadFileBytes(file), bytes);
    }
};

// Supplies main() with a QApplication, which the windows need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(AppStartup)
#include "AppStartupTest.moc"
