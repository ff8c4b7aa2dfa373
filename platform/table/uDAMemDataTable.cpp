// The in-memory table: construction, open and close, clones, master/detail
// links, switches, controls and events, business rules and the guards.

#include "uDAMemDataTable.h"

#include "uDATablePrivate.h"

#include <QVarLengthArray>

#include <algorithm>

// ---------------------------------------------------------------------------
// Events and index definitions

int TDADataTableEvent::Attach(const TDADataTableNotifyEvent &handler)
{
    // Tokens only count up, so the token of a detached handler is not handed out again and a late
    // Detach cannot hit a newer handler.
    const int token = m_nextToken++;
    m_list.emplace_back(token, handler);
    return token;
}

// Removes the handler registered under the token; a token that is not in the list changes nothing.
void TDADataTableEvent::Detach(int token)
{
    m_list.erase(std::remove_if(m_list.begin(), m_list.end(), [token](const auto &p) { return p.first == token; }),
                 m_list.end());
}

// Runs the single Handler first, then the attached handlers in the order they were attached. The
// list is copied after Handler has run, so a handler attached by Handler still takes part in this
// call, while one attached by a list handler waits for the next.
void TDADataTableEvent::Call(TDADataTable *table) const
{
    if (Handler.Assigned())
        Handler(table);
    if (m_list.empty())
        return;
    const auto list = m_list; // a handler may detach itself or others
    for (const auto &p : list) {
        // The copy may hold a handler that an earlier one has detached, so each token is looked up
        // in the live list just before its turn.
        const bool still = std::any_of(m_list.begin(), m_list.end(), [&](const auto &x) { return x.first == p.first; });
        if (still)
            p.second(table);
    }
}

TIndexDef *TIndexDefs::Items(int index) const
{
    if (index < 0 || size_t(index) >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)].get();
}

// Appends without checking the name, so two definitions may share one; Find and IndexOf then give
// the earlier. The definition lives on the heap, so the returned pointer survives later Adds and
// ends with Delete or Assign.
TIndexDef *TIndexDefs::Add(const QString &name, const QString &fields, TIndexOptions options)
{
    auto def = std::make_unique<TIndexDef>();
    def->Name = name;
    def->Fields = fields;
    def->Options = options;
    m_items.push_back(std::move(def));
    return m_items.back().get();
}

TIndexDef *TIndexDefs::Find(const QString &name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : m_items[size_t(i)].get();
}

