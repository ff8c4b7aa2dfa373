// Cursor side of the in-memory table: visible rows, order, master range,
// navigation, locate, and how a change of the shared store reaches every
// cursor.

#include "uDATablePrivate.h"

#include <QVarLengthArray>
#include <algorithm>
#include <utility>

namespace {

// Cuts the text at semicolons, trims each part and drops the empty ones, so " A; ;B;" gives A and
// B. Text with no names in it gives an empty list, which ResolveLink takes as no link and
// ParsedLocateKeys rejects.
QStringList SplitNames(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(u';')) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

// Sent after a whole rebuild, when no single row position would describe the change, hence the two
// -1 values.
const TDADataEventInfo kReset{TDADataEventInfo::chReset, -1, -1, nullptr};

} // namespace

void TDATablePrivate::RaiseClosed()
{
    throw EDatabaseError(DAMessages::DatasetClosed());
}

// The order of the view: sort keys first, each flipped when descending, then the store's rank,
// then the slot number. Two different slots therefore never compare as equal, which is what lets
// InsertPos and FindVisiblePos find one exact row by binary search.
bool TDATablePrivate::Less(int a, int b) const
{
    const auto &cols = Store->Columns;
    for (const TDASortKey &k : SortKeys) {
        const int c = cols[size_t(k.Column)]->CompareCells(a, b, k.CaseInsensitive);
        if (c != 0)
            return k.Desc ? c > 0 : c < 0;
    }
    const int64_t ra = Store->Ranks[size_t(a)], rb = Store->Ranks[size_t(b)];
    return ra < rb || (ra == rb && a < b);
}

// Without a link each row belongs to the range. With a link but no valid master key none does, so
// a detail whose master has no current row, or a null in a link field, shows no rows.
bool TDATablePrivate::PassesMaster(int slot) const
{
    if (!HasLink)
        return true;
    if (!MasterKeyValid)
        return false;
    for (size_t i = 0; i < DetailColumns.size(); ++i)
        if (Store->Columns[size_t(DetailColumns[i])]->CompareCellValue(slot, MasterKey[i], false) != 0)
            return false;
    return true;
}

// The compiled terms are joined by AND and run before the handler, so the handler is called only
// for rows that the filter text already let through.
bool TDATablePrivate::PassesFilter(int slot)
{
    if (!FilteredFlag)
        return true;
    for (const TDAFilterTerm &t : FilterTerms)
        if (!TermMatches(t, slot))
            return false;
    if (OnFilterRecord.Assigned()) {
        bool accept = true;
        {
            // Field reads inside the handler must see the row being tested and not the current
            // one. The inner block ends that redirection as soon as the handler returns.
            const TReadScope at(*this, slot, false, dsFilter);
            OnFilterRecord(q, accept);
        }
        if (!accept)
            return false;
    }
    return true;
}

// The tests run in this order so that a filter handler is never called for a dead row or for a row
// of another master.
bool TDATablePrivate::IsMember(int slot)
{
    return Store->IsLive(slot) && PassesMaster(slot) && PassesFilter(slot);
}

// Gives the first visible position whose row does not sort before the slot. The view must already
// be in order, so a row whose keys changed has to be erased before its new place is searched.
int TDATablePrivate::InsertPos(int slot) const
{
    return Visible.LowerBound([&](int s) { return Less(s, slot); });
}

// Finds a row by its sort keys, so it works only while the cells still hold the values by which
// the row was placed. Once they change, use the positions that CursorPositions took beforehand.
// Gives -1 for a row outside the view.
int TDATablePrivate::FindVisiblePos(int slot) const
{
    if (slot < 0 || !Store)
        return -1;
    // CurPos can be -1 while CurSlot is still set, as for an edited row that left the view, so the
    // position is checked against the view before it is trusted.
    if (slot == CurSlot && CurPos >= 0 && CurPos < Visible.Size() && Visible.At(CurPos) == slot)
        return CurPos; // the current row, as a lookup of a row's own key finds it
    // The search gives a position for rows outside the view too; only the comparison of the slot
    // found tells the two cases apart.
    const int pos = InsertPos(slot);
    return pos < Visible.Size() && Visible.At(pos) == slot ? pos : -1;
}

std::vector<int> TDATablePrivate::CandidateSlots(TDARowScope scope) const
{
    std::vector<int> out;
    CandidateSlots(scope, out);
    return out;
}

// Fills out in natural order, without applying the filter. rsVisible is handled like rsMasterRange
// here, so a caller that wants the visible rows must filter them itself or read Visible.
void TDATablePrivate::CandidateSlots(TDARowScope scope, std::vector<int> &out) const
{
    out.clear();
    if (scope == rsAllRows || !HasLink) {
        out.reserve(size_t(Store->Natural.Size()));
        Store->Natural.ForEach([&](int s) {
            if (Store->IsLive(s))
                out.push_back(s);
        });
        return;
    }
    if (!MasterKeyValid)
        return;
    TDAHashIndex *ix = Store->HashIndexFor(DetailColumns, true);
    const uint64_t h = ix->HashOfValues(Store->Columns, MasterKey.data());
    // Different values can share a hash, so each row found is compared with the master key itself.
    ix->ForEach(h, [&](int s) {
        if (PassesMaster(s))
            out.push_back(s);
    });
    // The hash walk promises no natural order, and SortRows relies on receiving the rows in it to
    // settle ties.
    Store->SortByRank(out);
}

