// Editing side of the in-memory table: reading and writing cells, the edit
// buffer, calculated fields, post/delete with the change log, undo, batches.

#include "uDATablePrivate.h"

#include <algorithm>
#include <climits>

namespace {

// Implements cell access, the edit, insert, post, cancel and delete cycle, undo of logged changes,
// and bulk loading over a row store that several tables can share. WriteCell collects values in an
// edit buffer while the table is in edit or insert state, and InternalPost moves or copies them
// into the store's columns. Reads choose between buffer, stored row and calculated values by the
// table's state, unless a read override names another row. Changes to a row follow one order: note
// the cursor positions, update log, indexes and cells, then call Propagate. A batch writes
// directly into new slots at the end of the store, and these become live rows only at Commit.
const TDADataEventInfo kReset{TDADataEventInfo::chReset, -1, -1, nullptr};

} // namespace

// ---------------------------------------------------------------------------
// Cells

TDATablePrivate::ReadTarget TDATablePrivate::CurrentTarget() const
{
    // An override wins over the dataset state, so a TDARowReadGuard taken during an edit reads the
    // stored row and not the edit buffer.
    if (ReadOverride)
        return {ReadSlot, ReadEdit};
    if (State == dsEdit)
        return {CurSlot, true};
    // A new record has no slot yet. With -1, ReadCell returns null for the columns that have not
    // been assigned.
    if (State == dsInsert)
        return {-1, true};
    return {CurSlot, false};
}

Value TDATablePrivate::ReadCell(const TDAField *field) const
{
    if (State == dsInactive || !Store)
        return Value::Null();
    const TDAFieldKind kind = field->FieldKind();
    const ReadTarget t = CurrentTarget();
    if (kind == fkCalculated)
        return ReadCalc(field, t);
    const int col = field->m_column;
    if (kind != fkData || col < 0)
        return Value::Null();
    // Only assigned columns come from the buffer. The others fall through to the stored row, which
    // is why Edit can start with an empty buffer instead of a copy of the row.
    if (t.Edit && Assigned[size_t(col)])
        return EditBuf[size_t(col)];
    if (t.Slot < 0)
        return Value::Null();
    return Store->Columns[size_t(col)]->Get(t.Slot);
}

// Tries the sources in a fixed order: the vector a running handler is filling, the edit row's
// values, then a per-slot cache that is recomputed when stale.
Value TDATablePrivate::ReadCalc(const TDAField *field, const ReadTarget &t) const
{
    const int idx = field->m_calcIndex;
    if (idx < 0)
        return Value::Null();
    // While the calculation handler runs, reading a calculated field returns what has been written
    // so far instead of starting a nested calculation.
    if (CalcTarget)
        return (*CalcTarget)[size_t(idx)];
    auto *self = const_cast<TDATablePrivate *>(this);
    if (t.Edit) {
        if (!EditCalcValid)
            self->ComputeEditCalc();
        // ComputeEditCalc raises the valid flag before the vector is sized, so the flag alone does
        // not prove that idx is in range.
        return size_t(idx) < EditCalc.size() ? EditCalc[size_t(idx)] : Value::Null();
    }
    if (t.Slot < 0)
        return Value::Null();
    if (self->CalcCache.size() < Store->RecIds.size())
        self->CalcCache.resize(Store->RecIds.size());
    // The cache stamp is the row version plus one: a row at version 0 is cached with stamp 1, so
    // an entry stamped 0 does not pass for a cached row.
    const uint32_t ver = Store->Versions[size_t(t.Slot)] + 1;
    {
        // This reference is confined to its own block because the cache may be resized further
        // down, which would leave it dangling.
        const TDACalcEntry &e = CalcCache[size_t(t.Slot)];
        if (e.Version == ver && e.Epoch == Epoch && size_t(idx) < e.Values.size())
            return e.Values[size_t(idx)];
    }
    // Calculated into a local vector, since the handler may read other rows and so grow CalcCache
    // while it runs. For the same reason the size is checked again before the entry is taken.
    std::vector<Value> values;
    ComputeCalc(t.Slot, values, false);
    if (self->CalcCache.size() < Store->RecIds.size())
        self->CalcCache.resize(Store->RecIds.size());
    TDACalcEntry &e = self->CalcCache[size_t(t.Slot)];
    e.Values = std::move(values);
    // The stamp was read before the handler ran. If the row's version moved on meanwhile, the
    // entry counts as stale at the next read.
    e.Version = ver;
    e.Epoch = Epoch;
    return e.Values[size_t(idx)];
}

// Starts with one null per calculated field, then runs DoCalcFields with out as CalcTarget.
// WriteCell puts the handler's results there, so fields the handler leaves alone stay null.
void TDATablePrivate::ComputeCalc(int slot, std::vector<Value> &out, bool edit) const
{
    auto *self = const_cast<TDATablePrivate *>(this);
    out.assign(CalcFields.size(), Value::Null());
    if (CalcFields.empty())
        return;
    const TReadScope at(*self, slot, edit, dsCalcFields);
    self->CalcTarget = &out;
    q->DoCalcFields();
}

void TDATablePrivate::ComputeEditCalc()
{
    EditCalcValid = true; // set first: the handler may read calculated fields
    ComputeCalc(State == dsInsert ? -1 : CurSlot, EditCalc, true);
}