// Position of the first definition with that name, ignoring letter case, or -1.
int TIndexDefs::IndexOf(const QString &name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void TIndexDefs::Delete(int index)
{
    // Called only for its range check: it raises EListError before erase could get a bad iterator.
    Items(index);
    m_items.erase(m_items.begin() + index);
}

void TIndexDefs::Assign(const TIndexDefs &source)
{
    // Without this test a self-assignment would clear the very list it is about to copy.
    if (&source == this)
        return;
    m_items.clear();
    for (const auto &d : source.m_items)
        m_items.push_back(std::make_unique<TIndexDef>(*d));
}

// ---------------------------------------------------------------------------
// Construction

TDADataTable::TDADataTable(QObject *owner) : QObject(owner), d(std::make_unique<TDATablePrivate>(this)) {}

// Takes the table out of every list that points at it: rules, store cursors, clones, data sources
// and the master's details. Each step that may raise swallows its exceptions, because one leaving
// a destructor would end the program.
TDADataTable::~TDADataTable()
{
    // Set before anything else, since DataEvent and CallAssignedEvent return at once while it is
    // set and so no handler sees a half-destroyed table.
    d->InDestructor = true;
    try {
        if (d->Rules) {
            d->Rules->Detach(this);
            d->Rules.reset();
        }
    } catch (...) {
    }
    try {
        // A pending edit is dropped, not posted, and the store is released without the open/close
        // events that SetActive sends.
        if (Active()) {
            d->ResetEditBuffer();
            d->State = dsBrowse;
            TDADataTable::InternalClose();
        }
    } catch (...) {
    }
    // A clone that outlives its source forgets it, so its next open goes through NewStore instead
    // of JoinStore.
    for (TDADataTable *clone : std::vector<TDADataTable *>(d->Clones))
        clone->d->CloneSourceTable = nullptr;
    d->Clones.clear();
    if (TDADataTable *src = d->CloneSourceTable) {
        auto &c = src->d->Clones;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    // data sources that point at this table lose it
    for (TDADataSource *ds : std::vector<TDADataSource *>(d->DataSources)) {
        ds->TableDestroyed();
        // Active detail tables resolve their link again now that the source has lost its table,
        // and then rebuild their rows. The loop walks a copy because these calls can reach code
        // that changes the list.
        for (TDADataTable *detail : std::vector<TDADataTable *>(ds->m_details)) {
            try {
                if (detail->Active()) {
                    detail->d->ResolveLink();
                    detail->DoMasterChanged();
                }
            } catch (...) {
            }
        }
    }
    d->DataSources.clear();
    if (TDADataSource *ms = d->MasterSource) {
        auto &det = ms->m_details;
        det.erase(std::remove(det.begin(), det.end(), this), det.end());
        if (TDADataTable *m = ms->DataSet()) {
            auto &md = m->d->Details;
            // This body runs before the QObject destructor clears guarded pointers, so a QPointer
            // to this table still compares equal to the entry to be removed.
            md.erase(std::remove(md.begin(), md.end(), QPointer<TDADataTable>(this)), md.end());
        }
    }
}

QString TDADataTable::LogicalName() const
{
    return d->LogicalName;
}

void TDADataTable::SetLogicalName(const QString &name)
{
    d->LogicalName = name;
    // Only the table that owns the store renames the delta; a clone that shares the store changes
    // just its own name.
    if (d->Store && d->Store->Owner == this)
        d->Store->Delta->SetLogicalName(name);
}

TDAFieldCollection &TDADataTable::Fields()
{
    return d->Fields;
}

const TDAFieldCollection &TDADataTable::Fields() const
{
    return d->Fields;
}

int TDADataTable::FieldCount() const
{
    return d->Fields.Count();
}

TDAField *TDADataTable::Field(int index) const
{
    return d->Fields.Fields(index);
}

TDAField *TDADataTable::FindField(const QString &name) const
{
    return d->Fields.FindField(name);
}

TDAField *TDADataTable::FieldByName(const QString &name) const
{
    return d->Fields.FieldByName(name);
}

TDAParamCollection &TDADataTable::Params()
{
    return d->Params;
}

// ---------------------------------------------------------------------------
// Open and close

bool TDADataTable::Active() const
{
    return d->State != dsInactive;
}

TDataSetState TDADataTable::State() const
{
    return d->State;
}

bool TDADataTable::Editing() const
{
    return d->Editing();
}

bool TDADataTable::Modified() const
{
    return d->ModifiedFlag;
}

// Takes effect only during an edit or insert; in other states the call is ignored.
void TDADataTable::SetModified(bool modified)
{
    if (Editing())
        d->ModifiedFlag = modified;
}

// Opening and closing run in a fixed order: Before event, rules, the change itself, data events to
// the controls, details, After event, rules. If InternalOpen raises, no data event has gone out
// yet. Setting the state the table already has does nothing.
void TDADataTable::SetActive(bool active)
{
    if (active == Active())
        return;
    if (active) {
        CallEvent(d->EvBeforeOpen);
        d->NotifyRules(&TDADataTableRules::BeforeOpen);
        InternalOpen();
        AfterOpenSetup();
        NotifyFieldListChange();
        DataEvent(deUpdateState);
        DataEvent(deDataSetChange, TDADataEventInfo{TDADataEventInfo::chReset, -1, -1, nullptr});
        d->NotifyDetails();
        CallEvent(d->EvAfterOpen);
        d->NotifyRules(&TDADataTableRules::AfterOpen);
    } else {
        // Closing discards a pending edit without posting it, and does so before the BeforeClose
        // handlers run, so they see the table in browse state.
        if (Editing()) {
            d->ResetEditBuffer();
            d->State = dsBrowse;
        }
        CallEvent(d->EvBeforeClose);
        d->NotifyRules(&TDADataTableRules::BeforeClose);
        InternalClose();
        DataEvent(deUpdateState);
        DataEvent(deDataSetChange, TDADataEventInfo{TDADataEventInfo::chReset, -1, -1, nullptr});
        d->NotifyDetails();
        CallEvent(d->EvAfterClose);
        d->NotifyRules(&TDADataTableRules::AfterClose);
    }
}

// The order matters: calculated slots are given out first, then the store gives the data fields
// their columns and resolves filter, order and link, and only then can the master key and the
// visible rows be worked out. The cursor starts before the first row; an empty result is at both
// ends at once.
void TDADataTable::InternalOpen()
{
    d->PrepareCalcFields();
    TDADataTable *src = d->CloneSourceTable;
    d->AttachStore(src ? d->JoinStore(*src) : d->NewStore());
    d->ComputeMasterKey();
    d->RebuildVisible(false);
    d->BofFlag = true;
    d->EofFlag = d->Visible.Empty();
}

// Clears the column and slot of each field and numbers the calculated ones from 0. With the kinds
// data, calculated, lookup, calculated the slots become -1, 0, -1, 1.
void TDATablePrivate::PrepareCalcFields()
{
    CalcFields.clear();
    for (TDAField *f : Fields) {
        f->m_column = -1;
        f->m_calcIndex = -1;
        if (f->FieldKind() == fkCalculated) {
            f->m_calcIndex = int(CalcFields.size());
            CalcFields.push_back(f);
        }
    }
}

// Shares the source's store instead of building one, so both tables work on the same rows and
// delta. If the source is itself a clone, this is the store it joined. Data fields find their
// columns by name, ignoring case, so their order may differ from the source's and some source
// columns may go unused.
std::shared_ptr<TDARowStore> TDATablePrivate::JoinStore(TDADataTable &source)
{
    if (!source.Active() || !source.d->Store)
        throw EDatabaseError(DAMessages::DatasetClosed());
    std::shared_ptr<TDARowStore> store = source.d->Store;
    for (TDAField *f : Fields) {
        if (f->FieldKind() != fkData)
            continue;
        int col = -1;
        for (size_t i = 0; i < store->ColumnNames.size(); ++i)
            if (store->ColumnNames[i].compare(f->Name(), Qt::CaseInsensitive) == 0) {
                col = int(i);
                break;
            }
        // Fields handled before the missing one already have columns, so all are reset before
        // raising and none keeps a column of a store that was not joined.
        if (col < 0) {
            for (TDAField *g : Fields)
                g->m_column = -1;
            throw EDatabaseError(DAMessages::FieldNotFound(f->Name()));
        }
        f->m_column = col;
    }
    return store;
}

// Builds an empty store owned by this table, with one column for each data field in field order.
// With data field A, calculated field B and data field C, A gets column 0 and C gets column 1,
// because B takes none.
std::shared_ptr<TDARowStore> TDATablePrivate::NewStore()
{
    auto store = std::make_shared<TDARowStore>(q);
    QStringList logged, keys;
    std::vector<TDADataType> loggedTypes;
    for (TDAField *f : Fields) {
        if (f->FieldKind() != fkData)
            continue;
        f->m_column = int(store->Columns.size());
        store->Columns.push_back(CreateColumn(f->DataType()));
        store->ColumnNames.push_back(f->Name());
        if (f->LogChanges()) {
            logged.append(f->Name());
            loggedTypes.push_back(f->DataType());
            // Kept in step with the logged names: the entry at position i is the store column of
            // the delta's logged field i.
            store->LoggedColumns.push_back(f->m_column);
        }
        if (f->InPrimaryKey())
            keys.append(f->Name());
    }
    store->Delta->SetLogicalName(LogicalName);
    store->Delta->SetStructure(logged, loggedTypes, keys);
    // a deleted row lives while its change is in the log
    TDARowStore *raw = store.get();
    // Once the log drops a delete change, nothing needs the deleted row any more and its slot is
    // freed. The callback holds a raw pointer because a shared one would make the store, through
    // its delta, keep itself alive.
    store->Delta->OnRemoving = [raw](const TDADeltaChange &c) {
        if (c.ChangeType() != ctDelete)
            return;
        const int slot = raw->SlotOfRecId(c.RecID());
        // The slot may be gone or hold a row in another state, so only one still marked deleted is
        // killed.
        if (slot >= 0 && raw->States[size_t(slot)] == ssDeleted)
            raw->KillSlot(slot);
    };
    return store;
}

// Registers this table as a cursor of the store, sizes the edit buffer to the store's columns and
// drops what was cached from an earlier opening. Filter, order and link are resolved last, as they
// may raise.
void TDATablePrivate::AttachStore(std::shared_ptr<TDARowStore> store)
{
    Store = store;
    store->Cursors.push_back(q);
    EditBuf.assign(store->Columns.size(), Value::Null());
    Assigned.assign(store->Columns.size(), 0);
    AssignedList.clear();
    CalcCache.clear();
    LocateKeys.clear();
    ++Epoch;
    // the cursor's filter, order and link; one that does not resolve leaves it closed
    const TScopeFailure detach([&] {
        // Runs only when an exception leaves the function: the table leaves the store's cursor
        // list and is closed again, with no field keeping a column.
        auto &c = store->Cursors;
        c.erase(std::remove(c.begin(), c.end(), q), c.end());
        Store.reset();
        State = dsInactive;
        for (TDAField *f : Fields)
            f->m_column = -1;
    });
    FilterTerms = CompileFilter(FilterText);
    State = dsBrowse;
    ResolveOrder();
    ResolveLink();
}

void TDADataTable::AfterOpenSetup() {}

// Releases the store and puts the cursor state back to that of a closed table. When the owner
// closes, all other cursors on the store are closed with it; a clone that closes only removes
// itself.
void TDADataTable::InternalClose()
{
    std::shared_ptr<TDARowStore> store = d->Store;
    if (store) {
        if (store->Owner == this) {
            // Walks a copy because Deactivate removes each table from the store's cursor list.
            for (TDADataTable *c : std::vector<TDADataTable *>(store->Cursors))
                if (c != this)
                    c->d->Deactivate();
            store->Cursors.clear();
            // The callback holds a raw pointer to the store, so it is cut before the store is let
            // go.
            store->Delta->OnRemoving = nullptr;
        } else {
            auto &c = store->Cursors;
            c.erase(std::remove(c.begin(), c.end(), this), c.end());
        }
    }
    d->Store.reset();
    d->State = dsInactive;
    d->Visible.Clear();
    d->CurPos = -1;
    d->CurSlot = -1;
    d->BofFlag = d->EofFlag = true;
    d->CalcCache.clear();
    d->EditBuf.clear();
    d->Assigned.clear();
    d->AssignedList.clear();
    d->EditCalc.clear();
    d->EditCalcValid = false;
    d->ModifiedFlag = false;
    d->HasLink = false;
    d->MasterKeyValid = false;
    for (TDAField *f : d->Fields)
        f->m_column = -1;
}

// Closes a cursor because the store's owner is closing. The pending edit is dropped and controls
// and details are told, but the BeforeClose and AfterClose events and the rules are not called.
void TDATablePrivate::Deactivate()
{
    if (State == dsInactive)
        return;
    ResetEditBuffer();
    if (Store) {
        auto &c = Store->Cursors;
        c.erase(std::remove(c.begin(), c.end(), q), c.end());
    }
    Store.reset();
    State = dsInactive;
    Visible.Clear();
    CurPos = CurSlot = -1;
    BofFlag = EofFlag = true;
    CalcCache.clear();
    HasLink = false;
    MasterKeyValid = false;
    for (TDAField *f : Fields)
        f->m_column = -1;
    if (InDestructor)
        return;
    q->DataEvent(deUpdateState);
    q->DataEvent(deDataSetChange, TDADataEventInfo{TDADataEventInfo::chReset, -1, -1, nullptr});
    NotifyDetails();
}

void TDADataTable::NotifyFieldListChange()
{
    DataEvent(deFieldListChange);
}

// ---------------------------------------------------------------------------
// Clones

TDADataTable *TDADataTable::CloneSource() const
{
    return d->CloneSourceTable;
}

QList<TDADataTable *> TDADataTable::GetClonedTables() const
{
    QList<TDADataTable *> list;
    for (TDADataTable *c : d->Clones)
        list.append(c);
    return list;
}

// Keeps both sides of the relation in step: the pointer here and the entry in the source's clone
// list. A null source only removes the old relation.
void TDATablePrivate::AttachCloneSource(TDADataTable *source)
{
    if (TDADataTable *old = CloneSourceTable) {
        auto &c = old->d->Clones;
        c.erase(std::remove(c.begin(), c.end(), q), c.end());
    }
    CloneSourceTable = source;
    if (source)
        source->d->Clones.push_back(q);
}

namespace {

// Follows the chain of clone sources upwards and raises if it reaches the table. If B is cloned
// from A, making B the source of A walks B, then A, and is refused; so is a table given as its own
// source.
void CheckCloneSource(TDADataTable *table, TDADataTable *source)
{
    for (TDADataTable *t = source; t; t = t->CloneSource())
        if (t == table)
            throw EDatabaseError(QStringLiteral("A table cannot be cloned from itself"));
}

} // namespace

void TDADataTable::SetCloneSource(TDADataTable *source)
{
    if (source == d->CloneSourceTable)
        return;
    if (source) {
        // Checked before closing, so a refused source leaves the table open as it was.
        CheckCloneSource(this, source);
        if (Active())
            Close();
        d->AttachCloneSource(source);
        d->CloneFrom(source);
    } else {
        if (Active())
            Close();
        // Closes the table but keeps the copied fields and settings, so a later open starts with
        // an empty store of its own.
        d->AttachCloneSource(nullptr);
    }
}

// Unlike SetCloneSource, this copies the definition again and reopens even when the source is
// already the current one.
void TDADataTable::CloneCursor(TDADataTable *source)
{
    if (!source)
        throw EDatabaseError(QStringLiteral("No source table to clone"));
    CheckCloneSource(this, source);
    if (Active())
        Close();
    if (d->CloneSourceTable != source)
        d->AttachCloneSource(source);
    d->CloneFrom(source);
}

// Copies fields, filter, master link, indexes and sort order once; later changes of these in the
// source are not followed. The table must be closed, because fields can only be replaced then, and
// its clone source must be set, because Open uses it to join the store.
void TDATablePrivate::CloneFrom(TDADataTable *source)
{
    TDATablePrivate *s = source->d.get();
    Fields.Assign(s->Fields);
    FilterText = s->FilterText;
    FilterOpts = s->FilterOpts;
    FilteredFlag = s->FilteredFlag;
    OnFilterRecord = s->OnFilterRecord;
    // The compiled filter belongs to the old text; AttachStore compiles the new one on opening.
    FilterTerms.clear();
    SetMasterLink(s->MasterSource);
    MasterFieldsText = s->MasterFieldsText;
    DetailFieldsText = s->DetailFieldsText;
    IndexDefs.Assign(s->IndexDefs);
    IndexName = s->IndexName;
    IndexFieldNames = s->IndexFieldNames;
    SortFields = s->SortFields;
    SortDirs = s->SortDirs;
    DetectPK = s->DetectPK;
    // A logical name that was already given wins over the source's.
    if (LogicalName.isEmpty())
        LogicalName = s->LogicalName;
    if (source->Active())
        q->Open();
}

// ---------------------------------------------------------------------------
// Master/detail

TDADataSource *TDADataTable::MasterSource() const
{
    return d->MasterSource;
}

// A link is recorded in two places besides this table: the data source's detail list and the
// Details of the table behind it. Both are updated here, so the link should not be changed by
// assigning MasterSource alone. Nothing is resolved or refreshed.
void TDATablePrivate::SetMasterLink(TDADataSource *ds)
{
    TDADataSource *old = MasterSource;
    if (old == ds)
        return;
    if (old) {
        auto &det = old->m_details;
        det.erase(std::remove(det.begin(), det.end(), q), det.end());
        if (TDADataTable *m = old->DataSet()) {
            auto &md = m->d->Details;
            md.erase(std::remove(md.begin(), md.end(), QPointer<TDADataTable>(q)), md.end());
        }
    }
    MasterSource = ds;
    if (ds) {
        ds->m_details.push_back(q);
        if (TDADataTable *m = ds->DataSet())
            m->d->Details.push_back(QPointer<TDADataTable>(q));
    }
}

// Applies a link change as a whole or not at all. A closed table just keeps the new setting, which
// is resolved on opening. If an open table cannot resolve it, the old setting is put back and
// resolved again, and the exception goes on to the caller.
void TDATablePrivate::ChangeLink(const std::function<void()> &change, const std::function<void()> &undo)
{
    change();
    if (State == dsInactive)
        return;
    {
        const TScopeFailure restore([&] {
            undo();
            ResolveLink();
        });
        ResolveLink();
    }
    // Outside the guarded block on purpose: the link is valid by now, so an exception from
    // refreshing the rows does not undo it.
    q->DoMasterChanged();
}

void TDADataTable::SetMasterSource(TDADataSource *source)
{
    if (source == d->MasterSource)
        return;
    if (source) {
        // Walks from the new source's table up through its masters; meeting this table would close
        // a circle in which each refresh triggers the next without end.
        for (TDADataTable *m = source->DataSet(); m; m = m->MasterTable())
            if (m == this)
                throw EDatabaseError(QStringLiteral("Circular datalinks are not allowed"));
    }
    TDADataSource *old = d->MasterSource;
    d->ChangeLink([&] { d->SetMasterLink(source); }, [&] { d->SetMasterLink(old); });
}

QString TDADataTable::MasterFields() const
{
    return d->MasterFieldsText;
}

void TDADataTable::SetMasterFields(const QString &fields)
{
    if (fields == d->MasterFieldsText)
        return;
    const QString old = d->MasterFieldsText;
    d->ChangeLink([&] { d->MasterFieldsText = fields; }, [&] { d->MasterFieldsText = old; });
}

QString TDADataTable::DetailFields() const
{
    return d->DetailFieldsText;
}

void TDADataTable::SetDetailFields(const QString &fields)
{
    if (fields == d->DetailFieldsText)
        return;
    const QString old = d->DetailFieldsText;
    d->ChangeLink([&] { d->DetailFieldsText = fields; }, [&] { d->DetailFieldsText = old; });
}

TDADataTable *TDADataTable::MasterTable() const
{
    return d->MasterSource ? d->MasterSource->DataSet() : nullptr;
}

QList<TDADataTable *> TDADataTable::GetDetailDataTables() const
{
    QList<TDADataTable *> list;
    // The entries are guarded pointers, so a detail that no longer exists reads as null and is
    // skipped.
    for (const QPointer<TDADataTable> &t : d->Details)
        if (t)
            list.append(t.data());
    return list;
}

// Rebuilds the rows for the master's current row and puts the cursor before the first of them.
// Passing the change on to this table's own details makes it run down a chain of any depth. A
// pending edit is settled first, while the old master key still holds.
void TDADataTable::DoMasterChanged()
{
    if (!Active())
        return;
    if (Editing()) {
        // a pending edit of the detail goes with the master row it belongs to
        CheckBrowseMode();
    }
    d->ComputeMasterKey();
    d->RebuildVisible(false);
    d->BofFlag = true;
    d->EofFlag = d->Visible.Empty();
    DataEvent(deDataSetChange, TDADataEventInfo{TDADataEventInfo::chReset, -1, -1, nullptr});
    d->NotifyDetails();
}

// ---------------------------------------------------------------------------
// Simple switches

bool TDADataTable::ReadOnly() const
{
    return d->ReadOnlyFlag;
}

void TDADataTable::SetReadOnly(bool readOnly)
{
    d->ReadOnlyFlag = readOnly;
}

bool TDADataTable::CanModify() const
{
    return !d->ReadOnlyFlag;
}

bool TDADataTable::DetectPKDuplicates() const
{
    return d->DetectPK;
}

void TDADataTable::SetDetectPKDuplicates(bool detect)
{
    d->DetectPK = detect;
}

bool TDADataTable::LogChanges() const
{
    return d->LogChangesFlag;
}

void TDADataTable::SetLogChanges(bool log)
{
    d->LogChangesFlag = log;
}

// The delta belongs to the store, so a clone returns the same one as its owner; a closed table has
// none.
IDADelta *TDADataTable::GetDelta() const
{
    return d->Store ? d->Store->Delta.get() : nullptr;
}

quint64 TDADataTable::ChangeStamp() const
{
    return d->Store ? d->Store->ChangeStamp : 0;
}

// Gives 0 when there is no stored row to name: closed table, new row not yet posted, or no current
// row.
int TDADataTable::GetRowRecIDValue() const
{
    if (!d->Store || d->State == dsInsert)
        return 0;
    const TDATablePrivate::ReadTarget t = d->CurrentTarget();
    return t.Slot >= 0 ? d->Store->RecIds[size_t(t.Slot)] : 0;
}

int TDADataTable::GetCurrentRecIdValue() const
{
    // The counter is 64 bits wide and the result 32, so larger values are capped: 2147483648 is
    // returned as 2147483647.
    return d->Store ? int(std::min<int64_t>(d->Store->NextRecId, INT32_MAX)) : 0;
}

void TDADataTable::SetCurrentRecIdValue(int recId)
{
    d->CheckActive();
    // IDs start at 1, because GetRowRecIDValue uses 0 for "no row". The counter is in the store,
    // so the change also applies to the other cursors on it.
    if (recId <= 0)
        throw EDAException(QStringLiteral("Invalid record ID %1").arg(recId));
    d->Store->NextRecId = recId;
}

TDAStreamingOptions TDADataTable::StreamingOptions() const
{
    return d->StreamingOpts;
}

void TDADataTable::SetStreamingOptions(TDAStreamingOptions options)
{
    d->StreamingOpts = options;
}

size_t TDADataTable::MemoryUsage() const
{
    return d->Store ? d->Store->MemoryUsage() : 0;
}

// ---------------------------------------------------------------------------
// Controls, handlers, events

void TDADataTable::DisableControls()
{
    // Calls nest; only the outermost one notes the current row and clears the pending flag, so the
    // comparison in EnableControls covers the whole disabled stretch.
    if (d->ControlsDisabled++ == 0) {
        d->DisabledStartSlot = d->CurSlot;
        d->PendingChange = false;
    }
}

// Only the call that brings the count to 0 notifies, and it sends one event for all that happened:
// a reset if something changed, else a scroll if the cursor is on another row, else nothing. After
// two disables the first enable only lowers the count. A call too many is ignored.
void TDADataTable::EnableControls()
{
    if (d->ControlsDisabled == 0)
        return;
    if (--d->ControlsDisabled > 0)
        return;
    ++d->Epoch;
    const bool changed = d->PendingChange;
    d->PendingChange = false;
    if (changed)
        DataEvent(deDataSetChange, TDADataEventInfo{TDADataEventInfo::chReset, -1, -1, nullptr});
    else if (Active() && d->CurSlot != d->DisabledStartSlot)
        DataEvent(deDataSetScroll, TDADataEventInfo{TDADataEventInfo::chNone, d->CurPos, -1, nullptr});
}

bool TDADataTable::ControlsDisabled() const
{
    return d->ControlsDisabled > 0;
}

int TDADataTable::ControlsDisabledCount() const
{
    return d->ControlsDisabled;
}

// Sets the count directly, with negative values taken as 0. Unlike EnableControls it sends no
// event, even when the count becomes 0.
void TDADataTable::SetControlsDisabledCount(int count)
{
    d->ControlsDisabled = std::max(0, count);
}

void TDADataTable::DisableEventHandlers()
{
    ++d->EventsDisabled;
}

void TDADataTable::EnableEventHandlers()
{
    // An enable without a matching disable is ignored, so the count cannot go negative and weaken
    // a later disable.
    if (d->EventsDisabled > 0)
        --d->EventsDisabled;
}

bool TDADataTable::EventHandlersDisabled() const
{
    return d->EventsDisabled > 0;
}

void TDADataTable::DisableUserEventHandlers()
{
    // Counted apart from DisableEventHandlers; CallAssignedEvent stays quiet while either count is
    // above 0.
    ++d->UserEventsDisabled;
}

void TDADataTable::EnableUserEventHandlers()
{
    if (d->UserEventsDisabled > 0)
        --d->UserEventsDisabled;
}

bool TDADataTable::UserEventHandlersDisabled() const
{
    return d->UserEventsDisabled > 0;
}

void TDADataTable::CallAssignedEvent(TDADataTableEvent &event)
{
    if (d->EventsDisabled > 0 || d->UserEventsDisabled > 0 || d->InDestructor)
        return;
    event.Call(this);
}

// Passes an event to the data sources or, while controls are disabled, only notes that something
// changed.
void TDADataTable::DataEvent(TDataEvent event, const TDADataEventInfo &info)
{
    if (d->InDestructor)
        return;
    if (d->ControlsDisabled > 0) {
        switch (event) {
        // These leave no trace while disabled; a scroll needs none, since EnableControls finds it
        // by comparing row slots.
        case deDataSetScroll:
        case deCheckBrowseMode:
        case deUpdateRecord:
        case deFocusControl: break;
        default: d->PendingChange = true;
        }
        return;
    }
    if (d->DataSources.empty())
        return;
    // a handler may add or remove data sources: the list as it was, then
    // each one that is still there
    const QVarLengthArray<TDADataSource *, 8> sources(d->DataSources.begin(), d->DataSources.end());
    for (TDADataSource *ds : sources)
        if (std::find(d->DataSources.begin(), d->DataSources.end(), ds) != d->DataSources.end())
            ds->NotifyDataEvent(event, info);
}

// These accessors return the event itself, so callers can set its Handler or attach further ones.
TDADataTableEvent &TDADataTable::BeforeOpen() { return d->EvBeforeOpen; }
TDADataTableEvent &TDADataTable::AfterOpen() { return d->EvAfterOpen; }
TDADataTableEvent &TDADataTable::BeforeClose() { return d->EvBeforeClose; }
TDADataTableEvent &TDADataTable::AfterClose() { return d->EvAfterClose; }
TDADataTableEvent &TDADataTable::BeforeInsert() { return d->EvBeforeInsert; }
TDADataTableEvent &TDADataTable::AfterInsert() { return d->EvAfterInsert; }
TDADataTableEvent &TDADataTable::BeforeEdit() { return d->EvBeforeEdit; }
TDADataTableEvent &TDADataTable::AfterEdit() { return d->EvAfterEdit; }
TDADataTableEvent &TDADataTable::BeforePost() { return d->EvBeforePost; }
TDADataTableEvent &TDADataTable::AfterPost() { return d->EvAfterPost; }
TDADataTableEvent &TDADataTable::BeforeCancel() { return d->EvBeforeCancel; }
TDADataTableEvent &TDADataTable::AfterCancel() { return d->EvAfterCancel; }
TDADataTableEvent &TDADataTable::BeforeDelete() { return d->EvBeforeDelete; }
TDADataTableEvent &TDADataTable::AfterDelete() { return d->EvAfterDelete; }
TDADataTableEvent &TDADataTable::BeforeScroll() { return d->EvBeforeScroll; }
TDADataTableEvent &TDADataTable::AfterScroll() { return d->EvAfterScroll; }
TDADataTableEvent &TDADataTable::OnNewRecord() { return d->EvOnNewRecord; }

TDADataTableNotifyEvent TDADataTable::OnCalcFields() const
{
    return d->OnCalcFields;
}

void TDADataTable::SetOnCalcFields(const TDADataTableNotifyEvent &handler)
{
    d->OnCalcFields = handler;
    // Values worked out by the old handler are out of date.
    InvalidateCalcFields();
}

// Raising the epoch outdates the values cached for stored rows; the row being edited has its own
// buffer and needs its own flag.
void TDADataTable::InvalidateCalcFields()
{
    ++d->Epoch;
    d->EditCalcValid = false;
}

void TDADataTable::DoCalcFields()
{
    if (d->OnCalcFields.Assigned())
        d->OnCalcFields(this);
}

// ---------------------------------------------------------------------------
// Business rules

QString TDADataTable::BusinessRulesID() const
{
    return d->RulesId;
}

TDADataTableRules *TDADataTable::BusinessRules() const
{
    return d->Rules.get();
}

// Replaces the rules object. The old one is detached while it still exists and then destroyed; an
// empty ID stops there and leaves the table without rules. An ID with no registered class, or one
// whose Create returns nothing, raises EDAException.
void TDADataTable::SetBusinessRulesID(const QString &id)
{
    if (id == d->RulesId)
        return;
    if (d->Rules) {
        d->Rules->Detach(this);
        d->Rules.reset();
    }
    d->RulesId = id;
    if (id.isEmpty())
        return;
    TDADataTableRulesClass cls = nullptr;
    if (!FindTableRulesClass(id, cls) || !cls || !cls->Create)
        throw EDAException(QStringLiteral("Invalid BusinessRulesID \"%1\"").arg(id));
    std::unique_ptr<TDADataTableRules> rules = cls->Create(this);
    if (!rules)
        throw EDAException(QStringLiteral("Invalid BusinessRulesID \"%1\"").arg(id));
    // Stored before Attach, so BusinessRules already returns the new object while it attaches
    // itself.
    d->Rules = std::move(rules);
    d->Rules->Attach(this);
}

// ---------------------------------------------------------------------------
// Guards

TDAControlsGuard::~TDAControlsGuard()
{
    // EnableControls may run handlers that raise, and an exception must not leave a destructor.
    try {
        m_t->EnableControls();
    } catch (...) {
    }
}

void TDAEditGuard::TCancel::operator()() const
{
    // After a Post or Cancel the table is no longer editing and there is nothing to undo.
    if (Table->Editing())
        Table->Cancel();
}

// Applies the table's streaming options for the guard's lifetime and remembers what it really
// changed, so that a filter which was already off is not switched on at the end. Events go off
// first, so that removing the filter already happens without handlers.
TDAStreamingGuard::TDAStreamingGuard(TDADataTable &t) : m_t(&t)
{
    if (t.StreamingOptions().testFlag(soDisableEventsWhileStreaming)) {
        t.DisableEventHandlers();
        m_events = true;
    }
    if (t.StreamingOptions().testFlag(soDisableFiltering) && t.Filtered()) {
        t.SetFiltered(false);
        m_filter = true;
    }
}

// Undoes the changes in reverse order: the filter comes back while handlers are still off. A
// failure there is swallowed, so the handlers are enabled again in any case.
TDAStreamingGuard::~TDAStreamingGuard()
{
    try {
        if (m_filter)
            m_t->SetFiltered(true);
    } catch (...) {
    }
    if (m_events)
        m_t->EnableEventHandlers();
}
