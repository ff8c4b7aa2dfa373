// Grid actions that act on the focused grid: inserting and deleting records,
// export and print, view options, expanding groups and clearing the sort.

#include "jxCxActions.h"

#include "RtlApplication.h"
#include "RtlComponent.h"
#include "cxGrid.h"
#include "cxGridLayoutView.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "jxCxGridDrawCell.h"
#include "jxUtils.h"
#include "uDADataSource.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <algorithm>

// ---------------------------------------------------------------------------
// The live actions and their enabling

namespace {

std::vector<QPointer<TjxCustomCxAction>> &LiveActions()
{
    static std::vector<QPointer<TjxCustomCxAction>> actions;
    return actions;
}

// The grid control that had the focus last. The ribbon and the menus never
// take the focus, but a closing dialog, a window that is activated again or
// a document just opened may leave no control focused, or a control of the
// window outside any grid: the commands then act on this grid.
QPointer<QObject> &LastFocusedGrid()
{
    static QPointer<QObject> grid;
    return grid;
}

void RememberFocusedGrid(QObject *AControl)
{
    int kind = -1;
    QObject *control = AControl ? FindGridControlParent(AControl, kind) : nullptr;
    if (control && kind == 6)
        LastFocusedGrid() = control;
}

// The grid kept by LastFocusedGrid when it still shows in the window that
// holds the focus (or when no window has it).
QObject *KeptGridTarget()
{
    auto *grid = qobject_cast<QWidget *>(LastFocusedGrid().data());
    if (!grid || !grid->isVisible())
        return nullptr;
    const QWidget *focus = QApplication::focusWidget();
    const QWidget *active = QApplication::activeWindow();
    if (focus && focus->window() != grid->window())
        return nullptr;
    if (!focus && active && active != grid->window())
        return nullptr;
    return grid;
}

// Updates the actions after focus changes and input, before a menu opens and
// before a key is matched against the shortcuts.
class TActionUpdater : public QObject {
public:
    TActionUpdater()
    {
        FTimer.setSingleShot(true);
        FTimer.setInterval(0);
        connect(&FTimer, &QTimer::timeout, this, [] { TjxCustomCxAction::UpdateAll(); });
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
            connect(app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *ANow) {
                RememberFocusedGrid(ANow);
                FTimer.start();
            });
    }
    void Schedule() { FTimer.start(); }

protected:
    bool eventFilter(QObject *AObject, QEvent *AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::ShortcutOverride:
            TjxCustomCxAction::UpdateAll();
            break;
        case QEvent::Show:
            if (qobject_cast<QMenu *>(AObject))
                TjxCustomCxAction::UpdateAll();
            break;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonRelease:
        case QEvent::FocusIn:
            FTimer.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QTimer FTimer;
};

TActionUpdater *Updater()
{
    static TActionUpdater *updater = nullptr;
    if (!updater && QCoreApplication::instance()) {
        updater = new TActionUpdater;
        updater->setParent(QCoreApplication::instance());
    }
    return updater;
}

const TcxGridDataController *ControllerOf(QObject *AControl)
{
    const auto *site = qobject_cast<const TcxGridSite *>(AControl);
    return site ? site->GridView()->DataController() : nullptr;
}

} // namespace

void KeepGridActionTarget(QObject *AGrid)
{
    if (AGrid)
        RememberFocusedGrid(AGrid);
    else
        LastFocusedGrid() = nullptr;
    TjxCustomCxAction::ScheduleUpdate();
}

// ---------------------------------------------------------------------------
// TjxCustomCxAction

TjxCustomCxAction::TjxCustomCxAction(QObject *AOwner) : QAction(AOwner)
{
    LiveActions().emplace_back(this);
    connect(this, &QAction::triggered, this, &TjxCustomCxAction::Triggered);
    Updater();
}

TjxCustomCxAction::~TjxCustomCxAction()
{
    auto &actions = LiveActions();
    actions.erase(std::remove_if(actions.begin(), actions.end(),
                                 [this](const QPointer<TjxCustomCxAction> &a) { return !a || a == this; }),
                  actions.end());
}

void TjxCustomCxAction::InitializeCaption()
{
    setText(GetDefaultCaption());
    setToolTip(GetDefaultCaption());
}

void TjxCustomCxAction::UpdateAll()
{
    for (const QPointer<TjxCustomCxAction> &a : std::vector<QPointer<TjxCustomCxAction>>(LiveActions())) {
        if (!a)
            continue;
        try {
            a->UpdateTarget(nullptr);
        } catch (...) {
            a->setEnabled(false);
        }
    }
}

void TjxCustomCxAction::ScheduleUpdate()
{
    if (TActionUpdater *u = Updater())
        u->Schedule();
}

TcxCustomGridView *TjxCustomCxAction::TargetView(QObject *AControl)
{
    return GetSiteView(AControl);
}

TcxCustomGridTableView *TjxCustomCxAction::TargetTableView(QObject *AControl)
{
    return qobject_cast<TcxCustomGridTableView *>(GetSiteView(AControl));
}