// Where a value goes depends on the state: a calculation handler may write calculated fields only,
// a filter nothing, and edit or insert write to the buffer. In other states the write raises.
void TDATablePrivate::WriteCell(TDAField *field, const Value &v)
{
    if (State == dsInactive || !Store)
        throw EDatabaseError(DAMessages::DatasetClosed());
    const TDAFieldKind kind = field->FieldKind();
    if (State == dsCalcFields || State == dsFilter) {
        if (kind == fkCalculated && CalcTarget && State == dsCalcFields && field->m_calcIndex >= 0) {
            (*CalcTarget)[size_t(field->m_calcIndex)] = ConvertToDataType(v, field->DataType());
            return;
        }
        throw EDatabaseError(DAMessages::FieldCannotBeModified(field->Name()));
    }
    if (State != dsEdit && State != dsInsert)
        throw EDatabaseError(DAMessages::NotEditing());
    if (kind == fkCalculated) {
        // The calculation runs first so that EditCalc has its full size and a later read does not
        // recompute it over this value. The value lasts until the next write to a data field,
        // which recalculates the whole vector. ModifiedFlag is left alone here.
        if (!EditCalcValid)
            ComputeEditCalc();
        if (field->m_calcIndex >= 0 && size_t(field->m_calcIndex) < EditCalc.size())
            EditCalc[size_t(field->m_calcIndex)] = ConvertToDataType(v, field->DataType());
        return;
    }
    if (kind != fkData || field->m_column < 0)
        return; // lookup and aggregate fields take nothing
    const size_t col = size_t(field->m_column);
    const TDADataType type = field->DataType();
    const int size = field->Size();
    // Skips conversion when the kind matches and a string is within its size; a size of 0 or less
    // sets no limit. With size 10, a 12-character string goes through FittedValue instead.
    if (v.kind() == ValueKindOfDataType(type) &&
        (v.kind() != Value::Kind::String || size <= 0 || v.RawString().size() <= size))
        EditBuf[col] = v; // of the field's kind already, and fits
    else
        EditBuf[col] = FittedValue(v, type, size);
    // AssignedList holds each column once, however often it is written, so that resetting and
    // posting walk the touched columns only.
    if (!Assigned[col]) {
        Assigned[col] = 1;
        AssignedList.push_back(int(col));
    }
    // Set before the handlers run. It makes CheckBrowseMode post the record instead of cancelling
    // it.
    ModifiedFlag = true;
    // Recalculated before OnChange and the field event, so listeners see calculated values that
    // match the new cell.
    if (!CalcFields.empty())
        ComputeEditCalc();
    if (field->OnChange.Assigned())
        field->OnChange(field);
    TDADataEventInfo info;
    info.Field = field;
    q->DataEvent(deFieldChange, info);
}

// Converts first and measures afterwards, since the conversion itself may produce the string. With
// size 4, "abcdef" becomes "abcd" for a sized string type; other string types keep their full
// length.
Value TDATablePrivate::FittedValue(const Value &v, TDADataType type, int size)
{
    Value cv = ConvertToDataType(v, type);
    if (size > 0 && cv.kind() == Value::Kind::String && cv.RawString().size() > size && IsSizedStringType(type))
        cv = Value(cv.RawString().left(size));
    return cv;
}

// Returns the buffer to the state with nothing assigned. It also sets InsertBefore to -1, so a
// caller that needs an insert position must set it after this call.
void TDATablePrivate::ResetEditBuffer()
{
    const size_t n = Store ? Store->Columns.size() : 0;
    // The vectors are rebuilt only when the number of columns differs; otherwise clearing costs no
    // more than the columns that were assigned.
    if (EditBuf.size() != n || Assigned.size() != n) {
        EditBuf.assign(n, Value::Null());
        Assigned.assign(n, 0);
    } else {
        for (int c : AssignedList) {
            EditBuf[size_t(c)] = Value::Null();
            Assigned[size_t(c)] = 0;
        }
    }
    AssignedList.clear();
    EditCalc.clear();
    EditCalcValid = false;
    ModifiedFlag = false;
    InsertBefore = -1;
}

// InternalPost uses this to tell real changes from assignments that repeat the stored value.
bool TDATablePrivate::SameCell(int slot, int column, const Value &v) const
{
    return Store->Columns[size_t(column)]->CompareCellValue(slot, v, false) == 0;
}

// ---------------------------------------------------------------------------
// Edit, insert, post, cancel, delete

void TDADataTable::Edit()
{
    d->CheckActive();
    // A call during an edit or insert does nothing, so the pending values are kept.
    if (Editing())
        return;
    if (d->CurSlot < 0)
        throw EDatabaseError(DAMessages::DatasetEmpty());
    if (!CanModify())
        throw EDatabaseError(DAMessages::ReadOnlyDataset());
    // The before-handlers run while the table is still browsing. If one raises, neither state nor
    // buffer has been touched.
    CallEvent(d->EvBeforeEdit);
    d->NotifyRules(&TDADataTableRules::BeforeEdit);
    // Must come before the switch to dsEdit, or values left in the buffer would show as edits of
    // this row.
    d->ResetEditBuffer();
    d->State = dsEdit;
    DataEvent(deUpdateState);
    CallEvent(d->EvAfterEdit);
    d->NotifyRules(&TDADataTableRules::AfterEdit);
}

void TDADataTable::Insert()
{
    d->StartInsert(false);
}

void TDADataTable::Append()
{
    d->StartInsert(true);
}

