// Work that must run later on the main thread: deferred events run after the
// current one, idle events once the queue has drained, and named events.

#include "Base.MessageHandler.h"

#include "RtlApplication.h"
#include "RtlSynchronize.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <algorithm>
#include <atomic>

// ---------------------------------------------------------------------------
// Pending objects and their message

struct TPostMessageHandler::TPending {
    // Method and Proc objects have a message in Qt's queue. An Idle object has none: it is created
    // as Method, then switched by AssignIdleEvent, and runs from Destroy or ReleaseIdleEvent.
    enum class TKind { Method, Proc, Idle };

    TKind Kind = TKind::Method;
    // Cancelling clears this flag and leaves the object in place, because its message still
    // carries the pointer. Execute then passes over it and Destroy removes it as usual.
    bool Active = false;
    QPointer<QObject> Sender;
    TPostMessageEvent Event;
    quintptr WParam = 0;
    qintptr LParam = 0;
    // Texts the event owns; their addresses replace the parameters.
    QString WText, LText;
    bool HasWText = false, HasLText = false;
    TPostMessageProc Proc;
    std::vector<TPending *> WaitsFor; // an idle event: the queued objects it waits for

    // The address is taken at the moment of the call and points into this object, so a handler may
    // use the text until it returns and must copy what it wants to keep.
    quintptr W() const { return HasWText ? quintptr(WText.utf16()) : WParam; }
    qintptr L() const { return HasLText ? qintptr(LText.utf16()) : LParam; }
};