QObject *TjxCustomCxAction::GetTargetControl(int &AKind, int &AViewKind)
{
    AKind = -1;
    AViewKind = -1;
    int kind = -1;
    QObject *control = GetFocusedGridControl(kind);
    if (!control) {
        control = KeptGridTarget();
        kind = control ? 6 : -1;
    }
    if (!control)
        return nullptr;
    if (kind == cxkGridView) {
        // a focused view stands for its site
        auto *view = qobject_cast<TcxCustomGridView *>(control);
        control = view ? view->Site() : nullptr;
        kind = control ? 6 : -1;
    }
    if (kind == 6) {
        AViewKind = GetViewKind(GetSiteView(control));
        if (AViewKind < 0)
            return nullptr;
    }
    AKind = kind;
    return control;
}

QObject *TjxCustomCxAction::CheckTargetControl(QObject *AControl, int AKind, int AViewKind)
{
    if (!AControl || AKind != 6)
        return nullptr; // only grid sites are placed on this program's forms
    switch (AViewKind) {
    case 5: {
        const TcxGridDataController *dc = ControllerOf(AControl);
        return dc && dc->Active() ? AControl : nullptr;
    }
    case 12: {
        const auto *view = qobject_cast<TcxGridDBLayoutView *>(TargetView(AControl));
        return view && view->Active() ? AControl : nullptr;
    }
    default:
        return nullptr;
    }
}

bool TjxCustomCxAction::SupportsTarget(QObject *, int, int)
{
    return true;
}

bool TjxCustomCxAction::HandlesTarget(QObject *)
{
    int kind = -1, viewKind = -1;
    QObject *target = GetTargetControl(kind, viewKind);
    QObject *checked = CheckTargetControl(target, kind, viewKind);
    bool answer = checked && SupportsTarget(checked, kind, viewKind);
    if (answer && FOnHandlesTarget.Assigned())
        FOnHandlesTarget(this, checked, answer);
    return answer;
}

void TjxCustomCxAction::UpdateTarget(QObject *ATarget)
{
    setEnabled(HandlesTarget(ATarget));
}

void TjxCustomCxAction::ExecuteTarget(QObject *)
{
    int kind = -1, viewKind = -1;
    QObject *target = GetTargetControl(kind, viewKind);
    if (!target)
        return;
    QObject *checked = CheckTargetControl(target, kind, viewKind);
    if (!checked)
        return;
    QObject *component = TargetView(target) ? static_cast<QObject *>(TargetView(target)) : target;
    TjxActionEventDispatcher *dispatcher = TjxActionEventDispatcher::Get(GetOwnerModule(component));
    if (dispatcher)
        dispatcher->BeforeExecute(this, checked);
    const bool handled = dispatcher && dispatcher->Execute(this, checked);
    if (!handled)
        ExecuteOnTarget(checked, kind, viewKind);
    if (dispatcher)
        dispatcher->AfterExecute(this, checked);
    ScheduleUpdate();
}

void TjxCustomCxAction::Triggered()
{
    try {
        // a checkable action has toggled already: keep the new state through the update
        const bool checked = isChecked();
        UpdateTarget(nullptr);
        if (!isEnabled())
            return;
        if (isCheckable())
            setChecked(checked);
        ExecuteTarget(nullptr);
    } catch (...) {
        ApplicationHandleException();
    }
}

// ---------------------------------------------------------------------------
// Action events and their dispatcher

TjxActionEvents::TjxActionEvents(QObject *AOwner) : QObject(AOwner) {}

TjxActionEvents::~TjxActionEvents()
{
    SetComponent(nullptr);
}

void TjxActionEvents::SetComponent(QObject *AComponent)
{
    if (FComponent == AComponent)
        return;
    if (FComponent)
        if (TjxActionEventDispatcher *d = TjxActionEventDispatcher::Get(GetOwnerModule(FComponent), false))
            d->UnRegister(this);
    FComponent = AComponent;
    if (FComponent)
        if (TjxActionEventDispatcher *d = TjxActionEventDispatcher::Get(GetOwnerModule(FComponent)))
            d->Register(this);
}

TjxActionEventDispatcher::TjxActionEventDispatcher(QObject *AModule) : QObject(AModule)
{
    setObjectName(QString::fromLatin1(DispatcherName));
}

TjxActionEventDispatcher *TjxActionEventDispatcher::Get(QObject *AModule, bool ACreate)
{
    if (!AModule)
        return nullptr;
    auto *d = AModule->findChild<TjxActionEventDispatcher *>(QString::fromLatin1(DispatcherName),
                                                              Qt::FindDirectChildrenOnly);
    if (!d && ACreate)
        d = new TjxActionEventDispatcher(AModule);
    return d;
}

void TjxActionEventDispatcher::Register(TjxActionEvents *AEvents)
{
    for (const auto &e : FEventList)
        if (e == AEvents)
            return;
    FEventList.emplace_back(AEvents);
}

void TjxActionEventDispatcher::UnRegister(TjxActionEvents *AEvents)
{
    FEventList.erase(std::remove_if(FEventList.begin(), FEventList.end(),
                                    [AEvents](const QPointer<TjxActionEvents> &e) { return !e || e == AEvents; }),
                     FEventList.end());
}

bool TjxActionEventDispatcher::Concerns(const TjxActionEvents *AEvents, TjxCustomCxAction *AAction,
                                        QObject *ATarget) const
{
    if (!AEvents || AEvents->Action() != AAction)
        return false;
    QObject *component = AEvents->Component();
    if (!component || component == ATarget)
        return true;
    // a view and its site stand for the same view
    QObject *view = GetSiteView(ATarget);
    return view && (component == view || GetSiteView(component) == view);
}

