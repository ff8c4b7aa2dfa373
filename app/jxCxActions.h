#pragma once
// Grid actions: commands that act on the grid control that has the keyboard
// focus, whatever invoked them (a ribbon button, a menu, a shortcut):
// inserting and deleting records, export and print, switches of the focused
// view's display and customizing options, expanding and collapsing groups,
// clearing the column sort.
//
// An action is enabled by UpdateTarget, which runs on a zero-time timer after
// focus changes, input and changes of the focused grid, before a menu opens,
// and before a key is matched against the shortcuts. A window makes an
// action's shortcut live only by holding the action; the record actions are
// disabled on views that forbid inserting or deleting, so a shortcut of the
// window's own actions never competes with theirs.

#include "RtlMethod.h"
#include "RtlPersistent.h"
#include "jxCxUtils.h"

#include <QAction>
#include <QPointer>
#include <QStringList>
#include <vector>

class TcxCustomGridTableView;
class TcxGridDataController;
class QObject;
class TSaveDialog;
class TdxComponentPrinter;
class TjxCustomCxAction;

// OnHandlesTarget (Sender, the target component, AAllow in and out).
using TjxCxActionHandlesTargetEvent = TMethod<void(QObject *, QObject *, bool &)>;
// OnBeforeExecute, OnAfterExecute (the action, the target).
using TjxCustomCxActionEvent = TMethod<void(TjxCustomCxAction *, QObject *)>;
// OnExecute (Sender, the target, AHandled in and out).
using TjxCustomCxActionExecuteEvent = TMethod<void(TjxCustomCxAction *, QObject *, bool &)>;

class TjxCustomCxAction : public QAction {
    Q_OBJECT
public:
    explicit TjxCustomCxAction(QObject *AOwner = nullptr);
    ~TjxCustomCxAction() override;

    // Sets the caption and hint to the default caption (after construction).
    void InitializeCaption();

    virtual bool HandlesTarget(QObject *ATarget);
    virtual void UpdateTarget(QObject *ATarget);
    virtual void ExecuteTarget(QObject *ATarget);
    // The focused grid-family control: kind 6 (a grid site) with its view's
    // kind, or another kind; nullptr and -1 when none.
    virtual QObject *GetTargetControl(int &AKind, int &AViewKind);
    // The control when its data are open, else nullptr.
    virtual QObject *CheckTargetControl(QObject *AControl, int AKind, int AViewKind);
    virtual QString GetDefaultCaption() const { return QString(); }
    virtual bool SupportsTarget(QObject *AControl, int AKind, int AViewKind);
    virtual void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) = 0;

    TjxCxActionHandlesTargetEvent OnHandlesTarget() const { return FOnHandlesTarget; }
    void SetOnHandlesTarget(const TjxCxActionHandlesTargetEvent &AHandler) { FOnHandlesTarget = AHandler; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int AValue) { FHelpContext = AValue; }
    QString Category() const { return FCategory; }
    void SetCategory(const QString &AValue) { FCategory = AValue; }

    // Enabling of every live grid action now (the timer and the shortcut filter call it).
    static void UpdateAll();
    // Asks for UpdateAll on the next turn of the event loop.
    static void ScheduleUpdate();

protected:
    // The grid view of a target (a site's view), or nullptr.
    static TcxCustomGridView *TargetView(QObject *AControl);
    static TcxCustomGridTableView *TargetTableView(QObject *AControl);
    // Runs the execution steps with the exception handed to the application.
    void Triggered();
    TjxCxActionHandlesTargetEvent FOnHandlesTarget;

private:
    int FHelpContext = 0;
    QString FCategory;
};

// --- events around the execution ---------------------------------------------------

class TjxActionEvents : public QObject {
    Q_OBJECT
public:
    explicit TjxActionEvents(QObject *AOwner = nullptr);
    ~TjxActionEvents() override;
    TjxCustomCxAction *Action() const { return FAction; }
    void SetAction(TjxCustomCxAction *AAction) { FAction = AAction; }
    QObject *Component() const { return FComponent; }
    void SetComponent(QObject *AComponent);
    TjxCustomCxActionEvent OnBeforeExecute, OnAfterExecute;
    TjxCustomCxActionExecuteEvent OnExecute;

private:
    QPointer<TjxCustomCxAction> FAction;
    QPointer<QObject> FComponent;
};

