// The main window: the ribbon and its commands, the information page and the
// offer and drawdown frames, the open file in the caption and the update alerts.

#include "Sotex.fmAdmin.h"

#include "BDXStreamer.h"
#include "Base.MessageHandler.h"
#include "GuiDialogs.h"
#include "GuiImageList.h"
#include "OsSystem.h"
#include "RtlApplication.h"
#include "RtlDateTime.h"
#include "RtlScreen.h"
#include "Sotex.dmStyle.h"
#include "Sotex.dmWebUpdate.h"
#include "Sotex.fm1btnAbout.h"
#include "Sotex.frDocument.h"
#include "Sotex.frOffer.h"
#include "Sotex.frPumper.h"
#include "asBildora.dmBDX.h"
#include "asBildora.dmBDX_Demand.h"
#include "asBildora.dmBDX_Pump.h"
#include "bdSotexStartup.h"
#include "cxGridDataController.h"
#include "cxGridTableView.h"
#include "dxAlertWindow.h"
#include "dxRibbon.h"
#include "jxCfgStorage.h"
#include "MemIniFile.h"
#include "jxClassesIniFile.h"
#include "jxCxActions.h"
#include "jxParseUtils.h"
#include "jxStates.h"
#include "jxUtils.h"
#include "jxUtilsDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Builds and runs the main window, which shows at most one document at a time in one of two
// frames. FFrame is the shared state: null means no document, and opening, saving, closing and the
// enabling of commands go by it. FormCreate reads the command line, FormShow starts the update
// module and defers the automatic opening, FormCloseQuery asks about unsaved changes, and
// FormClose finishes the document and then runs the update. OpenDocumentFile reads a new file
// completely before it lets go of the old document. Update events come in as posted messages and
// are turned into alerts.
TfrmAdmin *frmAdmin = nullptr;
// A borrowed pointer to the module that FWebUpdate owns. FormShow sets it, and it is cleared
// before that module is destroyed.
IWebUpdateModule *dtmWebUpdate = nullptr;

// The hooks live in a function-local static, so they are built on the first call. The reference
// lets a caller fill them in; the code below tests a hook before using it and falls back to the
// built-in behaviour when it is empty.
TfrmAdminHooks &AdminHooks()
{
    static TfrmAdminHooks hooks;
    return hooks;
}

namespace {

const QString kSaveQuestion = QStringLiteral("Zapsat změny do souboru\r\r%1?");
const QString kFormatWarning = QStringLiteral("Soubor, který chcete otevřít, nemá správný formát BDK.");
const QString kMissingWarning = QStringLiteral("Soubor\r\r%1\r\rneexistuje.");
const QString kFolderWarning = QStringLiteral("Soubor\r\r%1\r\rje složka, ne soubor.");
// Both places are filled by one arg call with two arguments, so a "%2" that happens to be in the
// path is not taken for a placeholder.
const QString kTypeWarning =
    QStringLiteral("Soubor\r\r%1\r\rje dokument typu \"%2\", který program bdSotex neotevírá.");
const QString kProgramTitle = QStringLiteral("bdSotex");
const QString kOpenFilter =
    QStringLiteral("Soubory bdSotex (*.bdk)|*.bdk|Soubory XML (*.xml)|*.xml|Všechny soubory (*)|*");
const QString kSaveFilter = QStringLiteral("Soubory bdSotex (*.bdk)|*.bdk");

// The real web update module.
class TWebUpdateAdapter final : public IWebUpdateModule {
public:
    TWebUpdateAdapter()
        : FModule(QCoreApplication::instance(), dtmStyle ? dtmStyle->mifMain : nullptr)
    {
    }
    bool HasInstallableUpdate(int AWaitMs) override { return FModule.HasInstallableUpdate(AWaitMs); }
    void DoUpdate(bool ARestart, const QString &ACurrentFile) override { FModule.DoUpdate(ARestart, ACurrentFile); }

private:
    // Held by value: the module lives exactly as long as the adapter kept in FWebUpdate.
    TdtmWebUpdate FModule;
};

// The picture of the information page: our own drawing of a priced bill of
// quantities under the program's name.
class TInfoPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        QLinearGradient background(area.topLeft(), area.bottomRight());
        background.setColorAt(0, QColor(236, 242, 248));
        background.setColorAt(1, QColor(205, 220, 236));
        p.fillRect(area, background);

        // a sheet with a table of items, the last column priced
        const qreal unit = std::max<qreal>(4, std::min(area.width(), area.height()) / 60.0);
        // The whole drawing is measured in units, a sixtieth of the shorter side. In an area 600
        // pixels high and wider than that, a unit is 10 pixels and the sheet is 320 by 270. Under
        // 240 pixels the unit stays at 4 and the drawing stops shrinking. The sheet reaches 19
        // units above the centre and 8 below, which leaves room for the titles.
        const QRectF sheet(area.center().x() - 16 * unit, area.center().y() - 19 * unit, 32 * unit, 27 * unit);
        QPainterPath sheetPath;
        sheetPath.addRoundedRect(sheet, unit, unit);
        // The shadow is painted first, shifted by 0.6 of a unit, so that the sheet covers all but
        // its edge.
        p.fillPath(sheetPath.translated(unit * 0.6, unit * 0.6), QColor(0, 0, 0, 40));
        p.fillPath(sheetPath, Qt::white);
        p.setPen(QPen(QColor(47, 93, 138), unit * 0.35));
        p.drawPath(sheetPath);
        p.fillRect(QRectF(sheet.left() + 3 * unit, sheet.top() + 3 * unit, 26 * unit, 2.6 * unit), QColor(47, 93, 138));
        for (int row = 0; row < 6; ++row) {
            // The six rows start 8 to 23 units below the sheet's top, and the last ends at 24.4,
            // inside the height of 27.
            const qreal y = sheet.top() + (8 + row * 3) * unit;
            p.fillRect(QRectF(sheet.left() + 3 * unit, y, 4 * unit, 1.4 * unit), QColor(138, 166, 193));
            // The remainder varies the bar lengths yet gives the same picture at each repaint:
            // rows 0 to 5 are 10, 12, 14, 11, 13 and 10 units long. The longest ends at 22.5, just
            // before the price column at 23.
            p.fillRect(QRectF(sheet.left() + 8.5 * unit, y, (10 + (row * 7) % 5) * unit, 1.4 * unit),
                       QColor(176, 196, 216));
            p.fillRect(QRectF(sheet.left() + 23 * unit, y, 6 * unit, 1.4 * unit),
                       row % 2 ? QColor(226, 239, 218) : QColor(255, 250, 205));
        }
        // the check mark of a finished offer
        const QPointF badge(sheet.right() - 1 * unit, sheet.bottom() - 1 * unit);
        p.setPen(QPen(Qt::white, unit * 0.5));
        p.setBrush(QColor(224, 144, 47));
        p.drawEllipse(badge, 5 * unit, 5 * unit);
        QPainterPath check;
        check.moveTo(badge + QPointF(-2.4 * unit, 0));
        check.lineTo(badge + QPointF(-0.6 * unit, 2 * unit));
        check.lineTo(badge + QPointF(2.8 * unit, -2.2 * unit));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, unit * 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(check);

