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
    // Two master fields against one detail field: the lists do not pair up, so Open throws and the
    // table stays closed.
    d->SetMasterFields("a;b");
    d->SetDetailFields("a");
    EXPECT_THROW(d->Open(), EDatabaseError);
    EXPECT_FALSE(d->Active());
    // The counts match now, but the master has no field of this name.
    d->SetMasterFields("zz");
    EXPECT_THROW(d->Open(), EDatabaseError);
    EXPECT_FALSE(d->Active());
    d->SetMasterFields("a");
    // The same table opens once the list is right, so the failed attempts left nothing behind that
    // blocks it.
    d->Open();
    EXPECT_TRUE(d->Active());
}

TEST(TableBadInput, DuplicateNamesAndPositions)
{
    TDAFieldCollection fields;
    fields.Add("Name", datString, 10);
    TDAField *f = fields.Add();
    // Names clash regardless of letter case. The refused name must not stick, so the field stays
    // unnamed.
    EXPECT_THROW(f->SetName("NAME"), EDatabaseError);
    EXPECT_TRUE(f->Name().isEmpty());
    // There are two fields, so 2 is the first index past the end.
    EXPECT_THROW(fields.Fields(2), EListError);
    EXPECT_THROW(fields.Fields(-1), EListError);
}

TEST(TableBadInput, NanAndSignedZeroHashAlike)
{
    auto t = MakeTable("T", {{"q", datFloat, 0}});
    t->Open();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The record IDs follow the order of appending: 0.0 is 1, -0.0 is 2, the NaNs are 3 and 5, and
    // the Null row added below is 6.
    for (double q : {0.0, -0.0, nan, 1.0, nan})
        AppendRow(*t, {{"q", q}});
    AppendRow(*t, {{"q", Value::Null()}});
    TDAField *q = t->FieldByName("q");
    // The two zeros differ in their bits but are equal, and NaN is not even equal to itself. A
    // hash over the raw bits or a plain comparison would miss rows here. Null is kept apart from
    // NaN.
    EXPECT_EQ(t->FindRecIDs({q}, {Value(0.0)}, rsAllRows), (QList<int>{1, 2}));
    EXPECT_EQ(t->FindRecIDs({q}, {Value(-0.0)}, rsAllRows), (QList<int>{1, 2}));
    EXPECT_EQ(t->FindRecIDs({q}, {Value(nan)}, rsAllRows), (QList<int>{3, 5}));
    EXPECT_EQ(t->FindRecIDs({q}, {Value::Null()}, rsAllRows), (QList<int>{6}));
    // the same through a hash-backed locate on a larger table
    for (int i = 0; i < 50; ++i)
        AppendRow(*t, {{"q", 100.0 + i}});
    // Moves the cursor away from the expected rows, so that Locate has to bring it back to the
    // first match.
    t->Last();
    EXPECT_TRUE(t->Locate("q", nan));
    EXPECT_EQ(t->GetRowRecIDValue(), 3);
    EXPECT_TRUE(t->Locate("q", -0.0));
    EXPECT_EQ(t->GetRowRecIDValue(), 1);
}

TEST(TableBadInput, DefaultsAreInvariantText)
{
    auto t = MakeTable("T", {{"q", datFloat, 0}, {"d", datDateTime, 0}, {"n", datInteger, 0}, {"s", datString, 3}});
    // Default texts use the decimal point and ISO dates, unlike the Czech text that users see.
    t->FieldByName("q")->SetDefaultValue("1.5");
    t->FieldByName("d")->SetDefaultValue("2000-01-01T12:00:00");
    t->FieldByName("n")->SetDefaultValue("7");
    t->FieldByName("s")->SetDefaultValue("abcdef");
    t->Open();
    t->Append();
    EXPECT_EQ(t->FieldByName("q")->AsFloat(), 1.5);
    // Day 36526 is 2000-01-01, and the half is noon.
    EXPECT_EQ(t->FieldByName("d")->AsDateTime(), 36526.5);
    EXPECT_EQ(t->FieldByName("n")->AsInteger(), 7);
    // The default is cut to the field's size of three characters.
    EXPECT_EQ(t->FieldByName("s")->AsString(), "abc");
    // Filling in defaults does not count as an edit by the user.
    EXPECT_FALSE(t->Modified());
    t->Cancel();
    // The Czech comma is not valid in a default. Append throws, and the table must return to
    // browsing and not stay half way into a new row.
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
    // A second cursor over the same rows, with an edit state of its own.
    clone.CloneCursor(t.get());
    t->Edit();
    t->FieldByName("a")->SetAsInteger(2);
    clone.Edit();
    clone.FieldByName("b")->SetAsInteger(3);
    clone.Post();
    // This edit began while b was still 1. Writing the whole row back would undo the clone's 3, so
    // Post may store only a.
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
    // Removes the row that t is editing. The pending 5 is dropped, t falls back to browsing and
    // only the row with 2 remains.
    clone.Delete();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(IntColumn(*t, "a"), (std::vector<int>{2}));
}