namespace {

QEvent::Type MessageType()
{
    // Registered on the first call and kept, so customEvent can tell these messages from other
    // custom events and the destructor can remove just this type.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

class TQueuedMessage final : public QEvent {
public:
    explicit TQueuedMessage(void *APending) : QEvent(MessageType()), Pending(APending) {}
    // A plain pointer into FPending, which owns the object. Qt deletes the message after delivery
    // without touching what it points to.
    void *Pending;
};

std::atomic<TPostMessageHandler *> GHandler{nullptr};

} // namespace

QString PostMessageText(quintptr AParam)
{
    if (AParam == 0)
        return QString();
    // The characters are copied up to the terminating zero, so the result may outlive the event
    // that owned the text.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(AParam));
}

// ---------------------------------------------------------------------------
// Registrations

TPostMessageNamedAbstract::TPostMessageNamedAbstract(QObject *AOwner) : FOwner(AOwner) {}

TPostMessageNamedEvent::TPostMessageNamedEvent(QObject *AOwner, const TPostMessageEvent &AEvent)
    : TPostMessageNamedAbstract(AOwner), FEvent(AEvent)
{
}

// The action is kept twice: FAction turns null when the action is destroyed, while FActionKey
// keeps the old address so that Forget can still match it.
TPostMessageNamedAction::TPostMessageNamedAction(QObject *AOwner, QObject *AAction)
    : TPostMessageNamedAbstract(AOwner), FAction(AAction), FActionKey(AAction)
{
}

TPostMessageEvent TPostMessageNamedAction::GetEvent()
{
    // The event's target is this registration, not the action. If the registration is dropped
    // between posting and delivery, Target() is null and Execute skips the event.
    return TPostMessageEvent(this, &TPostMessageNamedAction::ExecuteAction);
}

void TPostMessageNamedAction::ExecuteAction(QObject *, quintptr, qintptr)
{
    if (FAction)
        QMetaObject::invokeMethod(FAction.data(), "trigger", Qt::DirectConnection);
}

// ---------------------------------------------------------------------------
// The dispatcher

TPostMessageHandler::TPostMessageHandler(QObject *AParent) : QObject(AParent)
{
    // An escaped error goes where every unhandled one goes: the application's
    // handler shows it (and passes over an abort).
    OnHandleException = [](QObject *, std::exception_ptr AError) { ApplicationHandleException(AError); };
}

TPostMessageHandler::~TPostMessageHandler()
{
    // The connections go first: their lambdas use FWatched and FNamedEvents, which must not be
    // reached once the members are being torn down.
    FDestroying = true;
    for (const QMetaObject::Connection &c : std::as_const(FWatched))
        disconnect(c); // the dispatcher itself may be among them
    QCoreApplication::removePostedEvents(this, MessageType());
    // The lists of plain pointers are emptied before the lists that own the objects: FIdleEvents
    // before FPending, FNameIndex before FNamedEvents.
    FIdleEvents.clear();
    FNameIndex.clear();
    FNamedEvents.clear();
    FPending.clear();
    TPostMessageHandler *self = this;
    // Clears the global pointer if it still names this dispatcher. Destroying some other
    // dispatcher leaves the application's one in place.
    GHandler.compare_exchange_strong(self, nullptr);
}

// Adds the object at the end of FPending but posts nothing; the caller either queues it or makes
// it an idle event. The returned pointer stays valid until Destroy, as the list owns each object
// through its own allocation. An unassigned handler gives an inactive object that still takes its
// turn.
TPostMessageHandler::TPending *TPostMessageHandler::NewMethodEvent(QObject *ASender, const TPostMessageEvent &AEvent,
                                                                   quintptr AWParam, qintptr ALParam)
{
    auto pending = std::make_unique<TPending>();
    pending->Kind = TPending::TKind::Method;
    pending->Active = AEvent.Assigned();
    pending->Sender = ASender;
    pending->Event = AEvent;
    pending->WParam = AWParam;
    pending->LParam = ALParam;
    FPending.push_back(std::move(pending));
    return FPending.back().get();
}

void TPostMessageHandler::Queue(TPending *APending)
{
    // Idle events already waiting must also wait for this one. With an idle event assigned first
    // and then A and B queued, WaitsFor is {A, B}, then {B} after A has run, and the idle event
    // runs when B is gone.
    for (TPending *idle : FIdleEvents)
        idle->WaitsFor.push_back(APending);
    QCoreApplication::postEvent(this, new TQueuedMessage(APending));
}

void TPostMessageHandler::PostEvent(QObject *ASender, const TPostMessageEvent &AEvent, quintptr AWParam,
                                    qintptr ALParam)
{
    if (!IsMainThread()) {
        // The arguments are captured by reference, which needs Synchronize to return only after
        // the closure has run on the main thread.
        Synchronize([&] { PostEvent(ASender, AEvent, AWParam, ALParam); });
        return;
    }
    Queue(NewMethodEvent(ASender, AEvent, AWParam, ALParam));
}

void TPostMessageHandler::PostEvent(const TPostMessageProc &AEvent)
{
    if (!IsMainThread()) {
        Synchronize([&] { PostEvent(AEvent); });
        return;
    }
    auto pending = std::make_unique<TPending>();
    pending->Kind = TPending::TKind::Proc;
    // Execute does not look at this flag for closures, and FindPending passes over them, so a
    // posted closure can be neither cancelled nor run early.
    pending->Active = true;
    pending->Proc = AEvent;
    FPending.push_back(std::move(pending));
    Queue(FPending.back().get());
}

void TPostMessageHandler::customEvent(QEvent *AEvent)
{
    if (AEvent->type() != MessageType()) {
        QObject::customEvent(AEvent);
        return;
    }
    // Every queued object lives until its own message has been handled.
    auto *pending = static_cast<TPending *>(static_cast<TQueuedMessage *>(AEvent)->Pending);
    // The handler runs while its object is still in FPending and active, so IsEventPending asked
    // from inside the handler counts the running event too. Destroy comes after, since the
    // parameters may point to texts in the object.
    Execute(*pending);
    Destroy(pending);
}

void TPostMessageHandler::Report(QObject *ASender, std::exception_ptr AError)
{
    try {
        // With no handler set the error is dropped here and the queue goes on.
        if (OnHandleException)
            OnHandleException(ASender, AError);
    } catch (...) {
        // Nothing may reach the event loop.
    }
}

void TPostMessageHandler::Execute(TPending &APending)
{
    if (APending.Kind == TPending::TKind::Proc) {
        try {
            if (APending.Proc)
                APending.Proc();
        } catch (...) {
            Report(this, std::current_exception());
        }
        return;
    }
    // A cancelled event, or one already run by ExecutePendingEvent, ends here; the caller still
    // destroys it.
    if (!APending.Active)
        return;
    QObject *target = APending.Event.Target();
    if (!target) {
        APending.Active = false; // the handler's object is gone
        return;
    }
    try {
        // The sender is tracked too: if it was destroyed while the event waited, the handler gets
        // nullptr as ASender and still runs.
        APending.Event(APending.Sender.data(), APending.W(), APending.L());
    } catch (...) {
        Report(target, std::current_exception());
    }
}

// Removes the object from every list that may point to it, then runs the idle events for which it
// was the last one awaited. Those idle events are destroyed through here as well, which can in
// turn complete others.
void TPostMessageHandler::Destroy(TPending *APending)
{
    auto it = std::find_if(FPending.begin(), FPending.end(), [&](const auto &p) { return p.get() == APending; });
    if (it == FPending.end())
        return;
    // The object is taken out of the lists before it is destroyed, so code run by its destruction,
    // such as that of a closure's captures, finds the lists consistent.
    std::unique_ptr<TPending> gone = std::move(*it);
    FPending.erase(it);
    FIdleEvents.erase(std::remove(FIdleEvents.begin(), FIdleEvents.end(), APending), FIdleEvents.end());
    std::vector<TPending *> complete;
    for (TPending *idle : FIdleEvents) {
        auto &waits = idle->WaitsFor;
        const auto before = waits.size();
        waits.erase(std::remove(waits.begin(), waits.end(), APending), waits.end());
        // An idle event completes when this removal empties its list. One whose list was empty
        // before is left alone; it waits for a later event or for ReleaseIdleEvent.
        if (before != waits.size() && waits.empty())
            complete.push_back(idle);
    }
    gone.reset();
    if (FDestroying)
        return;
    for (TPending *idle : complete) {
        // An earlier idle event's handler may have changed the list.
        if (std::find(FIdleEvents.begin(), FIdleEvents.end(), idle) != FIdleEvents.end())
            RunAndDestroyIdle(idle);
    }
}

void TPostMessageHandler::RunAndDestroyIdle(TPending *AIdle)
{
    // Off the idle list before its handler runs, so events the handler posts are not added to its
    // WaitsFor and a nested Destroy cannot start it a second time.
    FIdleEvents.erase(std::remove(FIdleEvents.begin(), FIdleEvents.end(), AIdle), FIdleEvents.end());
    Execute(*AIdle);
    Destroy(AIdle);
}

// ---------------------------------------------------------------------------
// Idle and pending events

void TPostMessageHandler::AssignIdleEvent(QObject *ASender, const TPostMessageEvent &AEvent, quintptr AWParam,
                                          qintptr ALParam)
{
    // WaitsFor starts empty: events queued earlier are not awaited unless
    // AssignPendingEventToIdleEvent adds them. If nothing is queued afterwards, the idle event
    // stays until ReleaseIdleEvent.
    TPending *idle = NewMethodEvent(ASender, AEvent, AWParam, ALParam);
    idle->Kind = TPending::TKind::Idle;
    FIdleEvents.push_back(idle);
}

bool TPostMessageHandler::IsIdleEventAssigned(const TPostMessageEvent &AEvent) const
{
    return std::any_of(FIdleEvents.begin(), FIdleEvents.end(), [&](TPending *p) { return p->Event == AEvent; });
}

void TPostMessageHandler::ReleaseIdleEvent(const TPostMessageEvent &AEvent)
{
    // Looks at the newest idle event with this handler and no other. If that one still waits,
    // nothing runs, even when an older one with the same handler has an empty list.
    auto it = std::find_if(FIdleEvents.rbegin(), FIdleEvents.rend(), [&](TPending *p) { return p->Event == AEvent; });
    if (it != FIdleEvents.rend() && (*it)->WaitsFor.empty())
        RunAndDestroyIdle(*it);
}

TPostMessageHandler::TPending *TPostMessageHandler::FindPending(const TPostMessageEvent &AEvent) const
{
    // The list is oldest first, so with the same handler queued twice the earlier object is found,
    // and the later one once the earlier is inactive.
    for (const auto &p : FPending)
        if (p->Kind != TPending::TKind::Proc && p->Active && p->Event == AEvent)
            return p.get();
    return nullptr;
}

bool TPostMessageHandler::IsEventPending(const TPostMessageEvent &AEvent) const
{
    return FindPending(AEvent) != nullptr;
}

void TPostMessageHandler::ExecutePendingEvent(const TPostMessageEvent &AEvent)
{
    TPending *pending = FindPending(AEvent);
    if (!pending)
        return;
    // Runs the handler now, ahead of its turn. The object stays until its message arrives and is
    // made inactive below so that it does not run twice.
    Execute(*pending);
    // The handler may have run the event loop, which can have destroyed it.
    for (const auto &p : FPending)
        if (p.get() == pending)
            pending->Active = false;
}

void TPostMessageHandler::CancelPendingEvent(const TPostMessageEvent &AEvent)
{
    // One call cancels one event, the oldest active match. Its message still arrives, and idle
    // events go on waiting for it until then.
    if (TPending *pending = FindPending(AEvent))
        pending->Active = false;
}

int TPostMessageHandler::AssignPendingEventToIdleEvent(const TPostMessageEvent &AEvent)
{
    int count = 0;
    for (const auto &p : FPending) {
        if (p->Kind == TPending::TKind::Proc || !p->Active || !(p->Event == AEvent))
            continue;
        // Counts matching events whether or not any idle event is there to wait for them.
        ++count;
        for (TPending *idle : FIdleEvents) {
            auto &waits = idle->WaitsFor;
            // An idle event must not wait for itself, as its list would then never empty; an event
            // already awaited is not added again.
            if (idle != p.get() && std::find(waits.begin(), waits.end(), p.get()) == waits.end())
                waits.push_back(p.get());
        }
    }
    return count;
}

// ---------------------------------------------------------------------------
// Named events

TPostMessageHandler::TNamedList *TPostMessageHandler::FindName(const QString &AName) const
{
    return FNameIndex.value(AName, nullptr);
}

TPostMessageNamedAbstract *TPostMessageHandler::FindOwnerEvent(const QString &AName, QObject *AOwner) const
{
    // A null owner is compared like any other key, so a name can hold one registration without an
    // owner.
    if (TNamedList *list = FindName(AName))
        for (const auto &e : list->Events)
            if (e->EventOwner() == AOwner)
                return e.get();
    return nullptr;
}

TPostMessageEventArray TPostMessageHandler::GetNamedEvents(const QString &AEvent) const
{
    // The handlers are returned as copies, so one that registers or unregisters while the others
    // are being run does not disturb the caller's loop.
    TPostMessageEventArray result;
    if (TNamedList *list = FindName(AEvent))
        for (const auto &e : list->Events)
            result.push_back(e->GetEvent());
    return result;
}

bool TPostMessageHandler::IsNamedEventDefined(const QString &AEvent) const
{
    TNamedList *list = FindName(AEvent);
    // A name's list stays after its last registration has gone, so finding the list is not enough.
    return list && !list->Events.empty();
}

void TPostMessageHandler::Watch(QObject *AObject)
{
    // One connection serves an object however many registrations it has.
    if (!AObject || FWatched.contains(AObject))
        return;
    // The address serves as a key only, as the object is already being destroyed. Its entry is
    // removed first, so a new object at the same address can be watched again.
    FWatched.insert(AObject, connect(AObject, &QObject::destroyed, this, [this, AObject] {
                        FWatched.remove(AObject);
                        Forget(AObject);
                    }));
}

void TPostMessageHandler::Forget(QObject *AObject)
{
    for (const auto &list : FNamedEvents) {
        auto &events = list->Events;
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [&](const std::unique_ptr<TPostMessageNamedAbstract> &e) {
                                        if (e->EventOwner() == AObject)
                                            return true;
                                        auto *action = qobject_cast<TPostMessageNamedAction *>(e.get());
                                        return action && action->ActionKey() == AObject;
                                    }),
                     events.end());
    }
}

