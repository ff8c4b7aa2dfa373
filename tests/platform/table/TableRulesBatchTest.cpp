// Business rules and their registry; batch loading.

#include "TableTestUtil.h"

#include <gtest/gtest.h>

namespace {

class ITestTyped : public IDAStronglyTypedDataTable {
public:
    virtual int FirstValue() = 0;
};

// The class is a rules object and a typed view of the table at once, which lets the table answer
// QueryInterface<ITestTyped>() with its own rules object.
class TTestRules : public TDADataTableRules, public ITestTyped {
public:
    using TDADataTableRules::TDADataTableRules;
    TDADataTable *GetDataTable() const override { return DataTable(); }
    int FirstValue() override { return DataTable()->Field(0)->AsInteger(); }
    int Attached = 0;
    // Counts the calls, so a test can see that setting an ID attaches the new object exactly once.
    void Attach(TDADataTable *t) override
    {
        TDADataTableRules::Attach(t);
        ++Attached;
    }
};

class TOtherRules : public TDADataTableRules {
public:
    using TDADataTableRules::TDADataTableRules;
};

template <typename R>
const TDADataTableRulesClassInfo *ClassOf(const char *name)
{
    // One static object exists for each R, so the pointer given to the registry stays valid until
    // the process ends. A second call with the same R changes the name in that same object.
    static TDADataTableRulesClassInfo info;
    info.ClassName = QString::fromLatin1(name);
    info.Create = [](TDADataTable *t) -> std::unique_ptr<TDADataTableRules> { return std::make_unique<R>(t); };
    return &info;
}

} // namespace

TEST(TableRules, RegistryIgnoresCaseAndReplaces)
{
    RegisterTableRulesClass("{AB}", ClassOf<TOtherRules>("Other"));
    // The registry serves the whole process and may hold entries of other tests, so the count is
    // compared with an earlier one, not with a fixed number.
    const int count = TableRulesRegistry().Count();
    RegisterTableRulesClass("{ab}", ClassOf<TTestRules>("Test"));
    EXPECT_EQ(TableRulesRegistry().Count(), count);
    TDADataTableRulesClass cls = nullptr;
    ASSERT_TRUE(FindTableRulesClass("{AB}", cls));
    EXPECT_EQ(cls->ClassName, "Test");
    ASSERT_TRUE(FindTableRulesClass("{ab}", cls));
    EXPECT_EQ(cls->ClassName, "Test");
    // cls still points to the class found before; a failed search must set it back to null.
    EXPECT_FALSE(FindTableRulesClass("{X}", cls));
    EXPECT_EQ(cls, nullptr);
}

TEST(TableRules, BusinessRulesIdLifecycle)
{
    RegisterTableRulesClass("{RULES-1}", ClassOf<TTestRules>("Test"));
    auto t = MakeTable("T", {{"n", datInteger, 0}});
    t->Open();
    AppendRow(*t, {{"n", 7}});
    EXPECT_EQ(t->QueryInterface<ITestTyped>(), nullptr);
    t->SetBusinessRulesID("{RULES-1}");
    TDADataTableRules *rules = t->BusinessRules();
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->DataTable(), t.get());
    // The cast relies on "{RULES-1}" having been registered for TTestRules above.
    EXPECT_EQ(static_cast<TTestRules *>(rules)->Attached, 1);
    ITestTyped *typed = t->QueryInterface<ITestTyped>();
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->FirstValue(), 7);
    EXPECT_EQ(t->QueryInterface<IDAStronglyTypedDataTable>()->GetDataTable(), t.get());
    t->SetBusinessRulesID("{RULES-1}");
    EXPECT_EQ(t->BusinessRules(), rules); // same ID keeps the object
    try {
        // The unknown ID throws, but the assignment is not undone: the table keeps "{X}" as its ID
        // and has lost its former rules object.
        t->SetBusinessRulesID("{X}");
        FAIL();
    } catch (const EDAException &e) {
        EXPECT_EQ(e.Message(), "Invalid BusinessRulesID \"{X}\"");
    }
    EXPECT_EQ(t->BusinessRulesID(), "{X}");
    EXPECT_EQ(t->BusinessRules(), nullptr);
    // The ID is found in lower case too, and a valid ID creates rules again after the failed one.
    t->SetBusinessRulesID("{rules-1}");
    EXPECT_NE(t->BusinessRules(), nullptr);
    t->SetBusinessRulesID("");
    EXPECT_EQ(t->BusinessRules(), nullptr);
    try {
        TDADataTableRules nil(nullptr);
        FAIL();
    } catch (const EDAException &e) {
        EXPECT_EQ(e.Message(), "DataTable cannot be NIL");
    }
}

