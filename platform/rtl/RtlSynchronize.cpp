// Hand-over of work to the main thread: a worker queues a closure, wakes the
// main thread and blocks until the closure has run.

#include "RtlSynchronize.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Request {
    std::function<void()> Closure;
    std::exception_ptr Error;
    bool Done = false;
};

struct SyncState {
    std::mutex Mutex;
    std::condition_variable MainWake;    // main-thread waits
    std::condition_variable RequestDone; // workers waiting for their closure
    std::deque<std::shared_ptr<Request>> Queue;
    unsigned long Generation = 0;        // bumped by every wake
};

SyncState &State()
{
    static SyncState state;
    return state;
}

void PostToEventLoop()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
}

} // namespace

bool IsMainThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

void Synchronize(const std::function<void()> &closure)
{
    if (IsMainThread()) {
        closure();
        return;
    }
    SyncState &s = State();
    auto req = std::make_shared<Request>();
    req->Closure = closure;
    {
        std::lock_guard lock(s.Mutex);
        s.Queue.push_back(req);
        ++s.Generation;
    }
    s.MainWake.notify_all();
    PostToEventLoop();
    std::unique_lock lock(s.Mutex);
    s.RequestDone.wait(lock, [&] { return req->Done; });
    if (req->Error)
        std::rethrow_exception(req->Error);
}

bool CheckSynchronize()
{
    if (!IsMainThread())
        return false;
    SyncState &s = State();
    bool ranAny = false;
    for (;;) {
        std::shared_ptr<Request> req;
        {
            std::lock_guard lock(s.Mutex);
            if (s.Queue.empty())
                break;
            req = s.Queue.front();
            s.Queue.pop_front();
        }
        try {
            req->Closure();
        } catch (...) {
            req->Error = std::current_exception();
        }
        {
            std::lock_guard lock(s.Mutex);
            req->Done = true;
        }
        s.RequestDone.notify_all();
        ranAny = true;
    }
    return ranAny;
}

bool WaitWithSynchronize(const std::function<bool()> &done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const bool infinite = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    const bool main = IsMainThread();
    SyncState &s = State();
    for (;;) {
        unsigned long seen;
        {
            // Read the generation before testing the condition, so that a wake
            // between the test and the wait is not lost.
            std::lock_guard lock(s.Mutex);
            seen = s.Generation;
        }
        if (main)
            CheckSynchronize();
        if (done())
            return true;
        std::unique_lock lock(s.Mutex);
        auto woken = [&] { return s.Generation != seen || (main && !s.Queue.empty()); };
        if (infinite) {
            // Re-test now and then as well: a condition changed without a wake
            // must not hang the wait for ever.
            s.MainWake.wait_for(lock, std::chrono::milliseconds(100), woken);
        } else {
            if (Clock::now() >= deadline) {
                lock.unlock();
                if (main)
                    CheckSynchronize();
                return done();
            }
            const auto step = std::min<Clock::time_point>(deadline, Clock::now() + std::chrono::milliseconds(100));
            s.MainWake.wait_until(lock, step, woken);
        }
    }
}

void WakeMainThread()
{
    SyncState &s = State();
    {
        std::lock_guard lock(s.Mutex);
        ++s.Generation;
    }
    s.MainWake.notify_all();
}