// One per owner module: a child "__JXACTIONEVENTDISPATCHER__".
class TjxActionEventDispatcher : public QObject {
    Q_OBJECT
public:
    static constexpr const char *DispatcherName = "__JXACTIONEVENTDISPATCHER__";
    explicit TjxActionEventDispatcher(QObject *AModule);
    // The dispatcher of the module, created on demand (nullptr without a module).
    static TjxActionEventDispatcher *Get(QObject *AModule, bool ACreate = true);
    void Register(TjxActionEvents *AEvents);
    void UnRegister(TjxActionEvents *AEvents);
    int Count() const { return int(FEventList.size()); }
    void BeforeExecute(TjxCustomCxAction *AAction, QObject *ATarget);
    bool Execute(TjxCustomCxAction *AAction, QObject *ATarget);
    void AfterExecute(TjxCustomCxAction *AAction, QObject *ATarget);

private:
    bool Concerns(const TjxActionEvents *AEvents, TjxCustomCxAction *AAction, QObject *ATarget) const;
    std::vector<QPointer<TjxActionEvents>> FEventList;
};

// --- record actions ----------------------------------------------------------------

enum TjxDataActionType { datEdit, datInsert, datDelete };
enum TjxDataDeleteSelectionType { ddstMarked, ddstSelected, ddstFocused, ddstAll };

class TjxCustomEditAction : public TjxCustomCxAction {
    Q_OBJECT
public:
    using TjxCustomCxAction::TjxCustomCxAction;
    virtual TjxDataActionType EditType() const = 0;
};

class TcxDataInsert : public TjxCustomEditAction {
    Q_OBJECT
public:
    explicit TcxDataInsert(QObject *AOwner = nullptr);
    TjxDataActionType EditType() const override { return datInsert; }
    QString GetDefaultCaption() const override { return QStringLiteral("Přidat"); }
    void UpdateTarget(QObject *ATarget) override;
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;
};

class TcxDataEdit : public TjxCustomEditAction {
    Q_OBJECT
public:
    explicit TcxDataEdit(QObject *AOwner = nullptr);
    TjxDataActionType EditType() const override { return datEdit; }
    QString GetDefaultCaption() const override { return QStringLiteral("Vlastnosti"); }
    bool HandlesTarget(QObject *ATarget) override;
    bool SupportsTarget(QObject *, int, int) override { return false; }
    void ExecuteOnTarget(QObject *, int, int) override {}
};

// (Sender, table name, record count, confirmation, AText in and out, AGender in and out)
using TPromptTextOnGetText =
    TMethod<void(QObject *, const QString &, int, bool, QString &, TPromptTextGender &)>;

class TMultiPromptText : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString ItemsText READ ItemsText WRITE SetItemsText)
    Q_PROPERTY(QString ItemsTextConfirm READ ItemsTextConfirm WRITE SetItemsTextConfirm)
    Q_PROPERTY(int ItemTextGender READ ItemTextGenderInt WRITE SetItemTextGenderInt)
public:
    explicit TMultiPromptText(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
    QString ItemsText() const { return FItemsText; }
    void SetItemsText(const QString &A) { FItemsText = A; }
    QString ItemsTextConfirm() const { return FItemsTextConfirm; }
    void SetItemsTextConfirm(const QString &A) { FItemsTextConfirm = A; }
    TPromptTextGender ItemTextGender() const { return FItemTextGender; }
    void SetItemTextGender(TPromptTextGender A) { FItemTextGender = A; }
    int ItemTextGenderInt() const { return int(FItemTextGender); }
    void SetItemTextGenderInt(int A) { FItemTextGender = TPromptTextGender(A); }
    QString ItemText() const { return FItemText; }
    void SetItemText(const QString &A) { FItemText = A; }
    TPromptTextOnGetText OnGetText;
    // The item text for a count ("položek", "položky", "položku" when empty) and its gender.
    QString GetText(const QString &ATableName, int ARecordCount, TPromptTextGender &AGender, bool AConfirm) const;

private:
    QString FItemsText, FItemsTextConfirm, FItemText;
    TPromptTextGender FItemTextGender = ptggFeminine;
};

class TPromptText : public TMultiPromptText {
    Q_OBJECT
    Q_PROPERTY(QString ItemText READ ItemText WRITE SetItemText)
public:
    using TMultiPromptText::TMultiPromptText;
};

// BeforeDataDelete (Sender, data controller, selection, records, AMessage in and out, AHandled in and out)
using TjxBeforeDataDeleteEvent = TMethod<void(QObject *, TcxGridDataController *, TjxDataDeleteSelectionType,
                                              const std::vector<int> &, QString &, bool &)>;

