#pragma once
// Concurrency and event plumbing of the library:
//  - TJxBaseThread, the base of every worker thread;
//  - TjxThreadObjectDictionary<K,V>, a dictionary whose every operation runs
//    under one re-entrant lock;
//  - TJxEventList<T,TList>, which lets several handlers share an event slot
//    that holds one handler (T is a TMethod event type).

#include "RtlExceptions.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// TJxBaseThread
//
// The constructor never starts the thread (ExecuteThread is abstract until the
// derived object is complete): call Start(), or create through Create<T>(),
// which starts the thread unless asked to create it suspended. Running is True
// from Start() until ExecuteThread has returned or thrown.
//
// An exception escaping ExecuteThread is kept in FatalException(); it never
// ends the process.
//
// WaitFor on the main thread runs the hand-over queue of Synchronize while it
// waits (and nothing else, no user events), so a worker that synchronises with
// the main thread cannot dead-lock against the wait.
//
// Destroying a running thread terminates it and waits the same way. The worker
// still runs code of the derived class then, so a derived class whose
// ExecuteThread uses its own members must stop the thread in its own
// destructor: Terminate(); WaitFor();
class TJxBaseThread {
public:
    TJxBaseThread();
    virtual ~TJxBaseThread();

    TJxBaseThread(const TJxBaseThread &) = delete;
    TJxBaseThread &operator=(const TJxBaseThread &) = delete;

    // Constructs a T and starts it unless ACreateSuspended.
    template <typename T, typename... Args>
    static std::unique_ptr<T> Create(bool ACreateSuspended, Args &&...AArgs)
    {
        static_assert(std::is_base_of_v<TJxBaseThread, T>, "T must derive from TJxBaseThread");
        auto thread = std::make_unique<T>(std::forward<Args>(AArgs)...);
        if (!ACreateSuspended)
            thread->Start();
        return thread;
    }

    // Starts the thread; EThread when it has been started before.
    void Start();

    // Asks the thread to end; ExecuteThread polls Terminated().
    void Terminate() noexcept { FTerminated.store(true); }
    bool Terminated() const noexcept { return FTerminated.load(); }

    bool Running() const noexcept { return FRunning.load(); }

    // Waits for the end of the thread and returns ReturnValue. EThread when the
    // thread has never been started (the wait would never end).
    uint32_t WaitFor();
    // Waits at most ATimeout milliseconds (a negative value waits for ever);
    // returns True when the thread no longer runs.
    bool WaitFor(int ATimeout);

    uint32_t ReturnValue() const noexcept { return FReturnValue.load(); }
    // The exception that ended ExecuteThread, or null.
    std::exception_ptr FatalException() const;

protected:
    // The thread's work.
    virtual void ExecuteThread() = 0;

    void SetReturnValue(uint32_t AValue) noexcept { FReturnValue.store(AValue); }

private:
    void ThreadProc();

    std::thread FThread;
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<uint32_t> FReturnValue{0};
    mutable std::mutex FLock; // FFatalException, joining FThread
    std::exception_ptr FFatalException;
};

// ---------------------------------------------------------------------------
// TjxThreadObjectDictionary<K,V>
//
// Every operation runs its one step on the inner dictionary under one
// std::recursive_mutex, so a callback may call the dictionary again from the
// same thread. The dictionary holds values, not ownership: use a smart pointer
// as V where the dictionary should own what it keeps. THash and TKeyEqual
// replace the default key comparison.
template <typename K, typename V, typename THash = std::hash<K>, typename TKeyEqual = std::equal_to<K>>
class TjxThreadObjectDictionary {
public:
    using TDictionary = std::unordered_map<K, V, THash, TKeyEqual>;
    using TPair = typename TDictionary::value_type;
    // Callbacks run while the lock is held.
    using TSafeEnumListProc = std::function<void(const TPair &APair, void *AContextData)>;
    using TSafeAccessProc = std::function<void(TDictionary &ADict, void *AContextData)>;
    using TSafeCreateValueProc = std::function<void(const K &AKey, V &AValue, void *AContextData)>;

    explicit TjxThreadObjectDictionary(std::size_t ACapacity = 0, const THash &AHash = THash(),
                                       const TKeyEqual &AKeyEqual = TKeyEqual())
        : FDict(ACapacity, AHash, AKeyEqual)
    {
    }

    TjxThreadObjectDictionary(const TjxThreadObjectDictionary &) = delete;
    TjxThreadObjectDictionary &operator=(const TjxThreadObjectDictionary &) = delete;

    // Enters the lock and hands out the inner dictionary; pair with UnLockList.
    TDictionary &LockList()
    {
        FLock.lock();
        return FDict;
    }
    void UnLockList() { FLock.unlock(); }

