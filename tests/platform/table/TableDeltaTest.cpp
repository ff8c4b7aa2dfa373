// The change log: coalescing, undo, merge and the change stamp.

#include "TableTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Key "id" and "q" are logged, "note" is not. The table comes back open and already logging, so
// tests call MergeDelta after adding their first rows to start with an empty log.
std::unique_ptr<TDAMemDataTable> LoggedTable()
{
    auto t = MakeTable("T", {{"id", datInteger, 0}, {"q", datInteger, 0}, {"note", datString, 10}});
    t->FieldByName("id")->SetInPrimaryKey(true);
    t->FieldByName("note")->SetLogChanges(false);
    t->Open();
    return t;
}

// Each call is one full edit and post of the current row, so the caller must place the cursor
// first.
void SetQ(TDADataTable &t, int q)
{
    t.Edit();
    t.FieldByName("q")->SetAsInteger(q);
    t.Post();
}

} // namespace

TEST(TableDelta, Structure)
{
    auto t = LoggedTable();
    IDADelta *d = t->GetDelta();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->LogicalName(), "T");
    // Only logged fields are counted and numbered: "id" is 0, "q" is 1, and "note" has no number.
    ASSERT_EQ(d->LoggedFieldCount(), 2);
    EXPECT_EQ(d->LoggedFieldName(1), "q");
    EXPECT_EQ(d->LoggedFieldType(1), datInteger);
    EXPECT_EQ(d->KeyFieldNames(), QStringList{"id"});
}

TEST(TableDelta, Coalescing)
{
    struct TCase {
        const char *Name;
        std::function<void(TDADataTable &)> Steps;
        std::vector<TDAChangeType> Types;
        // One pair of old and new "q" per expected change, at the same position as its type in
        // Types.
        std::vector<std::pair<Value, Value>> QOldNew;
    };
    const std::vector<TCase> cases = {
        {"insert+edit", [](TDADataTable &t) {
             // The row is unknown to the merged state, so a later edit only updates the insert:
             // old stays null, new becomes 5.
             AppendRow(t, {{"id", 9}, {"q", 1}});
             SetQ(t, 5);
         }, {ctInsert}, {{Value::Null(), 5}}},
        {"insert+delete", [](TDADataTable &t) {
             // An insert and its delete cancel out and leave no entry.
             AppendRow(t, {{"id", 9}, {"q", 1}});
             t.Delete();
         }, {}, {}},
        {"update twice", [](TDADataTable &t) {
             // The old value stays the one from the last merge, so 1 to 2 to 3 is logged as 1 to
             // 3.
             t.First();
             SetQ(t, 2);
             SetQ(t, 3);
         }, {ctUpdate}, {{1, 3}}},
        {"update back", [](TDADataTable &t) {
             // Back at the merged value 1, the entry disappears.
             t.First();
             SetQ(t, 2);
             SetQ(t, 1);
         }, {}, {}},
        {"edit+delete", [](TDADataTable &t) {
             // The delete takes over the update's entry: old is the merged 1, new the last value
             // before the delete, 2.
             t.First();
             SetQ(t, 2);
             t.Delete();
         }, {ctDelete}, {{1, 2}}},
        {"unchanged post", [](TDADataTable &t) {
             // Neither a post with the same value nor a change to "note" makes an entry.
             t.First();
             SetQ(t, 1);
             t.Edit();
             t.FieldByName("note")->SetAsString("not logged");
             t.Post();
         }, {}, {}},
    };
    for (const TCase &c : cases) {
        auto t = LoggedTable();
        AppendRow(*t, {{"id", 1}, {"q", 1}});
        // Empties the log, so the row counts as existing rather than as a pending insert in the
        // steps that follow.
        t->MergeDelta();
        c.Steps(*t);
        IDADelta *d = t->GetDelta();
        // This must be an ASSERT: the loop below would otherwise ask for changes that are not
        // there.
        ASSERT_EQ(size_t(d->Count()), c.Types.size()) << c.Name;
        for (size_t i = 0; i < c.Types.size(); ++i) {
            TDADeltaChange *ch = d->Changes(int(i));
            EXPECT_EQ(ch->ChangeType(), c.Types[i]) << c.Name;
            EXPECT_TRUE(DASameValue(ch->OldValueByName("q"), c.QOldNew[i].first)) << c.Name;
            EXPECT_TRUE(DASameValue(ch->NewValueByName("q"), c.QOldNew[i].second)) << c.Name;
            EXPECT_EQ(ch->Status(), csPending);
        }
    }
}

