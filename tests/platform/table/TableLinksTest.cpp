// Master/detail links, filters, locate and clones.

#include "TableTestUtil.h"

#include <gtest/gtest.h>

namespace {

// The source is declared last, so it is destroyed first, while both tables still exist. The data
// gives master row 1 two details ("a", "b") and master row 2 one ("c"), so the tests can tell the
// current master row by the detail count alone.
struct TMasterDetail {
    std::unique_ptr<TDAMemDataTable> Master = MakeTable("M", {{"id", datInteger, 0}, {"name", datString, 20}});
    std::unique_ptr<TDAMemDataTable> Detail = MakeTable("D", {{"mid", datInteger, 0}, {"v", datString, 20}});
    TDADataSource Source;

    // The detail rows are appended before the link is set, so each keeps the mid given here,
    // whatever row the master stands on.
    TMasterDetail()
    {
        Source.SetDataSet(Master.get());
        Master->Open();
        AppendRow(*Master, {{"id", 1}, {"name", "one"}});
        AppendRow(*Master, {{"id", 2}, {"name", "two"}});
        Detail->Open();
        AppendRow(*Detail, {{"mid", 1}, {"v", "a"}});
        AppendRow(*Detail, {{"mid", 1}, {"v", "b"}});
        AppendRow(*Detail, {{"mid", 2}, {"v", "c"}});
        Detail->SetMasterSource(&Source);
        // "id" names a field of the master and "mid" its partner in the detail. The two lists are
        // paired by position.
        Detail->SetMasterFields("id");
        Detail->SetDetailFields("mid");
    }
};

} // namespace

// Moving the master is enough to change the detail's rows; the test never refreshes the detail
// itself.
TEST(TableMasterDetail, DetailFollowsMasterRow)
{
    TMasterDetail md;
    md.Master->First();
    EXPECT_EQ(StrColumn(*md.Detail, "v"), (std::vector<QString>{"a", "b"}));
    md.Master->Next();
    EXPECT_EQ(StrColumn(*md.Detail, "v"), (std::vector<QString>{"c"}));
    EXPECT_EQ(md.Master->GetDetailDataTables(), QList<TDADataTable *>{md.Detail.get()});

    // a new detail row takes the link value before OnNewRecord; a later assignment wins
    int seen = -1;
    // The handler reads mid while the new row is being set up. As seen starts at -1, the value 2
    // shows both that the handler ran and that the link value of master row 2 was already in
    // place.
    TTableHandler onNew([&](TDADataTable *t) { seen = t->FieldByName("mid")->AsInteger(); });
    md.Detail->OnNewRecord().Handler = onNew.Method();
    md.Detail->Append();
    EXPECT_EQ(seen, 2);
    // Giving mid the value 1 takes the row away from master row 2. After Post that master still
    // shows only "c", and "moved" appears once the master stands on row 1.
    md.Detail->FieldByName("mid")->SetAsInteger(1);
    md.Detail->FieldByName("v")->SetAsString("moved");
    md.Detail->Post();
    EXPECT_EQ(StrColumn(*md.Detail, "v"), (std::vector<QString>{"c"}));
    md.Master->First();
    EXPECT_EQ(StrColumn(*md.Detail, "v"), (std::vector<QString>{"a", "b", "moved"}));
}

// The link works with posted master values. While the change of id from 1 to 2 is pending, the
// detail keeps "a" and "b"; Post makes the link value 2 and the detail shows "c".
TEST(TableMasterDetail, MasterEditsRefreshOnPostOnly)
{
    TMasterDetail md;
    md.Master->First();
    md.Master->Edit();
    md.Master->FieldByName("id")->SetAsInteger(2);
    EXPECT_EQ(StrColumn(*md.Detail, "v"), (std::vector<QString>{"a", "b"}));
    md.Master->Post();
    EXPECT_EQ(StrColumn(*md.Detail, "v"), (std::vector<QString>{"c"}));
}

TEST(TableMasterDetail, EmptyOrInactiveMasterGivesEmptyDetail)
{
    TMasterDetail md;
    md.Master->First();
    md.Master->Delete();
    // The first Delete removes row 1 and leaves the cursor on row 2, so a second one empties the
    // master. With no current master row there is no link value, and the detail shows nothing
    // instead of all its rows.
    md.Master->Delete();
    EXPECT_TRUE(md.Master->IsEmpty());
    EXPECT_EQ(md.Detail->RecordCount(), 0);
    md.Master->Close();
    EXPECT_EQ(md.Detail->RecordCount(), 0);
    // deleting master rows keeps the details
    md.Master->Open();
    // A new master row with id 1 brings "a" and "b" back, which shows that the earlier deletes
    // only hid them.
    AppendRow(*md.Master, {{"id", 1}});
    EXPECT_EQ(StrColumn(*md.Detail, "v"), (std::vector<QString>{"a", "b"}));
}

