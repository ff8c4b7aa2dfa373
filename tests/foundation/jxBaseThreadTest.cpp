#include "jxClassesThreads.h"

#include "RtlSynchronize.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Runs a closure as the thread's work.
class TLambdaThread : public TJxBaseThread {
public:
    explicit TLambdaThread(std::function<void(TLambdaThread &)> AWork) : FWork(std::move(AWork)) {}
    ~TLambdaThread() override
    {
        Terminate();
        WaitFor(-1);
    }
    using TJxBaseThread::SetReturnValue;

protected:
    void ExecuteThread() override { FWork(*this); }

private:
    std::function<void(TLambdaThread &)> FWork;
};

// A worker that hands a call to the main thread every 10 ms until terminated.
class TSyncLoopThread : public TJxBaseThread {
public:
    ~TSyncLoopThread() override
    {
        Terminate();
        WaitFor();
    }
    std::atomic<int> RunOnMain{0};
    std::atomic<int> RunElsewhere{0};
    std::atomic<bool> InSynchronize{false};

protected:
    void ExecuteThread() override
    {
        while (!Terminated()) {
            InSynchronize = true;
            Synchronize([this] { (IsMainThread() ? RunOnMain : RunElsewhere)++; });
            InSynchronize = false;
            std::this_thread::sleep_for(10ms);
        }
        SetReturnValue(42);
    }
};

void WaitUntil(const std::function<bool()> &ACondition)
{
    // A bound only against a hang: a loaded machine may take long to get there.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!ACondition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(ACondition());
}

TEST(JxBaseThread, WaitForRunsSynchronisations)
{
    auto thread = TJxBaseThread::Create<TSyncLoopThread>(false);
    // Each timed wait lasts its time and runs what the worker hands over
    // meanwhile; on a loaded machine the worker may need more than one wait
    // to get its first call in.
    for (int round = 0; round < 400 && thread->RunOnMain.load() == 0; ++round) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(thread->WaitFor(300));
        EXPECT_GE(timer.elapsed(), 290);
    }
    EXPECT_GT(thread->RunOnMain.load(), 0);
    EXPECT_EQ(thread->RunElsewhere.load(), 0);
    EXPECT_TRUE(thread->Running());

    thread->Terminate();
    EXPECT_TRUE(thread->WaitFor(120000));
    EXPECT_FALSE(thread->Running());
    EXPECT_EQ(thread->WaitFor(), 42u);
    EXPECT_EQ(thread->ReturnValue(), 42u);
}

TEST(JxBaseThread, WaitForWithoutTimeoutRunsSynchronisationsAndReturnsReturnValue)
{
    std::atomic<int> onMain{0};
    auto thread = TJxBaseThread::Create<TLambdaThread>(false, [&](TLambdaThread &self) {
        for (int i = 0; i < 5; ++i)
            Synchronize([&] { onMain += IsMainThread() ? 1 : 0; });
        self.SetReturnValue(7);
    });
    EXPECT_EQ(thread->WaitFor(), 7u);
    EXPECT_EQ(onMain.load(), 5);
}

TEST(JxBaseThread, DestroyWhileWorkerIsInSynchronize)
{
    std::atomic<int> onMain{0};
    std::atomic<int> elsewhere{0};
    std::atomic<bool> inSynchronize{false};
    std::atomic<bool> finished{false};
    auto thread = TJxBaseThread::Create<TLambdaThread>(false, [&](TLambdaThread &self) {
        while (!self.Terminated()) {
            inSynchronize = true;
            Synchronize([&] { (IsMainThread() ? onMain : elsewhere)++; });
            std::this_thread::sleep_for(10ms);
        }
        finished = true;
    });
    // The main thread does not drain the queue here, so the worker stays
    // blocked in Synchronize with its call pending, however long that is:
    // the call is not run on the worker instead.
    WaitUntil([&] { return inSynchronize.load(); });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(onMain.load(), 0);
    EXPECT_EQ(elsewhere.load(), 0);
    // Destroying it terminates it and waits, running the pending call on the
    // main thread, so the worker leaves Synchronize, sees it is terminated
    // and ends: the destructor returns with the call run once and the body done.
    thread.reset();
    EXPECT_EQ(onMain.load(), 1);
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_TRUE(finished.load());
}

