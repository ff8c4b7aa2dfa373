#pragma once
// The data controller of a grid table view: records, their order, groups,
// filters, summaries, focus, selection and editing, without any widget.
//
// Records are the rows of the bound DataSourceModel, in the table's order: a
// record index is a model row, a record's identity its RecID. Values of
// unbound items (a mark column) are kept by identity, so they follow their
// record wherever it moves.
//
// The controller asks its items (the view's columns, through
// IcxDataControllerItems) for what to show and how to order and group; it
// builds, in one pass, the records that pass the filters in display order,
// the data groups over them and the rows shown (group rows and data rows,
// following expansion). One record inserted or removed takes or leaves its
// place in the order, its groups (a group made or gone with it) and the
// summaries in place, with the same result. Inside BeginUpdate/EndUpdate
// every change waits for the last EndUpdate and is applied once.
//
// Order: numbers, dates and Booleans by value, texts by display text with
// Czech collation; nulls first; ties keep record order. Groups follow the
// grouped items' order, each group's records follow the sorted items.
//
// Summaries (sum, count of non-null values) are computed from the records
// that pass the filters, per group and for the footer, cached, and computed
// again for the groups of a record whose values changed.

#include "Value.h"
#include "RtlMethod.h"

#include <QCollator>
#include <algorithm>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class DataSourceModel;
class TDADataSource;
class TDADataTable;
class TDAField;
class TcxGridDataController;

enum class TcxSortDirection { Ascending, Descending };

// What the controller needs to know of its items (columns).
class IcxDataControllerItems {
public:
    virtual ~IcxDataControllerItems() = default;
    virtual int DataItemCount() const = 0;
    // The item object (identity of unbound values and of grouping changes).
    virtual QObject *DataItemObject(int AItem) const = 0;
    // The item's field name; empty for an unbound item.
    virtual QString DataItemFieldName(int AItem) const = 0;
    // The display text of a value of the item (its display format).
    virtual QString DataItemDisplayText(int AItem, const Value &AValue) const = 0;
    virtual QString DataItemCaption(int AItem) const = 0;
    // Shown among the view's columns (the find panel searches these).
    virtual bool DataItemVisible(int AItem) const = 0;
    // The grouped items, outermost first, and the sorted items in sort order.
    virtual void GetGrouping(std::vector<int> &AItems) const = 0;
    virtual void GetSorting(std::vector<std::pair<int, TcxSortDirection>> &AItems) const = 0;
    // The sort direction of a grouped item (the order of its groups).
    virtual TcxSortDirection DataItemGroupDirection(int AItem) const = 0;
};

enum class TcxSummaryKindValue { Sum, Count };

// A summary: of an item, its kind and display format.
struct TcxSummarySpec {
    int Item = -1;
    TcxSummaryKindValue Kind = TcxSummaryKindValue::Sum;
    QString Format;
};

// The least and the greatest of some numbers (Any: at least one was met).
struct TcxNumberRange {
    bool Any = false;
    double Least = 0, Greatest = 0;
    void Add(double AValue)
    {
        Least = Any ? std::min(Least, AValue) : AValue;
        Greatest = Any ? std::max(Greatest, AValue) : AValue;
        Any = true;
    }
};

// One data group.
struct TcxDataGroupInfo {
    int Level = 0;
    int Parent = -1;        // group index, -1 for a top-level group
    int FirstChild = -1;    // first child group, -1 for a group of records
    int ChildGroupCount = 0;
    int Begin = 0, End = 0; // its records: positions [Begin, End) in the display order
    Value GroupValue;       // the grouped item's value in the group's first record
    QString DisplayText;    // the value's display text
    // the hash of the group's key (GroupKeyText), chained from the top: what
    // the kept expansion, the focused group and the selected groups are known
    // by (a deep grouping's key texts are long: one per group would take
    // memory of the depth's square)
    quint64 KeyHash = 0;
    bool Expanded = false;
};

// A row shown by the view: a group row or a data row.
struct TcxRowInfo {
    bool IsGroup = false;
    int Level = 0;
    int GroupIndex = -1;  // for a group row
    int RecordIndex = -1; // for a data row; the first record of a group row's group
    bool IsNewRecord = false; // the row of a record being inserted
};