void TjxActionEventDispatcher::BeforeExecute(TjxCustomCxAction *AAction, QObject *ATarget)
{
    for (const auto &e : std::vector<QPointer<TjxActionEvents>>(FEventList))
        if (Concerns(e, AAction, ATarget) && e->OnBeforeExecute.Assigned())
            e->OnBeforeExecute(AAction, ATarget);
}

bool TjxActionEventDispatcher::Execute(TjxCustomCxAction *AAction, QObject *ATarget)
{
    bool handled = false;
    for (const auto &e : std::vector<QPointer<TjxActionEvents>>(FEventList))
        if (Concerns(e, AAction, ATarget) && e->OnExecute.Assigned())
            e->OnExecute(AAction, ATarget, handled);
    return handled;
}

void TjxActionEventDispatcher::AfterExecute(TjxCustomCxAction *AAction, QObject *ATarget)
{
    for (const auto &e : std::vector<QPointer<TjxActionEvents>>(FEventList))
        if (Concerns(e, AAction, ATarget) && e->OnAfterExecute.Assigned())
            e->OnAfterExecute(AAction, ATarget);
}

// ---------------------------------------------------------------------------
// Record actions

namespace {

bool DataSetModifiable(const TDADataTable *ATable)
{
    return ATable && ATable->Active() && !ATable->ReadOnly();
}

} // namespace

TcxDataInsert::TcxDataInsert(QObject *AOwner) : TjxCustomEditAction(AOwner)
{
    InitializeCaption();
}

void TcxDataInsert::UpdateTarget(QObject *)
{
    int kind = -1, viewKind = -1;
    QObject *target = GetTargetControl(kind, viewKind);
    bool enabled = false;
    if (target && kind == 6) {
        if (auto *view = TargetTableView(target)) {
            const TDADataSource *source = view->DataController()->DataSource();
            enabled = source && DataSetModifiable(source->DataSet()) && view->OptionsData()->Inserting();
        } else if (auto *layout = qobject_cast<TcxGridDBLayoutView *>(TargetView(target))) {
            const TDADataSource *source = layout->DataSource();
            enabled = source && DataSetModifiable(source->DataSet()) && layout->OptionsData()->Inserting();
        }
    }
    if (enabled && FOnHandlesTarget.Assigned())
        FOnHandlesTarget(this, target, enabled);
    setEnabled(enabled);
}

void TcxDataInsert::ExecuteOnTarget(QObject *AControl, int AKind, int)
{
    if (AKind != 6)
        return;
    if (auto *view = TargetTableView(AControl)) {
        view->DataController()->Insert();
        if (auto *site = view->GridSite())
            site->setFocus();
    }
}

TcxDataEdit::TcxDataEdit(QObject *AOwner) : TjxCustomEditAction(AOwner)
{
    InitializeCaption();
    setEnabled(false);
    setVisible(false);
}

bool TcxDataEdit::HandlesTarget(QObject *)
{
    // no edit-form provider registers in this program
    setVisible(false);
    return false;
}

// --- prompts ---------------------------------------------------------------------------

QString TMultiPromptText::GetText(const QString &ATableName, int ARecordCount, TPromptTextGender &AGender,
                                  bool AConfirm) const
{
    QString text;
    if (ARecordCount > 1) {
        if (AConfirm && ARecordCount > 4)
            text = FItemsTextConfirm.isEmpty() ? QStringLiteral("položek") : FItemsTextConfirm;
        else
            text = FItemsText.isEmpty() ? QStringLiteral("položky") : FItemsText;
    } else {
        text = FItemText.isEmpty() ? QStringLiteral("položku") : FItemText;
    }
    AGender = FItemTextGender;
    if (OnGetText.Assigned())
        OnGetText(parent(), ATableName, ARecordCount, AConfirm, text, AGender);
    return text;
}

TjxCustomDataDelete::TjxCustomDataDelete(QObject *AOwner) : TjxCustomEditAction(AOwner) {}

bool TjxCustomDataDelete::SupportsTarget(QObject *, int AKind, int)
{
    return AKind == 2 || AKind == 3 || AKind == 6;
}

void TjxCustomDataDelete::UpdateTarget(QObject *)
{
    int kind = -1, viewKind = -1;
    QObject *target = GetTargetControl(kind, viewKind);
    bool enabled = false;
    if (target && kind == 6) {
        if (auto *view = TargetTableView(target)) {
            const TcxGridDataController *dc = view->DataController();
            const TDADataSource *source = dc->DataSource();
            enabled = source && dc->FilteredRecordCount() > 0 && DataSetModifiable(source->DataSet()) &&
                      view->OptionsData()->Deleting();
        } else if (auto *layout = qobject_cast<TcxGridDBLayoutView *>(TargetView(target))) {
            const TDADataSource *source = layout->DataSource();
            enabled = source && source->DataSet() && !source->DataSet()->IsEmpty() &&
                      DataSetModifiable(source->DataSet()) && layout->OptionsData()->Deleting();
        }
    }
    if (enabled && FOnHandlesTarget.Assigned())
        FOnHandlesTarget(this, target, enabled);
    setEnabled(enabled);
}

