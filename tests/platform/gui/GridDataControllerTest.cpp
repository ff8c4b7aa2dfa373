// The data controller: order, groups, captions, filters, summaries,
// expansion, focus and the update bracket.

#include "GridTestUtil.h"

#include "RtlMethod.h"

#include <QSignalSpy>
#include <cmath>
#include <functional>

namespace {

// The rows shown, as "G<level>:<text>" or the record's Code.
QStringList Shown(const TGridFixture &f)
{
    // Rows inside collapsed groups are not counted by RowCount, so a test that wants the records
    // in this list has to expand the groups first.
    QStringList out;
    const TcxGridDataController *dc = f.DC();
    for (int r = 0; r < dc->RowCount(); ++r) {
        const TcxRowInfo info = dc->GetRowInfo(r);
        // A group of nulls has an empty DisplayText, so it comes out as "G0:" with nothing after
        // the colon, while a record row is told by its Code alone.
        if (info.IsGroup)
            out << QStringLiteral("G%1:%2").arg(info.Level).arg(dc->Group(info.GroupIndex).DisplayText);
        else
            out << dc->GetValue(info.RecordIndex, f.Item(QStringLiteral("Code"))).ToString();
    }
    return out;
}

// Sums a field over the records that pass the filters, as a plain loop.
double PlainSum(const TGridFixture &f, const QString &AField, int AGroup = -1)
{
    // The sum is worked out from the cell values and not from the controller's summaries, so a
    // stale cached summary shows as a difference. With AGroup left at -1 every record that passes
    // the filters counts.
    const TcxGridDataController *dc = f.DC();
    double sum = 0;
    for (int r = 0; r < dc->RecordCount(); ++r) {
        if (!dc->RecordPassesFilter(r))
            continue;
        if (AGroup >= 0) {
            bool in = false;
            // GroupOfRecord gives the innermost group, and the walk goes up through Parent until
            // it passes the top. A record of "0:T@1:A" is therefore counted for A and also for T.
            for (int g = dc->GroupOfRecord(r); g >= 0; g = dc->Group(g).Parent)
                in = in || g == AGroup;
            if (!in)
                continue;
        }
        const Value v = dc->GetValue(r, f.Item(AField));
        // Nulls are skipped, so a group of nulls gives 0 here, although the controller's own sum
        // of nulls is a null value.
        if (!v.IsNull())
            sum += v.ToDouble();
    }
    return sum;
}

// A key is the path of a group, each level written as "level:value" and joined by "@", such as
// "0:T@1:B". It names the same group after a rebuild has given it another index. The result is -1
// when no such group exists, so callers check it before using it as an index.
int GroupByKey(const TGridFixture &f, const QString &AKey)
{
    for (int g = 0; g < f.DC()->GroupCount(); ++g)
        if (f.DC()->GroupKeyText(g) == AKey)
            return g;
    return -1;
}

// Counts calls of the grouping event. It is a plain struct, bound to the event as object and
// method, so it needs no Qt signal.
struct TGroupingSpy {
    int Count = 0;
    void Changed(QObject *) { ++Count; }
};

} // namespace

TEST(GridDataController, GroupsOrderAndCaptions)
{
    // The records come in the order 3, 1, 2, 5, 4, and x1 has a null in HSC_1. x4 and x5 share
    // both groups with the orders 5 and 4, so only the sort by iteOrder can put x5 first.
    TGridFixture f({
        {3, QStringLiteral("x1"), QStringLiteral("Zemní práce (výkopy)"), 1.0, 1.0, {}, {}, QStringLiteral("chata"), {}},
        {1, QStringLiteral("x2"), QStringLiteral("Beton"), 1.0, 1.0, {}, QStringLiteral("02"), QStringLiteral("hrad"), {}},
        {2, QStringLiteral("x3"), QStringLiteral("Omítky"), 1.0, 1.0, {}, QStringLiteral("01"), QStringLiteral("chata"), {}},
        {5, QStringLiteral("x4"), QStringLiteral("Malby"), 1.0, 1.0, {}, QStringLiteral("01"), QStringLiteral("hrad"), {}},
        {4, QStringLiteral("x5"), QStringLiteral("Zdivo"), 1.0, 1.0, {}, QStringLiteral("01"), QStringLiteral("hrad"), {}},
    });
    f.Col(QStringLiteral("Descr"))->SetCaption(QStringLiteral("Popis"));
    {
        // The guard holds the changes until the end of its scope. The closing brace must come
        // before anything reads the rows, or the test would see the layout from before the
        // grouping.
        TcxDataControllerUpdateGuard update(f.DC());
        f.Col(QStringLiteral("HSC_1"))->SetGroupIndex(0);
        f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(1);
        f.Col(QStringLiteral("iteOrder"))->SetSortOrder(Cx::soAscending);
    }
    f.DC()->FullExpand();
    // null first, then "01", "02"; Czech collation puts "hrad" before "chata"
    EXPECT_EQ(Shown(f), QStringList({QStringLiteral("G0:"), QStringLiteral("G1:chata"), QStringLiteral("x1"),
                                     QStringLiteral("G0:01"), QStringLiteral("G1:hrad"), QStringLiteral("x5"),
                                     QStringLiteral("x4"), QStringLiteral("G1:chata"), QStringLiteral("x3"),
                                     QStringLiteral("G0:02"), QStringLiteral("G1:hrad"), QStringLiteral("x2")}));
    // The key has just the top level, so it finds the group "01" itself and not one of its
    // children.
    const int g01 = GroupByKey(f, QStringLiteral("0:01"));
    ASSERT_GE(g01, 0);
    // The caption is built from the column's caption, a colon and the group's text.
    EXPECT_EQ(f.View->GroupRowCaption(g01), QStringLiteral("Stavební díl: 01"));
    // "hrad" occurs under "01" and under "02"; the parent part of the key tells the two groups
    // apart.
    EXPECT_EQ(f.DC()->Group(GroupByKey(f, QStringLiteral("0:01@1:hrad"))).Level, 1);
    // a group of a value with "(" keeps its caption whole
    {
        // Index -1 takes a column out of the grouping. Both old columns leave in the same bracket
        // in which Descr enters, so Descr ends as the single level and its groups have level 0
        // keys.
        TcxDataControllerUpdateGuard update(f.DC());
        f.Col(QStringLiteral("HSC_1"))->SetGroupIndex(-1);
        f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(-1);
        f.Col(QStringLiteral("Descr"))->SetGroupIndex(0);
    }
    const int g = GroupByKey(f, QStringLiteral("0:Zemní práce (výkopy)"));
    ASSERT_GE(g, 0);
    EXPECT_EQ(f.View->GroupRowCaption(g), QStringLiteral("Popis: Zemní práce (výkopy)"));
}