        // the program's name under the sheet
        QFont title = font();
        title.setPixelSize(int(4.2 * unit));
        title.setBold(true);
        p.setFont(title);
        p.setPen(QColor(33, 64, 96));
        // The badge ends 4 units below the sheet, so a title that starts at 5 stays clear of it.
        const QRectF titleRect(area.left(), sheet.bottom() + 5 * unit, area.width(), 6 * unit);
        p.drawText(titleRect, Qt::AlignCenter, kProgramTitle);
        QFont subtitle = font();
        subtitle.setPixelSize(int(2.2 * unit));
        p.setFont(subtitle);
        p.setPen(QColor(70, 96, 122));
        p.drawText(titleRect.translated(0, 5.5 * unit), Qt::AlignCenter, QStringLiteral("doplněk systému Bildora 4"));
    }
};

// The image of a command in both sizes.
QIcon CommandIcon(int AIndex)
{
    return dtmStyle ? dtmStyle->CommandIcon(AIndex) : QIcon();
}

// The name of a button: "btn", the prefix, and the action's name without
// its kind ("actOpenFile" -> "btnOpenFile").
QString ButtonName(const QString &APrefix, const QString &AActionName)
{
    // The prefix keeps like-named commands of the two frames apart: "actNewItem" gives
    // "btnOfferNewItem" with one prefix and "btnPumperNewItem" with the other. A name that starts
    // with neither "act" nor "acx" is kept whole.
    QString name = AActionName;
    if (name.startsWith(QStringLiteral("act")) || name.startsWith(QStringLiteral("acx")))
        name = name.mid(3);
    return QStringLiteral("btn") + APrefix + name;
}

// Two names of the same file: the canonical paths (links and "dir/.."
// resolved) compared exactly; a name that no longer exists by its cleaned
// absolute path.
bool SameFile(const QString &A, const QString &B)
{
    // An empty name matches nothing, not even another empty one.
    if (A.isEmpty() || B.isEmpty())
        return false;
    const QFileInfo a(A), b(B);
    // Qt returns an empty canonical path for a file that does not exist. If that happens to either
    // name, both are compared by their cleaned absolute paths instead.
    const QString ca = a.canonicalFilePath(), cb = b.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(a.absoluteFilePath()) == QDir::cleanPath(b.absoluteFilePath());
}

// "d.M.yyyy" of an ISO date-time text; the text itself when it is no date.
QString AlertDate(const QString &AIsoText)
{
    // Zero is taken as the sign of an unreadable date. A text for 5 March 2024 comes out as
    // "5.3.2024", without leading zeros.
    const TDateTime date = ISOTextToDateTime(AIsoText);
    if (date == 0)
        return AIsoText;
    return DateTimeToQDateTime(date).date().toString(QStringLiteral("d.M.yyyy"));
}

} // namespace

// ---------------------------------------------------------------------------

TfrmAdmin::TfrmAdmin(const QStringList &AArguments, QWidget *AParent)
    : TForm(AParent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                         Qt::WindowCloseButtonHint),
      FArguments(AArguments)
{
    frmAdmin = this;
    setObjectName(QStringLiteral("frmAdmin"));
    SetCloseOnEscape(false);
    setWindowTitle(QString::fromUtf16(AdminCaption));
    // The status bar at the bottom has its own size grip, so the form's is turned off.
    setSizeGripEnabled(false);
    resize(1057, 766);
    // a first run is one whose settings file held no line at all
    FSettingsEmptyAtStart = !dtmStyle || dtmStyle->mifMain->IniFile()->IsEmpty();

    // The order is fixed. CreateActions makes the preview toggle that the menus and the ribbon
    // take, CreatePages makes the frames whose actions they show, and CreateMenus makes mnuLook,
    // which the ribbon puts behind a button. The page table that follows needs both the frames and
    // the ribbon tabs.
    CreateActions();
    CreatePages();
    CreateMenus();
    CreateRibbon();
    // the page and the ribbon tab of each document frame, by the frame's class
    for (const TDocumentPage &page : {TDocumentPage{fraOffer, tabOffer, rbtOffer}, {fraPumper, tabPumper, rbtPump}})
        FDocumentPages.insert(page.Frame->metaObject(), page);
    rsbFileName = new TdxRibbonStatusBar(this);
    rsbFileName->setObjectName(QStringLiteral("rsbFileName"));
    rsbFileName->setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Ribbon);
    layout->addWidget(pgeMain, 1);
    layout->addWidget(rsbFileName);

    dlgOpen = new TOpenDialog(this);
    dlgOpen->setObjectName(QStringLiteral("dlgOpen"));
    dlgOpen->SetTitle(QStringLiteral("Vyberte vstupní soubor"));
    dlgOpen->SetFilter(kOpenFilter);
    dlgOpen->SetDefaultExt(QStringLiteral("bdk"));
    dlgOpen->SetOptions(TSaveDialog::ofHideReadOnly | TSaveDialog::ofEnableSizing);
    dlgSave = new TSaveDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    dlgSave->SetTitle(QStringLiteral("Zadejte jméno výstupního souboru"));
    dlgSave->SetFilter(kSaveFilter);
    dlgSave->SetDefaultExt(QStringLiteral("bdk"));
    // The overwrite question is asked by the dialog itself, which is why actSaveFileAsExecute does
    // not ask again.
    dlgSave->SetOptions(TSaveDialog::ofOverwritePrompt | TSaveDialog::ofHideReadOnly | TSaveDialog::ofEnableSizing);
    // the file dialogs (open, save as, export) open in the open document's folder
    TSaveDialog::SetDefaultFolderSource([window = QPointer<TfrmAdmin>(this)] {
        // The source is set for the dialog class, not for one dialog, and may be called after this
        // window is gone. The guarded pointer is null by then, and the answer is the same empty
        // text as with no document open.
        if (!window || !window->FFrame || window->FFrame->OpenedFileName().isEmpty())
            return QString();
        return QFileInfo(window->FFrame->OpenedFileName()).absolutePath();
    });

    ModuleState = new TJxModuleState(this);
    ModuleState->setObjectName(QStringLiteral("ModuleState"));
    ModuleState->SetSection(QString::fromUtf16(AdminStateSection));
    if (dtmStyle) {
        ModuleState->SetStorage(dtmStyle->CfgStorageIni);
        TJxModuleChildStates *children = ModuleState->ChildStates();
        children->Components()->SetNameInSection(true);
        children->Components()->Links()->AddLink(fraOffer->grdView, dtmStyle->ComponentFiler);
        // The layout is looked up by the path from the form, which is the owner CreatePages sets,
        // so a value still stored under the longer path is moved first.
        MoveLegacyLayoutKey(dtmStyle->mifMain->IniFile());
        children->Form()->SetNameInSection(true);
        children->Properties()->SetNameInSection(true);
    }

    AlertWindowManager = new TdxAlertWindowManager(this);
    AlertWindowManager->setObjectName(QStringLiteral("AlertWindowManager"));
    AlertWindowManager->SetDisplayTime(30000);
    AlertWindowManager->SetWidth(360);
    connect(AlertWindowManager, &TdxAlertWindowManager::AlertShown, this, &TfrmAdmin::AlertWindowManagerShow);
    connect(AlertWindowManager, &TdxAlertWindowManager::AlertClosed, this, &TfrmAdmin::AlertWindowManagerClose);
    connect(AlertWindowManager, &TdxAlertWindowManager::AlertClicked, this, &TfrmAdmin::AlertWindowManagerClick);

    // the enabling follows input, focus and the documents' changes, and a slow beat
    FActionTimer = new QTimer(this);
    // With a zero interval the update runs once the pending events are done. A burst of requests
    // restarts the same timer, so it ends in one ActionListUpdate and not in one per event.
    FActionTimer->setSingleShot(true);
    FActionTimer->setInterval(0);
    connect(FActionTimer, &QTimer::timeout, this, &TfrmAdmin::ActionListUpdate);
    FSlowActionTimer = new QTimer(this);
    // The beat catches changes that none of the connected signals or filtered events report.
    FSlowActionTimer->setInterval(1000);
    connect(FSlowActionTimer, &QTimer::timeout, this, &TfrmAdmin::ActionListUpdate);
    FSlowActionTimer->start();
    // Installed on the application, the filter sees the events of all its widgets, dialogs
    // included. The destructor has to remove it.
    qApp->installEventFilter(this);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &TfrmAdmin::ScheduleActionListUpdate);
    // Both frames are made once in the constructor, so connecting here serves the documents opened
    // later as well.
    for (TfraBase *frame : {static_cast<TfraBase *>(fraOffer), static_cast<TfraBase *>(fraPumper)}) {
        TcxGridDataController *dc = frame->grdView->DataController();
        connect(dc, &TcxGridDataController::RecordChanged, this, &TfrmAdmin::ScheduleActionListUpdate);
        connect(dc, &TcxGridDataController::EditStateChanged, this, &TfrmAdmin::ScheduleActionListUpdate);
        connect(dc, &TcxGridDataController::LayoutRebuilt, this, &TfrmAdmin::ScheduleActionListUpdate);
        connect(dc, &TcxGridDataController::FocusedRecordChanged, this, &TfrmAdmin::ScheduleActionListUpdate);
    }

    ModuleEvents().OnCreate = TNotifyEvent(this, &TfrmAdmin::FormCreate);
    ModuleEvents().OnShow = TNotifyEvent(this, &TfrmAdmin::FormShow);
    ModuleEvents().OnCloseQuery = TCloseQueryEvent(this, &TfrmAdmin::FormCloseQuery);
    ModuleEvents().OnClose = TCloseEvent(this, &TfrmAdmin::FormClose);
    ScreenService()->SetMainForm(this);
    // No document is open yet, so this first pass disables both save commands.
    ActionListUpdate();
}