void TDATablePrivate::StartInsert(bool append)
{
    CheckActive();
    // A pending edit is posted or cancelled first, and an exception from that post stops the
    // insert.
    q->CheckBrowseMode();
    if (!q->CanModify())
        throw EDatabaseError(DAMessages::ReadOnlyDataset());
    q->CallEvent(EvBeforeInsert);
    NotifyRules(&TDADataTableRules::BeforeInsert);
    // Taken after the BeforeInsert handlers, which may move the cursor, and stored only after
    // ResetEditBuffer, which would wipe it. -1 places the row at the end.
    const int before = append ? -1 : CurSlot;
    ResetEditBuffer();
    InsertBefore = before;
    State = dsInsert;
    {
        // A default that cannot be converted or a raising OnNewRecord handler must not leave the
        // table half in insert mode, so the buffer is emptied and browsing resumes.
        const TScopeFailure drop([&] {
            ResetEditBuffer();
            State = dsBrowse;
        });
        q->DoNewRecord();
    }
    // Defaults, link values and whatever OnNewRecord wrote do not count as user input. A new
    // record left untouched is therefore cancelled, not posted, when the table leaves it.
    ModifiedFlag = false;
    q->DataEvent(deUpdateState);
    NotifyDetails();
    q->CallEvent(EvAfterInsert);
    NotifyRules(&TDADataTableRules::AfterInsert);
}

// Fills the buffer directly instead of through WriteCell, so defaults and link values fire no
// OnChange and no field event.
void TDADataTable::DoNewRecord()
{
    // defaults (invariant text), then the link values, then OnNewRecord
    for (TDAField *f : d->Fields) {
        if (f->DefaultValue().isEmpty() || f->FieldKind() != fkData || f->m_column < 0)
            continue;
        d->EditBuf[size_t(f->m_column)] =
            TDATablePrivate::FittedValue(ConvertInvariantText(f->DefaultValue(), f->DataType()), f->DataType(), f->Size());
        if (!d->Assigned[size_t(f->m_column)]) {
            d->Assigned[size_t(f->m_column)] = 1;
            d->AssignedList.push_back(f->m_column);
        }
    }
    // Runs after the defaults, so the master's key replaces a default on the same column.
    // MasterKey and DetailColumns correspond by position.
    if (d->HasLink && d->MasterKeyValid) {
        for (size_t i = 0; i < d->DetailColumns.size(); ++i) {
            const int c = d->DetailColumns[i];
            d->EditBuf[size_t(c)] = d->MasterKey[i];
            if (!d->Assigned[size_t(c)]) {
                d->Assigned[size_t(c)] = 1;
                d->AssignedList.push_back(c);
            }
        }
    }
    // The handlers come last and can therefore override both defaults and link values.
    CallEvent(d->EvOnNewRecord);
    d->NotifyRules(&TDADataTableRules::OnNewRecord);
}

void TDADataTable::CheckBrowseMode()
{
    d->CheckActive();
    if (!Editing())
        return;
    // Sent before ModifiedFlag is tested: a listener that writes a value in response turns the
    // cancel below into a post.
    DataEvent(deCheckBrowseMode);
    if (d->ModifiedFlag)
        Post();
    else
        Cancel();
}

// Asks listeners to write their pending values without posting. Unlike Post, it raises when no
// edit is open.
void TDADataTable::UpdateRecord()
{
    if (!Editing())
        throw EDatabaseError(DAMessages::NotEditing());
    DataEvent(deUpdateRecord);
}

void TDADataTable::Post()
{
    d->CheckActive();
    if (!Editing())
        return;
    // Listeners get to write into the buffer before the key and required checks look at it.
    DataEvent(deUpdateRecord);
    DoBeforePost();
    // Checked after the BeforePost handlers, which may still supply a missing value. ReadCell sees
    // the buffer over the stored row, so an untouched required column passes on its stored value.
    // A failure leaves the table in its edit state with the buffer intact.
    for (TDAField *f : d->Fields)
        if (f->Required() && f->FieldKind() == fkData && d->ReadCell(f).IsNull())
            throw EDatabaseError(DAMessages::FieldRequired(f->Name()));
    d->InternalPost();
    CallEvent(d->EvAfterPost);
    d->NotifyRules(&TDADataTableRules::AfterPost);
}

void TDADataTable::DoBeforePost()
{
    if (d->DetectPK)
        CheckPrimaryKeyDuplicates();
    CallEvent(d->EvBeforePost);
    d->NotifyRules(&TDADataTableRules::BeforePost);
}

// Looks up the pending key values among the rows and raises if a row other than the edited one has
// them. Without primary key data fields there is nothing to check.
void TDADataTable::CheckPrimaryKeyDuplicates()
{
    QList<TDAField *> keys;
    std::vector<Value> values;
    for (TDAField *f : d->Fields)
        if (f->InPrimaryKey() && f->FieldKind() == fkData) {
            keys.append(f);
            values.push_back(d->ReadCell(f));
        }
    if (keys.isEmpty())
        return;
    // An edited row may find itself under its unchanged key, so its own ID is exempt. Editing
    // record 7, a result of just 7 passes, while 7 and 12 raises because of 12. An insert has no
    // ID yet and uses 0.
    const int own = d->State == dsEdit && d->CurSlot >= 0 ? d->Store->RecIds[size_t(d->CurSlot)] : 0;
    for (int recId : FindRecIDs(keys, values, rsAllRows))
        if (recId != own)
            throw EDAException(DAMessages::PrimaryKeyViolation());
}

