// The extended in-memory table: primary index, duplicate keys, required
// values, detail edits, link cascade, clone settings, locate, calculated
// fields.

#include "jxDATestUtil.h"

#include "uDATableRules.h"

#include <gtest/gtest.h>

#include <thread>

using namespace jxdatest;

namespace {

// The table comes back closed with its three key fields in the order proID, verID, iteID, so a
// test can still change settings that take effect at Open.
std::unique_ptr<TJxDAMemDataTable> ItemTable()
{
    return NewTable(QStringLiteral("BDX_ITEM"), {{QStringLiteral("proID"), datInteger, 0, true},
                                                  {QStringLiteral("verID"), datInteger, 0, true},
                                                  {QStringLiteral("iteID"), datInteger, 0, true},
                                                  {QStringLiteral("name"), datString, 20}});
}

} // namespace

// The rows share proID and verID, so iteID alone decides their place: 3, 1, 2 go in and 1, 2, 3
// must come out.
TEST(JxDAMemDataTable, PrimaryIndexOrdersByKey)
{
    auto t = ItemTable();
    t->Open();
    for (int id : {3, 1, 2})
        AddRow(*t, {{"proID", 1}, {"verID", 1}, {"iteID", id}});
    EXPECT_EQ(Ints(*t, "iteID"), (std::vector<int>{1, 2, 3}));
    // The index is built at Open without the test defining one. Its field list is the key fields
    // in declaration order, joined by semicolons. GetRealUsedIndexNames answers with those fields,
    // not with the index name.
    const TIndexDef *index = t->GetActiveIndex();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->Name, "ixPrim");
    EXPECT_EQ(index->Fields, "proID;verID;iteID");
    EXPECT_EQ(index->Options, ixPrimary | ixUnique);
    EXPECT_EQ(t->ActiveIndex(), index);
    EXPECT_EQ(t->GetRealUsedIndexNames(), "proID;verID;iteID");

    // a clone takes the source's index definitions and order
    TJxDAMemDataTable clone;
    clone.CloneCursor(t.get());
    ASSERT_NE(clone.IndexDefs().Find("ixPrim"), nullptr);
    EXPECT_EQ(clone.IndexName(), "ixPrim");
    EXPECT_EQ(Ints(clone, "iteID"), (std::vector<int>{1, 2, 3}));
}

TEST(JxDAMemDataTable, NoKeyFieldsKeepAppendOrder)
{
    // No field is marked as key here, so Open has nothing to build a primary index from.
    auto t = NewTable("T", {{"a", datInteger}, {"b", datInteger}});
    t->Open();
    // With b = 4 - a the rows are (3,1), (1,3), (2,2). Sorting by a would give 1, 2, 3 and sorting
    // by b would give 3, 2, 1, so the expected 3, 1, 2 can only be the append order.
    for (int v : {3, 1, 2})
        AddRow(*t, {{"a", v}, {"b", 4 - v}});
    EXPECT_EQ(t->GetActiveIndex(), nullptr);
    EXPECT_EQ(t->IndexDefs().Count(), 0);
    EXPECT_EQ(Ints(*t, "a"), (std::vector<int>{3, 1, 2}));

    // With ixB chosen and no key fields present, SetPrimaryIndex must neither add a definition of
    // its own nor replace the active index.
    t->IndexDefs().Add("ixB", "b");
    t->SetIndexName("ixB");
    t->SetPrimaryIndex("ixPrim");
    EXPECT_EQ(t->IndexName(), "ixB");
    EXPECT_EQ(t->IndexDefs().Find("ixPrim"), nullptr);
    EXPECT_EQ(t->GetRealUsedIndexNames(), "b");
}

