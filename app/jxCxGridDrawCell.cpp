// TcxDrawCell: record marking through a mark column and group check boxes,
// and group rows painted with their text and summaries under chosen columns.

#include "jxCxGridDrawCell.h"

#include "RtlApplication.h"
#include "cxCellText.h"
#include "cxDataSourceModel.h"
#include "cxGridSite.h"
#include "jxClassesVariants.h"
#include "jxCxUtils.h"
#include "jxUtils.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace {

// A group's children are groups until the first record; here the children
// of one group are all groups or all records.
bool ChildrenAreGroups(const TcxGridDataController *ADc, int AGroup)
{
    return ADc->ChildIsGroup(AGroup);
}

} // namespace

// ---------------------------------------------------------------------------
// Options

TSummaryOpt::TSummaryOpt(TcxDrawCell *AOwner) : TPersistent(AOwner), FOwner(AOwner) {}

// Setting the present value again does nothing. A real change needs no more than a repaint, since
// GetGroupRowLayout reads this option afresh each time a group row is painted and keeps no layout
// between paints.
void TSummaryOpt::SetDrawSummaries(bool AValue)
{
    if (FDrawSummaries == AValue)
        return;
    FDrawSummaries = AValue;
    FOwner->InvalidateView();
}

void TSummaryOpt::SetBordered(bool AValue)
{
    if (FBordered == AValue)
        return;
    FBordered = AValue;
    FOwner->InvalidateView();
}

// The copy goes through the setters, so the view is repainted just for the options that differ. A
// source of another class is left to TPersistent::Assign.
void TSummaryOpt::Assign(const QObject *ASource)
{
    if (const auto *s = qobject_cast<const TSummaryOpt *>(ASource)) {
        SetDrawSummaries(s->DrawSummaries());
        SetBordered(s->Bordered());
        return;
    }
    TPersistent::Assign(ASource);
}

TGroupTextOpt::TGroupTextOpt(TcxDrawCell *AOwner) : TPersistent(AOwner), FOwner(AOwner) {}

void TGroupTextOpt::SetColumn(const QString &AValue)
{
    // Letter case does not count as a change because TextOptionColumnIndex matches column names
    // without regard to case. Setting "COLNAME" over "colName" therefore keeps the old spelling
    // and causes no repaint.
    if (FColumn.compare(AValue, Qt::CaseInsensitive) == 0)
        return;
    FColumn = AValue;
    FOwner->InvalidateView();
}

void TGroupTextOpt::SetField(const QString &AValue)
{
    if (FField.compare(AValue, Qt::CaseInsensitive) == 0)
        return;
    FField = AValue;
    FOwner->InvalidateView();
}

void TGroupTextOpt::SetBordered(bool AValue)
{
    if (FBordered == AValue)
        return;
    FBordered = AValue;
    FOwner->InvalidateView();
}

void TGroupTextOpt::Assign(const QObject *ASource)
{
    if (const auto *s = qobject_cast<const TGroupTextOpt *>(ASource)) {
        SetColumn(s->Column());
        SetBordered(s->Bordered());
        FIndentValue = s->IndentValue();
        FLevelIndent = s->LevelIndent();
        return;
    }
    TPersistent::Assign(ASource);
}

// ---------------------------------------------------------------------------
// Mark list

bool TcxDrawCell::TMarkList::ContainsKey(int ARecordIndex) const
{
    // Marks are kept under the record's ID, and the index is translated at each call. A mark thus
    // stays with its record when sorting or deleting shifts the indexes. Without a controller
    // nothing counts as marked.
    const TcxGridDataController *dc = FDrawCell->Controller();
    return dc && FMarks.contains(dc->GetRecordId(ARecordIndex));
}

void TcxDrawCell::TMarkList::AddOrSetValue(int ARecordIndex, int AState)
{
    const TcxGridDataController *dc = FDrawCell->Controller();
    // Only IDs above 0 are stored. The -1 used when there is no controller, and any ID of 0 or
    // less, is dropped without an error, so a caller cannot take it for granted that the record is
    // marked afterwards.
    const int id = dc ? dc->GetRecordId(ARecordIndex) : -1;
    if (id > 0)
        FMarks.insert(id, AState);
}

void TcxDrawCell::TMarkList::Remove(int ARecordIndex)
{
    const TcxGridDataController *dc = FDrawCell->Controller();
    if (dc)
        FMarks.remove(dc->GetRecordId(ARecordIndex));
}

