// The program's start: the registrations run before the main window, the
// command line read into one of its roads, and the roads that end at once.

#include "bdSotexStartup.h"

#include "Base.MessageHandler.h"
#include "GuiClasses.h"
#include "GuiScreen.h"
#include "Sotex.dmStyle.h"
#include "Sotex.dmWebUpdate.h"
#include "Sotex.fmAdmin.h"
#include "asBildora.SchemaClient_Data.h"
#include "asBildora.dmBDX.h"
#include "asCommon.SchemaClient_Config.h"
#include "jxClassesIniFile.h"
#include "jxCxPSDrawCell.h"
#include "jxGuiStartup.h"
#include "jxUtils.h"
#include "jxUtilsDialog.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <mutex>

// Compares without regard to case for ASCII letters alone and independently of the locale, so
// "-INSTALL" matches "-install". ASwitch has to be plain ASCII, as its length is counted in bytes.
bool SameSwitch(const QString &AArgument, const char *ASwitch)
{
    const QByteArray word(ASwitch);
    if (AArgument.size() != word.size())
        return false;
    for (int i = 0; i < word.size(); ++i) {
        const char16_t c = AArgument.at(i).unicode();
        // Tested before the narrowing to char, which would drop the high byte: U+012D would become
        // 0x2D, a hyphen, and could pass for the start of a switch.
        if (c > 0x7F)
            return false;
        char a = char(c), b = word.at(i);
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

bool IsShellSwitch(const QString &AArgument)
{
    // The slash form exists for this switch alone, which is why NamedFile() has to test for it
    // besides the leading hyphen.
    return SameSwitch(AArgument, "-shell") || SameSwitch(AArgument, "/shell");
}

// The path is made absolute against the current folder, so a later change of folder does not
// affect it. Whether the file exists is not tested here.
QString NamedFile(const QString &AArgument)
{
    if (AArgument.isEmpty() || AArgument.startsWith(u'-') || IsShellSwitch(AArgument))
        return QString();
    return QFileInfo(AArgument).absoluteFilePath();
}

// Only reads the arguments into a result; RunInstallRoad() and RunCleanupRoad() act on it. A
// switch whose folder is refused falls through to the plain road, where its leading hyphen keeps
// it from being taken for a file. Functions set in AEnvironment replace the checks of
// TdtmWebUpdate.
TStartupCommandLine ReadCommandLine(const QStringList &AArguments, const TStartupEnvironment &AEnvironment)
{
    TStartupCommandLine result;
    const auto isDownloadFolder = AEnvironment.IsDownloadFolder
                                      ? AEnvironment.IsDownloadFolder
                                      : [](const QString &APath) { return TdtmWebUpdate::IsDownloadFolder(APath); };
    const auto isInstallTarget = AEnvironment.IsInstallTarget
                                     ? AEnvironment.IsInstallTarget
                                     : [](const QString &APath) { return TdtmWebUpdate::IsInstallTarget(APath); };
    const QString executable = AEnvironment.ExecutablePath.isEmpty() ? JxExeFileName() : AEnvironment.ExecutablePath;
    // An empty list gives -1, so the tests on count below fail and the result keeps its defaults.
    const int count = int(AArguments.size()) - 1; // arguments after the program
    auto arg = [&](int AIndex) { return AIndex <= count ? AArguments.at(AIndex) : QString(); };

    // The shell switch is accepted at any position, while the other switches, the folder and the
    // file are found by their position.
    for (int i = 1; i <= count; ++i)
        result.Shell = result.Shell || IsShellSwitch(AArguments.at(i));
    // Depends on the switch alone: "-cleanup" keeps the update thread off even when its folder is
    // refused below.
    result.StartUpdateThread = !(count >= 1 && SameSwitch(arg(1), "-cleanup"));

    // the install road: from a download folder, into a folder that holds the program
    if (count >= 2 && SameSwitch(arg(1), "-install")) {
        const QString ownFolder = QFileInfo(executable).absolutePath();
        // Both conditions must hold: the running program lies in a download folder, and the target
        // passes the install check.
        if (isDownloadFolder(ownFolder) && isInstallTarget(arg(2))) {
            result.Road = TStartupCommandLine::rdInstall;
            result.Folder = arg(2);
            // For "-install F -restart D" this gives Folder F, Restart true and File D. The file
            // is argument 4 even if argument 3 is another word, and it is passed on as written.
            result.Restart = count >= 3 && SameSwitch(arg(3), "-restart");
            result.File = count >= 4 ? arg(4) : QString();
            return result;
        }
    }
    // the clean-up road: only a download folder
    if (count >= 2 && SameSwitch(arg(1), "-cleanup") && isDownloadFolder(arg(2))) {
        result.Folder = arg(2);
        // Without "-restart" a file in argument 4 is ignored, as this road opens no document.
        if (count >= 3 && SameSwitch(arg(3), "-restart")) {
            result.Road = TStartupCommandLine::rdCleanupRestart;
            if (count >= 4)
                result.AutoOpenFile = NamedFile(arg(4));
        } else {
            result.Road = TStartupCommandLine::rdCleanup;
        }
        return result;
    }
    // the plain road: argument 1 names a file
    if (count >= 1)
        result.AutoOpenFile = NamedFile(arg(1));
    return result;
}

// One object for the whole process, made at the first call. It is returned by reference, so
// changes made through it are seen by later callers.
TStartupEnvironment &StartupEnvironment()
{
    static TStartupEnvironment environment;
    return environment;
}

// Further calls do nothing once the first has finished. If a registration throws, the flag stays
// unset and the next call runs the whole list again.
void RunStartupRegistrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // what the user interface needs before anything shows; the message
        // box answers "Ano", "Ne" and "Storno"
        TQtScreenService *screen = InstallQtScreenService();
        screen->SetButtonCaption(TMsgBoxAnswer::Yes, QStringLiteral("&Ano"));
        screen->SetButtonCaption(TMsgBoxAnswer::No, QStringLiteral("&Ne"));
        screen->SetButtonCaption(TMsgBoxAnswer::Cancel, QStringLiteral("Storno"));
        RegisterGuiIdentTables();
        // the grid's classes, which stored layouts make by name
        RegisterGuiClasses();
        InstallGuiExceptionHandler();
        InstallPrintHooks();
        // the registrations, in order
        JxMessageDlgHandler = &JxMessageBoxDlg;
        RegisterBDXDocumentClasses();
        asBildora::SchemaClient_Data::RegisterDataSchemaTableRules();
        asCommon::SchemaClient_Config::RegisterConfigSchemaTableRules();
        RegisterQuorvelHeaderFooterFunctions();
        // RunApplication() frees this handler at its end; being inside the once block, it is not
        // created a second time.
        CreateGlobalPostMessageHandler();
    });
}

