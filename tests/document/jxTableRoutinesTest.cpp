// The table routines.

#include "jxDATestUtil.h"

#include "jxUtilsDialog.h"

#include "RtlDateTime.h"

#include <gtest/gtest.h>

using namespace jxdatest;

namespace {

// Holds the texts caught by CaptureNotice, which is a free function and has no object to keep them
// in. It outlives a single test, so a user must clear it first.
std::vector<QString> gNotices;

// Stands in for the message dialog, so nothing waits for a user. Returning mrOk lets the caller go
// on as if the dialog had been confirmed.
int CaptureNotice(const QString &AMsg, TMsgDlgType ADlgType, TMsgDlgButtons, int, int, const TJxShowDetailsProc &)
{
    gNotices.push_back(AMsg);
    EXPECT_EQ(ADlgType, mtError);
    return mrOk;
}

// id integer, code string, q float, d date-time, n integer.
std::unique_ptr<TJxDAMemDataTable> Mixed()
{
    // Rows read back in order of id, the key field. The key does not force unique values: the
    // filter test adds two rows with id 5.
    auto t = NewTable("Mixed", {{"id", datInteger, 0, true},
                                {"code", datString, 20},
                                {"q", datFloat},
                                {"d", datDateTime},
                                {"n", datInteger}});
    t->Open();
    return t;
}

} // namespace

// ---------------------------------------------------------------------------
// Required fields

TEST(JxTableRoutines, CheckRequiredFieldsFindsDetailField)
{
    TMasterDetail md;
    TDAField *name = md.Detail->FieldByName("name");
    name->SetRequired(true);
    name->SetDisplayLabel(QStringLiteral("Název"));
    md.Open();
    AddRow(*md.Master, {{"docID", 1}});
    // The detail row stays in insert state with name still null, while the master is in browse
    // state. The first call below does not look at the details and finds nothing. The second one
    // does.
    md.Detail->Append();
    md.Detail->FieldByName("itemID")->SetValue(1);
    ASSERT_EQ(md.Master->State(), dsBrowse);
    EXPECT_EQ(CheckRequiredFields(md.Master.get(), false, false, false, false), nullptr);
    try {
        CheckRequiredFields(md.Master.get(), true, true, false, false);
        FAIL() << "no error";
    } catch (const EDATableException &e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        EXPECT_EQ(e.Field(), name);
        EXPECT_EQ(e.DataTable(), md.Detail.get());
        // The text shows the display label, not the field name, while the exception carries the
        // field and the detail table that owns it.
        EXPECT_EQ(e.Message(), QStringLiteral("Vyžadovaná hodnota|Vyplňte prosím hodnotu \"Název\", pole nesmí zůstat prázdné."));
    }
    md.Detail->Cancel();
}

