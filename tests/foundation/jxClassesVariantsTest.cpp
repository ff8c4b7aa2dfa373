#include "jxClassesVariants.h"

#include "RtlExceptions.h"
#include "jxClassesThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using Kind = Value::Kind;
using TVariantDictionary = TjxThreadObjectDictionary<Value, int, TJxVariantEqualityComparer, TJxVariantEqualityComparer>;

constexpr double OneMillisecond = 1.0 / 86400000.0;

int SignOf(int x)
{
    return x < 0 ? -1 : (x > 0 ? 1 : 0);
}

TEST(VariantComparer, EqualKeysHashAlikeAndFindOneAnother)
{
    const TJxVariantEqualityComparer comparer;
    // Each group holds values equal under VarEquals; the first is the key.
    const std::vector<std::vector<Value>> groups = {
        {Value(5), Value::Int(Kind::Int16, 5), Value(5.0), Value::FromCurrency(5), Value::Int(Kind::Int8, 5),
         Value::UInt(Kind::UInt64, 5), Value(5.0f)},
        {Value(5.5), Value::FromCurrency(5.5)},
        {Value(0), Value(-0.0)},
        {Value::FromDate(36526.5), Value::FromDate(36526.5 + OneMillisecond / 2),
         Value::FromDate(36526.5 - OneMillisecond / 2)},
        {Value(u"Výkop"), Value::FromAnsi(QByteArray("V\xFDkop"))},
        {Value::FromArray(0, {Value(1), Value(u"a")}), Value::FromArray(0, {Value(1.0), Value(u"a")})},
        {Value::Null()},
    };
    for (const auto &group : groups)
        for (const Value &v : group) {
            EXPECT_TRUE(comparer.Equals(group.front(), v)) << v.ToString().toStdString();
            EXPECT_EQ(TJxVariantEqualityComparer().GetHashCode(v),
                      TJxVariantEqualityComparer().GetHashCode(group.front()))
                << v.ToString().toStdString();
        }

    // In a dictionary of number keys every spelling of 5 finds the one entry.
    TVariantDictionary numbers;
    numbers.Add(Value(5), 1);
    numbers.Add(Value(5.5), 2);
    for (const Value &v : groups[0]) {
        int found = 0;
        EXPECT_TRUE(numbers.TryGetValue(v, found)) << Value::KindName(v.kind());
        EXPECT_EQ(found, 1);
        EXPECT_THROW(numbers.Add(v, 3), EListError);
    }
    int found = 0;
    EXPECT_TRUE(numbers.TryGetValue(Value::FromCurrency(5.5), found));
    EXPECT_EQ(found, 2);
    EXPECT_FALSE(numbers.TryGetValue(Value(6), found));

    TVariantDictionary dates;
    dates.Add(Value::FromDate(36526.5), 1);
    EXPECT_TRUE(dates.Contains(Value::FromDate(36526.5 + OneMillisecond / 2)));
    EXPECT_FALSE(dates.Contains(Value::FromDate(36526.5 + 2 * OneMillisecond)));
}

TEST(VariantComparer, DictionaryRefusesMixedKeyKinds)
{
    // The text "5" equals the number 5 but cannot hash alike, so a dictionary
    // keeps one kind of key; Null and Boolean go with any.
    TVariantDictionary numbers;
    numbers.Add(Value(5), 1);
    numbers.Add(Value::Null(), 2);
    numbers.Add(Value(true), 3);
    EXPECT_THROW(numbers.Contains(Value(u"5")), EListError);
    EXPECT_THROW(numbers.Add(Value::FromDate(5), 4), EListError);
    EXPECT_EQ(numbers.Count(), 3);

    TVariantDictionary texts;
    texts.Add(Value(u"a"), 1);
    EXPECT_THROW(texts.Add(Value(), 2), EListError); // Empty equals "" and 0 alike
    EXPECT_THROW(texts.Add(Value(1), 2), EListError);

    // A dictionary copies the comparer it is given: one comparer seeds two
    // dictionaries of different kinds.
    const TJxVariantEqualityComparer seed;
    TVariantDictionary a(0, seed, seed), b(0, seed, seed);
    a.Add(Value(1), 1);
    b.Add(Value(u"x"), 1);
    EXPECT_EQ(a.Count() + b.Count(), 2);
}

