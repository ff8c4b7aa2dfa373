/*
 * Exercises a multicast list that hides behind a single event slot. Attach and Detach take the
 * slot's current value and return the new one, which the caller must store: nothing, a plain
 * handler, or the dispatch method of a list once two handlers share the slot. Firing the slot then
 * walks the list in attach order. Most tests combine three observations: the shared call log, the
 * value left in the slot, and the number of live lists compared with the start of the test. The
 * later ones change the list, or destroy its owner, while a dispatch is running.
 */
#include "jxClassesThreads.h"

#include "RtlMethod.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using TNotifyEvent = TMethod<void(int)>;

// The multicast list for TNotifyEvent slots.
class TNotifyEventList : public TJxEventList<TNotifyEvent, TNotifyEventList> {
public:
    explicit TNotifyEventList(const void *AOwner) : TJxEventList(AOwner) {}
    TNotifyEvent GetDispatchEvent() override { return TNotifyEvent(this, &TNotifyEventList::Execute); }

private:
    void Execute(int AValue)
    {
        // Returning true lets the walk go on to the next handler; the tests rely on this to see
        // every attached handler in the log.
        ForEachHandler([AValue](const TNotifyEvent &handler) {
            handler(AValue);
            return true;
        });
    }
};

// A second list class for the same event type: it must not take over the
// lists of the first.
class TOtherEventList : public TJxEventList<TNotifyEvent, TOtherEventList> {
public:
    explicit TOtherEventList(const void *AOwner) : TJxEventList(AOwner) {}
    TNotifyEvent GetDispatchEvent() override { return TNotifyEvent(this, &TOtherEventList::Execute); }

private:
    void Execute(int AValue)
    {
        ForEachHandler([AValue](const TNotifyEvent &handler) {
            handler(AValue);
            return true;
        });
    }
};

// The component with the event slot; it owns the lists made for its slot.
struct TSource {
    TNotifyEvent OnChange;
    // Attach was given this object's address as owner, so the same address must be reported here.
    // Without the call the lists made for the slot would stay in the live count after their owner
    // is gone.
    ~TSource() { TJxEventListBase::NotifyOwnerDestroyed(this); }
    void Fire(int AValue)
    {
        // Calling an unassigned event throws std::bad_function_call, so firing an empty slot has
        // to be a no-op here.
        if (OnChange)
            OnChange(AValue);
    }
};

// A listener: records its calls in a shared log and may run an action when called.
struct TListener {
    QString Name;
    QStringList *Log;
    std::function<void()> OnCall;

    void Changed(int AValue)
    {
        // The log entry is written before the action runs, so a listener that detaches itself or
        // destroys the source still leaves its trace.
        Log->append(Name + QString::number(AValue));
        if (OnCall)
            OnCall();
    }
    void Other(int) {}
    // A fresh event object is built on each call. Detach can still find an earlier one, because
    // events compare by object and method.
    TNotifyEvent Handler() { return TNotifyEvent(this, &TListener::Changed); }
};

class JxEventList : public ::testing::Test {
protected:
    // The live count is static and not tied to one fixture, so tests compare against the value at
    // their start rather than against zero.
    void SetUp() override { FLiveBefore = TJxEventListBase::LiveListCount(); }
    int NewLists() const { return TJxEventListBase::LiveListCount() - FLiveBefore; }

    // The result goes back into the slot because it may differ from what was there: the handler
    // itself, or the dispatch method of a new list.
    void Attach(TListener &AListener) { FSource.OnChange = TNotifyEventList::Attach(&FSource, FSource.OnChange, AListener.Handler()); }
    void Detach(TListener &AListener) { FSource.OnChange = TNotifyEventList::Detach(&FSource, FSource.OnChange, AListener.Handler()); }

    // Declaration order matters: the listeners point to the log, and the source comes after them.
    // Destruction runs in reverse, so the source gives up its lists first and the log goes after
    // all who write to it.
    QStringList FLog;
    TListener A{QStringLiteral("A"), &FLog, {}};
    TListener B{QStringLiteral("B"), &FLog, {}};
    TListener C{QStringLiteral("C"), &FLog, {}};
    TSource FSource;
    int FLiveBefore = 0;
};