    // Calls AEnumProc once per pair. Adding or removing a pair from the
    // callback raises EListError once the callback returns.
    void SafeEnum(const TSafeEnumListProc &AEnumProc, void *AContextData = nullptr)
    {
        std::lock_guard lock(FLock);
        const uint64_t version = FVersion;
        for (const TPair &pair : FDict) {
            AEnumProc(pair, AContextData);
            if (FVersion != version)
                throw EListError(QStringLiteral("Dictionary changed during enumeration"));
        }
    }

    void SafeAccess(const TSafeAccessProc &AProc, void *AContextData = nullptr)
    {
        std::lock_guard lock(FLock);
        ++FVersion; // the callback may change the dictionary
        AProc(FDict, AContextData);
    }

    int Count() const
    {
        std::lock_guard lock(FLock);
        return static_cast<int>(FDict.size());
    }

    bool Contains(const K &AKey) const
    {
        std::lock_guard lock(FLock);
        return FDict.find(AKey) != FDict.end();
    }

    // Adds the pair and returns the count; a key already present raises
    // EListError and changes nothing.
    int Add(const K &AKey, V AValue)
    {
        std::lock_guard lock(FLock);
        DoAdd(AKey, std::move(AValue));
        return static_cast<int>(FDict.size());
    }

    void Remove(const K &AKey)
    {
        std::lock_guard lock(FLock);
        if (FDict.erase(AKey) != 0)
            ++FVersion;
    }

    // True and the value when present; else False and V's default value.
    bool TryGetValue(const K &AKey, V &AValue) const
    {
        std::lock_guard lock(FLock);
        auto it = FDict.find(AKey);
        if (it == FDict.end()) {
            AValue = V();
            return false;
        }
        AValue = it->second;
        return true;
    }

    // True and the stored value when the key is present. Otherwise ACreateProc
    // makes the value (under the lock, with no context), the pair is added and
    // the result is False. When ACreateProc raises, nothing is added.
    bool GetOrCreate(const K &AKey, V &AValue, const TSafeCreateValueProc &ACreateProc)
    {
        std::lock_guard lock(FLock);
        auto it = FDict.find(AKey);
        if (it != FDict.end()) {
            AValue = it->second;
            return true;
        }
        V value{};
        ACreateProc(AKey, value, nullptr);
        AValue = DoAdd(AKey, std::move(value))->second;
        return false;
    }

    V GetOrCreate(const K &AKey, const TSafeCreateValueProc &ACreateProc)
    {
        V value{};
        GetOrCreate(AKey, value, ACreateProc);
        return value;
    }

private:
    typename TDictionary::iterator DoAdd(const K &AKey, V &&AValue)
    {
        auto [it, inserted] = FDict.try_emplace(AKey, std::move(AValue));
        if (!inserted)
            throw EListError(QStringLiteral("Duplicates not allowed"));
        ++FVersion;
        return it;
    }

    mutable std::recursive_mutex FLock;
    TDictionary FDict;
    uint64_t FVersion = 0; // bumped by every change; guards SafeEnum
};

// ---------------------------------------------------------------------------
// Event lists
//
// An event slot holds one handler (a TMethod). TJxEventList lets several
// parties share it: the first Attach of a second handler puts a list into the
// slot (the list's dispatch method), which calls every attached handler in
// attach order. The caller pattern, for a list class TList:
//
//   slot = TList::Attach(owner, slot, handler);   // start listening
//   slot = TList::Detach(owner, slot, handler);   // stop listening
//
// A list is kept alive by its reference count alone: Attach takes the first
// reference, Detach gives it back when at most one handler is left, and a
// running dispatch holds one more. The owner given to Attach is only recorded
// (as a plain pointer): Detach looks its lists up when the slot has gone back
// to a single handler, and the owner calls NotifyOwnerDestroyed when it goes
// away, which gives back the references its lists still hold.
//
// Attach, Detach and NotifyOwnerDestroyed are called on the main thread; a
// dispatch may run on any thread.

// The registry of live lists and the reference count, shared by every list class.
class TJxEventListBase {
public:
    virtual ~TJxEventListBase();

    TJxEventListBase(const TJxEventListBase &) = delete;
    TJxEventListBase &operator=(const TJxEventListBase &) = delete;

    // The owner is going away: every list attached for it gives back the
    // reference that Attach took (a list that a dispatch still holds lives
    // until the dispatch ends) and forgets the owner.
    static void NotifyOwnerDestroyed(const void *AOwner);

