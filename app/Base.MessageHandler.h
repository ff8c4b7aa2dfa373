#pragma once
// Work that must run later on the main thread: deferred, idle and named events.
//
//  - Deferred events: a member function of a QObject (or a closure) is queued
//    now and runs once the event being handled has finished, in the order
//    posted. A handler whose object has been destroyed meanwhile is skipped.
//  - Idle events: a handler that runs once every event queued after it (and
//    while it waits) has run.
//  - Named events: handlers registered under a name by an owner; posting or
//    executing the name reaches every handler of that name, first registered
//    first. Registrations go away with their owner.
//
// The dispatcher lives on the main thread and needs no widgets. PostEvent and
// PostNamedEvent may be called from any thread: the whole call is handed to
// the main thread (Synchronize), so only the main thread ever touches the
// dispatcher's lists. Every other operation is for the main thread only.
//
// A worker that posts texts uses the two-text PostNamedEvent: each queued
// event keeps its own copies and passes them to the handler as the addresses
// of zero-terminated UTF-16 texts in AWParam and ALParam (read them with
// PostMessageText), so the worker may be gone before the handlers run.
//
// An exception of a queued handler never reaches the caller that posted it:
// it goes to OnHandleException when the event runs, and the queue goes on.

#include "RtlMethod.h"

#include <QObject>
#include <QPointer>
#include <QHash>
#include <QMetaObject>
#include <QString>

#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <type_traits>
#include <vector>

// A handler: a member function of a living QObject with the sender and two
// pointer-sized parameters. Two handlers are equal when their object and
// their member function are.
class TPostMessageEvent {
public:
    using TMethodType = TMethod<void(QObject *ASender, quintptr AWParam, qintptr ALParam)>;

    TPostMessageEvent() = default;
    template <typename TObj, typename TClass>
    TPostMessageEvent(TObj *ATarget, void (TClass::*AMethod)(QObject *, quintptr, qintptr))
        : FTarget(ATarget), FMethod(ATarget, AMethod)
    {
        static_assert(std::is_base_of_v<QObject, TObj>, "the handler's object must be a QObject");
    }

    bool Assigned() const noexcept { return FMethod.Assigned(); }
    // The handler's object, nullptr once it has been destroyed.
    QObject *Target() const noexcept { return FTarget.data(); }
    // Calls the handler (the caller checks Target() first).
    void operator()(QObject *ASender, quintptr AWParam, qintptr ALParam) const { FMethod(ASender, AWParam, ALParam); }

    friend bool operator==(const TPostMessageEvent &A, const TPostMessageEvent &B) noexcept
    {
        return A.FMethod == B.FMethod;
    }

private:
    QPointer<QObject> FTarget;
    TMethodType FMethod;
};

using TPostMessageProc = std::function<void()>;
using TPostMessageEventArray = std::vector<TPostMessageEvent>;

// Where a named event goes: the local handlers, both, or only the remote hook.
enum TPostMessageExecuteRemote { exrLocalOnly, exrLocalRemote, exrRemoteOnly };

using TPostMessageOnExecuteRemote = std::function<void(const QString &AEvent, quintptr AWParam, qintptr ALParam)>;

// The text at the address a two-text named event passes (0 gives "").
QString PostMessageText(quintptr AParam);

// One registration under a name. The dispatcher owns it once registered.
class TPostMessageNamedAbstract : public QObject {
    Q_OBJECT
public:
    explicit TPostMessageNamedAbstract(QObject *AOwner);
    // The owner given at creation (nullptr when none).
    QObject *EventOwner() const noexcept { return FOwner; }
    virtual TPostMessageEvent GetEvent() = 0;

private:
    QObject *FOwner; // a key only; the dispatcher drops the registration when the owner goes
};

class TPostMessageNamedEvent final : public TPostMessageNamedAbstract {
    Q_OBJECT
public:
    TPostMessageNamedEvent(QObject *AOwner, const TPostMessageEvent &AEvent);
    TPostMessageEvent GetEvent() override { return FEvent; }
    const TPostMessageEvent &Event() const noexcept { return FEvent; }

private:
    TPostMessageEvent FEvent;
};

// Triggers an action: any QObject with a "trigger()" slot (QAction has one).
class TPostMessageNamedAction final : public TPostMessageNamedAbstract {
    Q_OBJECT
public:
    TPostMessageNamedAction(QObject *AOwner, QObject *AAction);
    TPostMessageEvent GetEvent() override;
    // The action given at creation (a key; it may have been destroyed).
    QObject *ActionKey() const noexcept { return FActionKey; }

private:
    void ExecuteAction(QObject *ASender, quintptr AWParam, qintptr ALParam);
    QPointer<QObject> FAction;
    QObject *FActionKey;
};

class TPostMessageHandler : public QObject {
    Q_OBJECT
public:
    // Shows an exception of a queued handler; ASender is the handler's object
    // (the dispatcher for closures).
    using THandleException = std::function<void(QObject *ASender, std::exception_ptr AError)>;

