/*
 * Checks a string list that answers IndexOf and IndexOfName through hash tables, together with the
 * hash table itself. The central rule is that a lookup gives the same index as a linear search for
 * the first match, whatever edits came before. The rebuild counter shows which edits update the
 * tables in place and which force a new build. The remaining tests cover case, separator and
 * duplicate rules, which change what counts as a match.
 */
#include "jxIniFiles.h"

#include "RtlExceptions.h"

#include <gtest/gtest.h>

namespace {

void Fill(TJxHashedStringList &list, int count)
{
    // Line i is always "key<i>=value<i>" at index i, so the expected indexes in the tests can be
    // read off the key numbers.
    for (int i = 0; i < count; ++i)
        list.Add(QStringLiteral("key%1=value%1").arg(i));
}

} // namespace

TEST(HashedStringList, HashOfRotatesAndXorsCodeUnits)
{
    TJxStringHash hash;
    EXPECT_EQ(hash.HashOf(QString()), 0u);
    EXPECT_EQ(hash.HashOf(QStringLiteral("A")), 0x41u);
    EXPECT_EQ(hash.HashOf(QStringLiteral("AB")), (0x41u << 2) ^ 0x42u);
    // Each step rotates the hash left by two bits and xors in the next code unit: 0x41, then 0x104
    // ^ 0x42 = 0x146, then 0x518 ^ 0x43 = 0x55B. In the check below, nine zero units rotate 0xC000
    // by 18 bits, so bits 14 and 15 wrap round to bits 0 and 1, giving 3.
    EXPECT_EQ(hash.HashOf(QStringLiteral("ABC")), 0x55Bu);
    // Bits leaving the top come back at the bottom.
    EXPECT_EQ(hash.HashOf(QChar(0xC000) + QString(9, QChar(0))), 3u);
}

TEST(HashedStringList, StringHashFindsTheFirstItemOfAKey)
{
    TJxStringHash hash(4);
    hash.Add(QStringLiteral("a"), 1);
    hash.Add(QStringLiteral("a"), 2);
    hash.Add(QStringLiteral("b"), 3);
    EXPECT_EQ(hash.ValueOf(QStringLiteral("a")), 1);
    EXPECT_EQ(hash.ValueOf(QStringLiteral("A")), -1); // keys are compared exactly
    // Modify and Remove both act on the first entry of a key. The value 1 becomes 7, and removing
    // that entry uncovers the second one with value 2.
    EXPECT_TRUE(hash.Modify(QStringLiteral("a"), 7));
    EXPECT_EQ(hash.ValueOf(QStringLiteral("a")), 7);
    EXPECT_FALSE(hash.Modify(QStringLiteral("c"), 1));
    hash.Remove(QStringLiteral("a"));
    EXPECT_EQ(hash.ValueOf(QStringLiteral("a")), 2);
    hash.Clear();
    EXPECT_EQ(hash.ValueOf(QStringLiteral("b")), -1);
}

TEST(HashedStringList, DeleteKeepsTheTablesWithoutARebuild)
{
    TJxHashedStringList list;
    Fill(list, 10);
    EXPECT_EQ(list.IndexOf(QStringLiteral("key7=value7")), 7);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("key7")), 7);
    // The count is read after one lookup of each sort, so any build they cause is already in the
    // baseline and only later rebuilds would show.
    const int rebuilds = list.RebuildCount();

    list.Delete(3);
    EXPECT_EQ(list.IndexOf(QStringLiteral("key7=value7")), 6);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("key7")), 6);
    EXPECT_EQ(list.IndexOf(QStringLiteral("key3=value3")), -1);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("key3")), -1);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("key2")), 2);

    // Appends, exchanges, replacements and object changes are kept up to date too.
    list.Add(QStringLiteral("new=1"));
    // After the deletion and the append, index 8 holds key9 and index 9 holds "new". The exchange
    // therefore puts key9 at 0 and key0 at 8, and the replacement at index 4 overwrites key5,
    // which has moved down from 5.
    list.Exchange(0, 8);
    list.SetString(4, QStringLiteral("changed=2"));
    list.SetObject(5, nullptr);
    EXPECT_EQ(list.RebuildCount(), rebuilds);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("new")), 9);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("key0")), 8);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("key9")), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("changed=2")), 4);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("key5")), -1);
    EXPECT_EQ(list.Values(QStringLiteral("changed")), QStringLiteral("2"));
}

TEST(HashedStringList, LookupsAgreeWithALinearSearchAfterAnyEdit)
{
    TJxHashedStringList list;
    TStringList plain;
    // The plain list gets the same edits and serves as the reference. Each of its lines is looked
    // up in the hashed list, so a stale index left by any edit shows up under the name of that
    // step.
    const auto check = [&](const char *step) {
        for (int i = 0; i < plain.Count(); ++i) {
            const QString line = plain[i];
            int expected = -1;
            // The loop stops at the first match, so for equal lines such as "b=2" and "B=2" the
            // lower index is expected.
            for (int j = 0; j < plain.Count() && expected < 0; ++j)
                if (plain[j].compare(line, Qt::CaseInsensitive) == 0)
                    expected = j;
            EXPECT_EQ(list.IndexOf(line), expected) << step << ": " << line.toStdString();
            const QString name = plain.Names(i);
            // A line without a separator, such as "c", has no name to look up.
            if (!name.isEmpty()) {
                EXPECT_EQ(list.IndexOfName(name), plain.IndexOfName(name)) << step << ": " << name.toStdString();
            }
        }
    };
    for (const char *s : {"a=1", "b=2", "a=1", "c", "d=4", "B=2", "e=5"}) {
        list.Add(QString::fromLatin1(s));
        plain.Add(QString::fromLatin1(s));
    }
    check("filled");
    list.Insert(2, QStringLiteral("mid=x"));
    plain.Insert(2, QStringLiteral("mid=x"));
    check("insert in the middle");
    // "d=4" already stands at index 5, so the first match must jump forward to 0, while the first
    // "a=1" moves back from 0 to 3.
    list.SetString(0, QStringLiteral("d=4"));
    plain.SetString(0, QStringLiteral("d=4"));
    check("replace with a later duplicate");
    list.Exchange(1, 6);
    plain.Exchange(1, 6);
    check("exchange");
    list.Delete(0);
    plain.Delete(0);
    check("delete");
    list.Move(5, 1);
    plain.Move(5, 1);
    check("move");
}