// DisableControls quiets the display, but the detail must still follow: 2 rows for id 1, then 1
// row for id 2.
TEST(TableMasterDetail, ScrollsUnderDisableControlsStillMoveTheDetail)
{
    TMasterDetail md;
    md.Master->DisableControls();
    md.Master->First();
    EXPECT_EQ(md.Detail->RecordCount(), 2);
    md.Master->Next();
    EXPECT_EQ(md.Detail->RecordCount(), 1);
    md.Master->EnableControls();
}

TEST(TableMasterDetail, BadLinksAreRefused)
{
    TMasterDetail md;
    // Two master fields against one detail field do not pair up. The setter throws and the former
    // value stays, so the link goes on working, as the count of 2 below shows.
    EXPECT_THROW(md.Detail->SetMasterFields("id;name"), EDatabaseError);
    EXPECT_EQ(md.Detail->MasterFields(), "id");
    EXPECT_THROW(md.Detail->SetDetailFields("zz"), EDatabaseError);
    EXPECT_EQ(md.Detail->DetailFields(), "mid");
    md.Master->First();
    EXPECT_EQ(md.Detail->RecordCount(), 2);
    TDADataSource own;
    own.SetDataSet(md.Detail.get());
    // The detail already follows the master, so a master that followed the detail would make each
    // wait for the other.
    EXPECT_THROW(md.Master->SetMasterSource(&own), EDatabaseError); // a circle
}

TEST(TableFilter, SelectsExactlyTheMatchingRows)
{
    auto t = MakeTable("T", {{"id", datInteger, 0}, {"code", datString, 10}, {"x", datString, 10}, {"q", datFloat, 0},
                             {"firID", datInteger, 0}, {"name", datString, 10}});
    t->Open();
    // Fields left out of a row stay null. Rows two and four set no x, which is why "[x] IS NULL"
    // gives the ids 5 and 7. The quotes inside the values test the doubling of quotes in filter
    // texts.
    AppendRow(*t, {{"id", 5}, {"code", "A'B"}, {"x", ""}, {"q", 1.5}, {"firID", 5}, {"name", "a\"b"}});
    AppendRow(*t, {{"id", 5}, {"code", "AB"}, {"q", 2.0}});
    AppendRow(*t, {{"id", 6}, {"code", "A*"}, {"x", "x"}, {"firID", 7}});
    AppendRow(*t, {{"id", 7}, {"code", "AZ"}, {"name", "A\"B"}});
    struct TCase {
        QString Filter;
        std::vector<int> Ids;
    };
    // Both quote characters delimit a string and are doubled inside one, brackets around a field
    // name are optional, and spaces and parentheses may vary. A star is an ordinary character:
    // 'A*' finds id 6 but not "AB" or "AZ".
    const std::vector<TCase> cases = {
        {"[id]=5 AND [code]='A''B'", {5}},
        {"[x] IS NULL", {5, 7}},
        {"firID=5", {5}},
        {"(name = \"a\"\"b\")", {5}},
        {"[code]='A*'", {6}},
        {"[q] = 1.5", {5}},
        {"((id = 5)) and (code = \"AB\")", {5}},
        {"", {5, 5, 6, 7}},
    };
    // Filtering is switched on before a filter text is set, so each SetFilter in the loop changes
    // the visible rows at once.
    t->SetFiltered(true);
    for (const TCase &c : cases) {
        t->SetFilter(c.Filter);
        EXPECT_EQ(IntColumn(*t, "id"), c.Ids) << c.Filter.toStdString();
    }
    t->SetFilter("[x] IS NULL");
    EXPECT_EQ(t->RecordCount(), 2);
    // In turn: a decimal comma, an unknown field, a missing value, an open string, an open
    // parenthesis, IS without NULL, an OR and a bare word. The error types may differ, so any
    // exception will do; what counts is that the former filter stays in force with its 2 rows.
    for (const char *bad : {"[q]=1,5", "[zz]=1", "id = ", "id = 'x", "(id = 5", "id IS 5", "id = 5 OR id = 6", "id = abc"}) {
        EXPECT_ANY_THROW(t->SetFilter(QString::fromUtf8(bad))) << bad;
        EXPECT_EQ(t->Filter(), "[x] IS NULL");
        EXPECT_EQ(t->RecordCount(), 2);
    }
    // The loop has already shown that this text throws; here the wording of the message is
    // checked.
    try {
        t->SetFilter("[zz]=1");
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), "Field 'zz' not found");
    }
    // case-insensitive option
    t->SetFilter("code = 'ab'");
    EXPECT_EQ(t->RecordCount(), 0);
    // Changing the options applies the present filter again without another SetFilter: 'ab' now
    // matches "AB", but still not "A'B".
    t->SetFilterOptions(foCaseInsensitive);
    EXPECT_EQ(t->RecordCount(), 1);
}