TEST(GridDataController, SortByNumbersTextsAndNullsWithStableTies)
{
    // Two records have the same Q of 2.0 and one has none, which gives the sort a tie and a null
    // to place.
    TGridFixture f({
        {1, QStringLiteral("c"), QStringLiteral("Čistění"), 10.0, {}, {}, {}, {}, {}},
        {2, QStringLiteral("a"), QStringLiteral("Cihly"), 2.0, {}, {}, {}, {}, {}},
        {3, QStringLiteral("b"), QStringLiteral("chodník"), {}, {}, {}, {}, {}, {}},
        {4, QStringLiteral("d"), QStringLiteral("Hrubá stavba"), 2.0, {}, {}, {}, {}, {}},
    });
    f.Col(QStringLiteral("Q"))->SetSortOrder(Cx::soAscending);
    // The null of b comes first, then a and d with 2.0 in the order of their records, then c with
    // 10.0. Compared as text, "10" would have come before "2".
    EXPECT_EQ(Shown(f), QStringList({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("c")}));
    // Q leaves the sort before Descr enters it, so Descr alone decides the next order.
    f.Col(QStringLiteral("Q"))->SetSortOrder(Cx::soNone);
    // The lower-case "chodník" must still sort as the letter Ch, after "Hrubá stavba"; a
    // comparison by character codes would not give this order.
    f.Col(QStringLiteral("Descr"))->SetSortOrder(Cx::soAscending);
    // C < Č < H < CH in Czech
    EXPECT_EQ(Shown(f), QStringList({QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("b")}));
    // The four texts differ, so descending is the exact reverse, with no ties to keep in record
    // order.
    f.Col(QStringLiteral("Descr"))->SetSortOrder(Cx::soDescending);
    EXPECT_EQ(Shown(f), QStringList({QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("a")}));
}

TEST(GridDataController, UpdateBracketAppliesGroupingOnce)
{
    TGridFixture f(TreeRows());
    TGroupingSpy spy;
    f.DC()->SetOnGroupingChanged(TcxNotifyEvent(&spy, &TGroupingSpy::Changed));
    // The spy starts counting here, after the fixture has built its first layout, so the counts
    // below belong to the bracket alone.
    QSignalSpy rebuilt(f.DC(), &TcxGridDataController::LayoutRebuilt);
    {
        TcxDataControllerUpdateGuard update(f.DC());
        // HSC_2 asks for index 1 while no column has index 0 yet. The bracket keeps the wanted
        // numbers and sorts them out at its end, so the order of these two calls does not matter.
        f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(1);
        f.Col(QStringLiteral("HSC_1"))->SetGroupIndex(0);
        f.Col(QStringLiteral("Descr"))->SetSortOrder(Cx::soAscending);
        EXPECT_EQ(rebuilt.count(), 0);
    }
    // Three changes give one rebuild and one grouping event, both raised when the guard goes out
    // of scope.
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(spy.Count, 1);
    const auto grouped = f.View->GroupedColumns();
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0], f.Col(QStringLiteral("HSC_1")));
    EXPECT_EQ(grouped[1], f.Col(QStringLiteral("HSC_2")));
    EXPECT_EQ(f.Col(QStringLiteral("HSC_1"))->GroupIndex(), 0);
    EXPECT_EQ(f.Col(QStringLiteral("HSC_2"))->GroupIndex(), 1);

    // the case: GroupIndex 1 on A, then 0 on B gives B, A
    {
        // Clearing and regrouping inside one bracket count as a single change, which takes the spy
        // from 1 to 2 and not further.
        TcxDataControllerUpdateGuard update(f.DC());
        f.View->ClearGrouping();
        f.Col(QStringLiteral("Code"))->SetGroupIndex(1);
        f.Col(QStringLiteral("Descr"))->SetGroupIndex(0);
    }
    EXPECT_EQ(f.View->GroupedColumns()[0], f.Col(QStringLiteral("Descr")));
    EXPECT_EQ(spy.Count, 2);

    // outside the bracket the column just set wins a tie
    f.View->ClearGrouping();
    // Without a bracket each call takes effect at once: Code gets 0, then Descr asks for 0 as
    // well, takes the place and pushes Code to 1.
    f.Col(QStringLiteral("Code"))->SetGroupIndex(0);
    f.Col(QStringLiteral("Descr"))->SetGroupIndex(0);
    EXPECT_EQ(f.View->GroupedColumns()[0], f.Col(QStringLiteral("Descr")));
    EXPECT_EQ(f.Col(QStringLiteral("Code"))->GroupIndex(), 1);

    // duplicates inside the bracket (a restored layout) apply in column order
    {
        // Descr is set first here, yet Code ends in front, because equal indexes in a bracket are
        // settled by the order of the columns and not by the order of the calls.
        TcxDataControllerUpdateGuard update(f.DC());
        f.View->ClearGrouping();
        f.Col(QStringLiteral("Descr"))->SetGroupIndex(0);
        f.Col(QStringLiteral("Code"))->SetGroupIndex(0);
    }
    EXPECT_EQ(f.View->GroupedColumns()[0], f.Col(QStringLiteral("Code")));
}