TEST(JxTableRoutines, CheckRequiredFieldsSkipsAndCounts)
{
    struct TCase {
        const char *Name;
        TDADataType Type;
        Value Assigned; // Empty: left null
        bool Ignore, ReadOnly, Calculated, Lookup;
        bool Found;
    };
    // An empty text counts as missing, like null, but the number 0.0 counts as filled in. Ignored,
    // read-only, calculated and lookup fields are passed over even when required and null.
    const TCase cases[] = {
        {"null string", datString, Value(), false, false, false, false, true},
        {"empty text", datString, Value(QString()), false, false, false, false, true},
        {"text", datString, Value("a"), false, false, false, false, false},
        {"float 0", datFloat, Value(0.0), false, false, false, false, false},
        {"null float", datFloat, Value(), false, false, false, false, true},
        {"ignored", datString, Value(), true, false, false, false, false},
        {"read-only", datString, Value(), false, true, false, false, false},
        {"calculated", datString, Value(), false, false, true, false, false},
        {"lookup", datString, Value(), false, false, false, true, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = NewTable("T", {{"id", datInteger}, {"f", c.Type, 10}});
        TDAField *f = t->FieldByName("f");
        f->SetRequired(true);
        f->SetReadOnly(c.ReadOnly);
        f->SetCalculated(c.Calculated);
        f->SetLookup(c.Lookup);
        t->Open();
        // The row is left in insert state because the check reads the record being entered. The
        // cancel at the end drops it without posting.
        t->Append();
        // The read-only, calculated and lookup cases assign nothing, so SetValue is never called
        // on such a field.
        if (!c.Assigned.IsEmpty())
            f->SetValue(c.Assigned);
        std::vector<TDAField *> ignore;
        if (c.Ignore)
            ignore.push_back(f);
        EXPECT_EQ(CheckRequiredFields(t.get(), false, false, false, false, ignore), c.Found ? f : nullptr);
        t->Cancel();
    }
}

TEST(JxTableRoutines, CheckRequiredFieldsShowsOneNotice)
{
    auto t = NewTable("T", {{"f", datString, 10}});
    t->FieldByName("f")->SetRequired(true);
    t->FieldByName("f")->SetDisplayLabel("Jméno");
    t->Open();
    t->Append();
    gNotices.clear();
    // The handler is global, so it is put back right after the call. No ASSERT stands between the
    // two steps, since it would leave the test with the replacement still installed.
    const TJxMessageDlgHandler saved = JxMessageDlgHandler;
    JxMessageDlgHandler = &CaptureNotice;
    TDAField *found = CheckRequiredFields(t.get(), false, false, true, false);
    JxMessageDlgHandler = saved;
    EXPECT_EQ(found, t->FieldByName("f"));
    // Stops the test before front() is called on an empty vector.
    ASSERT_EQ(gNotices.size(), 1u);
    EXPECT_EQ(gNotices.front(), QStringLiteral("Vyžadovaná hodnota|Vyplňte prosím hodnotu \"Jméno\", pole nesmí zůstat prázdné."));
    t->Cancel();
}

// ---------------------------------------------------------------------------
// Filtered clones

TEST(JxTableRoutines, FieldValueFilter)
{
    auto t = Mixed();
    // A date-time with milliseconds, so the filter has to keep the fraction of a second to find
    // the row again. Adding 1 moves it by one day.
    const double when = EncodeDate(2024, 3, 15) + EncodeTime(10, 20, 30, 450);
    AddRow(*t, {{"id", 5}, {"code", "A'B"}, {"q", 1.5}, {"d", Value::FromDate(when)}});
    AddRow(*t, {{"id", 5}, {"code", "A"}, {"q", 2.5}});
    AddRow(*t, {{"id", 6}, {"q", 1.5}, {"d", Value::FromDate(when + 1)}});
    AddRow(*t, {{"id", 7}, {"code", "[x]; \"y\""}});
    // Puts the source on a row other than the first, so a clone that moved the source's cursor
    // would be noticed in the RecNo check further down.
    t->SetRecNo(2);
    const int recNo = t->RecNo();

    // The quote inside A'B is doubled so that it does not end the literal: the filter text holds
    // 'A''B'. Integers are written without quotes.
    EXPECT_EQ(BuildFieldValueFilter(t.get(), {"id", "code"}, {5, "A'B"})->GetFilter(), "[id]=5 AND [code]='A''B'");
    // Null becomes an IS NULL test instead of a comparison with a value.
    EXPECT_EQ(BuildFieldValueFilter(t.get(), {"code"}, {Value::Null()})->GetFilter(), "[code] IS NULL");
    // With no names there is no condition, so the filter is empty and filtering is left off: the
    // clone shows the whole table.
    const auto unfiltered = BuildFieldValueFilter(t.get(), {}, {});
    EXPECT_EQ(unfiltered->GetFilter(), "");
    EXPECT_FALSE(unfiltered->GetFiltered());

    struct TCase {
        const char *Name;
        QStringList Names;
        std::vector<Value> Values;
        std::vector<int> Ids;
    };
    // Each case opens a clone and reads its ids, so the filter text is tested by its effect.
    // Brackets, semicolons and double quotes in a value must be matched as plain characters. The
    // float 1.5 finds two rows, 5 and 6.
    const TCase cases[] = {
        {"integer and quoted text", {"id", "code"}, {5, "A'B"}, {5}},
        {"null", {"code"}, {Value::Null()}, {6}},
        {"float", {"q"}, {1.5}, {5, 6}},
        {"date-time", {"d"}, {Value::FromDate(when)}, {5}},
        {"odd date-time", {"d"}, {Value::FromDate(when + 1)}, {6}},
        {"syntax as data", {"code"}, {"[x]; \"y\""}, {7}},
        {"no names", {}, {}, {5, 5, 6, 7}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto clone = BuildFieldValueFilter(t.get(), c.Names, c.Values);
        EXPECT_EQ(Ints(*clone->GetDataTable(), "id"), c.Ids);
        EXPECT_EQ(clone->GetDataTable()->RecNo(), c.Ids.empty() ? 0 : 1);
    }
    EXPECT_EQ(t->RecNo(), recNo);

    // Several key names take their values from one zero-based array, in the order of the names.
    // Here 5 and A pick the second of the two rows with id 5. A single name takes the bare value,
    // as in the next call.
    const auto byKey = OpenKeyValueClone(t.get(), {"id", "code"}, Value::FromArray(0, {5, "A"}));
    EXPECT_EQ(Texts(*byKey->GetDataTable(), "code"), (std::vector<QString>{"A"}));
    const auto single = OpenKeyValueClone(t.get(), {"id"}, 7);
    EXPECT_EQ(single->GetFilter(), "[id]=7");
    EXPECT_TRUE(single->GetFiltered());
}

TEST(JxTableRoutines, FilteredCloneLivesWithItsReference)
{
    auto t = Mixed();
    AddRow(*t, {{"id", 1}});
    AddRow(*t, {{"id", 2}});
    // This insert is still pending when the clone is opened. The clone finds id 3 only because
    // opening it posts the row first.
    t->Append();
    t->FieldByName("id")->SetValue(3);
    auto clone = OpenFilteredClone(t.get(), "id=3");
    EXPECT_EQ(t->State(), dsBrowse); // the pending insert was posted first
    // QPointer does not keep the table alive. It turns null when the table is destroyed, which is
    // how the end of its life is seen here.
    QPointer<TDADataTable> table = clone->GetDataTable();
    EXPECT_NE(dynamic_cast<TInterfacedJxDataTable *>(table.data()), nullptr);
    // With no parent, no other object frees the table: its life hangs on the reference alone, and
    // resetting that reference destroys it.
    EXPECT_EQ(table->parent(), nullptr);
    EXPECT_EQ(Ints(*table, "id"), (std::vector<int>{3}));
    EXPECT_EQ(clone->GetLogChanges(), t->LogChanges());
    clone.reset();
    EXPECT_TRUE(table.isNull());

    // A plain source gets a clone of the plain class, so the kind of clone follows the kind of its
    // source. The empty filter lets the one row through.
    TDAMemDataTable plain;
    plain.Fields().Add("id", datInteger);
    plain.Open();
    AddRow(plain, {{"id", 1}});
    auto plainClone = OpenFilteredClone(&plain, QString());
    EXPECT_NE(dynamic_cast<TInterfacedDataTable *>(plainClone->GetDataTable()), nullptr);
    EXPECT_EQ(plainClone->GetDataTable()->RecordCount(), 1);
}

// ---------------------------------------------------------------------------
// Maximum value

TEST(JxTableRoutines, MaxValueWholeTableAndAutoInc)
{
    // The highest n is 10, but it belongs to document 2. The master stands on document 1, the
    // filter lets through just n=3 and the detail is sorted by n. The result must still be 10, so
    // neither the master link nor the filter may limit the search.
    TMasterDetail md;
    TDAField *n = md.Detail->Fields().Add("n", datInteger);
    md.Detail->Fields().Add("auto", datAutoInc);
    md.Detail->Fields().Add("big", datLargeAutoInc);
    md.Detail->Fields().Add("q", datFloat);
    (void)n;
    md.Open();
    AddRow(*md.Master, {{"docID", 1}});
    // The value for big is 2 to the power of 40, too large for 32 bits, so the maximum has to be
    // carried as a 64-bit number.
    AddRow(*md.Detail, {{"itemID", 1}, {"n", 3}, {"auto", 4}, {"big", Value(qint64(1) << 40)}});
    AddRow(*md.Detail, {{"itemID", 2}, {"n", 7}});
    AddRow(*md.Detail, {{"itemID", 3}});
    AddRow(*md.Master, {{"docID", 2}});
    AddRow(*md.Detail, {{"itemID", 4}, {"n", 10}});
    md.Master->First();
    md.Detail->SetFilter("n=3");
    md.Detail->SetFiltered(true);
    md.Detail->SetIndexFieldNames("n");
    md.Detail->Last();
    const int recId = md.Detail->GetRowRecIDValue();

    EXPECT_EQ(GetMaxFieldValue(md.Detail.get(), "n"), 10);
    EXPECT_EQ(GetMaxFieldValue(md.Detail.get(), "auto"), 4);
    EXPECT_EQ(GetMaxFieldValue(md.Detail.get(), "big"), qint64(1) << 40);
    // The search must not move the caller's cursor, which was placed on a known row before the
    // calls.
    EXPECT_EQ(md.Detail->GetRowRecIDValue(), recId);
    try {
        GetMaxFieldValue(md.Detail.get(), "q");
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nepodporovaný datový typ pole (q) pro zjištění maximální hodnoty."));
    }
    // An unknown field raises EDatabaseError, while a field of an unsupported type, such as the
    // float above, gets a message naming the field.
    EXPECT_THROW(GetMaxFieldValue(md.Detail.get(), "zz"), EDatabaseError);

    // An empty table gives 0. With -5 as the sole value the result is -5, so 0 is the answer for
    // no rows and not a lower limit for the maximum.
    auto empty = Mixed();
    EXPECT_EQ(GetMaxFieldValue(empty.get(), "n"), 0);
    AddRow(*empty, {{"id", 1}, {"n", -5}});
    EXPECT_EQ(GetMaxFieldValue(empty.get(), "n"), -5);
}

// ---------------------------------------------------------------------------
// Values, fields and locating by names

TEST(JxTableRoutines, ValuesAndLocateByNames)
{
    auto t = Mixed();
    AddRow(*t, {{"id", 1}, {"code", "x"}, {"n", 4}});
    AddRow(*t, {{"id", 2}, {"code", "y"}, {"n", 5}});
    t->First();

    // One name gives the bare value. A list gives an array starting at 0 with the values in the
    // order of the names, and the space after the semicolon is not taken as part of a name.
    const Value one = GetFieldValues(t.get(), "code");
    EXPECT_FALSE(one.IsArray());
    EXPECT_EQ(one.ToString(), "x");
    const Value two = GetFieldValues(t.get(), "id; code");
    ASSERT_TRUE(two.IsArray());
    EXPECT_EQ(two.ArrayLowBound(), 0);
    ASSERT_EQ(two.ArrayItems().size(), 2u);
    EXPECT_EQ(two.ArrayItems()[1].ToString(), "x");

    EXPECT_TRUE(LocateByFields(t.get(), {"id", "code"}, {2, "y"}));
    EXPECT_EQ(t->FieldByName("n")->AsInteger(), 5);
    // 2 and x both occur in the table but in different rows, so the values have to match within a
    // single row.
    EXPECT_FALSE(LocateByFields(t.get(), {"id", "code"}, {2, "x"}));
    EXPECT_TRUE(LocateByFieldNames(t.get(), {"code"}, "x"));
    EXPECT_EQ(t->FieldByName("id")->AsInteger(), 1);
    // Leaves the cursor on the row with id 2. The values read further down, 5 and y, depend on it.
    EXPECT_TRUE(LocateByFieldNames(t.get(), {"id", "n"}, Value::FromArray(0, {2, 5})));

    // The trailing semicolon adds no empty entry, and the result follows the order of the list,
    // not that of the table.
    const std::vector<TDAField *> byList = GetFieldsByList(t.get(), "n;id;");
    ASSERT_EQ(byList.size(), 2u);
    EXPECT_EQ(byList[0], t->FieldByName("n"));
    // Field names are matched without regard to case.
    EXPECT_EQ(GetFieldsByNames(t.get(), {"CODE"}).front(), t->FieldByName("code"));
    const std::vector<Value> values = GetFieldValueArray(t.get(), {"n", "code"});
    EXPECT_EQ(values[0].ToInt64(), 5);
    EXPECT_EQ(values[1].ToString(), "y");
    // The record has one entry for each field of the table, in field order, and a field without a
    // value is kept with a null instead of being left out.
    const TTableRecord record = GetTableRecord(t.get());
    ASSERT_EQ(record.size(), size_t(t->FieldCount()));
    EXPECT_EQ(record[1].FieldName, "code");
    EXPECT_EQ(record[1].Value.ToString(), "y");
    EXPECT_TRUE(record[2].Value.IsNull());
}

TEST(JxTableRoutines, AppendingRows)
{
    auto t = NewTable("T", {{"id", datInteger}, {"name", datString, 10}});
    t->Open();
    // Values go in by position here, and by name in the next call, where the order of the pairs
    // does not matter. Both calls post the row themselves and leave the table in browse state.
    AppendRecordValues(t.get(), {1, "a"});
    AppendTableRecord(t.get(), {{"name", "b"}, {"id", 2}});
    EXPECT_EQ(Texts(*t, "name"), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(t->State(), dsBrowse);
}

// Input has to be checked before the table is touched: after a failed call the table is still in
// browse state with its one row.
TEST(JxTableRoutines, BadInputChangesNothing)
{
    auto t = Mixed();
    AddRow(*t, {{"id", 1}, {"code", "x"}});
    t->First();
    // In these calls the number of values differs from the number of names. AppendRecordValues
    // gets two values for a table of five fields.
    const std::vector<std::pair<const char *, std::function<void()>>> lengthErrors = {
        {"BuildFieldValueFilter", [&] { BuildFieldValueFilter(t.get(), {"id", "code"}, {1}); }},
        {"LocateByFields", [&] { LocateByFields(t.get(), {"id"}, {1, "x"}); }},
        {"LocateByFieldNames", [&] { LocateByFieldNames(t.get(), {"id", "code"}, 1); }},
        {"OpenKeyValueClone", [&] { OpenKeyValueClone(t.get(), {"id"}, Value::FromArray(0, {1, 2})); }},
        {"AppendRecordValues", [&] { AppendRecordValues(t.get(), {2, "y"}); }},
    };
    for (const auto &[name, call] : lengthErrors) {
        SCOPED_TRACE(name);
        EXPECT_THROW(call(), Exception);
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(t->RecordCount(), 1);
    }
    // In the AppendTableRecord call the first name is good and just the second is unknown, so a
    // routine that failed midway could leave a half-filled row behind.
    const std::vector<std::pair<const char *, std::function<void()>>> unknownNames = {
        {"BuildFieldValueFilter", [&] { BuildFieldValueFilter(t.get(), {"zz"}, {1}); }},
        {"AppendTableRecord", [&] { AppendTableRecord(t.get(), {{"id", 2}, {"zz", 1}}); }},
        {"GetFieldsByList", [&] { GetFieldsByList(t.get(), "id;zz"); }},
    };
    for (const auto &[name, call] : unknownNames) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError &e) {
            // The message names the unknown field zz, even where a known name stands before it.
            EXPECT_EQ(e.Message(), "Field 'zz' not found");
        }
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(t->RecordCount(), 1);
    }
}

// ---------------------------------------------------------------------------
// Writable fields

TEST(JxTableRoutines, RunWithFieldWritable)
{
    // The name field is read-only, and the link records the events that reach the data source, so
    // the test can see both the temporary switch and what the controls are told about it.
    auto t = NewTable("T", {{"id", datInteger}, {"name", datString, 10}});
    TDAField *name = t->FieldByName("name");
    name->SetReadOnly(true);
    TDADataSource source;
    source.SetDataSet(t.get());
    TRecordingLink link;
    link.SetDataSource(&source);
    t->Open();
    AddRow(*t, {{"id", 1}});

    try {
        // A field can be made writable only while the row is being edited or inserted. In browse
        // state the call fails.
        RunWithFieldWritable(t.get(), name, [] {});
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), "Dataset not in edit or insert mode");
    }

    TJxDataEventRecordList outer;
    t->SetPostponeDataEventList(&outer);
    t->SetPostponeDataEventList(nullptr);
    t->Edit();
    // Drops the events caused by Edit, so the counts below belong to the run alone.
    link.Clear();
    bool writableInside = false;
    RunWithFieldWritable(t.get(), name, [&] {
        writableInside = !name->ReadOnly();
        name->SetValue("x");
    });
    EXPECT_TRUE(writableInside);
    EXPECT_TRUE(name->ReadOnly());
    // Read-only is switched off and on again without a layout event reaching the link, while the
    // value change made inside the run arrives exactly once.
    EXPECT_EQ(link.Count(deLayoutChange), 0);
    EXPECT_EQ(link.Count(deFieldChange), 1);

    // An exception from the procedure passes through to the caller, and read-only is restored on
    // that way out too.
    EXPECT_THROW(RunWithFieldWritable(t.get(), name, [] { throw Exception(QStringLiteral("inside")); }), Exception);
    EXPECT_TRUE(name->ReadOnly());
    EXPECT_EQ(link.Count(deLayoutChange), 0);
    // the list installed before is back after every run
    t->SetPostponeDataEventList(&outer);
    RunWithFieldWritable(t.get(), name, [] {});
    // The setter returns the list that was installed until now. Getting outer back shows that the
    // run put it back after using its own.
    EXPECT_EQ(t->SetPostponeDataEventList(nullptr), &outer);
    t->Cancel();
    link.SetDataSource(nullptr);
}