// Moves the buffer into a new slot for an insert, or applies just the cells that differ for an
// edit.
void TDATablePrivate::InternalPost()
{
    TDARowStore &st = *Store;
    // An open batch counts on its rows being the last slots of the store, so no other row may be
    // allocated until it ends.
    if (st.BatchOpen)
        throw EDatabaseError(QStringLiteral("Cannot post while a batch is open on the table"));
    if (State == dsInsert) {
        // The ID is held in 64 bits so that the step past INT32_MAX can be detected. Both ID
        // checks run before a slot is taken, so a failure changes nothing.
        const int64_t next = st.NextRecId;
        if (next > INT32_MAX)
            throw EDAException(QStringLiteral("Record ID overflow"));
        if (st.SlotOfRecId(int32_t(next)) >= 0)
            throw EDAException(QStringLiteral("Record ID %1 is already in use").arg(next));
        // The row noted when the insert began may have gone since, for example through another
        // table on the same store. The new row then goes to the end.
        const int before = InsertBefore >= 0 && InsertBefore < st.SlotCount() && st.IsLive(InsertBefore) ? InsertBefore : -1;
        const int64_t rank = st.RankBefore(before);
        const int slot = st.AllocateSlot();
        // the edit buffer's values move into the row, and its cells are
        // free again at the same time
        for (int c : AssignedList) {
            st.Columns[size_t(c)]->Take(slot, EditBuf[size_t(c)]);
            Assigned[size_t(c)] = 0;
        }
        AssignedList.clear();
        st.RecIds[size_t(slot)] = int32_t(next);
        st.MapRecId(int32_t(next), slot);
        st.States[size_t(slot)] = ssLive;
        st.Ranks[size_t(slot)] = rank;
        // Natural order is by rank, then by slot. If slots 2 and 5 both have rank 100, a new slot
        // 4 with rank 100 lands between them.
        st.Natural.Insert(st.Natural.LowerBound([&](int s) {
            return st.Ranks[size_t(s)] < rank || (st.Ranks[size_t(s)] == rank && s < slot);
        }), slot);
        // The row is indexed after its cells have been filled, because the index entries are
        // derived from them.
        st.IndexAdd(slot);
        ++st.Versions[size_t(slot)];
        st.NextRecId = next + 1;
        ++st.ChangeStamp;
        if (LogChangesFlag && !st.LoggedColumns.empty())
            st.Delta->AddRowChange(int32_t(next), ctInsert, &st, slot);
        ResetEditBuffer();
        // Back to browsing before Propagate, so that listeners read the posted row and not an
        // emptied buffer.
        State = dsBrowse;
        Propagate(slot, NoCursorPositions(), slot);
    } else {
        const int slot = CurSlot;
        TDAChangedColumns changed(qsizetype(st.Columns.size()), 0);
        bool any = false;
        // Compares with the stored cell, not with the history of assignments: a cell holding 5
        // that is set to 6 and back to 5 counts as unchanged.
        for (int c : AssignedList)
            if (!SameCell(slot, c, EditBuf[size_t(c)])) {
                changed[size_t(c)] = 1;
                any = true;
            }
        ++st.ChangeStamp;
        // Nothing differs, so indexes, log and row version stay as they are, and only this table
        // is told to refresh its current row.
        if (!any) {
            ResetEditBuffer();
            State = dsBrowse;
            if (CurPos >= 0)
                q->DataEvent(deDataSetChange, TDADataEventInfo{TDADataEventInfo::chUpdated, CurPos, -1, nullptr});
        } else {
            const int32_t recId = st.RecIds[size_t(slot)];
            const bool log = LogChangesFlag && !st.LoggedColumns.empty();
            // The row's change (a logged one follows the post, an unlogged
            // post leaves it as it reads now); a logged post of a row without
            // one that changes a logged field starts one.
            TDADeltaChange *existing = st.LoggedColumns.empty() ? nullptr : st.Delta->FindChange(recId);
            TDADeltaChange *change = existing;
            bool loggedChanged = false;
            // Changes to unlogged columns alone do not start a log entry.
            for (int col : st.LoggedColumns)
                loggedChanged = loggedChanged || changed[size_t(col)];
            if (!change && log && loggedChanged)
                change = st.Delta->AddRowChange(recId, ctUpdate, &st, slot);
            // Must happen before the cells are overwritten, while the row still holds the old
            // values. Pin takes the position in LoggedColumns, not the column number: with logged
            // columns {0, 3}, a change in column 3 pins 1.
            if (change)
                for (size_t i = 0; i < st.LoggedColumns.size(); ++i)
                    if (changed[size_t(st.LoggedColumns[i])])
                        change->Pin(int(i));
            // Captured before the new values can move or hide the row; Propagate needs to know
            // where it was.
            const TDACursorPositions oldPos = CursorPositions(slot);
            // Old index entries have to be removed while the row still has its old values, and new
            // ones added once the cells are set. In another order the entries would not match the
            // cells.
            st.IndexRemoveColumns(slot, changed);
            for (size_t c = 0; c < st.Columns.size(); ++c)
                if (changed[c])
                    st.Columns[c]->Set(slot, EditBuf[c]);
            st.IndexAddColumns(slot, changed);
            // Makes ReadCalc treat its cached values for this row as stale.
            ++st.Versions[size_t(slot)];
            if (change && log) {
                const bool same = change->FollowRow(st, slot, int(st.LoggedColumns.size()));
                // An update that was already logged and has been edited back to its old values is
                // dropped from the log. A logged insert stays, whatever its values are.
                if (change == existing && existing->ChangeType() == ctUpdate && same)
                    st.Delta->RemoveChange(existing);
            }
            ResetEditBuffer();
            State = dsBrowse;
            Propagate(slot, oldPos, slot, &changed);
        }
    }
    q->DataEvent(deUpdateState);
}