TEST(GridDataController, SummariesFollowEdit)
{
    TGridFixture f(TreeRows());
    // The numbers passed to FooterSummaryValue and GroupSummaryValue below follow the order of
    // these Add calls: footer 0 is the sum of Price, footer 1 the count of Weight, group summary 0
    // the sum of Price.
    auto *footer = f.View->Summary()->FooterSummaryItems();
    auto *group = f.View->Summary()->DefaultGroupSummaryItems();
    footer->Add(f.Col(QStringLiteral("Price")), Cx::skSum, QStringLiteral("0.00"), Cx::spFooter);
    footer->Add(f.Col(QStringLiteral("Weight")), Cx::skCount, QString(), Cx::spFooter);
    group->Add(f.Col(QStringLiteral("Price")), Cx::skSum, QStringLiteral("0.00"));
    {
        TcxDataControllerUpdateGuard update(f.DC());
        f.Col(QStringLiteral("HSC_1"))->SetGroupIndex(0);
        f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(1);
    }
    f.DC()->FullExpand();
    // These indexes are used again after the edits. That holds only as long as an edit causes no
    // rebuild, which the LayoutRebuilt count below checks.
    const int gT = GroupByKey(f, QStringLiteral("0:T")), gA = GroupByKey(f, QStringLiteral("0:T@1:A")),
              gB = GroupByKey(f, QStringLiteral("0:T@1:B"));
    ASSERT_TRUE(gT >= 0 && gA >= 0 && gB >= 0);
    EXPECT_DOUBLE_EQ(f.DC()->FooterSummaryValue(0).ToDouble(), 200 + 30 + 50 + 100);
    EXPECT_EQ(f.DC()->FooterSummaryValue(1).ToInt32(), 3); // Weight is null on a3
    // The format has a point, the text a decimal comma: 200 + 30 + 50 is shown as "280,00".
    EXPECT_EQ(f.DC()->GroupSummaryText(gA, 0), QStringLiteral("280,00"));
    // every level and the footer are read (and so cached) before the edit: an
    // edit that re-sums only the innermost group leaves T and the footer stale
    EXPECT_DOUBLE_EQ(f.DC()->GroupSummaryValue(gT, 0).ToDouble(), 380.0);
    EXPECT_DOUBLE_EQ(f.DC()->GroupSummaryValue(gB, 0).ToDouble(), 100.0);
    // This loop reads the sum of each group, so all of them are cached when the first edit comes.
    for (int g = 0; g < f.DC()->GroupCount(); ++g)
        EXPECT_DOUBLE_EQ(f.DC()->GroupSummaryValue(g, 0).ToDouble(), PlainSum(f, QStringLiteral("Price"), g))
            << f.DC()->GroupKeyText(g).toStdString();

    // The spies are made after the grouping is in place, so each signal they count must come from
    // the edit.
    QSignalSpy rebuilt(f.DC(), &TcxGridDataController::LayoutRebuilt);
    QSignalSpy rowsRemoved(f.DC(), &TcxGridDataController::RowsRemoved);
    const int rowsBefore = f.DC()->RowCount();
    // a1: Q 2, unitPrice 100 -> 110: Price 220, its groups and the footer move by 20
    f.EditRecord(QStringLiteral("a1"), QStringLiteral("unitPrice"), Value(110.0));
    // Price follows from the other two fields: the edit touches unitPrice alone and Price becomes
    // 2 * 110.
    EXPECT_DOUBLE_EQ(f.DC()->GetValue(f.RecordOf(QStringLiteral("a1")), f.Item(QStringLiteral("Price"))).ToDouble(), 220.0);
    EXPECT_DOUBLE_EQ(f.DC()->FooterSummaryValue(0).ToDouble(), 400.0);
    EXPECT_DOUBLE_EQ(f.DC()->GroupSummaryValue(gA, 0).ToDouble(), 300.0);
    EXPECT_DOUBLE_EQ(f.DC()->GroupSummaryValue(gT, 0).ToDouble(), 400.0);
    // B lies outside the path of a1, so its sum must not move when A, T and the footer do.
    EXPECT_DOUBLE_EQ(f.DC()->GroupSummaryValue(gB, 0).ToDouble(), 100.0);
    // Price is neither grouped, sorted nor filtered, so the edit may change values but not the
    // layout: no rebuild, no rows removed, the same row count and A still expanded.
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(rowsRemoved.count(), 0);
    EXPECT_EQ(f.DC()->RowCount(), rowsBefore);
    EXPECT_TRUE(f.DC()->GetExpanded(gA));
    // every group equals a plain sum over its records
    for (int g = 0; g < f.DC()->GroupCount(); ++g)
        EXPECT_DOUBLE_EQ(f.DC()->GroupSummaryValue(g, 0).ToDouble(), PlainSum(f, QStringLiteral("Price"), g));

    // a second edit, in the other inner group, after every level was read again
    // b1: Q 4 -> 5, Price 100 -> 125
    f.EditRecord(QStringLiteral("b1"), QStringLiteral("Q"), Value(5.0));
    // B goes from 100 to 125 and T from 400 to 425, while A keeps the 300 of the first edit. An
    // update that started again from the values before that edit would show in T or the footer.
    EXPECT_DOUBLE_EQ(f.DC()->GroupSummaryValue(gB, 0).ToDouble(), 125.0);
    EXPECT_DOUBLE_EQ(f.DC()->GroupSummaryValue(gA, 0).ToDouble(), 300.0);
    EXPECT_DOUBLE_EQ(f.DC()->GroupSummaryValue(gT, 0).ToDouble(), 425.0);
    EXPECT_DOUBLE_EQ(f.DC()->FooterSummaryValue(0).ToDouble(), 425.0);
    EXPECT_EQ(f.DC()->FooterSummaryValue(1).ToInt32(), 3);
    for (int g = 0; g < f.DC()->GroupCount(); ++g)
        EXPECT_DOUBLE_EQ(f.DC()->GroupSummaryValue(g, 0).ToDouble(), PlainSum(f, QStringLiteral("Price"), g))
            << f.DC()->GroupKeyText(g).toStdString();
}

// Texts of more distinct values than the small-sort limit take another sort
// path: it keeps Czech collation (C < Č < H < Ch), ascending and descending.
TEST(GridDataController, CzechOrderOfManyDistinctTexts)
{
    // The stems are listed in Czech order, and the texts built from them below are therefore
    // already the expected ascending result.
    const QString stems[] = {QStringLiteral("Cena"), QStringLiteral("Čep"), QStringLiteral("Hák"),
                             QStringLiteral("Chodba")};
    // The count must stay high enough for the texts to pass the small-sort limit; with fewer, the
    // test would still pass but would exercise the other path.
    constexpr int perStem = 150; // 600 distinct texts
    std::vector<TGridRow> rows;
    QStringList expected;
    for (const QString &stem : stems)
        for (int i = 0; i < perStem; ++i)
            expected << QStringLiteral("%1 %2").arg(stem).arg(i, 3, 10, QLatin1Char('0'));
    // records in an order neither sorted nor grouped by stem
    for (int i = 0; i < perStem; ++i)
        for (int s = 3; s >= 0; --s) {
            const int n = int(rows.size()) + 1;
            // The list of expected texts also serves as the pool for the records. 7 and 150 have
            // no common factor, so (i * 7) % 150 meets each number once and each text is used
            // exactly once. The first records are "Chodba 000", "Hák 000", "Čep 000", "Cena 000",
            // then "Chodba 007".
            rows.push_back({n, QStringLiteral("r%1").arg(n), expected[s * perStem + (i * 7) % perStem], 1.0, 1.0, {},
                            {}, {}, {}});
        }
    TGridFixture f(rows);
    ASSERT_EQ(f.DC()->RecordCount(), 4 * perStem);
    // This may read RecordIndex without checking for group rows only while nothing is grouped, so
    // it is not used after Descr becomes a group below.
    auto shownDescr = [&] {
        QStringList out;
        for (int r = 0; r < f.DC()->RowCount(); ++r)
            out << f.DC()->GetValue(f.DC()->GetRowInfo(r).RecordIndex, f.Item(QStringLiteral("Descr"))).ToString();
        return out;
    };
    f.Col(QStringLiteral("Descr"))->SetSortOrder(Cx::soAscending);
    EXPECT_EQ(shownDescr(), expected);
    f.Col(QStringLiteral("Descr"))->SetSortOrder(Cx::soDescending);
    // All texts are distinct, so the descending order has no ties and must be the exact reverse.
    // The numbers are padded to three digits, which makes "Cena 002" sort before "Cena 010" as
    // text too.
    QStringList reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(shownDescr(), reversed);
    // grouped by the same texts: the groups follow the same order
    f.Col(QStringLiteral("Descr"))->SetSortOrder(Cx::soNone);
    // The sort order was cleared just before, so the order of the groups comes from the grouping
    // itself. Each text makes a group of its own, 600 in all.
    f.Col(QStringLiteral("Descr"))->SetGroupIndex(0);
    QStringList groups;
    for (int g : f.DC()->TopLevelGroups())
        groups << f.DC()->Group(g).DisplayText;
    EXPECT_EQ(groups, expected);
}

