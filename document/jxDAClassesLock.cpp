// Locks, the shared table events and the delete-after-cancel component.

#include "jxDAClassesPrivate.h"

#include <QSet>

#include <algorithm>

// Collects the table, its clone source and its clones by walking depth-first from ATable, which
// comes first in the result. The seen set ends the recursion, since a clone leads back to its
// source and the source to its clones. A null ATable gives an empty list.
std::vector<TDADataTable *> JxCloneFamily(TDADataTable *ATable)
{
    std::vector<TDADataTable *> family;
    QSet<TDADataTable *> seen;
    std::function<void(TDADataTable *)> visit = [&](TDADataTable *table) {
        if (!table || seen.contains(table))
            return;
        seen.insert(table);
        family.push_back(table);
        visit(table->CloneSource());
        for (TDADataTable *clone : table->GetClonedTables())
            visit(clone);
    };
    visit(ATable);
    return family;
}

// ---------------------------------------------------------------------------
// Locks

TJxDataTableLock::TJxDataTableLock(int AOptions) : FOptions(AOptions) {}

// Undoes Lock in the order the entries were added, a master ahead of the details it brings in.
// Each step has its own catch because an exception leaving a destructor would end the program, and
// because EnableControls must still run when repositioning fails.
TJxDataTableLock::~TJxDataTableLock()
{
    for (const TEntry &entry : FEntries) {
        TDADataTable *table = entry.Table.data();
        if (!table)
            continue;
        try {
            if (entry.RecNo > 0 && table->Active()) {
                const int count = table->RecordCount();
                // Rows may have gone while the lock was held, so the number is capped: a saved 8
                // with 5 rows left selects row 5.
                if (count > 0)
                    table->SetRecNo(std::min(entry.RecNo, count));
            }
        } catch (...) {
        }
        try {
            table->EnableControls();
        } catch (...) {
        }
    }
}

// A table gets one entry however often it is reached, so its single DisableControls is matched by
// the single EnableControls in the destructor. Details are visited even if the table was already
// present, which picks up any not yet locked.
void TJxDataTableLock::Lock(TDADataTable *ATable)
{
    if (!ATable)
        return;
    const bool present = std::any_of(FEntries.begin(), FEntries.end(),
                                     [ATable](const TEntry &entry) { return entry.Table.data() == ATable; });
    if (!present) {
        // -1 means there is no position to restore; the destructor only acts on numbers above 0.
        const int recNo = (FOptions & jxdlRestoreRecNo) && ATable->Active() ? ATable->RecNo() : -1;
        FEntries.push_back(TEntry{ATable, recNo});
        ATable->DisableControls();
    }
    for (TDADataTable *detail : ATable->GetDetailDataTables())
        Lock(detail);
}

// The controls stay disabled until the last copy of the returned pointer is released. The whole
// clone family shares one lock object, so a table reached by two routes is still disabled once.
std::shared_ptr<IjxDataTableLock> LockDataTable(TDADataTable *ATable, int AOptions)
{
    auto lock = std::make_shared<TJxDataTableLock>(AOptions);
    if (AOptions & jxdlCloneFamily) {
        for (TDADataTable *table : JxCloneFamily(ATable))
            lock->Lock(table);
    } else {
        lock->Lock(ATable);
    }
    return lock;
}

// ---------------------------------------------------------------------------
// Shared table events

TJxDataTableEventList::TJxDataTableEventList(const void *AOwner)
    : TJxEventList<TDADataTableNotifyEvent, TJxDataTableEventList>(AOwner)
{
}

TDADataTableNotifyEvent TJxDataTableEventList::GetDispatchEvent()
{
    return TDADataTableNotifyEvent(this, &TJxDataTableEventList::Execute);
}

void TJxDataTableEventList::Execute(TDADataTable *ATable)
{
    // The list may be gone once the loop ends; nothing touches it afterwards.
    ForEachHandler([ATable](const TDADataTableNotifyEvent &AHandler) {
        AHandler(ATable);
        return true;
    });
}

// ---------------------------------------------------------------------------
// Delete after cancel

TJxDeleteRecordAfterCancel::TJxDeleteRecordAfterCancel(TDADataTable *ADataTable, int ARecID)
    : QObject(ADataTable), FDataTable(ADataTable), FEventOwner(ADataTable), FRecID(ARecID)
{
    TDADataTableNotifyEvent &afterCancel = ADataTable->AfterCancel().Handler;
    // Attach gets the handler now in the slot and its result replaces it, so the slot must be
    // written back here just as after Detach in the destructor.
    afterCancel = TJxDataTableEventList::Attach(
        FEventOwner, afterCancel, TDADataTableNotifyEvent(this, &TJxDeleteRecordAfterCancel::DataTableAfterCancel));
    TDADataTableNotifyEvent &afterClose = ADataTable->AfterClose().Handler;
    afterClose = TJxDataTableEventList::Attach(
        FEventOwner, afterClose, TDADataTableNotifyEvent(this, &TJxDeleteRecordAfterCancel::DataTableAfterClose));
}

TJxDeleteRecordAfterCancel::~TJxDeleteRecordAfterCancel()
{
    if (TDADataTable *table = FDataTable.data()) {
        TDADataTableNotifyEvent &afterClose = table->AfterClose().Handler;
        afterClose = TJxDataTableEventList::Detach(
            FEventOwner, afterClose, TDADataTableNotifyEvent(this, &TJxDeleteRecordAfterCancel::DataTableAfterClose));
        TDADataTableNotifyEvent &afterCancel = table->AfterCancel().Handler;
        afterCancel = TJxDataTableEventList::Detach(
            FEventOwner, afterCancel,
            TDADataTableNotifyEvent(this, &TJxDeleteRecordAfterCancel::DataTableAfterCancel));
    } else {
        // The table is being destroyed (we are one of its children): the
        // event lists kept for it have nothing left to serve.
        TJxEventListBase::NotifyOwnerDestroyed(FEventOwner);
    }
}

// Works once: whether or not the row is deleted, the object destroys itself. An exception is held
// in a local until then, so a failed Delete cannot leave the component attached.
void TJxDeleteRecordAfterCancel::DataTableAfterCancel(TDADataTable *)
{
    TDADataTable *table = FDataTable.data();
    std::exception_ptr error;
    try {
        if (table && table->Active() && table->GetRowRecIDValue() == FRecID) {
            const IDADelta *delta = table->GetDelta();
            // A row with an entry in the delta is kept; only one without a recorded change is
            // removed, with logging off during the Delete.
            if (!delta || !delta->FindChange(FRecID)) {
                const TDALogChangesGuard noLog(*table, false);
                table->Delete();
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    delete this; // nothing of this object is used below
    if (error)
        std::rethrow_exception(error);
}

// Once the table closes there is no cancel left to wait for, so the object goes without touching
// the row, and its destructor detaches both handlers.
void TJxDeleteRecordAfterCancel::DataTableAfterClose(TDADataTable *)
{
    delete this;
}