TEST(TableDelta, PerFieldChangedTestAndFind)
{
    auto t = LoggedTable();
    AppendRow(*t, {{"id", 1}, {"q", 1}});
    t->MergeDelta();
    SetQ(*t, 4);
    TDADeltaChange *c = t->GetDelta()->FindChange(t->GetRowRecIDValue());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsFieldChanged("q"));
    EXPECT_FALSE(c->IsFieldChanged("ID"));
    // A field outside the log is an error, not simply "unchanged".
    EXPECT_THROW(c->IsFieldChanged("note"), EDAException);
    // a copy is independent
    auto copy = NewDelta();
    copy->Assign(*t->GetDelta());
    // Merging empties the table's own log, while the copy keeps its change with the new value 4.
    t->MergeDelta();
    EXPECT_EQ(copy->Count(), 1);
    EXPECT_EQ(copy->Changes(0)->NewValueByName("q").ToInt32(), 4);
}

TEST(TableDelta, CancelUpdateChangeUndoesEachKind)
{
    auto t = LoggedTable();
    for (int i = 1; i <= 3; ++i)
        AppendRow(*t, {{"id", i}, {"q", i}});
    t->MergeDelta();
    // update of row 1, delete of row 2, insert of row 4
    t->First();
    SetQ(*t, 10);
    t->Next();
    // Read before the delete, since afterwards the cursor no longer stands on this row.
    const int deletedRecId = t->GetRowRecIDValue();
    t->Delete();
    AppendRow(*t, {{"id", 4}, {"q", 4}});
    IDADelta *d = t->GetDelta();
    ASSERT_EQ(d->Count(), 3);

    // Undoing a change removes it from the log. Working from the last to the first keeps the lower
    // positions valid: 0 update, 1 delete, 2 insert.
    t->CancelUpdateChange(d->Changes(2)); // insert
    EXPECT_EQ(IntColumn(*t, "id"), (std::vector<int>{1, 3}));
    t->CancelUpdateChange(d->Changes(1)); // delete: back in its place with its RecID
    EXPECT_EQ(IntColumn(*t, "id"), (std::vector<int>{1, 2, 3}));
    // The restored row is the old one under its old RecID, not a new row with the same values.
    EXPECT_TRUE(t->Locate("RecID", deletedRecId));
    EXPECT_EQ(t->FieldByName("id")->AsInteger(), 2);
    t->CancelUpdateChange(d->Changes(0)); // update
    EXPECT_EQ(IntColumn(*t, "q"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(d->Count(), 0);
}

TEST(TableDelta, HeldRecIdsAndMerge)
{
    auto t = LoggedTable();
    AppendRow(*t, {{"id", 1}, {"q", 1}});
    t->MergeDelta();
    const int recId = t->GetRowRecIDValue();
    t->Delete();
    // Points the counter at the deleted row's RecID. A logged delete can still be undone and would
    // need that number, so the post is refused.
    t->SetCurrentRecIdValue(recId);
    t->Append();
    EXPECT_THROW(t->Post(), EDAException); // held by the logged delete
    t->Cancel();
    // After the merge the delete can no longer be undone. The counter still has the same number,
    // and the next row takes it.
    t->MergeDelta();
    EXPECT_EQ(t->GetDelta()->Count(), 0);
    AppendRow(*t, {{"id", 1}, {"q", 7}}); // free again after the merge
    EXPECT_EQ(t->GetRowRecIDValue(), recId);
    EXPECT_EQ(t->FieldByName("q")->AsInteger(), 7);
}

TEST(TableDelta, ChangeStampCountsPostsThroughNonLoggingClones)
{
    auto t = LoggedTable();
    AppendRow(*t, {{"id", 1}, {"q", 1}});
    TDAMemDataTable clone;
    // Logging is switched off on the clone alone; "t" goes on logging its own posts.
    clone.SetLogChanges(false);
    clone.CloneCursor(t.get());
    t->MergeDelta();
    const quint64 before = t->ChangeStamp();
    SetQ(clone, 2);
    // The clone's post changed the shared rows without an entry in the log. An empty log therefore
    // does not prove unchanged data, but the shared stamp does grow.
    EXPECT_EQ(t->GetDelta()->Count(), 0);
    EXPECT_GT(t->ChangeStamp(), before);
    EXPECT_EQ(t->ChangeStamp(), clone.ChangeStamp());
}

TEST(TableDelta, LoggingSwitchAndClose)
{
    auto t = LoggedTable();
    t->SetLogChanges(false);
    // Added while logging is off, the row makes no insert entry. The later edit with logging on is
    // the first change recorded.
    AppendRow(*t, {{"id", 1}, {"q", 1}});
    EXPECT_EQ(t->GetDelta()->Count(), 0);
    t->SetLogChanges(true);
    SetQ(*t, 2);
    EXPECT_EQ(t->GetDelta()->Count(), 1);
    t->Close();
    // A closed table has no log at all. Fetch the pointer again after Open instead of keeping an
    // old one; the new log starts empty.
    EXPECT_EQ(t->GetDelta(), nullptr);
    t->Open();
    EXPECT_EQ(t->GetDelta()->Count(), 0);
}