TEST(GridDataController, FiltersCombineAndSummariesFollowThem)
{
    TGridFixture f(TreeRows());
    f.View->Summary()->FooterSummaryItems()->Add(f.Col(QStringLiteral("Price")), Cx::skSum, QString(), Cx::spFooter);
    f.View->Summary()->DefaultGroupSummaryItems()->Add(f.Col(QStringLiteral("Price")), Cx::skSum, QString());
    f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(0);
    f.DC()->FullExpand();
    // an unbound value stays with its record while it is filtered out
    const int a2 = f.RecordOf(QStringLiteral("a2"));
    // Mark has no field in the table, so its value lives in the controller. It is set before any
    // filter, on a record that the filters below will hide.
    f.DC()->SetValue(a2, f.Item(QStringLiteral("Mark")), Value(true));

    // Group B has no matching record and disappears together with its row.
    f.DC()->SetFindText(QStringLiteral("ZÁ")); // "Zásyp" (ignoring case); "Zdivo" does not match
    EXPECT_EQ(Shown(f), QStringList({QStringLiteral("G0:A"), QStringLiteral("a2")}));
    f.DC()->SetFindText(QString());
    // The value filter keeps a1, a2 and a3, and the filter row text then drops a2, whose "Zásyp"
    // has no "o". A record has to pass both.
    f.DC()->SetItemFilterValues(f.Col(QStringLiteral("HSC_2")), {QStringLiteral("A")});
    f.DC()->SetItemFilterRowText(f.Col(QStringLiteral("Descr")), QStringLiteral("o"));
    // "A" and containing "o": Výkop, Beton
    EXPECT_EQ(Shown(f), QStringList({QStringLiteral("G0:A"), QStringLiteral("a1"), QStringLiteral("a3")}));
    // A hidden record has no position among the filtered ones, but its record index stays valid
    // for GetValue.
    EXPECT_EQ(f.DC()->FilteredIndexByRecordIndex(a2), -1);
    EXPECT_DOUBLE_EQ(f.DC()->FooterSummaryValue(0).ToDouble(), PlainSum(f, QStringLiteral("Price")));
    // The footer counts just the records that pass: 200 of a1 and 50 of a3.
    EXPECT_DOUBLE_EQ(f.DC()->FooterSummaryValue(0).ToDouble(), 250.0);
    EXPECT_TRUE(f.DC()->GetValue(a2, f.Item(QStringLiteral("Mark"))).ToBool());
    f.DC()->ClearFilters();
    EXPECT_EQ(f.DC()->FilteredRecordCount(), 4);
    // The mark is read both while a2 is hidden and after it has come back, so losing it on either
    // step would show.
    EXPECT_TRUE(f.DC()->GetValue(a2, f.Item(QStringLiteral("Mark"))).ToBool());
}

TEST(GridDataController, SummaryTextsOfNullsAndNaN)
{
    // With Q and unitPrice null, Price is null too, and the footer has no number to add.
    TGridFixture f({{1, QStringLiteral("n"), QStringLiteral("Nic"), {}, {}, {}, {}, {}, {}}});
    f.View->Summary()->FooterSummaryItems()->Add(f.Col(QStringLiteral("Price")), Cx::skSum,
                                                 QStringLiteral("### ### ##0.00"), Cx::spFooter);
    EXPECT_TRUE(f.DC()->FooterSummaryValue(0).IsNull());
    // The value stays null while its text is formatted as zero, so code that must tell "no data"
    // from 0 has to ask the value and not the text.
    EXPECT_EQ(f.DC()->FooterSummaryText(0), QStringLiteral("0,00"));
    // NaN times 1.0 makes the Price of this record NaN, and the sum becomes NaN with it. It is
    // shown as an empty text, in the footer as in the cell.
    f.Add({2, QStringLiteral("nan"), QStringLiteral("NaN"), std::nan(""), 1.0, {}, {}, {}, {}});
    EXPECT_EQ(f.DC()->FooterSummaryText(0), QString());
    EXPECT_EQ(f.View->CellText(f.RecordOf(QStringLiteral("nan")), f.Col(QStringLiteral("Q"))), QString());
}