// A row is visible only if it passes both the filter text and the handler. The handler accepts
// even ids, so "id = 4" leaves one row of the three.
TEST(TableFilter, HandlerMustAlsoPass)
{
    auto t = MakeTable("T", {{"id", datInteger, 0}});
    t->Open();
    for (int i = 1; i <= 6; ++i)
        AppendRow(*t, {{"id", i}});
    TFilterHandler even;
    even.Fn = [](TDADataTable *tb) { return tb->FieldByName("id")->AsInteger() % 2 == 0; };
    t->SetOnFilterRecord(even.Method());
    EXPECT_EQ(t->RecordCount(), 6); // only while Filtered
    t->SetFiltered(true);
    EXPECT_EQ(IntColumn(*t, "id"), (std::vector<int>{2, 4, 6}));
    t->SetFilter("id = 4");
    EXPECT_EQ(IntColumn(*t, "id"), (std::vector<int>{4}));
    // a posted row that fails the filter leaves the view
    t->SetFilter("");
    // The first visible row is id 2. Changed to 3 it fails the handler, so Post drops it from the
    // view and the cursor goes to the next visible row, id 4.
    t->First();
    t->Edit();
    t->FieldByName("id")->SetAsInteger(3);
    t->Post();
    EXPECT_EQ(IntColumn(*t, "id"), (std::vector<int>{4, 6}));
    EXPECT_EQ(t->FieldByName("id")->AsInteger(), 4);
}

TEST(TableLocate, MovesWithOneScrollOrNotAtAll)
{
    auto t = MakeTable("T", {{"proID", datInteger, 0}, {"verID", datInteger, 0}, {"iteID", datInteger, 0},
                             {"s", datString, 10}});
    TDADataSource ds;
    ds.SetDataSet(t.get());
    TRecordingLink link;
    link.SetDataSource(&ds);
    t->Open();
    // verID is 2 for odd i and 1 for even i, so the key (1, 2, 7) exists and (1, 1, 7) does not.
    // Only row 50 has "ABC".
    for (int i = 1; i <= 100; ++i)
        AppendRow(*t, {{"proID", 1}, {"verID", 1 + i % 2}, {"iteID", i}, {"s", i == 50 ? "ABC" : "x"}});
    t->First();
    for (int pass = 0; pass < 3; ++pass) {
        // unordered, then through the hash, then through the order
        if (pass == 2)
            t->SetIndexFieldNames("proID;verID;iteID");
        t->First();
        // First() may itself report a scroll, so the record is cleared to count only what Locate
        // sends.
        link.Clear();
        ASSERT_TRUE(t->Locate("proID;verID;iteID", Value::FromArray(0, {Value(1), Value(2), Value(7)}))) << pass;
        EXPECT_EQ(t->FieldByName("iteID")->AsInteger(), 7);
        EXPECT_EQ(link.Count(deDataSetScroll), 1);
        const int recNo = t->RecNo();
        link.Clear();
        // A search without a hit must leave the position alone and send no scroll event, whichever
        // way the rows are searched.
        EXPECT_FALSE(t->Locate("proID;verID;iteID", Value::FromArray(0, {Value(1), Value(1), Value(7)})));
        EXPECT_EQ(t->RecNo(), recNo);
        EXPECT_EQ(link.Count(deDataSetScroll), 0);
    }
    // The next appended row gets the RecID 1000, while the hundred rows before it keep 1 to 100.
    // "RecID" is no field of the table, yet Locate accepts it, in any case.
    t->SetCurrentRecIdValue(1000);
    AppendRow(*t, {{"proID", 9}});
    t->First();
    EXPECT_TRUE(t->Locate("RecID", 42));
    EXPECT_EQ(t->GetRowRecIDValue(), 42);
    EXPECT_TRUE(t->Locate("recid", 1000));
    EXPECT_EQ(t->FieldByName("proID")->AsInteger(), 9);
    // "ab" finds "ABC" only with both options: one ignores case, the other lets the key be just
    // the start of the value. Without the first, the same key finds nothing.
    EXPECT_TRUE(t->Locate("s", "ab", loCaseInsensitive | loPartialKey));
    EXPECT_EQ(t->FieldByName("iteID")->AsInteger(), 50);
    EXPECT_FALSE(t->Locate("s", "ab", loPartialKey));
    EXPECT_THROW(t->Locate("proID;verID", 1), EDatabaseError);        // too few values
    EXPECT_THROW(t->Locate("nope", 1), EDatabaseError);
    EXPECT_THROW(t->Locate("iteID", "abc"), EConvertError);
}

