/*
 * Exercises a keyed dictionary shared between threads, using real threads where its lock matters.
 * Where a test must show that an exception released the lock, it adds a key from a second thread,
 * whose join would never return if the lock were still held. Callbacks given to the dictionary may
 * call the same dictionary again from the same thread, so re-entry is covered as well as
 * exclusion. Each test builds its own dictionary and depends on nothing another test left behind.
 */
#include "jxClassesThreads.h"

#include <QHash>
#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace {

using TStrIntDict = TjxThreadObjectDictionary<QString, int>;

TEST(JxThreadObjectDictionary, GetOrCreateRunsFactoryOnceUnderContention)
{
    TjxThreadObjectDictionary<QString, std::shared_ptr<int>> dict;
    std::atomic<int> factoryCalls{0};
    constexpr int kThreads = 8;
    // Releases all eight threads together, so their calls for the same key overlap instead of
    // running one after another.
    std::barrier start(kThreads);
    // Sized before the threads start and never resized; each thread writes only its own element,
    // so no lock is needed.
    std::vector<std::shared_ptr<int>> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            got[i] = dict.GetOrCreate(QStringLiteral("k"), [&](const QString &key, std::shared_ptr<int> &value, void *ctx) {
                EXPECT_EQ(key, QStringLiteral("k"));
                EXPECT_EQ(ctx, nullptr);
                ++factoryCalls;
                // Keeps the factory running while the other threads arrive, so that a second
                // factory call would show up in the counter.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                value = std::make_shared<int>(i);
            });
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(factoryCalls.load(), 1);
    EXPECT_EQ(dict.Count(), 1);
    // Shared pointers compare by address, so this proves that each thread got the same object, not
    // just an equal number.
    for (const auto &v : got)
        EXPECT_EQ(v, got[0]);
}

TEST(JxThreadObjectDictionary, GetOrCreateReportsWhetherTheKeyWasPresent)
{
    TStrIntDict dict;
    int calls = 0;
    auto factory = [&](const QString &, int &value, void *) {
        ++calls;
        value = 5;
    };
    int value = -1;
    EXPECT_FALSE(dict.GetOrCreate(QStringLiteral("a"), value, factory));
    EXPECT_EQ(value, 5);
    // Reset so that the 5 read below must come from the stored entry; the factory count stays at
    // 1.
    value = -1;
    EXPECT_TRUE(dict.GetOrCreate(QStringLiteral("a"), value, factory));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(calls, 1);
}

TEST(JxThreadObjectDictionary, FactoryThatRaisesAddsNothing)
{
    TStrIntDict dict;
    EXPECT_THROW(dict.GetOrCreate(QStringLiteral("a"), [](const QString &, int &, void *) {
        throw EConvertError(QStringLiteral("no"));
    }),
                 EConvertError);
    EXPECT_FALSE(dict.Contains(QStringLiteral("a")));
    // A second try with a working factory succeeds, so the failed one left neither a default entry
    // nor a blocked key.
    EXPECT_EQ(dict.GetOrCreate(QStringLiteral("a"), [](const QString &, int &v, void *) { v = 1; }), 1);
}

TEST(JxThreadObjectDictionary, DuplicateAddRaisesAndDictionaryStaysUsable)
{
    TStrIntDict dict;
    EXPECT_EQ(dict.Add(QStringLiteral("a"), 1), 1);
    EXPECT_EQ(dict.Add(QStringLiteral("b"), 2), 2);
    EXPECT_THROW(dict.Add(QStringLiteral("a"), 3), EListError);

    int v = 0;
    EXPECT_TRUE(dict.TryGetValue(QStringLiteral("a"), v));
    // Still the first value: the rejected 3 did not overwrite it.
    EXPECT_EQ(v, 1);
    EXPECT_EQ(dict.Count(), 2);
    // The lock was left: another thread can use the dictionary.
    std::thread([&] { EXPECT_EQ(dict.Add(QStringLiteral("c"), 3), 3); }).join();
    EXPECT_TRUE(dict.Contains(QStringLiteral("c")));
}

TEST(JxThreadObjectDictionary, KeysCompareWithCase)
{
    TStrIntDict dict;
    dict.Add(QStringLiteral("bd4.demand"), 1);
    EXPECT_TRUE(dict.Contains(QStringLiteral("bd4.demand")));
    EXPECT_FALSE(dict.Contains(QStringLiteral("BD4.demand")));
}

TEST(JxThreadObjectDictionary, TryGetValueAndRemove)
{
    TStrIntDict dict;
    dict.Add(QStringLiteral("a"), 7);
    int v = 99;
    EXPECT_FALSE(dict.TryGetValue(QStringLiteral("x"), v));
    // A miss overwrites the output with 0; the 99 does not survive.
    EXPECT_EQ(v, 0);
    dict.Remove(QStringLiteral("x")); // absent: nothing happens
    EXPECT_EQ(dict.Count(), 1);
    dict.Remove(QStringLiteral("a"));
    EXPECT_EQ(dict.Count(), 0);
    EXPECT_FALSE(dict.TryGetValue(QStringLiteral("a"), v));
}

