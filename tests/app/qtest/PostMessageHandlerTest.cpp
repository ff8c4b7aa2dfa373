// Deferred, idle and named events of the application's dispatcher.

#include "Base.MessageHandler.h"

#include "RtlApplication.h"
#include "RtlExceptions.h"
#include "jxClassesThreads.h"
#include "jxUtilsDialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Handlers that write "<name>.<handler>" into a shared log.
class TRecorder : public QObject {
    Q_OBJECT
public:
    // The log is borrowed, so it has to outlive the recorder; the tests declare it first for that
    // reason. Recorders sharing one log show the order of calls across objects.
    TRecorder(const QString &AName, QStringList *ALog) : FName(AName), FLog(ALog) { setObjectName(AName); }

    void H1(QObject *, quintptr, qintptr) { FLog->append(FName + QStringLiteral(".h1")); }
    void H2(QObject *, quintptr, qintptr) { FLog->append(FName + QStringLiteral(".h2")); }
    void H3(QObject *, quintptr, qintptr) { FLog->append(FName + QStringLiteral(".h3")); }
    void Idle(QObject *, quintptr, qintptr) { FLog->append(FName + QStringLiteral(".idle")); }
    // Logs before it throws, so the entry proves the handler was reached even though it never
    // returns normally.
    void Throw(QObject *, quintptr, qintptr)
    {
        FLog->append(FName + QStringLiteral(".throw"));
        throw Exception(QStringLiteral("Chyba obsluhy"));
    }
    // Both parameters carry texts here, and PostMessageText turns each back into a string. The
    // entry has no recorder name, so two deliveries of one event give two identical entries.
    void Texts(QObject *, quintptr AWParam, qintptr ALParam)
    {
        FLog->append(PostMessageText(AWParam) + QLatin1Char('|') + PostMessageText(quintptr(ALParam)));
    }

    // Posts A and B, then logs its own end.
    TPostMessageHandler *Dispatcher = nullptr;
    // Dispatcher must be set before this runs. The end entry is written after both posts, so r.end
    // ahead of r.h1 in the log shows that posting from inside a handler does not call the new
    // handler on the spot.
    void PostTwo(QObject *, quintptr, qintptr)
    {
        Dispatcher->PostEvent(this, TPostMessageEvent(this, &TRecorder::H1), 0, 0);
        Dispatcher->PostEvent(this, TPostMessageEvent(this, &TRecorder::H2), 0, 0);
        FLog->append(FName + QStringLiteral(".end"));
    }

    // Something with a trigger() slot, as an action has.
public slots:
    void trigger() { FLog->append(FName + QStringLiteral(".trigger")); }

private:
    QString FName;
    QStringList *FLog;
};

void ProcessPosted()
{
    // A handler may queue further events while it runs, so one pass might not be enough. Without a
    // time limit processEvents returns once nothing is pending instead of waiting, so the extra
    // passes cost little.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int GErrorsShown = 0;
QString GLastError;

// Stands in for the message box: it counts the call, keeps the text and answers OK at once. The
// suite runs without a GUI application, so a real box could not be opened.
int CountingMessageDlg(const QString &AMsg, TMsgDlgType, TMsgDlgButtons, int, int, const TJxShowDetailsProc &)
{
    ++GErrorsShown;
    GLastError = AMsg;
    return mrOk;
}

// The application's handler, as the program installs it: it shows the message.
void ShowingExceptionHandler(const std::exception &AError)
{
    // The pointer form of the cast gives null for a foreign exception instead of throwing. Such an
    // error, for example the std::runtime_error of throwingHandlerShownOnce, is shown by its
    // what() text, read as UTF-8.
    const auto *error = dynamic_cast<const Exception *>(&AError);
    JxShowError(error ? error->Message() : QString::fromUtf8(AError.what()));
}

// A worker that posts its own texts and is deleted right after.
class TTextWorker final : public TJxBaseThread {
public:
    // The dispatcher is borrowed and must outlive the worker. The texts are the worker's own
    // members, so they end with it, possibly before the posted event is handled.
    TTextWorker(TPostMessageHandler *ADispatcher, const QString &AName)
        : FDispatcher(ADispatcher), FName(AName), FVersion(QStringLiteral("4.1.0.7")),
          FDate(QStringLiteral("2026-12-15 16:19:15"))
    {
    }
    ~TTextWorker() override
    {
        // The thread has to be finished before the members are overwritten, because ExecuteThread
        // reads them.
        Terminate();
        if (Running())
            WaitFor();
        // Leave nothing readable where the texts were.
        FVersion.fill(QLatin1Char('X'));
        // fill keeps the length, so the seven characters of the version become XXXXXXX and the
        // date becomes nineteen Ys. A queued event that still referred to these members could not
        // produce the expected log.
        FDate.fill(QLatin1Char('Y'));
    }
    // Written by the worker thread and read by the test only after WaitFor has succeeded, so it
    // needs no lock.
    bool Posted = false;

protected:
    // The result is stored rather than checked here, so that the test can verify it in its own
    // thread.
    void ExecuteThread() override { Posted = FDispatcher->PostNamedEvent(nullptr, FName, FVersion, FDate, exrLocalOnly); }

private:
    TPostMessageHandler *FDispatcher;
    QString FName;
    QString FVersion;
    QString FDate;
};

} // namespace