bool TPostMessageHandler::RegisterNamedEvent(QObject *AOwner, const QString &AName, const TPostMessageEvent &AEvent)
{
    if (AOwner && FindOwnerEvent(AName, AOwner))
        return false;
    return RegisterCustomNamedEvent(AName, std::make_unique<TPostMessageNamedEvent>(AOwner, AEvent));
}

bool TPostMessageHandler::RegisterNamedAction(QObject *AOwner, const QString &AName, QObject *AAction)
{
    // This checks the name, not the owner. A handler of another owner may still be registered
    // under the action's name later.
    if (IsNamedEventDefined(AName))
        return false;
    return RegisterCustomNamedEvent(AName, std::make_unique<TPostMessageNamedAction>(AOwner, AAction));
}

bool TPostMessageHandler::RegisterCustomNamedEvent(const QString &AName,
                                                   std::unique_ptr<TPostMessageNamedAbstract> AEvent)
{
    // Refused before the name's list is created; the registration is then destroyed with the
    // parameter.
    if (!AEvent || FindOwnerEvent(AName, AEvent->EventOwner()))
        return false;
    TNamedList *list = FindName(AName);
    if (!list) {
        FNamedEvents.push_back(std::make_unique<TNamedList>());
        // The index keeps this pointer. It stays valid when FNamedEvents grows, since the vector
        // moves the owning pointers and not the lists.
        list = FNamedEvents.back().get();
        list->Name = AName;
        FNameIndex.insert(AName, list);
    }
    Watch(AEvent->EventOwner());
    if (auto *action = qobject_cast<TPostMessageNamedAction *>(AEvent.get()))
        Watch(action->ActionKey());
    list->Events.push_back(std::move(AEvent));
    return true;
}