using TcxNotifyEvent = TMethod<void(QObject *)>;

class TcxGridDataController : public QObject {
    Q_OBJECT
public:
    // The record index of a record being inserted (not yet in the table's rows).
    static constexpr int NewRecordIndex = -2;

    explicit TcxGridDataController(QObject *AParent = nullptr);
    ~TcxGridDataController() override;

    void SetItems(IcxDataControllerItems *AItems)
    {
        FItems = AItems;
        FItemFieldsValid = false;
    }
    IcxDataControllerItems *Items() const { return FItems; }

    // --- binding -------------------------------------------------------------
    TDADataSource *DataSource() const;
    void SetDataSource(TDADataSource *ASource);
    DataSourceModel *Model() const { return FModel.get(); }
    TDADataTable *DataSet() const;
    // A data source is bound and its table is open.
    bool Active() const;
    QString KeyFieldNames() const { return FKeyFieldNames; }
    void SetKeyFieldNames(const QString &ANames) { FKeyFieldNames = ANames; }

    // --- records ----------------------------------------------------------------
    int RecordCount() const;
    int GetRecordId(int ARecordIndex) const; // the RecID, -1 out of range
    int FindRecordIndexByRecId(int ARecId) const;
    // Bound items read the table (the edit buffer for the record being
    // edited), unbound items the value kept for the record's identity.
    Value GetValue(int ARecordIndex, int AItem) const;
    QString GetDisplayText(int ARecordIndex, int AItem) const;
    // Writes an unbound item's value for the record; a bound item's value
    // goes into the table's edit buffer (the table moves to the record and
    // enters edit mode first). Bulk writes leave focus and selection alone.
    void SetValue(int ARecordIndex, int AItem, const Value &AValue);
    int ItemFieldIndex(int AItem) const;
    TDAField *ItemField(int AItem) const;

    // --- update bracket and structure -------------------------------------------
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdateLocked() const { return FLockCount > 0; }
    // The grouping, sorting, filters or items changed: the order, groups and
    // rows are built again (at the last EndUpdate when locked).
    void StructureChanged();
    // Summary definitions changed.
    void SummaryChanged();

    // --- order and groups ----------------------------------------------------------
    // Records that pass the filters, in display order.
    int FilteredRecordCount() const;
    int FilteredRecordIndex(int APosition) const;
    // The position of a record among the filtered records, -1 when filtered out.
    int FilteredIndexByRecordIndex(int ARecordIndex) const;
    bool RecordPassesFilter(int ARecordIndex) const { return FilteredIndexByRecordIndex(ARecordIndex) >= 0; }
    // The grouped items, outermost first.
    const std::vector<int> &GroupingItems() const { return FGroupItems; }
    int GroupingItemCount() const { return int(FGroupItems.size()); }
    int GroupCount() const { return int(FGroups.size()); }
    const TcxDataGroupInfo &Group(int AGroupIndex) const { return FGroups[size_t(AGroupIndex)]; }
    const std::vector<int> &TopLevelGroups() const { return FTopGroups; }
    // Children of a group, in order: child groups, or records.
    int ChildCount(int AGroupIndex) const;
    bool ChildIsGroup(int AGroupIndex) const { return Group(AGroupIndex).FirstChild >= 0; }
    int ChildGroupIndex(int AGroupIndex, int AChild) const;
    int ChildRecordIndex(int AGroupIndex, int AChild) const;
    // The leaf group holding a filtered record, -1 without grouping or when filtered out.
    int GroupOfRecord(int ARecordIndex) const;
    // The group at that level holding the record (0 = top), -1 when none.
    int GroupOfRecordAtLevel(int ARecordIndex, int ALevel) const;
    // "0:A@1:B": the levels and display texts from the top.
    QString GroupKeyText(int AGroupIndex) const;

    // --- expansion -------------------------------------------------------------------
    bool GetExpanded(int AGroupIndex) const { return Group(AGroupIndex).Expanded; }
    void ChangeExpanding(int AGroupIndex, bool AExpanded, bool ARecursive);
    void FullExpand();
    void FullCollapse();
    // Collapses all, then expands every group of a level below ALevel.
    void ExpandToLevel(int ALevel);
    // Expands the groups above a record so that its row is shown.
    void MakeRecordVisible(int ARecordIndex);
    // The same without telling the rows' change; true when groups opened.
    bool MakeRecordVisibleNoSignal(int ARecordIndex);