class TjxCustomDataDelete : public TjxCustomEditAction {
    Q_OBJECT
public:
    explicit TjxCustomDataDelete(QObject *AOwner = nullptr);
    TjxDataActionType EditType() const override { return datDelete; }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
    void UpdateTarget(QObject *ATarget) override;
    // "Opravdu chcete odstranit ..."; the adjective by selection and gender.
    static QString GetPromptText(const QString &ATableName, TjxDataDeleteSelectionType ASelection,
                                 const TMultiPromptText *APromptText, int ARecordCount);
    // The table named by the first key field's origin ("TABLE.field"), else empty.
    static QString GetDeleteTableName(TcxGridDataController *AController);

protected:
    bool FPromptBefore = true;
};

class TcxDataDelete : public TjxCustomDataDelete {
    Q_OBJECT
public:
    explicit TcxDataDelete(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Odstranit"); }
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;
    bool ConfirmDelete(QObject *AControl, TcxGridDataController *AController, const std::vector<int> &ARecordList,
                       TjxDataDeleteSelectionType ASelection);
    bool PromptBefore() const { return FPromptBefore; }
    void SetPromptBefore(bool A) { FPromptBefore = A; }
    bool PromptConfirm() const { return FPromptConfirm; }
    void SetPromptConfirm(bool A) { FPromptConfirm = A; }
    bool PromptConfirmOneItem() const { return FPromptConfirmOneItem; }
    void SetPromptConfirmOneItem(bool A) { FPromptConfirmOneItem = A; }
    TPromptText *PromptText() const { return FPromptText; }
    TjxBeforeDataDeleteEvent BeforeDataDelete;

private:
    bool FPromptConfirm = false;
    bool FPromptConfirmOneItem = false;
    TPromptText *FPromptText;
};

class TcxDataDeleteAll : public TjxCustomDataDelete {
    Q_OBJECT
public:
    explicit TcxDataDeleteAll(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Odstranit vše"); }
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;
    TMultiPromptText *PromptText() const { return FPromptText; }

private:
    TMultiPromptText *FPromptText;
};

// --- view options ------------------------------------------------------------------------

// A switch of a Boolean property of the target's options object; its checked
// state follows the property, and it is unchecked while disabled.
class TjxCxOptionsAction : public TjxCustomCxAction {
    Q_OBJECT
public:
    TjxCxOptionsAction(QObject *AOwner, const char *APropertyName, bool ACustomize);
    QString PropertyName() const { return FPropertyName; }
    void UpdateTarget(QObject *ATarget) override;
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;

protected:
    // The options object of a target and the property's name there.
    QObject *OptionsObject(QObject *AControl, int AViewKind, QString &AName) const;
    virtual bool ReadChecked(QObject *AControl, int AKind, int AViewKind, bool &AChecked);
    virtual void WriteChecked(QObject *AControl, int AKind, int AViewKind, bool AChecked);
    QString FPropertyName;
    bool FCustomize;
};

class TcxShowIndicator : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowIndicator(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Indikátor řádků"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
};
class TcxShowFooter : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowFooter(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Sumační řádek"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
};
class TcxShowHeader : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowHeader(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Záhlaví"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
};
class TcxSetCellAutoHeight : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxSetCellAutoHeight(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Automatická výška řádků"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
};
class TcxSetColumnAutoWidth : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxSetColumnAutoWidth(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Automatická šířka sloupců"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
};
class TcxShowGroupByBox : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowGroupByBox(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Panel pro seskupování"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
};
class TcxShowBandHeaders : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowBandHeaders(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Skupiny"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
};
class TcxShowGridLines : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowGridLines(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Mřížka"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;

protected:
    bool ReadChecked(QObject *AControl, int AKind, int AViewKind, bool &AChecked) override;
    void WriteChecked(QObject *AControl, int AKind, int AViewKind, bool AChecked) override;
};
class TcxShowPreview : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowPreview(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Náhled"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;

protected:
    bool ReadChecked(QObject *AControl, int AKind, int AViewKind, bool &AChecked) override;
    void WriteChecked(QObject *AControl, int AKind, int AViewKind, bool AChecked) override;
};
class TcxShowFindPanel : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowFindPanel(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Vyhledávací panel"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;

protected:
    bool ReadChecked(QObject *AControl, int AKind, int AViewKind, bool &AChecked) override;
    void WriteChecked(QObject *AControl, int AKind, int AViewKind, bool AChecked) override;
};
class TcxSetColumnFiltering : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxSetColumnFiltering(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Filtrace sloupců"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
};
class TcxSetColumnHidingOnGrouping : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxSetColumnHidingOnGrouping(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Skrýt sloupec přetažením"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
};
class TcxShowFilterRow : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowFilterRow(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Filtrační řádek"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;

protected:
    bool ReadChecked(QObject *AControl, int AKind, int AViewKind, bool &AChecked) override;
    void WriteChecked(QObject *AControl, int AKind, int AViewKind, bool AChecked) override;
};
class TcxLayoutViewShowRecordCaption : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxLayoutViewShowRecordCaption(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Záhlaví"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
};

// --- expanding and sorting ------------------------------------------------------------------

// Enabled on views with at least one grouped column.
class TjxCxExpandAction : public TjxCustomCxAction {
    Q_OBJECT
public:
    using TjxCustomCxAction::TjxCustomCxAction;
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
};

class TcxExpandAll : public TjxCxExpandAction {
    Q_OBJECT
public:
    explicit TcxExpandAll(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Rozbalit vše"); }
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;
};

class TcxCollapseAll : public TjxCxExpandAction {
    Q_OBJECT
public:
    explicit TcxCollapseAll(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Sbalit vše"); }
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;
};

class TcxExpandLevel : public TjxCxExpandAction {
    Q_OBJECT
public:
    explicit TcxExpandLevel(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override;
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;
    int Level() const { return FLevel; }
    // A new level recomputes the default caption; a caption (and hint) not
    // customized follows it.
    void SetLevel(int ALevel);

private:
    int FLevel = 0;
};

// Enabled on views whose level has child levels (none in this program's forms).
class TjxCxDetailAction : public TjxCustomCxAction {
    Q_OBJECT
public:
    using TjxCustomCxAction::TjxCustomCxAction;
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
    void ExecuteOnTarget(QObject *, int, int) override {}
};

class TcxCollapseDetails : public TjxCxDetailAction {
    Q_OBJECT
public:
    explicit TcxCollapseDetails(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Sbalit všechny detaily"); }
};

class TcxExpandDetails : public TjxCxDetailAction {
    Q_OBJECT
public:
    explicit TcxExpandDetails(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Rozbalit detaily"); }
};

class TcxClearColumnSort : public TjxCustomCxAction {
    Q_OBJECT
public:
    explicit TcxClearColumnSort(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Zrušit třídění sloupců"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;
};

// --- export and print (their modules implement them) --------------------------------------

class TcxExport : public TjxCustomCxAction {
    Q_OBJECT
public:
    explicit TcxExport(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Export do souboru"); }
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;
    TSaveDialog *SaveDialog() const;
    void SetSaveDialog(TSaveDialog *ADialog);
    // (Sender, the exported file name)
    TMethod<void(QObject *, const QString &)> AfterExport;

private:
    QPointer<QObject> FSaveDialog;
};

class TjxCustomCxPrintAction : public TjxCustomCxAction {
    Q_OBJECT
public:
    using TjxCustomCxAction::TjxCustomCxAction;
    TdxComponentPrinter *ComponentPrinter() const;
    void SetComponentPrinter(TdxComponentPrinter *APrinter);
    bool HandlesTarget(QObject *ATarget) override;
    QObject *GetTargetControl(int &AKind, int &AViewKind) override;
    QObject *CheckTargetControl(QObject *AControl, int AKind, int AViewKind) override;
    bool SupportsTarget(QObject *AControl, int AKind, int AViewKind) override;

protected:
    // Prepares the component printer's current link for the control.
    bool PrepareLink(QObject *AControl);

private:
    QPointer<QObject> FComponentPrinter;
};

class TcxPrint : public TjxCustomCxPrintAction {
    Q_OBJECT
public:
    explicit TcxPrint(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Tisk"); }
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;
};

class TcxPrintPreview : public TjxCustomCxPrintAction {
    Q_OBJECT
public:
    explicit TcxPrintPreview(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Náhled tisku"); }
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;
};

class TcxPrintToPDF : public TjxCustomCxPrintAction {
    Q_OBJECT
public:
    explicit TcxPrintToPDF(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Tisk do PDF"); }
    void ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind) override;
};

// The styles module's 32 grid action instances (acxDataInsert ...), owned by
// AOwner, each with its name, class, shortcut and level. The export and print
// actions get the dialog and printer given.
std::vector<TjxCustomCxAction *> CreateGridActions(QObject *AOwner, TSaveDialog *ASaveDialog = nullptr,
                                                   TdxComponentPrinter *APrinter = nullptr);

// Keeps AGrid (a grid control) as the grid the actions act on while no grid
// has the focus: the main window calls it when it shows a document, before
// its window may have been activated. nullptr forgets the kept grid.
void KeepGridActionTarget(QObject *AGrid);