TEST(JxDAMemDataTable, AutoSetPrimaryIndexSwitch)
{
    auto t = ItemTable();
    // The switch has to be off before Open, because opening is what creates ixPrim; the rows then
    // stay in append order 2, 1.
    t->SetAutoSetPrimaryIndex(false);
    t->Open();
    EXPECT_EQ(t->IndexDefs().Find("ixPrim"), nullptr);
    for (int id : {2, 1})
        AddRow(*t, {{"proID", 1}, {"verID", 1}, {"iteID", id}});
    EXPECT_EQ(Ints(*t, "iteID"), (std::vector<int>{2, 1}));
    // Turning the switch on works on an open table: the index is made at once and the rows already
    // stored are reordered to 1, 2 without reopening.
    t->SetAutoSetPrimaryIndex(true);
    EXPECT_EQ(t->IndexName(), "ixPrim");
    EXPECT_EQ(Ints(*t, "iteID"), (std::vector<int>{1, 2}));
}

TEST(JxDAMemDataTable, DuplicateKeyRaisesCode2)
{
    auto t = NewTable("Orders", {{"id", datInteger, 0, true}, {"q", datInteger}});
    // The key check is an option of the table, so each test that expects a duplicate to be refused
    // sets it.
    t->SetDetectPKDuplicates(true);
    t->Open();
    // The keys 1, 10 and later 100 begin with the same digits, so a comparison by prefix or
    // partial text would report duplicates that are none.
    AddRow(*t, {{"id", 1}, {"q", 5}});
    AddRow(*t, {{"id", 10}, {"q", 6}});

    t->Append();
    t->FieldByName("id")->SetValue(10);
    // FAIL leaves the test function at once, so a post that wrongly succeeds is reported here and
    // the checks below do not run on a changed table.
    try {
        t->Post();
        FAIL() << "duplicate posted";
    } catch (const EDATableException &e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_EQ(e.Message(), "Pokus o vložení duplicitního záznamu.");
        EXPECT_EQ(e.DataTable(), t.get());
        EXPECT_EQ(e.Field(), nullptr);
    }
    // A refused post keeps the new row pending, so Cancel is needed before the table can be moved
    // or edited again.
    EXPECT_EQ(t->State(), dsInsert);
    t->Cancel();

    // a non-key field of an existing row, and a key that only starts alike
    ASSERT_TRUE(t->Locate("id", 1));
    // The edited row keeps key 1, which is already in the store as its own key. The check must
    // leave out the row being posted, or no existing row could ever be changed.
    t->Edit();
    t->FieldByName("q")->SetValue(7);
    EXPECT_NO_THROW(t->Post());
    EXPECT_NO_THROW(AddRow(*t, {{"id", 100}}));

    // a filter hides no duplicate
    t->SetFilter("q=6");
    // Row 1 now has q = 7, so the filter q=6 leaves just row 10 visible. Posting another id 1 must
    // still fail, which means the check looks at the stored rows and not at the visible ones.
    t->SetFiltered(true);
    t->Append();
    t->FieldByName("id")->SetValue(1);
    EXPECT_THROW(t->Post(), EDATableException);
    t->Cancel();
}

TEST(JxDAMemDataTable, DuplicateKeyWithQuote)
{
    auto t = NewTable("Codes", {{"code", datString, 10, true}});
    t->SetDetectPKDuplicates(true);
    t->Open();
    // A double quote inside the key is ordinary data. A"C differs after the quote and A'B differs
    // in the quote itself, so both must post; a check that cut the value at the quote or treated
    // both quote signs alike would refuse one of them.
    AddRow(*t, {{"code", "A\"B"}});
    EXPECT_NO_THROW(AddRow(*t, {{"code", "A\"C"}}));
    EXPECT_NO_THROW(AddRow(*t, {{"code", "A'B"}}));
    t->Append();
    t->FieldByName("code")->SetValue("A\"B");
    try {
        t->Post();
        FAIL() << "duplicate posted";
    } catch (const EDATableException &e) {
        EXPECT_EQ(e.ErrorCode(), 2);
    }
    t->Cancel();
    // The three accepted codes remain; the cancelled fourth row leaves no trace in the count.
    EXPECT_EQ(t->RecordCount(), 3);
}

