// Save points of a table's change log and the roll-back to them.

#include "jxDAClassesPrivate.h"

#include "jxUtils.h"

#include "RtlSysUtils.h"

#include <QSet>

#include <optional>

#include <exception>

namespace {

// Both raise helpers attach the save-point error code and the table, so a handler can tell these
// failures from others. This one takes a finished text, the one below puts the table's object name
// into its format.
[[noreturn]] void RaiseSavePointError(TDADataTable *ATable, const char16_t *AMessage)
{
    throw EDATableException(QString::fromUtf16(AMessage), jxdaeSavePoint, ATable);
}

[[noreturn]] void RaiseSavePointErrorFmt(TDADataTable *ATable, const char16_t *AFormat)
{
    throw EDATableException::CreateFmt(QStringView(AFormat), {ATable->objectName()}, jxdaeSavePoint, ATable);
}

// Values are compared pairwise by position, so lists of different length are never equal.
bool ValuesEqual(const std::vector<Value> &A, const std::vector<Value> &B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (!VarEquals(A[i], B[i]))
            return false;
    return true;
}

bool ChangesEqual(const TDADeltaChange &A, const TDADeltaChange &B)
{
    return A.RecID() == B.RecID() && A.ChangeType() == B.ChangeType() && A.Status() == B.Status() &&
           A.Message() == B.Message() && A.RefreshedByServer() == B.RefreshedByServer() &&
           ValuesEqual(A.OldValues(), B.OldValues()) && ValuesEqual(A.NewValues(), B.NewValues());
}

QStringList LoggedFieldNames(const IDADelta &ADelta)
{
    QStringList names;
    for (int i = 0; i < ADelta.LoggedFieldCount(); ++i)
        names.append(ADelta.LoggedFieldName(i));
    return names;
}

bool DeltasEqual(const IDADelta *A, const IDADelta *B)
{
    // Two null logs are equal, and a null one differs from a real one. That fits the save point,
    // which keeps no log at all when the table had no changes.
    if (A == B)
        return true;
    if (!A || !B || A->Count() != B->Count() ||
        A->LogicalName().compare(B->LogicalName(), Qt::CaseInsensitive) != 0 ||
        A->KeyFieldNames() != B->KeyFieldNames() || LoggedFieldNames(*A) != LoggedFieldNames(*B))
        return false;
    // Changes are compared by position, so the same changes made in another order count as
    // different.
    for (int i = 0; i < A->Count(); ++i)
        if (!ChangesEqual(*A->Changes(i), *B->Changes(i)))
            return false;
    return true;
}

// Adds a change of the target's kind and values to the table's log.
void AddChangeLike(IDADelta *ALog, const TDADeltaChange &ATarget)
{
    // Used after a write made with logging off: the entry then carries the target's old values,
    // not those the row happened to hold just before the write. The log owns the returned change.
    TDADeltaChange *change = ALog->Add(ATarget.RecID(), ATarget.ChangeType(), ATarget.Status(), ATarget.Message());
    change->SetOldValues(ATarget.OldValues());
    change->SetNewValues(ATarget.NewValues());
    change->SetRefreshedByServer(ATarget.RefreshedByServer());
}

// Writes the target's new values into the fields of the row being edited or
// inserted and posts it without logging; a failed post is cancelled.
void WriteAndPost(TDADataTable *ATable, const std::vector<TDAField *> &AFields, const TDADeltaChange &ATarget)
{
    // The caller has already called Edit or Insert and checked the value counts, so value i
    // belongs to field i. This guard is declared first and thus released last: when the edit guard
    // cancels a failed post, logging is still off.
    const TDALogChangesGuard noLog(*ATable, false);
    const TDAEditGuard edit(*ATable);
    for (size_t i = 0; i < AFields.size(); ++i)
        AFields[i]->SetValue(ATarget.NewValue(int(i)));
    ATable->Post();
}

// Deletes the current row with logging on and gives the change that the
// platform logs for it the target's values.
void DeleteLikeTarget(TDADataTable *ATable, IDADelta *ALog, const TDADeltaChange &ATarget)
{
    {
        // The inner block ends the forced logging right after the deletion, before the log entry
        // is adjusted by hand.
        const TDALogChangesGuard log(*ATable, true);
        ATable->Delete();
    }
    // The deletion may have left no entry for this row, in which case one is added from the
    // target. Otherwise the entry is turned into the target's deletion with its old and new
    // values.
    TDADeltaChange *change = ALog->FindChange(ATarget.RecID());
    if (!change) {
        AddChangeLike(ALog, ATarget);
        return;
    }
    change->SetChangeType(ctDelete);
    change->SetOldValues(ATarget.OldValues());
    change->SetNewValues(ATarget.NewValues());
}

void CheckValueCounts(TDADataTable *ATable, const TDADeltaChange &ATarget, size_t AOldCount, size_t ANewCount)
{
    if (size_t(ATarget.OldValueCount()) != AOldCount || size_t(ATarget.NewValueCount()) != ANewCount)
        RaiseSavePointError(ATable, u"Chybná změna v savepointu, nesouhlasí počet polí.");
}

// Brings one change of the table's log to the target's state.
void RollbackChange(TDADataTable *ATable, IDADelta *ALog, TDADeltaChange *ACurrent, const TDADeltaChange &ATarget,
                    const std::vector<TDAField *> &AFields)
{
    // The target must fit both the current change and the list of logged fields, since the code
    // below uses one index for all of them.
    CheckValueCounts(ATable, ATarget, size_t(ACurrent->OldValueCount()), size_t(ACurrent->NewValueCount()));
    CheckValueCounts(ATable, ATarget, AFields.size(), AFields.size());
    const TDAChangeType current = ACurrent->ChangeType();
    const TDAChangeType target = ATarget.ChangeType();
    // For an update or a deletion the old values are the state both changes start from. If they
    // differ, the base of the row has changed since the save point, and the roll-back is refused
    // rather than mixing two states.
    if ((current == ctUpdate || current == ctDelete) && !ValuesEqual(ACurrent->OldValues(), ATarget.OldValues()))
        RaiseSavePointError(ATable, u"Chybná změna v savepointu, došlo ke změně výchozích hodnot.");
    const int recId = ATarget.RecID();

    // A row updated before the save point and deleted after it. Cancelling the deletion brings
    // back the original row, then the saved update is applied: with 10 changed to 12 before the
    // save point, the row returns with 10, gets 12, and the log gains an entry with old 10 and new
    // 12.
    if (current == ctDelete && target == ctUpdate) {
        ATable->CancelUpdateChange(ACurrent);
        JxLocateRecID(ATable, recId);
        TDAEventHandlersGuard noHandlers(*ATable);
        ATable->Edit();
        WriteAndPost(ATable, AFields, ATarget);
        AddChangeLike(ALog, ATarget);
        return;
    }
    // The save point holds a deletion, but the row is there again with an update, so it is deleted
    // once more.
    if (current == ctUpdate && target == ctDelete) {
        JxLocateRecID(ATable, recId);
        TDAEventHandlersGuard noHandlers(*ATable);
        DeleteLikeTarget(ATable, ALog, ATarget);
        return;
    }
    // Every other difference in kind, such as an insert against an update, has no defined way back
    // and raises an error.
    if (current != target)
        RaiseSavePointError(ATable, u"Chybná změna v savepointu, došlo ke změně typu změny.");
    // The row is gone in both states, so the table needs no work; the new values are only
    // verified.
    if (current == ctDelete) {
        if (!ValuesEqual(ACurrent->NewValues(), ATarget.NewValues()))
            RaiseSavePointError(ATable, u"Chybná změna v savepointu, došlo ke změně neměnných hodnot.");
        return;
    }
    // two inserts or two updates: the row takes the target's new values
    JxLocateRecID(ATable, recId);
    TDAEventHandlersGuard noHandlers(*ATable);
    // Filled at the first differing value, so a row that already matches is neither edited nor
    // posted. With {5, "A"} now and {5, "B"} saved, the first field is skipped and the second
    // opens the edit and writes "B".
    std::optional<TDALogChangesGuard> noLog;
    for (int i = 0; size_t(i) < AFields.size() && i < ATarget.NewValueCount(); ++i) {
        if (VarEquals(ACurrent->NewValue(i), ATarget.NewValue(i)))
            continue;
        if (!noLog) {
            noLog.emplace(*ATable, false);
            ATable->Edit();
        }
        AFields[size_t(i)]->SetValue(ATarget.NewValue(i));
        // Logging is off during this edit, so the existing entry is brought in line by hand, value
        // by value.
        ACurrent->SetNewValue(i, ATarget.NewValue(i));
        ACurrent->SetOldValue(i, ATarget.OldValue(i));
    }
    if (noLog) {
        const TDAEditGuard edit(*ATable);
        ATable->Post();
    }
}

// Re-creates a change of the target that the table's log no longer holds.
void RedoChange(TDADataTable *ATable, IDADelta *ALog, const TDADeltaChange &ATarget,
                const std::vector<TDAField *> &AFields)
{
    // A redone change has no current entry to compare with, so its counts are checked against the
    // logged fields alone.
    CheckValueCounts(ATable, ATarget, AFields.size(), AFields.size());
    switch (ATarget.ChangeType()) {
    case ctInsert:
        // The new row must get the RecID it had at the save point, since changes are found by that
        // number. This overwrites the table's counter, which RollbackToSavePoint puts back
        // afterwards.
        ATable->SetCurrentRecIdValue(ATarget.RecID());
        ATable->Insert();
        WriteAndPost(ATable, AFields, ATarget);
        AddChangeLike(ALog, ATarget);
        break;
    case ctUpdate:
        JxLocateRecID(ATable, ATarget.RecID());
        ATable->Edit();
        WriteAndPost(ATable, AFields, ATarget);
        AddChangeLike(ALog, ATarget);
        break;
    case ctDelete:
        // The row exists again because its deletion is no longer in the log; it is located and
        // deleted anew.
        JxLocateRecID(ATable, ATarget.RecID());
        DeleteLikeTarget(ATable, ALog, ATarget);
        break;
    }
}

// Switches the table to a plain, unfiltered view of all its rows for the
// roll-back and puts everything back at the end, also after a failure.
class TRollbackScope {
public:
    explicit TRollbackScope(TDADataTable *ATable) : FTable(ATable) {}
    // Separate from the constructor so that a failure halfway still restores the table: the object
    // is fully constructed by then, so its destructor runs, which it would not after a throw from
    // the constructor.
    void Prepare()
    {
        FFiltered = FTable->Filtered();
        FMasterSource = FTable->MasterSource();
        // Set once the old state is saved and before the first change, so the destructor never
        // restores values that were not read.
        FPrepared = true;
        FTable->SetFiltered(false);
        FTable->SetMasterSource(nullptr);
        FTable->DisableUserEventHandlers();
        FHandlersDisabled = true;
    }
    ~TRollbackScope()
    {
        if (!FPrepared)
            return;
        // Each step has its own try block, so a failure in one does not stop the next, and no
        // exception leaves the destructor, which would end the program. The user handlers come
        // back last and so do not see the filter and master source being restored.
        try {
            if (FTable->MasterSource() != FMasterSource.data())
                FTable->SetMasterSource(FMasterSource.data());
        } catch (...) {
        }
        try {
            FTable->SetFiltered(FFiltered);
        } catch (...) {
        }
        if (FHandlersDisabled)
            FTable->EnableUserEventHandlers();
    }
    TRollbackScope(const TRollbackScope &) = delete;
    TRollbackScope &operator=(const TRollbackScope &) = delete;

private:
    TDADataTable *FTable;
    bool FPrepared = false;
    bool FFiltered = false;
    // Turns null by itself if the data source is destroyed during the roll-back, so the destructor
    // does not set a dangling pointer.
    QPointer<TDADataSource> FMasterSource;
    bool FHandlersDisabled = false;
};

} // namespace