TEST_F(JxEventList, HandlersCompareByObjectAndMethod)
{
    TListener other{QStringLiteral("X"), &FLog, {}};
    EXPECT_EQ(A.Handler(), A.Handler());
    EXPECT_FALSE(A.Handler() == other.Handler());
    EXPECT_FALSE(A.Handler() == TNotifyEvent(&A, &TListener::Other));
    EXPECT_FALSE(TNotifyEvent().Assigned());
    EXPECT_EQ(TNotifyEvent(), TNotifyEvent());
    EXPECT_FALSE(A.Handler() == TNotifyEvent());
    EXPECT_EQ(A.Handler().Data(), static_cast<void *>(&A));
    EXPECT_THROW(TNotifyEvent()(1), std::bad_function_call);

    // Const member functions and results.
    struct TAdder {
        int Base = 10;
        int Add(int AValue) const { return Base + AValue; }
    } adder;
    const TMethod<int(int)> add(&adder, &TAdder::Add);
    EXPECT_EQ(add(5), 15);
    EXPECT_EQ(add, TMethod<int(int)>(&adder, &TAdder::Add));
}

TEST_F(JxEventList, AttachToEmptySlotReturnsTheHandlerItself)
{
    Attach(A);
    EXPECT_EQ(FSource.OnChange, A.Handler());
    EXPECT_EQ(NewLists(), 0);
}

TEST_F(JxEventList, SecondHandlerMakesAListThirdIsAppended)
{
    Attach(A);
    Attach(B);
    EXPECT_EQ(NewLists(), 1);
    const TNotifyEvent dispatch = FSource.OnChange;
    EXPECT_FALSE(dispatch == A.Handler());
    EXPECT_FALSE(dispatch == B.Handler());
    Attach(C);
    // The third handler goes into the existing list, so the slot value stays the same and copies
    // of it taken earlier keep working.
    EXPECT_EQ(FSource.OnChange, dispatch);
    EXPECT_EQ(NewLists(), 1);

    FSource.Fire(1);
    EXPECT_EQ(FLog, (QStringList{"A1", "B1", "C1"}));
}

TEST_F(JxEventList, HandlerAttachedTwiceIsCalledTwice)
{
    Attach(A);
    Attach(B);
    Attach(A);
    FSource.Fire(2);
    EXPECT_EQ(FLog, (QStringList{"A2", "B2", "A2"}));
    // Only the first of the equal entries goes: A, B, A becomes B, A, which is why B3 comes before
    // A3 below.
    Detach(A);
    FLog.clear();
    FSource.Fire(3);
    EXPECT_EQ(FLog, (QStringList{"B3", "A3"}));
}

TEST_F(JxEventList, DetachOneOfTwoReturnsTheOtherAndFreesTheList)
{
    Attach(A);
    Attach(B);
    ASSERT_EQ(NewLists(), 1);
    // With one handler left the list dissolves, and the slot gets the plain handler A instead of a
    // dispatch method.
    Detach(B);
    EXPECT_EQ(FSource.OnChange, A.Handler());
    EXPECT_EQ(NewLists(), 0);

    Attach(B);
    Detach(A);
    EXPECT_EQ(FSource.OnChange, B.Handler());
    EXPECT_EQ(NewLists(), 0);
    Detach(B);
    EXPECT_FALSE(FSource.OnChange.Assigned());
}

TEST_F(JxEventList, DetachOfAbsentHandlerChangesNothing)
{
    Attach(A);
    Detach(B);
    EXPECT_EQ(FSource.OnChange, A.Handler());

    Attach(B);
    const TNotifyEvent dispatch = FSource.OnChange;
    Detach(C);
    EXPECT_EQ(FSource.OnChange, dispatch);
    EXPECT_EQ(NewLists(), 1);

    TNotifyEvent empty;
    EXPECT_FALSE(TNotifyEventList::Detach(&FSource, empty, A.Handler()).Assigned());
}

TEST_F(JxEventList, DetachLeavingTwoKeepsTheList)
{
    Attach(A);
    Attach(B);
    Attach(C);
    const TNotifyEvent dispatch = FSource.OnChange;
    Detach(B);
    EXPECT_EQ(FSource.OnChange, dispatch);
    FSource.Fire(4);
    EXPECT_EQ(FLog, (QStringList{"A4", "C4"}));
}