TEST(JxDAMemDataTable, DuplicateKeyWithinMasterRange)
{
    TMasterDetail md;
    md.Detail->Fields().FieldByName("itemID")->SetInPrimaryKey(true);
    // This is set before Open, and the check then works within the rows of the current master row
    // instead of the whole detail store.
    md.Detail->SetDetectPKDuplicates(true);
    md.Open();
    // Each append leaves the master on its new row, and the detail takes docID from there. The
    // store gets (itemID 1, docID 1), then (1, 2), and the third attempt would be a second (1, 2),
    // which is the one refused.
    AddRow(*md.Master, {{"docID", 1}});
    AddRow(*md.Detail, {{"itemID", 1}});
    AddRow(*md.Master, {{"docID", 2}});
    // the same key under another master row is no duplicate
    EXPECT_NO_THROW(AddRow(*md.Detail, {{"itemID", 1}}));
    md.Detail->Append();
    md.Detail->FieldByName("itemID")->SetValue(1);
    EXPECT_THROW(md.Detail->Post(), EDATableException);
    md.Detail->Cancel();
}

// The check for required values has to run after the BeforePost event. If it ran first, the empty
// psnID would be refused before the handler had the chance to supply 41.
TEST(JxDAMemDataTable, RequiredFilledInBeforePost)
{
    auto t = NewTable("P", {{"psnID", datInteger, 0, true}, {"name", datString, 20}});
    t->FieldByName("psnID")->SetRequired(true);
    TTableHandler fill{[](TDADataTable *table) {
        // The handler fills in only an empty value, so a number entered by the user would be kept.
        if (table->FieldByName("psnID")->IsNull())
            table->FieldByName("psnID")->SetValue(41);
    }};
    t->BeforePost().Handler = fill.Method();
    t->Open();
    t->Append();
    t->FieldByName("name")->SetValue("x");
    EXPECT_NO_THROW(t->Post());
    EXPECT_EQ(t->FieldByName("psnID")->AsInteger(), 41);
    EXPECT_EQ(t->State(), dsBrowse);
}

TEST(JxDAMemDataTable, RequiredEmptyNamesTheField)
{
    auto t = NewTable("Persons", {{"id", datInteger, 0, true}, {"surname", datString, 30}});
    TDAField *surname = t->FieldByName("surname");
    surname->SetRequired(true);
    // The error text must show this label and not the field name surname, since the message is
    // meant for the user.
    surname->SetDisplayLabel(QStringLiteral("Příjmení"));
    TDADataSource source;
    source.SetDataSet(t.get());
    TRecordingLink link;
    link.SetDataSource(&source);
    t->Open();
    t->Append();
    t->FieldByName("id")->SetValue(1);
    // Opening and appending also send events. Dropping them here makes the count below belong to
    // the failed post alone.
    link.Clear();
    try {
        t->Post();
        FAIL() << "posted without a surname";
    } catch (const EDATableException &e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Vyžadovaná hodnota|Vyplňte prosím hodnotu \"Příjmení\", pole nesmí zůstat prázdné."));
        EXPECT_EQ(e.Field(), surname);
        EXPECT_EQ(e.DataTable(), t.get());
    }
    // The failed post asks the attached controls once to focus a field, and the event carries the
    // same field as the exception.
    EXPECT_EQ(link.Count(deFocusControl), 1);
    for (const auto &e : link.Events) {
        if (e.Event == deFocusControl) {
            EXPECT_EQ(e.Info.Field, surname);
        }
    }
    EXPECT_EQ(t->State(), dsInsert);
    t->Cancel();
    link.SetDataSource(nullptr);
}