// The order matters: the state is stored first, then the signals that could call back into a
// half-destroyed window are cut, then the update module and the alerts go. The child widgets are
// deleted by Qt after this body.
TfrmAdmin::~TfrmAdmin()
{
    // the state is saved while everything still stands
    JxBeforeDestruction(this);
    qApp->removeEventFilter(this);
    // the frames and the focus change while our children go, after this
    // body: the window is then no longer one to update
    disconnect(qApp, nullptr, this, nullptr);
    for (TfraBase *frame : {static_cast<TfraBase *>(fraOffer), static_cast<TfraBase *>(fraPumper)})
        if (frame && frame->grdView)
            disconnect(frame->grdView->DataController(), nullptr, this, nullptr);
    // FormClose does this too; it is repeated for a window destroyed without having been closed.
    if (TPostMessageHandler *handler = GlobalPostMessageHandler())
        handler->UnRegisterNamedEvents(this);
    // The global is cleared only when it points to this window's module, and before the reset
    // destroys it.
    if (dtmWebUpdate == FWebUpdate.get())
        dtmWebUpdate = nullptr;
    FWebUpdate.reset();
    delete AlertWindowManager; // its alerts go before the window
    AlertWindowManager = nullptr;
    // If another window has taken over the global in the meantime, it is left alone.
    if (frmAdmin == this)
        frmAdmin = nullptr;
}

// --- building ------------------------------------------------------------------------

void TfrmAdmin::CreateActions()
{
    struct {
        // A reference to the window's own pointer: assigning through the table in the loop below
        // fills the member, even though the table is const.
        QAction *&Action;
        const char *Name;
        const char *Caption;
        int Image;
        // May be null: actHelp has no handler, so it is created without a connection.
        void (TfrmAdmin::*Handler)();
    } const actions[] = {
        {actOpenFile, "actOpenFile", "Otevřít", 0, &TfrmAdmin::actOpenFileExecute},
        {actSaveFile, "actSaveFile", "Uložit", 1, &TfrmAdmin::actSaveFileExecute},
        {actSaveFileAs, "actSaveFileAs", "Uložit jako", 2, &TfrmAdmin::actSaveFileAsExecute},
        {actHelp, "actHelp", "Obsah", 4, nullptr},
        {actAbout, "actAbout", "O aplikaci", 3, &TfrmAdmin::actAboutExecute},
    };
    for (const auto &a : actions) {
        a.Action = new QAction(QString::fromUtf8(a.Caption), this);
        a.Action->setObjectName(QString::fromLatin1(a.Name));
        a.Action->setToolTip(a.Action->text());
        a.Action->setIcon(CommandIcon(a.Image));
        addAction(a.Action);
        if (!a.Handler)
            continue;
        // Copied because the table ends with this method, while the lambda runs at later clicks.
        const auto handler = a.Handler;
        // An exception must not pass through Qt's event loop, so the errors of the commands are
        // caught and shown here. That is why the handlers may simply throw. The enabling is
        // refreshed whether the command worked or not.
        connect(a.Action, &QAction::triggered, this, [this, handler] {
            try {
                (this->*handler)();
            } catch (...) {
                ApplicationHandleException();
            }
            ScheduleActionListUpdate();
        });
    }

    // the preview toggle, one for both frames
    btnShowPreviewQBill = new QAction(this);
    btnShowPreviewQBill->setObjectName(QStringLiteral("btnShowPreviewQBill"));
    btnShowPreviewQBill->setCheckable(true);
    if (QAction *preview = GridAction("acxShowPreview")) {
        btnShowPreviewQBill->setText(preview->text());
        btnShowPreviewQBill->setIcon(preview->icon());
        // Copies state in one direction, from the grid action to the toggle. It leaves the text
        // alone, so the caption that FormShow sets later stays.
        const auto sync = [this, preview] {
            btnShowPreviewQBill->setEnabled(preview->isEnabled());
            btnShowPreviewQBill->setChecked(preview->isChecked());
        };
        sync();
        connect(preview, &QAction::changed, btnShowPreviewQBill, sync);
        connect(preview, &QAction::toggled, btnShowPreviewQBill, sync);
        // A click has already flipped the checkable toggle by itself. Triggering the real action
        // and copying its state back corrects the toggle when the action was disabled or did not
        // change. There is no loop, because setChecked does not emit triggered.
        connect(btnShowPreviewQBill, &QAction::triggered, preview, [preview, sync] {
            if (preview->isEnabled())
                preview->trigger();
            sync();
        });
    } else {
        btnShowPreviewQBill->setEnabled(false);
    }
}