// ---------------------------------------------------------------------------
// TJxDADataTableSavePoint

TJxDADataTableSavePoint::TJxDADataTableSavePoint(TDADataTable *ADataTable, TDADataTableSavePointOptions AOptions)
{
    // Only an active table that logs its changes can have a save point, since the save point
    // consists of nothing but a copy of the log.
    if (!ADataTable->Active())
        RaiseSavePointErrorFmt(ADataTable, u"Datová tabulka \"%s\" není aktivní. Nelze vytvořit savepoint");
    if (!ADataTable->LogChanges())
        RaiseSavePointErrorFmt(ADataTable, u"Datová tabulka \"%s\" nezaznamenává změny. Nelze vytvořit savepoint.");
    FLogicalName = ADataTable->LogicalName();
    const IDADelta *log = ADataTable->GetDelta();
    // An empty log is stored as null, which the roll-back reads as "no changes wanted". Otherwise
    // the log is copied, so later edits of the table do not alter the save point.
    if (log && log->Count() > 0) {
        FDelta = NewDelta(FLogicalName);
        FDelta->Assign(*log);
    }
    // The options are passed on, so details of details are included as well.
    if (AOptions.testFlag(dtsoDetails))
        for (TDADataTable *detail : ADataTable->GetDetailDataTables())
            FDetails.push_back(::CreateSavePoint(detail, AOptions));
}