    // Number of live lists of all classes (for tests and leak checks).
    static int LiveListCount();

protected:
    // AClass is the list class that Attach and Detach are called on.
    TJxEventListBase(const void *AOwner, const std::type_info &AClass);

    void AddRef() noexcept;
    // Frees the list when the count reaches zero.
    void Release() noexcept;

    // Takes the reference that Attach hands over.
    void TakeAttachReference() noexcept;
    // Gives that reference back, once.
    void ReleaseAttachReference() noexcept;

    // The live list of class AClass whose address is AData, or nullptr.
    static TJxEventListBase *FindLive(const void *AData, const std::type_info &AClass);
    // The live lists of class AClass attached for AOwner, oldest first.
    static std::vector<TJxEventListBase *> FindOwned(const void *AOwner, const std::type_info &AClass);

private:
    std::atomic<int> FRefCount{0};
    std::atomic<bool> FHoldsAttachReference{false};
    const void *FOwner;             // guarded by the registry lock
    const std::type_info *FClass;
};

// TList derives from TJxEventList<T, TList> (as its first base class), has a
// constructor taking the owner, and implements GetDispatchEvent with a method
// of its own that walks the handlers with ForEachHandler.
template <typename T, typename TList>
class TJxEventList : public TJxEventListBase {
public:
    using THandler = T;

    // The handler to store in the slot after adding ANew to it.
    static T Attach(const void *AOwner, const T &ACurrent, const T &ANew)
    {
        if (!ACurrent.Assigned())
            return ANew;
        if (TJxEventList *list = LiveList(ACurrent)) {
            list->FList.push_back(ANew); // a handler attached twice is called twice
            return ACurrent;
        }
        std::unique_ptr<TList> created(new TList(AOwner));
        TJxEventList *list = created.get();
        T dispatch = created->GetDispatchEvent();
        if (dispatch.Data() != static_cast<void *>(static_cast<TJxEventListBase *>(list)))
            throw EListError(QStringLiteral("Event list dispatch method must be bound to the list"));
        list->FList = {ACurrent, ANew};
        list->TakeAttachReference();
        created.release(); // from here the reference count owns the list
        return dispatch;
    }

    // The handler to store in the slot after taking ARemove away from it.
    static T Detach(const void *AOwner, const T &ACurrent, const T &ARemove)
    {
        if (TJxEventList *list = LiveList(ACurrent)) {
            auto &handlers = list->FList;
            for (auto it = handlers.begin(); it != handlers.end(); ++it) {
                if (*it == ARemove) {
                    handlers.erase(it);
                    if (handlers.size() >= 2)
                        return ACurrent;
                    T rest = handlers.empty() ? T() : handlers.front();
                    list->ReleaseAttachReference();
                    return rest;
                }
            }
            return ACurrent;
        }
        if (ACurrent == ARemove) {
            // The slot went back to a single handler while a dispatch still
            // holds the list: keep that dispatch from calling the handler.
            if (AOwner) {
                for (TJxEventListBase *base : FindOwned(AOwner, typeid(TList))) {
                    auto *list = static_cast<TJxEventList *>(base);
                    if (list->FList.size() == 1 && list->FList.front() == ARemove) {
                        list->FList.clear();
                        break;
                    }
                }
            }
            return T();
        }
        return ACurrent;
    }

    // The method that, when the event fires, calls every attached handler.
    virtual T GetDispatchEvent() = 0;

protected:
    explicit TJxEventList(const void *AOwner) : TJxEventListBase(AOwner, typeid(TList)) {}

    bool IsAttached(const T &AHandler) const
    {
        for (const T &h : FList)
            if (h == AHandler)
                return true;
        return false;
    }

    // The dispatch loop: calls AProc for each handler still attached, in
    // attach order, until AProc returns false or the list has been emptied.
    // Handlers detached meanwhile are skipped. The list may be freed when the
    // loop ends: a dispatch method must not touch the list after it.
    void ForEachHandler(const std::function<bool(const T &)> &AProc)
    {
        AddRef();
        struct TReleaseGuard {
            TJxEventList *List;
            ~TReleaseGuard() { List->Release(); }
        } guard{this};
        const std::vector<T> snapshot = FList;
        for (const T &handler : snapshot) {
            if (IsAttached(handler)) {
                if (!AProc(handler))
                    break;
            } else if (FList.empty()) {
                break;
            }
        }
    }

private:
    static TJxEventList *LiveList(const T &AHandler)
    {
        if (!AHandler.Assigned() || !AHandler.Data())
            return nullptr;
        return static_cast<TJxEventList *>(FindLive(AHandler.Data(), typeid(TList)));
    }

    std::vector<T> FList;
};