// Past a handful of fields, names are found through an index that each change
// keeps up to date. After every change, each name (as written, in other
// letter case, and the names given up) finds what a scan of the fields finds:
// the first field of that name, compared without regard to letter case.
TEST(TableBadInput, FieldNamesAreFoundAfterEveryChange)
{
    // Grows over all the checks, so names given up earlier are still looked up and must no longer
    // find their old field.
    QStringList probes;
    const auto check = [&](const TDAFieldCollection &fields, const char *step) {
        SCOPED_TRACE(step);
        // The plain scan is the reference; results are compared as pointers, so finding a
        // different field of equal name would also fail.
        const auto scan = [&](const QString &name) -> TDAField * {
            for (TDAField *f : fields)
                if (f->Name().compare(name, Qt::CaseInsensitive) == 0)
                    return f;
            return nullptr;
        };
        for (TDAField *f : fields)
            if (!f->Name().isEmpty())
                probes << f->Name() << f->Name().toUpper() << f->Name().toLower();
        for (const QString &name : std::as_const(probes))
            EXPECT_EQ(fields.FindField(name), scan(name)) << name.toStdString();
        // Each field must also know its position after insertions, deletions and moves.
        for (int i = 0; i < fields.Count(); ++i)
            EXPECT_EQ(fields.Fields(i)->Index(), i);
    };
    TDAFieldCollection fields;
    for (int i = 0; i < 12; ++i)
        fields.Add(QStringLiteral("pole%1").arg(i), datInteger);
    check(fields, "added");
    fields.FieldByName("pole3")->SetName("Cena");
    check(fields, "renamed");
    // The only field with this name is the one being renamed, so the new letter case must not
    // count as a duplicate.
    fields.FieldByName("cena")->SetName("CENA");
    check(fields, "renamed in other letter case");
    fields.FieldByName("pole4")->SetName(QString());
    check(fields, "name taken away");
    // The field has no name at this moment and can only be reached by position.
    fields.Fields(4)->SetName("pole4");
    check(fields, "name given back");
    // Shifts the other fields by one, so pole0 is now at position 1.
    TDAField *inserted = fields.Insert(0);
    check(fields, "unnamed field inserted first");
    // Letters outside ASCII show that ignoring case covers them too: "MNOŽSTVÍ" is refused as a
    // duplicate below.
    inserted->SetName("Množství");
    check(fields, "the inserted field named");
    EXPECT_THROW(fields.Add("MNOŽSTVÍ", datFloat), EDatabaseError);
    EXPECT_THROW(fields.Fields(5)->SetName("pole0"), EDatabaseError);
    check(fields, "duplicates refused");
    fields.Delete(fields.FieldByName("pole0")->Index());
    fields.Remove(fields.FieldByName("CENA"));
    check(fields, "deleted");
    // Eleven fields are left. "Množství" goes from the front to the end, then pole11, now last but
    // one, goes to position 1.
    fields.Move(0, fields.Count() - 1);
    fields.Move(fields.Count() - 2, 1);
    check(fields, "moved");
    // Assign copies the name as well, so pole7 would become a second pole8.
    EXPECT_THROW(fields.FieldByName("pole7")->Assign(*fields.FieldByName("pole8")), EDatabaseError);
    TDAFieldCollection other;
    other.Add("Sazba DPH", datFloat);
    fields.FieldByName("pole7")->Assign(*other.Fields(0));
    check(fields, "a definition with another name copied onto a field");
    TDAFieldCollection copy;
    copy.Add("stará", datString);
    copy.Assign(fields);
    check(copy, "assigned");
    copy.Clear();
    // After Clear each earlier name must find nothing; an index entry left behind would lead to a
    // field that is gone.
    check(copy, "cleared");
    copy.Add("nová", datString);
    EXPECT_EQ(copy.FindField("NOVÁ"), copy.Fields(0));
}