QString TjxCustomDataDelete::GetDeleteTableName(TcxGridDataController *AController)
{
    if (!AController || !AController->DataSet())
        return QString();
    const TDADataTable *table = AController->DataSet();
    for (const QString &name : AController->KeyFieldNames().split(u';', Qt::SkipEmptyParts)) {
        const TDAField *f = table->FindField(name.trimmed());
        if (!f)
            continue;
        // the field's origin ("TABLE.field") names its table
        const QString origin = f->Expression().isEmpty() ? f->Description() : f->Expression();
        const int dot = origin.indexOf(u'.');
        return dot > 0 ? origin.left(dot) : QString();
    }
    return QString();
}

QString TjxCustomDataDelete::GetPromptText(const QString &ATableName, TjxDataDeleteSelectionType ASelection,
                                           const TMultiPromptText *APromptText, int ARecordCount)
{
    TPromptTextGender gender = ptggFeminine;
    const QString item = APromptText ? APromptText->GetText(ATableName, ARecordCount, gender, false)
                                     : (ARecordCount > 1 ? QStringLiteral("položky") : QStringLiteral("položku"));
    struct TWords {
        const char16_t *One[4]; // masculine animate, masculine inanimate, feminine, neuter
        const char16_t *More[4];
    };
    static const TWords marked{{u"označeného", u"označený", u"označenou", u"označené"},
                               {u"označené", u"označené", u"označené", u"označená"}};
    static const TWords selected{{u"vybraného", u"vybraný", u"vybranou", u"vybrané"},
                                 {u"vybrané", u"vybrané", u"vybrané", u"vybraná"}};
    static const TWords all{{u"vybraného", u"vybraný", u"vybranou", u"vybrané"},
                            {u"všechny", u"všechny", u"všechny", u"všechna"}};
    const TWords &words = ASelection == ddstMarked ? marked : (ASelection == ddstAll ? all : selected);
    const auto &forms = ARecordCount > 1 ? words.More : words.One;
    QString adjective;
    ChooseByGender(gender, QString::fromUtf16(forms[2]), QString::fromUtf16(forms[0]), QString::fromUtf16(forms[1]),
                   QString::fromUtf16(forms[3]), adjective);
    if (ARecordCount > 1)
        return QStringLiteral("Opravdu chcete odstranit %1 %2? (%3)").arg(adjective, item).arg(ARecordCount);
    return QStringLiteral("Opravdu chcete odstranit %1 %2?").arg(adjective, item);
}

TcxDataDelete::TcxDataDelete(QObject *AOwner) : TjxCustomDataDelete(AOwner), FPromptText(new TPromptText(this))
{
    FPromptText->setObjectName(QStringLiteral("PromptText"));
    InitializeCaption();
}

bool TcxDataDelete::ConfirmDelete(QObject *, TcxGridDataController *AController, const std::vector<int> &ARecordList,
                                  TjxDataDeleteSelectionType ASelection)
{
    const int count = int(ARecordList.size());
    QString prompt = GetPromptText(GetDeleteTableName(AController), ASelection, FPromptText, count);
    if (BeforeDataDelete.Assigned()) {
        bool handled = false;
        BeforeDataDelete(this, AController, ASelection, ARecordList, prompt, handled);
        if (handled)
            return false;
    }
    bool confirmed = true;
    if (FPromptBefore || count > 1)
        confirmed = JxConfirm(prompt);
    if (confirmed && FPromptConfirm && (count > 1 || FPromptConfirmOneItem)) {
        TPromptTextGender gender = ptggFeminine;
        const QString item = FPromptText->GetText(GetDeleteTableName(AController), count, gender, true);
        if (count <= 1)
            confirmed = JxConfirm(QStringLiteral("Přejete si opravdu provést tuto akci?"));
        else if (count <= 4)
            confirmed = JxConfirmFmt(u"Budou odstraněny %1:d %0:s.\r\nPřejete si opravdu provést tuto akci?",
                                     {Value(item), Value(count)});
        else
            confirmed = JxConfirmFmt(u"Bude odstraněno %1:d %0:s.\r\nPřejete si opravdu provést tuto akci?",
                                     {Value(item), Value(count)});
    }
    return confirmed;
}