// Turns the ID-keyed marks into pairs of key and state for the WriteMarkedList methods. The key is
// the record index when asked for. Otherwise it is built from the controller's key fields, or is
// the record ID when no key field is named or the one named is recID.
std::vector<std::pair<Value, int>> TcxDrawCell::TMarkList::GetMarkInfoArray(bool ARecordIndexAsKey) const
{
    std::vector<std::pair<Value, int>> result;
    const TcxGridDataController *dc = FDrawCell->Controller();
    if (!dc)
        return result;
    const QStringList keys = dc->KeyFieldNames().split(u';', Qt::SkipEmptyParts);
    const bool byRecId = keys.isEmpty() || (keys.size() == 1 && keys[0].trimmed().compare(QLatin1String("recID"), Qt::CaseInsensitive) == 0);
    for (auto it = FMarks.constBegin(); it != FMarks.constEnd(); ++it) {
        const int record = dc->FindRecordIndexByRecId(it.key());
        // A mark whose record the controller no longer finds is passed over here but stays in the
        // list; PruneMarks and the bulk operations are what remove it.
        if (record < 0)
            continue;
        if (ARecordIndexAsKey) {
            result.emplace_back(Value(record), it.value());
        } else if (byRecId) {
            result.emplace_back(Value(it.key()), it.value());
        } else {
            std::vector<Value> values;
            for (const QString &k : keys) {
                // A key name with no matching field yields Null instead of being skipped, so the
                // values keep the positions of the key names.
                const TDAField *f = dc->Model()->Field(dc->Model()->FieldIndex(k.trimmed()));
                values.push_back(f ? dc->Model()->GetValue(record, f) : Value::Null());
            }
            // One key field gives its bare value, several give one array value in the order of the
            // names. With "A;B" and a record holding 5 and 7 the key is the array (5, 7); with "A"
            // alone it is 5.
            result.emplace_back(values.size() == 1 ? values[0] : Value::FromArray(0, values), it.value());
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// TcxDrawCell

TcxDrawCell::TcxDrawCell(QObject *AOwner)
    : QObject(AOwner), FGroupTextOpt(new TGroupTextOpt(this)), FDetailGroupTextOpt(new TGroupTextOpt(this)),
      FSummaryOpt(new TSummaryOpt(this)), FDetailSummaryOpt(new TSummaryOpt(this))
{
    FGroupTextOpt->setObjectName(QStringLiteral("GroupTextOpt"));
    FDetailGroupTextOpt->setObjectName(QStringLiteral("DetailGroupTextOpt"));
    FSummaryOpt->setObjectName(QStringLiteral("SummaryOpt"));
    FDetailSummaryOpt->setObjectName(QStringLiteral("DetailSummaryOpt"));
}

TcxDrawCell::~TcxDrawCell()
{
    // Detaching puts the view's earlier handlers back. Without this the view would keep events
    // bound to an object that no longer exists.
    SetGridView(nullptr);
}

TcxGridDataController *TcxDrawCell::Controller() const
{
    return FGridView ? FGridView->DataController() : nullptr;
}

void TcxDrawCell::InvalidateView()
{
    if (FGridView)
        FGridView->Invalidate();
}

// Ends the tie to the view. With ARestore the handlers saved by SetGridView return to the view,
// replacing whatever is set there at that moment; without it they are just forgotten. The
// restoring must come before the saved copies are emptied. Afterwards Controller() returns null,
// which is how the other methods notice that there is no view.
void TcxDrawCell::Unhook(bool ARestore)
{
    TcxCustomGridTableView *view = FGridView;
    if (view && ARestore) {
        view->SetOnCustomDrawGroupCell(FOrigGroupDrawCell);
        view->SetOnMouseDown(FOrigOnMouseDown);
        view->SetOnEditChanged(FOrigOnEditChange);
        view->DataController()->SetOnGroupingChanged(FOrigOnGroupingChanged);
    }
    if (view) {
        disconnect(view, nullptr, this, nullptr);
        disconnect(FRebuildConnection);
        disconnect(FResetConnection);
    }
    FOrigGroupDrawCell = {};
    FOrigOnMouseDown = {};
    FOrigOnEditChange = {};
    FOrigOnGroupingChanged = {};
    FMarkItem = nullptr;
    FGridView = nullptr;
}

void TcxDrawCell::SetGridView(TcxCustomGridTableView *AView)
{
    if (FGridView == AView)
        return;
    // The old view is released and its marks dropped before the new one is taken over, because
    // record IDs from one view's data mean nothing in another's. ClearAll runs while the mark list
    // still exists, then the list itself goes.
    Unhook(true);
    ClearAll();
    FMarkList.reset();
    if (!AView)
        return;
    FGridView = AView;
    FMarkList = std::make_unique<TMarkList>(this);
    // The view's handlers are saved before they are replaced, since the methods hooked in below
    // pass the events on to them. In the reverse order this object would save its own handlers and
    // call itself without end.
    FOrigGroupDrawCell = AView->OnCustomDrawGroupCell();
    FOrigOnMouseDown = AView->OnMouseDown();
    FOrigOnEditChange = AView->OnEditChanged();
    FOrigOnGroupingChanged = AView->DataController()->OnGroupingChanged();
    AView->SetOnCustomDrawGroupCell(TcxGridCustomDrawGroupCellEvent(this, &TcxDrawCell::GroupCellCustomDraw));
    AView->SetOnMouseDown(TcxGridMouseEvent(this, &TcxDrawCell::ViewMouseDown));
    AView->SetOnEditChanged(TcxGridItemEvent(this, &TcxDrawCell::ViewEditChanged));
    AView->DataController()->SetOnGroupingChanged(TcxNotifyEvent(this, &TcxDrawCell::DataGroupingChanged));
    // a destroyed view is forgotten without putting its handlers back
    connect(AView, &QObject::destroyed, this, [this] { Unhook(false); ClearAll(); });
    // The table is remembered so that the reset handler below can tell a reset of the same open
    // table, which keeps the marks, from a change of table or a closed one, which clears them.
    FBoundTable = AView->DataController()->DataSet();
    FRebuildConnection = connect(AView->DataController(), &TcxGridDataController::LayoutRebuilt, this,
                                 &TcxDrawCell::PruneMarks);
    FResetConnection = connect(AView->DataController()->Model(), &QAbstractItemModel::modelReset, this, [this] {
        // another table, or a table closed: its RecIDs may start again
        const TcxGridDataController *dc = Controller();
        if (!dc || !dc->Active() || dc->DataSet() != FBoundTable.data()) {
            FBoundTable = dc ? dc->DataSet() : nullptr;
            ClearAll();
        }
    });
    FindMarkColumn();
    InvalidateView();
}

void TcxDrawCell::SetMarkMode(TViewMarkMode AMode)
{
    if (FMarkMode == AMode)
        return;
    // A change of mode starts with no marks. ClearAll empties the lists held here and writes
    // nothing to the mark column; UnmarkAll is the method that also clears the column's values.
    FMarkMode = AMode;
    ClearAll();
    if (UseMarkColumn())
        FindMarkColumn();
    else
        FMarkItem = nullptr;
    InvalidateView();
}

// Both signs are needed: one of the two mark tags, and a name made of the view's name and "Mark".
// For a view named "View1" the column must be "View1Mark", in any letter case. A tagged column
// with another name is not taken.
bool TcxDrawCell::IsMarkColumn(const TcxCustomGridTableView *AView, const TcxGridColumn *AColumn)
{
    return AView && AColumn && (AColumn->Tag() == MarkColumnTag || AColumn->Tag() == MarkColumnOtherTag) &&
           AColumn->objectName().compare(AView->objectName() + QStringLiteral("Mark"), Qt::CaseInsensitive) == 0;
}

TcxGridColumn *TcxDrawCell::ViewMarkColumn(const TcxCustomGridTableView *AView)
{
    if (!AView)
        return nullptr;
    for (int i = 0; i < AView->ColumnCount(); ++i)
        if (IsMarkColumn(AView, AView->Columns(i)))
            return AView->Columns(i);
    return nullptr;
}

void TcxDrawCell::FindMarkColumn()
{
    FMarkItem = nullptr;
    // The flag is lowered before the search and raised again when the found column is destroyed.
    // HasMarkItem reads it to know that it must search anew.
    FMarkItemDeleted = false;
    if (TcxGridColumn *c = ViewMarkColumn(FGridView)) {
        FMarkItem = c;
        connect(c, &QObject::destroyed, this, [this] { FMarkItemDeleted = true; });
    }
}

// More than a query: when the column was destroyed or none was found yet, it clears the marks and
// group states and searches again. A column added later is picked up this way. The bulk operations
// call it before they use FMarkItem, so that pointer is valid in the rest of their code.
bool TcxDrawCell::HasMarkItem()
{
    if (!FGridView)
        return false;
    if (FMarkItemDeleted || !FMarkItem) {
        ClearAll();
        FindMarkColumn();
    }
    return FMarkItem != nullptr;
}

TcxGridColumn *TcxDrawCell::MarkItem()
{
    return HasMarkItem() ? FMarkItem.data() : nullptr;
}

void TcxDrawCell::ClearAll()
{
    FGroupMarkList.clear();
    if (FMarkList)
        FMarkList->Clear();
}

// After the rows were built again: a deleted record's mark goes with it,
// and the group states follow the records the groups now hold (a group
// whose only marked, or only unmarked, record went changes its state).
void TcxDrawCell::PruneMarks()
{
    const TcxGridDataController *dc = Controller();
    if (!FMarkList || !dc)
        return;
    // Erasing yields the next entry, so the iterator is advanced by hand only when the mark stays.
    // Advancing in both cases would skip the entry after an erased one.
    for (auto it = FMarkList->FMarks.begin(); it != FMarkList->FMarks.end();) {
        if (dc->FindRecordIndexByRecId(it.key()) < 0)
            it = FMarkList->FMarks.erase(it);
        else
            ++it;
    }
    if (UseMarkColumn())
        ValidateGroupMarkList();
}

bool TcxDrawCell::IsRecordMarkable(int ARecordIndex)
{
    // A record can be marked unless the handler says otherwise. The answer is not kept, so the
    // handler runs again for every record that the bulk loops and the group counting look at, and
    // a slow one is felt there.
    bool has = true;
    if (FOnMarkProcessRecord.Assigned())
        FOnMarkProcessRecord(this, FGridView, ARecordIndex, has);
    return has;
}

bool TcxDrawCell::IsRecordMarked(int ARecordIndex) const
{
    return FMarkList && FMarkList->ContainsKey(ARecordIndex);
}

bool TcxDrawCell::MarkColumnValue(int ARecordIndex) const
{
    const TcxGridDataController *dc = Controller();
    if (!dc || !FMarkItem)
        return false;
    const Value v = dc->GetValue(ARecordIndex, FGridView->IndexOfColumn(FMarkItem));
    // The column's own properties decide which value means checked. Only check state 1 counts as
    // marked, so a grayed or unknown value reads as unmarked.
    return FMarkItem->EffectiveProperties()->CheckState(v) == 1;
}

void TcxDrawCell::WriteMarkValue(int ARecordIndex, bool AValue)
{
    TcxGridDataController *dc = Controller();
    if (!dc || !FMarkItem)
        return;
    const int item = FGridView->IndexOfColumn(FMarkItem);
    // An unbound mark column keeps its value in the controller, so no table is touched and no
    // record is posted.
    if (!FMarkItem->IsBound()) {
        dc->SetValue(ARecordIndex, item, Value(AValue));
        return;
    }
    // a mark column bound to a field: the value goes into the record, posted
    TDADataTable *table = dc->DataSet();
    if (!table)
        return;
    // Writing to a bound column moves the table's cursor to the record. The guard covers that
    // movement, CheckBrowseMode comes before the position is saved, and the position is put back
    // at the end, so the user's current record does not change.
    TDAControlsGuard controls(*table);
    dc->CheckBrowseMode();
    const int recNo = table->RecNo();
    try {
        // The record is looked up by its RecID and not by position, because the order in the grid
        // may differ from the table's. If it is not found, nothing is written and no error is
        // raised.
        if (table->Locate(QStringLiteral("RecID"), Value(dc->GetRecordId(ARecordIndex)))) {
            table->Edit();
            FMarkItem->Field()->SetAsBoolean(AValue);
            table->Post();
        }
    } catch (...) {
        // The failed edit is cancelled before the cursor goes back, so the move does not start
        // from a record still being edited. The caller then gets the error.
        if (table->Editing())
            table->Cancel();
        if (recNo > 0 && recNo <= table->RecordCount())
            table->SetRecNo(recNo);
        throw;
    }
    // The saved position is used only if it lies within 1 to RecordCount. In a table that was
    // empty, or that has since lost rows, the cursor stays where it is.
    if (recNo > 0 && recNo <= table->RecordCount())
        table->SetRecNo(recNo);
}

// --- bulk operations ---------------------------------------------------------------

void TcxDrawCell::ChangeSelectionMarks(int AState)
{
    TcxGridDataController *dc = Controller();
    if (!dc || !HasMarkItem() || !FMarkItem->Visible())
        return;
    TJxCursorGuard cursor(crHourGlass);
    // While this flag is set UpdateRecordMarkState returns at once, so the list is changed only by
    // the loop below. It must be lowered on an error as well, otherwise later changes of single
    // records would be ignored for good.
    FInMarkUpdate = true;
    try {
        TcxDataControllerUpdateGuard update(dc);
        // The selected rows are read in full before the first write, so the loop does not depend
        // on the selection while records are being changed.
        std::vector<TcxRowInfo> rows;
        for (int row : dc->SelectedRows())
            rows.push_back(dc->GetRowInfo(row));
        for (const TcxRowInfo &info : rows) {
            if (info.IsGroup) {
                // Suppressing keeps MarkGroupRecords from setting the states of subgroups. That
                // would be wasted work, since ValidateGroupMarkList rebuilds every group state
                // once the loop is done.
                bool suppress = true;
                MarkGroupRecords(info.GroupIndex, AState, suppress);
            } else if (info.RecordIndex >= 0 && IsRecordMarkable(info.RecordIndex)) {
                if (AState == 0) {
                    // The column is written first and the list follows. If the write fails, the
                    // list still says what it said before for this record. Records already in the
                    // wanted state are left alone and cause no posting.
                    if (IsRecordMarked(info.RecordIndex)) {
                        WriteMarkValue(info.RecordIndex, false);
                        FMarkList->Remove(info.RecordIndex);
                    }
                } else if (!IsRecordMarked(info.RecordIndex)) {
                    WriteMarkValue(info.RecordIndex, true);
                    FMarkList->AddOrSetValue(info.RecordIndex, 2);
                }
            }
        }
    } catch (...) {
        FInMarkUpdate = false;
        throw;
    }
    FInMarkUpdate = false;
    if (!dc->TopLevelGroups().empty())
        ValidateGroupMarkList();
    InvalidateView();
}

void TcxDrawCell::MarkSelected()
{
    TcxGridDataController *dc = Controller();
    if (!dc || !HasMarkItem() || !FMarkItem->Visible())
        return;
    // In single-record mode a selection of two or more rows changes nothing. With one row, the
    // marks on the records the filter shows are removed before the new one is set.
    if (FMarkMode == vmmSingleRecord) {
        if (dc->SelectedRowCount() > 1)
            return;
        UnmarkAll(false);
    }
    ChangeSelectionMarks(2);
}

void TcxDrawCell::UnmarkSelected()
{
    ChangeSelectionMarks(0);
}

void TcxDrawCell::MarkAll()
{
    TcxGridDataController *dc = Controller();
    if (FMarkMode != vmmMultiRecord || !dc || !HasMarkItem() || !FMarkItem->Visible())
        return;
    TJxCursorGuard cursor(crHourGlass);
    FInMarkUpdate = true;
    try {
        TcxDataControllerUpdateGuard update(dc);
        FGroupMarkList.clear();
        // The loop runs over the filtered records, so a record hidden by the filter keeps the
        // state it had. The column is written even for a record already in the list, which brings
        // a column value that had drifted back in line with its mark.
        for (int p = 0; p < dc->FilteredRecordCount(); ++p) {
            const int r = dc->FilteredRecordIndex(p);
            if (!IsRecordMarkable(r))
                continue;
            if (!IsRecordMarked(r))
                FMarkList->AddOrSetValue(r, 2);
            WriteMarkValue(r, true);
        }
    } catch (...) {
        FInMarkUpdate = false;
        throw;
    }
    FInMarkUpdate = false;
    ValidateGroupMarkList();
    InvalidateView();
}

void TcxDrawCell::InvertMarks()
{
    TcxGridDataController *dc = Controller();
    if (FMarkMode != vmmMultiRecord || !dc || !HasMarkItem() || !FMarkItem->Visible())
        return;
    TJxCursorGuard cursor(crHourGlass);
    FInMarkUpdate = true;
    try {
        TcxDataControllerUpdateGuard update(dc);
        FGroupMarkList.clear();
        // Only records that pass the filter and may be marked are turned over. With records 1 to 4
        // shown, 1 and 2 marked and 4 not markable, the result is that 3 alone is marked.
        for (int p = 0; p < dc->FilteredRecordCount(); ++p) {
            const int r = dc->FilteredRecordIndex(p);
            if (!IsRecordMarkable(r))
                continue;
            if (IsRecordMarked(r)) {
                FMarkList->Remove(r);
                WriteMarkValue(r, false);
            } else {
                FMarkList->AddOrSetValue(r, 2);
                WriteMarkValue(r, true);
            }
        }
    } catch (...) {
        FInMarkUpdate = false;
        throw;
    }
    FInMarkUpdate = false;
    ValidateGroupMarkList();
    InvalidateView();
}

void TcxDrawCell::UnmarkAll(bool AUnmarkFiltered)
{
    TcxGridDataController *dc = Controller();
    if (!dc || !HasMarkItem() || !FMarkItem->Visible())
        return;
    TJxCursorGuard cursor(crHourGlass);
    FInMarkUpdate = true;
    try {
        TcxDataControllerUpdateGuard update(dc);
        FGroupMarkList.clear();
        // The keys are copied because the loop removes entries from the list it would otherwise be
        // walking. Going by marks and not by records also reaches records the filter hides, which
        // AUnmarkFiltered then includes or leaves out.
        const QList<int> ids = FMarkList->FMarks.keys();
        for (int id : ids) {
            const int r = dc->FindRecordIndexByRecId(id);
            if (r < 0) {
                FMarkList->FMarks.remove(id);
                continue;
            }
            if (!AUnmarkFiltered && dc->FilteredIndexByRecordIndex(r) < 0)
                continue; // hidden by the filter: stays marked
            WriteMarkValue(r, false);
            FMarkList->FMarks.remove(id);
        }
    } catch (...) {
        FInMarkUpdate = false;
        throw;
    }
    FInMarkUpdate = false;
    // The group states were cleared above, so they need rebuilding only when some marks remain,
    // such as those on hidden records.
    if (MarksCount() > 0)
        ValidateGroupMarkList();
    InvalidateView();
}

void TcxDrawCell::MarkRecords(const std::vector<int> &ARecordIndexList, bool AValue)
{
    TcxGridDataController *dc = Controller();
    if (!dc || !HasMarkItem() || !FMarkItem->Visible())
        return;
    // The update lock is used here and not FInMarkUpdate, because UpdateRecordMarkState does
    // nothing while that flag is set and this loop relies on it.
    BeginMarkUpdate();
    try {
        TcxDataControllerUpdateGuard update(dc);
        for (int r : ARecordIndexList) {
            if (r < 0 || r >= dc->RecordCount())
                continue;
            // The column is written first, then UpdateRecordMarkState reads it back and makes the
            // list agree. The -1 stands for no parent group: group states are rebuilt once, in
            // EndMarkUpdate. Indexes outside the controller's records are skipped.
            WriteMarkValue(r, AValue);
            UpdateRecordMarkState(-1, r);
        }
    } catch (...) {
        EndMarkUpdate();
        throw;
    }
    EndMarkUpdate();
}

// Here the list decides and the column follows: a marked record whose column is not checked gets
// the value written again. UpdateRecordMarkState works the other way round, with the column
// deciding.
void TcxDrawCell::RefreshMarks()
{
    TcxGridDataController *dc = Controller();
    if (!dc || !HasMarkItem() || !FMarkItem->Visible())
        return;
    TJxCursorGuard cursor(crHourGlass);
    {
        TcxDataControllerUpdateGuard update(dc);
        const QList<int> ids = FMarkList->FMarks.keys();
        for (int id : ids) {
            const int r = dc->FindRecordIndexByRecId(id);
            if (r < 0) {
                FMarkList->FMarks.remove(id);
                continue;
            }
            if (MarkColumnValue(r))
                continue;
            // A record that refuses the value loses its mark, so list and column still agree, and
            // the remaining records are handled as usual. The error goes no further.
            try {
                WriteMarkValue(r, true);
            } catch (...) {
                FMarkList->FMarks.remove(id);
            }
        }
    }
    ValidateGroupMarkList();
    if (!FGroupMarkList.isEmpty())
        InvalidateView();
}

// --- queries ---------------------------------------------------------------------

void TcxDrawCell::WriteMarkedList(std::vector<int> *AList) const
{
    if (!AList || !FMarkList)
        return;
    // The record indexes are added to what AList already holds, and the sort then covers the whole
    // list, earlier entries included. The overload for a variant list clears its target first and
    // does not sort.
    for (const auto &[key, state] : FMarkList->GetMarkInfoArray(true))
        if (state == 2)
            AList->push_back(int(key.ToInt64()));
    std::sort(AList->begin(), AList->end());
}

void TcxDrawCell::WriteMarkedList(TJxVariantList &AList) const
{
    AList.Clear();
    if (!FMarkList)
        return;
    for (const auto &[key, state] : FMarkList->GetMarkInfoArray(false))
        if (state == 2)
            AList.Add(key);
}

void TcxDrawCell::WriteGroupList(QStringList &AGroupList) const
{
    AGroupList.clear();
    const TcxGridDataController *dc = Controller();
    if (!dc || FGroupMarkList.isEmpty())
        return;
    QString key;
    for (int g = 0; g < dc->GroupCount(); ++g)
        if (const int state = StateOfGroup(g); state == 1 || state == 2) {
            GroupKeyText(dc, g, key);
            AGroupList << key;
        }
}

int TcxDrawCell::GetTextOptionColumnIndex() const
{
    return TextOptionColumnIndex(FGridView, FGroupTextOpt->Field(), FGroupTextOpt->Column());
}

// A field name takes precedence: when AField is set the column name is not tried, even if no
// column shows that field. Unbound columns are passed over in both cases. The result is -1 when
// neither name is given or nothing matches.
int TcxDrawCell::TextOptionColumnIndex(const TcxCustomGridTableView *AView, const QString &AField,
                                       const QString &AColumn)
{
    if (!AView || (AField.isEmpty() && AColumn.isEmpty()))
        return -1;
    for (int i = 0; i < AView->ColumnCount(); ++i) {
        const TcxGridColumn *c = AView->Columns(i);
        if (!c->IsBound())
            continue;
        if (!AField.isEmpty()) {
            if (c->DataBinding()->FieldName().compare(AField, Qt::CaseInsensitive) == 0)
                return i;
        } else if (c->objectName().compare(AColumn, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// The match goes by the name of the view, not by the view object, so a DrawCell attached to
// another view of the same name is found too. A DrawCell without a view does not count.
static TcxDrawCell *FindDrawCellOwnedBy(QObject *AOwner, const QString &AViewName, bool AIsDetail)
{
    Q_UNUSED(AIsDetail);
    // the components owned by AOwner (its children and what it owns by JxSetOwner)
    for (QObject *child : AOwner->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly)) {
        auto *dc = qobject_cast<TcxDrawCell *>(child);
        if (dc && dc->GridView() && dc->GridView()->objectName().compare(AViewName, Qt::CaseInsensitive) == 0)
            return dc;
    }
    return nullptr;
}

TcxDrawCell *TcxDrawCell::GetViewDrawCell(TcxCustomGridTableView *AGridView, bool AIsDetail)
{
    if (!AGridView)
        return nullptr;
    const QString name = AGridView->objectName();
    // from the parent of the view's grid upward, each parent's components,
    // then the owners of those owners
    QObject *start = AGridView->Control() ? AGridView->Control()->parent() : nullptr;
    // The walk goes outward and stops at the first match, so the DrawCell nearest to the grid wins
    // when several of them govern views of the same name.
    for (QObject *parent = start; parent; parent = parent->parent()) {
        for (QObject *owner = parent; owner; owner = JxGetOwner(owner))
            if (TcxDrawCell *found = FindDrawCellOwnedBy(owner, name, AIsDetail))
                return found;
    }
    // If the parents gave nothing, or the view has no grid or the grid no parent, the chain of the
    // view's own owners is searched.
    for (QObject *owner = JxGetOwner(AGridView); owner; owner = JxGetOwner(owner))
        if (TcxDrawCell *found = FindDrawCellOwnedBy(owner, name, AIsDetail))
            return found;
    return nullptr;
}

void TcxDrawCell::BeginMarkUpdate()
{
    // Calls may be nested, and the group states are rebuilt when the count returns to 0. After two
    // Begin calls the first End only lowers the count to 1 and the second does the rebuilding.
    // Each Begin needs its End on the error path too.
    ++FRecordUpdateLockCount;
}

void TcxDrawCell::EndMarkUpdate()
{
    // An End without a Begin is ignored, so the count cannot go below 0 and cancel out a later
    // Begin.
    if (FRecordUpdateLockCount <= 0)
        return;
    if (--FRecordUpdateLockCount == 0)
        ValidateGroupMarkList();
}

void TcxDrawCell::UpdateRecordMarkState(int AParentGroupIndex, int ARecordIndex)
{
    if (!FGridView || FInMarkUpdate || !FMarkList || !FMarkItem)
        return;
    // The mark column is the authority and the list is made to follow it. If they already agree
    // nothing happens, which makes repeated calls for the same record harmless.
    const bool column = MarkColumnValue(ARecordIndex);
    const bool marked = IsRecordMarked(ARecordIndex);
    bool changed = false;
    if (column && !marked) {
        FMarkList->AddOrSetValue(ARecordIndex, 2);
        changed = true;
    } else if (!column && marked) {
        FMarkList->Remove(ARecordIndex);
        changed = true;
    }
    // The group is updated at once only when the mark changed, no update lock is held and the
    // caller knows the group. Under a lock the work is left to EndMarkUpdate.
    if (changed && FRecordUpdateLockCount == 0 && AParentGroupIndex != -1)
        UpdateGroupAfterRecordChange(AParentGroupIndex, column);
}

// --- group states ---------------------------------------------------------------------

int TcxDrawCell::StateOfGroup(int AGroupIndex) const
{
    const TcxGridDataController *dc = Controller();
    if (!dc || AGroupIndex < 0 || AGroupIndex >= dc->GroupCount())
        return 0;
    // States are kept under the group's key hash, not its index, so they stay with the group when
    // the indexes shift. A group not in the list has state 0, no marks; 1 means partly and 2 fully
    // marked.
    return FGroupMarkList.value(dc->Group(AGroupIndex).KeyHash, 0);
}

int TcxDrawCell::GroupMarkState(int AGroupIndex) const
{
    return StateOfGroup(AGroupIndex);
}

void TcxDrawCell::SetGroupState(int AGroupIndex, int AState)
{
    const TcxGridDataController *dc = Controller();
    if (!dc || AGroupIndex < 0 || AGroupIndex >= dc->GroupCount())
        return;
    const quint64 key = dc->Group(AGroupIndex).KeyHash;
    // State 0 is stored as a missing entry. WriteGroupList and RefreshMarks depend on this when
    // they take an empty list to mean that no group holds a mark.
    if (AState == 0)
        FGroupMarkList.remove(key);
    else
        FGroupMarkList.insert(key, AState);
}

void TcxDrawCell::UpdateGroupAfterRecordChange(int AGroupIndex, bool AMarked)
{
    TcxGridDataController *dc = Controller();
    if (!dc || AGroupIndex < 0 || AGroupIndex >= dc->GroupCount())
        return;
    // Starts from the state the changed record suggests and looks for one record that contradicts
    // it. With three records, marking one while another is unmarked gives 1; marking the last
    // unmarked one gives 2. Records that may not be marked have no say. The mark list must already
    // hold the change.
    int state = AMarked ? 2 : 0;
    if (!ChildrenAreGroups(dc, AGroupIndex)) {
        for (int i = 0; i < dc->ChildCount(AGroupIndex); ++i) {
            const int r = dc->ChildRecordIndex(AGroupIndex, i);
            if (!IsRecordMarkable(r))
                continue;
            const bool marked = IsRecordMarked(r);
            if (AMarked && !marked) {
                state = 1;
                break;
            }
            if (!AMarked && marked) {
                state = 1;
                break;
            }
        }
    }
    SetGroupState(AGroupIndex, state);
    const int parent = dc->Group(AGroupIndex).Parent;
    if (parent >= 0)
        PropagateGroupState(parent, state);
}

// Climbs from the given group to the top and sets each state from its child groups. The state of
// the child that changed must be set before the call, because its siblings and it are read
// together from the list.
void TcxDrawCell::PropagateGroupState(int AGroupIndex, int AChildState)
{
    TcxGridDataController *dc = Controller();
    for (int g = AGroupIndex, childState = AChildState; g >= 0;) {
        int state = 0;
        // A partly marked child makes the parent partly marked whatever the siblings are. A full
        // child needs all its siblings full for the parent to be full. For an empty child one
        // sibling with marks is enough for 1. Children 2, 2, 2 give 2; when one drops to 0 the
        // parent becomes 1.
        if (childState == 1) {
            state = 1;
        } else if (childState == 2) {
            state = 2;
            for (int i = 0; i < dc->ChildCount(g); ++i) {
                const int s = StateOfGroup(dc->ChildGroupIndex(g, i));
                if (s != 2) {
                    state = 1;
                    break;
                }
            }
        } else {
            for (int i = 0; i < dc->ChildCount(g); ++i)
                if (StateOfGroup(dc->ChildGroupIndex(g, i)) != 0) {
                    state = 1;
                    break;
                }
        }
        SetGroupState(g, state);
        childState = state;
        g = dc->Group(g).Parent;
    }
}

void TcxDrawCell::SetGroupMark(int AGroupIndex, int AValue)
{
    TcxGridDataController *dc = Controller();
    SetGroupState(AGroupIndex, AValue);
    // Suppression is off, so the subgroups get the new state on the way down. The parents come
    // last, since their states are worked out from this group's state and those of its siblings.
    bool suppress = false;
    MarkGroupRecords(AGroupIndex, AValue, suppress);
    const int parent = dc->Group(AGroupIndex).Parent;
    if (parent >= 0)
        PropagateGroupState(parent, AValue);
}

// Goes down through the subgroups to the records and changes those whose mark differs from AValue.
// FOnMarkClick is called once for each record changed, not once for the group.
void TcxDrawCell::MarkGroupRecords(int AGroupIndex, int AValue, bool &ASuppress)
{
    TcxGridDataController *dc = Controller();
    if (ChildrenAreGroups(dc, AGroupIndex)) {
        for (int i = 0; i < dc->ChildCount(AGroupIndex); ++i) {
            const int child = dc->ChildGroupIndex(AGroupIndex, i);
            if (!ASuppress)
                SetGroupState(child, AValue);
            MarkGroupRecords(child, AValue, ASuppress);
        }
        return;
    }
    const int markIndex = FMarkItem ? FMarkItem->Index() : -1;
    for (int i = 0; i < dc->ChildCount(AGroupIndex); ++i) {
        const int r = dc->ChildRecordIndex(AGroupIndex, i);
        if (!IsRecordMarkable(r))
            continue;
        const bool marked = IsRecordMarked(r);
        if (AValue == 0 && marked) {
            // The list changes before the column is written, so an UpdateRecordMarkState call for
            // this record after the write finds the two in agreement and does nothing.
            FMarkList->Remove(r);
            WriteMarkValue(r, false);
            if (FOnMarkClick.Assigned()) {
                // With EAbort the handler can turn down the change of one record without stopping
                // the others. The list then follows the column: if the handler set the value back
                // to checked, the mark returns; otherwise the record stays unmarked. Other errors
                // leave the loop.
                try {
                    FOnMarkClick(this, FGridView, r, markIndex, false, AGroupIndex);
                } catch (const EAbort &) {
                    if (MarkColumnValue(r))
                        FMarkList->AddOrSetValue(r, 2);
                }
            }
        } else if (AValue != 0 && !marked) {
            FMarkList->AddOrSetValue(r, AValue);
            WriteMarkValue(r, true);
            if (FOnMarkClick.Assigned()) {
                try {
                    FOnMarkClick(this, FGridView, r, markIndex, true, AGroupIndex);
                } catch (const EAbort &) {
                    if (!MarkColumnValue(r))
                        FMarkList->Remove(r);
                }
            }
        }
    }
}

// Rebuilds all group states from the marks of the records, which makes it the remedy after any
// change that did not keep the states up to date itself. Groups not visited have no entry and so
// count as unmarked.
void TcxDrawCell::ValidateGroupMarkList()
{
    TcxGridDataController *dc = Controller();
    if (!FGridView || !dc)
        return;
    FGroupMarkList.clear();
    if (!FMarkList || FMarkList->Count() == 0)
        return;
    // If there are as many marks as records, every record must be marked and the counting need not
    // look any of them up.
    bool allMarked = dc->RecordCount() == MarksCount();
    int counted = 0, unmarked = 0;
    for (int top : dc->TopLevelGroups()) {
        CountGroupMarks(top, counted, unmarked, allMarked);
        // Once every mark has been met, the top-level groups still to come cannot hold one. With 5
        // marks, all in the first group, the others are not walked.
        if (counted == MarksCount())
            break;
    }
}

// Works out a group's state from its children and stores it, calling itself for subgroups. The
// counters are shared by the whole walk, which is what lets it stop early or skip lookups in large
// grids.
int TcxDrawCell::CountGroupMarks(int AGroupIndex, int &ACounted, int &AUnmarked, bool &AAllMarked)
{
    TcxGridDataController *dc = Controller();
    const int markCount = MarksCount();
    int state = 0;
    bool first = true;
    if (ChildrenAreGroups(dc, AGroupIndex)) {
        for (int i = 0; i < dc->ChildCount(AGroupIndex); ++i) {
            const int c = CountGroupMarks(dc->ChildGroupIndex(AGroupIndex, i), ACounted, AUnmarked, AAllMarked);
            if (i == 0)
                state = c;
            else
                state = c == state ? state : 1;
            // With all marks met, a state of 0 or 1 can no longer change. A state of 2 still can,
            // because an unmarked child further on would lower it to 1, so the loop continues in
            // that case.
            if (ACounted == markCount && state != 2)
                break;
        }
    } else {
        for (int i = 0; i < dc->ChildCount(AGroupIndex); ++i) {
            if (ACounted == markCount && state != 2)
                break;
            const int r = dc->ChildRecordIndex(AGroupIndex, i);
            if (!IsRecordMarkable(r))
                continue;
            if (AAllMarked || IsRecordMarked(r)) {
                ++ACounted;
                // State 0 has two meanings here, told apart by "first": nothing seen yet, or
                // unmarked records only. A marked record that comes first gives 2; after an
                // unmarked one it gives 1.
                if (state == 0) {
                    if (!first) {
                        state = 1;
                        if (ACounted == markCount)
                            break;
                    } else {
                        state = 2;
                    }
                }
                first = false;
            } else {
                ++AUnmarked;
                // When the marks and the unmarked records seen so far add up to all records, the
                // rest must be marked. With 10 records and 7 marks this is known after the third
                // unmarked one, and the remaining records are not looked up.
                if (markCount + AUnmarked >= dc->RecordCount())
                    AAllMarked = true;
                if (state == 2) {
                    state = 1;
                    if (ACounted == markCount)
                        break;
                }
                first = false;
            }
        }
    }
    // State 0 needs no entry, because ValidateGroupMarkList emptied the list before the walk
    // began.
    if (state != 0)
        SetGroupState(AGroupIndex, state);
    return state;
}

// --- view events ------------------------------------------------------------------------

void TcxDrawCell::ViewMouseDown(QObject *ASender, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int AX, int AY)
{
    TcxGridDataController *dc = Controller();
    auto callPrevious = [&] {
        if (FOrigOnMouseDown.Assigned())
            FOrigOnMouseDown(ASender, AButton, AShift, AX, AY);
    };
    // A click that cannot concern a group check box goes straight to the view's earlier handler.
    // The other paths call that handler too, so it sees every mouse press.
    if (AButton != Qt::LeftButton || !dc || !UseMarkColumn() || FMarkMode != vmmMultiRecord || !HasMarkItem() ||
        !FMarkItem->Visible() || !FGridView->ViewInfo()) {
        callPrevious();
        return;
    }
    const TcxGridHitTest h = FGridView->ViewInfo()->HitTest(QPoint(AX, AY));
    const int left = h.DataIndent + h.LevelIndent;
    // The box reacts to a strip of 13 pixels behind the indents. With a DataIndent of 0 and a
    // LevelIndent of 20 that is AX from 23 to 35.
    if (h.Kind == TcxGridHitTest::htGroupRow && h.GroupIndex >= 0 && AX > left + 2 && AX < left + 16) {
        try {
            TJxCursorGuard cursor(crHourGlass);
            // Under the lock SetGroupMark may set states by the simple rule that the group becomes
            // what was clicked. EndMarkUpdate then rebuilds them from the records, so a group
            // holding records that refused the change ends up with its true state.
            BeginMarkUpdate();
            try {
                TcxDataControllerUpdateGuard update(dc);
                dc->CheckBrowseMode();
                const int state = StateOfGroup(h.GroupIndex);
                // A fully marked group is cleared; an unmarked or partly marked one becomes fully
                // marked. A second click on a partly marked group therefore clears it.
                SetGroupMark(h.GroupIndex, state == 2 ? 0 : 2);
                InvalidateView();
            } catch (...) {
                EndMarkUpdate();
                throw;
            }
            EndMarkUpdate();
        } catch (...) {
            // The earlier handler gets the click even when the marking failed, and the error is
            // passed on afterwards.
            callPrevious();
            throw;
        }
    }
    callPrevious();
}

void TcxDrawCell::ViewEditChanged(TcxCustomGridTableView *ASender, TcxGridColumn *AItem)
{
    // While FOnMarkClick runs, edit changes it causes are not passed to the earlier handler, which
    // gets one call when the outer change is finished.
    auto callPrevious = [&] {
        if (!FCustomOnMarkEventInProgress && FOrigOnEditChange.Assigned())
            FOrigOnEditChange(ASender, AItem);
    };
    TcxGridDataController *dc = Controller();
    if (!dc || !UseMarkColumn() || !HasMarkItem() || AItem != FMarkItem || !FMarkItem->Visible()) {
        callPrevious();
        return;
    }
    TJxCursorGuard cursor(crHourGlass);
    const int record = dc->FocusedRecordIndex();
    if (record < 0) {
        callPrevious();
        return;
    }
    // The editor is asked first because the record does not hold the new value while it is still
    // being edited. If the editor has no value, the one in the column is used.
    Value editor = FGridView->EditorValue();
    const bool value = editor.IsEmpty() ? MarkColumnValue(record)
                                        : FMarkItem->EffectiveProperties()->CheckState(editor) == 1;
    const int group = dc->GroupOfRecord(record);
    const bool marked = IsRecordMarked(record);
    if (value && !marked) {
        if (FMarkMode == vmmSingleRecord) {
            // The old marks go before the new one is added, otherwise this call would remove the
            // new one as well. Passing true includes a mark on a record hidden by the filter, so
            // that one mark at most is left.
            UnmarkAll(true);
            // the record's own column was just cleared by UnmarkAll only when it was marked
        }
        FMarkList->AddOrSetValue(record, 2);
        if (group != -1)
            UpdateGroupAfterRecordChange(group, true);
    } else if (!value && marked) {
        FMarkList->Remove(record);
        if (group != -1)
            UpdateGroupAfterRecordChange(group, false);
    } else {
        callPrevious();
        return;
    }
    if (!FCustomOnMarkEventInProgress && FOnMarkClick.Assigned()) {
        // The flag keeps edit changes made by the handler from calling FOnMarkClick again. It is
        // lowered on an error too, otherwise later clicks on the column would not be reported.
        FCustomOnMarkEventInProgress = true;
        try {
            FOnMarkClick(this, FGridView, record, AItem->Index(), value, group);
        } catch (...) {
            FCustomOnMarkEventInProgress = false;
            throw;
        }
        FCustomOnMarkEventInProgress = false;
    }
    callPrevious();
    if (!FCustomOnMarkEventInProgress)
        InvalidateView();
}

void TcxDrawCell::DataGroupingChanged(QObject *ASender)
{
    // Regrouping creates other groups, so their states are counted anew from the marks, which the
    // regrouping itself does not touch. This happens before the earlier handler runs, so that it
    // sees current states.
    if (FGridView && UseMarkColumn())
        ValidateGroupMarkList();
    if (FOrigOnGroupingChanged.Assigned())
        FOrigOnGroupingChanged(ASender);
}

// --- group rows ------------------------------------------------------------------------------

QString TcxDrawCell::GetGroupText(const TcxGridGroupCellViewInfo &AViewInfo)
{
    QString text = AViewInfo.Text;
    const TcxGridDataController *dc = Controller();
    // The handler may rewrite the text in place. It is called only when the group points to an
    // existing record; otherwise the view's own text stands.
    if (FOnGetGroupText.Assigned() && dc && AViewInfo.RecordIndex >= 0 && AViewInfo.RecordIndex < dc->RecordCount())
        FOnGetGroupText(this, FGridView, AViewInfo.GroupValue, AViewInfo.GroupedColumn, text);
    return text;
}

// Works out where everything in a group row goes, without painting. GroupCellCustomDraw draws from
// the result. Without a view the layout comes back empty.
TcxGroupRowLayout TcxDrawCell::GetGroupRowLayout(const TcxGridGroupCellViewInfo &AViewInfo)
{
    TcxGroupRowLayout L;
    TcxGridDataController *dc = Controller();
    if (!FGridView || !dc)
        return L;
    const QRect bounds = AViewInfo.Bounds;
    const int rowHeight = bounds.height();
    int left = bounds.left();
    const bool markVisible = UseMarkColumn() && HasMarkItem() && FMarkItem->Visible();
    // The indent leaves room for the expand button, and is applied once even if the row has both a
    // button and a visible mark column.
    if (AViewInfo.Expandable || markVisible)
        left += AViewInfo.LevelIndent;
    if (FMarkMode == vmmMultiRecord && markVisible) {
        L.CheckBoxVisible = true;
        L.CheckBox = QRect(left, bounds.top(), rowHeight, rowHeight);
        L.CheckState = StateOfGroup(AViewInfo.GroupIndex);
        // The content starts 21 pixels after the box whatever the row height. With the row
        // starting at 0 and a LevelIndent of 20, the box is at 20 and the content begins at 41.
        left += 21;
    }
    L.ContentLeft = left;
    const TcxColumnSpan *leftMost = AViewInfo.Headers.empty() ? nullptr : &AViewInfo.Headers.front();

    // the cell under a column: the header span, the border and margins, the level indent
    auto cellUnder = [&](TcxGridColumn *AColumn, int AIndent, bool ALevelIndent, bool ABordered,
                         TcxGroupRowLayout::TTextCell &ACell) {
        const TcxColumnSpan *span = nullptr;
        for (const TcxColumnSpan &s : AViewInfo.Headers)
            if (s.Column == AColumn)
                span = &s;
        // A column without a header span in this row has no place to draw under. The caller then
        // skips the summary, or puts the group text across the row.
        if (!span)
            return false;
        int l = span->Left;
        // The leftmost header can begin beneath the button and the check box, so its cell is moved
        // clear of them. A header from 0 to 100 with content starting at 41 gives a cell 59 pixels
        // wide.
        if (span == leftMost)
            l = std::max(left, l);
        QRect r(l, bounds.top(), span->Right - l, rowHeight);
        ACell.Column = AColumn;
        ACell.Cell = r;
        ACell.Bordered = ABordered;
        // Border and margins add up to the same 4 and 2 pixels as the plain margins below, so text
        // does not move when Bordered is switched.
        if (ABordered)
            r = r.adjusted(1, 1, -1, -1).adjusted(3, 1, -3, -1);
        else
            r = r.adjusted(4, 2, -4, -2);
        // The indent value counts only when level indenting is on. An indent of 10 at level 2
        // moves the text 20 pixels to the right; at level 0 it does not move.
        ACell.Indent = ALevelIndent ? AIndent * AViewInfo.Level : 0;
        r.setLeft(r.left() + ACell.Indent);
        ACell.TextRect = r;
        return true;
    };

    if (FSummaryOpt->DrawSummaries()) {
        const TcxGridTableSummaryItems *items = FGridView->Summary()->DefaultGroupSummaryItems();
        auto *banded = qobject_cast<TcxGridBandedTableView *>(FGridView.data());
        for (int i = 0; i < items->Count(); ++i) {
            TcxGridColumn *column = items->Items(i)->Column();
            if (!column || !column->Visible())
                continue;
            // A column can be visible while its band is hidden, so in a banded view the band is
            // checked as well.
            if (banded) {
                const TcxGridBand *band = banded->ColumnBand(column);
                if (!band || !band->Visible())
                    continue;
            }
            TcxGroupRowLayout::TTextCell cell;
            if (!cellUnder(column, 0, false, FSummaryOpt->Bordered(), cell))
                continue;
            const Value value = dc->GroupSummaryValue(AViewInfo.GroupIndex, i);
            cell.SummaryIndex = i;
            cell.Text = TcxGridDataController::FormatSummaryValue(value, items->Items(i)->Format());
            cell.Align = Cx::HorzAlignment(column->GroupSummaryAlignment());
            TcxStyle *style = nullptr;
            // The handler takes the place of the view's summary style and does not start from it:
            // if it leaves the style null, the cell is drawn in the row's own font and colours.
            if (FOnGetSummaryStyle.Assigned()) {
                double d = 0;
                // A summary that does not convert to a number is given to the handler as 0, so an
                // unusual value does not stop the painting of the row.
                try {
                    d = value.IsEmptyOrNull() ? 0 : value.ToDouble();
                } catch (...) {
                }
                FOnGetSummaryStyle(this, FGridView, &AViewInfo, column, d, style);
            } else {
                style = FGridView->Styles()->Effective(TcxGridTableViewStyles::sGroupSummary);
            }
            cell.Style = style;
            L.Summaries.push_back(cell);
        }
    }

    L.Text.Text = GetGroupText(AViewInfo);
    const int textColumn = GetTextOptionColumnIndex();
    TcxGridColumn *column = textColumn >= 0 ? FGridView->Columns(textColumn) : nullptr;
    if (column && column->Visible() &&
        cellUnder(column, FGroupTextOpt->IndentValue(), FGroupTextOpt->LevelIndent(), FGroupTextOpt->Bordered(), L.Text)) {
        L.TextInColumn = true;
        // A column chosen by its field aligns the text the way that field is aligned; one chosen
        // by name aligns it to the left.
        L.Text.Align = FGroupTextOpt->Field().isEmpty() ? Qt::AlignLeft : Cx::FieldHorzAlignment(column->Field());
    } else {
        L.TextInColumn = false;
        L.Text.Align = Qt::AlignLeft;
        // With no usable column the text gets the rest of the row, 2 pixels in from each side. The
        // width is held at 0 or more for a row narrower than its indents.
        L.Text.TextRect = QRect(left + 2, bounds.top() + 2, std::max(0, bounds.right() - left - 2), rowHeight - 4);
    }
    return L;
}

QString TcxDrawCell::FittedCellText(const TcxGroupRowLayout::TTextCell &ACell, const QFontMetrics &AMetrics,
                                    bool ANumber)
{
    // A number is not shortened with an ellipsis, since its first digits would read as another
    // value. Line breaks become spaces so that either kind of text stays on one line.
    const int width = std::max(0, ACell.TextRect.width());
    QString t = ANumber ? ACell.Text : Cx::ShownLineText(ACell.Text, width, AMetrics);
    t.replace(u'\r', u' ').replace(u'\n', u' ');
    return ANumber ? Cx::FitNumberText(t, width, AMetrics) : AMetrics.elidedText(t, Qt::ElideRight, width);
}

void TcxDrawCell::PaintCheckBox(QPainter *ACanvas, const QRect &ARect, int AState)
{
    QStyleOptionButton opt;
    // The box leaves 2 pixels above and below it, up to a side of 16, and is centred in its
    // square. A row 20 high gives a box of 16, a row 18 high one of 14.
    const int side = std::min(ARect.height() - 4, 16);
    opt.rect = QRect(ARect.left() + (ARect.width() - side) / 2, ARect.top() + (ARect.height() - side) / 2, side, side);
    opt.state = QStyle::State_Enabled;
    opt.state |= AState == 2 ? QStyle::State_On : (AState == 1 ? QStyle::State_NoChange : QStyle::State_Off);
    QWidget *site = FGridView ? FGridView->Site() : nullptr;
    // The style of the grid's own widget is used, so the box looks like the other controls there;
    // the application's style serves when the view has no site.
    QStyle *style = site ? site->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, ACanvas, site);
}

void TcxDrawCell::GroupCellCustomDraw(TcxCustomGridTableView *ASender, QPainter *ACanvas,
                                      TcxGridGroupCellViewInfo &AViewInfo, bool &ADone)
{
    if (!FGridView) {
        // Without a view there is nothing to lay out, and the sender is told that the row was not
        // drawn.
        ADone = false;
        return;
    }
    ACanvas->fillRect(AViewInfo.Bounds, AViewInfo.Color);
    const TcxGroupRowLayout L = GetGroupRowLayout(AViewInfo);
    if (L.CheckBoxVisible)
        PaintCheckBox(ACanvas, L.CheckBox, L.CheckState);
    // a summary is a number, shown whole or as the overflow mark; a text
    // too long for its cell ends with an ellipsis
    auto paintCell = [&](const TcxGroupRowLayout::TTextCell &ACell, TcxStyle *AStyle, bool ANumber) {
        ACanvas->save();
        // Clipping keeps text and fill from running into the next column. Saving and restoring the
        // painter is needed around it, otherwise the clip would also cut off the cells drawn
        // later.
        ACanvas->setClipRect(ACell.Cell);
        if (ACell.Bordered) {
            // Dark lines at the top and left and light ones at the bottom and right make the cell
            // look sunken.
            const QRect edge = ACell.Cell.adjusted(1, 1, -2, -2);
            const QPalette pal = QApplication::palette();
            ACanvas->setPen(pal.color(QPalette::Dark));
            ACanvas->drawLine(edge.topLeft(), edge.topRight());
            ACanvas->drawLine(edge.topLeft(), edge.bottomLeft());
            ACanvas->setPen(pal.color(QPalette::Light));
            ACanvas->drawLine(edge.bottomLeft(), edge.bottomRight());
            ACanvas->drawLine(edge.topRight(), edge.bottomRight());
        }
        QColor text = AViewInfo.TextColor;
        QFont font = AViewInfo.Font;
        // A selected row ignores the summary style, so the selection colours stay readable across
        // the whole row.
        if (AStyle && !AViewInfo.Selected) {
            if (AStyle->HasFont())
                font = AStyle->Font();
            if (AStyle->HasTextColor())
                text = ColorToQColor(AStyle->TextColor());
            // The fill covers the text area and leaves the border lines standing. It has to come
            // before the text is drawn.
            if (AStyle->HasColor())
                ACanvas->fillRect(ACell.TextRect, ColorToQColor(AStyle->Color()));
        }
        ACanvas->setFont(font);
        ACanvas->setPen(text);
        ACanvas->drawText(ACell.TextRect, int(ACell.Align | Qt::AlignVCenter),
                          FittedCellText(ACell, ACanvas->fontMetrics(), ANumber));
        ACanvas->restore();
    };
    for (const auto &s : L.Summaries)
        paintCell(s, s.Style, true);
    if (L.TextInColumn) {
        paintCell(L.Text, nullptr, false);
    } else {
        ACanvas->save();
        QFont font = AViewInfo.Font;
        ACanvas->setFont(font);
        ACanvas->setPen(AViewInfo.TextColor);
        QString t = Cx::ShownLineText(L.Text.Text, L.Text.TextRect.width(), ACanvas->fontMetrics());
        t.replace(u'\r', u' ').replace(u'\n', u' ');
        ACanvas->drawText(L.Text.TextRect, int(Qt::AlignLeft | Qt::AlignVCenter), t);
        ACanvas->restore();
    }
    // The view's earlier handler runs last and can paint over the finished row. Its answer is not
    // used: the row counts as drawn either way, so the default painting does not cover it.
    if (FOrigGroupDrawCell.Assigned()) {
        bool done = false;
        FOrigGroupDrawCell(ASender, ACanvas, AViewInfo, done);
    }
    ADone = true;
}