TEST(GridDataController, ExpansionSurvivesResortFilterAndRegroupingEdits)
{
    std::vector<TGridRow> rows;
    // Two values on each of three levels give eight records, one in each leaf group: r1 is A/x/1
    // and r8 is B/y/2.
    const char *l1[] = {"A", "B"}, *l2[] = {"x", "y"}, *l3[] = {"1", "2"};
    int n = 0;
    for (const char *a : l1)
        for (const char *b : l2)
            for (const char *c : l3)
                rows.push_back({++n, QStringLiteral("r%1").arg(n), QStringLiteral("D%1").arg(n), 1.0, 1.0, {},
                                QString::fromLatin1(a), QString::fromLatin1(b), QString::fromLatin1(c)});
    TGridFixture f(rows);
    {
        TcxDataControllerUpdateGuard update(f.DC());
        f.Col(QStringLiteral("HSC_1"))->SetGroupIndex(0);
        f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(1);
        f.Col(QStringLiteral("QBill"))->SetGroupIndex(2);
    }
    f.DC()->ExpandToLevel(2);
    // Levels 0 and 1 are open and the leaf groups at level 2 closed, so the rows are 2 top groups,
    // 4 middle groups and 8 leaf groups, without a single record.
    for (int g = 0; g < f.DC()->GroupCount(); ++g)
        EXPECT_EQ(f.DC()->Group(g).Expanded, f.DC()->Group(g).Level < 2);
    EXPECT_EQ(f.DC()->RowCount(), 2 + 4 + 8);

    // collapse one, then re-sort, filter and move a record to another group
    const int ax = GroupByKey(f, QStringLiteral("0:A@1:x"));
    f.DC()->ChangeExpanding(ax, false, false);
    // With A/x closed its two leaf groups are gone from the list, which leaves 12 rows.
    const QStringList before = Shown(f);
    // Each leaf has one record, so sorting by Descr rebuilds the layout without changing the order
    // of the groups. That is why the list taken before still has to match.
    f.Col(QStringLiteral("Descr"))->SetSortOrder(Cx::soDescending);
    EXPECT_FALSE(f.DC()->Group(GroupByKey(f, QStringLiteral("0:A@1:x"))).Expanded);
    EXPECT_TRUE(f.DC()->Group(GroupByKey(f, QStringLiteral("0:A@1:y"))).Expanded);
    // Each Descr begins with "D", so the filter runs but hides nothing.
    f.DC()->SetFindText(QStringLiteral("D"));
    EXPECT_EQ(Shown(f), before);
    // r8 moves from B/y to B/x. The groups are looked up by key again afterwards, since their
    // indexes may have changed.
    f.EditRecord(QStringLiteral("r8"), QStringLiteral("HSC_2"), Value(QStringLiteral("x")));
    EXPECT_FALSE(f.DC()->Group(GroupByKey(f, QStringLiteral("0:A@1:x"))).Expanded);
    EXPECT_TRUE(f.DC()->Group(GroupByKey(f, QStringLiteral("0:B@1:x"))).Expanded);
}

TEST(GridDataController, LocateMovesTheFocusAndGroupRowsLeaveTheCursor)
{
    TGridFixture f(TreeRows());
    {
        TcxDataControllerUpdateGuard update(f.DC());
        f.Col(QStringLiteral("HSC_1"))->SetGroupIndex(0);
        f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(1);
    }
    // With all groups closed b1 has no row. Moving the table to it must open T and then B,
    // otherwise the focus would have no row to stand on.
    f.DC()->FullCollapse();
    ASSERT_TRUE(f.Table->Locate(QStringLiteral("Code"), Value(QStringLiteral("b1"))));
    const int b1 = f.RecordOf(QStringLiteral("b1"));
    EXPECT_EQ(f.DC()->FocusedRecordIndex(), b1);
    EXPECT_EQ(f.DC()->RowIndexOfRecord(b1), f.DC()->FocusedRowIndex());
    EXPECT_TRUE(f.DC()->GetExpanded(GroupByKey(f, QStringLiteral("0:T@1:B"))));
    // a group row takes the focus; the table stays where it is
    const int recNo = f.Table->RecNo();
    // The row of A exists because finding b1 has opened T. A group row has no record, hence the -1
    // below, and the table must not be moved by it.
    f.DC()->SetFocusedRowIndex(f.DC()->RowIndexOfGroup(GroupByKey(f, QStringLiteral("0:T@1:A"))));
    EXPECT_EQ(f.DC()->FocusedRecordIndex(), -1);
    EXPECT_EQ(f.Table->RecNo(), recNo);
    // focusing a data row moves the table to its record
    f.DC()->MakeRecordVisible(f.RecordOf(QStringLiteral("a2")));
    f.DC()->SetFocusedRecordIndex(f.RecordOf(QStringLiteral("a2")));
    EXPECT_EQ(f.Table->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("a2"));
}

TEST(GridDataController, DeleteRecordsByIdentitySkipsBadIndexes)
{
    TGridFixture f(TreeRows());
    // Sorting by Descr puts the rows in another order than the records, so mistaking a row number
    // for a record index would delete the wrong ones.
    f.Col(QStringLiteral("Descr"))->SetSortOrder(Cx::soAscending);
    const int a1 = f.RecordOf(QStringLiteral("a1")), a3 = f.RecordOf(QStringLiteral("a3"));
    // The table has four records, so -5 and 99 are out of range and are passed over. Deleting a1
    // moves the records behind it, so a3 has to be held by its identity and not by its old index.
    f.DC()->DeleteRecords({a1, -5, a3, 99});
    EXPECT_EQ(f.Table->RecordCount(), 2);
    EXPECT_EQ(f.RecordOf(QStringLiteral("a1")), -1);
    EXPECT_EQ(f.RecordOf(QStringLiteral("a3")), -1);
    EXPECT_GE(f.RecordOf(QStringLiteral("a2")), 0);
}