void TcxDataDelete::ExecuteOnTarget(QObject *AControl, int AKind, int)
{
    if (AKind != 6)
        return;
    TcxCustomGridTableView *view = TargetTableView(AControl);
    if (!view)
        return;
    TcxGridDataController *dc = view->DataController();
    // the marked records, hidden ones included
    std::vector<int> marked;
    TcxGridColumn *mark = view->ColumnByName(view->objectName() + QStringLiteral("Mark"));
    if (mark && (mark->Tag() == 99 || mark->Tag() == 100) && mark->Visible()) {
        const int item = view->IndexOfColumn(mark);
        for (int r = 0; r < dc->RecordCount(); ++r) {
            const Value v = dc->GetValue(r, item);
            if (v.kind() == Value::Kind::Bool && v.RawInt() != 0)
                marked.push_back(r);
        }
    }
    if (!marked.empty()) {
        if (!ConfirmDelete(AControl, dc, marked, ddstMarked))
            return;
        TJxCursorGuard cursor(crHourGlass);
        // every marked record is deleted, hidden ones too: no mark outlives its record
        if (TcxDrawCell *drawCell = TcxDrawCell::GetViewDrawCell(view))
            drawCell->UnmarkAll(true);
        DeleteRecordList(dc, marked);
        return;
    }
    // the selected rows (a group row gives the records under it)
    std::vector<int> records = dc->SelectedRecordIndexes();
    if (dc->SelectedRowCount() < 2) {
        const TcxRowInfo focused = dc->GetRowInfo(dc->FocusedRowIndex());
        if (focused.IsGroup || (focused.RecordIndex < 0 && !focused.IsNewRecord))
            return; // a focused group row alone deletes nothing
        records.assign(1, focused.RecordIndex);
        if (!ConfirmDelete(AControl, dc, records, ddstFocused))
            return;
        TJxCursorGuard cursor(crHourGlass);
        TDADataTable *table = dc->DataSet();
        const int before = table ? table->RecordCount() : 0;
        if (table && table->Editing()) {
            const bool inserting = table->State() == dsInsert;
            table->Cancel();
            if (inserting || table->RecordCount() != before)
                return; // a row being inserted is cancelled, nothing else deleted
        }
        dc->DeleteFocused();
        return;
    }
    if (!ConfirmDelete(AControl, dc, records, ddstSelected))
        return;
    TJxCursorGuard cursor(crHourGlass);
    dc->ClearSelection();
    DeleteRecordList(dc, records);
}

TcxDataDeleteAll::TcxDataDeleteAll(QObject *AOwner)
    : TjxCustomDataDelete(AOwner), FPromptText(new TMultiPromptText(this))
{
    FPromptText->setObjectName(QStringLiteral("PromptText"));
    InitializeCaption();
}

void TcxDataDeleteAll::ExecuteOnTarget(QObject *AControl, int AKind, int)
{
    if (AKind != 6)
        return;
    TcxCustomGridTableView *view = TargetTableView(AControl);
    if (!view)
        return;
    TcxGridDataController *dc = view->DataController();
    const int count = dc->RecordCount();
    const QString prompt = GetPromptText(GetDeleteTableName(dc), ddstAll, FPromptText, count);
    if (!JxConfirm(prompt))
        return;
    TDADataTable *table = dc->DataSet();
    if (!table)
        return;
    TJxCursorGuard cursor(crHourGlass);
    TDAControlsGuard controls(*table);
    table->First();
    while (!table->IsEmpty()) {
        table->First();
        table->Delete();
    }
}

// ---------------------------------------------------------------------------
// Options

TjxCxOptionsAction::TjxCxOptionsAction(QObject *AOwner, const char *APropertyName, bool ACustomize)
    : TjxCustomCxAction(AOwner), FPropertyName(QString::fromLatin1(APropertyName)), FCustomize(ACustomize)
{
    setCheckable(true);
}

QObject *TjxCxOptionsAction::OptionsObject(QObject *AControl, int AViewKind, QString &AName) const
{
    AName = FPropertyName;
    QObject *view = TargetView(AControl);
    if (!view)
        return nullptr;
    if ((AViewKind == 7 || AViewKind == 8) && AName == QLatin1String("ColumnFiltering"))
        AName = QStringLiteral("RowFiltering");
    if ((AViewKind == 11 || AViewKind == 12) && AName == QLatin1String("ColumnFiltering"))
        AName = QStringLiteral("ItemFiltering");
    return view->property(FCustomize ? "OptionsCustomize" : "OptionsView").value<QObject *>();
}

bool TjxCxOptionsAction::ReadChecked(QObject *AControl, int, int AViewKind, bool &AChecked)
{
    QString name;
    QObject *options = OptionsObject(AControl, AViewKind, name);
    if (!options)
        return false;
    const QVariant v = options->property(name.toLatin1().constData());
    if (!v.isValid())
        return false; // an unpublished name is neither read nor written
    AChecked = v.toBool();
    return true;
}

void TjxCxOptionsAction::WriteChecked(QObject *AControl, int, int AViewKind, bool AChecked)
{
    QString name;
    QObject *options = OptionsObject(AControl, AViewKind, name);
    if (!options)
        return;
    const QByteArray n = name.toLatin1();
    if (!options->property(n.constData()).isValid())
        return;
    options->setProperty(n.constData(), AChecked);
}

void TjxCxOptionsAction::UpdateTarget(QObject *ATarget)
{
    const bool enabled = HandlesTarget(ATarget);
    setEnabled(enabled);
    bool checked = false;
    if (enabled) {
        int kind = -1, viewKind = -1;
        QObject *target = GetTargetControl(kind, viewKind);
        if (!ReadChecked(target, kind, viewKind, checked))
            checked = false;
    }
    setChecked(enabled && checked);
}

void TjxCxOptionsAction::ExecuteOnTarget(QObject *AControl, int AKind, int AViewKind)
{
    // a triggered checkable action has already toggled its state
    WriteChecked(AControl, AKind, AViewKind, isChecked());
}