// ---------------------------------------------------------------------------
// Published field references

namespace {

class TBindBase : public QObject {
    // The macro names the fields that can be found by name at run time. The parent class given
    // here lets a search started from a derived class also reach this field.
    RTL_PUBLISHED(TBindBase, QObject, RTL_FIELD(tblItem_name))
public:
    TDAField *tblItem_name = nullptr;
};

class TBindModule : public TBindBase {
    // The fields cover the different outcomes: one to bind, one already set, one with no matching
    // table field, one with another prefix and one that is private.
    RTL_PUBLISHED(TBindModule, TBindBase, RTL_FIELD(tblItem_q), RTL_FIELD(tblItem_set), RTL_FIELD(tblItem_none),
                  RTL_FIELD(tblOther_q), RTL_FIELD(tblItem_hidden))
public:
    TDAField *tblItem_q = nullptr;
    TDAField *tblItem_set = nullptr;
    TDAField *tblItem_none = nullptr;
    TDAField *tblOther_q = nullptr;
    TDAField *Hidden() const { return tblItem_hidden; }

private:
    TDAField *tblItem_hidden = nullptr;
};

} // namespace

TEST(JxTableRoutines, BindRttiFields)
{
    // A reference is bound when its name is the prefix followed by a field name. With the prefix
    // tblItem_ the reference tblItem_name gets the field name.
    auto t = NewTable("tblItem", {{"Q", datFloat}, {"name", datString, 10}, {"set", datInteger}, {"hidden", datInteger}});
    auto other = NewTable("x", {{"set", datInteger}});
    TBindModule module;
    // Set before binding to a field of another table. It must stay that way, although tblItem has
    // a field called set as well.
    module.tblItem_set = other->FieldByName("set");

    // An empty prefix does not bind tblItem_q.
    BindRttiFields(&t->Fields(), &module, QString());
    EXPECT_EQ(module.tblItem_q, nullptr);

    BindRttiFields(&t->Fields(), &module, "tblItem_");
    // The table's field is called Q and the reference ends in q, so that part of the name is
    // compared without regard to case.
    EXPECT_EQ(module.tblItem_q, t->FieldByName("Q"));
    // This reference is declared in the base class, so binding has to look through the inherited
    // published fields too. The private one in the next line is reached in the same way, through
    // its publication.
    EXPECT_EQ(module.tblItem_name, t->FieldByName("name"));
    EXPECT_EQ(module.Hidden(), t->FieldByName("hidden"));
    EXPECT_EQ(module.tblItem_set, other->FieldByName("set"));
    EXPECT_EQ(module.tblItem_none, nullptr);
    EXPECT_EQ(module.tblOther_q, nullptr);

    TBindModule lower;
    // The prefix, unlike the field name after it, must match in case: tblitem_ leaves the
    // reference null.
    BindRttiFields(&t->Fields(), &lower, "tblitem_");
    EXPECT_EQ(lower.tblItem_q, nullptr);
}

