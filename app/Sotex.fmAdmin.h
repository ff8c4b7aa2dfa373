#pragma once
// The main window: the ribbon with the file commands, the document frames'
// commands and the grid actions of the styles module; the information page
// and the two document frames (offer, drawdown) on one page control; the
// open file in the status bar and the caption; the update alerts.
//
// Its creation reads the command line (bdSotexStartup.h) and runs the update
// roads; an ending road leaves it unshown (EndsWithoutWindow). Its first show
// posts the deferred first-show work and the opening of the command line's
// file, registers the update events and creates the web update module; its
// close asks to save, unregisters the events, finishes the frame and
// installs a downloaded update.
//
// At most one document is open: FFrame is the frame that shows it, nullptr
// in the no-document state (information page, no document tab, no file in
// the caption and the status bar).

#include "GuiForms.h"
#include "asBildora.dmBDXClass.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QStackedWidget;
class QTimer;
class TJxModuleState;
class TMemIniFile;
class TOpenDialog;
class TSaveDialog;
class TdxAlertWindow;
class TdxAlertWindowManager;
class TdxBarButton;
class TdxRibbon;
class TdxRibbonGroup;
class TdxRibbonPopupMenu;
class TdxRibbonStatusBar;
class TdxRibbonTab;
class TfraBase;
class TfraOffer;
class TfraPumper;

// The web update module as the main window uses it.
class IWebUpdateModule {
public:
    virtual ~IWebUpdateModule() = default;
    // Waits up to AWaitMs for the update thread, then tells whether a
    // downloaded update can be installed.
    virtual bool HasInstallableUpdate(int AWaitMs) = 0;
    // Installs a downloaded update (restarting with ACurrentFile when ARestart).
    virtual void DoUpdate(bool ARestart, const QString &ACurrentFile) = 0;
};

// What the main window asks of the world; empty members are the real thing.
struct TfrmAdminHooks {
    // Creates the web update module (TdtmWebUpdate over the settings file).
    // AStartThread is false when argument 1 is "-cleanup".
    std::function<std::unique_ptr<IWebUpdateModule>(bool AStartThread)> CreateWebUpdate;
    // Ends the program after the install-now click (QCoreApplication::exit(0)).
    std::function<void()> Quit;
    // Shows the about box modally.
    std::function<void()> RunAbout;
    // Tests and repairs the ".bdk" association (dtmStyle->CheckFileAssociationBDX()).
    std::function<void()> CheckFileAssociation;
};
TfrmAdminHooks &AdminHooks();

// The window caption without a document.
inline constexpr char16_t AdminCaption[] = u"bdSotex - doplněk systému Bildora 4";
// How long the clean-up road's success alert shows (ms).
inline constexpr int CleanupAlertDisplayTime = 5000;
// The section of the main window's stored state ("TfrmAdmin\Components" ...).
inline constexpr char16_t AdminStateSection[] = u"TfrmAdmin";