    explicit TPostMessageHandler(QObject *AParent = nullptr);
    // Pending events that never ran are destroyed without running.
    ~TPostMessageHandler() override;

    // Deferred events (any thread).
    void PostEvent(QObject *ASender, const TPostMessageEvent &AEvent, quintptr AWParam, qintptr ALParam);
    void PostEvent(const TPostMessageProc &AEvent);

    // Named events. PostNamedEvent may be called from any thread; the result
    // tells whether at least one local handler was queued (or ran).
    bool PostNamedEvent(QObject *ASender, const QString &AEvent, quintptr AWParam, qintptr ALParam,
                        TPostMessageExecuteRemote AExecuteRemote);
    // The same with two texts: each queued event owns copies and passes their
    // addresses (PostMessageText); a null text passes 0.
    bool PostNamedEvent(QObject *ASender, const QString &AEvent, const QString &AWText, const QString &ALText,
                        TPostMessageExecuteRemote AExecuteRemote);
    bool ExecuteNamedEvent(QObject *ASender, const QString &AEvent, quintptr AWParam, qintptr ALParam,
                           TPostMessageExecuteRemote AExecuteRemote);
    bool ExecuteNamedEventWithOwner(QObject *ASender, QObject *AEventOwner, const QString &AEvent, quintptr AWParam,
                                    qintptr ALParam);
    bool IsNamedEventDefined(const QString &AEvent) const;
    // False when the owner already has a handler under the name.
    bool RegisterNamedEvent(QObject *AOwner, const QString &AName, const TPostMessageEvent &AEvent);
    // False when the name has any handler.
    bool RegisterNamedAction(QObject *AOwner, const QString &AName, QObject *AAction);
    // Takes the registration; a refused one is destroyed.
    bool RegisterCustomNamedEvent(const QString &AName, std::unique_ptr<TPostMessageNamedAbstract> AEvent);
    void UnRegisterNamedEvent(QObject *AOwner, const TPostMessageEvent &AEvent);
    void UnRegisterNamedEvents(QObject *AOwner);

    // Idle events.
    void AssignIdleEvent(QObject *ASender, const TPostMessageEvent &AEvent, quintptr AWParam, qintptr ALParam);
    bool IsIdleEventAssigned(const TPostMessageEvent &AEvent) const;
    void ReleaseIdleEvent(const TPostMessageEvent &AEvent);

    // Pending method events (queued ones and idle ones) that are still active.
    bool IsEventPending(const TPostMessageEvent &AEvent) const;
    void ExecutePendingEvent(const TPostMessageEvent &AEvent);
    void CancelPendingEvent(const TPostMessageEvent &AEvent);
    int AssignPendingEventToIdleEvent(const TPostMessageEvent &AEvent);

    TPostMessageOnExecuteRemote OnExecuteRemote;
    // Starts as the application's: JxShowError with the exception's message.
    THandleException OnHandleException;

protected:
    void customEvent(QEvent *AEvent) override;

private:
    struct TPending;
    struct TNamedList {
        QString Name;
        std::vector<std::unique_ptr<TPostMessageNamedAbstract>> Events;
    };

    // The handlers of a name, in registration order.
    TPostMessageEventArray GetNamedEvents(const QString &AEvent) const;
    TPending *NewMethodEvent(QObject *ASender, const TPostMessageEvent &AEvent, quintptr AWParam, qintptr ALParam);
    void Queue(TPending *APending);
    void Execute(TPending &APending);
    void Destroy(TPending *APending);
    void RunAndDestroyIdle(TPending *AIdle);
    void Report(QObject *ASender, std::exception_ptr AError);
    TPending *FindPending(const TPostMessageEvent &AEvent) const;
    TNamedList *FindName(const QString &AName) const;
    TPostMessageNamedAbstract *FindOwnerEvent(const QString &AName, QObject *AOwner) const;
    void Watch(QObject *AObject);
    void Forget(QObject *AObject);
    bool PostNamed(QObject *ASender, const QString &AEvent, quintptr AWParam, qintptr ALParam, const QString *AWText,
                   const QString *ALText, TPostMessageExecuteRemote AExecuteRemote);

    std::list<std::unique_ptr<TPending>> FPending; // queued and idle objects, oldest first
    std::vector<TPending *> FIdleEvents;
    std::vector<std::unique_ptr<TNamedList>> FNamedEvents;
    QHash<QString, TNamedList *> FNameIndex; // exact, case-sensitive names
    QHash<QObject *, QMetaObject::Connection> FWatched; // owners and actions whose destruction we follow
    bool FDestroying = false;
};

// The application's dispatcher (the global PostMessageHandler), created by an
// explicit call at start and freed at the end; nullptr before and after.
TPostMessageHandler *GlobalPostMessageHandler();
// Creates the application's dispatcher (main thread); returns the existing one
// when it has been created already.
TPostMessageHandler *CreateGlobalPostMessageHandler();
void FreeGlobalPostMessageHandler();