// The name stays empty in both cases although it is required, so a third error, code 3, could be
// raised as well. The error that stops the post first has to reach the caller with its own code
// and text.
TEST(JxDAMemDataTable, OtherPostErrorsPassUnchanged)
{
    struct TCase {
        const char *Name;
        bool Duplicate;
        bool HandlerFails;
        int Code; // 0: not an EDATableException
        QString Message;
    };
    const TCase cases[] = {
        {"duplicate key", true, false, 2, QStringLiteral("Pokus o vložení duplicitního záznamu.")},
        {"before-post handler", false, true, 0, QStringLiteral("handler failed")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = NewTable("T", {{"id", datInteger, 0, true}, {"name", datString, 10}});
        t->FieldByName("name")->SetRequired(true);
        // Both cases post id 1 twice, but the key check is on in the first one only. In the second
        // the repeated key goes unnoticed and the handler's exception is what ends the post.
        t->SetDetectPKDuplicates(c.Duplicate);
        TTableHandler fail{[&](TDADataTable *) {
            if (c.HandlerFails)
                throw Exception(QStringLiteral("handler failed"));
        }};
        t->Open();
        AddRow(*t, {{"id", 1}, {"name", "a"}});
        // The handler is attached after the first row is stored; attached earlier it would make
        // that row fail too.
        t->BeforePost().Handler = fail.Method();
        t->Append();
        t->FieldByName("id")->SetValue(1);
        try {
            t->Post();
            FAIL() << "posted";
        } catch (const EDATableException &e) {
            EXPECT_EQ(e.ErrorCode(), c.Code);
            EXPECT_EQ(e.Message(), c.Message);
        } catch (const Exception &e) {
            // A plain Exception has no code, so arriving here is right only for the case that
            // expects 0. The duplicate case landing here would fail this check.
            EXPECT_EQ(c.Code, 0);
            EXPECT_EQ(e.Message(), c.Message);
        }
        t->Cancel();
    }
}

TEST(JxDAMemDataTable, DetailOfEmptyMasterRefusesChanges)
{
    TMasterDetail md;
    md.Open();
    // With no master row there is no docID to give to a detail row, so both ways of starting one
    // are refused before the table enters insert state.
    EXPECT_THROW(md.Detail->Insert(), EDatabaseError);
    EXPECT_THROW(md.Detail->Append(), EDatabaseError);
    AddRow(*md.Master, {{"docID", 1}});
    md.Detail->Append();
    // The link value is copied from the master when the row is appended, before the test sets any
    // field.
    EXPECT_EQ(md.Detail->FieldByName("docID")->AsInteger(), 1);
    md.Detail->FieldByName("itemID")->SetValue(1);
    EXPECT_NO_THROW(md.Detail->Post());
    EXPECT_NO_THROW(md.Detail->Edit());
    md.Detail->Cancel();
}

TEST(JxDAMemDataTable, LinkValuesCascade)
{
    struct TCase {
        const char *Name;
        bool Logging;
        bool Insert;
        std::vector<int> Expected; // detail docIDs, whole store
    };
    // Items 1 to 3 belong to docID 5 and item 4 to docID 6. Changing the master key 5 to 7 while
    // logging carries the first three along, giving 7, 7, 7, 6. Without logging they keep 5, and a
    // new master row 7 must not pull anything over.
    const TCase cases[] = {
        {"logging edit", true, false, {7, 7, 7, 6}},
        {"not logging", false, false, {5, 5, 5, 6}},
        {"insert", true, true, {5, 5, 5, 6}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TMasterDetail md;
        md.Open();
        AddRow(*md.Master, {{"docID", 5}});
        for (int id : {1, 2, 3})
            AddRow(*md.Detail, {{"itemID", id}});
        AddRow(*md.Master, {{"docID", 6}});
        AddRow(*md.Detail, {{"itemID", 4}});
        // Logging is set only after the rows are filled in, so the single post below is the first
        // one made under the tested setting.
        md.Master->SetLogChanges(c.Logging);
        if (c.Insert) {
            md.Master->Append();
            md.Master->FieldByName("docID")->SetValue(7);
        } else {
            ASSERT_TRUE(md.Master->Locate("docID", 5));
            md.Master->Edit();
            md.Master->FieldByName("docID")->SetValue(7);
        }
        md.Master->Post();
        // The detail shows just the rows of the current master row. A clone with the master link
        // removed reads the whole store, and the index on itemID puts the rows in the order 1 to 4
        // that Expected is written in.
        TJxDAMemDataTable all;
        all.CloneCursor(md.Detail.get());
        all.SetMasterSource(nullptr);
        all.SetIndexFieldNames("itemID");
        EXPECT_EQ(Ints(all, "docID"), c.Expected);
    }
}

TEST(JxDAMemDataTable, CloneSourceKeepsOwnSettings)
{
    auto s = NewTable("S", {{"id", datInteger, 0, true}, {"a", datInteger}, {"docID", datInteger}});
    s->Open();
    // The four rows differ so that each setting removes or moves something: row 3 fails the filter
    // a=1, row 2 fails the link to docID 1, and rows 1 and 4 pass both.
    AddRow(*s, {{"id", 1}, {"a", 1}, {"docID", 1}});
    AddRow(*s, {{"id", 2}, {"a", 1}, {"docID", 2}});
    AddRow(*s, {{"id", 3}, {"a", 2}, {"docID", 1}});
    AddRow(*s, {{"id", 4}, {"a", 1}, {"docID", 1}});

    auto master = NewTable("M", {{"docID", datInteger, 0, true}});
    master->Open();
    AddRow(*master, {{"docID", 1}});
    TDADataSource masterSource;
    masterSource.SetDataSet(master.get());

    auto t = NewTable("T", {{"id", datInteger, 0, true}, {"a", datInteger}, {"docID", datInteger}});
    t->SetFilter("a=1");
    t->SetFiltered(true);
    t->SetMasterSource(&masterSource);
    t->SetMasterFields("docID");
    t->SetDetailFields("docID");
    t->IndexDefs().Add("ixDesc", "id", ixDescending);
    t->SetIndexName("ixDesc");
    // A copy of the definitions taken before the cloning serves as the reference for the
    // comparison after the clone source is removed.
    TIndexDefs ownDefs;
    ownDefs.Assign(t->IndexDefs());

    // Setting the source also opens the table. The filter, the master link and the index set on t
    // beforehand must stay in force over the borrowed rows, so rows 1 and 4 remain and the
    // descending index shows them as 4, 1.
    t->SetCloneSource(s.get());
    ASSERT_TRUE(t->Active());
    EXPECT_EQ(t->Filter(), "a=1");
    EXPECT_TRUE(t->Filtered());
    EXPECT_EQ(t->MasterSource(), &masterSource);
    EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{4, 1}));

    // Removing the source must give back every setting made above. The definitions are then looked
    // up by name, so their order in the list does not matter.
    t->SetCloneSource(nullptr);
    EXPECT_EQ(t->CloneSource(), nullptr);
    EXPECT_EQ(t->Filter(), "a=1");
    EXPECT_TRUE(t->Filtered());
    EXPECT_EQ(t->MasterSource(), &masterSource);
    EXPECT_EQ(t->MasterFields(), "docID");
    EXPECT_EQ(t->DetailFields(), "docID");
    EXPECT_EQ(t->IndexName(), "ixDesc");
    ASSERT_EQ(t->IndexDefs().Count(), ownDefs.Count());
    for (int i = 0; i < ownDefs.Count(); ++i) {
        const TIndexDef *own = ownDefs.Items(i);
        const TIndexDef *now = t->IndexDefs().Find(own->Name);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->Fields, own->Fields);
        EXPECT_EQ(now->Options, own->Options);
    }

    // a source with a link of its own gives it to the clone
    auto other = NewTable("M2", {{"docID", datInteger, 0, true}});
    other->Open();
    AddRow(*other, {{"docID", 2}});
    TDADataSource otherSource;
    otherSource.SetDataSet(other.get());
    // The source gets its link only now, so the first cloning above ran against a source without
    // one.
    s->SetMasterSource(&otherSource);
    s->SetMasterFields("docID");
    s->SetDetailFields("docID");
    t->SetCloneSource(s.get());
    EXPECT_EQ(t->MasterSource(), &otherSource);
    // Row 2 is the only one with docID 2. Had t stayed on its own master, which stands on docID 1,
    // the result would again be 4, 1.
    EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{2}));
    // Locals are destroyed in reverse order, so otherSource would go before t and s, which both
    // point to it. Releasing t and unlinking s first avoids leaving them with a dead pointer.
    t.reset();
    s->SetMasterSource(nullptr);
}