namespace {

bool IsTableView(int AViewKind)
{
    return AViewKind >= 1 && AViewKind <= 6;
}

bool QuickCustomization(QObject *AControl, bool ABands)
{
    auto *view = qobject_cast<TcxCustomGridTableView *>(GetSiteView(AControl));
    if (!view)
        return false;
    return view->OptionsCustomize()->ColumnsQuickCustomization() ||
           (ABands && view->OptionsCustomize()->BandsQuickCustomization());
}

} // namespace

TcxShowIndicator::TcxShowIndicator(QObject *AOwner) : TjxCxOptionsAction(AOwner, "Indicator", false) { InitializeCaption(); }
bool TcxShowIndicator::SupportsTarget(QObject *AControl, int AKind, int AViewKind)
{
    if (AKind != 6)
        return false;
    if (AViewKind == 2 || AViewKind == 3)
        return !QuickCustomization(AControl, false);
    if (AViewKind == 5 || AViewKind == 6)
        return !QuickCustomization(AControl, true);
    return AViewKind != 8 && AViewKind != 12;
}

TcxShowFooter::TcxShowFooter(QObject *AOwner) : TjxCxOptionsAction(AOwner, "Footer", false) { InitializeCaption(); }
bool TcxShowFooter::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 3 || (AKind == 6 && AViewKind != 8 && AViewKind != 12);
}

TcxShowHeader::TcxShowHeader(QObject *AOwner) : TjxCxOptionsAction(AOwner, "Header", false) { InitializeCaption(); }
bool TcxShowHeader::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 3 || (AKind == 6 && AViewKind != 8 && AViewKind != 12);
}

TcxSetCellAutoHeight::TcxSetCellAutoHeight(QObject *AOwner) : TjxCxOptionsAction(AOwner, "CellAutoHeight", false)
{
    InitializeCaption();
    setToolTip(QStringLiteral("Automaticky nastavená výška řádků podle obsahu"));
}
bool TcxSetCellAutoHeight::SupportsTarget(QObject *, int AKind, int)
{
    return AKind == 2 || AKind == 3 || AKind == 6;
}

TcxSetColumnAutoWidth::TcxSetColumnAutoWidth(QObject *AOwner) : TjxCxOptionsAction(AOwner, "ColumnAutoWidth", false) { InitializeCaption(); }
bool TcxSetColumnAutoWidth::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 3 || (AKind == 6 && AViewKind != 8 && AViewKind != 12);
}

TcxShowGroupByBox::TcxShowGroupByBox(QObject *AOwner) : TjxCxOptionsAction(AOwner, "GroupByBox", false) { InitializeCaption(); }
bool TcxShowGroupByBox::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 6 && AViewKind != 8 && AViewKind != 12;
}

TcxShowBandHeaders::TcxShowBandHeaders(QObject *AOwner) : TjxCxOptionsAction(AOwner, "BandHeaders", false) { InitializeCaption(); }
bool TcxShowBandHeaders::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 3 || (AKind == 6 && (AViewKind == 5 || AViewKind == 6));
}

TcxShowGridLines::TcxShowGridLines(QObject *AOwner) : TjxCxOptionsAction(AOwner, "GridLines", false) { InitializeCaption(); }
bool TcxShowGridLines::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 2 || AKind == 3 || AKind == 8 || (AKind == 6 && AViewKind != 8 && AViewKind != 12);
}
bool TcxShowGridLines::ReadChecked(QObject *AControl, int AKind, int AViewKind, bool &AChecked)
{
    QString name;
    QObject *options = OptionsObject(AControl, AViewKind, name);
    const QVariant v = options ? options->property("GridLines") : QVariant();
    if (!v.isValid())
        return false;
    AChecked = v.toInt() == (AKind == 6 ? 0 : 3);
    return true;
}
void TcxShowGridLines::WriteChecked(QObject *AControl, int AKind, int AViewKind, bool AChecked)
{
    QString name;
    QObject *options = OptionsObject(AControl, AViewKind, name);
    if (!options || !options->property("GridLines").isValid())
        return;
    const int value = AKind == 6 ? (AChecked ? 0 : 1) : (AChecked ? 3 : 0);
    options->setProperty("GridLines", QVariant::fromValue(Cx::TcxGridLines(value)));
}

TcxShowPreview::TcxShowPreview(QObject *AOwner) : TjxCxOptionsAction(AOwner, "Preview", false) { InitializeCaption(); }
bool TcxShowPreview::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 3 || (AKind == 6 && AViewKind != 8 && AViewKind != 10 && AViewKind != 12);
}
bool TcxShowPreview::ReadChecked(QObject *AControl, int, int, bool &AChecked)
{
    auto *view = TargetTableView(AControl);
    if (!view)
        return false;
    AChecked = view->Preview()->Visible();
    return true;
}
void TcxShowPreview::WriteChecked(QObject *AControl, int, int AViewKind, bool AChecked)
{
    if (auto *view = TargetTableView(AControl); view && IsTableView(AViewKind))
        view->Preview()->SetVisible(AChecked);
}