namespace {

// 17 significant digits tell any two different doubles apart, so sums that differ in the last bit
// give different texts. A null is written as a word, so it is not taken for 0.
QString NumberText(const Value &AValue)
{
    return AValue.IsEmptyOrNull() ? QStringLiteral("null") : QString::number(AValue.ToDouble(), 'g', 17);
}

// Everything the controller built, a line each: the order, the groups, the
// rows shown and the summaries; with AFocus also the focus and the selection.
std::string Layout(const TcxGridDataController *dc, bool AFocus)
{
    QStringList out;
    for (int p = 0; p < dc->FilteredRecordCount(); ++p)
        out << QStringLiteral("order %1: %2").arg(p).arg(dc->FilteredRecordIndex(p));
    // Hidden records are listed too, with position -1, so a record wrongly left in a group or in
    // the order after a change shows up.
    for (int r = 0; r < dc->RecordCount(); ++r)
        out << QStringLiteral("record %1: pos %2 group %3")
                   .arg(r)
                   .arg(dc->FilteredIndexByRecordIndex(r))
                   .arg(dc->GroupOfRecord(r));
    for (int g = 0; g < dc->GroupCount(); ++g) {
        const TcxDataGroupInfo &i = dc->Group(g);
        // The key, the text and the value go into %8, %9 and %10 in one call, which does not look
        // for place markers inside the texts it has just put in. A null value is written as
        // "null", so it differs from an empty text.
        out << QStringLiteral("group %1: level %2 parent %3 first %4 children %5 [%6, %7) %8 %9 %10 %11")
                   .arg(g)
                   .arg(i.Level)
                   .arg(i.Parent)
                   .arg(i.FirstChild)
                   .arg(i.ChildGroupCount)
                   .arg(i.Begin)
                   .arg(i.End)
                   .arg(dc->GroupKeyText(g), i.DisplayText, i.GroupValue.IsNull() ? QStringLiteral("null") : i.GroupValue.ToString())
                   .arg(i.Expanded);
        // Reading the sums here also makes the controller cache them, which the in-place test
        // relies on before it changes a record.
        for (int s = 0; s < int(dc->GroupSummaries().size()); ++s)
            out << QStringLiteral("group %1 sum %2: %3").arg(g).arg(s).arg(NumberText(dc->GroupSummaryValue(g, s)));
    }
    for (int g : dc->TopLevelGroups())
        out << QStringLiteral("top %1").arg(g);
    for (int r = 0; r < dc->RowCount(); ++r) {
        const TcxRowInfo i = dc->GetRowInfo(r);
        out << QStringLiteral("row %1: group %2 level %3 index %4 record %5 new %6")
                   .arg(r)
                   .arg(i.IsGroup)
                   .arg(i.Level)
                   .arg(i.GroupIndex)
                   .arg(i.RecordIndex)
                   .arg(i.IsNewRecord);
    }
    for (int s = 0; s < int(dc->FooterSummaries().size()); ++s)
        out << QStringLiteral("footer %1: %2").arg(s).arg(NumberText(dc->FooterSummaryValue(s)));
    // The focus and selection belong to one controller, so they are left out when two controllers
    // over the same data are compared.
    if (AFocus) {
        out << QStringLiteral("focus: row %1 record %2").arg(dc->FocusedRowIndex()).arg(dc->FocusedRecordIndex());
        for (int r : dc->SelectedRows())
            out << QStringLiteral("selected row %1").arg(r);
    }
    return out.join(u'\n').toStdString();
}

// The way a record comes or goes: through the table at its end, through the table in front of a
// given record, through the controller's own new record row, or by a delete in the table.
enum class TRowChange { Append, InsertBefore, AppendInGrid, Delete };

// One change and the view it is made in. Code is null for the two appending kinds and Row stays
// empty for a delete, so neither may be read without looking at Change first.
struct TRowChangeCase {
    const char *Name;
    TRowChange Change;
    const char *Code; // the record inserted before or deleted
    TGridRow Row;     // the record inserted
    // Limits HSC_2 to "x" and "z", so the records with "y" are hidden.
    bool Filtered = false;
    // Turns round both the order of the records by iteOrder and the top groups by HSC_1.
    bool Descending = false;
};

// Three levels (HSC_1, HSC_2, QBill); r9 alone in top group C, r10 alone in
// leaf group A/x/3. Prices with fractions, so that a sum added up in another
// order than the group's shows.
std::vector<TGridRow> ThreeLevelRows()
{
    std::vector<TGridRow> rows;
    const char *l1[] = {"A", "B"}, *l2[] = {"x", "y"}, *l3[] = {"1", "2"};
    int n = 0;
    for (const char *a : l1)
        for (const char *b : l2)
            for (const char *c : l3) {
                ++n;
                // The orders go in steps of ten, which leaves gaps to insert into: 25 falls
                // between r2 and r3. Every third record has no value in the optional field, so a
                // count of values differs from a count of records.
                rows.push_back({10 * n, QStringLiteral("r%1").arg(n), QStringLiteral("D%1").arg(n), 0.1 * n, 1.3 + n,
                                n % 3 ? std::optional<double>(n) : std::nullopt, QString::fromLatin1(a),
                                QString::fromLatin1(b), QString::fromLatin1(c)});
            }
    rows.push_back({95, QStringLiteral("r9"), QStringLiteral("D9"), 0.7, 3.3, 1.0, QStringLiteral("C"),
                    QStringLiteral("x"), QStringLiteral("1")});
    // r10 is the last record of the table but has the lowest order, 5, so its record index and its
    // place in the sort are far apart.
    rows.push_back({5, QStringLiteral("r10"), QStringLiteral("D10"), 0.3, 0.1, 2.0, QStringLiteral("A"),
                    QStringLiteral("x"), QStringLiteral("3")});
    return rows;
}

// Takes a view and not the fixture, so the view under test and the fresh one it is compared with
// get exactly the same settings.
void SetUpView(TcxGridDBBandedTableView *AView, const TRowChangeCase &ACase)
{
    TcxGridDataController *dc = AView->DataController();
    TcxDataControllerUpdateGuard update(dc);
    const auto col = [AView](const char *AField) { return AView->ColumnByFieldName(QString::fromLatin1(AField)); };
    col("HSC_1")->SetGroupIndex(0);
    col("HSC_2")->SetGroupIndex(1);
    col("QBill")->SetGroupIndex(2);
    col("iteOrder")->SetSortOrder(ACase.Descending ? Cx::soDescending : Cx::soAscending);
    // HSC_1 is a group column, so its sort order gives the direction of the top groups: C, B, A.
    if (ACase.Descending)
        col("HSC_1")->SetSortOrder(Cx::soDescending);
    // No record has "z" at the start; the filter lets it through for the case that inserts the
    // first one.
    if (ACase.Filtered)
        dc->SetItemFilterValues(col("HSC_2"), {QStringLiteral("x"), QStringLiteral("z")});
    AView->Summary()->FooterSummaryItems()->Add(col("Price"), Cx::skSum, QStringLiteral("0.00"), Cx::spFooter);
    AView->Summary()->FooterSummaryItems()->Add(col("Weight"), Cx::skCount, QString(), Cx::spFooter);
    AView->Summary()->DefaultGroupSummaryItems()->Add(col("Price"), Cx::skSum, QStringLiteral("0.00"));
    AView->Summary()->DefaultGroupSummaryItems()->Add(col("Weight"), Cx::skCount, QString());
}

} // namespace