// ---------------------------------------------------------------------------
// Browse mode, emptying, display properties, names, order

TEST(JxTableRoutines, DataTableCheckBrowseMode)
{
    auto t = NewTable("T", {{"id", datInteger}});
    t->Open();
    AddRow(*t, {{"id", 1}});
    t->Edit();
    t->FieldByName("id")->SetValue(2);
    // The pending edit has a changed value, so it is posted and the row reads 2 afterwards.
    DataTableCheckBrowseMode(t.get());
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{2}));
    // Nothing is assigned to this new row, so leaving the insert discards it and the count stays
    // at 1.
    t->Append();
    DataTableCheckBrowseMode(t.get());
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->RecordCount(), 1);
    t->Close();
    // A closed table has no browse state to return to, so the call raises an error.
    EXPECT_THROW(DataTableCheckBrowseMode(t.get()), EDatabaseError);
}

TEST(JxTableRoutines, EmptyDataTableOnDetail)
{
    TMasterDetail md;
    md.Open();
    AddRow(*md.Master, {{"docID", 1}});
    AddRow(*md.Detail, {{"itemID", 1}});
    AddRow(*md.Detail, {{"itemID", 2}});
    AddRow(*md.Master, {{"docID", 2}});
    AddRow(*md.Detail, {{"itemID", 3}});
    // The detail now shows the two rows of document 1. Emptying it must remove those and leave the
    // row of document 2 alone.
    md.Master->First();
    EmptyDataTable(md.Detail.get(), true);
    EXPECT_TRUE(md.Detail->IsEmpty());
    // Controls must be enabled again after the run, or the table would stay silent towards its
    // screen controls.
    EXPECT_FALSE(md.Detail->ControlsDisabled());
    md.Master->Last();
    EXPECT_EQ(Ints(*md.Detail, "itemID"), (std::vector<int>{3}));

    // a delete that removes nothing ends the run
    TTableHandler refill{[](TDADataTable *table) { AddRow(*table, {{"itemID", 9}}); }};
    // The handler adds a row after the delete, so the count goes from 1 to 0 and back to 1. A loop
    // that waited for an empty table would never end.
    md.Detail->AfterDelete().Handler = refill.Method();
    try {
        EmptyDataTable(md.Detail.get(), false);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Datovou tabulku \"D\" nelze vyprázdnit: záznam nebyl odstraněn."));
    }
    // One call proves that the run gave up after the first delete that did not lower the count.
    EXPECT_EQ(refill.Calls, 1);
}