QAction *TfrmAdmin::GridAction(const char *AName) const
{
    // Null without the style module; the callers check the result or pass it to AddButton, which
    // does.
    return dtmStyle ? dtmStyle->GridAction(QString::fromLatin1(AName)) : nullptr;
}

void TfrmAdmin::CreatePages()
{
    pgeMain = new QStackedWidget(this);
    pgeMain->setObjectName(QStringLiteral("pgeMain"));
    tabInfo = new TInfoPicture(pgeMain);
    tabInfo->setObjectName(QStringLiteral("tabInfo"));
    pgeMain->addWidget(tabInfo);
    tabOffer = new QWidget(pgeMain);
    tabOffer->setObjectName(QStringLiteral("tabOffer"));
    pgeMain->addWidget(tabOffer);
    tabPumper = new QWidget(pgeMain);
    tabPumper->setObjectName(QStringLiteral("tabPumper"));
    pgeMain->addWidget(tabPumper);
    // CreateDocumentFrame picks the frame by the document's class. The cast yields null if that is
    // not the expected frame, which the assertion below reports in debug builds.
    fraOffer = qobject_cast<TfraOffer *>(CreateDocumentFrame(TdtmBDX_Demand::StaticClass(), tabOffer));
    fraPumper = qobject_cast<TfraPumper *>(CreateDocumentFrame(TdtmBDX_Pump::StaticClass(), tabPumper));
    Q_ASSERT(fraOffer && fraPumper);
    // the form owns its pages and frames: a stored key names a frame's
    // component from the form ("fraOffer.grdView"), whatever page holds it
    for (QObject *component : {static_cast<QObject *>(pgeMain), static_cast<QObject *>(tabInfo),
                               static_cast<QObject *>(tabOffer), static_cast<QObject *>(tabPumper),
                               static_cast<QObject *>(fraOffer), static_cast<QObject *>(fraPumper)})
        JxSetOwner(component, this);
    for (auto [page, frame] : {std::pair<QWidget *, QWidget *>{tabOffer, fraOffer}, {tabPumper, fraPumper}}) {
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
    }
    pgeMain->setCurrentWidget(tabInfo);
}

void TfrmAdmin::CreateMenus()
{
    // the expansion levels, kept open for a second click
    rpmExpand = new TdxRibbonPopupMenu(this);
    rpmExpand->setObjectName(QStringLiteral("rpmExpand"));
    if (QAction *a = GridAction("acxCollapseAll"))
        rpmExpand->addAction(a);
    rpmExpand->addSeparator();
    // The temporary byte array lives until GridAction returns, and that is long enough because
    // GridAction copies the name into a QString.
    for (int level = 1; level <= 5; ++level)
        if (QAction *a = GridAction(QStringLiteral("acxExpandLevel%1").arg(level).toLatin1().constData())) {
            a->setProperty("KeepMenuOpen", true);
            rpmExpand->addAction(a);
        }
    rpmExpand->addSeparator();
    if (QAction *a = GridAction("acxExpandAll"))
        rpmExpand->addAction(a);

    // One menu object serves both grid menus and the ribbon's look button, so a change here shows
    // in all three places.
    mnuLook = new TdxRibbonPopupMenu(this);
    mnuLook->setObjectName(QStringLiteral("mnuLook"));
    mnuLook->setTitle(QStringLiteral("Nastavit vzhled"));
    mnuLook->setIcon(CommandIcon(15));
    for (const char *name : {"acxSetColumnAutoWidth", "acxSetCellAutoHeight", "acxShowBandHeaders", "acxShowHeader",
                             "acxShowGridLines", "acxShowFindPanel", "acxSetColumnFiltering"})
        if (QAction *a = GridAction(name))
            mnuLook->addAction(a);
    mnuLook->addSeparator();
    // The same action opens rpmExpand as its second half, so that menu has to be built before this
    // one.
    if (QAction *a = GridAction("acxExpandAll"))
        mnuLook->AddSplitItem(a, rpmExpand);

    rpmOffer = new TdxRibbonPopupMenu(this);
    rpmOffer->setObjectName(QStringLiteral("rpmOffer"));
    rpmOffer->addActions({fraOffer->actNewItem, fraOffer->actEditItem, fraOffer->actDeleteItem});
    rpmOffer->addSeparator();
    // The preview toggle is one shared action. It stands in both grid menus and on both document
    // tabs, and its checked state is the same everywhere.
    rpmOffer->addActions({fraOffer->actPriceIndex, fraOffer->actSetOrigQ, btnShowPreviewQBill});
    rpmOffer->addSeparator();
    rpmOffer->addMenu(mnuLook);
    fraOffer->SetGridPopupMenu(rpmOffer);

    rpmPumper = new TdxRibbonPopupMenu(this);
    rpmPumper->setObjectName(QStringLiteral("rpmPumper"));
    rpmPumper->addActions({fraPumper->actNewItem, fraPumper->actEditItem, fraPumper->actDeleteItem});
    rpmPumper->addSeparator();
    rpmPumper->addActions({fraPumper->actPumpAll, fraPumper->actPumpPercent, btnShowPreviewQBill});
    rpmPumper->addSeparator();
    rpmPumper->addMenu(mnuLook);
    fraPumper->SetGridPopupMenu(rpmPumper);

    // the grid actions the window offers: their shortcuts are live while it
    // is active (the print preview, Ctrl+T, has its shortcut only)
    for (const char *name : {"acxPrint", "acxPrintPreview", "acxExport", "acxShowPreview", "acxSetColumnAutoWidth",
                             "acxSetCellAutoHeight", "acxShowBandHeaders", "acxShowHeader", "acxShowGridLines",
                             "acxShowFindPanel", "acxSetColumnFiltering", "acxExpandAll", "acxCollapseAll",
                             "acxExpandLevel1", "acxExpandLevel2", "acxExpandLevel3", "acxExpandLevel4",
                             "acxExpandLevel5"})
        if (QAction *a = GridAction(name))
            addAction(a);
}

TdxBarButton *TfrmAdmin::AddButton(TdxRibbonGroup *AGroup, QAction *AAction, bool ALarge, const QString &APrefix)
{
    // Lets the callers pass the result of GridAction unchecked: a command that is not there simply
    // gets no button.
    if (!AAction)
        return nullptr;
    TdxBarButton *button = ALarge ? AGroup->AddLargeButton(AAction) : AGroup->AddSmallButton(AAction);
    button->setObjectName(ButtonName(APrefix, AAction->objectName()));
    return button;
}

