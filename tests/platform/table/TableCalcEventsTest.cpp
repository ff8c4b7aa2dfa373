// Calculated fields, events, controls and guards.

#include "TableTestUtil.h"

#include <gtest/gtest.h>

namespace {

// A table whose Price is worked out as q times unitPrice by a handler that also counts its calls.
// The handler captures this, so an object must stay at the address where it was built.
struct TItems {
    std::unique_ptr<TDAMemDataTable> T = MakeTable("V", {{"q", datFloat, 0}, {"unitPrice", datFloat, 0}});
    // While true, the handler sets nothing and Price stays null, as if the inputs were not ready
    // yet.
    bool Fetching = false;
    int Calls = 0;
    TTableHandler Calc{[this](TDADataTable *t) {
        // Counted before the early return, so calls that produce no price are included.
        ++Calls;
        if (Fetching)
            return;
        TDAField *q = t->FieldByName("q"), *p = t->FieldByName("unitPrice");
        // With a null factor Price is left alone rather than cleared. That gives null only because
        // the table empties calculated fields before it calls the handler.
        if (!q->IsNull() && !p->IsNull())
            t->FieldByName("Price")->SetAsFloat(q->AsFloat() * p->AsFloat());
    }};
    TItems()
    {
        // The field is added in the constructor because fields can change only while the table is
        // closed; each test opens it afterwards.
        TDAField *price = T->Fields().Add("Price", datFloat);
        price->SetCalculated(true);
        price->SetLogChanges(false);
        T->SetOnCalcFields(Calc.Method());
    }
};

} // namespace