// A record inserted or deleted changes the order, the groups, the rows and
// the sums in place: the result equals the same controller built again (with
// its focus, selection and expansion) and a new controller over the same data.
TEST(GridDataController, RecordInsertedOrDeletedInPlaceEqualsRebuild)
{
    // Builds the record to insert. A null pointer becomes a null in HSC_1 and HSC_2 but an empty
    // text in QBill, whose field in the row is not optional.
    const auto row = [](int AOrder, const char *ACode, const char *AHsc1, const char *AHsc2, const char *AQBill) {
        const auto text = [](const char *s) { return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt; };
        return TGridRow{AOrder, QString::fromLatin1(ACode), QStringLiteral("Nová"), 1.7, 2.9, 0.5,
                        text(AHsc1), text(AHsc2), AQBill ? QString::fromLatin1(AQBill) : QString()};
    };
    // The groups and the order together fix the place of a new record. In A/x/2 the order 25 comes
    // after r2 with 20; in B/y/1 the order 1 comes before r7 with 70. The top group "0" sorts
    // before "A" and "D" after "C". Deleting r9 must remove three groups at once, C, C/x and
    // C/x/1, while deleting r10 removes just the leaf A/x/3.
    const TRowChangeCase cases[] = {
        {"into an existing group", TRowChange::Append, nullptr, row(25, "n", "A", "x", "2")},
        {"first of an existing group", TRowChange::Append, nullptr, row(1, "n", "B", "y", "1")},
        {"new top group", TRowChange::Append, nullptr, row(25, "n", "D", "x", "1")},
        {"new top group first", TRowChange::Append, nullptr, row(25, "n", "0", "x", "1")},
        {"new top group of nulls", TRowChange::Append, nullptr, row(25, "n", nullptr, nullptr, nullptr)},
        {"new middle group", TRowChange::Append, nullptr, row(25, "n", "A", "w", "1")},
        {"new leaf group", TRowChange::Append, nullptr, row(25, "n", "B", "x", "0")},
        {"before a record of the table", TRowChange::InsertBefore, "r3", row(25, "n", "A", "x", "1")},
        {"through the grid's new record row", TRowChange::AppendInGrid, nullptr, row(25, "n", "A", "y", "4")},
        {"delete from a group", TRowChange::Delete, "r2", {}},
        {"delete the first of a group", TRowChange::Delete, "r3", {}},
        {"delete the last of a leaf group", TRowChange::Delete, "r10", {}},
        {"delete the last of a top group", TRowChange::Delete, "r9", {}},
        {"filtered: inserted hidden", TRowChange::Append, nullptr, row(25, "n", "A", "y", "1"), true},
        {"filtered: inserted in a new group", TRowChange::Append, nullptr, row(25, "n", "A", "z", "1"), true},
        {"filtered: delete a hidden record", TRowChange::Delete, "r3", {}, true},
        {"filtered: delete the last of a group", TRowChange::Delete, "r9", {}, true},
        {"descending: into an existing group", TRowChange::Append, nullptr, row(25, "n", "A", "x", "2"), false, true},
        {"descending: new top group", TRowChange::Append, nullptr, row(25, "n", "B1", "x", "1"), false, true},
        {"descending: new leaf group", TRowChange::InsertBefore, "r5", row(45, "n", "B", "x", "3"), false, true},
        {"descending: delete the last of a group", TRowChange::Delete, "r10", {}, false, true},
    };
    for (const TRowChangeCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from its own fixture, so no change is carried into the next one.
        TGridFixture f(ThreeLevelRows());
        TcxGridDataController *dc = f.DC();
        SetUpView(f.View, c);
        dc->ExpandToLevel(2);
        // Two leaves are opened and A/y is closed, so open and closed groups are mixed on the
        // lower levels. With the filter on, the groups of "y" do not exist and GroupByKey passes
        // -1 to these calls.
        dc->ChangeExpanding(GroupByKey(f, QStringLiteral("0:A@1:x@2:2")), true, false);
        dc->ChangeExpanding(GroupByKey(f, QStringLiteral("0:B@1:y@2:1")), true, false);
        dc->ChangeExpanding(GroupByKey(f, QStringLiteral("0:A@1:y")), false, false);
        dc->SetMultiSelect(true);
        // In ascending order the group row B lies below all rows of A, so a row that comes or goes
        // in A shifts its number.
        dc->ChangeRowSelection(dc->RowIndexOfGroup(GroupByKey(f, QStringLiteral("0:B"))), true);
        dc->SetFocusedRecordIndex(f.RecordOf(QStringLiteral("r6")));
        dc->ChangeRowSelection(dc->FocusedRowIndex(), true);
        Layout(dc, true); // every sum read and cached before the change

        // the new row's values, on the row being inserted
        auto fillRow = [&] {
            // The optional fields are read without a check, so a case that gets here must have
            // both HSC_1 and HSC_2. The case of nulls goes through Append instead. Descr is left
            // unset, as Layout does not print it.
            f.Set(QStringLiteral("iteOrder"), Value(c.Row.Order));
            f.Set(QStringLiteral("Code"), Value(c.Row.Code));
            f.Set(QStringLiteral("Q"), Value(*c.Row.Q));
            f.Set(QStringLiteral("unitPrice"), Value(*c.Row.UnitPrice));
            f.Set(QStringLiteral("HSC_1"), Value(*c.Row.Hsc1));
            f.Set(QStringLiteral("HSC_2"), Value(*c.Row.Hsc2));
            f.Set(QStringLiteral("QBill"), Value(c.Row.QBill));
        };
        switch (c.Change) {
        case TRowChange::Append:
            f.Add(c.Row);
            break;
        case TRowChange::InsertBefore: {
            // Insert places the new record before the current one, so the table must stand on it
            // first. If the record is not found the assertion leaves the whole test, and the
            // remaining cases do not run.
            ASSERT_TRUE(f.Table->Locate(QStringLiteral("Code"), Value(QString::fromLatin1(c.Code))));
            f.Table->Insert();
            fillRow();
            f.Table->Post();
            break;
        }
        case TRowChange::AppendInGrid:
            dc->Append();
            // The row being entered must have the focus before it is filled, since fillRow writes
            // to the current record of the table.
            ASSERT_TRUE(dc->GetRowInfo(dc->FocusedRowIndex()).IsNewRecord);
            fillRow();
            dc->Post();
            // After posting, the focus must have passed from the new record row to the record that
            // came out of it.
            EXPECT_EQ(dc->GetValue(dc->FocusedRecordIndex(), f.Item(QStringLiteral("Code"))).ToString(),
                      QStringLiteral("n"));
            break;
        case TRowChange::Delete:
            ASSERT_TRUE(f.Table->Locate(QStringLiteral("Code"), Value(QString::fromLatin1(c.Code))));
            f.Table->Delete();
            break;
        }

        // Taken before StructureChanged below, because after that call the layout is a rebuilt one
        // and would no longer show what the change in place has made.
        const std::string inPlace = Layout(dc, true);
        // a new controller over the same data, with the same groups expanded
        TcxGridDBBandedTableView *fresh = f.CreateView(QStringLiteral("grdFresh"));
        SetUpView(fresh, c);
        for (int g = 0; g < fresh->DataController()->GroupCount(); ++g) {
            // The two controllers may number their groups differently, so the groups are matched
            // by key. A group missing in the first one gives -1 and is closed in the fresh one,
            // and the comparison then fails.
            const int same = GroupByKey(f, fresh->DataController()->GroupKeyText(g));
            fresh->DataController()->ChangeExpanding(g, same >= 0 && dc->GetExpanded(same), false);
        }
        EXPECT_EQ(Layout(fresh->DataController(), false), Layout(dc, false));
        delete fresh;
        // the same controller built again keeps its focus, selection and expansion
        dc->StructureChanged();
        // This comparison includes the focus and the selection, as it is the same controller
        // before and after its rebuild.
        EXPECT_EQ(inPlace, Layout(dc, true));
    }
}