// Builds the view afresh from master range, filter and order, then chooses the current row. With
// keepPosition the same row stays current; if it is gone, its old index is limited to the new
// size, so index 7 in a view of 5 rows becomes 4. Otherwise the first row becomes current. It
// sends no event: the callers do that and notify the details.
void TDATablePrivate::RebuildVisible(bool keepPosition)
{
    // the rows vector of the last rebuild lends its room (a filter handler
    // that rebuilds another cursor finds none and takes its own)
    std::vector<int> rows;
    rows.swap(SpareRows);
    CandidateSlots(rsMasterRange, rows);
    if (FilteredFlag && (!FilterTerms.empty() || OnFilterRecord.Assigned())) {
        std::vector<int> kept;
        kept.reserve(rows.size());
        for (int s : rows)
            if (PassesFilter(s))
                kept.push_back(s);
        rows.swap(kept);
    }
    SortRows(rows);
    Visible.Assign(rows);
    rows.swap(SpareRows);
    const int n = Visible.Size();
    int pos = n > 0 ? 0 : -1;
    if (keepPosition && CurSlot >= 0 && n > 0) {
        // Visible already holds the new rows while CurPos and CurSlot still describe the old view;
        // SetCurrent brings them together below.
        const int p = FindVisiblePos(CurSlot);
        pos = p >= 0 ? p : std::clamp(CurPos, 0, n - 1);
    }
    SetCurrent(pos);
}

// Sorts indexes into rows instead of the slots, so that keys encoded as integers can be looked up
// by index, and then moves the slots into the order found.
void TDATablePrivate::SortRows(std::vector<int> &rows) const
{
    // rows come in natural order: a stable sort by the keys keeps it for ties
    if (SortKeys.empty() || rows.size() < 2)
        return;
    const size_t n = rows.size();
    std::vector<std::vector<int64_t>> keys(SortKeys.size());
    for (size_t k = 0; k < SortKeys.size(); ++k) {
        const TDAColumn &col = *Store->Columns[size_t(SortKeys[k].Column)];
        std::vector<int64_t> enc(n);
        bool ok = true;
        // One cell that cannot be encoded drops the whole column's encoding, since encoded and
        // plain cells could not be compared with each other. The empty keys[k] then sends the
        // comparison to CompareCells. A kept encoding is never empty, because lists of fewer than
        // two rows have already returned.
        for (size_t i = 0; i < n && ok; ++i)
            ok = col.EncodeKey(rows[i], enc[i]);
        if (ok)
            keys[k] = std::move(enc);
    }
    // Takes indexes into rows, not slots, so rows must stay untouched until the sort is done.
    auto less = [&](int a, int b) {
        for (size_t k = 0; k < SortKeys.size(); ++k) {
            const TDASortKey &key = SortKeys[k];
            int c;
            if (!keys[k].empty()) {
                const int64_t x = keys[k][size_t(a)], y = keys[k][size_t(b)];
                c = x < y ? -1 : (x > y ? 1 : 0);
            } else {
                c = Store->Columns[size_t(key.Column)]->CompareCells(rows[size_t(a)], rows[size_t(b)], key.CaseInsensitive);
            }
            if (c != 0)
                return key.Desc ? c > 0 : c < 0;
        }
        return false;
    };
    // rows loaded in key order need no sort
    bool inOrder = true;
    // Comparing neighbours is enough. Equal neighbours count as in order, because they already
    // stand in natural order.
    for (size_t i = 1; i < n && inOrder; ++i)
        inOrder = !less(int(i), int(i - 1));
    if (inOrder)
        return;
    std::vector<int> idx(n);
    for (size_t i = 0; i < n; ++i)
        idx[i] = int(i);
    // The sort must be stable: ties then stay in rank order, as Less puts them. With any other
    // order for ties, the binary searches over the view could miss rows.
    std::stable_sort(idx.begin(), idx.end(), less);
    std::vector<int> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = rows[size_t(idx[i])];
    rows.swap(sorted);
}

// Keeps CurPos and CurSlot in step: a position outside the view sets both to -1. An empty view
// turns on both end flags, while for a view with rows the flags are left to the caller. No event
// is sent.
void TDATablePrivate::SetCurrent(int pos)
{
    CurPos = pos;
    CurSlot = pos >= 0 && pos < Visible.Size() ? Visible.At(pos) : -1;
    if (CurSlot < 0)
        CurPos = -1;
    if (Visible.Empty())
        BofFlag = EofFlag = true;
}

