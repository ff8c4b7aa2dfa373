/*
 * Checks how closures pass from a worker thread to the main thread. Synchronize makes the worker
 * wait until its closure has run and passes an exception back to it. The main thread must
 * meanwhile serve the queue, in WaitWithSynchronize or in the Qt event loop, before it joins the
 * worker.
 */
#include "RtlExceptions.h"
#include "RtlSynchronize.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(RtlSynchronize, ClosureRunsOnMainThreadDuringWait)
{
    ASSERT_TRUE(IsMainThread());
    std::atomic<bool> finished{false};
    std::atomic<bool> ranOnMain{false};
    std::thread worker([&] {
        EXPECT_FALSE(IsMainThread());
        Synchronize([&] { ranOnMain = IsMainThread(); });
        // Set before the wake-up, so that the main thread finds the condition true when it looks
        // again.
        finished = true;
        WakeMainThread();
    });
    EXPECT_TRUE(WaitWithSynchronize([&] { return finished.load(); }, 120000));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(RtlSynchronize, ExceptionReachesWorker)
{
    std::atomic<bool> finished{false};
    // Needs no lock: the worker writes it and the main thread reads it only after join.
    QString caught;
    std::thread worker([&] {
        try {
            Synchronize([] { throw EConvertError(QStringLiteral("boom")); });
        } catch (const Exception &e) {
            caught = e.Message();
        }
        finished = true;
        WakeMainThread();
    });
    WaitWithSynchronize([&] { return finished.load(); }, 120000);
    worker.join();
    EXPECT_EQ(caught, QStringLiteral("boom"));
}

TEST(RtlSynchronize, EventLoopDrainsQueue)
{
    int value = 0;
    std::thread worker([&] {
        Synchronize([&] { value = 7; });
        // The worker gets here only after the first closure has run, so value is set before the
        // loop ends.
        Synchronize([&] { QCoreApplication::exit(0); });
    });
    // If the loop is still running after two minutes, it ends with code 1 and the check on exec
    // fails.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(120000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    worker.join();
    EXPECT_EQ(value, 7);
}

TEST(RtlSynchronize, WaitTimesOutAndRunsInlineOnMain)
{
    EXPECT_FALSE(WaitWithSynchronize([] { return false; }, 50));
    int x = 0;
    Synchronize([&] { x = 1; });
    EXPECT_EQ(x, 1);
    // The closure ran at once on the main thread, so nothing is left in the queue.
    EXPECT_FALSE(CheckSynchronize());
}