// The name is passed in because ButtonName would not suit this action: its name already starts
// with "btn", so the result would be "btnbtnShowPreviewQBill".
void TfrmAdmin::AddPreviewButton(TdxRibbonGroup *AGroup, const QString &AName)
{
    TdxBarButton *button = AGroup->AddLargeButton(btnShowPreviewQBill);
    button->setObjectName(AName);
}

void TfrmAdmin::CreateRibbon()
{
    Ribbon = new TdxRibbon(this);
    Ribbon->ApplicationButton()->setText(QStringLiteral("bd4Offer"));
    const auto tab = [this](const char *AName, const QString &ACaption) {
        TdxRibbonTab *t = Ribbon->AddTab(ACaption);
        t->setObjectName(QString::fromLatin1(AName));
        return t;
    };
    const auto group = [](TdxRibbonTab *ATab, const char *AName, const QString &ACaption) {
        TdxRibbonGroup *g = ATab->AddGroup(ACaption);
        g->setObjectName(QString::fromLatin1(AName));
        return g;
    };
    rbtFile = tab("rbtFile", QStringLiteral("Soubor"));
    rbtOffer = tab("rbtOffer", QStringLiteral("Nabídka"));
    rbtPump = tab("rbtPump", QStringLiteral("Zakázka"));
    rbtView = tab("rbtView", QStringLiteral("Zobrazení"));

    // From here on g stands for the group being filled. It has to be set to a new group before the
    // buttons of that group are added.
    TdxRibbonGroup *g = group(rbtFile, "rbgFile", QStringLiteral("Soubor"));
    for (QAction *a : {actOpenFile, actSaveFile, actSaveFileAs})
        AddButton(g, a, true);

    g = group(rbtOffer, "rbgOfferAdmin", QStringLiteral("Správa"));
    AddButton(g, fraOffer->actOfferCard, true, QStringLiteral("Offer"));
    AddButton(g, fraOffer->actOfferSupplier, true, QStringLiteral("Offer"));
    g = group(rbtOffer, "rbgOfferItems", QStringLiteral("Položky"));
    for (QAction *a : {fraOffer->actNewItem, fraOffer->actEditItem, fraOffer->actDeleteItem})
        AddButton(g, a, false, QStringLiteral("Offer"));
    g->AddSeparator();
    AddButton(g, fraOffer->actPriceIndex, false, QStringLiteral("Offer"));
    AddButton(g, fraOffer->actSetOrigQ, false, QStringLiteral("Offer"));
    AddPreviewButton(g, QStringLiteral("btnShowPreviewQBill"));

    g = group(rbtPump, "rbgPumpAdmin", QStringLiteral("Správa"));
    AddButton(g, fraPumper->actPumperCard, true, QStringLiteral("Pumper"));
    AddButton(g, fraPumper->actPumperSupplier, true, QStringLiteral("Pumper"));
    g = group(rbtPump, "rbgPumpItems", QStringLiteral("Čerpání"));
    for (QAction *a : {fraPumper->actNewItem, fraPumper->actEditItem, fraPumper->actDeleteItem})
        AddButton(g, a, false, QStringLiteral("Pumper"));
    g->AddSeparator();
    AddButton(g, fraPumper->actPumpAll, true, QStringLiteral("Pumper"));
    AddButton(g, fraPumper->actPumpPercent, true, QStringLiteral("Pumper"));
    AddPreviewButton(g, QStringLiteral("btnShowPreviewQBill"));

    g = group(rbtView, "rbgViewPrint", QStringLiteral("Tisk a export"));
    AddButton(g, GridAction("acxPrint"), true);
    AddButton(g, GridAction("acxExport"), true);
    g = group(rbtView, "rbgViewLook", QStringLiteral("Vzhled"));
    QToolButton *look = g->AddSubMenu(mnuLook->title(), mnuLook->icon(), mnuLook);
    look->setObjectName(QStringLiteral("btnLook"));
    g = group(rbtView, "rbgViewHelp", QStringLiteral("Nápověda"));
    AddButton(g, actHelp, true);
    AddButton(g, actAbout, true);

    // Holds only until the first show, when FormShow activates rbtFile.
    Ribbon->SetActiveTab(rbtView);
}

// --- creation, first show and close --------------------------------------------------------

void TfrmAdmin::FormCreate(QObject *)
{
    if (dtmStyle) {
        try {
            dtmStyle->InitializeLocalizer(1029);
        } catch (...) {
            // "Failed to load Localizer strings": shown, and the program ends
            ApplicationHandleException();
            // The state keeper is switched off before this early end, so that no layout is kept
            // for a window that was never shown.
            ModuleState->SetActive(false);
            FEndsWithoutWindow = true;
            // Marks a failed start; the endings without a window in ReadCommandLine leave the exit
            // code alone.
            FExitCode = 1;
            return;
        }
    }
    pgeMain->setCurrentWidget(tabInfo);
    // Null matches no page, so both document tabs are hidden.
    ShowDocumentTab(nullptr);
    FAutoOpenFileName.clear();
    setWindowTitle(QString::fromUtf16(AdminCaption));
    // This call may set FEndsWithoutWindow. An install run or a plain clean-up then stops right
    // after it, before the file association is looked at.
    ReadCommandLine();
    if (FEndsWithoutWindow)
        return;
    // With the shell flag from the command line the association is not checked. Otherwise a hook
    // takes precedence over the style module's own check.
    if (!FShell) {
        if (AdminHooks().CheckFileAssociation)
            AdminHooks().CheckFileAssociation();
        else if (dtmStyle)
            dtmStyle->CheckFileAssociationBDX();
    }
    // The command does nothing when triggered, so it is kept out of sight.
    actHelp->setVisible(false);
}

void TfrmAdmin::ReadCommandLine()
{
    const TStartupEnvironment &environment = StartupEnvironment();
    // The leading colons pick the free function that parses the arguments; without them the name
    // would mean this method.
    const TStartupCommandLine line = ::ReadCommandLine(FArguments, environment);
    FShell = line.Shell;
    FStartUpdateThread = line.StartUpdateThread;
    switch (line.Road) {
    case TStartupCommandLine::rdInstall:
        try {
            RunInstallRoad(line, environment);
        } catch (...) {
            ApplicationHandleException();
        }
        // the settings file beside the downloaded program goes with its folder
        ModuleState->SetActive(false);
        if (dtmStyle)
            dtmStyle->mifMain->SetAutoSave(false);
        // Set after the catch, so the run ends without a window even when the installation failed
        // and its error was shown.
        FEndsWithoutWindow = true;
        return;
    case TStartupCommandLine::rdCleanup:
    case TStartupCommandLine::rdCleanupRestart: {
        // Stays false when the clean-up throws, and then no success alert appears.
        bool removed = false;
        try {
            removed = RunCleanupRoad(line, environment);
        } catch (...) {
            ApplicationHandleException();
        }
        if (removed) {
            // The clean-up alert has its own display time. The manager's value is remembered and
            // put back afterwards, so the later update alerts keep theirs.
            const int displayTime = AlertWindowManager->DisplayTime();
            AlertWindowManager->SetDisplayTime(CleanupAlertDisplayTime);
            // The last argument is the alert's tag. AlertWindowManagerClick reacts to 1 only, so a
            // click on this alert installs nothing.
            FCleanupAlert = AlertWindowManager->Show(
                QStringLiteral("Aktualizace bdSotex %1").arg(TdtmWebUpdate::GetCurrentVersion()),
                QStringLiteral("Nová verze programu bdSotex byla úspěšně nainstalována."), 2);
            AlertWindowManager->SetDisplayTime(displayTime);
        }
        // A plain clean-up ends the program here. The restart variant goes on as a normal start
        // and takes over the file to be opened.
        if (line.Road == TStartupCommandLine::rdCleanup) {
            ModuleState->SetActive(false);
            FEndsWithoutWindow = true;
            return;
        }
        FAutoOpenFileName = line.AutoOpenFile;
        return;
    }
    case TStartupCommandLine::rdPlain:
        FAutoOpenFileName = line.AutoOpenFile;
        return;
    }
}