bool TJxDADataTableSavePoint::IsEqual(const std::shared_ptr<IDADataTableSavePoint> &AOther) const
{
    const auto *other = dynamic_cast<const TJxDADataTableSavePoint *>(AOther.get());
    if (!other || other->FLogicalName.compare(FLogicalName, Qt::CaseInsensitive) != 0)
        return false;
    if (!DeltasEqual(FDelta.get(), other->FDelta.get()) || FDetails.size() != other->FDetails.size())
        return false;
    // Details are matched by logical name and not by position, so their order does not matter.
    for (const auto &detail : FDetails) {
        const bool matched =
            std::any_of(other->FDetails.begin(), other->FDetails.end(), [&](const auto &candidate) {
                return candidate->GetLogicalName().compare(detail->GetLogicalName(), Qt::CaseInsensitive) == 0 &&
                       detail->IsEqual(candidate);
            });
        if (!matched)
            return false;
    }
    return true;
}

std::shared_ptr<IDADataTableSavePoint> CreateSavePoint(TDADataTable *ATable, TDADataTableSavePointOptions AOptions)
{
    return std::make_shared<TJxDADataTableSavePoint>(ATable, AOptions);
}

// ---------------------------------------------------------------------------
// Roll-back

void RollbackToSavePoint(TDADataTable *ATable, const std::shared_ptr<IDADataTableSavePoint> &ASavePoint)
{
    const auto *savePoint = dynamic_cast<const TJxDADataTableSavePoint *>(ASavePoint.get());
    // A null save point, one of another class and one of another table are refused here, before
    // the table is touched.
    if (!savePoint || savePoint->GetLogicalName().compare(ATable->LogicalName(), Qt::CaseInsensitive) != 0)
        RaiseSavePointErrorFmt(ATable, u"Neplatný savepoint. Tabulku \"%s\" nelze vrátit do zadaného okamžiku.");
    if (!ATable->Active())
        throw EDatabaseError(JxDAMessages::DatasetClosed());

    // Taken before the scope and so released after it: the filter and master source are restored
    // while the clone family is still locked.
    const std::shared_ptr<IjxDataTableLock> lock = LockDataTable(ATable, jxdlCloneFamily | jxdlRestoreRecNo);
    TRollbackScope scope(ATable);
    scope.Prepare();

    IDADelta *log = ATable->GetDelta();
    // Without a saved log the target stays empty, and the walk below cancels every logged change
    // it still finds.
    const std::shared_ptr<IDADelta> target = NewDelta();
    if (savePoint->Delta())
        target->Assign(*savePoint->Delta());

    if (target->Count() > 0 || log->Count() > 0) {
        // Built in the order of the logged fields, so that index i means the same field here and
        // in the old and new values of each change.
        std::vector<TDAField *> fields;
        for (int i = 0; i < log->LoggedFieldCount(); ++i)
            fields.push_back(ATable->FieldByName(log->LoggedFieldName(i)));

        // newest to oldest; the walk looks each change up again, since undoing
        // one may reorder the log
        std::vector<int> recIds;
        for (int i = 0; i < log->Count(); ++i)
            recIds.push_back(log->Changes(i)->RecID());
        QSet<int> handled;
        for (auto it = recIds.rbegin(); it != recIds.rend(); ++it) {
            TDADeltaChange *current = log->FindChange(*it);
            if (!current)
                continue;
            const TDADeltaChange *wanted = target->FindChange(*it);
            // The row was first changed after the save point, so its whole change is undone.
            if (!wanted) {
                ATable->CancelUpdateChange(current);
                continue;
            }
            // Marks the RecID as dealt with; the second pass redoes only the target's changes that
            // are not in this set.
            handled.insert(*it);
            RollbackChange(ATable, log, current, *wanted, fields);
        }

        // the target's changes that the log no longer has, oldest first
        const int nextRecId = ATable->GetCurrentRecIdValue();
        std::exception_ptr error;
        try {
            TDAEventHandlersGuard noHandlers(*ATable);
            for (int i = 0; i < target->Count(); ++i) {
                const TDADeltaChange *wanted = target->Changes(i);
                if (!handled.contains(wanted->RecID()))
                    RedoChange(ATable, log, *wanted, fields);
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (ATable->GetCurrentRecIdValue() != nextRecId && nextRecId > 0)
            ATable->SetCurrentRecIdValue(nextRecId);
        if (error)
            std::rethrow_exception(error);
    }

    // Detail tables are brought back even when this table's log had nothing
    // to undo: their changes do not show in it.
    for (TDADataTable *detail : ATable->GetDetailDataTables()) {
        // A detail takes the first saved point with its logical name. One without a match is left
        // as it is, which holds for all details when the save point was made without them.
        for (const auto &detailPoint : savePoint->Details())
            if (detailPoint->GetLogicalName().compare(detail->LogicalName(), Qt::CaseInsensitive) == 0) {
                // Each detail repeats the whole procedure with its own lock and scope, down
                // through its own details.
                RollbackToSavePoint(detail, detailPoint);
                break;
            }
    }
}