TEST(TableClone, SharesRowsButNotCursor)
{
    auto src = MakeTable("S", {{"id", datInteger, 0}, {"q", datInteger, 0}});
    src->Open();
    for (int i = 1; i <= 5; ++i)
        AppendRow(*src, {{"id", i}, {"q", i * 10}});
    // Empties the change log of the five inserts, so that the count further down covers just the
    // changes made through the clone.
    src->MergeDelta();
    TDAMemDataTable clone;
    clone.CloneCursor(src.get());
    ASSERT_TRUE(clone.Active());
    EXPECT_EQ(clone.CloneSource(), src.get());
    EXPECT_EQ(src->GetClonedTables(), QList<TDADataTable *>{&clone});

    // a post through the clone shows at once in the source
    clone.Append();
    clone.FieldByName("id")->SetAsInteger(0);
    // The clone has no order of its own, so the new id 0 comes last there, while the source,
    // ordered by id, shows it first.
    clone.Post();
    EXPECT_EQ(src->RecordCount(), 6);
    src->SetIndexFieldNames("id");
    EXPECT_EQ(IntColumn(*src, "id"), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(IntColumn(clone, "id"), (std::vector<int>{1, 2, 3, 4, 5, 0}));

    // filter and position stay per cursor
    clone.SetFilter("q = 30");
    clone.SetFiltered(true);
    EXPECT_EQ(clone.RecordCount(), 1);
    EXPECT_EQ(src->RecordCount(), 6);

    // deleting the source's current row through the clone moves the source on
    src->First();
    src->Next();
    src->Next();
    src->Next(); // id 3
    ASSERT_EQ(src->FieldByName("id")->AsInteger(), 3);
    // The clone is filtered to q = 30, so its first row is id 3, the row on which the source
    // stands.
    clone.First();
    clone.Delete();
    EXPECT_EQ(src->FieldByName("id")->AsInteger(), 4);
    // The source now holds 0, 1, 2, 4, 5, so id 4 has moved up into the fourth place and RecNo,
    // counted from 1, stays the same.
    EXPECT_EQ(src->RecNo(), 4);

    // edits through the clone land in the source's log
    clone.SetFiltered(false);
    // With the filter off, the clone's first row is id 1, whose q changes from 10 to 11.
    clone.First();
    clone.Edit();
    clone.FieldByName("q")->SetAsInteger(11);
    clone.Post();
    IDADelta *delta = src->GetDelta();
    ASSERT_EQ(delta, clone.GetDelta());
    EXPECT_EQ(delta->Count(), 3); // insert 0, delete 3, update 1
    EXPECT_EQ(delta->Changes(2)->ChangeType(), ctUpdate);

    // closing the source deactivates the clone
    src->Close();
    EXPECT_FALSE(clone.Active());
}

TEST(TableClone, CopiesSettingsAndMayAddCalculatedFields)
{
    TMasterDetail md;
    // The filter is set but not switched on, so the clone copies its text and still shows both
    // rows of master 1, "b" before "a" by the descending index.
    md.Detail->SetFilter("v = 'b'");
    md.Detail->IndexDefs().Add("ixV", "v", ixDescending);
    md.Detail->SetIndexName("ixV");
    md.Master->First();
    TDAMemDataTable clone;
    clone.CloneCursor(md.Detail.get());
    EXPECT_EQ(clone.Filter(), "v = 'b'");
    EXPECT_EQ(clone.MasterSource(), &md.Source);
    EXPECT_EQ(clone.IndexName(), "ixV");
    EXPECT_EQ(StrColumn(clone, "v"), (std::vector<QString>{"b", "a"}));
    // A clone with a copied master link is a detail in its own right, listed after the table it
    // was made from.
    EXPECT_EQ(md.Master->GetDetailDataTables(), (QList<TDADataTable *>{md.Detail.get(), &clone}));
    // The clone is closed while the calculated field is added and opened again afterwards. It
    // keeps its link and order, as "B", "A" shows, and the source gets no such field.
    clone.Close();
    TDAField *calc = clone.Fields().Add("upper", datString, 20);
    calc->SetCalculated(true);
    TTableHandler handler([](TDADataTable *t) { t->FieldByName("upper")->SetAsString(t->FieldByName("v")->AsString().toUpper()); });
    clone.SetOnCalcFields(handler.Method());
    clone.Open();
    EXPECT_EQ(StrColumn(clone, "upper"), (std::vector<QString>{"B", "A"}));
    EXPECT_EQ(md.Detail->FindField("upper"), nullptr);
}