void TDADataTable::Cancel()
{
    if (!Editing())
        return;
    CallEvent(d->EvBeforeCancel);
    d->NotifyRules(&TDADataTableRules::BeforeCancel);
    // Remembered because the state is about to be overwritten. Only an insert had replaced the
    // current row, so only then do the details need to be told.
    const bool wasInsert = d->State == dsInsert;
    d->ResetEditBuffer();
    d->State = dsBrowse;
    DataEvent(deUpdateState);
    if (wasInsert)
        d->NotifyDetails();
    CallEvent(d->EvAfterCancel);
    d->NotifyRules(&TDADataTableRules::AfterCancel);
}

void TDADataTable::Delete()
{
    d->CheckActive();
    // A record that was never posted has nothing to remove from the store, so deleting it is a
    // cancel.
    if (d->State == dsInsert) {
        Cancel();
        return;
    }
    if (d->CurSlot < 0)
        throw EDatabaseError(DAMessages::DatasetEmpty());
    if (!CanModify())
        throw EDatabaseError(DAMessages::ReadOnlyDataset());
    // Only the event is sent, not the CheckBrowseMode call, which would post a modified record
    // just before it is deleted.
    DataEvent(deCheckBrowseMode);
    CallEvent(d->EvBeforeDelete);
    d->NotifyRules(&TDADataTableRules::BeforeDelete);
    // The edit is dropped after the BeforeDelete handlers, so they can still read the pending
    // values, and one that raises leaves the edit open.
    if (d->State == dsEdit) {
        d->ResetEditBuffer();
        d->State = dsBrowse;
        DataEvent(deUpdateState);
    }
    d->DeleteSlot(d->CurSlot, d->LogChangesFlag);
    CallEvent(d->EvAfterDelete);
    d->NotifyRules(&TDADataTableRules::AfterDelete);
}

// Removes a live row for all tables on the store. With logging, the slot is kept as ssDeleted so
// that the delete can be undone; otherwise it is killed.
void TDATablePrivate::DeleteSlot(int slot, bool log)
{
    TDARowStore &st = *Store;
    const TDACursorPositions oldPos = CursorPositions(slot);
    const int32_t recId = st.RecIds[size_t(slot)];
    bool held = false;
    TDADeltaChange *c = st.LoggedColumns.empty() ? nullptr : st.Delta->FindChange(recId);
    if (log && !st.LoggedColumns.empty()) {
        // The row was inserted within the current log, so insert and delete cancel out: the entry
        // goes and the slot is not held.
        if (c && c->ChangeType() == ctInsert) {
            st.Delta->RemoveChange(c);
        } else if (c) {
            // A row with a logged update keeps its one entry, which turns into a delete.
            c->SetChangeType(ctDelete);
            c->FollowRow(st, slot, int(st.LoggedColumns.size()));
            held = true;
        } else {
            st.Delta->AddRowChange(recId, ctDelete, &st, slot);
            held = true;
        }
    } else if (c) {
        c->Unbind(); // the row goes; its change keeps the values it reads now
    }
    // Runs while the cells are intact and before KillSlot, since the index entries are found from
    // the row's values.
    st.IndexRemove(slot);
    if (held)
        st.States[size_t(slot)] = ssDeleted;
    else
        st.KillSlot(slot);
    ++st.Versions[size_t(slot)];
    ++st.ChangeStamp;
    Propagate(slot, oldPos, -1);
}

// ---------------------------------------------------------------------------
// Change log operations

