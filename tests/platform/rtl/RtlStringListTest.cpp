/*
 * Takes a string list through name=value access, sorted adding with each duplicate rule, change
 * notification and ownership of attached objects. Within a test each step builds on the content
 * and mode left by the one before, so the order of the calls matters. A derived list overrides
 * some virtual methods to show that the list's own operations reach them.
 */
#include "RtlExceptions.h"
#include "RtlStringList.h"

#include <gtest/gtest.h>

TEST(RtlStringList, NameValueAccess)
{
    TStringList l;
    // CR LF, a lone LF and a lone CR each end a line, which makes four lines. Only the first "="
    // splits a line, so c has the value "x=y".
    l.SetText(QStringLiteral("a=1\r\nB=2\nplain\rc=x=y"));
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Values(QStringLiteral("b")), QStringLiteral("2")); // case-insensitive by default
    EXPECT_EQ(l.Values(QStringLiteral("c")), QStringLiteral("x=y"));
    EXPECT_EQ(l.IndexOfName(QStringLiteral("plain")), -1);
    EXPECT_EQ(l.Names(2), QString());
    l.SetValue(QStringLiteral("a"), QStringLiteral("9"));
    EXPECT_EQ(l.Get(0), QStringLiteral("a=9"));
    // An empty value removes the whole line, whereas setting an unknown name appends one.
    l.SetValue(QStringLiteral("a"), QString());
    EXPECT_EQ(l.IndexOfName(QStringLiteral("a")), -1);
    l.SetValue(QStringLiteral("new"), QStringLiteral("v"));
    // Whatever line ends came in, Text writes CR LF after each line, the last one included.
    EXPECT_EQ(l.Text(), QStringLiteral("B=2\r\nplain\r\nc=x=y\r\nnew=v\r\n"));
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOfName(QStringLiteral("b")), -1);
}

TEST(RtlStringList, SortedDuplicates)
{
    TStringList l;
    l.SetSorted(true);
    l.Add(QStringLiteral("b"));
    l.Add(QStringLiteral("a"));
    EXPECT_EQ(l.Add(QStringLiteral("B")), 1); // ignored by default: the existing index
    EXPECT_EQ(l.Count(), 2);
    l.SetDuplicates(TDuplicates::dupError);
    try {
        l.Add(QStringLiteral("a"));
        FAIL();
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("String list does not allow duplicates"));
    }
    l.SetDuplicates(TDuplicates::dupAccept);
    l.Add(QStringLiteral("a"));
    EXPECT_EQ(l.ToQStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")}));
    // Sorting decides the positions, so inserting at a chosen index is refused.
    EXPECT_THROW(l.Insert(0, QStringLiteral("z")), EListError);
    // The list holds three lines, so index 3 is one past the end.
    EXPECT_THROW(l.Get(3), EListError);
}

namespace {
// A list that answers IndexOf itself and counts the hooks it sees.
class SpyList : public TStringList {
public:
    int inserts = 0, changes = 0;
    int IndexOf(const QString &) const override { return 42; }

protected:
    // Add and Insert both arrive here, which is why two calls count as two inserts.
    void InsertItem(int index, const QString &s, TObjectPtr obj) override
    {
        ++inserts;
        TStringList::InsertItem(index, s, obj);
    }
    // Counts only while no update is open, so that the count can be compared with the OnChange
    // calls.
    void Changed() override
    {
        TStringList::Changed();
        if (UpdateCount() == 0)
            ++changes;
    }
};
} // namespace

TEST(RtlStringList, HooksAreVirtualAndUpdatesBatchChanges)
{
    SpyList l;
    int notified = 0;
    l.OnChange = [&](TStringList *) { ++notified; };
    l.Add(QStringLiteral("x"));
    l.Insert(0, QStringLiteral("y"));
    EXPECT_EQ(l.inserts, 2);
    EXPECT_EQ(l.IndexOf(QStringLiteral("anything")), 42);
    l.BeginUpdate();
    l.Add(QStringLiteral("1"));
    l.Add(QStringLiteral("2"));
    l.Delete(0);
    l.EndUpdate();
    EXPECT_EQ(notified, 3); // two single changes, one for the batch
    EXPECT_EQ(l.changes, 3);
}

TEST(RtlStringList, OwnedObjectsAreFreed)
{
    int destroyed = 0;
    {
        // With true the list owns the attached objects and frees them.
        TStringList l(true);
        for (int i = 0; i < 3; ++i) {
            auto *o = new QObject;
            QObject::connect(o, &QObject::destroyed, [&] { ++destroyed; });
            l.AddObject(QString::number(i), o);
        }
        // Moving must carry the object along without freeing it; the order is then "1", "2", "0".
        l.Move(0, 2);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(l.Get(2), QStringLiteral("0"));
        // Frees the object of "1"; the other two follow when the list goes out of scope, 1 + 2 =
        // 3.
        l.Delete(0);
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 3);
}