TEST(JxBaseThread, RunningFollowsTheThreadBody)
{
    std::atomic<bool> release{false};
    auto thread = TJxBaseThread::Create<TLambdaThread>(false, [&](TLambdaThread &) {
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    EXPECT_TRUE(thread->Running());
    release = true;
    EXPECT_TRUE(thread->WaitFor(120000));
    EXPECT_FALSE(thread->Running());
    EXPECT_FALSE(thread->FatalException());
}

TEST(JxBaseThread, SuspendedThreadRunsOnStart)
{
    std::atomic<bool> ran{false};
    auto thread = TJxBaseThread::Create<TLambdaThread>(true, [&](TLambdaThread &) { ran = true; });
    EXPECT_FALSE(thread->Running());
    EXPECT_TRUE(thread->WaitFor(0)); // not running: nothing to wait for
    EXPECT_THROW(thread->WaitFor(), EThread);
    EXPECT_FALSE(ran.load());
    thread->Start();
    thread->WaitFor();
    EXPECT_TRUE(ran.load());
    EXPECT_THROW(thread->Start(), EThread);
}

TEST(JxBaseThread, ExceptionFromExecuteThreadIsKept)
{
    auto thread = TJxBaseThread::Create<TLambdaThread>(false, [](TLambdaThread &self) {
        self.SetReturnValue(3);
        throw EThread(QStringLiteral("selhalo"));
    });
    EXPECT_EQ(thread->WaitFor(), 3u);
    EXPECT_FALSE(thread->Running());
    ASSERT_TRUE(thread->FatalException());
    try {
        std::rethrow_exception(thread->FatalException());
    } catch (const EThread &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("selhalo"));
    }

    auto other = TJxBaseThread::Create<TLambdaThread>(false, [](TLambdaThread &) { throw std::runtime_error("x"); });
    EXPECT_TRUE(other->WaitFor(120000));
    EXPECT_FALSE(other->Running());
    EXPECT_TRUE(other->FatalException());
}

TEST(JxBaseThread, SynchronizeExceptionLeavesWorkerAndQueueUsable)
{
    std::atomic<int> caught{0};
    std::atomic<int> ranAfter{0};
    auto thread = TJxBaseThread::Create<TLambdaThread>(false, [&](TLambdaThread &) {
        try {
            Synchronize([] { throw EListError(QStringLiteral("chyba")); });
        } catch (const EListError &) {
            ++caught;
        }
        Synchronize([&] { ++ranAfter; });
    });
    thread->WaitFor();
    EXPECT_EQ(caught.load(), 1);
    EXPECT_EQ(ranAfter.load(), 1);
    EXPECT_FALSE(thread->FatalException());
}

TEST(JxBaseThread, TerminateIsSeenByTheWorker)
{
    auto thread = TJxBaseThread::Create<TLambdaThread>(false, [](TLambdaThread &self) {
        while (!self.Terminated())
            std::this_thread::sleep_for(1ms);
        self.SetReturnValue(1);
    });
    EXPECT_FALSE(thread->Terminated());
    EXPECT_FALSE(thread->WaitFor(20));
    thread->Terminate();
    EXPECT_TRUE(thread->Terminated());
    EXPECT_EQ(thread->WaitFor(), 1u);
}

TEST(JxBaseThread, WaitForFromAnotherThread)
{
    std::atomic<bool> release{false};
    auto thread = TJxBaseThread::Create<TLambdaThread>(false, [&](TLambdaThread &self) {
        while (!release)
            std::this_thread::sleep_for(1ms);
        self.SetReturnValue(9);
    });
    bool shortWait = true;
    uint32_t result = 0;
    std::thread waiter([&] {
        shortWait = thread->WaitFor(20);
        release = true;
        result = thread->WaitFor();
    });
    waiter.join();
    EXPECT_FALSE(shortWait);
    EXPECT_EQ(result, 9u);
}

} // namespace
