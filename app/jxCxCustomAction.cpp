// The base of the grid actions: finding the focused grid, enabling every
// live action, and the events a module hangs on their execution.

#include "jxCxCustomAction.h"

#include "RtlApplication.h"
#include "RtlComponent.h"
#include "cxGridLayoutView.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "jxCxUtils.h"
#include "jxUtils.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <algorithm>

// ---------------------------------------------------------------------------
// The live actions and their enabling

namespace {

// Keeps the list of living grid actions and decides when they are enabled, what they act on and
// how they run. An application-wide event filter and a timer call UpdateAll, which asks each
// action whether the focused or last focused grid suits it. A triggered action repeats that test,
// then executes between the before and after events of the dispatcher belonging to the grid's
// module, where a handler may replace the built-in work. The list, the remembered grid and the
// updater are shared by the whole process and hold weak pointers where objects may die first.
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

// A control outside any grid site leaves the remembered grid as it was; that is what lets the
// commands still find it once the focus has moved to another field.
void RememberFocusedGrid(QObject *AControl)
{
    QObject *control = FindGridControlParent(AControl);
    if (IsGridSite(control))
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
    // A focus in another window, say a dialog, must not let a command change the grid behind it.
    if (focus && focus->window() != grid->window())
        return nullptr;
    // With no focused control the active window decides. When there is no active window either,
    // the kept grid still counts.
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
        // Restarting a single-shot timer of zero length merges a burst of events into one update:
        // a click that causes a focus change and a button release ends in one UpdateAll.
        FTimer.setSingleShot(true);
        FTimer.setInterval(0);
        connect(&FTimer, &QTimer::timeout, this, [] { TjxCustomCxAction::UpdateAll(); });
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
            connect(app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *ANow) {
                // The grid is remembered at once and not in the timer, so the update that follows
                // already sees it.
                RememberFocusedGrid(ANow);
                FTimer.start();
            });
    }
    void Schedule() { FTimer.start(); }

protected:
    bool eventFilter(QObject *AObject, QEvent *AEvent) override
    {
        switch (AEvent->type()) {
        // This update cannot wait for the timer: Qt matches the shortcut right after this event,
        // and a disabled action's shortcut does not fire.
        case QEvent::ShortcutOverride:
            TjxCustomCxAction::UpdateAll();
            break;
        case QEvent::Show:
            if (qobject_cast<QMenu *>(AObject))
                TjxCustomCxAction::UpdateAll();
            break;
        // The filter sees the event before its receiver does, so the update is put off until the
        // receiver has handled it and, for instance, moved the selection.
        case QEvent::KeyRelease:
        case QEvent::MouseButtonRelease:
        case QEvent::FocusIn:
            FTimer.start();
            break;
        default:
            break;
        }
        // The filter only watches; returning true would swallow the event for the whole
        // application.
        return false;
    }

private:
    QTimer FTimer;
};

// Without an application object this answers nullptr and creates nothing; the next action built or
// the next ScheduleUpdate tries again. The application becomes the parent and deletes the updater.
TActionUpdater *Updater()
{
    static TActionUpdater *updater = nullptr;
    if (!updater && QCoreApplication::instance()) {
        updater = new TActionUpdater;
        updater->setParent(QCoreApplication::instance());
    }
    return updater;
}

} // namespace

// A control inside a grid is resolved to its site, and one outside any grid changes nothing. The
// update is scheduled in each case, since forgetting the grid can disable actions too.
void KeepGridActionTarget(QObject *AGrid)
{
    if (AGrid)
        RememberFocusedGrid(AGrid);
    else
        LastFocusedGrid() = nullptr;
    TjxCustomCxAction::ScheduleUpdate();
}

// ---------------------------------------------------------------------------
// The target

TcxCustomGridTableView *TjxCxTarget::TableView() const
{
    return qobject_cast<TcxCustomGridTableView *>(View);
}

TcxGridDBBandedTableView *TjxCxTarget::BandedView() const
{
    return qobject_cast<TcxGridDBBandedTableView *>(View);
}

TcxGridDBLayoutView *TjxCxTarget::LayoutView() const
{
    return qobject_cast<TcxGridDBLayoutView *>(View);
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
    // The weak pointer to this action is still set here, because QObject's own destructor has not
    // run yet; hence the comparison with this beside the sweep of dead entries.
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
    // The loop runs over a copy because an OnHandlesTarget handler may create or delete actions,
    // which would invalidate iterators of the list. An action deleted meanwhile reads as null and
    // is skipped.
    for (const QPointer<TjxCustomCxAction> &a : std::vector<QPointer<TjxCustomCxAction>>(LiveActions())) {
        if (!a)
            continue;
        try {
            a->UpdateTarget(nullptr);
        } catch (...) {
            // A test that throws disables that one action and lets the rest be updated; the
            // exception goes no further, as this runs on a timer and on key presses.
            a->setEnabled(false);
        }
    }
}