// Turns the order in force into column keys. An index name wins over index field names, and these
// over sort fields; with none of them the rows stay in natural order. While the table is inactive
// the keys are only cleared, so a wrong field name is not noticed here.
void TDATablePrivate::ResolveOrder()
{
    SortKeys.clear();
    if (State == dsInactive || !Store)
        return;
    QStringList names;
    std::vector<bool> desc, ci;
    if (!IndexName.isEmpty()) {
        const TIndexDef *def = IndexDefs.Find(IndexName);
        if (!def)
            throw EDatabaseError(DAMessages::IndexNotFound(IndexName));
        names = SplitNames(def->Fields);
        const QStringList ciList = SplitNames(def->CaseInsFields), descList = SplitNames(def->DescFields);
        // An option covers all the fields only while its own list is empty. With Fields "A;B",
        // ixDescending and DescFields "B", A ascends and B descends. A field named in a list gets
        // the setting even without the option.
        const bool ciAll = def->Options.testFlag(ixCaseInsensitive) && ciList.isEmpty();
        const bool descAll = def->Options.testFlag(ixDescending) && descList.isEmpty();
        for (const QString &n : names) {
            ci.push_back(ciAll || ciList.contains(n, Qt::CaseInsensitive));
            desc.push_back(descAll || descList.contains(n, Qt::CaseInsensitive));
        }
    } else if (!IndexFieldNames.isEmpty()) {
        names = SplitNames(IndexFieldNames);
        desc.assign(size_t(names.size()), false);
        ci.assign(size_t(names.size()), false);
    } else if (!SortFields.isEmpty()) {
        names = SortFields;
        for (int i = 0; i < names.size(); ++i) {
            // Directions may be fewer than the fields, and the missing ones mean ascending: three
            // fields with the single direction sdDescending sort the first one down and the other
            // two up.
            desc.push_back(size_t(i) < SortDirs.size() && SortDirs[size_t(i)] == sdDescending);
            ci.push_back(false);
        }
    }
    std::vector<TDASortKey> keys;
    for (int i = 0; i < names.size(); ++i) {
        TDAField *f = Fields.FieldByName(names[i]);
        // Less reads cells straight from the store's columns, so a field without a column cannot
        // be a key.
        if (f->FieldKind() != fkData || f->m_column < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' cannot be used to order the rows").arg(f->Name()));
        keys.push_back(TDASortKey{f->m_column, desc[size_t(i)], ci[size_t(i)]});
    }
    // Assigned only once each name has been resolved, so that an unknown field leaves no partial
    // order behind.
    SortKeys = std::move(keys);
}

// Turns the master and detail field names into detail columns and master names. It starts by
// dropping the link, so an early return or an error leaves the table unlinked. The key is invalid
// afterwards, so ComputeMasterKey has to run before the rows are rebuilt, or the range is empty.
void TDATablePrivate::ResolveLink()
{
    HasLink = false;
    DetailColumns.clear();
    MasterFieldNames.clear();
    MasterKeyValid = false;
    if (!MasterSource || !Store)
        return;
    const QStringList mf = SplitNames(MasterFieldsText);
    const QStringList df = SplitNames(DetailFieldsText);
    if (mf.isEmpty() || df.isEmpty())
        return; // no link until both lists are given
    if (mf.size() != df.size())
        throw EDatabaseError(QStringLiteral("MasterFields '%1' and DetailFields '%2' name different numbers of fields")
                                 .arg(MasterFieldsText, DetailFieldsText));
    std::vector<int> cols;
    for (const QString &n : df) {
        TDAField *f = Fields.FieldByName(n);
        if (f->FieldKind() != fkData || f->m_column < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' cannot link to a master").arg(f->Name()));
        cols.push_back(f->m_column);
    }
    // Looked up only so that a wrong name raises here. The names are kept instead of the fields,
    // and ComputeMasterKey finds the fields again each time.
    if (TDADataTable *master = MasterSource->DataSet())
        for (const QString &n : mf)
            master->FieldByName(n);
    DetailColumns = std::move(cols);
    MasterFieldNames = mf;
    HasLink = true;
    // The result is not needed yet; CandidateSlots asks for the same index on each rebuild of a
    // linked table.
    Store->HashIndexFor(DetailColumns, true);
}

// Reads the link values of the master's current row and converts them to the types of the detail
// columns, as the comparison and the hash in CandidateSlots need. A closed master, a missing
// field, a null or a value that does not convert leaves the key invalid, and the detail then shows
// no rows.
void TDATablePrivate::ComputeMasterKey()
{
    MasterKeyValid = false;
    MasterKey.clear();
    if (!HasLink)
        return;
    TDADataTable *master = MasterSource ? MasterSource->DataSet() : nullptr;
    if (!master || !master->Active())
        return;
    TDATablePrivate *m = master->d.get();
    // A master that is inserting may have no slot yet but can still supply link values; in any
    // other state a missing current row means there is no key.
    if (m->State != dsInsert && m->CurSlot < 0)
        return;
    const QStringList &mf = MasterFieldNames;
    std::vector<Value> key;
    key.swap(MasterKey); // the room of the last key, empty
    for (int i = 0; i < mf.size(); ++i) {
        TDAField *f = master->FindField(mf[i]);
        if (!f)
            return;
        const Value v = m->ReadCell(f);
        if (v.IsNull())
            return;
        try {
            key.push_back(ConvertToDataType(v, Store->Columns[size_t(DetailColumns[size_t(i)])]->Type()));
        } catch (const EConvertError &) {
            return;
        }
        // A conversion can itself give null, and a null must never link to detail rows that hold
        // null.
        if (key.back().IsNull())
            return;
    }
    MasterKey = std::move(key);
    MasterKeyValid = true;
}

void TDATablePrivate::NotifyDetailTables()
{
    if (Details.size() == 1) {
        // nothing follows it that it could take away
        TDADataTable *t = Details.front().data();
        if (t && t->Active())
            t->DoMasterChanged();
        return;
    }
    // DoMasterChanged can run handlers that unlink or destroy a detail. The loop therefore walks a
    // copy, and a destroyed table reads as null through its QPointer.
    const QVarLengthArray<QPointer<TDADataTable>, 4> details(Details.begin(), Details.end());
    for (const QPointer<TDADataTable> &t : details)
        if (t && t->Active())
            t->DoMasterChanged();
}

// Moves to another row in a fixed order: before-scroll handlers and rules, the move, the data
// links, after-scroll handlers and rules, and the details last. Moving to the present position
// does nothing and sends nothing. Callers settle a pending edit first and set BofFlag and EofFlag
// themselves afterwards.
void TDATablePrivate::ScrollTo(int pos)
{
    if (pos == CurPos)
        return;
    q->CallEvent(EvBeforeScroll);
    NotifyRules(&TDADataTableRules::BeforeScroll);
    const int old = CurPos;
    SetCurrent(pos);
    q->DataEvent(deDataSetScroll, TDADataEventInfo{TDADataEventInfo::chNone, CurPos, old, nullptr});
    q->CallEvent(EvAfterScroll);
    NotifyRules(&TDADataTableRules::AfterScroll);
    NotifyDetails();
}

// One -1 for each cursor of the store: the old positions of a row that was in no view before the
// change.
TDACursorPositions TDATablePrivate::NoCursorPositions() const
{
    TDACursorPositions out(qsizetype(Store->Cursors.size()));
    std::fill(out.begin(), out.end(), -1);
    return out;
}

// Must be called before the cells change, since FindVisiblePos searches by their values. The
// results follow the order of Store->Cursors, and Propagate pairs them with the cursors by index.
TDACursorPositions TDATablePrivate::CursorPositions(int slot) const
{
    TDACursorPositions out;
    for (TDADataTable *c : Store->Cursors) {
        const TDATablePrivate *p = c->d.get();
        out.push_back(p->State == dsInactive ? -1 : p->FindVisiblePos(slot));
    }
    return out;
}

// Brings one changed row to each cursor of the store. Only the cursor that made the change gets
// followSlot and moves to the row; the others keep their own current row where they can.
void TDATablePrivate::Propagate(int slot, const TDACursorPositions &oldPos, int followSlot,
                                const TDAChangedColumns *changed)
{
    // a handler may close a cursor or open another one
    const QVarLengthArray<TDADataTable *, 4> cursors(Store->Cursors.begin(), Store->Cursors.end());
    for (qsizetype i = 0; i < cursors.size(); ++i) {
        TDADataTable *c = cursors[i];
        // A cursor that has left the list may already be destroyed, so its pointer is only
        // compared and not used.
        if (std::find(Store->Cursors.begin(), Store->Cursors.end(), c) == Store->Cursors.end())
            continue;
        c->d->ApplyRowChange(slot, i < oldPos.size() ? oldPos[i] : -1, c == q ? followSlot : -1, changed);
    }
}

// Updates this view for one row whose cells or liveness have already changed. oldPos is its
// position before the change, or -1 when it was not visible. A null changed means that the changed
// columns are unknown, so the row is placed anew.
void TDATablePrivate::ApplyRowChange(int slot, int oldPos, int followSlot, const TDAChangedColumns *changed)
{
    if (State == dsInactive || !Store)
        return;
    const int prevSlot = CurSlot;
    const int prevPos = CurPos;
    const bool live = Store->IsLive(slot);
    if (State == dsEdit && CurSlot == slot && !live) {
        // the row being edited was deleted through another cursor
        ResetEditBuffer();
        State = dsBrowse;
        q->DataEvent(deUpdateState);
    }
    const bool member = live && IsMember(slot);
    bool keysChanged = true;
    // A row that was visible and whose sort columns are untouched cannot move, which saves the
    // erase and the search.
    if (changed && oldPos >= 0) {
        keysChanged = false;
        for (const TDASortKey &k : SortKeys)
            keysChanged = keysChanged || (*changed)[size_t(k.Column)];
    }
    int newPos = -1;
    bool moved = false;
    if (oldPos >= 0 && member && !keysChanged) {
        newPos = oldPos; // the row keeps its place
    } else {
        // Erased by the old position, since a search by the new values would look in the wrong
        // place. It also has to happen before InsertPos, which needs a view in order.
        if (oldPos >= 0)
            Visible.Erase(oldPos);
        if (member) {
            newPos = InsertPos(slot);
            Visible.Insert(newPos, slot);
        }
        moved = true;
    }
    const int n = Visible.Size();
    if (State == dsEdit && CurSlot == slot) {
        CurPos = newPos; // the edited row stays current even when it left the view
    } else if ((followSlot == slot || CurSlot == slot) && newPos >= 0) {
        SetCurrent(newPos);
    } else if (CurSlot == slot) {
        // The current row left the view, so the row that took its place becomes current, or the
        // last one: with old position 4 and 4 rows left, position 3.
        const int p = std::min(oldPos >= 0 ? oldPos : prevPos, n - 1);
        SetCurrent(n > 0 ? std::max(p, 0) : -1);
    } else if (CurSlot >= 0) {
        // Another row changed, and the current row keeps its slot while its index shifts. With the
        // current row at 5, a row that moves from 2 to 4 first lowers it to 4, and the insert at 4
        // raises it to 5 again.
        int p = prevPos;
        if (moved && p >= 0) {
            if (oldPos >= 0 && oldPos < p)
                --p;
            if (newPos >= 0 && newPos <= p)
                ++p;
        }
        // The shifted index is only a guess until the view confirms it; otherwise the row is
        // searched for by its keys.
        if (p < 0 || p >= n || Visible.At(p) != CurSlot)
            p = FindVisiblePos(CurSlot);
        if (p < 0)
            p = std::min(prevPos, n - 1);
        SetCurrent(n > 0 ? std::max(p, 0) : -1);
    } else if (State != dsInsert) {
        // The view had no current row, so its first row becomes current. During an insert the
        // cursor stays without one, because the new row is the current record.
        SetCurrent(n > 0 ? 0 : -1);
    }
    if (n > 0) {
        BofFlag = false;
        EofFlag = false;
    }
    // A row that was neither visible before nor is now sends no change event. For a move, FromRow
    // is the index before the row was taken out and Row the index after it was put back. A row
    // placed anew at its old index counts as updated.
    if (oldPos >= 0 || newPos >= 0) {
        TDADataEventInfo info;
        if (oldPos < 0) {
            info.Change = TDADataEventInfo::chInserted;
            info.Row = newPos;
        } else if (newPos < 0) {
            info.Change = TDADataEventInfo::chRemoved;
            info.Row = oldPos;
        } else if (oldPos == newPos) {
            info.Change = TDADataEventInfo::chUpdated;
            info.Row = newPos;
        } else {
            info.Change = TDADataEventInfo::chMoved;
            info.Row = newPos;
            info.FromRow = oldPos;
        }
        q->DataEvent(deDataSetChange, info);
    }
    // The details also need telling when the current row stays the same but its own values
    // changed, since a link field may be among them.
    if (CurSlot != prevSlot || CurSlot == slot)
        NotifyDetails();
}

// ---------------------------------------------------------------------------
// Navigation

bool TDADataTable::IsEmpty() const
{
    return !d->Store || d->Visible.Empty();
}

int TDADataTable::RecordCount() const
{
    return d->Store ? d->Visible.Size() : 0;
}

// An edited row that has left the view has CurPos -1 and so gives 0, just as an empty view does.
int TDADataTable::RecNo() const
{
    if (!d->Store)
        return 0;
    if (d->State == dsInsert)
        return -1;
    return d->CurPos + 1;
}

void TDADataTable::SetRecNo(int recNo)
{
    d->CheckActive();
    CheckBrowseMode();
    // Read after CheckBrowseMode, because posting a pending edit can add a row to the view or take
    // one out.
    const int n = d->Visible.Size();
    if (n == 0)
        return;
    // Out-of-range numbers go to the nearest end: in 10 rows, 0 selects row 1 and 99 selects row
    // 10.
    d->ScrollTo(std::clamp(recNo, 1, n) - 1);
    d->BofFlag = d->EofFlag = false;
}

bool TDADataTable::Bof() const
{
    return d->BofFlag;
}

bool TDADataTable::Eof() const
{
    return d->EofFlag;
}

void TDADataTable::First()
{
    d->CheckActive();
    CheckBrowseMode();
    const int n = d->Visible.Size();
    // For an empty view the target is -1, which equals the present position, so no scroll events
    // are sent.
    d->ScrollTo(n > 0 ? 0 : -1);
    d->BofFlag = true;
    d->EofFlag = n == 0;
}

void TDADataTable::Last()
{
    d->CheckActive();
    CheckBrowseMode();
    const int n = d->Visible.Size();
    d->ScrollTo(n - 1);
    d->EofFlag = true;
    d->BofFlag = n == 0;
}

void TDADataTable::Next()
{
    MoveBy(1);
}

void TDADataTable::Prior()
{
    MoveBy(-1);
}

// Moves by up to distance rows and returns the signed number of rows really moved. Bof and Eof
// turn on only when the target lies beyond an end: in 10 rows, Next from index 8 reaches 9 with
// Eof false, and one more Next returns 0 with Eof true. A loop that runs until Eof therefore sees
// the last row.
int TDADataTable::MoveBy(int distance)
{
    d->CheckActive();
    if (d->Editing())
        CheckBrowseMode();
    const int n = d->Visible.Size();
    if (n == 0) {
        d->BofFlag = d->EofFlag = true;
        return 0;
    }
    const int from = std::max(d->CurPos, 0);
    // Computed in 64 bits, so that a very large distance cannot overflow before it is limited to
    // the view.
    const int64_t target = int64_t(from) + distance;
    const int to = int(std::clamp<int64_t>(target, 0, n - 1));
    d->ScrollTo(to);
    d->BofFlag = target < 0;
    d->EofFlag = target > n - 1;
    return to - from;
}

// ---------------------------------------------------------------------------
// Order

TIndexDefs &TDADataTable::IndexDefs()
{
    return d->IndexDefs;
}

const TIndexDefs &TDADataTable::IndexDefs() const
{
    return d->IndexDefs;
}

QString TDADataTable::IndexName() const
{
    return d->IndexName;
}

QString TDADataTable::IndexFieldNames() const
{
    return d->IndexFieldNames;
}

// Applies the keys that ResolveOrder left in SortKeys: settles a pending edit, rebuilds the view
// and sends one reset. The details are told only when another row became current, since a new
// order alone does not change the master's values.
void TDATablePrivate::ChangeOrder(bool keepPosition)
{
    if (State == dsInactive || !Store)
        return;
    q->CheckBrowseMode();
    const int prev = CurSlot;
    RebuildVisible(keepPosition);
    q->DataEvent(deDataSetChange, kReset);
    if (CurSlot != prev)
        NotifyDetails();
}

namespace {

// Sets a new order (index name, index field names or sort fields; the others
// are cleared) and applies it. An order that cannot be resolved raises and
// leaves the previous one in force.
void ApplyOrder(TDATablePrivate *p, const QString &indexName, const QString &indexFieldNames,
                const QStringList &sortFields, const std::vector<TDASortDirection> &sortDirs)
{
    QString oldName = std::exchange(p->IndexName, indexName);
    QString oldFieldNames = std::exchange(p->IndexFieldNames, indexFieldNames);
    QStringList oldSortFields = std::exchange(p->SortFields, sortFields);
    std::vector<TDASortDirection> oldSortDirs = std::exchange(p->SortDirs, sortDirs);
    {
        // Runs only when ResolveOrder throws. The block ends before ChangeOrder, so errors raised
        // while the rows are being reordered do not bring the old order back.
        const TScopeFailure restore([&] {
            p->IndexName = std::move(oldName);
            p->IndexFieldNames = std::move(oldFieldNames);
            p->SortFields = std::move(oldSortFields);
            p->SortDirs = std::move(oldSortDirs);
            // The failed attempt has already cleared SortKeys, so the restored names have to be
            // resolved again.
            p->ResolveOrder();
        });
        p->ResolveOrder();
    }
    p->ChangeOrder(true);
}

} // namespace

void TDADataTable::SetIndexName(const QString &name)
{
    // Checked here as well because ResolveOrder returns before looking up the name while the table
    // is closed. An empty name is accepted and clears the order.
    if (!name.isEmpty() && !d->IndexDefs.Find(name))
        throw EDatabaseError(DAMessages::IndexNotFound(name));
    ApplyOrder(d.get(), name, QString(), {}, {});
}

void TDADataTable::SetIndexFieldNames(const QString &fieldNames)
{
    ApplyOrder(d.get(), QString(), fieldNames, {}, {});
}

// Replaces any index order. An empty list of names puts the rows back in natural order.
void TDADataTable::Sort(const QStringList &fieldNames, const std::vector<TDASortDirection> &directions)
{
    ApplyOrder(d.get(), QString(), QString(), fieldNames, directions);
}

void TDADataTable::ReorderRows()
{
    // SortKeys holds the definition as it was when last resolved, so a change made in place has no
    // effect until this runs.
    d->ResolveOrder();
    d->ChangeOrder(true);
}

// ---------------------------------------------------------------------------
// Filter

QString TDADataTable::Filter() const
{
    return d->FilterText;
}

void TDADataTable::SetFilter(const QString &filter)
{
    // Compiled before anything is stored, so that a filter that raises leaves the old text and
    // terms together.
    std::vector<TDAFilterTerm> terms = d->CompileFilter(filter);
    d->FilterText = filter;
    d->FilterTerms = std::move(terms);
    // With filtering off, the new filter is only kept; SetFiltered(true) applies it later.
    if (d->FilteredFlag)
        d->FilterChanged();
}

bool TDADataTable::Filtered() const
{
    return d->FilteredFlag;
}

void TDADataTable::SetFiltered(bool filtered)
{
    if (filtered == d->FilteredFlag)
        return;
    d->FilteredFlag = filtered;
    d->FilterChanged();
}

TFilterOptions TDADataTable::FilterOptions() const
{
    return d->FilterOpts;
}

void TDADataTable::SetFilterOptions(TFilterOptions options)
{
    if (options == d->FilterOpts)
        return;
    d->FilterOpts = options;
    if (d->FilteredFlag)
        d->FilterChanged();
}

TDAFilterRecordEvent TDADataTable::OnFilterRecord() const
{
    return d->OnFilterRecord;
}

// Handlers are not compared, so assigning the same one again runs the filter anew. That is a way
// to refresh the rows after something the handler depends on has changed.
void TDADataTable::SetOnFilterRecord(const TDAFilterRecordEvent &handler)
{
    d->OnFilterRecord = handler;
    if (d->FilteredFlag)
        d->FilterChanged();
}

// Unlike a change of order, a change of filter puts the cursor on the first row with Bof set, even
// when the former current row is still visible.
void TDATablePrivate::FilterChanged()
{
    if (State == dsInactive || !Store)
        return;
    q->CheckBrowseMode();
    const int prev = CurSlot;
    RebuildVisible(false);
    BofFlag = true;
    EofFlag = Visible.Empty();
    q->DataEvent(deDataSetChange, kReset);
    if (CurSlot != prev)
        NotifyDetails();
}

// ---------------------------------------------------------------------------
// Locate and lookups

namespace {

bool IsRecIdName(const QString &name)
{
    return name.compare(QLatin1String("RecID"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Keeps the last four parsed key texts, most recent first, so that repeated Locate calls skip the
// splitting and the field lookup. The reference returned holds only until the next call, which may
// reorder or replace the entries. The entries hold field pointers and so must not outlive those
// fields.
const TDATablePrivate::TLocateKeys &TDATablePrivate::ParsedLocateKeys(const QString &keyFields)
{
    constexpr size_t kKept = 4;
    for (size_t i = 0; i < LocateKeys.size(); ++i) {
        if (LocateKeys[i].Text == keyFields && !keyFields.isEmpty()) {
            // Moves the entry found to the front and shifts those before it by one: a hit on C in
            // A, B, C, D gives C, A, B, D.
            std::rotate(LocateKeys.begin(), LocateKeys.begin() + long(i), LocateKeys.begin() + long(i) + 1);
            return LocateKeys.front();
        }
    }
    const QStringList names = SplitNames(keyFields);
    if (names.isEmpty())
        throw EDatabaseError(QStringLiteral("Locate needs at least one field"));
    TLocateKeys parsed{keyFields, {}, false};
    for (const QString &n : names) {
        if (IsRecIdName(n)) {
            parsed.RecId = true;
            // A null field stands for the RecID in a key list, and the locate steps below test for
            // it.
            parsed.Fields.push_back(nullptr);
        } else {
            parsed.Fields.push_back(Fields.FieldByName(n));
        }
    }
    if (LocateKeys.size() == kKept)
        LocateKeys.pop_back();
    LocateKeys.insert(LocateKeys.begin(), std::move(parsed));
    return LocateKeys.front();
}

// Settles a pending edit even when nothing is found; the cursor itself moves only on a match. The
// number of values must equal the number of fields, with a value that is not an array counting as
// one.
bool TDADataTable::Locate(const QString &keyFields, const Value &keyValues, TLocateOptions options)
{
    d->CheckActive();
    CheckBrowseMode();
    const TDATablePrivate::TLocateKeys &keys = d->ParsedLocateKeys(keyFields);
    const std::vector<TDAField *> &fields = keys.Fields;
    const bool recId = keys.RecId;
    const Value *values = &keyValues;
    size_t count = 1;
    if (keyValues.IsArray()) {
        values = keyValues.ArrayItems().data();
        count = keyValues.ArrayItems().size();
    }
    if (count != fields.size())
        throw EDatabaseError(QStringLiteral("Locate got %1 values for %2 fields").arg(count).arg(fields.size()));
    const int pos = d->LocatePos(fields, recId, values, options);
    if (pos < 0)
        return false;
    d->ScrollTo(pos);
    // Cleared even when the row found was already current, in which case ScrollTo did nothing.
    d->BofFlag = d->EofFlag = false;
    return true;
}

// Prepares the values once for all rows: empty and null values become null, and the rest take the
// field's type. Text for a case-insensitive or partial search stays plain text. AllData ends up
// true only when each key is a data field, which the order and hash searches require because they
// read columns directly.
TDATablePrivate::TLocateQuery TDATablePrivate::MakeLocateQuery(const std::vector<TDAField *> &fields,
                                                               bool recIdField, const Value *rawValues,
                                                               TLocateOptions options)
{
    TLocateQuery q{fields, QVarLengthArray<Value, 8>(qsizetype(fields.size())),
                   options.testFlag(loCaseInsensitive), options.testFlag(loPartialKey), !recIdField};
    for (size_t i = 0; i < fields.size(); ++i) {
        const Value &v = rawValues[i];
        if (!fields[i]) {
            q.Values[i] = v.IsEmptyOrNull() ? Value::Null() : Value(int(v.ToInt32()));
            continue;
        }
        const TDADataType t = fields[i]->DataType();
        if (fields[i]->FieldKind() != fkData)
            q.AllData = false;
        if (v.IsEmptyOrNull())
            q.Values[i] = Value::Null();
        else if (IsStringType(t) && !q.Plain())
            q.Values[i] = Value(v.ToString());
        else
            q.Values[i] = ConvertToDataType(v, t);
    }
    return q;
}

bool TDATablePrivate::LocateMatches(const TLocateQuery &q, int slot)
{
    const bool ci = q.CaseInsensitive, partial = q.Partial;
    for (size_t i = 0; i < q.Fields.size(); ++i) {
        const Value &v = q.Values[i];
        TDAField *f = q.Fields[i];
        if (!f) {
            // A null RecID matches no row.
            if (v.IsNull() || Store->RecIds[size_t(slot)] != v.RawInt())
                return false;
            continue;
        }
        if (f->FieldKind() == fkData) {
            TDAColumn &col = *Store->Columns[size_t(f->m_column)];
            const bool text = IsStringType(f->DataType());
            // The loose options apply to text columns only; a number in the same key list is still
            // compared exactly.
            if (col.CompareCellValue(slot, v, ci && text, partial && text) != 0)
                return false;
        } else {
            // A field that is not a data field has its value worked out for this row, which is why
            // such keys can only be found by scanning or through a RecID.
            const Value cell = ReadCellAtSlot(f, slot);
            if (cell.IsText() && v.IsText() && (ci || partial)) {
                const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
                const QString a = cell.ToString(), b = v.ToString();
                if (!(partial ? a.startsWith(b, cs) : a.compare(b, cs) == 0))
                    return false;
            } else if (!DASameValue(cell, v)) {
                return false;
            }
        }
    }
    return true;
}

// The row with the RecID of the first RecID key, when it is visible and
// matches the other keys; none without a RecID key.
std::optional<int> TDATablePrivate::LocateByRecId(const TLocateQuery &q)
{
    for (size_t i = 0; i < q.Fields.size(); ++i) {
        if (q.Fields[i])
            continue;
        // Here -1 is a final "not found" that ends the search, while the empty optional at the end
        // lets LocatePos try another way.
        if (q.Values[i].IsNull())
            return -1;
        const int slot = Store->SlotOfRecId(int32_t(q.Values[i].RawInt()));
        if (slot < 0 || !Store->IsLive(slot))
            return -1;
        const int pos = FindVisiblePos(slot);
        return pos >= 0 && LocateMatches(q, slot) ? pos : -1;
    }
    return std::nullopt;
}

// A binary search when the leading keys of the order are exactly the locate
// fields, compared case-sensitively; none when the order does not serve.
std::optional<int> TDATablePrivate::LocateThroughOrder(const TLocateQuery &q)
{
    const std::vector<TDAField *> &fields = q.Fields;
    if (!q.Plain() || !q.AllData || SortKeys.size() < fields.size())
        return std::nullopt;
    // The locate fields may come in another order than the sort keys: with rows ordered by A;B, a
    // locate on "B;A" gives the map 1, 0.
    QVarLengthArray<int, 8> map(qsizetype(fields.size()), -1); // key k -> locate value
    for (size_t k = 0; k < fields.size(); ++k) {
        if (SortKeys[k].CaseInsensitive)
            return std::nullopt;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i]->m_column == SortKeys[k].Column)
                map[k] = int(i);
        if (map[k] < 0)
            return std::nullopt;
    }
    auto cmpPrefix = [&](int s) {
        for (size_t k = 0; k < fields.size(); ++k) {
            const TDASortKey &key = SortKeys[k];
            int c = Store->Columns[size_t(key.Column)]->CompareCellValue(s, q.Values[size_t(map[k])], false);
            // Flipped for a descending key so that a negative result means "earlier in the view",
            // as the lower bound needs.
            if (c != 0)
                return key.Desc ? -c : c;
        }
        return 0;
    };
    // The lower bound gives the first of several equal rows, the same row that a scan from the top
    // would find.
    const int pos = Visible.LowerBound([&](int s) { return cmpPrefix(s) < 0; });
    if (pos < Visible.Size() && cmpPrefix(Visible.At(pos)) == 0)
        return pos;
    return -1;
}

// The first visible matching row among the store's rows with the values' hash.
int TDATablePrivate::LocateThroughHash(const TLocateQuery &q)
{
    QVarLengthArray<int, 8> cols;
    for (TDAField *f : q.Fields)
        cols.push_back(f->m_column);
    TDAHashIndex *ix = Store->HashIndexFor(cols.data(), size_t(cols.size()), true);
    const uint64_t h = ix->HashOfValues(Store->Columns, q.Values.data());
    int best = -1;
    // The index covers the whole store, so rows outside this view turn up as well and
    // FindVisiblePos drops them. The hash walk is not in view order, so the smallest position is
    // kept.
    ix->ForEach(h, [&](int s) {
        if (!LocateMatches(q, s))
            return;
        const int p = FindVisiblePos(s);
        if (p >= 0 && (best < 0 || p < best))
            best = p;
    });
    return best;
}

int TDATablePrivate::LocateByScan(const TLocateQuery &q)
{
    int pos = 0, found = -1;
    Visible.ForEach([&](int s) {
        // ForEach runs to the end, so once a row is found the test is skipped and the remaining
        // rows are only counted.
        if (found < 0 && LocateMatches(q, s))
            found = pos;
        ++pos;
    });
    return found;
}

// Tries the cheapest way first: the RecID, a binary search through the present order, the hash
// index, and a scan last. Each one must give the first visible match, so that the result does not
// depend on the way chosen. Returns -1 when there is none.
int TDATablePrivate::LocatePos(const std::vector<TDAField *> &fields, bool recIdField, const Value *rawValues,
                               TLocateOptions options)
{
    const TLocateQuery q = MakeLocateQuery(fields, recIdField, rawValues, options);
    if (recIdField)
        if (const std::optional<int> pos = LocateByRecId(q))
            return *pos;
    if (Visible.Size() == 0)
        return -1;
    if (const std::optional<int> pos = LocateThroughOrder(q))
        return *pos;
    // For 32 visible rows or fewer a scan is used, which avoids needing a hash index for a small
    // view.
    if (q.Plain() && q.AllData && Visible.Size() > 32)
        return LocateThroughHash(q);
    return LocateByScan(q);
}

QList<int> TDADataTable::FindRecIDs(const QList<TDAField *> &fields, const std::vector<Value> &values,
                                    TDARowScope scope) const
{
    d->CheckActive();
    if (size_t(fields.size()) != values.size())
        throw EDatabaseError(QStringLiteral("FindRecIDs got %1 values for %2 fields").arg(values.size()).arg(fields.size()));
    QVarLengthArray<Value, 4> conv;
    QVarLengthArray<int, 4> cols;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        TDAField *f = fields[i];
        if (!f || f->DataTable() != this || f->FieldKind() != fkData || f->m_column < 0)
            throw EDatabaseError(QStringLiteral("FindRecIDs needs data fields of the table"));
        const Value &v = values[size_t(i)];
        // A value already of the field's kind is used as it is; the hash needs the others
        // converted first.
        conv.push_back(v.IsEmptyOrNull() ? Value::Null()
                                         : v.kind() == ValueKindOfDataType(f->DataType()) ? v
                                                                                          : ConvertToDataType(v, f->DataType()));
        cols.push_back(f->m_column);
    }
    TDARowStore &st = *d->Store;
    std::vector<int> rowSlots;
    if (!cols.empty()) {
        TDAHashIndex *ix = st.HashIndexFor(cols.data(), size_t(cols.size()), true);
        const uint64_t h = ix->HashOfValues(st.Columns, conv.data());
        // Each return in this walk skips only one row. The values are compared again because
        // different values can share a hash.
        ix->ForEach(h, [&](int s) {
            for (qsizetype i = 0; i < cols.size(); ++i)
                if (st.Columns[size_t(cols[i])]->CompareCellValue(s, conv[i], false) != 0)
                    return;
            if (scope == rsMasterRange && !d->PassesMaster(s))
                return;
            if (scope == rsVisible && d->FindVisiblePos(s) < 0)
                return;
            rowSlots.push_back(s);
        });
    } else {
        // With no fields given, each row in the scope matches.
        rowSlots = d->CandidateSlots(scope);
        if (scope == rsVisible)
            rowSlots = d->Visible.ToVector();
    }
    // Sorting with Less gives the order of the view without looking up the position of each row.
    if (scope == rsVisible)
        std::sort(rowSlots.begin(), rowSlots.end(), [&](int a, int b) { return d->Less(a, b); });
    else
        st.SortByRank(rowSlots);
    QList<int> out;
    out.reserve(qsizetype(rowSlots.size()));
    for (int s : rowSlots)
        out.append(st.RecIds[size_t(s)]);
    return out;
}

// The visible rows come in view order and the other scopes in natural order. The list is a copy,
// so it stays usable while the caller changes rows.
QList<int> TDADataTable::RecIDs(TDARowScope scope) const
{
    d->CheckActive();
    const std::vector<int> rowSlots = scope == rsVisible ? d->Visible.ToVector() : d->CandidateSlots(scope);
    QList<int> out;
    out.reserve(qsizetype(rowSlots.size()));
    for (int s : rowSlots)
        out.append(d->Store->RecIds[size_t(s)]);
    return out;
}