void TPostMessageHandler::UnRegisterNamedEvent(QObject *AOwner, const TPostMessageEvent &AEvent)
{
    for (auto list = FNamedEvents.rbegin(); list != FNamedEvents.rend(); ++list) {
        auto &events = (*list)->Events;
        // Runs from the last element to the first, so erasing one does not shift those still to be
        // visited. With two elements it visits 1 and 0; with none the loop ends at once.
        for (auto i = events.size(); i-- > 0;) {
            // Actions have no handler to compare and are skipped here; UnRegisterNamedEvents
            // removes them by owner.
            auto *named = qobject_cast<TPostMessageNamedEvent *>(events[i].get());
            if (named && named->EventOwner() == AOwner && named->Event() == AEvent)
                events.erase(events.begin() + qsizetype(i));
        }
    }
}

void TPostMessageHandler::UnRegisterNamedEvents(QObject *AOwner)
{
    for (auto list = FNamedEvents.rbegin(); list != FNamedEvents.rend(); ++list) {
        auto &events = (*list)->Events;
        for (auto i = events.size(); i-- > 0;)
            if (events[i]->EventOwner() == AOwner)
                events.erase(events.begin() + qsizetype(i));
    }
}

bool TPostMessageHandler::PostNamed(QObject *ASender, const QString &AEvent, quintptr AWParam, qintptr ALParam,
                                    const QString *AWText, const QString *ALText,
                                    TPostMessageExecuteRemote AExecuteRemote)
{
    if (!IsMainThread()) {
        bool result = false;
        Synchronize([&] { result = PostNamed(ASender, AEvent, AWParam, ALParam, AWText, ALText, AExecuteRemote); });
        return result;
    }
    // A null text counts as absent and the number is passed instead. An empty but non-null text is
    // passed as the address of an empty string.
    const bool hasW = AWText && !AWText->isNull();
    const bool hasL = ALText && !ALText->isNull();
    bool result = false;
    if (AExecuteRemote == exrLocalOnly || AExecuteRemote == exrLocalRemote) {
        for (const TPostMessageEvent &handler : GetNamedEvents(AEvent)) {
            TPending *pending = NewMethodEvent(ASender, handler, AWParam, ALParam);
            if (hasW) {
                pending->WText = *AWText;
                pending->HasWText = true;
            }
            if (hasL) {
                pending->LText = *ALText;
                pending->HasLText = true;
            }
            Queue(pending);
            result = true;
        }
    }
    // The remote hook is called at once, before the queued local handlers run, and does not affect
    // the result: exrRemoteOnly returns false. The text addresses belong to the caller's strings,
    // so the hook must use them before it returns.
    if ((AExecuteRemote == exrLocalRemote || AExecuteRemote == exrRemoteOnly) && OnExecuteRemote)
        OnExecuteRemote(AEvent, hasW ? quintptr(AWText->utf16()) : AWParam,
                        hasL ? qintptr(ALText->utf16()) : ALParam);
    return result;
}

