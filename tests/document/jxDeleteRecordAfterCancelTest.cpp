// The component that deletes a row when its edit is cancelled.

#include "jxDATestUtil.h"

#include <gtest/gtest.h>

using namespace jxdatest;

namespace {

// A table with rows 1 and 2 posted without logging; the current row is 2.
std::unique_ptr<TJxDAMemDataTable> Quiet()
{
    auto t = NewTable("T", {{"id", datInteger, 0, true}});
    t->Open();
    t->SetLogChanges(false);
    AddRow(*t, {{"id", 1}});
    AddRow(*t, {{"id", 2}});
    t->SetLogChanges(true);
    return t;
}

} // namespace

// Row 2 is the current row when its RecID goes to the component, so cancelling an edit there
// deletes it when the log holds no insert for it. With the insert logged, the row stays.
TEST(JxDeleteRecordAfterCancel, CancelDecidesByTheLog)
{
    struct TCase {
        const char *Name;
        bool InsertLogged;
        bool EarlierHandler;
        std::vector<int> RowsAfter;
    };
    const TCase cases[] = {
        {"posted without log", false, false, {1}},
        {"insert in the log", true, false, {1, 2}},
        {"earlier handler", false, true, {1}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Taken before the table exists and compared at the end while the table is still alive, so
        // an event list left behind by the component would show as a higher count.
        const int liveLists = TJxEventListBase::LiveListCount();
        auto t = NewTable("T", {{"id", datInteger, 0, true}});
        t->Open();
        t->SetLogChanges(false);
        AddRow(*t, {{"id", 1}});
        t->SetLogChanges(c.InsertLogged);
        AddRow(*t, {{"id", 2}});
        t->SetLogChanges(true);
        TTableHandler earlier;
        if (c.EarlierHandler)
            t->AfterCancel().Handler = earlier.Method();

        // The test never deletes the component: it frees itself after the cancel, and QPointer
        // then turns null.
        QPointer<TJxDeleteRecordAfterCancel> component = new TJxDeleteRecordAfterCancel(t.get(), t->GetRowRecIDValue());
        t->Edit();
        t->Cancel();
        EXPECT_EQ(Ints(*t, "id"), c.RowsAfter);
        EXPECT_TRUE(component.isNull());
        // Logging is on again by now, yet the deletion adds nothing: the count is 1 for the logged
        // insert and 0 otherwise.
        EXPECT_EQ(t->GetDelta()->Count(), c.InsertLogged ? 1 : 0);
        if (c.EarlierHandler) {
            EXPECT_EQ(earlier.Calls, 1);
            EXPECT_TRUE(t->AfterCancel().Handler == earlier.Method());
            // The cancel removed row 2, so this edit is on row 1. The second cancel must reach the
            // restored handler directly, taking its count from 1 to 2.
            t->Edit();
            t->Cancel();
            EXPECT_EQ(earlier.Calls, 2);
        }
        EXPECT_FALSE(t->AfterCancel().Handler.Assigned() && !c.EarlierHandler);
        EXPECT_FALSE(t->AfterClose().Handler.Assigned());
        EXPECT_EQ(TJxEventListBase::LiveListCount(), liveLists);
    }
}

TEST(JxDeleteRecordAfterCancel, CancelOfAnotherRowDeletesNothing)
{
    // The component is given the RecID of row 2 but the cancel happens on row 1. It deletes
    // neither row and still frees itself, so it serves a single cancel.
    auto t = Quiet();
    QPointer<TJxDeleteRecordAfterCancel> component = new TJxDeleteRecordAfterCancel(t.get(), t->GetRowRecIDValue());
    t->First();
    t->Edit();
    t->Cancel();
    EXPECT_EQ(Ints(*t, "id"), (std::vector<int>{1, 2}));
    EXPECT_TRUE(component.isNull());
}

TEST(JxDeleteRecordAfterCancel, CloseFreesWithoutDeleting)
{
    auto source = Quiet();
    TJxDAMemDataTable clone;
    clone.CloneCursor(source.get());
    // The clone has its own cursor, which must stand on row 2 before its RecID is read.
    clone.Last();
    TTableHandler closed;
    clone.AfterClose().Handler = closed.Method();
    QPointer<TJxDeleteRecordAfterCancel> component = new TJxDeleteRecordAfterCancel(&clone, clone.GetRowRecIDValue());
    clone.Close();
    EXPECT_TRUE(component.isNull());
    // The user's AfterClose handler is called once although the component was attached after it,
    // and it is back in place afterwards.
    EXPECT_EQ(closed.Calls, 1);
    EXPECT_TRUE(clone.AfterClose().Handler == closed.Method());
    EXPECT_EQ(Ints(*source, "id"), (std::vector<int>{1, 2}));
}

TEST(JxDeleteRecordAfterCancel, DestroyedWithItsTable)
{
    const int liveLists = TJxEventListBase::LiveListCount();
    auto t = Quiet();
    TTableHandler earlierCancel, earlierClose;
    t->AfterCancel().Handler = earlierCancel.Method();
    t->AfterClose().Handler = earlierClose.Method();
    QPointer<TJxDeleteRecordAfterCancel> component = new TJxDeleteRecordAfterCancel(t.get(), 2);
    // While attached, the component keeps event lists alive. Without this check the equal counts
    // at the end would prove nothing.
    EXPECT_GT(TJxEventListBase::LiveListCount(), liveLists);
    t.reset();
    EXPECT_TRUE(component.isNull());
    EXPECT_EQ(TJxEventListBase::LiveListCount(), liveLists);
}