TEST(JxThreadObjectDictionary, CallbacksMayReenter)
{
    TStrIntDict dict;
    dict.Add(QStringLiteral("a"), 1);
    dict.Add(QStringLiteral("b"), 2);

    int seenCount = -1;
    int ctxValue = 0;
    dict.SafeAccess(
        [&](TStrIntDict::TDictionary &inner, void *ctx) {
            // Called by the thread already inside SafeAccess. It sees 2 entries because "c" is
            // added only afterwards.
            seenCount = dict.Count();
            *static_cast<int *>(ctx) = 11;
            inner[QStringLiteral("c")] = 3;
        },
        &ctxValue);
    EXPECT_EQ(seenCount, 2);
    EXPECT_EQ(ctxValue, 11);
    EXPECT_EQ(dict.Count(), 3);

    std::set<QString> keys;
    int sum = 0;
    dict.SafeEnum([&](const TStrIntDict::TPair &pair, void *) {
        keys.insert(pair.first);
        sum += pair.second;
        EXPECT_TRUE(dict.Contains(pair.first));
    });
    EXPECT_EQ(keys, (std::set<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // 1 + 2 + 3: the entry written directly into the inner dictionary is enumerated like the added
    // ones.
    EXPECT_EQ(sum, 6);
}

TEST(JxThreadObjectDictionary, ExceptionInCallbackLeavesNoLockHeld)
{
    TStrIntDict dict;
    dict.Add(QStringLiteral("a"), 1);
    EXPECT_THROW(dict.SafeAccess([](TStrIntDict::TDictionary &, void *) { throw EListError(QStringLiteral("x")); }),
                 EListError);
    EXPECT_THROW(dict.SafeEnum([](const TStrIntDict::TPair &, void *) { throw EListError(QStringLiteral("x")); }),
                 EListError);
    std::thread([&] { EXPECT_EQ(dict.Add(QStringLiteral("b"), 2), 2); }).join();
}

TEST(JxThreadObjectDictionary, ChangeDuringEnumerationRaises)
{
    TStrIntDict dict;
    for (int i = 0; i < 10; ++i)
        dict.Add(QString::number(i), i);
    // The first callback removes its own key and the enumeration then raises before a second one
    // can run, hence 10 - 1 = 9 entries.
    EXPECT_THROW(dict.SafeEnum([&](const TStrIntDict::TPair &pair, void *) { dict.Remove(pair.first); }),
                 EListError);
    EXPECT_EQ(dict.Count(), 9);
    std::thread([&] { dict.Add(QStringLiteral("x"), 1); }).join();
}

TEST(JxThreadObjectDictionary, LockListHandsOutTheDictionaryUntilUnlocked)
{
    TStrIntDict dict;
    dict.Add(QStringLiteral("n"), 1);
    std::atomic<bool> otherDone{false};
    // Declared outside the block so that the join comes after UnLockList. Joining while the lock
    // is held would wait forever, as the other thread is itself waiting for that lock.
    std::thread other;
    {
        auto &inner = dict.LockList();
        other = std::thread([&] {
            dict.Add(QStringLiteral("m"), 2); // waits for UnLockList
            otherDone = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(otherDone.load());
        // 1 + 1 = 2, written through the reference while the lock is held and read back by
        // TryGetValue after the join.
        inner[QStringLiteral("n")] = inner.at(QStringLiteral("n")) + 1;
        EXPECT_EQ(dict.Count(), 1); // re-entrant for the holder
        dict.UnLockList();
    }
    other.join();
    int v = 0;
    EXPECT_TRUE(dict.TryGetValue(QStringLiteral("n"), v));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(dict.Count(), 2);
}

// Hash and equality objects replace the default key comparison.
struct TCaseInsensitiveHash {
    // Keys that compare equal must hash alike, so the case is folded before hashing; otherwise
    // "Offer" and "OFFER" could miss each other.
    size_t operator()(const QString &s) const { return qHash(s.toCaseFolded()); }
};
struct TCaseInsensitiveEqual {
    bool operator()(const QString &a, const QString &b) const { return a.compare(b, Qt::CaseInsensitive) == 0; }
};

TEST(JxThreadObjectDictionary, CustomComparer)
{
    TjxThreadObjectDictionary<QString, int, TCaseInsensitiveHash, TCaseInsensitiveEqual> dict(16);
    dict.Add(QStringLiteral("Offer"), 1);
    EXPECT_TRUE(dict.Contains(QStringLiteral("OFFER")));
    EXPECT_THROW(dict.Add(QStringLiteral("offer"), 2), EListError);
}

} // namespace