TcxShowFindPanel::TcxShowFindPanel(QObject *AOwner) : TjxCxOptionsAction(AOwner, "FindPanel", false)
{
    InitializeCaption();
    SetCategory(QStringLiteral("CxActions"));
}
bool TcxShowFindPanel::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 3 || (AKind == 6 && AViewKind != 8 && AViewKind != 10 && AViewKind != 12);
}
bool TcxShowFindPanel::ReadChecked(QObject *AControl, int, int, bool &AChecked)
{
    auto *view = TargetTableView(AControl);
    if (!view)
        return false;
    AChecked = view->FindPanel()->Visible();
    return true;
}
void TcxShowFindPanel::WriteChecked(QObject *AControl, int, int AViewKind, bool AChecked)
{
    if (auto *view = TargetTableView(AControl); view && IsTableView(AViewKind))
        view->FindPanel()->SetVisible(AChecked);
}

TcxSetColumnFiltering::TcxSetColumnFiltering(QObject *AOwner) : TjxCxOptionsAction(AOwner, "ColumnFiltering", true) { InitializeCaption(); }
bool TcxSetColumnFiltering::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 6 && (IsTableView(AViewKind) ? AViewKind != 1 && AViewKind != 4 : AViewKind == 8 || AViewKind == 12);
}

TcxSetColumnHidingOnGrouping::TcxSetColumnHidingOnGrouping(QObject *AOwner)
    : TjxCxOptionsAction(AOwner, "ColumnHidingOnGrouping", true)
{
    InitializeCaption();
}
bool TcxSetColumnHidingOnGrouping::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 6 && (AViewKind == 2 || AViewKind == 3 || AViewKind == 5 || AViewKind == 6);
}

TcxShowFilterRow::TcxShowFilterRow(QObject *AOwner) : TjxCxOptionsAction(AOwner, "FilterRow", false) { InitializeCaption(); }
bool TcxShowFilterRow::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 6 && (AViewKind == 5 || AViewKind == 6);
}
bool TcxShowFilterRow::ReadChecked(QObject *AControl, int, int, bool &AChecked)
{
    auto *view = TargetTableView(AControl);
    if (!view)
        return false;
    AChecked = view->FilterRow()->Visible();
    return true;
}
void TcxShowFilterRow::WriteChecked(QObject *AControl, int, int, bool AChecked)
{
    if (auto *view = TargetTableView(AControl))
        view->FilterRow()->SetVisible(AChecked);
}

TcxLayoutViewShowRecordCaption::TcxLayoutViewShowRecordCaption(QObject *AOwner)
    : TjxCxOptionsAction(AOwner, "RecordCaptionVisible", false)
{
    InitializeCaption();
}
bool TcxLayoutViewShowRecordCaption::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 6 && AViewKind == 12;
}

// ---------------------------------------------------------------------------
// Expanding and sorting

bool TjxCxExpandAction::SupportsTarget(QObject *AControl, int AKind, int AViewKind)
{
    if (AKind != 6 || !(AViewKind == 2 || AViewKind == 3 || AViewKind == 5 || AViewKind == 6))
        return false;
    auto *view = TargetTableView(AControl);
    return view && view->DataController()->GroupingItemCount() > 0;
}

TcxExpandAll::TcxExpandAll(QObject *AOwner) : TjxCxExpandAction(AOwner) { InitializeCaption(); }
void TcxExpandAll::ExecuteOnTarget(QObject *AControl, int, int)
{
    if (auto *view = TargetTableView(AControl)) {
        TJxCursorGuard cursor(crHourGlass);
        view->DataController()->FullExpand();
    }
}

TcxCollapseAll::TcxCollapseAll(QObject *AOwner) : TjxCxExpandAction(AOwner) { InitializeCaption(); }
void TcxCollapseAll::ExecuteOnTarget(QObject *AControl, int, int)
{
    if (auto *view = TargetTableView(AControl)) {
        TJxCursorGuard cursor(crHourGlass);
        view->DataController()->FullCollapse();
    }
}

TcxExpandLevel::TcxExpandLevel(QObject *AOwner) : TjxCxExpandAction(AOwner) { InitializeCaption(); }

QString TcxExpandLevel::GetDefaultCaption() const
{
    return QStringLiteral("na %1.úroveň").arg(FLevel);
}

void TcxExpandLevel::SetLevel(int ALevel)
{
    if (FLevel == ALevel)
        return;
    const QString oldCaption = GetDefaultCaption();
    const bool captionFollows = text() == oldCaption || text().isEmpty();
    const bool hintFollows = toolTip() == oldCaption || toolTip().isEmpty() || toolTip() == text();
    FLevel = ALevel;
    if (captionFollows)
        setText(GetDefaultCaption());
    if (hintFollows)
        setToolTip(text());
}

void TcxExpandLevel::ExecuteOnTarget(QObject *AControl, int, int)
{
    if (FLevel <= 0)
        return;
    if (auto *view = TargetTableView(AControl)) {
        TJxCursorGuard cursor(crHourGlass);
        // collapsed, then every group row of a level below Level opened
        view->DataController()->ExpandToLevel(FLevel);
    }
}

bool TjxCxDetailAction::SupportsTarget(QObject *AControl, int AKind, int AViewKind)
{
    if (AKind != 6 || !(AViewKind == 2 || AViewKind == 3 || AViewKind == 5 || AViewKind == 6))
        return false;
    const TcxCustomGridView *view = TargetView(AControl);
    return view && view->Level() && view->Level()->Count() > 0;
}

TcxCollapseDetails::TcxCollapseDetails(QObject *AOwner) : TjxCxDetailAction(AOwner) { InitializeCaption(); }
TcxExpandDetails::TcxExpandDetails(QObject *AOwner) : TjxCxDetailAction(AOwner) { InitializeCaption(); }

