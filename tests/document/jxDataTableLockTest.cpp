// Locks: controls disabled while the reference lives, record numbers put back
// on release, a release that never fails.

#include "jxDATestUtil.h"

#include <gtest/gtest.h>

using namespace jxdatest;

namespace {

// A master with six rows (docID 1..6) on record 5, and its detail.
struct TLockFixture : TMasterDetail {
    TLockFixture()
    {
        Open();
        for (int id = 1; id <= 6; ++id)
            AddRow(*Master, {{"docID", id}});
        // Appending leaves the cursor on record 6. Record 5 is neither the first nor the last, so
        // a restored position cannot be mistaken for the result of First or of the last append.
        Master->SetRecNo(5);
    }
};

} // namespace

TEST(JxDataTableLock, OptionsDecideWhatIsLockedAndRestored)
{
    struct TCase {
        const char *Name;
        int Options;
        int RecNoAfter;
        bool CloneLocked;
    };
    // First moves the master from record 5 to 1 inside the lock, so 5 afterwards means restored
    // and 1 means left alone. The detail is locked in every case, the clone only when the clone
    // family is asked for.
    const TCase cases[] = {
        {"nothing restored", 0, 1, false},
        {"clone family", jxdlCloneFamily, 1, true},
        {"record numbers", jxdlRestoreRecNo, 5, false},
        {"both", jxdlCloneFamily | jxdlRestoreRecNo, 5, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TLockFixture f;
        TJxDAMemDataTable clone;
        clone.CloneCursor(f.Master.get());
        {
            // The lock lasts as long as this reference, so the end of the block releases it and
            // the checks after it see the final state.
            auto lock = LockDataTable(f.Master.get(), c.Options);
            EXPECT_TRUE(f.Master->ControlsDisabled());
            EXPECT_TRUE(f.Detail->ControlsDisabled());
            EXPECT_EQ(clone.ControlsDisabled(), c.CloneLocked);
            f.Master->First();
        }
        EXPECT_EQ(f.Master->RecNo(), c.RecNoAfter);
        EXPECT_FALSE(f.Master->ControlsDisabled());
        EXPECT_FALSE(f.Detail->ControlsDisabled());
        EXPECT_FALSE(clone.ControlsDisabled());
    }
}

TEST(JxDataTableLock, TableReachedTwiceIsLockedOnce)
{
    TLockFixture f;
    TJxDAMemDataTable clone;
    clone.CloneCursor(f.Master.get());
    // This outer disable must survive the lock. The master is passed in three times, yet release
    // has to undo only the lock's own share: one too many would enable it early, one too few would
    // leave it disabled after EnableControls.
    f.Master->DisableControls(); // held by someone else
    {
        TJxDataTableLock lock(jxdlRestoreRecNo);
        lock.Lock(f.Master.get());
        lock.Lock(f.Master.get());
        lock.Lock(f.Detail.get());
        // the clone family lists the master from the clone and from itself
        for (TDADataTable *table : {static_cast<TDADataTable *>(&clone), static_cast<TDADataTable *>(f.Master.get())})
            lock.Lock(table);
    }
    EXPECT_TRUE(f.Master->ControlsDisabled());
    f.Master->EnableControls();
    EXPECT_FALSE(f.Master->ControlsDisabled());
    EXPECT_FALSE(f.Detail->ControlsDisabled());
    EXPECT_FALSE(clone.ControlsDisabled());
}

TEST(JxDataTableLock, ReleaseAfterRowsShrank)
{
    TLockFixture f;
    {
        auto lock = LockDataTable(f.Master.get(), jxdlRestoreRecNo);
        f.Master->First();
        for (int i = 0; i < 3; ++i)
            f.Master->Delete();
        EXPECT_EQ(f.Master->RecordCount(), 3);
    }
    // Three of six rows are gone, so record 5 no longer exists and the release settles on the last
    // one, 3.
    EXPECT_EQ(f.Master->RecNo(), 3);
    EXPECT_FALSE(f.Master->ControlsDisabled());
}

TEST(JxDataTableLock, ReleaseSkipsClosedAndDestroyedTablesAndNeverThrows)
{
    TLockFixture f;
    auto other = NewTable("O", {{"id", datInteger}, {"name", datString, 10}});
    other->FieldByName("name")->SetRequired(true);
    other->Open();
    AddRow(*other, {{"id", 1}, {"name", "a"}});
    AddRow(*other, {{"id", 2}, {"name", "b"}});
    {
        auto lock = LockDataTable(f.Master.get(), jxdlRestoreRecNo);
        // A separate lock lets the test release this table alone, while the other one still holds
        // the closed master and the destroyed detail until the block ends.
        auto otherLock = LockDataTable(other.get(), jxdlRestoreRecNo);
        f.Detail.reset();  // destroyed while locked
        f.Master->Close(); // closed while locked
        // a pending edit that cannot be posted when the position comes back
        other->First();
        other->Edit();
        other->FieldByName("name")->Clear();
        // The lock noted record 2, and going back there means leaving row 1 with its required name
        // empty. That post fails, so the release must swallow the error, enable the controls and
        // leave the edit pending.
        EXPECT_NO_THROW(otherLock.reset());
    }
    EXPECT_FALSE(f.Master->ControlsDisabled());
    EXPECT_FALSE(other->ControlsDisabled());
    EXPECT_EQ(other->State(), dsEdit);
    other->Cancel();
}