TEST(TableCalc, CachedUntilEnableControls)
{
    TItems v;
    v.T->Open();
    v.T->DisableControls();
    v.Fetching = true;
    for (int i = 1; i <= 3; ++i) {
        AppendRow(*v.T, {{"q", double(i)}, {"unitPrice", 10.0}});
        // Reading Price here runs the handler with Fetching on, so a null result is stored for
        // each row. Those stored nulls are what the rest of the test depends on.
        EXPECT_TRUE(v.T->FieldByName("Price")->IsNull());
    }
    v.Fetching = false;
    EXPECT_TRUE(v.T->FieldByName("Price")->IsNull()); // cached: the row did not change
    v.T->First();
    const int recNo = v.T->RecNo();
    // Enabling the controls drops the stored results. The next read runs the handler again, now
    // with Fetching off, and gives 1 * 10, 2 * 10 and 3 * 10. The cursor must not move meanwhile.
    v.T->EnableControls();
    EXPECT_EQ(Column(*v.T, "Price").size(), 3u);
    std::vector<double> prices;
    for (const Value &p : Column(*v.T, "Price"))
        prices.push_back(p.ToDouble());
    EXPECT_EQ(prices, (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(v.T->RecNo(), recNo);
    // cached: reading again calculates nothing
    const int calls = v.Calls;
    Column(*v.T, "Price");
    EXPECT_EQ(v.Calls, calls);
}

TEST(TableCalc, EditRowRecalculatesAndDataFieldsRefuse)
{
    TItems v;
    v.T->Open();
    AppendRow(*v.T, {{"q", 2.0}, {"unitPrice", 10.5}});
    EXPECT_EQ(v.T->FieldByName("Price")->AsFloat(), 21.0);
    v.T->Edit();
    // The price follows the edit before any Post: 3 * 10.5 = 31.5.
    v.T->FieldByName("q")->SetAsFloat(3);
    EXPECT_EQ(v.T->FieldByName("Price")->AsFloat(), 31.5);
    // The stored 31.5 must not survive a cleared factor.
    v.T->FieldByName("unitPrice")->Clear();
    EXPECT_TRUE(v.T->FieldByName("Price")->IsNull());
    // Cancel brings back both factors, and with them 2 * 10.5 = 21.
    v.T->Cancel();
    EXPECT_EQ(v.T->FieldByName("Price")->AsFloat(), 21.0);
    EXPECT_EQ(v.T->GetDelta()->LoggedFieldCount(), 2); // never logged

    // An OnCalcFields handler may write calculated fields only; "q" is a data field. Price had a
    // stored 21, so setting the new handler must also drop stored results, or the read below would
    // never reach it. The error passes through to whoever reads the field.
    TTableHandler bad([](TDADataTable *t) { t->FieldByName("q")->SetAsFloat(1); });
    v.T->SetOnCalcFields(bad.Method());
    EXPECT_THROW(v.T->FieldByName("Price")->AsFloat(), EDatabaseError);
}

TEST(TableEvents, ReadOnlyToggleSendsOneLayoutChange)
{
    auto t = MakeTable("T", {{"q", datInteger, 0}});
    TDADataSource ds;
    ds.SetDataSet(t.get());
    TRecordingLink link;
    link.SetDataSource(&ds);
    t->Open();
    AppendRow(*t, {{"q", 1}});
    // Opening and appending have already sent events; they are dropped so that the counts below
    // start from zero.
    link.Clear();
    t->FieldByName("q")->SetReadOnly(true);
    EXPECT_EQ(link.Events.size(), 1u);
    EXPECT_EQ(link.Count(deLayoutChange), 1);
    EXPECT_EQ(link.Events[0].Info.Field, t->FieldByName("q"));
    // Setting the value it already has sends nothing, so the count stays at 1.
    t->FieldByName("q")->SetReadOnly(true);
    EXPECT_EQ(link.Events.size(), 1u);
    t->Edit();
    t->FieldByName("q")->SetAsInteger(2); // code may still write
    t->Post();
    EXPECT_EQ(t->FieldByName("q")->AsInteger(), 2);
}

TEST(TableEvents, EnableControlsSendsWhatHappened)
{
    auto t = MakeTable("T", {{"q", datInteger, 0}});
    TDADataSource ds;
    ds.SetDataSet(t.get());
    TRecordingLink link;
    link.SetDataSource(&ds);
    t->Open();
    for (int i = 0; i < 5; ++i)
        AppendRow(*t, {{"q", i}});
    t->First();

    link.Clear();
    // The calls nest: two disables need two enables before the link hears anything.
    t->DisableControls();
    t->DisableControls();
    // The cursor runs to the end and back to the first row. What counts is the net result, and as
    // the row is the same as before, no event is sent.
    while (!t->Eof())
        t->Next();
    t->First();
    t->EnableControls();
    t->EnableControls();
    EXPECT_TRUE(link.Events.empty());

    // Here the cursor ends on another row, so one scroll event stands for the whole stretch.
    t->DisableControls();
    t->Next();
    t->EnableControls();
    ASSERT_EQ(link.Events.size(), 1u);
    EXPECT_EQ(link.Events[0].Event, deDataSetScroll);

    link.Clear();
    // Edit, field change and post are merged into one data set change.
    t->DisableControls();
    t->Edit();
    t->FieldByName("q")->SetAsInteger(9);
    t->Post();
    t->EnableControls();
    ASSERT_EQ(link.Events.size(), 1u);
    EXPECT_EQ(link.Events[0].Event, deDataSetChange);
}

TEST(TableEvents, DataChangeInfoNamesRows)
{
    auto t = MakeTable("T", {{"q", datInteger, 0}});
    TDADataSource ds;
    ds.SetDataSet(t.get());
    TRecordingLink link;
    link.SetDataSource(&ds);
    t->Open();
    t->SetIndexFieldNames("q");
    for (int i : {10, 20, 30})
        AppendRow(*t, {{"q", i}});
    t->First();
    link.Clear();
    t->Edit();
    // Under the index 10, 20, 30 becomes 20, 25, 30. The row goes from place 0 to 1; these places
    // count from 0, unlike RecNo.
    t->FieldByName("q")->SetAsInteger(25);
    t->Post();
    // The checks sit inside a condition, so without this flag the test would also pass if no such
    // event came.
    bool moved = false;
    for (const auto &e : link.Events)
        if (e.Event == deDataSetChange) {
            EXPECT_EQ(e.Info.Change, TDADataEventInfo::chMoved);
            EXPECT_EQ(e.Info.FromRow, 0);
            EXPECT_EQ(e.Info.Row, 1);
            moved = true;
        }
    EXPECT_TRUE(moved);
}

TEST(TableEvents, HandlerListsAndSuppression)
{
    auto t = MakeTable("T", {{"q", datInteger, 0}});
    std::vector<int> order;
    TTableHandler first([&](TDADataTable *) { order.push_back(0); });
    TTableHandler a([&](TDADataTable *) { order.push_back(1); });
    TTableHandler b([&](TDADataTable *) { order.push_back(2); });
    // The single Handler runs ahead of the attached ones, which follow in the order they were
    // attached.
    t->AfterPost().Handler = first.Method();
    // The returned token is what Detach needs to remove this one handler and leave the others.
    const int ta = t->AfterPost().Attach(a.Method());
    t->AfterPost().Attach(b.Method());
    t->Open();
    AppendRow(*t, {{"q", 1}});
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    t->AfterPost().Detach(ta);
    order.clear();
    AppendRow(*t, {{"q", 2}});
    EXPECT_EQ(order, (std::vector<int>{0, 2}));
    order.clear();
    {
        // Each guard works until its block ends. Either kind silences both the Handler and the
        // attached handlers, so two posts leave the list empty.
        TDAEventHandlersGuard g(*t);
        AppendRow(*t, {{"q", 3}});
    }
    {
        TDAUserEventHandlersGuard g(*t);
        AppendRow(*t, {{"q", 4}});
    }
    EXPECT_TRUE(order.empty());
    AppendRow(*t, {{"q", 5}});
    EXPECT_EQ(order, (std::vector<int>{0, 2}));
}

TEST(TableEvents, StreamingGuard)
{
    auto t = MakeTable("T", {{"q", datInteger, 0}});
    // Both options are set, so the guard below is expected to stop events and to lift the filter.
    t->SetStreamingOptions(soDisableEventsWhileStreaming | soDisableFiltering);
    int calls = 0;
    TTableHandler h([&](TDADataTable *) { ++calls; });
    t->AfterPost().Handler = h.Method();
    t->Open();
    AppendRow(*t, {{"q", 1}});
    AppendRow(*t, {{"q", 2}});
    t->SetFilter("q = 1");
    t->SetFiltered(true);
    {
        TDAStreamingGuard g(*t);
        // The filter lets only q = 1 through, so a count of 2 shows it is not applied inside the
        // guard.
        EXPECT_EQ(t->RecordCount(), 2);
        AppendRow(*t, {{"q", 3}});
    }
    // The two posts before the guard were counted, the third was not. Afterwards the filter works
    // again and hides q = 2 and q = 3.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(t->Filtered());
    EXPECT_EQ(t->RecordCount(), 1);
}

TEST(TableEvents, RowReadGuardMovesNothing)
{
    auto t = MakeTable("T", {{"q", datInteger, 0}});
    TDADataSource ds;
    ds.SetDataSet(t.get());
    TRecordingLink link;
    link.SetDataSource(&ds);
    t->Open();
    for (int i = 1; i <= 3; ++i)
        AppendRow(*t, {{"q", i}});
    t->First();
    link.Clear();
    {
        // The row number counts from 0, so 2 is the third row. Reads go to that row until the
        // guard ends.
        TDARowReadGuard g(*t, 2);
        EXPECT_EQ(t->FieldByName("q")->AsInteger(), 3);
        {
            // Guards nest. The inner one finds its row by RecID, and when it ends reads go back to
            // the outer guard's row, not to the cursor's.
            TDARowReadGuard g2 = TDARowReadGuard::ByRecID(*t, 2);
            EXPECT_EQ(t->FieldByName("q")->AsInteger(), 2);
        }
        EXPECT_EQ(t->FieldByName("q")->AsInteger(), 3);
    }
    EXPECT_EQ(t->FieldByName("q")->AsInteger(), 1);
    // Linked controls must not notice that other rows were read.
    EXPECT_TRUE(link.Events.empty());
    // Rows are 0 to 2. A bad row number and an unknown RecID raise different exceptions, so
    // callers have to catch them separately.
    EXPECT_THROW(TDARowReadGuard(*t, 3), EListError);
    EXPECT_THROW(TDARowReadGuard::ByRecID(*t, 99), EDAException);
}