TcxClearColumnSort::TcxClearColumnSort(QObject *AOwner) : TjxCustomCxAction(AOwner) { InitializeCaption(); }

bool TcxClearColumnSort::SupportsTarget(QObject *, int AKind, int AViewKind)
{
    return AKind == 3 || (AKind == 6 && (AViewKind == 2 || AViewKind == 3 || AViewKind == 5 || AViewKind == 6));
}

void TcxClearColumnSort::ExecuteOnTarget(QObject *AControl, int, int)
{
    auto *view = TargetTableView(AControl);
    if (!view || !JxConfirm(QStringLiteral("Opravdu zrušit třídění všech sloupců?")))
        return;
    TcxDataControllerUpdateGuard update(view->DataController());
    for (int i = 0; i < view->ColumnCount(); ++i)
        view->Columns(i)->SetSortOrder(Cx::soNone);
}

// ---------------------------------------------------------------------------
// The styles module's instances

std::vector<TjxCustomCxAction *> CreateGridActions(QObject *AOwner, TSaveDialog *ASaveDialog,
                                                   TdxComponentPrinter *APrinter)
{
    std::vector<TjxCustomCxAction *> actions;
    auto add = [&](TjxCustomCxAction *AAction, const char *AName, const QKeySequence &AShortcut = QKeySequence(),
                   int AHelp = 0) {
        AAction->setObjectName(QString::fromLatin1(AName));
        if (!AShortcut.isEmpty())
            AAction->setShortcut(AShortcut);
        if (AAction->Category().isEmpty())
            AAction->SetCategory(QStringLiteral("cxActions"));
        AAction->SetHelpContext(AHelp);
        actions.push_back(AAction);
        return AAction;
    };
    add(new TcxDataInsert(AOwner), "acxDataInsert", QKeySequence(Qt::Key_Insert));
    add(new TcxDataEdit(AOwner), "acxDataEdit", QKeySequence(Qt::SHIFT | Qt::Key_F2));
    add(new TcxDataDelete(AOwner), "acxDataDelete", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    auto *preview = new TcxPrintPreview(AOwner);
    preview->SetComponentPrinter(APrinter);
    add(preview, "acxPrintPreview", QKeySequence(Qt::CTRL | Qt::Key_T), 123);
    add(new TcxDataDeleteAll(AOwner), "acxDataDeleteAll", QKeySequence(Qt::ALT | Qt::Key_Delete));
    auto *print = new TcxPrint(AOwner);
    print->SetComponentPrinter(APrinter);
    add(print, "acxPrint", QKeySequence(Qt::CTRL | Qt::Key_P), 1060);
    auto *pdf = new TcxPrintToPDF(AOwner);
    pdf->SetComponentPrinter(APrinter);
    add(pdf, "acxPrintToPDF");
    add(new TcxShowIndicator(AOwner), "acxShowIndicator");
    auto *exportAction = new TcxExport(AOwner);
    exportAction->SetSaveDialog(ASaveDialog);
    add(exportAction, "acxExport", QKeySequence(Qt::CTRL | Qt::Key_E), 1058);
    add(new TcxShowFooter(AOwner), "acxShowFooter");
    add(new TcxShowHeader(AOwner), "acxShowHeader");
    add(new TcxSetCellAutoHeight(AOwner), "acxSetCellAutoHeight");
    add(new TcxSetColumnAutoWidth(AOwner), "acxSetColumnAutoWidth");
    add(new TcxShowGridLines(AOwner), "acxShowGridLines");
    add(new TcxShowBandHeaders(AOwner), "acxShowBandHeaders");
    add(new TcxShowGroupByBox(AOwner), "acxShowGroupByBox");
    add(new TcxShowPreview(AOwner), "acxShowPreview");
    add(new TcxSetColumnFiltering(AOwner), "acxSetColumnFiltering");
    add(new TcxSetColumnHidingOnGrouping(AOwner), "acxSetColumnHidingOnGrouping");
    add(new TcxClearColumnSort(AOwner), "acxClearColumnSort");
    add(new TcxExpandAll(AOwner), "acxExpandAll", QKeySequence(Qt::CTRL | Qt::Key_9));
    for (int level = 1; level <= 5; ++level) {
        auto *a = new TcxExpandLevel(AOwner);
        a->SetLevel(level);
        add(a, QStringLiteral("acxExpandLevel%1").arg(level).toLatin1().constData(),
            QKeySequence(Qt::CTRL | (Qt::Key_0 + level)));
    }
    add(new TcxCollapseAll(AOwner), "acxCollapseAll", QKeySequence(Qt::CTRL | Qt::Key_0));
    add(new TcxCollapseDetails(AOwner), "acxCollapseDetails");
    add(new TcxExpandDetails(AOwner), "acxExpandDetails");
    add(new TcxShowFilterRow(AOwner), "acxShowFilterRow");
    add(new TcxShowFindPanel(AOwner), "acxShowFindPanel");
    add(new TcxLayoutViewShowRecordCaption(AOwner), "acxLayoutViewShowRecordCaption");
    for (TjxCustomCxAction *a : actions)
        a->UpdateTarget(nullptr);
    return actions;
}