TEST(JxDAMemDataTable, LocateKeepsMatchingRow)
{
    auto t = NewTable("T", {{"id", datInteger, 0, true}, {"name", datString, 10}});
    TDADataSource source;
    source.SetDataSet(t.get());
    TRecordingLink link;
    link.SetDataSource(&source);
    t->Open();
    for (int id : {1, 2, 3})
        AddRow(*t, {{"id", id}, {"name", QString::number(id)}});
    t->SetRecNo(2);
    link.Clear();
    // The key values come as an array with one entry per field named in the list, here the integer
    // 2 and the text "2". The cursor is already on that row, so Locate succeeds without moving and
    // without a scroll event.
    EXPECT_TRUE(t->Locate("id;name", Value::FromArray(0, {2, "2"})));
    EXPECT_EQ(link.Count(deDataSetScroll), 0);
    // RecID is not among the fields defined above, yet Locate accepts it, and the value read from
    // the current row must lead back to that same row.
    EXPECT_TRUE(t->Locate("RecID", t->GetRowRecIDValue()));
    EXPECT_EQ(link.Count(deDataSetScroll), 0);
    EXPECT_TRUE(t->Locate("id", 3));
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_EQ(link.Count(deDataSetScroll), 1);
    // A search that finds nothing returns false and leaves the cursor where it was, on record 3.
    EXPECT_FALSE(t->Locate("id", 9));
    EXPECT_EQ(t->RecNo(), 3);
    link.SetDataSource(nullptr);
}