void TDADataTable::CancelUpdateChange(TDADeltaChange *change)
{
    d->CheckActive();
    // Settles a pending edit first. That post can itself remove entries from the log, so the
    // pointer is checked only afterwards.
    CheckBrowseMode();
    TDARowStore &st = *d->Store;
    // The pointer is looked up in the log before it is dereferenced, which also covers a change
    // that has already been removed.
    if (!change || st.Delta->IndexOfChange(change) < 0)
        throw EDAException(QStringLiteral("The change does not belong to the log of %1").arg(objectName()));
    const int32_t recId = change->RecID();
    const int slot = st.SlotOfRecId(recId);
    switch (change->ChangeType()) {
    // Undoing an insert removes the row itself, if it is still live.
    case ctInsert: {
        st.Delta->RemoveChange(change);
        if (slot >= 0 && st.IsLive(slot)) {
            const TDACursorPositions oldPos = d->CursorPositions(slot);
            st.KillSlot(slot);
            ++st.Versions[size_t(slot)];
            d->Propagate(slot, oldPos, -1);
        }
        break;
    }
    case ctUpdate: {
        if (slot < 0 || !st.IsLive(slot))
            throw EDAException(DAMessages::RecordNotFound(recId));
        // The old values are converted before anything is modified, so a failing conversion leaves
        // row, indexes and log as they were.
        std::vector<Value> restored;
        TDAChangedColumns changed(qsizetype(st.Columns.size()), 0);
        for (size_t i = 0; i < st.LoggedColumns.size() && int(i) < change->OldValueCount(); ++i) {
            const int col = st.LoggedColumns[i];
            restored.push_back(ConvertToDataType(change->OldValue(int(i)), st.Columns[size_t(col)]->Type()));
            changed[size_t(col)] = 1;
        }
        const TDACursorPositions oldPos = d->CursorPositions(slot);
        st.IndexRemoveColumns(slot, changed);
        for (size_t i = 0; i < restored.size(); ++i)
            st.Columns[size_t(st.LoggedColumns[i])]->Set(slot, restored[i]);
        st.IndexAddColumns(slot, changed);
        ++st.Versions[size_t(slot)];
        st.Delta->RemoveChange(change);
        d->Propagate(slot, oldPos, -1, &changed);
        break;
    }
    case ctDelete: {
        // Only a slot held by a logged delete can be revived. Without one, just the log entry is
        // dropped.
        if (slot >= 0 && st.States[size_t(slot)] == ssDeleted) {
            std::vector<Value> restored;
            for (size_t i = 0; i < st.LoggedColumns.size() && int(i) < change->OldValueCount(); ++i)
                restored.push_back(
                    ConvertToDataType(change->OldValue(int(i)), st.Columns[size_t(st.LoggedColumns[i])]->Type()));
            for (size_t i = 0; i < restored.size(); ++i)
                st.Columns[size_t(st.LoggedColumns[i])]->Set(slot, restored[i]);
            st.States[size_t(slot)] = ssLive; // it kept its place in the natural order
            // The whole row is indexed again because DeleteSlot took it out of every index, not
            // just those on changed columns.
            st.IndexAdd(slot);
            ++st.Versions[size_t(slot)];
            st.Delta->RemoveChange(change);
            d->Propagate(slot, d->NoCursorPositions(), -1);
        } else {
            st.Delta->RemoveChange(change);
        }
        break;
    }
    }
    ++st.ChangeStamp;
}

// Accepts the logged edits by emptying the log. Cell values are not touched, and the earlier
// changes can no longer be undone with CancelUpdateChange.
void TDADataTable::MergeDelta()
{
    if (!d->Store)
        return;
    d->Store->Delta->Clear();
}

// ---------------------------------------------------------------------------
// Read guard

TDARowReadGuard::TDARowReadGuard(TDADataTable &table, int visibleRow) : m_table(&table)
{
    TDATablePrivate *d = table.d.get();
    d->CheckActive();
    if (visibleRow < 0 || visibleRow >= d->Visible.Size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(visibleRow));
    // The previous override is saved, not just cleared later, so guards can be nested. They must
    // end in reverse order to restore the right row.
    m_prevActive = d->ReadOverride;
    m_prevSlot = d->ReadSlot;
    m_prevEdit = d->ReadEdit;
    d->ReadOverride = true;
    // visibleRow is a position in the visible list and is translated to a slot here.
    d->ReadSlot = d->Visible.At(visibleRow);
    d->ReadEdit = false;
}

// Takes a slot instead of a visible position; the unnamed bool only tells the two constructors
// apart. It checks nothing, so the caller must pass a valid slot, as ByRecID does.
TDARowReadGuard::TDARowReadGuard(TDADataTable &table, int slot, bool) : m_table(&table)
{
    TDATablePrivate *d = table.d.get();
    m_prevActive = d->ReadOverride;
    m_prevSlot = d->ReadSlot;
    m_prevEdit = d->ReadEdit;
    d->ReadOverride = true;
    d->ReadSlot = slot;
    d->ReadEdit = false;
}

// Looks the row up in the store and not in the visible list, so a live row can be read even when
// this table does not show it.
TDARowReadGuard TDARowReadGuard::ByRecID(TDADataTable &table, int recId)
{
    TDATablePrivate *d = table.d.get();
    d->CheckActive();
    const int slot = d->Store->SlotOfRecId(recId);
    if (slot < 0 || !d->Store->IsLive(slot))
        throw EDAException(DAMessages::RecordNotFound(recId));
    return TDARowReadGuard(table, slot, true);
}

TDARowReadGuard::TDARowReadGuard(TDARowReadGuard &&other) noexcept
    : m_table(other.m_table), m_prevSlot(other.m_prevSlot), m_prevActive(other.m_prevActive), m_prevEdit(other.m_prevEdit)
{
    // The moved-from guard must not restore anything, or the override would end while the new
    // guard is still in use.
    other.m_table = nullptr;
}

TDARowReadGuard::~TDARowReadGuard()
{
    if (!m_table)
        return;
    TDATablePrivate *d = m_table->d.get();
    d->ReadOverride = m_prevActive;
    d->ReadSlot = m_prevSlot;
    d->ReadEdit = m_prevEdit;
    ScopeCleanupDone();
}

// ---------------------------------------------------------------------------
// Batch