    // --- rows shown ----------------------------------------------------------------------
    int RowCount() const;
    TcxRowInfo GetRowInfo(int ARowIndex) const;
    // The row of a record or a group, -1 when not shown.
    int RowIndexOfRecord(int ARecordIndex) const;
    int RowIndexOfGroup(int AGroupIndex) const;

    // --- filters ---------------------------------------------------------------------------
    // The find panel: a record passes when a visible item's display text
    // contains the text (ignoring case).
    QString FindText() const { return FFindText; }
    void SetFindText(const QString &AText);
    // A check-list filter on an item: the display texts it lets through; an
    // empty list clears it ("(Vše)").
    void SetItemFilterValues(QObject *AItem, const QStringList &ADisplayTexts);
    QStringList ItemFilterValues(QObject *AItem) const { return FItemFilters.value(AItem); }
    // The filter row: a record passes when the item's display text contains
    // the text (ignoring case); empty clears it.
    void SetItemFilterRowText(QObject *AItem, const QString &AText);
    QString ItemFilterRowText(QObject *AItem) const { return FRowFilters.value(AItem); }
    void ClearFilters();
    bool IsFiltered() const;
    // The distinct display texts of an item over all records, ordered (for a check list).
    QStringList ItemDisplayValues(int AItem) const;

    // --- summaries -----------------------------------------------------------------------------
    void SetFooterSummaries(const std::vector<TcxSummarySpec> &ASpecs);
    void SetGroupSummaries(const std::vector<TcxSummarySpec> &ASpecs);
    const std::vector<TcxSummarySpec> &FooterSummaries() const { return FFooterSpecs; }
    const std::vector<TcxSummarySpec> &GroupSummaries() const { return FGroupSpecs; }
    // Sum: Null when no value counted; count: the number of non-null values.
    Value FooterSummaryValue(int AIndex) const;
    Value GroupSummaryValue(int AGroupIndex, int AIndex) const;
    // Texts by the summary's format: Null as 0, a non-number or NaN as "".
    QString FooterSummaryText(int AIndex) const;
    QString GroupSummaryText(int AGroupIndex, int AIndex) const;
    static QString FormatSummaryValue(const Value &AValue, const QString &AFormat);
    // The least and the greatest number of each item over all records. The
    // items' values are read once into the summaries' cache (together with
    // the summed items' values) and kept there, following every change, so
    // asking again after an edit reads nothing more.
    std::vector<TcxNumberRange> ItemNumberRanges(const std::vector<int> &AItems) const;
    // The least and the greatest value of a group summary over all groups.
    TcxNumberRange GroupSummaryRange(int AIndex) const;

    // --- focus and selection ----------------------------------------------------------------------
    int FocusedRowIndex() const;
    // Focuses a row; a data row moves the table to its record (a pending
    // edit of another record is posted first). A group row leaves the table alone.
    void SetFocusedRowIndex(int ARowIndex);
    int FocusedRecordIndex() const;
    void SetFocusedRecordIndex(int ARecordIndex);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool AValue) { FMultiSelect = AValue; }
    int SelectedRowCount() const;
    std::vector<int> SelectedRows() const;
    bool IsRowSelected(int ARowIndex) const;
    void ChangeRowSelection(int ARowIndex, bool ASelected);
    void SelectAll();
    void ClearSelection();
    // The records of the selected rows (a group row gives the records under it), in row order.
    std::vector<int> SelectedRecordIndexes() const;

    // --- editing ------------------------------------------------------------------------------------
    bool IsEditing() const;   // the table edits or inserts
    bool IsInserting() const; // a new record is being inserted
    // Enters edit mode on the focused record.
    void Edit();
    void Post();
    void Cancel();
    // Posts a pending modified edit, cancels an unmodified one.
    void CheckBrowseMode();
    // Inserts a new record before the focused one and focuses it.
    void Insert();
    void Append();
    // Deletes the focused record; a record being inserted is cancelled instead.
    void DeleteFocused();
    // Deletes records by identity, in one update bracket; indexes out of range are skipped.
    void DeleteRecords(const std::vector<int> &ARecordIndexes);

    // --- events -----------------------------------------------------------------------------------------
    TcxNotifyEvent OnGroupingChanged() const { return FOnGroupingChanged; }
    void SetOnGroupingChanged(const TcxNotifyEvent &AHandler) { FOnGroupingChanged = AHandler; }

    // The Czech collation of texts.
    static const QCollator &Collator();