TEST(JxDAMemDataTable, CalculatedFieldsOnlyOnMainThread)
{
    auto t = NewTable("T", {{"a", datInteger}, {"double", datInteger}});
    t->FieldByName("double")->SetCalculated(true);
    TTableHandler calc{[](TDADataTable *table) {
        table->FieldByName("double")->SetValue(table->FieldByName("a")->AsInteger() * 2);
    }};
    t->SetOnCalcFields(calc.Method());
    t->Open();
    AddRow(*t, {{"a", 21}});

    // Posting the row may already have run the handler, so the test compares with the count at
    // this point and not with zero.
    const int callsBefore = calc.Calls;
    Value onWorker;
    // The worker reads the field while the main thread waits in join, so the two never touch the
    // table at the same time. Off the main thread the value must be null and the handler must not
    // run.
    std::thread worker([&] { onWorker = t->FieldByName("double")->AsVariant(); });
    worker.join();
    EXPECT_TRUE(onWorker.IsNull());
    EXPECT_EQ(calc.Calls, callsBefore);

    // Dropping the calculated values makes the next read on this thread work them out again: 21 *
    // 2 = 42.
    t->InvalidateCalcFields();
    EXPECT_EQ(t->FieldByName("double")->AsInteger(), 42);
}

// A second CloneCursor takes the field list from the source, which has just id. A calculated text
// field with a get-text handler has to survive that, while the two without a handler disappear.
TEST(JxDAMemDataTable, RecloneKeepsOwnCalculatedTextFields)
{
    auto s = NewTable("S", {{"id", datInteger, 0, true}});
    s->Open();
    AddRow(*s, {{"id", 1}});

    TJxDAMemDataTable c;
    c.CloneCursor(s.get());
    // The table is closed while its field list is extended, then opened again with the added
    // fields before the second cloning.
    c.Close();
    TDAField *label = c.Fields().Add("label", datString, 12);
    label->SetCalculated(true);
    TGetTextHandler text{QStringLiteral("own text")};
    label->OnGetText = text.Method();
    c.Fields().Add("plain", datString, 12)->SetCalculated(true); // no get-text handler
    c.Fields().Add("number", datInteger)->SetCalculated(true);
    c.Open();

    c.CloneCursor(s.get());
    ASSERT_TRUE(c.Active());
    TDAField *kept = c.FindField("label");
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->Calculated());
    EXPECT_EQ(kept->DisplayText(), "own text");
    EXPECT_EQ(c.FindField("plain"), nullptr);
    EXPECT_EQ(c.FindField("number"), nullptr);
    // For the kept field the clone also holds an aggregate field of the same name and size. It
    // shows "-" as text, and its value is empty although IsNull answers false, so the two
    // questions must not be swapped.
    ASSERT_EQ(c.AggregateFields().size(), 1u);
    const auto &placeholder = *c.AggregateFields().front();
    EXPECT_EQ(placeholder.FieldName(), "label");
    EXPECT_EQ(placeholder.Size(), 12);
    EXPECT_EQ(placeholder.FieldKind(), fkAggregate);
    EXPECT_EQ(placeholder.Text(), "-");
    EXPECT_TRUE(placeholder.GetValue().IsEmpty());
    EXPECT_FALSE(placeholder.IsNull());

    // closing drops the placeholders; opening again does not duplicate the field
    c.Close();
    EXPECT_TRUE(c.AggregateFields().empty());
    c.Open();
    // The count of two is id from the source and the kept label.
    EXPECT_EQ(c.FieldCount(), 2);
}

