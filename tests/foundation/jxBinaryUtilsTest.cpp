/*
 * Pins down how the reference-counted byte buffers behave, with positions counted from 1 and an
 * empty handle standing for nil. Whether Delete and Append change a buffer or answer with another
 * depends on how many handles hold it, so the tests set up that number before each call and then
 * compare both bytes and pointers. The helpers supply a fresh six-byte buffer, make nil comparable
 * as text and turn a raised exception into its message, which lets case tables be checked row by
 * row. The constant cache test works on state shared by the whole process, so its register and
 * unregister calls must stay balanced and in order.
 */
#include "jxBinaryUtils.h"

#include "RtlExceptions.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <functional>
#include <typeinfo>

#include <gtest/gtest.h>

namespace {

// Every call builds a new buffer whose only holder is the returned handle; tests that depend on
// sole or shared ownership call it again for each case.
IjxBinaryString Abcdef()
{
    return TjxBinaryManager::FromString(QByteArray("ABCDEF"));
}

// The marker keeps nil apart from an empty buffer, which gives an empty array.
QByteArray BytesOf(const IjxBinaryString &s)
{
    return s ? s->GetBytes() : QByteArray("<nil>");
}

// Runs `op` and returns the message of the Exception it raises; "" when it
// raises nothing. `listError` tells whether it was an EListError.
QString RaisedMessage(const std::function<void()> &op, bool *listError = nullptr)
{
    // The first matching handler wins, so the more specific EListError has to be tried before
    // Exception. Anything else passes through to the test. When nothing is raised listError keeps
    // its old value, so callers preset it to the opposite of what they expect.
    try {
        op();
    } catch (const EListError &e) {
        if (listError)
            *listError = true;
        return e.Message();
    } catch (const Exception &e) {
        if (listError)
            *listError = false;
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(JxBinaryUtils, PositionsOutsideTheBufferRaiseAndTouchNothing)
{
    IjxBinaryString s = Abcdef();
    // Both GetByteAddress overloads are covered, the const one through std::as_const, and both
    // element types that IsOneOf accepts.
    const std::function<void(int)> ops[] = {
        [&](int p) { s->GetByte(p); },
        [&](int p) { s->SetByte(p, 'x'); },
        [&](int p) { s->GetByteAddress(p); },
        [&](int p) { std::as_const(*s).GetByteAddress(p); },
        [&](int p) { s->IsChar(p, 'A'); },
        [&](int p) { s->IsByte(p, 0x41); },
        [&](int p) { s->IsOneOf(p, {'A', 'B'}); },
        [&](int p) { s->IsOneOf(p, {quint8(0x41)}); },
    };
    // With six bytes the valid positions are 1 to 6, so 0 and 7 are the nearest misses. INT_MIN
    // and INT_MAX would expose a check whose own arithmetic overflows, such as subtracting 1 from
    // the position first.
    for (int position : {0, -1, 7, INT_MIN, INT_MAX}) {
        for (const auto &op : ops) {
            bool listError = false;
            EXPECT_EQ(RaisedMessage([&] { op(position); }, &listError), QStringLiteral("Invalid data index"))
                << "position " << position;
            EXPECT_TRUE(listError);
        }
    }
    // SetByte was among the calls, so this shows that the position is checked before the write.
    EXPECT_EQ(s->GetBytes(), QByteArray("ABCDEF"));

    // With no bytes even position 1 is out of range.
    IjxBinaryString empty = TjxBinaryManager::FromBytes(QByteArray());
    EXPECT_EQ(RaisedMessage([&] { empty->GetByte(1); }), QStringLiteral("Invalid data index"));
}

TEST(JxBinaryUtils, ByteAccessAndCharacterTests)
{
    IjxBinaryString s = Abcdef();
    EXPECT_EQ(s->GetByte(1), 'A');
    EXPECT_EQ(s->GetByte(6), 'F');
    EXPECT_EQ(*s->GetByteAddress(3), 'C');
    EXPECT_TRUE(s->IsChar(2, 'B'));
    EXPECT_FALSE(s->IsChar(2, 'b'));
    EXPECT_TRUE(s->IsByte(6, 0x46));
    // A match at any place in the list counts: position 4 holds 'D', the second entry.
    EXPECT_TRUE(s->IsOneOf(4, {'x', 'D'}));
    EXPECT_FALSE(s->IsOneOf(4, {'x', 'd'}));
    EXPECT_TRUE(s->IsOneOf(5, {quint8(1), quint8('E')}));
    // The highest byte value must come back as 255; read through a signed char it would be -1 and
    // the comparison would fail.
    s->SetByte(1, 0xFF);
    EXPECT_EQ(s->GetByte(1), 0xFF);
    EXPECT_TRUE(s->IsByte(1, 0xFF));
}

TEST(JxBinaryUtils, Pos)
{
    // The repeats make partial and multiple matches possible. "cab" stands at 3 and at 6 and the
    // lower position is returned; "cabx" matches three bytes at both places and still gives 0.
    // "abcabcabc" is one byte longer than the buffer, so the search must not read past the end.
    IjxBinaryString s = TjxBinaryManager::FromString(QByteArray("abcabcab"));
    struct Case {
        const char *pattern;
        int expected;
    } cases[] = {
        {"abc", 1}, {"cab", 3}, {"b", 2}, {"cabx", 0}, {"abcabcab", 1}, {"abcabcabc", 0}, {"ABC", 0},
    };
    for (const Case &c : cases) {
        // The byte array and buffer overloads have to agree on each pattern.
        EXPECT_EQ(s->Pos(QByteArray(c.pattern)), c.expected) << c.pattern;
        EXPECT_EQ(s->Pos(TjxBinaryManager::FromString(QByteArray(c.pattern))), c.expected) << c.pattern;
    }
    EXPECT_EQ(s->Pos(s), 1);

    // An empty buffer or pattern raises.
    IjxBinaryString empty = TjxBinaryManager::FromBytes(QByteArray());
    EXPECT_EQ(RaisedMessage([&] { s->Pos(QByteArray()); }), QStringLiteral("Invalid data index"));
    EXPECT_EQ(RaisedMessage([&] { s->Pos(IjxBinaryString()); }), QStringLiteral("Invalid data index"));
    EXPECT_EQ(RaisedMessage([&] { empty->Pos(QByteArray("a")); }), QStringLiteral("Invalid data index"));
}

TEST(JxBinaryUtils, CopyRanges)
{
    IjxBinaryString s = Abcdef();
    // A start below 1 is moved to 1 and the count is kept, so (-5, 2) gives two bytes, "AB". A
    // count past the end is cut: (3, INT_MAX) yields the four bytes left, and adding start and
    // count there would overflow an int. A start after the last byte or a count below 1 gives nil.
    struct Case {
        int start, count;
        const char *expected; // nullptr: nil
    } cases[] = {
        {2, 3, "BCD"},   {3, INT_MAX, "CDEF"}, {6, 10, "F"},  {-5, 2, "AB"}, {INT_MIN, 1, "A"},
        {7, 1, nullptr}, {8, INT_MAX, nullptr}, {2, 0, nullptr}, {2, -1, nullptr},
    };
    for (const Case &c : cases) {
        IjxBinaryString r = s->Copy(c.start, c.count);
        if (!c.expected) {
            EXPECT_FALSE(r) << c.start << "," << c.count;
        } else {
            ASSERT_TRUE(r) << c.start << "," << c.count;
            EXPECT_EQ(r->GetBytes(), QByteArray(c.expected));
            EXPECT_NE(r.get(), s.get());
        }
    }
    // The whole range is the buffer itself.
    EXPECT_EQ(s->Copy(1, 6).get(), s.get());
    // Start 0 moves to 1 and the count is cut to 6, which again covers everything, so no copy is
    // made.
    EXPECT_EQ(s->Copy(0, INT_MAX).get(), s.get());
    EXPECT_EQ(s->Copy(1, 100).get(), s.get());
    EXPECT_EQ(s->GetBytes(), QByteArray("ABCDEF"));
}

TEST(JxBinaryUtils, DeleteOnSharedBufferLeavesItAlone)
{
    // A start of 0 uses up part of the count here, unlike in Copy: (0, 2) covers positions 0 and
    // 1, so just 'A' goes and "BCDEF" remains. Removing all six bytes gives nil, and a start past
    // the end hands back the same buffer.
    struct Case {
        int start, count;
        const char *expected; // nullptr: nil
        bool same;            // the result is the buffer itself
    } cases[] = {
        {2, 3, "AEF", false},  {1, 2, "CDEF", false}, {5, 10, "ABCD", false}, {8, 1, "ABCDEF", true},
        {7, 1, "ABCDEF", true}, {1, 6, nullptr, false}, {6, 1, "ABCDE", false}, {0, 2, "BCDEF", false},
    };
    for (const Case &c : cases) {
        IjxBinaryString s = Abcdef();
        // This second handle is what makes the buffer shared; without it Delete would take the
        // in-place path tested below.
        IjxBinaryString other = s;
        IjxBinaryString r = s->Delete(c.start, c.count);
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        EXPECT_EQ(BytesOf(r), c.expected ? QByteArray(c.expected) : QByteArray("<nil>"));
        // The check for nil comes first so that the (1, 6) row compares as false instead of
        // matching a pointer.
        EXPECT_EQ(r && r.get() == s.get(), c.same);
        EXPECT_EQ(other->GetBytes(), QByteArray("ABCDEF"));
    }
}

TEST(JxBinaryUtils, DeleteOnSoleBufferChangesItInPlace)
{
    // The rules differ from the shared case: deleting everything leaves an empty buffer rather
    // than nil, and a start outside 1 to 6 raises rather than being adjusted or ignored. A count
    // of zero or less changes nothing whatever the start, so (9, 0) passes while (8, 1) raises.
    // Counts past the end are cut, as (2, INT_MAX) leaving "A" shows.
    struct Case {
        int start, count;
        const char *expected; // nullptr: raises
    } cases[] = {
        {2, 3, "AEF"},  {1, 2, "CDEF"},   {1, 6, ""},          {1, 100, ""},      {5, 10, "ABCD"},
        {6, 1, "ABCDE"}, {3, 0, "ABCDEF"}, {3, -4, "ABCDEF"}, {9, 0, "ABCDEF"},  {2, INT_MAX, "A"},
        {8, 1, nullptr}, {7, 1, nullptr},  {0, 2, nullptr},    {-3, 10, nullptr},
    };
    for (const Case &c : cases) {
        IjxBinaryString s = Abcdef();
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        if (!c.expected) {
            // Preset to true, so that false can come only from the handler for other exceptions.
            bool listError = true;
            EXPECT_EQ(RaisedMessage([&] { s->Delete(c.start, c.count); }, &listError),
                      QStringLiteral("Invalid data index"));
            EXPECT_FALSE(listError); // the plain exception
            EXPECT_EQ(s->GetBytes(), QByteArray("ABCDEF"));
            continue;
        }
        IjxBinaryString r = s->Delete(c.start, c.count);
        EXPECT_EQ(r.get(), s.get());
        EXPECT_EQ(s->GetBytes(), QByteArray(c.expected));
        EXPECT_EQ(s->GetSize(), int(qstrlen(c.expected)));
    }
}

TEST(JxBinaryUtils, AppendGrowsSoleBufferAndClonesSharedOne)
{
    IjxBinaryString s = TjxBinaryManager::FromString(QByteArray("ab"));
    // The nil and the empty part add nothing, so "ab" grows by "cd" and "e" alone.
    IjxBinaryString r = s->Append({TjxBinaryManager::FromString(QByteArray("cd")), IjxBinaryString(),
                                   TjxBinaryManager::FromBytes(QByteArray()), TjxBinaryManager::FromString(QByteArray("e"))});
    EXPECT_EQ(r.get(), s.get());
    EXPECT_EQ(s->GetBytes(), QByteArray("abcde"));

    IjxBinaryString other = s;
    // By now s, r and other hold the same buffer, so growing it in place would change what the
    // others see.
    IjxBinaryString r2 = s->Append({TjxBinaryManager::FromString(QByteArray("f"))});
    EXPECT_NE(r2.get(), s.get());
    EXPECT_EQ(r2->GetBytes(), QByteArray("abcdef"));
    EXPECT_EQ(s->GetBytes(), QByteArray("abcde"));

    // Appending a buffer to itself (the part holds it too, so it is shared).
    IjxBinaryString x = TjxBinaryManager::FromString(QByteArray("xy"));
    // The list holds two more handles to x. The result is the original bytes followed by each
    // part, "xy" three times, and x must not grow while it is being read as a part.
    IjxBinaryString doubled = x->Append({x, x});
    EXPECT_EQ(doubled->GetBytes(), QByteArray("xyxyxy"));
    EXPECT_EQ(x->GetBytes(), QByteArray("xy"));
}

TEST(JxBinaryUtils, JoinAndEnsureUnique)
{
    IjxBinaryString a = TjxBinaryManager::FromString(QByteArray("a"));
    IjxBinaryString b = TjxBinaryManager::FromString(QByteArray("b"));
    // A single part is returned as it is, which also means that a single nil gives nil. An empty
    // list differs: it gives a real buffer of size 0.
    EXPECT_EQ(TjxBinaryManager::Join({a}).get(), a.get());
    EXPECT_FALSE(TjxBinaryManager::Join({IjxBinaryString()}));
    IjxBinaryString none = TjxBinaryManager::Join({});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetSize(), 0);
    // The nil part is skipped, and the first part is not extended to hold the result.
    IjxBinaryString ab = TjxBinaryManager::Join({a, IjxBinaryString(), b});
    EXPECT_EQ(ab->GetBytes(), QByteArray("ab"));
    EXPECT_NE(ab.get(), a.get());
    EXPECT_EQ(a->GetBytes(), QByteArray("a"));

    // EnsureUnique: a sole holder keeps its buffer, a sharing one gets a clone.
    TjxBinaryString *before = a.get();
    // The lists passed to Join are gone, so a is the sole holder. The old address is kept as a raw
    // pointer because another handle would itself make the buffer shared.
    TjxBinaryManager::EnsureUnique(a);
    EXPECT_EQ(a.get(), before);
    IjxBinaryString keeper = a;
    TjxBinaryManager::EnsureUnique(a);
    EXPECT_NE(a.get(), keeper.get());
    EXPECT_EQ(a->GetBytes(), QByteArray("a"));
    // The write reaches just the clone that a now refers to; keeper still has the old bytes.
    a->SetByte(1, 'z');
    EXPECT_EQ(keeper->GetBytes(), QByteArray("a"));
    IjxBinaryString nil;
    TjxBinaryManager::EnsureUnique(nil);
    EXPECT_FALSE(nil);
}

TEST(JxBinaryUtils, SetByteAndSetSizeChangeEveryHoldersBuffer)
{
    IjxBinaryString s = Abcdef();
    IjxBinaryString other = s;
    // Unlike Append and Delete, these two calls do not look at the number of holders. Code that
    // must not disturb others calls EnsureUnique first.
    s->SetByte(1, 'a');
    EXPECT_EQ(other->GetBytes(), QByteArray("aBCDEF"));
    s->SetSize(3);
    EXPECT_EQ(other->GetBytes(), QByteArray("aBC"));
    s->SetSize(5);
    EXPECT_EQ(other->GetSize(), 5);
    // Growing from 3 to 5 fills the new bytes with zeros. The explicit length is needed because
    // the array would otherwise end at the first zero.
    EXPECT_EQ(other->GetBytes(), QByteArray("aBC\0\0", 5));
    EXPECT_THROW(s->SetSize(-1), ERangeError);
    EXPECT_EQ(s->GetSize(), 5);
}

TEST(JxBinaryUtils, BytesAreSharedNotCopied)
{
    QByteArray data("payload");
    // constData does not detach, so the address can be compared to prove that no bytes were
    // copied.
    const char *raw = data.constData();
    IjxBinaryString s = TjxBinaryManager::FromBytes(data);
    EXPECT_EQ(s->GetBytes().constData(), raw);
    EXPECT_EQ(std::as_const(*s).GetBytes().constData(), raw);
    // Writing the buffer leaves the caller's array alone.
    s->SetByte(1, 'P');
    EXPECT_EQ(data, QByteArray("payload"));
    EXPECT_EQ(s->GetBytes(), QByteArray("Payload"));

    // Clone is a copy of its own.
    IjxBinaryString c = s->Clone();
    EXPECT_NE(c.get(), s.get());
    c->SetByte(1, 'Q');
    EXPECT_EQ(s->GetBytes(), QByteArray("Payload"));
    // Cloning an empty buffer gives another empty buffer, not nil.
    EXPECT_EQ(TjxBinaryManager::FromBytes(QByteArray())->Clone()->GetSize(), 0);
}

TEST(JxBinaryUtils, FromStream)
{
    QBuffer buffer;
    buffer.setData(QByteArray("buffered"));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Moved off the start on purpose: reading from the current position would give just "ered".
    buffer.seek(4);
    IjxBinaryString b = TjxBinaryManager::FromStream(&buffer);
    EXPECT_EQ(b->GetBytes(), QByteArray("buffered"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("data.bin")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The length is passed because the data begins with a zero byte.
    file.write(QByteArray("\x00\x01\xff file", 8));
    // The file stands at its end; the whole stream is read from position 0.
    IjxBinaryString f = TjxBinaryManager::FromStream(&file);
    EXPECT_EQ(f->GetBytes(), QByteArray("\x00\x01\xff file", 8));
}

TEST(JxBinaryUtils, TextConversionsUseCodePage1250)
{
    const QString czech = QStringLiteral("Příliš žluťoučký kůň");
    IjxBinaryString s = TjxBinaryManager::FromString(czech);
    // Each of the 20 characters becomes one byte, for example 'ř' becomes F8.
    EXPECT_EQ(s->GetBytes(), QByteArray::fromHex("50f8ed6c699a209e6c759d6f75e86bfd206bf9f2"));
    EXPECT_EQ(s->ToString(), czech);
    EXPECT_EQ(TjxBinaryManager::FromString("říše")->ToString(), QStringLiteral("říše"));
    // 8-bit text keeps its bytes.
    EXPECT_EQ(TjxBinaryManager::FromString(QByteArray("\xf8\x80", 2))->GetBytes(), QByteArray("\xf8\x80", 2));

    // Only the ASCII letters change case.
    IjxBinaryString riseUpper = TjxBinaryManager::FromString(QStringLiteral("říše"))->UpperCase();
    EXPECT_EQ(riseUpper->ToString(), QStringLiteral("říšE"));
    // The signs @, [, ` and { sit directly beside the ASCII letter ranges, so a range check that
    // is off by one would change them.
    IjxBinaryString mixed = TjxBinaryManager::FromString(QStringLiteral("ŘÍŠE Ab@[`{z"));
    EXPECT_EQ(mixed->LowerCase()->ToString(), QStringLiteral("ŘÍŠe ab@[`{z"));
    EXPECT_EQ(mixed->UpperCase()->ToString(), QStringLiteral("ŘÍŠE AB@[`{Z"));
    EXPECT_NE(mixed->UpperCase().get(), mixed.get());
}

TEST(JxBinaryUtils, IsEqual)
{
    IjxBinaryString s = Abcdef();
    EXPECT_TRUE(s->IsEqual(Abcdef()));
    EXPECT_TRUE(s->IsEqual(QByteArray("ABCDEF")));
    EXPECT_FALSE(s->IsEqual(QByteArray("ABCDEf")));
    EXPECT_FALSE(s->IsEqual(QByteArray("ABCDE")));
    EXPECT_FALSE(s->IsEqual(IjxBinaryString()));
    IjxBinaryString empty = TjxBinaryManager::FromBytes(QByteArray());
    // Nil counts as equal to an empty buffer, but not to one with content.
    EXPECT_TRUE(empty->IsEqual(IjxBinaryString()));
    EXPECT_TRUE(empty->IsEqual(QByteArray()));
    EXPECT_TRUE(empty->IsEqual(TjxBinaryManager::Join({})));
}

TEST(JxBinaryUtils, ConstantsLiveWhileAClientIsRegistered)
{
    // The variable's address alone identifies the client; its value is not used.
    int client = 0;
    TjxConstantManager::RegisterClient(&client);
    IjxBinaryString first = TjxConstantManager::GetString(QStringLiteral("x"));
    IjxBinaryString second = TjxConstantManager::GetString(QStringLiteral("x"));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_NE(TjxConstantManager::GetString(QStringLiteral("X")).get(), first.get()); // case counts
    EXPECT_EQ(TjxConstantManager::GetString(QStringLiteral("ř"))->GetBytes(), QByteArray("\xf8"));

    // A second client leaving keeps the cache.
    int other = 0;
    TjxConstantManager::RegisterClient(&other);
    TjxConstantManager::UnRegisterClient(&other);
    EXPECT_EQ(TjxConstantManager::GetString(QStringLiteral("x")).get(), first.get());

    // The last client leaving empties it.
    TjxConstantManager::UnRegisterClient(&client);
    TjxConstantManager::RegisterClient(&client);
    IjxBinaryString third = TjxConstantManager::GetString(QStringLiteral("x"));
    // Comparing addresses is valid because first still holds the old buffer, so its memory cannot
    // have been reused for the new one.
    EXPECT_NE(third.get(), first.get());
    EXPECT_EQ(third->GetBytes(), QByteArray("x"));
    TjxConstantManager::UnRegisterClient(&client);
    // Unregistering an unknown client does nothing.
    TjxConstantManager::UnRegisterClient(&client);
    // Emptying the cache drops the cache's own handle only; a string handed out earlier stays
    // usable.
    EXPECT_EQ(first->GetBytes(), QByteArray("x"));
}