// One row looks current: when a record comes (appended through the table or
// the grid), goes or moves and the focus goes with it, the selection is the
// focused row alone; a selection the user made stays while the focus stays.
TEST(GridDataController, SelectionFollowsTheFocusedRowWhenRecordsComeGoOrMove)
{
    // True for a selection of exactly one row that is also the focused one. The first test rules
    // out a missing focus.
    const auto selectedIsFocused = [](TcxGridDataController *dc) {
        return dc->FocusedRowIndex() >= 0 && dc->SelectedRows() == std::vector<int>{dc->FocusedRowIndex()};
    };
    // Each entry makes one change on a fixture of its own, starting with a2 focused. The last one
    // gives a2 the order 99, which moves it to the end of group A; the selection has to move along
    // and not stay on the old row number.
    const std::pair<const char *, std::function<void(TGridFixture &)>> changes[] = {
        {"a record appended through the table",
         [](TGridFixture &f) {
             f.Add({9, QStringLiteral("n1"), QStringLiteral("Nová"), 1.0, 1.0, 1.0, QStringLiteral("T"),
                    QStringLiteral("A"), {}});
         }},
        {"a record inserted through the grid",
         [](TGridFixture &f) {
             f.DC()->Insert();
             f.Set(QStringLiteral("Code"), Value(QStringLiteral("n2")));
             f.DC()->Post();
         }},
        {"the focused record deleted", [](TGridFixture &f) { f.DC()->DeleteFocused(); }},
        {"the table moved to another record",
         [](TGridFixture &f) { f.Table->Locate(QStringLiteral("Code"), Value(QStringLiteral("b1"))); }},
        {"the focused record moved by its order",
         [](TGridFixture &f) { f.EditRecord(QStringLiteral("a2"), QStringLiteral("iteOrder"), Value(99)); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        TGridFixture f(TreeRows());
        TcxGridDataController *dc = f.DC();
        {
            TcxDataControllerUpdateGuard update(dc);
            f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(0);
            f.Col(QStringLiteral("iteOrder"))->SetSortOrder(Cx::soAscending);
        }
        dc->FullExpand();
        dc->SetMultiSelect(true);
        dc->SetFocusedRecordIndex(f.RecordOf(QStringLiteral("a2")));
        // The selection is cleared and set by hand, so each case starts from one known row. The
        // assertion after it keeps a wrong start from being taken for a fault of the change.
        dc->ClearSelection();
        dc->ChangeRowSelection(dc->FocusedRowIndex(), true);
        ASSERT_TRUE(selectedIsFocused(dc));
        change(f);
        EXPECT_TRUE(selectedIsFocused(dc)) << Layout(dc, true);
    }

    // the user's selection of several rows: an edit that leaves the focus keeps it
    TGridFixture f(TreeRows());
    TcxGridDataController *dc = f.DC();
    dc->SetMultiSelect(true);
    dc->SetFocusedRecordIndex(f.RecordOf(QStringLiteral("a1")));
    // Nothing is grouped here, so the four records make four rows and all of them are selected.
    dc->SelectAll();
    const std::vector<int> all = dc->SelectedRows();
    ASSERT_EQ(all.size(), 4u);
    // Descr is not sorted, grouped or filtered in this fixture, so the edit moves no row and the
    // focus stays on a1. The selection has to come through both the change and the post.
    dc->SetValue(f.RecordOf(QStringLiteral("a1")), f.Item(QStringLiteral("Descr")), Value(QStringLiteral("Jiný")));
    dc->Post();
    EXPECT_EQ(dc->SelectedRows(), all);
}

// The least and the greatest number of items over all records, read once
// and kept with the summed values, following edits.
TEST(GridDataController, NumberRangesOfItemsAndGroupSums)
{
    TGridFixture f(TreeRows());
    TcxGridDataController *dc = f.DC();
    {
        TcxDataControllerUpdateGuard update(dc);
        f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(0);
        f.View->Summary()->DefaultGroupSummaryItems()->Add(f.Col(QStringLiteral("Q")), Cx::skSum, QString());
    }
    // The ranges come back in the order in which the items are asked for: 0 is unitPrice, 1 is
    // Weight.
    const std::vector<TcxNumberRange> ranges =
        dc->ItemNumberRanges({f.Item(QStringLiteral("unitPrice")), f.Item(QStringLiteral("Weight"))});
    ASSERT_EQ(ranges.size(), 2u);
    // Any tells that at least one number was found, so Least and Greatest mean something.
    EXPECT_TRUE(ranges[0].Any);
    EXPECT_EQ(ranges[0].Least, 10.0);
    EXPECT_EQ(ranges[0].Greatest, 100.0);
    EXPECT_EQ(ranges[1].Least, 1.0); // a3 has no weight
    EXPECT_EQ(ranges[1].Greatest, 2.0);
    // group sums of Q: A 6, B 4
    TcxNumberRange sums = dc->GroupSummaryRange(0);
    EXPECT_EQ(sums.Least, 4.0);
    EXPECT_EQ(sums.Greatest, 6.0);

    // Both ranges have been read once by now, so these edits fail the test if a kept range is not
    // renewed. The new unitPrice is below all others, while the greatest, 100 on a1, is untouched.
    f.EditRecord(QStringLiteral("a3"), QStringLiteral("unitPrice"), Value(-12345.5));
    f.EditRecord(QStringLiteral("b1"), QStringLiteral("Q"), Value(-40.0));
    const TcxNumberRange price = dc->ItemNumberRanges({f.Item(QStringLiteral("unitPrice"))})[0];
    EXPECT_EQ(price.Least, -12345.5);
    EXPECT_EQ(price.Greatest, 100.0);
    // b1 is the one record of group B, so its Q of -40 is the whole sum of B and the new least. A
    // still sums to 6 and stays the greatest.
    sums = dc->GroupSummaryRange(0);
    EXPECT_EQ(sums.Least, -40.0);
    EXPECT_EQ(sums.Greatest, 6.0);
}