TEST(JxTableRoutines, AssignFieldDisplayProps)
{
    auto t = NewTable("T", {{"src", datFloat}, {"dst", datFloat}});
    TDAField *src = t->FieldByName("src");
    TDAField *dst = t->FieldByName("dst");
    int tagObject = 0;
    src->SetAlignment(taRightJustify);
    src->SetDisplayLabel("Cena");
    src->SetDisplayWidth(12);
    src->SetDisplayFormat(",0.00");
    src->SetEditMask("999");
    src->SetEditFormat("0.00");
    src->SetVisible(false);
    src->SetReadOnly(true);
    src->SetRequired(true);
    src->SetInPrimaryKey(true);
    src->SetTagObject(&tagObject);
    src->SetCustomAttributes({"a=1", "b=2"});
    // Custom attributes are replaced and not merged: old=1 is gone after the call.
    dst->SetCustomAttributes({"old=1"});
    dst->SetDescription("kept");

    AssignFieldDisplayProps(dst, src);
    EXPECT_EQ(dst->Alignment(), taRightJustify);
    EXPECT_EQ(dst->DisplayLabel(), "Cena");
    EXPECT_EQ(dst->DisplayWidth(), 12);
    EXPECT_EQ(dst->DisplayFormat(), ",0.00");
    EXPECT_EQ(dst->EditMask(), "999");
    EXPECT_EQ(dst->EditFormat(), "0.00");
    EXPECT_FALSE(dst->Visible());
    EXPECT_TRUE(dst->ReadOnly());
    EXPECT_TRUE(dst->Required());
    EXPECT_TRUE(dst->InPrimaryKey());
    EXPECT_EQ(dst->TagObject(), &tagObject);
    EXPECT_EQ(dst->CustomAttributes(), (QStringList{"a=1", "b=2"}));
    // The description and the field name are not display properties, so the target keeps its own.
    EXPECT_EQ(dst->Description(), "kept");
    EXPECT_EQ(GetDAFieldName(dst), "dst");
}