TEST(VariantComparer, Compare)
{
    const Value array2 = Value::FromArray(0, {Value(1), Value(2)});
    const Value array3 = Value::FromArray(0, {Value(1), Value(2), Value(3)});
    struct Case {
        Value l, r;
        int expected;
        bool strings;
    };
    const Case cases[] = {
        {Value(1), Value(2), -1, false},
        {Value(2), Value(1), 1, false},
        {Value(5), Value(5.0), 0, false},
        {Value::FromCurrency(1.5), Value(2), -1, false},
        {Value::UInt(Kind::UInt64, 18446744073709551615ull), Value(-1), 1, false},
        // Null sorts after values, Empty after Null.
        {Value::Null(), Value(1), 1, false},
        {Value(1), Value::Null(), -1, false},
        {Value(), Value::Null(), 1, false},
        {Value::Null(), Value(), -1, false},
        {Value(), Value(), 0, false},
        {Value::Null(), Value::Null(), 0, false},
        // An array after a non-array; arrays by length, then by element.
        {array2, Value(9), 1, false},
        {Value(), array2, -1, false},
        {array2, array3, -1, false},
        {array2, Value::FromArray(0, {Value(1), Value(3)}), -1, false},
        {array2, Value::FromArray(0, {Value(1.0), Value(2.0)}), 0, false},
        // Texts: by code unit, or in Czech collation ("ch" after "h").
        {Value(u"chata"), Value(u"hrad"), -1, false},
        {Value(u"chata"), Value(u"hrad"), 1, true},
        {Value(u"čas"), Value(u"dům"), -1, true},
        {Value(u"a"), Value(u"B"), 1, false},
        // A text against a number: as a number, else both as texts.
        {Value(u"10"), Value(9), 1, false},
        {Value(u"abc"), Value(5), 1, false},
        {Value(5), Value(u"abc"), -1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SignOf(TJxVariantComparer(c.strings).Compare(c.l, c.r)), c.expected)
            << VarToStr(c.l).toStdString() << " : " << VarToStr(c.r).toStdString();
}

TEST(VariantComparer, ListSortsSafelyAndStably)
{
    // 10 > "9" (as numbers), "9" > "10x" (as texts), "10x" > 10 (as texts,
    // since "10x" is no number): a cycle, which std::sort may not be given.
    const TJxVariantComparer comparer;
    const Value a(10), b(u"9"), c(u"10x");
    ASSERT_GT(comparer.Compare(a, b), 0);
    ASSERT_GT(comparer.Compare(b, c), 0);
    ASSERT_GT(comparer.Compare(c, a), 0);

    std::vector<Value> items;
    for (int i = 0; i < 200; ++i)
        items.push_back(i % 3 == 0 ? a : (i % 3 == 1 ? b : c));
    std::mt19937 random(7);
    std::shuffle(items.begin(), items.end(), random);
    TJxVariantList list;
    for (const Value &v : items)
        list.Add(v);
    list.Sort();
    ASSERT_EQ(list.Count(), 200);
    int counts[3] = {};
    for (const Value &v : list.Items())
        ++counts[v.kind() == Kind::Int32 ? 0 : (v.ToString() == QStringLiteral("9") ? 1 : 2)];
    EXPECT_EQ(counts[0], 67);
    EXPECT_EQ(counts[1], 67);
    EXPECT_EQ(counts[2], 66);

    // Equal values keep their order.
    TJxVariantList numbers;
    for (const Value &v : {Value(3), Value::FromCurrency(1), Value(1.0), Value::Null(), Value(1), Value(2)})
        numbers.Add(v);
    numbers.Sort();
    std::vector<Kind> kinds;
    for (const Value &v : numbers.Items())
        kinds.push_back(v.kind());
    EXPECT_EQ(kinds, std::vector<Kind>({Kind::Currency, Kind::Double, Kind::Int32, Kind::Int32, Kind::Int32,
                                        Kind::Null}));
    EXPECT_EQ(numbers[3].ToInt32(), 2);

    TJxVariantList czech(true);
    for (const char16_t *s : {u"hrad", u"chata", u"abc", u"cesta"})
        czech.Add(Value(s));
    czech.Sort();
    QStringList sorted;
    for (const Value &v : czech.Items())
        sorted << v.ToString();
    EXPECT_EQ(sorted, QStringList({"abc", "cesta", "hrad", "chata"}));
}

TEST(VariantComparer, ListSearches)
{
    TJxVariantList list;
    for (int v : {1, 3, 3, 5})
        list.Add(Value(v));
    int index = -1;
    EXPECT_TRUE(list.BinarySearch(Value(3.0), index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.BinarySearch(Value(4), index));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(list.BinarySearch(Value(9), index));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(list.IndexOf(Value::FromCurrency(5)), 3);
    EXPECT_EQ(list.IndexOf(Value(2)), -1);
}

} // namespace