namespace {

TWebUpdateSettings UpdateSettingsOf(const TStartupEnvironment &AEnvironment)
{
    TWebUpdateSettings settings = TWebUpdateSettings::FromBuild();
    if (!AEnvironment.UpdatePublicKey.isEmpty())
        settings.PublicKey = AEnvironment.UpdatePublicKey;
    return settings;
}

} // namespace

// False means either a failed installation or another road, so test Road where the difference
// matters. A function set in AEnvironment takes the place of the real installation and gets no
// update settings.
bool RunInstallRoad(const TStartupCommandLine &ACommandLine, const TStartupEnvironment &AEnvironment)
{
    if (ACommandLine.Road != TStartupCommandLine::rdInstall)
        return false;
    if (AEnvironment.InstallUpdate)
        return AEnvironment.InstallUpdate(ACommandLine.Folder, ACommandLine.Restart, ACommandLine.File);
    return TdtmWebUpdate::InstallUpdate(ACommandLine.Folder, ACommandLine.Restart, ACommandLine.File,
                                        UpdateSettingsOf(AEnvironment));
}

bool RunCleanupRoad(const TStartupCommandLine &ACommandLine, const TStartupEnvironment &AEnvironment)
{
    if (ACommandLine.Road != TStartupCommandLine::rdCleanup && ACommandLine.Road != TStartupCommandLine::rdCleanupRestart)
        return false;
    if (AEnvironment.InstallCleanup)
        return AEnvironment.InstallCleanup(ACommandLine.Folder);
    return TdtmWebUpdate::InstallCleanup(ACommandLine.Folder, UpdateSettingsOf(AEnvironment));
}

namespace {

// Ends a loop when the watched window closes (hides) or goes.
class TCloseWatch : public QObject {
public:
    // The loop is not owned and has to outlive the watch; AwaitWindowClosed() declares it first
    // for that reason.
    TCloseWatch(QWidget *AWindow, QEventLoop *ALoop) : FLoop(ALoop) { AWindow->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        // Hide is watched too, because a window can be hidden without a Close event. A Close event
        // arrives before the window has answered it, so the caller still has to check visibility
        // afterwards.
        if (AEvent->type() == QEvent::Hide || AEvent->type() == QEvent::Close)
            FLoop->quit();
        return false;
    }

private:
    QEventLoop *FLoop;
};

} // namespace

// Returns true once the window is hidden or destroyed, and at once for a null or invisible one;
// false means it was still visible when the loop ended, normally at the timeout.
bool AwaitWindowClosed(QWidget *AWindow, int ATimeoutMs)
{
    if (!AWindow || !AWindow->isVisible())
        return true;
    // Becomes null if the window is destroyed while the loop runs, so the last line does not touch
    // a deleted object.
    QPointer<QWidget> window(AWindow);
    QEventLoop loop;
    TCloseWatch watch(AWindow, &loop);
    QObject::connect(AWindow, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The loop is the timer's receiver, so a timer still pending after an early close does not
    // fire into a destroyed loop.
    QTimer::singleShot(ATimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !window || !window->isVisible();
}

TfrmAdmin *StartApplication(const QStringList &AArguments)
{
    RunStartupRegistrations();
    // the grid prints through our report link; EndApplication takes it back
    RegisterJxPSReportLinks();
    JxCreateComponent<TdtmStyle>(); // the settings file is read; dtmStyle
    return JxCreateComponent<TfrmAdmin>(AArguments); // frmAdmin; the command line's road
}

int ExecApplication()
{
    if (!frmAdmin)
        return 1;
    if (frmAdmin->EndsWithoutWindow()) {
        // the clean-up alert is shown to its end (the user may close it sooner)
        AwaitWindowClosed(frmAdmin->CleanupAlert(), CleanupAlertDisplayTime + 10000);
        return frmAdmin->ExitCode();
    }
    frmAdmin->show();
    return QApplication::exec();
}

void EndApplication()
{
    // The window goes first, so the state it saves comes before the settings file is written by
    // the next line.
    delete frmAdmin; // its state is saved
    delete dtmStyle; // the settings file is written
    UnregisterJxPSReportLinks();
}

int RunApplication(const QStringList &AArguments)
{
    StartApplication(AArguments);
    // The code is kept in a local, because EndApplication() deletes the form it may have come
    // from.
    const int exitCode = ExecApplication();
    EndApplication();
    FreeGlobalPostMessageHandler();
    return exitCode;
}