TEST(JxTableRoutines, FieldsIndexesAndOrder)
{
    auto t = NewTable("T", {{"id", datInteger, 0, true}});
    TDAField *added = AddField(t.get(), "label", datString, 15);
    EXPECT_EQ(added->Name(), "label");
    EXPECT_EQ(added->DataType(), datString);
    EXPECT_EQ(added->Size(), 15);
    // The same field object is renamed, and the table then finds it under the new name.
    SetDAFieldName(added, "caption");
    EXPECT_EQ(t->FindField("caption"), added);
    t->Open();
    // The caption is 4 minus the id, so it runs against it: id 1 has 3, id 2 has 2 and id 3 has 1.
    // Sorting by caption therefore gives the ids in the opposite direction, which tells the two
    // orders apart.
    for (int id : {2, 3, 1})
        AddRow(*t, {{"id", id}, {"caption", QString::number(4 - id)}});
    EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{1, 2, 3}));

    SortDataTable(t.get(), {"caption"}, sdDescending);
    EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{1, 2, 3}));
    SortDataTable(t.get(), {"caption"}, sdAscending);
    EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{3, 2, 1}));
    // Sorting by field names leaves no named index in use, so there is no active index and no
    // index name to report.
    EXPECT_EQ(GetActiveIndex(t.get()), nullptr);
    EXPECT_EQ(GetRealUsedIndexNames(t.get()), "");

    t->SetIndexName("ixPrim");
    // The index is made descending before the call, yet SortByIndex with true gives 1, 2, 3. The
    // argument alone decides the direction, whatever the definition held before.
    t->IndexDefs().Find("ixPrim")->Options |= ixDescending;
    SortByIndex(t.get(), true);
    EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{1, 2, 3}));
    SortByIndex(t.get(), false);
    EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{3, 2, 1}));

    TDADataSource source;
    source.SetDataSet(t.get());
    EXPECT_EQ(GetDataSourceTable(&source), t.get());
    // A null data source is accepted and gives a null table.
    EXPECT_EQ(GetDataSourceTable(nullptr), nullptr);
}

TEST(JxTableRoutines, InterfaceForwardsToTheTable)
{
    auto t = Mixed();
    AddRow(*t, {{"id", 1}, {"code", "x"}});
    const auto clone = t->OpenFilteredClone(QString());
    IjxDAMemDataTable &i = *clone;
    // Values go by position through the five fields id, code, q, d and n, so the count must be
    // exactly five, with an explicit null for the date.
    i.AppendRecordValues({2, "y", 0.5, Value::Null(), 3});
    i.AppendTableRecord({{"id", 3}, {"code", "z"}});
    // The rows were added through the clone and are read from the source, which shows that both
    // work on the same data.
    EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{1, 2, 3}));
    i.SetFilter("code='y'");
    i.SetFiltered(true);
    EXPECT_EQ(i.GetDataTable()->RecordCount(), 1);
    EXPECT_TRUE(i.LocateByFields({"id"}, {2}));
    EXPECT_EQ(i.GetFieldValues("n").ToInt64(), 3);
    // Filtering has to be off before the new filter is built: with it on, the clone would still
    // show the row y alone.
    i.SetFiltered(false);
    i.SetIndexFieldNames("code");
    EXPECT_EQ(i.GetIndexFieldNames(), "code");
    i.SetLogChanges(false);
    EXPECT_FALSE(i.GetDataTable()->LogChanges());
    EXPECT_EQ(i.GetFieldsByList("code").front(), i.GetDataTable()->FieldByName("code"));
    const auto sub = i.BuildFieldValueFilter({"code"}, {"z"});
    EXPECT_EQ(Ints(*sub->GetDataTable(), "id"), (std::vector<int>{3}));
    // The controls stay disabled for as long as the returned object lives. Releasing it enables
    // them again, so its owner must keep it for the whole protected block.
    auto lock = i.LockDataTable(0);
    EXPECT_TRUE(i.GetDataTable()->ControlsDisabled());
    lock.reset();
    EXPECT_FALSE(i.GetDataTable()->ControlsDisabled());
}