signals:
    // Order, groups and rows were built again, or changed in place by a
    // record inserted or removed (record indexes after it moved).
    void LayoutRebuilt();
    // Rows were inserted or removed at AFirst by a change of expansion.
    void RowsInserted(int AFirst, int ACount);
    void RowsRemoved(int AFirst, int ACount);
    // A record's values changed (its row, its groups and the footer need painting).
    void RecordChanged(int ARecordIndex);
    void FocusedRowChanged(int APrevRow, int ARow);
    void FocusedRecordChanged(int APrevRecord, int ARecord);
    void SelectionChanged();
    void SummariesChanged();
    // The table's state or edit buffer changed.
    void EditStateChanged();

private:
    struct TSummaryCache;
    void ModelReset();
    void ModelRowsChanged();
    void ModelDataChanged(int AFirst, int ALast);
    void ModelCursorMoved(int ARow);
    void ModelStateChanged();
    void Rebuild();
    void KeepExpansion(int AGroupIndex);
    // The focused group row's key and level (-1: no group row focused).
    void SetFocusedGroup(int AGroupIndex);
    bool IsFocusedGroup(int AGroupIndex) const;
    void FinishLayoutChange(int APrevRow, int APrevRecord, bool ATableMoved, bool AGroupingChanged);
    void RebuildRows();
    void ComputeFilter(std::vector<int> &APassing);
    // order: the keys of the items, the sort, then the group tree over it
    struct TOrderKey;
    using TOrderItems = std::vector<std::pair<int, TcxSortDirection>>;
    void GetOrderItems(TOrderItems &AItems) const;
    bool ItemOrdersByValue(int AItem, const std::vector<int> &ARecords) const;
    void FillValueKeys(TOrderKey &AKey, int AItem, const std::vector<int> &ARecords) const;
    void FillTextKeys(TOrderKey &AKey, int AItem, const std::vector<int> &ARecords) const;
    void Sort(std::vector<int> &ARecords);
    void BuildGroupTree(const std::vector<int> &ARecords, const std::vector<TOrderKey> &AKeys);
    void FillGroupValue(int AGroupIndex);
    void BuildGroups();
    // one record inserted or removed, without building everything again
    void ModelRowsInserted(int AFirst, int ALast);
    void ModelRowsRemoved(int AFirst, int ALast);
    // One record (AFirst == ALast) through AInPlace, else the full rebuild;
    // ACountBefore: the records the model had before the change.
    void ChangeOneRecord(int AFirst, int ALast, int ACountBefore, void (TcxGridDataController::*AInPlace)(int));
    bool CanChangeInPlace(int AOtherRecords) const;
    void InsertRecordInPlace(int ARecord);
    void InsertIntoGroups(int ARecord, int APos);
    int InsertGroups(int AIndex, int AFirstLevel, int AParent, int APos);
    int SharedGroupLevels(int A, int B) const;
    void RemoveRecordInPlace(int ARecord);
    void RemoveFromGroups(int APos);
    void RemoveGroups(int AIndex);
    void EnsureSummaries() const;
    // Reads the values of the items in the slots from AFirstSlot on.
    void ReadCachedItems(size_t AFirstSlot) const;
    // The focus moved to another row through a change of the records: the
    // selection becomes the focused row.
    void SelectFocusedRow();
    void ComputeGroupSummaries(int AGroup) const;
    void ReadSummaryValues(int ARecordIndex) const;
    bool RecordKeepsPlace(int ARecordIndex) const;
    bool PassesFilter(int ARecordIndex) const;
    int CompareItemValues(int A, int B, int AItem) const;
    int CompareRecordsForOrder(int A, int B) const;
    void InvalidateRecordSummaries(int ARecordIndex);
    void EnsureRowIndex() const;
    void ApplyRowsChange(const std::vector<int> &AOld);
    void SyncFocusToTable();
    void EndUpdateNow();
    void MoveTableToRecord(int ARecordIndex);
    int RowOfSlot(int ASlot) const;
    QHash<int, Value> &UnboundStore(int AItem);
    // Whether an item takes part in the order, the groups, the filters or the summaries.
    bool ItemShapesLayout(int AItem) const;

    IcxDataControllerItems *FItems = nullptr;
    // the model field of each item, found once per structure change
    mutable std::vector<int> FItemFields;
    mutable bool FItemFieldsValid = false;
    std::unique_ptr<DataSourceModel> FModel;
    QString FKeyFieldNames;

    int FLockCount = 0;
    bool FStructureDirty = false;
    mutable bool FSummariesDirty = true;
    bool FCursorDirty = false;

    // display order of the filtered records, and each record's place in it
    std::vector<int> FOrder;
    std::vector<int> FPosOfRecord; // -1 for a filtered-out record
    std::vector<int> FGroupItems;
    std::vector<QObject *> FGroupItemObjects;
    std::vector<TcxDataGroupInfo> FGroups;
    std::vector<int> FTopGroups;
    std::vector<int> FLeafGroupOfPos;

    // rows shown: >= 0 a position in FOrder, < 0 a group (-1 - group index),
    // INT_MIN the record being inserted
    std::vector<int> FRows;
    mutable std::vector<int> FRowOfPos, FRowOfGroup;
    mutable bool FRowIndexValid = false;

    // expansion kept across rebuilds, by group key
    QSet<quint64> FExpandedKeys; // the expanded groups' KeyHash

    // filters
    QString FFindText;
    QHash<QObject *, QStringList> FItemFilters;
    QHash<QObject *, QString> FRowFilters;

    // summaries
    std::vector<TcxSummarySpec> FFooterSpecs, FGroupSpecs;
    std::unique_ptr<TSummaryCache> FSummary;
    // items whose values the summaries' cache keeps besides the summed ones
    mutable std::vector<std::pair<int, QPointer<QObject>>> FMeasuredItems;

    // unbound values by item and RecID
    QHash<QObject *, QHash<int, Value>> FUnbound;

    // focus and selection
    int FFocusedRow = -1;
    int FFocusedRecordId = 0; // RecID of the focused data row, 0 when none
    quint64 FFocusedGroupKey = 0; // the focused group's KeyHash
    int FFocusedGroupLevel = -1;  // -1 when no group row is focused
    bool FMultiSelect = false;
    QSet<int> FSelectedRecIds;
    QSet<quint64> FSelectedGroupKeys; // KeyHash
    bool FInsertRowShown = false;
    bool FMovingTable = false;

    TcxNotifyEvent FOnGroupingChanged;
};

// A scoped update bracket of a data controller.
class TcxDataControllerUpdateGuard {
public:
    explicit TcxDataControllerUpdateGuard(TcxGridDataController *AController) : FController(AController)
    {
        if (FController)
            FController->BeginUpdate();
    }
    ~TcxDataControllerUpdateGuard()
    {
        if (FController)
            FController->EndUpdate();
    }
    TcxDataControllerUpdateGuard(const TcxDataControllerUpdateGuard &) = delete;
    TcxDataControllerUpdateGuard &operator=(const TcxDataControllerUpdateGuard &) = delete;

private:
    QPointer<TcxGridDataController> FController;
};

class TcxCustomGridTableView;

// A grid view's update bracket (BeginUpdate/EndUpdate) for a scope.
class TcxGridViewUpdateGuard {
public:
    explicit TcxGridViewUpdateGuard(TcxCustomGridTableView *AView);
    ~TcxGridViewUpdateGuard();
    TcxGridViewUpdateGuard(const TcxGridViewUpdateGuard &) = delete;
    TcxGridViewUpdateGuard &operator=(const TcxGridViewUpdateGuard &) = delete;

private:
    TcxCustomGridTableView *FView;
};