class TfrmAdmin : public TForm {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "TfrmAdmin")
public:
    // AArguments: the command line as the system gave it (argument 0 the program).
    explicit TfrmAdmin(const QStringList &AArguments, QWidget *AParent = nullptr);
    ~TfrmAdmin() override;

    // --- the start ----------------------------------------------------------------
    // An ending road ran (install, clean-up without "-restart") or the start
    // failed: the window is not to be shown.
    bool EndsWithoutWindow() const { return FEndsWithoutWindow; }
    // The process's exit code when it ends without the window.
    int ExitCode() const { return FExitCode; }
    // The alert the clean-up road showed, while it is open.
    QWidget *CleanupAlert() const;
    // The file the command line named, opened after the first show.
    QString AutoOpenFileName() const { return FAutoOpenFileName; }
    // How often the deferred first-show events ran.
    int AfterFirstShowRuns() const { return FAfterFirstShowRuns; }
    int AutoOpenFileRuns() const { return FAutoOpenFileRuns; }

    // --- the document -----------------------------------------------------------------
    TfraBase *Frame() const { return FFrame; }
    // The open road.
    void OpenDocumentFile(const QString &AFileName);

    // --- components ---------------------------------------------------------------------
    TdxRibbon *Ribbon = nullptr;
    TdxRibbonTab *rbtFile = nullptr;
    TdxRibbonTab *rbtOffer = nullptr;
    TdxRibbonTab *rbtPump = nullptr;
    TdxRibbonTab *rbtView = nullptr;
    QStackedWidget *pgeMain = nullptr;
    QWidget *tabInfo = nullptr;
    QWidget *tabOffer = nullptr;
    QWidget *tabPumper = nullptr;
    TfraOffer *fraOffer = nullptr;
    TfraPumper *fraPumper = nullptr;
    TdxRibbonStatusBar *rsbFileName = nullptr;
    TJxModuleState *ModuleState = nullptr;
    TdxAlertWindowManager *AlertWindowManager = nullptr;
    TOpenDialog *dlgOpen = nullptr;
    TSaveDialog *dlgSave = nullptr;
    TdxRibbonPopupMenu *rpmOffer = nullptr;
    TdxRibbonPopupMenu *rpmPumper = nullptr;
    TdxRibbonPopupMenu *rpmExpand = nullptr;
    // The submenu "Nastavit vzhled" (in the ribbon and both grid menus).
    TdxRibbonPopupMenu *mnuLook = nullptr;
    QAction *actOpenFile = nullptr;
    QAction *actSaveFile = nullptr;
    QAction *actSaveFileAs = nullptr;
    QAction *actHelp = nullptr;
    QAction *actAbout = nullptr;
    // The preview toggle: one action shown in both item groups and both grid
    // menus, running the styles module's acxShowPreview.
    QAction *btnShowPreviewQBill = nullptr;

    // --- handlers --------------------------------------------------------------------------
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void FormCloseQuery(QObject *Sender, bool &CanClose);
    void FormClose(QObject *Sender, TCloseAction &Action);
    void AfterFirstShow(QObject *ASender, quintptr AWParam, qintptr ALParam);
    void AutoOpenFile(QObject *ASender, quintptr AWParam, qintptr ALParam);
    void OnUpdateFound(QObject *ASender, quintptr AWParam, qintptr ALParam);
    void OnUpdateReady(QObject *ASender, quintptr AWParam, qintptr ALParam);
    void OnUpdateFailed(QObject *ASender, quintptr AWParam, qintptr ALParam);
    void AlertWindowManagerShow(TdxAlertWindow *AWindow);
    void AlertWindowManagerClose(TdxAlertWindow *AWindow);
    void AlertWindowManagerClick(TdxAlertWindow *AWindow);
    void actOpenFileExecute();
    void actSaveFileExecute();
    void actSaveFileAsExecute();
    void actAboutExecute();

public slots:
    // Enables "Uložit" and "Uložit jako" from the frame's state.
    void ActionListUpdate();
    // Runs ActionListUpdate once the event being handled is over.
    void ScheduleActionListUpdate();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void CreateActions();
    void CreateRibbon();
    void CreatePages();
    void CreateMenus();
    TdxBarButton *AddButton(TdxRibbonGroup *AGroup, QAction *AAction, bool ALarge, const QString &APrefix = {});
    void AddPreviewButton(TdxRibbonGroup *AGroup, const QString &AName);
    QAction *GridAction(const char *AName) const;
    void ReadCommandLine();
    // A document frame with its page and its ribbon tab.
    struct TDocumentPage {
        TfraBase *Frame;
        QWidget *Page;
        TdxRibbonTab *Tab;
    };
    // The page whose frame shows documents of AClass (DocumentFrameClass), or nullptr.
    const TDocumentPage *DocumentPageOf(TdtmBDX_Class AClass) const;
    // Shows the ribbon tab of APage and hides the other document tabs (all with nullptr).
    void ShowDocumentTab(const TDocumentPage *APage);
    // The no-document state.
    void ShowNoDocument();
    void ShowFileName(const QString &AFileName);
    // Saves the frame's changes without the notice; a failure is shown and
    // gives false.
    bool SaveChangesShowingError();
    // Moves the layout an earlier version stored under the page path to the form's key.
    static void MoveLegacyLayoutKey(TMemIniFile *AIniFile);
    // Runs one step; an error is shown and the caller goes on.
    template <class F>
    void RunStep(F AStep);
    void ShowUpdateAlert(quintptr AWParam, qintptr ALParam, const QString &AText, int ATag);

    QStringList FArguments;
    // frame class -> its page (both document frames)
    QHash<const QMetaObject *, TDocumentPage> FDocumentPages;
    TfraBase *FFrame = nullptr;
    QString FAutoOpenFileName;
    QPointer<TdxAlertWindow> FActiveAlert;
    QPointer<TdxAlertWindow> FCleanupAlert;
    std::unique_ptr<IWebUpdateModule> FWebUpdate;
    QTimer *FActionTimer = nullptr;
    QTimer *FSlowActionTimer = nullptr;
    bool FStartUpdateThread = true;
    bool FShell = false;
    bool FEndsWithoutWindow = false;
    bool FFirstShowDone = false;
    bool FSettingsEmptyAtStart = false;
    int FExitCode = 0;
    int FAfterFirstShowRuns = 0;
    int FAutoOpenFileRuns = 0;
};

// The main window while it lives.
extern TfrmAdmin *frmAdmin;
// The web update module while it lives (created at the first show, freed at the close).
extern IWebUpdateModule *dtmWebUpdate;