// ---------------------------------------------------------------------------
// Posted procedures

TEST(JxTableRoutines, PostedProcedureRunsDirectlyInBrowse)
{
    // With nothing pending there is nothing to post or restore: the procedure gets the same table
    // and runs once.
    auto t = Mixed();
    AddRow(*t, {{"id", 1}});
    int calls = 0;
    ProcessPostedProcedure(t.get(), [&](TDADataTable *table) {
        EXPECT_EQ(table, t.get());
        ++calls;
    }, {});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t->State(), dsBrowse);
}

// The pending edit is posted for the length of the procedure and then put back as an edit.
// Afterwards the user's row must look as if nothing had happened, including its old value, the log
// and the event handlers.
TEST(JxTableRoutines, PostedProcedureRestoresEdit)
{
    struct TCase {
        const char *Name;
        bool Logging;
        bool PostAfter; // else Cancel
    };
    const TCase cases[] = {
        {"logging, cancel", true, false},
        {"logging, post", true, true},
        {"no logging, cancel", false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = NewTable("T", {{"code", datString, 10, true}, {"q", datInteger}});
        TTableHandler beforePost, afterPost;
        t->BeforePost().Handler = beforePost.Method();
        t->AfterPost().Handler = afterPost.Method();
        t->Open();
        // The starting rows are kept out of the log, so a change found there later comes from the
        // edit under test.
        t->SetLogChanges(false);
        AddRow(*t, {{"code", "A"}, {"q", 0}});
        AddRow(*t, {{"code", "B"}, {"q", 1}});
        t->SetLogChanges(c.Logging);
        // Read after the two rows were added, because posting them has already called the handler.
        const int posts = beforePost.Calls;
        ASSERT_TRUE(t->Locate("code", "B"));
        t->Edit();
        t->FieldByName("q")->SetValue(2);

        int restored = 0;
        ProcessPostedProcedure(
            t.get(),
            [&](TDADataTable *table) {
                EXPECT_EQ(table->State(), dsBrowse);
                // A second cursor sees posted data only, so reading 2 here proves that the pending
                // value was really posted and not merely visible in the edited record.
                TJxDAMemDataTable reader;
                reader.CloneCursor(table);
                ASSERT_TRUE(reader.Locate("code", "B"));
                EXPECT_EQ(reader.FieldByName("q")->AsInteger(), 2);
            },
            {}, [&](TDADataTable *) { ++restored; });

        EXPECT_EQ(restored, 1);
        // The temporary post must not reach the user's BeforePost handler, which would treat it as
        // a real save.
        EXPECT_EQ(beforePost.Calls, posts);
        EXPECT_EQ(t->State(), dsEdit);
        EXPECT_EQ(t->FieldByName("code")->AsString(), "B");
        EXPECT_EQ(t->FieldByName("q")->AsInteger(), 2);
        // The old value is 1, the value before the user's edit. Simply calling Edit again after
        // the temporary post would give 2 and lose the way back.
        EXPECT_EQ(t->FieldByName("q")->OldValue().ToInt64(), 1);
        EXPECT_TRUE(t->Modified());
        EXPECT_EQ(t->LogChanges(), c.Logging);
        EXPECT_FALSE(t->ControlsDisabled());
        // The temporary post leaves no trace in the log, whether logging was on or off.
        EXPECT_EQ(t->GetDelta()->Count(), 0);
        if (c.PostAfter) {
            t->Post();
            // The user's own post is the first to call the handler, and it logs a single update
            // from 1 to 2, the same as without the procedure in between.
            EXPECT_EQ(beforePost.Calls, posts + 1);
            ASSERT_EQ(t->GetDelta()->Count(), 1);
            const TDADeltaChange *change = t->GetDelta()->Changes(0);
            EXPECT_EQ(change->ChangeType(), ctUpdate);
            EXPECT_EQ(change->OldValueByName("q").ToInt64(), 1);
            EXPECT_EQ(change->NewValueByName("q").ToInt64(), 2);
        } else {
            t->Cancel();
            // The cancel has to return to 1, although 2 had been written to the row in the
            // meantime.
            EXPECT_EQ(t->FieldByName("q")->AsInteger(), 1);
            EXPECT_EQ(t->GetDelta()->Count(), 0);
        }
    }
}

TEST(JxTableRoutines, PostedProcedureRestoresInsert)
{
    for (const bool postAfter : {false, true}) {
        SCOPED_TRACE(postAfter ? "post" : "cancel");
        auto t = NewTable("T", {{"id", datInteger, 0, true}, {"name", datString, 10}});
        // The new row leaves this required field null, so the temporary post has to deal with a
        // value that is still missing.
        t->FieldByName("name")->SetRequired(true);
        t->Open();
        AddRow(*t, {{"id", 1}, {"name", "a"}});
        t->MergeDelta();
        t->Append();
        t->FieldByName("id")->SetValue(2);
        // The RecID that the pending row will get when it is posted. The temporary post uses up a
        // number, so it is compared again after the run and in the final log entry.
        const int nextRecId = t->GetCurrentRecIdValue();

        ProcessPostedProcedure(
            t.get(),
            [&](TDADataTable *table) {
                EXPECT_EQ(table->RecordCount(), 2);
                ASSERT_TRUE(table->Locate("id", 2));
                // For the length of the procedure the missing required text is filled with an
                // empty string. After the run it must be null again, so that the user is still
                // asked for it.
                EXPECT_FALSE(table->FieldByName("name")->IsNull());
                EXPECT_EQ(table->FieldByName("name")->AsString(), "");
            },
            {});

        EXPECT_EQ(t->State(), dsInsert);
        EXPECT_EQ(t->FieldByName("id")->AsInteger(), 2);
        EXPECT_TRUE(t->FieldByName("name")->IsNull());
        EXPECT_TRUE(t->Modified());
        EXPECT_EQ(t->GetDelta()->Count(), 0);
        // The number is given back. Otherwise a run would leave a gap, and the row would be saved
        // under a different RecID from the one announced before.
        EXPECT_EQ(t->GetCurrentRecIdValue(), nextRecId);
        if (postAfter) {
            t->FieldByName("name")->SetValue("b");
            t->Post();
            ASSERT_EQ(t->GetDelta()->Count(), 1);
            EXPECT_EQ(t->GetDelta()->Changes(0)->ChangeType(), ctInsert);
            EXPECT_EQ(t->GetDelta()->Changes(0)->RecID(), nextRecId);
            EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{1, 2}));
        } else {
            t->Cancel();
            // The row posted for the procedure must be gone after the cancel, with the first row
            // alone left.
            EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{1}));
            EXPECT_EQ(t->GetDelta()->Count(), 0);
        }
    }
}