bool TPostMessageHandler::PostNamedEvent(QObject *ASender, const QString &AEvent, quintptr AWParam, qintptr ALParam,
                                         TPostMessageExecuteRemote AExecuteRemote)
{
    return PostNamed(ASender, AEvent, AWParam, ALParam, nullptr, nullptr, AExecuteRemote);
}

bool TPostMessageHandler::PostNamedEvent(QObject *ASender, const QString &AEvent, const QString &AWText,
                                         const QString &ALText, TPostMessageExecuteRemote AExecuteRemote)
{
    return PostNamed(ASender, AEvent, 0, 0, &AWText, &ALText, AExecuteRemote);
}

bool TPostMessageHandler::ExecuteNamedEvent(QObject *ASender, const QString &AEvent, quintptr AWParam,
                                            qintptr ALParam, TPostMessageExecuteRemote AExecuteRemote)
{
    bool result = false;
    if (AExecuteRemote == exrLocalOnly || AExecuteRemote == exrLocalRemote) {
        for (const TPostMessageEvent &handler : GetNamedEvents(AEvent)) {
            // Checked just before each call, because an earlier handler may have destroyed this
            // one's object. Here the handlers run in place, so an exception goes to the caller and
            // ends the loop.
            if (handler.Assigned() && handler.Target()) {
                handler(ASender, AWParam, ALParam);
                result = true;
            }
        }
    }
    if ((AExecuteRemote == exrLocalRemote || AExecuteRemote == exrRemoteOnly) && OnExecuteRemote)
        OnExecuteRemote(AEvent, AWParam, ALParam);
    return result;
}