void TjxCustomCxAction::ScheduleUpdate()
{
    if (TActionUpdater *u = Updater())
        u->Schedule();
}

// The focus is asked first and the remembered grid only as a fallback. A site without a view gives
// an empty target, whereas a control that is not a site passes with a null View, which the base
// CheckTarget then turns down.
TjxCxTarget TjxCustomCxAction::GetTarget()
{
    QObject *control = GetFocusedGridControl();
    if (!control)
        control = KeptGridTarget();
    if (auto *view = qobject_cast<TcxCustomGridView *>(control))
        control = view->Site(); // a focused view stands for its site
    if (!control)
        return {};
    TjxCxTarget target{control, GetSiteView(control)};
    if (IsGridSite(control) && !target.View)
        return {};
    return target;
}

TjxCxTarget TjxCustomCxAction::CheckTarget(const TjxCxTarget &ATarget)
{
    // only grid sites are placed on this program's forms
    if (const TcxGridDBBandedTableView *view = ATarget.BandedView())
        return view->DataController()->Active() ? ATarget : TjxCxTarget();
    if (const TcxGridDBLayoutView *layout = ATarget.LayoutView())
        return layout->Active() ? ATarget : TjxCxTarget();
    return {};
}

bool TjxCustomCxAction::SupportsTarget(const TjxCxTarget &)
{
    return true;
}

// The argument is ignored and the target found afresh. The handler is asked only after the
// built-in tests have agreed, so it can forbid an action but not allow one that they refused.
bool TjxCustomCxAction::HandlesTarget(QObject *)
{
    const TjxCxTarget checked = CheckTarget(GetTarget());
    bool answer = checked && SupportsTarget(checked);
    if (answer && FOnHandlesTarget.Assigned())
        FOnHandlesTarget(this, checked.Control, answer);
    return answer;
}

void TjxCustomCxAction::UpdateTarget(QObject *ATarget)
{
    setEnabled(HandlesTarget(ATarget));
}

// The dispatcher is looked up from the target as found, while the events receive the checked
// control, which an override of CheckTarget may have replaced. An exception in the work skips
// AfterExecute and the scheduled update and reaches Triggered.
void TjxCustomCxAction::ExecuteTarget(QObject *)
{
    const TjxCxTarget target = GetTarget();
    if (!target)
        return;
    const TjxCxTarget checked = CheckTarget(target);
    if (!checked)
        return;
    QObject *component = target.View ? static_cast<QObject *>(target.View) : target.Control;
    TjxActionEventDispatcher *dispatcher = TjxActionEventDispatcher::Get(GetOwnerModule(component));
    if (dispatcher)
        dispatcher->BeforeExecute(this, checked.Control);
    const bool handled = dispatcher && dispatcher->Execute(this, checked.Control);
    // A handler that sets handled takes the place of the built-in work; AfterExecute follows
    // either way.
    if (!handled)
        ExecuteOnTarget(checked);
    if (dispatcher)
        dispatcher->AfterExecute(this, checked.Control);
    ScheduleUpdate();
}

void TjxCustomCxAction::Triggered()
{
    try {
        // a checkable action has toggled already: keep the new state through the update
        const bool checked = isChecked();
        // The enabled state may be older than the last change of focus or data, so it is worked
        // out again just before executing.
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
    // Also keeps the same component from being registered anew.
    if (FComponent == AComponent)
        return;
    // The old module is reached through the old component, so leaving it must come before the
    // pointer is overwritten. Passing false avoids creating a dispatcher merely to leave it.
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
    // Only direct children are searched, so a module nested in this one keeps its own dispatcher
    // and its events stay apart.
    auto *d = AModule->findChild<TjxActionEventDispatcher *>(QString::fromLatin1(DispatcherName),
                                                              Qt::FindDirectChildrenOnly);
    if (!d && ACreate)
        d = new TjxActionEventDispatcher(AModule);
    return d;
}

// A second registration is ignored; otherwise each handler would run twice for one execution.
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
    // Events hung on a view thus fire when the target is the site showing it, and the other way
    // round.
    return view && (component == view || GetSiteView(component) == view);
}

void TjxActionEventDispatcher::BeforeExecute(TjxCustomCxAction *AAction, QObject *ATarget)
{
    // A handler may register or remove events while it runs, so a copy is walked; entries
    // destroyed meanwhile are null and Concerns rejects them.
    for (const auto &e : std::vector<QPointer<TjxActionEvents>>(FEventList))
        if (Concerns(e, AAction, ATarget) && e->OnBeforeExecute.Assigned())
            e->OnBeforeExecute(AAction, ATarget);
}

bool TjxActionEventDispatcher::Execute(TjxCustomCxAction *AAction, QObject *ATarget)
{
    bool handled = false;
    // The loop does not stop at the first handler that sets handled: later ones run too, receive
    // the current value and may change it, so the last word counts.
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