TEST(JxDAMemDataTable, FieldListChangeReachesDisabledControls)
{
    auto t = NewTable("T", {{"id", datInteger}});
    TDADataSource source;
    source.SetDataSet(t.get());
    TRecordingLink link;
    link.SetDataSource(&source);
    // The calls nest. Two disables need two enables, so after the first EnableControls the table
    // is still disabled.
    t->DisableControls();
    t->DisableControls();
    t->Open();
    // A change of the field list has to reach the links even while controls are disabled, and once
    // only, not once for each nested disable.
    EXPECT_EQ(link.Count(deFieldListChange), 1);
    t->EnableControls();
    EXPECT_TRUE(t->ControlsDisabled());
    t->EnableControls();
    EXPECT_FALSE(t->ControlsDisabled());
    link.SetDataSource(nullptr);
}

TEST(JxDAMemDataTable, MasterChangedHandler)
{
    TMasterDetail md;
    TTableHandler changed;
    md.Detail->SetOnMasterChanged(changed.Method());
    md.Open();
    AddRow(*md.Master, {{"docID", 1}});
    AddRow(*md.Master, {{"docID", 2}});
    // Opening and appending may already have called the handler, so only the difference is
    // checked. The master stands on docID 2, and First moves it to docID 1, which must give
    // exactly one call.
    const int before = changed.Calls;
    md.Master->First();
    EXPECT_EQ(changed.Calls, before + 1);
}