QWidget *TfrmAdmin::CleanupAlert() const
{
    return FCleanupAlert.data();
}

namespace {

// Calls a method of ATarget after the current handler has returned. The global message handler
// carries the call when there is one, otherwise a zero timer does.
template <class TTarget>
void PostDeferred(TTarget *ATarget, void (TTarget::*AMethod)(QObject *, quintptr, qintptr), QObject *ASender)
{
    if (TPostMessageHandler *handler = GlobalPostMessageHandler()) {
        handler->PostEvent(ASender, TPostMessageEvent(ATarget, AMethod), 0, 0);
        return;
    }
    // The sender is held weakly and arrives as null if it is gone by then. With ATarget as the
    // timer's context, the call is dropped if the target is destroyed first.
    QPointer<QObject> sender(ASender);
    QTimer::singleShot(0, ATarget, [ATarget, AMethod, sender] { (ATarget->*AMethod)(sender, 0, 0); });
}

} // namespace

void TfrmAdmin::FormShow(QObject *Sender)
{
    // Qt shows again after a hide or a minimize: the first show's work runs once
    if (FFirstShowDone)
        return;
    FFirstShowDone = true;
    // Both follow-ups are deferred so that the show can finish first; a warning about the file
    // then appears over a window that is already up.
    PostDeferred(this, &TfrmAdmin::AfterFirstShow, Sender);
    if (!FAutoOpenFileName.isEmpty())
        PostDeferred(this, &TfrmAdmin::AutoOpenFile, Sender);
    rbtFile->SetActive();
    // Replaces the caption and the icon copied from the grid action in CreateActions.
    btnShowPreviewQBill->setText(QStringLiteral("Zobrazení výkazu výměr"));
    btnShowPreviewQBill->setToolTip(btnShowPreviewQBill->text());
    btnShowPreviewQBill->setIcon(CommandIcon(14));
    // The events are registered before the update module is created, so one it posts early still
    // finds its receiver.
    if (TPostMessageHandler *handler = GlobalPostMessageHandler()) {
        handler->RegisterNamedEvent(this, QString::fromUtf16(WebUpdateEventFound),
                                    TPostMessageEvent(this, &TfrmAdmin::OnUpdateFound));
        handler->RegisterNamedEvent(this, QString::fromUtf16(WebUpdateEventReady),
                                    TPostMessageEvent(this, &TfrmAdmin::OnUpdateReady));
        handler->RegisterNamedEvent(this, QString::fromUtf16(WebUpdateEventFailed),
                                    TPostMessageEvent(this, &TfrmAdmin::OnUpdateFailed));
    }
    if (AdminHooks().CreateWebUpdate)
        FWebUpdate = AdminHooks().CreateWebUpdate(FStartUpdateThread);
    else
        FWebUpdate = std::make_unique<TWebUpdateAdapter>();
    // Publishes the module without giving it away: FWebUpdate stays the owner.
    dtmWebUpdate = FWebUpdate.get();
}

void TfrmAdmin::AfterFirstShow(QObject *, quintptr, qintptr)
{
    ++FAfterFirstShowRuns;
    // A first run has no stored window size to return to, so the window starts maximized.
    if (FSettingsEmptyAtStart)
        SetWindowState(wsMaximized);
    // Written only after the constructor has tested the settings for being empty. Written earlier,
    // this line would make a first run look like a later one.
    if (dtmStyle)
        dtmStyle->mifMain->IniFile()->WriteString(QStringLiteral("bdSotex"), QStringLiteral("Version"),
                                                  GetFileVersionStr(OsExecutablePath()));
}

void TfrmAdmin::AutoOpenFile(QObject *, quintptr, qintptr)
{
    ++FAutoOpenFileRuns;
    // Takes the same way as the open command, so a missing or unsuitable file from the command
    // line gives the same warnings.
    OpenDocumentFile(FAutoOpenFileName);
}

void TfrmAdmin::FormCloseQuery(QObject *, bool &CanClose)
{
    CanClose = true;
    // With no document or no changes the window closes without a question.
    if (!FFrame || !FFrame->DataChanged(true))
        return;
    // "Yes" closes only if the save succeeded, and "No" gives the changes up. An answer other than
    // these two keeps the window open, and so does a failed save.
    switch (JxAskYesNoCancel(kSaveQuestion.arg(FFrame->OpenedFileName()))) {
    case mrYes:
        CanClose = SaveChangesShowingError();
        break;
    case mrNo:
        break;
    default:
        CanClose = false;
        break;
    }
}

// Runs one step and shows whatever it throws, then returns normally. The caller's next step
// follows in any case, so a step must not rely on the one before it having succeeded.
template <class F>
void TfrmAdmin::RunStep(F AStep)
{
    try {
        AStep();
    } catch (...) {
        ApplicationHandleException();
    }
}

void TfrmAdmin::FormClose(QObject *, TCloseAction &)
{
    // every step runs, whatever happened in the one before
    RunStep([this] {
        // The events go first, so no update alert comes up while the window is closing.
        if (TPostMessageHandler *handler = GlobalPostMessageHandler())
            handler->UnRegisterNamedEvents(this);
    });
    RunStep([this] {
        // The document is finished before the update step, which may replace the program.
        if (FFrame)
            FFrame->Finish();
    });
    RunStep([this] {
        // False and the empty name mean an installation on exit with no restart and no file to
        // open again. AlertWindowManagerClick makes the same call with true and the file's name.
        if (FWebUpdate)
            FWebUpdate->DoUpdate(false, QString());
    });
    RunStep([this] {
        // The global goes first, so it does not point to a destroyed module.
        dtmWebUpdate = nullptr;
        FWebUpdate.reset();
    });
}

void TfrmAdmin::MoveLegacyLayoutKey(TMemIniFile *AIniFile)
{
    // an earlier version stored the offer grid's layout under the path through
    // the page control; it is read once and kept under the form's key
    if (!AIniFile)
        return;
    const QString section = QString::fromUtf16(AdminStateSection) + QStringLiteral("\\Components");
    const QString legacy = QStringLiteral("pgeMain.tabOffer.fraOffer.grdView");
    const QString key = QStringLiteral("fraOffer.grdView");
    // This is the usual end after the first run, since both branches below remove the old key.
    if (!AIniFile->ValueExists(section, legacy))
        return;
    // If the new key already has a value, that one is kept and the old one is dropped.
    if (!AIniFile->ValueExists(section, key))
        AIniFile->RenameKey(section, legacy, key); // the value goes over as it is stored
    else
        AIniFile->DeleteKey(section, legacy);
}

