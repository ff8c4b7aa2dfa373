// Save points: creation errors, roll-back row by row, equality, and the
// table's settings after a roll-back that succeeds or fails.

#include "jxDATestUtil.h"

#include <gtest/gtest.h>

using namespace jxdatest;

namespace {

// Orders: A, B (q 1) and C; logging on, log empty.
std::unique_ptr<TJxDAMemDataTable> Orders()
{
    auto t = NewTable("Orders", {{"code", datString, 10, true}, {"q", datInteger}});
    t->Open();
    t->SetLogChanges(false);
    AddRow(*t, {{"code", "B"}, {"q", 1}});
    AddRow(*t, {{"code", "C"}, {"q", 3}});
    t->SetLogChanges(true);
    return t;
}

// Changes q of one row through a normal edit and post, so with logging on the change lands in the
// log. A failed ASSERT leaves just this helper, not the calling test.
void SetQ(TDADataTable &ATable, const QString &ACode, int AQ)
{
    ASSERT_TRUE(ATable.Locate("code", ACode));
    ATable.Edit();
    ATable.FieldByName("q")->SetValue(AQ);
    ATable.Post();
}

// Passes only if the call raises EDATableException with code 4 and exactly this text. An exception
// of another type is not caught here and fails the test in gtest.
void ExpectCode4(const std::function<void()> &AProc, const QString &AMessage)
{
    try {
        AProc();
        ADD_FAILURE() << "no error";
    } catch (const EDATableException &e) {
        EXPECT_EQ(e.ErrorCode(), 4);
        EXPECT_EQ(e.Message(), AMessage);
    }
}

} // namespace

TEST(JxSavePoint, CreationAndRollbackErrors)
{
    auto t = Orders();
    auto closed = NewTable("Orders", {{"code", datString, 10}});
    auto other = NewTable("Other", {{"code", datString, 10}});
    other->Open();
    ExpectCode4([&] { CreateSavePoint(closed.get()); },
                QStringLiteral("Datová tabulka \"Orders\" není aktivní. Nelze vytvořit savepoint"));
    t->SetLogChanges(false);
    ExpectCode4([&] { CreateSavePoint(t.get()); },
                QStringLiteral("Datová tabulka \"Orders\" nezaznamenává změny. Nelze vytvořit savepoint."));
    t->SetLogChanges(true);
    const QString invalid = QStringLiteral("Neplatný savepoint. Tabulku \"Orders\" nelze vrátit do zadaného okamžiku.");
    ExpectCode4([&] { RollbackToSavePoint(t.get(), nullptr); }, invalid);
    // A point made from a table called Other is refused. The check does not go by object identity:
    // LogNotFittingTheTable uses two separate tables both called Orders and gets past it to a
    // later error.
    const auto foreign = CreateSavePoint(other.get());
    ExpectCode4([&] { RollbackToSavePoint(t.get(), foreign); }, invalid);
}

TEST(JxSavePoint, RollbackUndoesChangesAfterEmptyLog)
{
    auto t = Orders();
    ASSERT_TRUE(t->Locate("code", "C"));
    // Kept to show that the deleted row comes back under its old RecID, not as a new row with a
    // new number.
    const int recC = t->GetRowRecIDValue();
    const auto point = CreateSavePoint(t.get());
    // One insert, one update and one delete on three different rows give three log entries. The
    // log was empty at the save point, so the roll-back has to undo each of them.
    AddRow(*t, {{"code", "A"}, {"q", 9}});
    SetQ(*t, "B", 2);
    ASSERT_TRUE(t->Locate("code", "C"));
    t->Delete();
    ASSERT_EQ(t->GetDelta()->Count(), 3);

    RollbackToSavePoint(t.get(), point);
    EXPECT_EQ(Texts(*t, "code"), (std::vector<QString>{"B", "C"}));
    EXPECT_EQ(Ints(*t, "q"), (std::vector<int>{1, 3}));
    ASSERT_TRUE(t->Locate("code", "C"));
    EXPECT_EQ(t->GetRowRecIDValue(), recC);
    EXPECT_EQ(t->GetDelta()->Count(), 0);
    // A new point equals the old one only if the roll-back left the log as it was, which makes
    // this a compact check of the whole state.
    EXPECT_TRUE(CreateSavePoint(t.get())->IsEqual(point));
}

// The log already holds B's change from 1 to 2 when the point is made. Deleting B afterwards must
// be undone back to that logged update, not to the unchanged row.
TEST(JxSavePoint, RollbackBringsBackRowDeletedAfterSavePoint)
{
    auto t = Orders();
    SetQ(*t, "B", 2);
    const auto point = CreateSavePoint(t.get());
    ASSERT_TRUE(t->Locate("code", "B"));
    const int recB = t->GetRowRecIDValue();
    t->Delete();

    RollbackToSavePoint(t.get(), point);
    ASSERT_TRUE(t->Locate("code", "B"));
    EXPECT_EQ(t->GetRowRecIDValue(), recB);
    EXPECT_EQ(t->FieldByName("q")->AsInteger(), 2);
    const IDADelta *log = t->GetDelta();
    ASSERT_EQ(log->Count(), 1);
    const TDADeltaChange *change = log->Changes(0);
    EXPECT_EQ(change->ChangeType(), ctUpdate);
    EXPECT_EQ(change->RecID(), recB);
    // The old value is 1, from before the log began, and not 2, the value at the save point.
    // Losing it would make a later undo of this change stop at 2.
    EXPECT_EQ(change->OldValueByName("q").ToInt64(), 1);
    EXPECT_EQ(change->NewValueByName("q").ToInt64(), 2);
    EXPECT_TRUE(CreateSavePoint(t.get())->IsEqual(point));
}