bool TPostMessageHandler::ExecuteNamedEventWithOwner(QObject *ASender, QObject *AEventOwner, const QString &AEvent,
                                                     quintptr AWParam, qintptr ALParam)
{
    TPostMessageNamedAbstract *named = FindOwnerEvent(AEvent, AEventOwner);
    if (!named)
        return false;
    // A copy, as the handler may unregister itself and so destroy the object that named points to.
    const TPostMessageEvent handler = named->GetEvent();
    if (handler.Assigned() && handler.Target())
        handler(ASender, AWParam, ALParam);
    // Tells that the owner has a registration under the name, even when its handler's object is
    // gone and nothing ran.
    return true;
}

// ---------------------------------------------------------------------------
// The application's dispatcher

TPostMessageHandler *GlobalPostMessageHandler()
{
    return GHandler.load();
}

TPostMessageHandler *CreateGlobalPostMessageHandler()
{
    if (TPostMessageHandler *existing = GHandler.load())
        return existing;
    auto *handler = new TPostMessageHandler;
    GHandler.store(handler);
    return handler;
}

void FreeGlobalPostMessageHandler()
{
    // The pointer is cleared before the deletion, so code running during the destructor already
    // gets nullptr. A second call deletes a null pointer, which does nothing.
    delete GHandler.exchange(nullptr);
}