// Needs an open document in FFrame. The result tells the caller whether to go on: after false,
// both closing the window and opening another file stop, and the changes stay in the document.
bool TfrmAdmin::SaveChangesShowingError()
{
    try {
        FFrame->DoSaveChanges(false);
        return true;
    } catch (...) {
        ApplicationHandleException();
        return false;
    }
}

// --- the document roads ----------------------------------------------------------------

void TfrmAdmin::ShowNoDocument()
{
    // Only lets go of the frame; finishing it is left to the caller, as the failure branch of
    // OpenDocumentFile shows.
    FFrame = nullptr;
    pgeMain->setCurrentWidget(tabInfo);
    ShowDocumentTab(nullptr);
    setWindowTitle(QString::fromUtf16(AdminCaption));
    setWindowFilePath(QString());
    rsbFileName->SetPanelText(QString());
    TScreenService::SetApplicationTitle(kProgramTitle);
    ScheduleActionListUpdate();
}

void TfrmAdmin::ShowFileName(const QString &AFileName)
{
    // For "/work/demand.bdk" the status bar shows "[/work/demand.bdk]", while the caption begins
    // with "demand.bdk" and the application title is just that name.
    const QString name = QFileInfo(AFileName).fileName();
    rsbFileName->SetPanelText(QStringLiteral("[") + AFileName + QStringLiteral("]"));
    // one form after an open and after "Uložit jako": "demand.bdk - bdSotex - ..."
    setWindowTitle(name + QStringLiteral(" - ") + QString::fromUtf16(AdminCaption));
    // the document the window shows: prints are named after it
    setWindowFilePath(AFileName);
    TScreenService::SetApplicationTitle(name);
}