TDABatch::TDABatch(TDADataTable &table) : m_table(&table)
{
    TDATablePrivate *d = table.d.get();
    d->CheckActive();
    if (table.Editing())
        throw EDatabaseError(QStringLiteral("Cannot load rows while the dataset is in edit or insert mode"));
    // The flag belongs to the store, so it also blocks a second batch opened through another table
    // on the same data.
    if (d->Store->BatchOpen)
        throw EDatabaseError(QStringLiteral("A batch is already open on the table"));
    // One entry per field, with nullptr for those that are not data fields, so the setters can use
    // field positions directly.
    for (TDAField *f : d->Fields)
        m_columns.push_back(f->FieldKind() == fkData && f->m_column >= 0 ? d->Store->Columns[size_t(f->m_column)].get()
                                                                         : nullptr);
    // Raised after the column list is built: if that throws, no destructor runs to lower the flag
    // again.
    d->Store->BatchOpen = true;
    m_firstSlot = d->Store->SlotCount();
}

// A batch that goes out of scope without Commit loses its rows.
TDABatch::~TDABatch()
{
    Abort();
}

void TDABatch::Reserve(int rows)
{
    if (!m_open || rows <= 0)
        return;
    TDARowStore &st = *m_table->d->Store;
    // Counts existing slots as well: 1000 slots and 500 expected rows reserve room for 1500. No
    // rows are added.
    const size_t n = size_t(st.SlotCount()) + size_t(rows);
    st.RecIds.reserve(n);
    st.Versions.reserve(n);
    st.Ranks.reserve(n);
    st.States.reserve(n);
    st.EnsureColumnRoom(int(n), false);
}

void TDABatch::AddRow()
{
    if (!m_open)
        throw EDatabaseError(QStringLiteral("The batch is closed"));
    TDARowStore &st = *m_table->d->Store;
    // Done before the row arrays grow, so running out of memory here leaves them at their old
    // length.
    st.EnsureColumnRoom(st.SlotCount() + 1);
    st.RecIds.push_back(0);
    st.Versions.push_back(0);
    st.Ranks.push_back(0);
    // Marks the row as not yet live. Its record ID and rank are placeholders until Commit assigns
    // them.
    st.States.push_back(ssBatch);
    ++m_rows;
}

int TDABatch::RowCount() const
{
    return m_rows;
}

// All cell setters pass through here, so they share the same checks: open batch, at least one row,
// valid position, data field.
TDAColumn *TDABatch::Column(int field) const
{
    if (!m_open || m_rows == 0)
        throw EDatabaseError(QStringLiteral("The batch has no open row"));
    if (field < 0 || size_t(field) >= m_columns.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(field));
    TDAColumn *c = m_columns[size_t(field)];
    if (!c)
        throw EDatabaseError(QStringLiteral("Field '%1' is not a data field").arg(m_table->Field(field)->Name()));
    return c;
}

void TDABatch::SetNull(int field)
{
    Column(field)->Clear(Slot());
}

void TDABatch::SetEmpty(int field)
{
    TDAColumn *c = Column(field);
    // For a type whose kind is Empty, clearing the null bit makes the cell empty but not null.
    // Other types have no such state and become null.
    if (ValueKindOfDataType(c->Type()) == Value::Kind::Empty)
        c->SetNullBit(Slot(), false);
    else
        c->Clear(Slot());
}

void TDABatch::SetValue(int field, const Value &v)
{
    TDAColumn *c = Column(field);
    const Value::Kind kind = ValueKindOfDataType(c->Type());
    if (v.IsEmpty() && kind == Value::Kind::Empty) {
        c->SetNullBit(Slot(), false);
        return;
    }
    if (v.kind() == kind)
        c->Set(Slot(), v); // already of the column's kind
    else
        c->Set(Slot(), ConvertToDataType(v, c->Type()));
}

void TDABatch::SetInt(int field, int64_t v)
{
    TDAColumn *c = Column(field);
    // The direct store is tried first. If the column does not take it, the value goes through the
    // general conversion.
    if (!c->TrySetInt(Slot(), v))
        c->Set(Slot(), ConvertToDataType(Value::Int(Value::Kind::Int64, v), c->Type()));
}

void TDABatch::SetUInt64(int field, uint64_t v)
{
    TDAColumn *c = Column(field);
    c->Set(Slot(), ConvertToDataType(Value::UInt(Value::Kind::UInt64, v), c->Type()));
}

void TDABatch::SetDouble(int field, double v)
{
    TDAColumn *c = Column(field);
    if (!c->TrySetDouble(Slot(), v))
        c->Set(Slot(), ConvertToDataType(Value(v), c->Type()));
}

void TDABatch::SetSingle(int field, float v)
{
    TDAColumn *c = Column(field);
    c->Set(Slot(), ConvertToDataType(Value(v), c->Type()));
}

void TDABatch::SetCurrencyScaled(int field, int64_t v)
{
    TDAColumn *c = Column(field);
    c->Set(Slot(), ConvertToDataType(Value::FromCurrencyScaled(v), c->Type()));
}

void TDABatch::SetBool(int field, bool v)
{
    TDAColumn *c = Column(field);
    c->Set(Slot(), ConvertToDataType(Value(v), c->Type()));
}

void TDABatch::SetString(int field, QString v)
{
    TDAColumn *c = Column(field);
    if (!c->TrySetString(Slot(), std::move(v)))
        c->Set(Slot(), ConvertToDataType(Value(std::move(v)), c->Type()));
}

void TDABatch::SetBytes(int field, QByteArray v)
{
    TDAColumn *c = Column(field);
    c->Set(Slot(), ConvertToDataType(Value::FromBytes(v), c->Type()));
}

void TDABatch::SetDecimal(int field, const TDecimal16 &v)
{
    TDAColumn *c = Column(field);
    c->Set(Slot(), ConvertToDataType(Value::FromDecimal(v), c->Type()));
}

