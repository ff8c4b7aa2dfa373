// Bad input leaves a table unchanged; defaults, lookups and concurrent edits.

#include "TableTestUtil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(TableBadInput, LinkListsAreCheckedOnOpen)
{
    auto m = MakeTable("M", {{"a", datInteger, 0}, {"b", datInteger, 0}});
    auto d = MakeTable("D", {{"a", datInteger, 0}});
    TDADataSource ds;
    ds.SetDataSet(m.get());
    m->Open();
    d->SetMasterSource(&ds);
    d->SetMasterFields("a;b");
    d->SetDetailFields("a");
    EXPECT_THROW(d->Open(), EDatabaseError);
    EXPECT_FALSE(d->Active());
    d->SetMasterFields("zz");
    EXPECT_THROW(d->Open(), EDatabaseError);
    EXPECT_FALSE(d->Active());
    d->SetMasterFields("a");
    d->Open();
    EXPECT_TRUE(d->Active());
}

TEST(TableBadInput, DuplicateNamesAndPositions)
{
    TDAFieldCollection fields;
    fields.Add("Name", datString, 10);
    TDAField *f = fields.Add();
    EXPECT_THROW(f->SetName("NAME"), EDatabaseError);
    EXPECT_TRUE(f->Name().isEmpty());
    EXPECT_THROW(fields.Fields(2), EListError);
    EXPECT_THROW(fields.Fields(-1), EListError);
}

TEST(TableBadInput, NanAndSignedZeroHashAlike)
{
    auto t = MakeTable("T", {{"q", datFloat, 0}});
    t->Open();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double q : {0.0, -0.0, nan, 1.0, nan})
        AppendRow(*t, {{"q", q}});
    AppendRow(*t, {{"q", Value::Null()}});
    TDAField *q = t->FieldByName("q");
    EXPECT_EQ(t->FindRecIDs({q}, {Value(0.0)}, rsAllRows), (QList<int>{1, 2}));
    EXPECT_EQ(t->FindRecIDs({q}, {Value(-0.0)}, rsAllRows), (QList<int>{1, 2}));
    EXPECT_EQ(t->FindRecIDs({q}, {Value(nan)}, rsAllRows), (QList<int>{3, 5}));
    EXPECT_EQ(t->FindRecIDs({q}, {Value::Null()}, rsAllRows), (QList<int>{6}));
    // the same through a hash-backed locate on a larger table
    for (int i = 0; i < 50; ++i)
        AppendRow(*t, {{"q", 100.0 + i}});
    t->Last();
    EXPECT_TRUE(t->Locate("q", nan));
    EXPECT_EQ(t->GetRowRecIDValue(), 3);
    EXPECT_TRUE(t->Locate("q", -0.0));
    EXPECT_EQ(t->GetRowRecIDValue(), 1);
}

TEST(TableBadInput, DefaultsAreInvariantText)
{
    auto t = MakeTable("T", {{"q", datFloat, 0}, {"d", datDateTime, 0}, {"n", datInteger, 0}, {"s", datString, 3}});
    t->FieldByName("q")->SetDefaultValue("1.5");
    t->FieldByName("d")->SetDefaultValue("2000-01-01T12:00:00");
    t->FieldByName("n")->SetDefaultValue("7");
    t->FieldByName("s")->SetDefaultValue("abcdef");
    t->Open();
    t->Append();
    EXPECT_EQ(t->FieldByName("q")->AsFloat(), 1.5);
    EXPECT_EQ(t->FieldByName("d")->AsDateTime(), 36526.5);
    EXPECT_EQ(t->FieldByName("n")->AsInteger(), 7);
    EXPECT_EQ(t->FieldByName("s")->AsString(), "abc");
    EXPECT_FALSE(t->Modified());
    t->Cancel();
    t->FieldByName("n")->SetDefaultValue("1,5");
    EXPECT_THROW(t->Append(), EConvertError);
    EXPECT_EQ(t->State(), dsBrowse);
}

TEST(TableBadInput, PostWritesOnlyAssignedFields)
{
    auto t = MakeTable("T", {{"a", datInteger, 0}, {"b", datInteger, 0}});
    t->Open();
    AppendRow(*t, {{"a", 1}, {"b", 1}});
    TDAMemDataTable clone;
    clone.CloneCursor(t.get());
    t->Edit();
    t->FieldByName("a")->SetAsInteger(2);
    clone.Edit();
    clone.FieldByName("b")->SetAsInteger(3);
    clone.Post();
    t->Post();
    EXPECT_EQ(t->FieldByName("a")->AsInteger(), 2);
    EXPECT_EQ(t->FieldByName("b")->AsInteger(), 3);
}

TEST(TableBadInput, EditedRowDeletedElsewhereEndsTheEdit)
{
    auto t = MakeTable("T", {{"a", datInteger, 0}});
    t->Open();
    AppendRow(*t, {{"a", 1}});
    AppendRow(*t, {{"a", 2}});
    TDAMemDataTable clone;
    clone.CloneCursor(t.get());
    t->First();
    t->Edit();
    t->FieldByName("a")->SetAsInteger(5);
    clone.First();
    clone.Delete();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(IntColumn(*t, "a"), (std::vector<int>{2}));
}