// Works in stages: check the name, read the file, settle the old document, switch to the new one.
// A return before the switch leaves the open document in place. A failure after it leaves the
// window with no document at all.
void TfrmAdmin::OpenDocumentFile(const QString &AFileName)
{
    if (AFileName.isEmpty())
        return;
    // Made absolute at once, so the name shown and kept for later saves does not depend on the
    // current folder.
    const QString fileName = QFileInfo(AFileName).absoluteFilePath();
    // Opening the file that is already open does nothing. It is not read again, so unsaved changes
    // stay.
    if (FFrame && SameFile(fileName, FFrame->OpenedFileName()))
        return;

    // The new file is read (once) and checked first: a file that cannot be
    // opened leaves the open document as it is, unsaved changes and all, and
    // the warning says why.
    const QFileInfo info(fileName);
    // No file on disk can have a null character in its name, so such a name is reported as
    // missing.
    if (fileName.contains(QChar(0)) || !info.exists()) {
        JxShowWarning(kMissingWarning.arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    // The test above is passed by folders too, so they need a warning of their own.
    if (info.isDir()) {
        JxShowWarning(kFolderWarning.arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    // Owns the document that was read until it is handed to the frame, so the returns in between
    // free it.
    std::unique_ptr<TdtmBDX> module;
    const TDocumentPage *page = nullptr;
    // Declared outside the try block because the warnings below use what it recorded, even when
    // the reading threw.
    TBDXProbe probe;
    try {
        // The guard ends with the try block, so the hourglass is gone before a warning or a
        // question appears.
        TJxCursorGuard cursor(crHourGlass);
        module = TBDXStreamer::ReadDocumentFile(fileName, probe);
        page = DocumentPageOf(module->ClassType());
    } catch (const EBDXNoDocument &) {
        // nothing to open: no table stream, no document, or a type no frame shows
    } catch (...) {
        ApplicationHandleException(std::current_exception());
        return;
    }
    // The page is null in two cases: the reader found no document, or it read one whose class has
    // no frame here.
    if (!page) {
        // a document of another type is not one of a wrong format
        if (probe.Document && !probe.DocType.isEmpty())
            JxShowWarning(kTypeWarning.arg(QDir::toNativeSeparators(fileName), probe.DocType));
        else
            JxShowWarning(kFormatWarning);
        return;
    }

    if (FFrame) {
        if (FFrame->DataChanged(true)) {
            // The question comes only now that the new file is known to be readable. "No" drops
            // the old changes; cancelling frees the new document and keeps the old one.
            switch (JxAskYesNoCancel(kSaveQuestion.arg(FFrame->OpenedFileName()))) {
            case mrYes:
                if (!SaveChangesShowingError())
                    return; // the document stays open and changed
                break;
            case mrNo:
                break;
            default:
                return;
            }
        }
        // FFrame is cleared before Finish, so an update of the commands during it already sees no
        // document. An error in Finish is shown, and the opening goes on.
        TfraBase *old = FFrame;
        FFrame = nullptr;
        RunStep([old] { old->Finish(); });
    }
    TfraBase *frame = page->Frame;
    pgeMain->setCurrentWidget(page->Page);
    ShowDocumentTab(page);
    FFrame = frame;
    try {
        TJxCursorGuard cursor(crHourGlass);
        // Both frames live as long as the window. The hidden one's grid is cut from its data
        // source, so only the frame about to be shown has a grid with data behind it.
        for (const TDocumentPage &other : FDocumentPages)
            if (other.Frame != frame)
                other.Frame->grdView->DataController()->SetDataSource(nullptr);
        // Ownership of the document passes to the frame here; the local pointer must not be used
        // afterwards.
        OpenDocumentFrame(frame, std::move(module), fileName);
    } catch (...) {
        // a half-opened document goes (without storing its firm); the error is shown
        const std::exception_ptr error = std::current_exception();
        // FFrame is null again before the frame is finished. The error was captured above because
        // Finish may throw and report one of its own, and the original still has to be shown last.
        // The previous document was finished earlier and does not come back.
        ShowNoDocument();
        RunStep([frame] { frame->Finish(); });
        ApplicationHandleException(error);
        return;
    }
    // Reached only when the opening succeeded, so the caption does not name a file that failed to
    // open.
    ShowFileName(fileName);
    // the document's grid takes the focus: typing, the shortcuts and the
    // ribbon's grid commands act on it at once
    if (QWidget *site = frame->grdView->Site()) {
        site->setFocus(Qt::OtherFocusReason);
        KeepGridActionTarget(site);
    }
    ScheduleActionListUpdate();
}

const TfrmAdmin::TDocumentPage *TfrmAdmin::DocumentPageOf(TdtmBDX_Class AClass) const
{
    // The document's class leads to its frame class, which is the key of the table. The pointer
    // returned goes into the table itself and is valid because the table is filled in the
    // constructor and not changed afterwards.
    const auto page = FDocumentPages.constFind(DocumentFrameClass(AClass));
    return page == FDocumentPages.constEnd() ? nullptr : &*page;
}

void TfrmAdmin::ShowDocumentTab(const TDocumentPage *APage)
{
    // Entries are compared by address, so APage must be null or come from DocumentPageOf. A copy
    // of an entry would match nothing and hide both tabs.
    for (const TDocumentPage &page : FDocumentPages)
        page.Tab->SetVisible(&page == APage);
}

void TfrmAdmin::actOpenFileExecute()
{
    if (!dlgOpen->Execute(this))
        return;
    OpenDocumentFile(dlgOpen->FileName());
}

void TfrmAdmin::actSaveFileExecute()
{
    // The enabling follows with a delay, so the command checks for a document itself. An error
    // from the save is shown by the lambda in CreateActions.
    if (FFrame)
        FFrame->DoSaveChanges(true);
}

void TfrmAdmin::actSaveFileAsExecute()
{
    if (!FFrame)
        return;
    dlgSave->SetFileName(FFrame->OpenedFileName());
    if (!dlgSave->Execute(this))
        return;
    // Absolute for the same reason as in OpenDocumentFile, where the open file's name is later
    // compared with the one chosen.
    const QString fileName = QFileInfo(dlgSave->FileName()).absoluteFilePath();
    FFrame->DoSaveAs(fileName); // a failure leaves the old name everywhere
    ShowFileName(fileName);
}

void TfrmAdmin::actAboutExecute()
{
    if (AdminHooks().RunAbout) {
        AdminHooks().RunAbout();
        return;
    }
    Tfrm1btnAbout *about = nullptr;
    // The form comes back through the reference; when it could not be created, there is nothing to
    // show.
    if (!JxCreateForm(about))
        return;
    // Deletes the dialog on leaving the method, also when exec ends with an exception.
    struct TFree {
        Tfrm1btnAbout *Form;
        ~TFree() { delete Form; }
    } free{about};
    about->exec();
}

// --- enabling ------------------------------------------------------------------------------

void TfrmAdmin::ActionListUpdate()
{
    if (!FFrame) {
        actSaveFile->setEnabled(false);
        actSaveFileAs->setEnabled(false);
        return;
    }
    try {
        actSaveFile->setEnabled(FFrame->DataChanged(false));
        actSaveFileAs->setEnabled(FFrame->FileIsOpened());
    } catch (...) {
        // The error is not shown here: this method also runs on the one-second beat, and a lasting
        // error would bring up a message each time. The commands are just disabled.
        actSaveFile->setEnabled(false);
        actSaveFileAs->setEnabled(false);
    }
}

void TfrmAdmin::ScheduleActionListUpdate()
{
    // Requests that come before the constructor has made the timer are dropped. Starting a timer
    // that is already running only restarts it.
    if (FActionTimer)
        FActionTimer->start();
}

bool TfrmAdmin::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Runs for every event of the application's objects, so it must stay cheap: it just schedules
    // an update. Releases are used rather than presses, because by then the control has handled
    // the input. The event itself is passed on.
    switch (AEvent->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
        ScheduleActionListUpdate();
        break;
    default:
        break;
    }
    return TForm::eventFilter(AWatched, AEvent);
}

// --- update alerts -----------------------------------------------------------------------------

void TfrmAdmin::ShowUpdateAlert(quintptr AWParam, qintptr, const QString &AText, int ATag)
{
    // The first message parameter carries the text that follows the program's name in the title.
    // The tag tells the click handler which alert this is.
    AlertWindowManager->Show(QStringLiteral("Aktualizace bdSotex %1").arg(PostMessageText(AWParam)), AText, ATag);
}

void TfrmAdmin::OnUpdateFound(QObject *, quintptr AWParam, qintptr ALParam)
{
    // Here the second parameter is a text as well, the date of the new version. If it cannot be
    // read as a date, it is shown as it came.
    const QString date = AlertDate(PostMessageText(quintptr(ALParam)));
    ShowUpdateAlert(AWParam, ALParam,
                    QStringLiteral("Byla nalezena nová verze programu bdSotex ze dne %1.\r\n\r\nProbíhá stahování "
                                   "aktualizace...")
                        .arg(date),
                    0);
}

void TfrmAdmin::OnUpdateReady(QObject *, quintptr AWParam, qintptr ALParam)
{
    // Tag 1 marks the one alert whose click starts the installation.
    ShowUpdateAlert(AWParam, ALParam,
                    QStringLiteral("Aktualizace byla stažena a je připravena k instalaci.\r\n\r\nAktualizace bude "
                                   "nainstalována při ukončení programu bdSotex.\r\nOkamžitou instalaci stažené "
                                   "aktualizace vyvoláte kliknutím na tuto informaci."),
                    1);
}

void TfrmAdmin::OnUpdateFailed(QObject *, quintptr AWParam, qintptr ALParam)
{
    ShowUpdateAlert(AWParam, ALParam, QStringLiteral("Stažení aktualizace se nezdařilo."), 0);
}

void TfrmAdmin::AlertWindowManagerShow(TdxAlertWindow *AWindow)
{
    // one alert at a time: a new one closes the one before
    if (FActiveAlert && FActiveAlert != AWindow)
        FActiveAlert->CloseAlert();
    // Assigned last: closing the earlier alert may run AlertWindowManagerClose, which sets
    // FActiveAlert to null, and the new alert would be lost if it were stored before that.
    FActiveAlert = AWindow;
}

void TfrmAdmin::AlertWindowManagerClose(TdxAlertWindow *AWindow)
{
    // The close of an older alert must not clear the pointer to a newer one.
    if (FActiveAlert == AWindow)
        FActiveAlert = nullptr;
}

void TfrmAdmin::AlertWindowManagerClick(TdxAlertWindow *AWindow)
{
    // Alerts with tag 0, found or failed, and the clean-up alert with tag 2 do not react to a
    // click.
    if (!AWindow || AWindow->Tag() != 1)
        return;
    try {
        // the ready event comes before the thread has ended: install only what is there
        if (!FWebUpdate || !FWebUpdate->HasInstallableUpdate(5000))
            return;
        // This question appears only with unsaved changes. A document without changes goes on to
        // the installation directly.
        if (FFrame && FFrame->DataChanged(true) &&
            !JxConfirm(QStringLiteral("Přejete si provést instalaci aktualizace nyní?")))
            return;
        // Gives the user the usual choice about saving; a cancel or a failed save stops the
        // installation while the document is still open.
        if (!CloseQuery())
            return;
        // The name is read before Finish closes the document, since the update needs it to open
        // the same file after the restart.
        const QString fileName = FFrame ? FFrame->OpenedFileName() : QString();
        if (FFrame)
            FFrame->Finish();
        FWebUpdate->DoUpdate(true, fileName);
    } catch (...) {
        // When a step fails, the error is shown and the program keeps running instead of quitting.
        ApplicationHandleException();
        return;
    }
    // Leaving the event loop with exit does not send the window a close event, so FormClose does
    // not run the update a second time.
    if (AdminHooks().Quit)
        AdminHooks().Quit();
    else
        QCoreApplication::exit(0);
}