// Takes values for the data fields only, in field order. With fields data, lookup, data it expects
// two values, and the second goes to field 2.
void TDABatch::AppendRow(const std::vector<Value> &values)
{
    if (!m_open)
        throw EDatabaseError(QStringLiteral("The batch is closed"));
    size_t width = 0;
    for (TDAColumn *c : m_columns)
        width += c != nullptr;
    if (values.size() != width)
        throw EDatabaseError(QStringLiteral("A batch row needs %1 values, not %2").arg(width).arg(values.size()));
    AddRow();
    // If a value cannot be converted, the row is taken back and the batch stays open with its
    // earlier rows.
    const TScopeFailure drop([&] {
        // the half-filled row
        TDARowStore &st = *m_table->d->Store;
        const int slot = Slot();
        // The columns keep their room here, so the cells are cleared or the next row in this slot
        // would inherit them.
        for (auto &c : st.Columns)
            c->Clear(slot);
        st.RecIds.pop_back();
        st.Versions.pop_back();
        st.Ranks.pop_back();
        st.States.pop_back();
        --m_rows;
    });
    size_t j = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (!m_columns[i])
            continue;
        const Value &v = values[j++];
        // Nulls are skipped because the cells of a fresh row are expected to be null already.
        if (!v.IsNull())
            SetValue(int(i), v);
    }
}

// Cuts columns and row arrays to the given slot count. Exceptions end here, since Abort calls it
// and is noexcept itself.
void TDABatch::Truncate(int count) noexcept
{
    TDARowStore &st = *m_table->d->Store;
    try {
        st.ResizeColumns(count);
        st.RecIds.resize(size_t(count));
        st.Versions.resize(size_t(count));
        st.Ranks.resize(size_t(count));
        st.States.resize(size_t(count));
    } catch (...) {
    }
}

void TDABatch::Commit()
{
    if (!m_open)
        return;
    TDATablePrivate *d = m_table->d.get();
    TDARowStore &st = *d->Store;
    const int64_t first = st.NextRecId;
    // All ID checks come before the first change, so a failure leaves the batch open. Starting at
    // 2147483640, 8 rows end exactly at INT32_MAX and pass, while 9 raise.
    if (first + m_rows - 1 > INT32_MAX)
        throw EDAException(QStringLiteral("Record ID overflow"));
    for (int r = 0; r < m_rows; ++r)
        if (st.SlotOfRecId(int32_t(first + r)) >= 0)
            throw EDAException(QStringLiteral("Record ID %1 is already in use").arg(first + r));
    Truncate(m_firstSlot + m_rows);
    // Ranks are 1048576 apart, which leaves gaps for rows inserted between them later. After a
    // last rank of 3145728, the batch gets 4194304, 5242880 and so on.
    int64_t rank = st.Natural.Empty() ? 0 : st.Ranks[size_t(st.Natural.At(st.Natural.Size() - 1))] + (int64_t(1) << 20);
    st.ReserveRecIds(first + m_rows - 1);
    // The order is copied, extended and assigned back once instead of inserting row by row.
    // Appending keeps it sorted, as the batch's ranks are above the last one.
    std::vector<int> natural = st.Natural.ToVector();
    natural.reserve(natural.size() + size_t(m_rows));
    for (int r = 0; r < m_rows; ++r) {
        const int slot = m_firstSlot + r;
        st.RecIds[size_t(slot)] = int32_t(first + r);
        st.MapRecId(int32_t(first + r), slot);
        st.States[size_t(slot)] = ssLive;
        st.Ranks[size_t(slot)] = rank;
        rank += int64_t(1) << 20;
        ++st.Versions[size_t(slot)];
        natural.push_back(slot);
    }
    st.Natural.Assign(natural);
    for (auto &ix : st.HashIndexes) {
        ix->Reserve(m_firstSlot + m_rows);
        for (int r = 0; r < m_rows; ++r)
            ix->Add(m_firstSlot + r, ix->HashOfSlot(st.Columns, m_firstSlot + r));
    }
    st.NextRecId = first + m_rows;
    ++st.ChangeStamp;
    // Both flags drop before the tables are told, so a handler can post or open another batch, and
    // if one raises, the destructor does not truncate committed rows.
    st.BatchOpen = false;
    m_open = false;
    // Works on a copy of the list, because handlers may open or close tables and so change it.
    for (TDADataTable *c : std::vector<TDADataTable *>(st.Cursors)) {
        TDATablePrivate *cd = c->d.get();
        if (cd->State == dsInactive)
            continue;
        const int prev = cd->CurSlot;
        cd->RebuildVisible(true);
        c->DataEvent(deDataSetChange, kReset);
        // Details need telling only if the current row moved, for example when the table was empty
        // before.
        if (cd->CurSlot != prev)
            cd->NotifyDetails();
    }
}

// Does nothing after Commit or an earlier Abort, so the destructor can call it unconditionally.
void TDABatch::Abort() noexcept
{
    if (!m_open)
        return;
    m_open = false;
    TDATablePrivate *d = m_table->d.get();
    if (!d->Store)
        return;
    // Cuts the store back to the slots it had when the batch opened, which is why other rows may
    // not be allocated meanwhile.
    Truncate(m_firstSlot);
    d->Store->BatchOpen = false;
    m_rows = 0;
}