TEST(TableBatch, LoadsWithoutHandlersOrLog)
{
    auto t = MakeTable("T", {{"id", datInteger, 0}, {"s", datString, 5}, {"c", datFloat, 0}});
    // A calculated field takes no part in a batch, so the rows below have two values, for id and
    // s, although the table has three fields.
    t->FieldByName("c")->SetCalculated(true);
    int handlerCalls = 0;
    // One handler serves three events, so a single zero proves that none of them was fired.
    TTableHandler h([&](TDADataTable *) { ++handlerCalls; });
    t->BeforePost().Handler = h.Method();
    t->AfterPost().Handler = h.Method();
    t->OnNewRecord().Handler = h.Method();
    TDADataSource ds;
    ds.SetDataSet(t.get());
    TRecordingLink link;
    link.SetDataSource(&ds);
    t->Open();
    link.Clear();
    {
        TDABatch b(*t);
        b.AppendRow({Value(1), Value("a")});
        b.AppendRow({Value(2), Value::Null()});
        // The row can also be built in steps: AddRow starts it and the setters fill it by column
        // index.
        b.AddRow();
        b.SetInt(0, 3);
        // Seven characters go into a field of size 5 and stay whole, as the check of the column
        // shows; the batch does not cut them.
        b.SetString(1, "toolong");
        EXPECT_THROW(b.AppendRow({Value(4)}), EDatabaseError);             // wrong width
        EXPECT_THROW(b.AppendRow({Value("x"), Value("y")}), EConvertError); // and nothing of it stays
        // Rows wait in the batch until Commit, so the table still looks empty.
        EXPECT_EQ(t->RecordCount(), 0);
        b.Commit();
    }
    EXPECT_EQ(handlerCalls, 0);
    EXPECT_EQ(t->GetDelta()->Count(), 0);
    // The whole load reaches the linked controls as one change. The two refused rows used up no
    // RecID, so the numbers run from 1 to 3 without a gap.
    EXPECT_EQ(link.Count(deDataSetChange), 1);
    EXPECT_EQ(t->RecIDs(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(StrColumn(*t, "s"), (std::vector<QString>{"a", "<null>", "toolong"}));
    t->SetCurrentRecIdValue(7);
    AppendRow(*t, {{"id", 9}});
    EXPECT_EQ(t->GetRowRecIDValue(), 7);
}

TEST(TableBatch, AbortLeavesTheTableUnchanged)
{
    auto t = MakeTable("T", {{"id", datInteger, 0}});
    t->Open();
    AppendRow(*t, {{"id", 1}});
    {
        TDABatch b(*t);
        b.AppendRow({Value(2)});
        b.AppendRow({Value(3)});
        // destroyed without Commit
    }
    EXPECT_EQ(IntColumn(*t, "id"), (std::vector<int>{1}));
    {
        TDABatch b(*t);
        b.AppendRow({Value(4)});
        b.Abort();
        // Abort has dropped the row, so this Commit adds nothing and raises no error.
        b.Commit(); // nothing left to commit
    }
    EXPECT_EQ(IntColumn(*t, "id"), (std::vector<int>{1}));
    AppendRow(*t, {{"id", 5}});
    // The three discarded rows took no RecID, so the row appended after them gets 2.
    EXPECT_EQ(t->RecIDs(), (QList<int>{1, 2}));
}

TEST(TableBatch, IndexesAndDetailsSeeTheBatch)
{
    auto m = MakeTable("M", {{"id", datInteger, 0}});
    auto d = MakeTable("D", {{"mid", datInteger, 0}, {"v", datInteger, 0}});
    TDADataSource ds;
    ds.SetDataSet(m.get());
    m->Open();
    AppendRow(*m, {{"id", 2}});
    d->SetMasterSource(&ds);
    d->SetMasterFields("id");
    d->SetDetailFields("mid");
    d->SetIndexFieldNames("v");
    d->Open();
    TDABatch b(*d);
    // i % 3 is 2 for i = 2, 5, ... 998, which makes 333 rows for master 2. The smallest v among
    // them is 1000 - 998 = 2, the first row in the order by v. v = 500 comes from i = 500, and 500
    // % 3 is 2.
    for (int i = 0; i < 1000; ++i)
        b.AppendRow({Value(i % 3), Value(1000 - i)});
    b.Commit();
    EXPECT_EQ(d->RecordCount(), 333);
    EXPECT_EQ(d->FieldByName("v")->AsInteger(), 2);
    EXPECT_TRUE(d->Locate("v", 500));
    EXPECT_EQ(d->FieldByName("mid")->AsInteger(), 2);
}