TEST(JxDAMemDataTable, ExceptionAssignTakesCode)
{
    auto t = NewTable("T", {{"id", datInteger}});
    EDATableException target(QStringLiteral("a"), 4, t.get());
    // Text and code come from the source. It names no table, and the target keeps the one it had.
    target.Assign(EDATableException(QStringLiteral("b"), 2));
    EXPECT_EQ(target.Message(), "b");
    EXPECT_EQ(target.ErrorCode(), 2);
    EXPECT_EQ(target.DataTable(), t.get());
    // A plain Exception has no code to pass on, so just the text changes and the code stays 2.
    target.Assign(Exception(QStringLiteral("c")));
    EXPECT_EQ(target.Message(), "c");
    EXPECT_EQ(target.ErrorCode(), 2);
    const EDATableException formatted = EDATableException::CreateFmt(u"%s: %d", {"x", 5}, 3);
    EXPECT_EQ(formatted.Message(), "x: 5");
    EXPECT_EQ(formatted.ErrorCode(), 3);
}

namespace {

// Counts the calls and hands them to the base class, so the search result is unchanged. The
// counter is static because the table creates the rules object through the factory and the test
// holds no pointer to it.
class TCountingRules : public TDADataTableRules {
public:
    using TDADataTableRules::TDADataTableRules;
    static inline int Locates = 0;
    bool Locate(const QString &AKeyFields, const Value &AKeyValues, TLocateOptions AOptions) override
    {
        ++Locates;
        return TDADataTableRules::Locate(AKeyFields, AKeyValues, AOptions);
    }
};

const TDADataTableRulesClassInfo *CountingRulesClass()
{
    // The description is static so that the pointer given to the registry stays valid after this
    // function returns. A repeated call writes the same values again.
    static TDADataTableRulesClassInfo info;
    info.ClassName = QStringLiteral("TCountingRules");
    info.Create = [](TDADataTable *ATable) -> std::unique_ptr<TDADataTableRules> {
        return std::make_unique<TCountingRules>(ATable);
    };
    return &info;
}

} // namespace

TEST(JxDAMemDataTable, BusinessRulesRouteLocateAndSilenceCloning)
{
    // The class has to be registered under this ID before a table is given the ID, because the
    // string is all that connects the two.
    RegisterTableRulesClass(QStringLiteral("{JxDAClassesTest.Counting}"), CountingRulesClass());
    auto t = NewTable("T", {{"id", datInteger, 0, true}, {"twice", datInteger}});
    t->FieldByName("twice")->SetCalculated(true);
    TTableHandler calc{[](TDADataTable *table) {
        table->FieldByName("twice")->SetValue(table->FieldByName("id")->AsInteger() * 2);
    }};
    t->SetOnCalcFields(calc.Method());
    t->Open();
    for (int id : {1, 2})
        AddRow(*t, {{"id", id}});

    t->SetBusinessRulesID(QStringLiteral("{JxDAClassesTest.Counting}"));
    // The static counter keeps its value between uses, so it is cleared right before the call that
    // is measured.
    TCountingRules::Locates = 0;
    EXPECT_TRUE(t->Locate("id", 1));
    EXPECT_EQ(t->RecNo(), 1);
    EXPECT_EQ(TCountingRules::Locates, 1);

    // while a table with rules clones its cursor, its calculated fields wait
    TJxDAMemDataTable clone;
    clone.CloneCursor(t.get());
    clone.SetBusinessRulesID(QStringLiteral("{JxDAClassesTest.Counting}"));
    clone.SetOnCalcFields(calc.Method());
    Value duringClone;
    // AfterOpen fires inside the second CloneCursor, so this handler sees the calculated field
    // while cloning is still under way. It must read null there; once cloning is over the same
    // field gives 1 * 2 = 2.
    TTableHandler opened{[&](TDADataTable *table) { duringClone = table->FieldByName("twice")->AsVariant(); }};
    clone.AfterOpen().Handler = opened.Method();
    clone.CloneCursor(t.get());
    EXPECT_EQ(opened.Calls, 1);
    EXPECT_TRUE(duringClone.IsNull());
    EXPECT_EQ(clone.FieldByName("twice")->AsInteger(), 2);
    clone.SetBusinessRulesID(QString());
    t->SetBusinessRulesID(QString());
}
