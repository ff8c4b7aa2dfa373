#pragma once
// What the program tests share: a temporary folder holding the settings
// file, TMPDIR, HOME and the XDG folders; a fake web update module; the main
// window's hooks counted; the program started as main() starts it (the
// styles module, then the main window reading its command line), shown,
// closed and freed.

#include "FrameTestUtil.h"

#include "Base.MessageHandler.h"
#include "GuiDialogs.h"
#include "OsCrypto.h"
#include "OsSystem.h"
#include "Sotex.dmWebUpdate.h"
#include "Sotex.fmAdmin.h"
#include "Sotex.frOffer.h"
#include "Sotex.frPumper.h"
#include "bdSotexStartup.h"
#include "dxAlertWindow.h"
#include "dxRibbon.h"
#include "jxClassesIniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStackedWidget>

// --- the web update module --------------------------------------------------------------

// The key pair the tests' download folders are signed with; the program
// checks them under its public key (StartupEnvironment().UpdatePublicKey).
inline const TOsEd25519KeyPair &AppTestUpdateKey()
{
    static const TOsEd25519KeyPair key = OsEd25519Generate();
    return key;
}

// Records what the main window asks of it, with what the window had done by then.
class TFakeWebUpdate final : public IWebUpdateModule {
public:
    static QStringList &Log()
    {
        static QStringList log;
        return log;
    }
    // What HasInstallableUpdate answers; "still running" answers false.
    static bool &Installable()
    {
        static bool installable = true;
        return installable;
    }

    ~TFakeWebUpdate() override { Log() << QStringLiteral("free"); }
    bool HasInstallableUpdate(int AWaitMs) override
    {
        Log() << QStringLiteral("HasInstallableUpdate(%1)").arg(AWaitMs);
        return Installable();
    }
    void DoUpdate(bool ARestart, const QString &ACurrentFile) override
    {
        TPostMessageHandler *handler = GlobalPostMessageHandler();
        const bool registered =
            handler && handler->IsNamedEventDefined(QString::fromUtf16(WebUpdateEventFound));
        const bool documentOpen = frmAdmin && (frmAdmin->fraOffer->BDXModule() || frmAdmin->fraPumper->BDXModule());
        Log() << QStringLiteral("DoUpdate(%1, %2)%3%4")
                     .arg(ARestart ? QStringLiteral("true") : QStringLiteral("false"), ACurrentFile,
                          registered ? QStringLiteral(" registered") : QString(),
                          documentOpen ? QStringLiteral(" open") : QString());
    }
};

// --- the environment ----------------------------------------------------------------------