// Checks the order, lifetime and error rules of the dispatcher. Apart from createdByExplicitCall,
// which looks at the global instance, each test builds its own dispatcher, log and recorders,
// queues work, lets ProcessPosted run it and compares the log with the expected order. The error
// display is replaced around every test, so errors are counted instead of shown.
class PostMessageHandler : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function. The old handlers are saved before they are
    // replaced, since cleanup puts back exactly what was saved here.
    void init()
    {
        GErrorsShown = 0;
        GLastError.clear();
        FOldDlg = JxMessageDlgHandler;
        JxMessageDlgHandler = &CountingMessageDlg;
        FOldHandler = ApplicationExceptionHandler();
        SetApplicationExceptionHandler(&ShowingExceptionHandler);
    }
    // Runs after a failed test as well, so a failure does not leave the counting handlers
    // installed for the next one.
    void cleanup()
    {
        JxMessageDlgHandler = FOldDlg;
        SetApplicationExceptionHandler(FOldHandler);
    }

    void createdByExplicitCall()
    {
        QVERIFY(!GlobalPostMessageHandler());
        TPostMessageHandler *handler = CreateGlobalPostMessageHandler();
        QVERIFY(handler);
        QCOMPARE(GlobalPostMessageHandler(), handler);
        // A second call returns the existing instance, so a single free below is enough to leave
        // none behind.
        QCOMPARE(CreateGlobalPostMessageHandler(), handler);
        FreeGlobalPostMessageHandler();
        QVERIFY(!GlobalPostMessageHandler());
    }

    void postedInsideHandlerRunAfterIt()
    {
        TPostMessageHandler dispatcher;
        QStringList log;
        TRecorder r(QStringLiteral("r"), &log);
        r.Dispatcher = &dispatcher;
        dispatcher.PostEvent(&r, TPostMessageEvent(&r, &TRecorder::PostTwo), 0, 0);
        dispatcher.PostEvent(&r, TPostMessageEvent(&r, &TRecorder::H3), 0, 0);
        QVERIFY(log.isEmpty());
        ProcessPosted();
        // H3 was already queued when PostTwo ran, so it comes before the two events PostTwo added:
        // the queue then held h3, h1, h2.
        QCOMPARE(log, (QStringList{"r.end", "r.h3", "r.h1", "r.h2"}));
    }

    void deletedTargetIsSkipped()
    {
        TPostMessageHandler dispatcher;
        QStringList log;
        auto *doomed = new TRecorder(QStringLiteral("d"), &log);
        TRecorder kept(QStringLiteral("k"), &log);
        const TPostMessageEvent doomedEvent(doomed, &TRecorder::H1);
        // The sender is the recorder that survives, so the event can be dropped only because its
        // target is gone, not because its sender is.
        dispatcher.PostEvent(&kept, doomedEvent, 0, 0);
        dispatcher.PostEvent(&kept, TPostMessageEvent(&kept, &TRecorder::H1), 0, 0);
        QVERIFY(dispatcher.IsEventPending(doomedEvent));
        delete doomed;
        ProcessPosted();
        QCOMPARE(log, QStringList{"k.h1"});
        QCOMPARE(GErrorsShown, 0);
        // The event is a copy made while the target lived; asking about it now must work without
        // the object.
        QVERIFY(!dispatcher.IsEventPending(doomedEvent));
    }

    void throwingHandlerShownOnce()
    {
        TPostMessageHandler dispatcher;
        QStringList log;
        TRecorder r(QStringLiteral("r"), &log);
        dispatcher.PostEvent(&r, TPostMessageEvent(&r, &TRecorder::Throw), 0, 0);
        dispatcher.PostEvent(&r, TPostMessageEvent(&r, &TRecorder::H1), 0, 0);
        // The closures hold the log by reference, so they have to run before this function
        // returns; ProcessPosted below sees to that.
        dispatcher.PostEvent([&] {
            log.append(QStringLiteral("proc"));
            throw std::runtime_error("closure failed");
        });
        // an abort ends the handler silently, as anywhere else in the program
        dispatcher.PostEvent([&] {
            log.append(QStringLiteral("abort"));
            throw EAbort();
        });
        dispatcher.PostEvent([&] { log.append(QStringLiteral("after")); });
        ProcessPosted();
        QCOMPARE(log, (QStringList{"r.throw", "r.h1", "proc", "abort", "after"}));
        // Five events run and three throw, but only r.throw and proc are shown. EAbort adds
        // nothing to the count, and no exception keeps the later events from running.
        QCOMPARE(GErrorsShown, 2);
        QCOMPARE(GLastError, QStringLiteral("closure failed"));
    }

    // The dispatcher's operations as a table of small scripts.
    void operationsTable()
    {
        struct TRow {
            const char *Name;
            // The second recorder is passed as a reference to its pointer, so a script can delete
            // it and set the caller's pointer to null.
            std::function<void(TPostMessageHandler &, TRecorder &, TRecorder *&, QStringList &)> Run;
            QStringList Expected;
        };
        const TRow rows[] = {
            {"same owner twice under one name is refused",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&, QStringList &log) {
                 QVERIFY(d.RegisterNamedEvent(&a, "n", TPostMessageEvent(&a, &TRecorder::H1)));
                 // The refused call must not replace the first handler either: the row expects
                 // a.h1, not a.h2.
                 QVERIFY(!d.RegisterNamedEvent(&a, "n", TPostMessageEvent(&a, &TRecorder::H2)));
                 QVERIFY(d.PostNamedEvent(nullptr, "n", 0, 0, exrLocalOnly));
                 QVERIFY(log.isEmpty());
             },
             {"a.h1"}},
            {"second owner: both queued, first registered first",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&b, QStringList &) {
                 // The order follows registration, not creation: b is created after a but
                 // registers first, so it runs first.
                 QVERIFY(d.RegisterNamedEvent(b, "n", TPostMessageEvent(b, &TRecorder::H2)));
                 QVERIFY(d.RegisterNamedEvent(&a, "n", TPostMessageEvent(&a, &TRecorder::H1)));
                 QVERIFY(d.PostNamedEvent(nullptr, "n", 0, 0, exrLocalOnly));
             },
             {"b.h2", "a.h1"}},
            {"a destroyed owner's registration is gone",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&b, QStringList &) {
                 QVERIFY(d.RegisterNamedEvent(b, "n", TPostMessageEvent(b, &TRecorder::H2)));
                 QVERIFY(d.RegisterNamedEvent(&a, "n", TPostMessageEvent(&a, &TRecorder::H1)));
                 delete b;
                 // The loop deletes b after every row; null makes that second delete do nothing.
                 b = nullptr;
                 QVERIFY(d.PostNamedEvent(nullptr, "n", 0, 0, exrLocalOnly));
             },
             {"a.h1"}},
            {"names differing in case are different names",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&, QStringList &) {
                 QVERIFY(d.RegisterNamedEvent(&a, "{g}", TPostMessageEvent(&a, &TRecorder::H1)));
                 QVERIFY(d.RegisterNamedEvent(&a, "{G}", TPostMessageEvent(&a, &TRecorder::H2)));
                 QVERIFY(d.PostNamedEvent(nullptr, "{g}", 0, 0, exrLocalOnly));
                 QVERIFY(!d.IsNamedEventDefined("{x}"));
             },
             {"a.h1"}},
            {"an action only under a name without handlers",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&b, QStringList &) {
                 QVERIFY(d.RegisterNamedEvent(&a, "n", TPostMessageEvent(&a, &TRecorder::H1)));
                 // The name already has an event handler, so the action is refused. Under the free
                 // name m it is accepted, and posting calls its trigger slot.
                 QVERIFY(!d.RegisterNamedAction(&a, "n", b));
                 QVERIFY(d.RegisterNamedAction(&a, "m", b));
                 QVERIFY(d.PostNamedEvent(nullptr, "m", 0, 0, exrLocalOnly));
             },
             {"b.trigger"}},
            {"an action's registration goes with the action",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&b, QStringList &) {
                 QVERIFY(d.RegisterNamedAction(&a, "m", b));
                 delete b;
                 b = nullptr;
                 // The owner a is still alive here, so it is the end of the action itself that
                 // removes the name.
                 QVERIFY(!d.IsNamedEventDefined("m"));
                 QVERIFY(!d.PostNamedEvent(nullptr, "m", 0, 0, exrLocalOnly));
             },
             {}},
            {"unregistering an owner and one method",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&b, QStringList &) {
                 QVERIFY(d.RegisterNamedEvent(&a, "n", TPostMessageEvent(&a, &TRecorder::H1)));
                 QVERIFY(d.RegisterNamedEvent(&a, "m", TPostMessageEvent(&a, &TRecorder::H2)));
                 QVERIFY(d.RegisterNamedEvent(b, "n", TPostMessageEvent(b, &TRecorder::H3)));
                 QVERIFY(d.RegisterNamedEvent(b, "m", TPostMessageEvent(b, &TRecorder::H1)));
                 // Removes a under both names, while the next call removes only b's H1, which
                 // stands under m. That leaves b.h3 under n and nothing under m, so posting m
                 // reports false.
                 d.UnRegisterNamedEvents(&a);
                 d.UnRegisterNamedEvent(b, TPostMessageEvent(b, &TRecorder::H1));
                 d.PostNamedEvent(nullptr, "n", 0, 0, exrLocalOnly);
                 QVERIFY(!d.PostNamedEvent(nullptr, "m", 0, 0, exrLocalOnly));
             },
             {"b.h3"}},
            {"execute at once, and with an owner",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&b, QStringList &log) {
                 d.RegisterNamedEvent(&a, "n", TPostMessageEvent(&a, &TRecorder::H1));
                 d.RegisterNamedEvent(b, "n", TPostMessageEvent(b, &TRecorder::H2));
                 QVERIFY(d.ExecuteNamedEvent(nullptr, "n", 0, 0, exrLocalOnly));
                 QVERIFY(d.ExecuteNamedEventWithOwner(nullptr, b, "n", 0, 0));
                 QVERIFY(!d.ExecuteNamedEventWithOwner(nullptr, b, "m", 0, 0));
                 // The first call runs both handlers, the second only the one owned by b, hence
                 // b.h2 twice. All of it happens before any event processing.
                 QCOMPARE(log, (QStringList{"a.h1", "b.h2", "b.h2"}));
                 log.clear();
             },
             {}},
            {"remote hook",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&, QStringList &log) {
                 d.RegisterNamedEvent(&a, "n", TPostMessageEvent(&a, &TRecorder::H1));
                 d.OnExecuteRemote = [&log](const QString &e, quintptr w, qintptr l) {
                     log.append(QStringLiteral("remote %1 %2 %3").arg(e).arg(w).arg(l));
                 };
                 // The hook is called, yet the result is false, as no local handler was queued. In
                 // the next call the hook runs at once and the local handler waits in the queue,
                 // so remote n 7 8 precedes a.h1.
                 QVERIFY(!d.PostNamedEvent(nullptr, "n", 5, 6, exrRemoteOnly));
                 QVERIFY(d.PostNamedEvent(nullptr, "n", 7, 8, exrLocalRemote));
             },
             {"remote n 5 6", "remote n 7 8", "a.h1"}},
            {"an idle event runs once after the three events queued after it",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&, QStringList &) {
                 // Assigned while the queue is still empty, yet it has to wait for events posted
                 // afterwards.
                 d.AssignIdleEvent(&a, TPostMessageEvent(&a, &TRecorder::Idle), 0, 0);
                 QVERIFY(d.IsIdleEventAssigned(TPostMessageEvent(&a, &TRecorder::Idle)));
                 for (auto h : {&TRecorder::H1, &TRecorder::H2, &TRecorder::H3})
                     d.PostEvent(&a, TPostMessageEvent(&a, h), 0, 0);
             },
             {"a.h1", "a.h2", "a.h3", "a.idle"}},
            {"an idle event waiting for nothing is released at once",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&, QStringList &log) {
                 d.AssignIdleEvent(&a, TPostMessageEvent(&a, &TRecorder::Idle), 0, 0);
                 d.ReleaseIdleEvent(TPostMessageEvent(&a, &TRecorder::Idle));
                 QCOMPARE(log, QStringList{"a.idle"});
                 QVERIFY(!d.IsIdleEventAssigned(TPostMessageEvent(&a, &TRecorder::Idle)));
                 log.clear();
             },
             {}},
            {"cancel and execute pending events",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&, QStringList &log) {
                 const TPostMessageEvent h1(&a, &TRecorder::H1), h2(&a, &TRecorder::H2);
                 d.PostEvent(&a, h1, 0, 0);
                 d.PostEvent(&a, h2, 0, 0);
                 d.CancelPendingEvent(h1);
                 QVERIFY(!d.IsEventPending(h1));
                 d.ExecutePendingEvent(h2);
                 QCOMPARE(log, QStringList{"a.h2"});
                 QVERIFY(!d.IsEventPending(h2));
                 // Emptied so that the final comparison shows that neither the cancelled nor the
                 // already executed event runs again.
                 log.clear();
             },
             {}},
            {"pending events assigned to an idle event",
             [](TPostMessageHandler &d, TRecorder &a, TRecorder *&, QStringList &) {
                 const TPostMessageEvent h1(&a, &TRecorder::H1);
                 d.PostEvent(&a, h1, 0, 0);
                 d.PostEvent(&a, h1, 0, 0);
                 d.AssignIdleEvent(&a, TPostMessageEvent(&a, &TRecorder::Idle), 0, 0);
                 // Posting the same event twice makes two queue entries, not one. Both are
                 // counted, and the idle event runs after the second.
                 QCOMPARE(d.AssignPendingEventToIdleEvent(h1), 2);
             },
             {"a.h1", "a.h1", "a.idle"}},
        };
        for (const TRow &row : rows) {
            // Declaration order matters: locals are destroyed in reverse, so the recorder goes
            // first, while the dispatcher and the log still exist.
            QStringList log;
            TPostMessageHandler dispatcher;
            TRecorder a(QStringLiteral("a"), &log);
            TRecorder *b = new TRecorder(QStringLiteral("b"), &log);
            row.Run(dispatcher, a, b, log);
            // A failed QVERIFY inside a script returns only from that lambda, so the failure is
            // picked up here to name the row.
            if (QTest::currentTestFailed())
                qWarning("in row: %s", row.Name);
            ProcessPosted();
            // Deleted before the check, because QVERIFY2 leaves the function on failure and b
            // would leak.
            delete b;
            QVERIFY2(log == row.Expected, qPrintable(QStringLiteral("%1: %2").arg(row.Name, log.join(u','))));
        }
    }

    void namedEventFromWorkerKeepsTexts()
    {
        TPostMessageHandler dispatcher;
        QStringList log;
        TRecorder r(QStringLiteral("r"), &log);
        const QString name = QStringLiteral("{DF4B58F5-D675-4FA6-BF64-1C23B82A7C44}");
        QVERIFY(dispatcher.RegisterNamedEvent(&r, name, TPostMessageEvent(&r, &TRecorder::Texts)));
        // One owner cannot register twice under a name, so the dispatcher serves as the second
        // owner of the same handler. The texts must therefore survive the first delivery and still
        // be readable in the second.
        QVERIFY(dispatcher.RegisterNamedEvent(&dispatcher, name, TPostMessageEvent(&r, &TRecorder::Texts)));
        auto worker = TJxBaseThread::Create<TTextWorker>(false, &dispatcher, name);
        // The worker hands its call over to this thread; the wait runs it.
        QVERIFY(worker->WaitFor(1000));
        QVERIFY(worker->Posted);
        // Destroys the worker, and overwrites its texts, while both events are still queued. This
        // has to come before ProcessPosted, or the test would not show that the events keep their
        // own texts.
        worker.reset();
        QVERIFY(log.isEmpty());
        ProcessPosted();
        QCOMPARE(log, (QStringList{"4.1.0.7|2026-12-15 16:19:15", "4.1.0.7|2026-12-15 16:19:15"}));
    }

private:
    TJxMessageDlgHandler FOldDlg = nullptr;
    TApplicationExceptionHandler FOldHandler = nullptr;
};

QTEST_GUILESS_MAIN(PostMessageHandler)
#include "PostMessageHandlerTest.moc"