TEST(HashedStringList, InsertInTheMiddleRebuildsAndAnswers)
{
    TJxHashedStringList list;
    Fill(list, 5);
    EXPECT_EQ(list.IndexOf(QStringLiteral("key4=value4")), 4);
    const int rebuilds = list.RebuildCount();
    list.Insert(2, QStringLiteral("inserted=1"));
    EXPECT_EQ(list.IndexOf(QStringLiteral("key4=value4")), 5);
    EXPECT_EQ(list.IndexOf(QStringLiteral("inserted=1")), 2);
    // Two lookups after the insert cost one rebuild between them, because the first leaves the
    // tables current for the second.
    EXPECT_EQ(list.RebuildCount(), rebuilds + 1);
}

TEST(HashedStringList, EqualLinesAnswerTheFirstOne)
{
    TJxHashedStringList list;
    Fill(list, 7);
    list.SetString(2, QStringLiteral("same=1"));
    list.SetString(5, QStringLiteral("same=1"));
    EXPECT_EQ(list.IndexOf(QStringLiteral("same=1")), 2);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("same")), 2);
    // Deleting the later twin must not take the entry of the earlier one with it; the lookup goes
    // to -1 only when index 2 is deleted as well.
    list.Delete(5);
    EXPECT_EQ(list.IndexOf(QStringLiteral("same=1")), 2);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("same")), 2);
    list.Delete(2);
    EXPECT_EQ(list.IndexOf(QStringLiteral("same=1")), -1);
}

TEST(HashedStringList, CaseRuleAndSeparator)
{
    TJxHashedStringList list;
    list.Add(QStringLiteral("Černošice=1"));
    list.Add(QStringLiteral("no separator"));
    EXPECT_EQ(list.IndexOf(QStringLiteral("ČERNOŠICE=1")), 0);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("černošice")), 0);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("no separator")), -1);
    // Lookups have already been answered under the old rule, so this and the separator change
    // below must both take effect on existing lines. With a blank as separator, "no separator"
    // gets the name "no".
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf(QStringLiteral("ČERNOŠICE=1")), -1);
    EXPECT_EQ(list.IndexOf(QStringLiteral("Černošice=1")), 0);
    list.SetNameValueSeparator(u' ');
    EXPECT_EQ(list.IndexOfName(QStringLiteral("no")), 1);
}

TEST(HashedStringList, DuplicateRules)
{
    TJxHashedStringList list;
    EXPECT_EQ(list.Duplicates(), TDuplicates::dupAccept);
    list.Add(QStringLiteral("a"));
    list.Add(QStringLiteral("b"));
    list.Add(QStringLiteral("c"));
    EXPECT_EQ(list.Add(QStringLiteral("a")), 3);
    list.Delete(3);

    list.SetDuplicates(TDuplicates::dupError);
    // Duplicates follow the list's case rule, so "A" collides with the stored "a".
    EXPECT_THROW(list.Add(QStringLiteral("A")), EListError);
    EXPECT_THROW(list.Insert(0, QStringLiteral("c")), EListError);
    EXPECT_THROW(list.SetString(0, QStringLiteral("b")), EListError);
    list.SetString(1, QStringLiteral("b")); // the same line at its own index is no duplicate
    EXPECT_EQ(list.Count(), 3);

    list.SetDuplicates(TDuplicates::dupIgnore);
    // The line is not added again; the result is the index of the one already there.
    EXPECT_EQ(list.Add(QStringLiteral("b")), 1);
    list.Insert(0, QStringLiteral("c")); // moves the existing line instead
    EXPECT_EQ(list.ToQStringList(), QStringList({"c", "a", "b"}));
    // The existing "a" moves from index 1 to 2 and "b" slides down to 1. Nothing is overwritten,
    // so the list still has three lines.
    list.SetString(2, QStringLiteral("a"));
    EXPECT_EQ(list.ToQStringList(), QStringList({"c", "b", "a"}));
    EXPECT_EQ(list.IndexOf(QStringLiteral("a")), 2);
}

TEST(HashedStringList, SortKeepsTheOrder)
{
    TJxHashedStringList list;
    list.Add(QStringLiteral("b"));
    list.Add(QStringLiteral("a"));
    list.Sort();
    EXPECT_EQ(list.ToQStringList(), QStringList({"b", "a"}));
    EXPECT_FALSE(list.Sorted());
}

TEST(HashedStringList, ClearAndOutOfRangeIndexes)
{
    TJxHashedStringList list;
    Fill(list, 3);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("key1")), 1);
    list.Clear();
    EXPECT_EQ(list.IndexOfName(QStringLiteral("key1")), -1);
    list.Add(QStringLiteral("x=1"));
    EXPECT_EQ(list.IndexOfName(QStringLiteral("x")), 0);
    EXPECT_THROW(list.Delete(5), EListError);
    EXPECT_THROW(list.Exchange(0, 5), EListError);
    // The two rejected edits must leave both the lines and the tables as they were.
    EXPECT_EQ(list.IndexOfName(QStringLiteral("x")), 0);
}