TEST_F(JxEventList, HandlerDetachedDuringDispatchIsNotCalled)
{
    Attach(A);
    Attach(B);
    Attach(C);
    // A runs first and shrinks the list from three to two while it is being walked. C must be
    // skipped although it was attached when the firing began, and two handlers are still enough to
    // keep the list.
    A.OnCall = [&] { Detach(C); };
    FSource.Fire(5);
    EXPECT_EQ(FLog, (QStringList{"A5", "B5"}));
    EXPECT_EQ(NewLists(), 1);
}

TEST_F(JxEventList, DetachingEverythingDuringDispatchStopsItAndFreesTheList)
{
    Attach(A);
    Attach(B);
    Attach(C);
    A.OnCall = [&] {
        Detach(A);
        Detach(B);
        Detach(C);
        // The list survives while the dispatch holds it.
        EXPECT_EQ(NewLists(), 1);
    };
    FSource.Fire(6);
    EXPECT_EQ(FLog, (QStringList{"A6"}));
    EXPECT_FALSE(FSource.OnChange.Assigned());
    EXPECT_EQ(NewLists(), 0);
}

TEST_F(JxEventList, ListReducedToOneDuringDispatchIsFreedAfterIt)
{
    Attach(A);
    Attach(B);
    // A removes itself, so the slot already holds plain B, yet the running dispatch still reaches
    // B through the list. The list can only be freed once that walk ends.
    A.OnCall = [&] { Detach(A); };
    FSource.Fire(7);
    EXPECT_EQ(FLog, (QStringList{"A7", "B7"}));
    EXPECT_EQ(FSource.OnChange, B.Handler());
    EXPECT_EQ(NewLists(), 0);
}

TEST_F(JxEventList, ListOfAnotherClassIsNotTakenOver)
{
    Attach(A);
    Attach(B);
    const TNotifyEvent dispatch = FSource.OnChange;
    // The other class wraps the slot's dispatch method as a plain handler.
    FSource.OnChange = TOtherEventList::Attach(&FSource, FSource.OnChange, C.Handler());
    // The slot now leads to the second list, whose entries are the first list's dispatch method
    // and C. Firing it goes through both lists, which gives A, B, C.
    EXPECT_EQ(NewLists(), 2);
    FSource.Fire(8);
    EXPECT_EQ(FLog, (QStringList{"A8", "B8", "C8"}));

    FSource.OnChange = TOtherEventList::Detach(&FSource, FSource.OnChange, C.Handler());
    EXPECT_EQ(FSource.OnChange, dispatch);
    EXPECT_EQ(NewLists(), 1);
}

TEST_F(JxEventList, DestroyedOwnerGivesBackItsLists)
{
    {
        TSource source;
        source.OnChange = TNotifyEventList::Attach(&source, source.OnChange, A.Handler());
        source.OnChange = TNotifyEventList::Attach(&source, source.OnChange, B.Handler());
        source.Fire(9);
        EXPECT_EQ(NewLists(), 1);
    }
    EXPECT_EQ(NewLists(), 0);
    EXPECT_EQ(FLog, (QStringList{"A9", "B9"}));
}

TEST_F(JxEventList, OwnerDestroyedDuringDispatchFreesTheListAfterIt)
{
    auto source = std::make_unique<TSource>();
    source->OnChange = TNotifyEventList::Attach(source.get(), source->OnChange, A.Handler());
    source->OnChange = TNotifyEventList::Attach(source.get(), source->OnChange, B.Handler());
    // The copy is needed because the slot is destroyed together with the source inside the first
    // handler; the call must not run through a member that is gone.
    const TNotifyEvent dispatch = source->OnChange;
    A.OnCall = [&] {
        source.reset();
        EXPECT_EQ(NewLists(), 1);
    };
    dispatch(10);
    EXPECT_EQ(NewLists(), 0);
    EXPECT_EQ(FLog, (QStringList{"A10", "B10"}));
}

TEST_F(JxEventList, DispatchOnAnotherThreadHoldsTheList)
{
    Attach(A);
    Attach(B);
    const TNotifyEvent dispatch = FSource.OnChange;
    // Joining at once means the log is never touched by two threads together, so it needs no lock.
    // The last checks show that a dispatch from another thread releases its hold, since the later
    // Detach frees the list.
    std::thread([&] { dispatch(11); }).join();
    EXPECT_EQ(FLog, (QStringList{"A11", "B11"}));
    EXPECT_EQ(NewLists(), 1);
    Detach(A);
    EXPECT_EQ(NewLists(), 0);
}

} // namespace
