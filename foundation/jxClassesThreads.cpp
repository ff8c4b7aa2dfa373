// The base of worker threads, and the live event lists through which several
// handlers share one event slot.

#include "jxClassesThreads.h"

#include "RtlSynchronize.h"

#include <algorithm>
#include <system_error>

// ---------------------------------------------------------------------------
// TJxBaseThread

TJxBaseThread::TJxBaseThread() = default;

TJxBaseThread::~TJxBaseThread()
{
    if (FStarted.load() && !FFinished.load()) {
        // Terminate only sets a flag, so this wait lasts until ExecuteThread polls Terminated()
        // and returns.
        Terminate();
        WaitWithSynchronize([this] { return FFinished.load(); }, -1);
    }
    // Needed even when FFinished is already set: the worker raises that flag before ThreadProc
    // returns, and destroying a std::thread that is still joinable ends the process.
    std::lock_guard lock(FLock);
    if (FThread.joinable())
        FThread.join();
}

void TJxBaseThread::Start()
{
    // The exchange lets one caller through, even when two threads call Start at once.
    if (FStarted.exchange(true))
        throw EThread(QStringLiteral("Cannot call Start on a running or finished thread"));
    // Set before the thread exists; set afterwards, it could overwrite the false that a very short
    // worker has already stored.
    FRunning.store(true);
    try {
        std::lock_guard lock(FLock);
        FThread = std::thread(&TJxBaseThread::ThreadProc, this);
    } catch (const std::system_error &e) {
        // No worker was created, so both flags go back and Start may be tried again.
        FRunning.store(false);
        FStarted.store(false);
        throw EThread(QString::fromLocal8Bit(e.what()));
    }
}

void TJxBaseThread::ThreadProc()
{
    // An exception leaving a std::thread function would call std::terminate, so whatever escapes
    // ExecuteThread is kept here.
    try {
        ExecuteThread();
    } catch (...) {
        std::lock_guard lock(FLock);
        FFatalException = std::current_exception();
    }
    // FRunning falls before FFinished rises, so a waiter released by FFinished finds Running()
    // false; WaitFor(int) builds its answer on that.
    FRunning.store(false);
    FFinished.store(true);
    WakeMainThread();
}

uint32_t TJxBaseThread::WaitFor()
{
    if (!FStarted.load())
        throw EThread(QStringLiteral("Cannot wait for a thread that has not been started"));
    WaitWithSynchronize([this] { return FFinished.load(); }, -1);
    // joinable() is false after the first join, so WaitFor can be called again and just returns
    // the value.
    std::lock_guard lock(FLock);
    if (FThread.joinable())
        FThread.join();
    return ReturnValue();
}

bool TJxBaseThread::WaitFor(int ATimeout)
{
    // A thread that was never started is not waited for and gives True at once. This overload does
    // not join; that is left to WaitFor() or the destructor.
    if (FStarted.load())
        WaitWithSynchronize([this] { return FFinished.load(); }, ATimeout < 0 ? -1 : ATimeout);
    return !Running();
}

std::exception_ptr TJxBaseThread::FatalException() const
{
    std::lock_guard lock(FLock);
    return FFatalException;
}

// ---------------------------------------------------------------------------
// Registry of live event lists

namespace {

struct TEventListRegistry {
    std::mutex Lock;
    std::vector<TJxEventListBase *> Lists; // in creation order
};

TEventListRegistry &Registry()
{
    static TEventListRegistry registry;
    return registry;
}

} // namespace

TJxEventListBase::TJxEventListBase(const void *AOwner, const std::type_info &AClass) : FOwner(AOwner), FClass(&AClass)
{
    TEventListRegistry &r = Registry();
    std::lock_guard lock(r.Lock);
    r.Lists.push_back(this);
}

TJxEventListBase::~TJxEventListBase()
{
    TEventListRegistry &r = Registry();
    std::lock_guard lock(r.Lock);
    auto it = std::find(r.Lists.begin(), r.Lists.end(), this);
    if (it != r.Lists.end())
        r.Lists.erase(it);
}

void TJxEventListBase::AddRef() noexcept
{
    FRefCount.fetch_add(1);
}

void TJxEventListBase::Release() noexcept
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (FRefCount.fetch_sub(1) == 1)
        delete this;
}

void TJxEventListBase::TakeAttachReference() noexcept
{
    FHoldsAttachReference.store(true);
    AddRef();
}

void TJxEventListBase::ReleaseAttachReference() noexcept
{
    // The exchange hands the reference back once, whether Detach or NotifyOwnerDestroyed comes
    // first.
    if (FHoldsAttachReference.exchange(false))
        Release();
}

TJxEventListBase *TJxEventListBase::FindLive(const void *AData, const std::type_info &AClass)
{
    TEventListRegistry &r = Registry();
    std::lock_guard lock(r.Lock);
    // AData is only compared with the registered addresses and never dereferenced, so it may point
    // to an object of any type.
    for (TJxEventListBase *list : r.Lists)
        if (static_cast<const void *>(list) == AData)
            return *list->FClass == AClass ? list : nullptr;
    return nullptr;
}

std::vector<TJxEventListBase *> TJxEventListBase::FindOwned(const void *AOwner, const std::type_info &AClass)
{
    std::vector<TJxEventListBase *> found;
    TEventListRegistry &r = Registry();
    std::lock_guard lock(r.Lock);
    for (TJxEventListBase *list : r.Lists)
        if (list->FOwner == AOwner && *list->FClass == AClass)
            found.push_back(list);
    return found;
}

void TJxEventListBase::NotifyOwnerDestroyed(const void *AOwner)
{
    if (!AOwner)
        return;
    std::vector<TJxEventListBase *> released;
    {
        TEventListRegistry &r = Registry();
        std::lock_guard lock(r.Lock);
        for (TJxEventListBase *list : r.Lists) {
            if (list->FOwner != AOwner)
                continue;
            // Forgotten so that a later owner allocated at the same address does not inherit this
            // list.
            list->FOwner = nullptr;
            if (list->FHoldsAttachReference.exchange(false))
                released.push_back(list);
        }
    }
    // Outside the registry lock: the last Release frees the list, and its
    // destructor takes the lock.
    for (TJxEventListBase *list : released)
        list->Release();
}

int TJxEventListBase::LiveListCount()
{
    TEventListRegistry &r = Registry();
    std::lock_guard lock(r.Lock);
    return static_cast<int>(r.Lists.size());
}