// Rolling back here means going forward: the point holds an insert, an update and a delete that
// the table's log no longer has, and they must be applied again.
TEST(JxSavePoint, RollbackRedoesChangesTheLogLost)
{
    auto t = Orders();
    AddRow(*t, {{"code", "A"}, {"q", 7}});
    SetQ(*t, "B", 5);
    ASSERT_TRUE(t->Locate("code", "C"));
    t->Delete();
    const auto point = CreateSavePoint(t.get());
    // undo everything behind the save point's back
    while (t->GetDelta()->Count() > 0)
        t->CancelUpdateChange(t->GetDelta()->Changes(0));
    // Cancelling the changes brought C back and removed A, so the table is at its starting rows
    // while the point still describes the later state.
    ASSERT_EQ(Texts(*t, "code"), (std::vector<QString>{"B", "C"}));

    RollbackToSavePoint(t.get(), point);
    // Redone from the point: A is inserted with 7, B goes from 1 to 5 and C is deleted again.
    EXPECT_EQ(Texts(*t, "code"), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(Ints(*t, "q"), (std::vector<int>{7, 5}));
    EXPECT_TRUE(CreateSavePoint(t.get())->IsEqual(point));
}

namespace {

void SetName(TDADataTable &ATable, int AItemID, const QString &AName)
{
    ASSERT_TRUE(ATable.Locate("itemID", AItemID));
    ATable.Edit();
    ATable.FieldByName("name")->SetValue(AName);
    ATable.Post();
}

} // namespace

TEST(JxSavePoint, RollbackRestoresTableSettings)
{
    using TStep = std::function<void(TDADataTable &)>;
    struct TCase {
        const char *Name;
        TStep Before; // before the save point
        TStep After;  // after it
        // Empty means the roll-back must succeed. Otherwise it is the exact error text expected.
        QString Message;
    };
    const TCase cases[] = {
        {"success", [](TDADataTable &) {}, [](TDADataTable &t) { SetName(t, 1, "x2"); }, {}},
        {"old values changed", [](TDADataTable &t) { SetName(t, 1, "x2"); },
         [](TDADataTable &t) {
             // MergeDelta empties the log and makes x2 the base value. The next change then starts
             // from x2, while the one in the save point starts from x, so the two old values
             // disagree.
             t.MergeDelta();
             SetName(t, 1, "x3");
         },
         QStringLiteral("Chybná změna v savepointu, došlo ke změně výchozích hodnot.")},
        {"change type changed", [](TDADataTable &t) { SetName(t, 1, "x2"); },
         [](TDADataTable &t) {
             // the row comes back as a new row under its old RecID
             t.MergeDelta();
             ASSERT_TRUE(t.Locate("itemID", 1));
             const int recId = t.GetRowRecIDValue();
             // The deletion is kept out of the log, so the log ends up with just an insert for
             // this RecID where the save point has an update.
             t.SetLogChanges(false);
             t.Delete();
             t.SetLogChanges(true);
             // Sets the number the next new row receives. Without it the row would get a fresh
             // RecID and the two changes would not be matched.
             t.SetCurrentRecIdValue(recId);
             AddRow(t, {{"itemID", 1}, {"name", "x"}});
         },
         QStringLiteral("Chybná změna v savepointu, došlo ke změně typu změny.")},
        {"deleted values changed",
         [](TDADataTable &t) {
             ASSERT_TRUE(t.Locate("itemID", 1));
             t.Delete();
         },
         [](TDADataTable &t) {
             // Cancelling the logged deletion brings the row back. Renamed to x9 and deleted
             // again, it is once more a deletion of the same RecID, but of a row whose values
             // differ from those in the save point.
             t.CancelUpdateChange(t.GetDelta()->Changes(0));
             SetName(t, 1, "x9");
             ASSERT_TRUE(t.Locate("itemID", 1));
             t.Delete();
         },
         QStringLiteral("Chybná změna v savepointu, došlo ke změně neměnných hodnot.")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TMasterDetail md;
        md.Open();
        AddRow(*md.Master, {{"docID", 1}});
        // The names follow from the id: 1 gives x, 2 gives y and 3 gives z.
        for (int id : {1, 2, 3})
            AddRow(*md.Detail, {{"itemID", id}, {"name", QString(QChar(u'w' + id))}});
        // Empties the log, so the save point holds just what the Before step does.
        md.Detail->MergeDelta();
        md.Detail->SetFilter("docID=1");
        md.Detail->SetFiltered(true);
        c.Before(*md.Detail);
        const auto point = CreateSavePoint(md.Detail.get());
        c.After(*md.Detail);
        // Attached after the After step has posted its rows, so a call counted below can come only
        // from the roll-back itself.
        TTableHandler userHandler;
        md.Detail->BeforePost().Handler = userHandler.Method();
        md.Detail->SetRecNo(2);

        if (c.Message.isEmpty()) {
            RollbackToSavePoint(md.Detail.get(), point);
            ASSERT_TRUE(md.Detail->Locate("itemID", 1));
            EXPECT_EQ(md.Detail->FieldByName("name")->AsString(), "x");
            EXPECT_TRUE(CreateSavePoint(md.Detail.get())->IsEqual(point));
            // Locate has moved the cursor, so the row is set again for the common check below. The
            // failing cases get no such help: there the roll-back itself must leave the table on
            // row 2.
            md.Detail->SetRecNo(2);
        } else {
            ExpectCode4([&] { RollbackToSavePoint(md.Detail.get(), point); }, c.Message);
        }
        // Whether the roll-back succeeds or fails part of the way, the filter, the master link,
        // the handlers and the controls must be as they were, and the user's BeforePost must not
        // have seen its work.
        EXPECT_EQ(userHandler.Calls, 0);
        EXPECT_TRUE(md.Detail->Filtered());
        EXPECT_EQ(md.Detail->Filter(), "docID=1");
        EXPECT_EQ(md.Detail->MasterSource(), &md.Source);
        EXPECT_FALSE(md.Detail->UserEventHandlersDisabled());
        EXPECT_FALSE(md.Detail->EventHandlersDisabled());
        EXPECT_FALSE(md.Detail->ControlsDisabled());
        EXPECT_EQ(md.Detail->RecNo(), 2);
    }
}

// Two points made one after the other with no change between them are equal. A null point, a point
// without the details and a point made after a detail change are not.
TEST(JxSavePoint, IsEqual)
{
    TMasterDetail md;
    md.Open();
    AddRow(*md.Master, {{"docID", 1}});
    AddRow(*md.Detail, {{"itemID", 1}, {"name", "x"}});
    const auto first = CreateSavePoint(md.Master.get(), dtsoDetails);
    const auto second = CreateSavePoint(md.Master.get(), dtsoDetails);
    EXPECT_TRUE(first->IsEqual(second));
    EXPECT_FALSE(first->IsEqual(nullptr));
    EXPECT_FALSE(first->IsEqual(CreateSavePoint(md.Master.get()))); // no detail save points
    SetName(*md.Detail, 1, "y");
    EXPECT_FALSE(first->IsEqual(CreateSavePoint(md.Master.get(), dtsoDetails)));
    EXPECT_EQ(first->GetLogicalName(), "M");
}

TEST(JxSavePoint, DetailsRollBackWithMaster)
{
    TMasterDetail md;
    md.Open();
    AddRow(*md.Master, {{"docID", 1}});
    AddRow(*md.Detail, {{"itemID", 1}, {"name", "x"}});
    md.Master->MergeDelta();
    md.Detail->MergeDelta();
    const auto point = CreateSavePoint(md.Master.get(), dtsoDetails);
    SetName(*md.Detail, 1, "y");
    AddRow(*md.Detail, {{"itemID", 2}, {"name", "z"}});
    // The master has no change of its own, so a roll-back that looked just at the master's log
    // would find nothing to do and leave the detail rows as they are.
    ASSERT_EQ(md.Master->GetDelta()->Count(), 0);

    RollbackToSavePoint(md.Master.get(), point);
    EXPECT_EQ(Texts(*md.Detail, "name"), (std::vector<QString>{"x"}));
    EXPECT_EQ(md.Detail->GetDelta()->Count(), 0);
}

TEST(JxSavePoint, LogNotFittingTheTable)
{
    // The point comes from a table with three fields and is applied to one with two. The same
    // error must come up whether or not the table's log has a change to compare with.
    struct TCase {
        const char *Name;
        bool TableHasChange; // the same RecID is in the table's log too
    };
    for (const TCase &c : {TCase{"change only in the save point", false}, TCase{"change in both", true}}) {
        SCOPED_TRACE(c.Name);
        auto wide = NewTable("Orders", {{"code", datString, 10}, {"q", datInteger}, {"extra", datInteger}});
        wide->Open();
        AddRow(*wide, {{"code", "A"}, {"q", 1}, {"extra", 2}});
        const auto point = CreateSavePoint(wide.get());
        auto narrow = NewTable("Orders", {{"code", datString, 10}, {"q", datInteger}});
        narrow->Open();
        // The first row of each new table gets the same RecID, so this insert matches the one in
        // the save point.
        if (c.TableHasChange)
            AddRow(*narrow, {{"code", "B"}, {"q", 1}});
        ExpectCode4([&] { RollbackToSavePoint(narrow.get(), point); },
                    QStringLiteral("Chybná změna v savepointu, nesouhlasí počet polí."));
    }
}