class TAppEnvironment {
public:
    // Once per test class: the folders, the registrations and the hooks.
    TAppEnvironment()
    {
        QVERIFY(FDir.isValid());
        for (const char *name : {"home", "tmp", "config", "data", "cache", "datadirs", "configdirs", "runtime"})
            QDir().mkpath(Path(QString::fromLatin1(name)));
        QFile::setPermissions(Path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const std::pair<const char *, const char *> variables[] = {
            {"HOME", "home"},         {"TMPDIR", "tmp"},           {"XDG_CONFIG_HOME", "config"},
            {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_DIRS", "datadirs"},
            {"XDG_CONFIG_DIRS", "configdirs"}, {"XDG_RUNTIME_DIR", "runtime"},
        };
        for (const auto &[variable, folder] : variables)
            qputenv(variable, Path(QString::fromLatin1(folder)).toUtf8());
        TdtmStyle::SetSettingsFileOverride(SettingsFile());
        RunStartupRegistrations();
        RegisteredDialogHandler = JxMessageDlgHandler;
        AdminHooks().CreateWebUpdate = [](bool AStartThread) -> std::unique_ptr<IWebUpdateModule> {
            TFakeWebUpdate::Log() << (AStartThread ? QStringLiteral("create, thread started")
                                                   : QStringLiteral("create, no thread"));
            return std::make_unique<TFakeWebUpdate>();
        };
        AdminHooks().CheckFileAssociation = [] { ++AssociationTests(); };
        AdminHooks().Quit = [] { ++Quits(); };
        AdminHooks().RunAbout = [] { ++AboutRuns(); };
    }
    ~TAppEnvironment()
    {
        AdminHooks() = TfrmAdminHooks();
        StartupEnvironment() = TStartupEnvironment();
        TSaveDialog::SetExecuteHook(nullptr);
        TdtmStyle::SetSettingsFileOverride(QString());
    }

    // What the registrations left.
    TJxMessageDlgHandler RegisteredDialogHandler = nullptr;

    QString Path(const QString &AName) const { return FDir.path() + u'/' + AName; }
    QString SettingsFile() const { return Path(QStringLiteral("bdSotex.ini")); }
    QString TempFolder() const { return Path(QStringLiteral("tmp")); }

    static int &AssociationTests()
    {
        static int n = 0;
        return n;
    }
    static int &Quits()
    {
        static int n = 0;
        return n;
    }
    static int &AboutRuns()
    {
        static int n = 0;
        return n;
    }

    // Before each start: counters, script, log and the settings file cleared.
    void Reset(bool ARemoveSettings = true)
    {
        AssociationTests() = 0;
        Quits() = 0;
        AboutRuns() = 0;
        TFakeWebUpdate::Log().clear();
        TFakeWebUpdate::Installable() = true;
        TMessageScript::Instance().Reset();
        JxMessageDlgHandler = &TMessageScript::Handler;
        StartupEnvironment() = TStartupEnvironment();
        StartupEnvironment().UpdatePublicKey = QString::fromLatin1(AppTestUpdateKey().PublicKey.toHex());
        if (ARemoveSettings)
            QFile::remove(SettingsFile());
    }

private:
    QTemporaryDir FDir;
};

// --- the program -----------------------------------------------------------------------------

// Starts as main() does (StartApplication): the registrations, the styles
// module, then the main window on the arguments.
inline TfrmAdmin *StartProgram(const QStringList &AArguments)
{
    QStringList arguments{QStringLiteral("bdSotex")};
    arguments << AArguments;
    return StartApplication(arguments);
}

// Runs the deferred events that are due.
inline void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// Shows the window as main() does, active, with its deferred first-show work done.
inline void ShowProgram()
{
    frmAdmin->show();
    frmAdmin->activateWindow();
    QApplication::setActiveWindow(frmAdmin);
    QVERIFY(QTest::qWaitForWindowExposed(frmAdmin));
    Settle();
}

// Frees the window (its state saved) and the styles module (the settings
// file written), as main() does at its end.
inline void EndProgram()
{
    EndApplication();
    QApplication::processEvents();
}

// Closes the window as the user does; true when it closed.
inline bool CloseProgram()
{
    frmAdmin->close();
    Settle();
    return !frmAdmin->isVisible();
}

inline QString StatusText()
{
    return frmAdmin->rsbFileName->PanelText();
}

inline QStringList VisibleTabs()
{
    return frmAdmin->Ribbon->VisibleTabCaptions();
}

// The settings file read as the program reads it.
inline std::unique_ptr<TJxMemIniFile> LoadSettings(const QString &AFile)
{
    auto settings = std::make_unique<TJxMemIniFile>();
    settings->LoadFromFile(AFile);
    return settings;
}

inline QString ReadSetting(const QString &AFile, const QString &ASection, const QString &AKey)
{
    return LoadSettings(AFile)->IniFile()->ReadString(ASection, AKey, QString());
}

inline QStringList SettingSections(const QString &AFile)
{
    TStringList sections;
    LoadSettings(AFile)->IniFile()->ReadSections(sections);
    QStringList out;
    for (int i = 0; i < sections.Count(); ++i)
        out << sections[i];
    return out;
}

// A download folder as the update writes one: directly in the temporary
// folder, named "off…", holding files, a read-only file and a sub-folder,
// and a manifest signed with AppTestUpdateKey.
inline QString MakeDownloadFolder(const QString &ATempFolder, const QString &AName)
{
    const QString folder = ATempFolder + u'/' + AName;
    QDir().mkpath(folder + QStringLiteral("/sub"));
    const QByteArray manifest = "bdsotex-update 1\nversion 9.0.0.1\n";
    BdkWriteFile(folder + u'/' + QString::fromUtf16(WebUpdateManifestName), manifest);
    BdkWriteFile(folder + u'/' + QString::fromUtf16(WebUpdateSignatureName),
                 OsEd25519Sign(AppTestUpdateKey().PrivateKeyPem, manifest));
    BdkWriteFile(folder + QStringLiteral("/bdSotex"), "program");
    BdkWriteFile(folder + QStringLiteral("/sub/notes.txt"), "notes");
    BdkWriteFile(folder + QStringLiteral("/locked.txt"), "read only");
    QFile::setPermissions(folder + QStringLiteral("/locked.txt"), QFile::ReadOwner);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

inline QString MainPage()
{
    return frmAdmin->pgeMain->currentWidget()->objectName();
}