// Posting and restoring must not change whether the row counts as modified. Assigning a value
// equal to the old one still marks the row, while an edit with nothing assigned comes back
// unmarked.
TEST(JxTableRoutines, PostedProcedureKeepsModifiedFlag)
{
    struct TCase {
        const char *Name;
        bool Insert;
        bool AssignSame; // assign the value the row already holds
        bool Modified;
    };
    const TCase cases[] = {
        {"insert, nothing assigned", true, false, true},
        {"edit, same value assigned", false, true, true},
        {"edit, nothing assigned", false, false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = NewTable("T", {{"id", datInteger}, {"q", datInteger}});
        t->Open();
        AddRow(*t, {{"id", 1}, {"q", 1}});
        if (c.Insert)
            t->Append();
        else
            t->Edit();
        if (c.AssignSame)
            t->FieldByName("q")->SetValue(1);
        ProcessPostedProcedure(t.get(), [](TDADataTable *) {}, {});
        EXPECT_EQ(t->State(), c.Insert ? dsInsert : dsEdit);
        EXPECT_EQ(t->Modified(), c.Modified);
        t->Cancel();
        // Holds for the insert too: the restored new row is discarded by the cancel and not left
        // behind as a posted one.
        EXPECT_EQ(t->RecordCount(), 1);
    }
}

// Master and detail are both being edited when the procedure throws. Both edits have to be
// restored before the exception reaches the caller.
TEST(JxTableRoutines, PostedProcedureFailureRestoresAll)
{
    TMasterDetail md;
    md.Open();
    AddRow(*md.Master, {{"docID", 1}});
    AddRow(*md.Detail, {{"itemID", 1}, {"name", "a"}});
    // Empties both logs, so an entry left by the temporary posts would show in the count below.
    md.Master->MergeDelta();
    md.Detail->MergeDelta();
    auto unrelated = NewTable("U", {{"id", datInteger}});
    unrelated->Open();
    AddRow(*unrelated, {{"id", 1}});
    md.Master->Edit();
    md.Detail->Edit();
    md.Detail->FieldByName("name")->SetValue("b");
    unrelated->Edit();
    unrelated->FieldByName("id")->SetValue(2);

    int restored = 0;
    try {
        ProcessPostedProcedure(
            md.Master.get(), [](TDADataTable *) { throw Exception(QStringLiteral("procedure failed")); },
            dtpoIncludeDetails, [&](TDADataTable *) { ++restored; });
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "procedure failed");
    }
    // The restore callback ran once for the master and once for its detail, even though the
    // procedure failed.
    EXPECT_EQ(restored, 2);
    EXPECT_EQ(md.Master->State(), dsEdit);
    EXPECT_EQ(md.Detail->State(), dsEdit);
    EXPECT_EQ(md.Detail->FieldByName("name")->AsString(), "b");
    // The pending value b and the old value a are both back, so the user can still cancel the edit
    // to a.
    EXPECT_EQ(md.Detail->FieldByName("name")->OldValue().ToString(), "a");
    EXPECT_EQ(md.Detail->GetDelta()->Count(), 0);
    // a table outside the master's family keeps its pending edit as it is
    EXPECT_EQ(unrelated->State(), dsEdit);
    EXPECT_EQ(unrelated->FieldByName("id")->OldValue().ToInt64(), 1);
    md.Detail->Cancel();
    md.Master->Cancel();
    // After both cancels the detail has its original name, so the value b written for the
    // procedure has been taken back.
    EXPECT_EQ(Texts(*md.Detail, "name"), (std::vector<QString>{"a"}));
}
