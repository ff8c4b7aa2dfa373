#pragma once
// The base of the grid actions: commands that act on the grid control that
// has the keyboard focus, whatever invoked them (a ribbon button, a menu, a
// shortcut), and the events a module may hang on their execution.
//
// An action is enabled by UpdateTarget, which runs on a zero-time timer after
// focus changes, input and changes of the focused grid, before a menu opens,
// and before a key is matched against the shortcuts. A window makes an
// action's shortcut live only by holding the action; the record actions are
// disabled on views that forbid inserting or deleting, so a shortcut of the
// window's own actions never competes with theirs.

#include "RtlMethod.h"

#include <QAction>
#include <QPointer>
#include <QString>
#include <vector>

class QObject;
class TcxCustomGridView;
class TcxCustomGridTableView;
class TcxGridDBBandedTableView;
class TcxGridDBLayoutView;
class TjxCustomCxAction;

// What a grid action acts on. Control is the focused grid site (or the grid
// itself when it holds the focus), and View the site's view; the print
// actions replace a site by the grid that holds it and keep the view.
struct TjxCxTarget {
    QObject *Control = nullptr;
    TcxCustomGridView *View = nullptr;

    explicit operator bool() const { return Control != nullptr; }
    // The view as a table view of any kind, or nullptr.
    TcxCustomGridTableView *TableView() const;
    // The view as the banded table view the document grids use, or nullptr.
    TcxGridDBBandedTableView *BandedView() const;
    // The view as a layout view (a record card), or nullptr.
    TcxGridDBLayoutView *LayoutView() const;
};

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
    // The focused grid site with its view (a focused view stands for its
    // site), or the focused grid; the grid focused last while nothing else
    // is; an empty target when none.
    virtual TjxCxTarget GetTarget();
    // The target when its data are open (a banded table view whose data
    // controller is active, or an active layout view), else an empty one.
    virtual TjxCxTarget CheckTarget(const TjxCxTarget &ATarget);
    virtual QString GetDefaultCaption() const { return QString(); }
    virtual bool SupportsTarget(const TjxCxTarget &ATarget);
    virtual void ExecuteOnTarget(const TjxCxTarget &ATarget) = 0;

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
    // Runs the execution steps with the exception handed to the application.
    void Triggered();
    TjxCxActionHandlesTargetEvent FOnHandlesTarget;

private:
    int FHelpContext = 0;
    QString FCategory;
};

// Keeps AGrid (a grid control) as the grid the actions act on while no grid
// has the focus: the main window calls it when it shows a document, before
// its window may have been activated. nullptr forgets the kept grid.
void KeepGridActionTarget(QObject *AGrid);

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
