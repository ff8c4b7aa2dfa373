#pragma once
// TcxDrawCell: record marking, group texts and group summaries for one grid
// table view.
//
// It keeps a set of marked records, edited through the view's mark column
// (IsMarkColumn: named after the view + "Mark" and tagged as one) and through tri-state check
// boxes in group rows; it paints group rows itself (the check box, the
// summaries under their columns and the group text under a chosen column);
// and it hands the marked records to bulk operations.
//
// Marks are kept by record identity (RecID), not by record index, so they
// follow their records through insertions and deletions: a deleted record's
// mark goes, an inserted record starts unmarked, and binding the view to
// another table (or closing it) clears the marks. Indexes are derived when
// asked (WriteMarkedList gives the sorted current record indexes).
//
// A group row's layout is data (GetGroupRowLayout): the screen paints it,
// and the grid export and print place group texts and summaries from it.

#include "RtlMethod.h"
#include "RtlPersistent.h"
#include "Value.h"
#include "cxGridTableView.h"

#include <QFontMetrics>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <utility>
#include <vector>

class TJxVariantList;
class TcxDrawCell;

enum TViewMarkMode { vmmNone, vmmMultiRecord, vmmSingleRecord };

class TSummaryOpt : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool DrawSummaries READ DrawSummaries WRITE SetDrawSummaries)
    Q_PROPERTY(bool Bordered READ Bordered WRITE SetBordered)
public:
    explicit TSummaryOpt(TcxDrawCell *AOwner);
    bool DrawSummaries() const { return FDrawSummaries; }
    void SetDrawSummaries(bool AValue);
    bool Bordered() const { return FBordered; }
    void SetBordered(bool AValue);
    void Assign(const QObject *ASource) override;

private:
    TcxDrawCell *FOwner;
    bool FDrawSummaries = false;
    bool FBordered = false;
};

class TGroupTextOpt : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Column READ Column WRITE SetColumn)
    Q_PROPERTY(QString Field READ Field WRITE SetField)
    Q_PROPERTY(bool Bordered READ Bordered WRITE SetBordered)
    Q_PROPERTY(bool LevelIndent READ LevelIndent WRITE SetLevelIndent)
    Q_PROPERTY(int IndentValue READ IndentValue WRITE SetIndentValue)
public:
    explicit TGroupTextOpt(TcxDrawCell *AOwner);
    QString Column() const { return FColumn; }
    // Stored only when it differs other than in letter case.
    void SetColumn(const QString &AValue);
    QString Field() const { return FField; }
    void SetField(const QString &AValue);
    bool Bordered() const { return FBordered; }
    void SetBordered(bool AValue);
    bool LevelIndent() const { return FLevelIndent; }
    void SetLevelIndent(bool AValue) { FLevelIndent = AValue; }
    int IndentValue() const { return FIndentValue; }
    void SetIndentValue(int AValue) { FIndentValue = AValue; }
    // Copies Column, Bordered, IndentValue and LevelIndent.
    void Assign(const QObject *ASource) override;

private:
    TcxDrawCell *FOwner;
    QString FColumn, FField;
    bool FBordered = false;
    bool FLevelIndent = true;
    int FIndentValue = 0;
};

// (Sender, AView, AValue, AGroupedColumn, AText in and out)
using TGetGroupTextEvent = TMethod<void(QObject *, TcxCustomGridTableView *, const Value &, TcxGridColumn *, QString &)>;
// (Sender, AView, AViewInfo, AColumn, ASummaryValue, AStyle in and out)
using TGetGroupSummaryStyleEvent = TMethod<void(QObject *, TcxCustomGridTableView *, const TcxGridGroupCellViewInfo *,
                                                TcxGridColumn *, double, TcxStyle *&)>;
// (Sender, AView, ARecordIndex, AMarkItemIndex, AMarkValue, AGroupIndex)
using TCustomMarkClickEvent = TMethod<void(TcxDrawCell *, TcxCustomGridTableView *, int, int, bool, int)>;
// (Sender, AView, ARecordIndex, AHasMark in and out)
using TCustomMarkRecordEvent = TMethod<void(TcxDrawCell *, TcxCustomGridTableView *, int, bool &)>;

// Where a group row's parts go, in the coordinates of the header spans given.
struct TcxGroupRowLayout {
    struct TTextCell {
        TcxGridColumn *Column = nullptr;
        int SummaryIndex = -1; // for a summary: its default group summary item
        QString Text;
        QRect Cell;     // the cell under the column (before the border and margins)
        QRect TextRect; // where the text goes
        Qt::Alignment Align = Qt::AlignLeft;
        bool Bordered = false;
        int Indent = 0; // the level indent applied to the text
        TcxStyle *Style = nullptr;
    };
    bool CheckBoxVisible = false;
    QRect CheckBox;     // a square of the row height
    int CheckState = 0; // 0 none marked, 1 some, 2 all
    std::vector<TTextCell> Summaries;
    bool TextInColumn = false; // the text goes under the group-text column
    TTextCell Text;            // otherwise Text.TextRect is the plain text's place
    int ContentLeft = 0;       // the left edge after the indent and the check box
};

class TcxDrawCell : public QObject {
    Q_OBJECT
    Q_PROPERTY(TcxCustomGridTableView *GridView READ GridView WRITE SetGridView)
    Q_PROPERTY(int MarkMode READ MarkModeInt WRITE SetMarkModeInt)
    Q_PROPERTY(TGroupTextOpt *GroupTextOpt READ GroupTextOpt CONSTANT)
    Q_PROPERTY(TGroupTextOpt *DetailGroupTextOpt READ DetailGroupTextOpt CONSTANT)
    Q_PROPERTY(TSummaryOpt *SummaryOpt READ SummaryOpt CONSTANT)
    Q_PROPERTY(TSummaryOpt *DetailSummaryOpt READ DetailSummaryOpt CONSTANT)
public:
    // The mark list: record states keyed by record identity; the operations
    // take record indexes of the view's data controller.
    class TMarkList {
    public:
        explicit TMarkList(TcxDrawCell *ADrawCell) : FDrawCell(ADrawCell) {}
        virtual ~TMarkList() = default;
        virtual bool ContainsKey(int ARecordIndex) const;
        virtual void AddOrSetValue(int ARecordIndex, int AState);
        virtual void Remove(int ARecordIndex);
        // (key, state): record indexes when ARecordIndexAsKey, else record IDs
        // (the key field values; the RecID for the key "recID").
        virtual std::vector<std::pair<Value, int>> GetMarkInfoArray(bool ARecordIndexAsKey) const;
        void Clear() { FMarks.clear(); }
        int Count() const { return int(FMarks.size()); }
        // By identity.
        bool ContainsRecId(int ARecId) const { return FMarks.contains(ARecId); }
        const QHash<int, int> &Marks() const { return FMarks; }

    private:
        friend class TcxDrawCell;
        TcxDrawCell *FDrawCell;
        QHash<int, int> FMarks; // RecID -> state (always 2)
    };

    explicit TcxDrawCell(QObject *AOwner = nullptr);
    ~TcxDrawCell() override;

    TcxCustomGridTableView *GridView() const { return FGridView; }
    void SetGridView(TcxCustomGridTableView *AView);
    TViewMarkMode MarkMode() const { return FMarkMode; }
    void SetMarkMode(TViewMarkMode AMode);
    int MarkModeInt() const { return int(FMarkMode); }
    void SetMarkModeInt(int AMode) { SetMarkMode(TViewMarkMode(AMode)); }
    TGroupTextOpt *GroupTextOpt() const { return FGroupTextOpt; }
    TGroupTextOpt *DetailGroupTextOpt() const { return FDetailGroupTextOpt; }
    TSummaryOpt *SummaryOpt() const { return FSummaryOpt; }
    TSummaryOpt *DetailSummaryOpt() const { return FDetailSummaryOpt; }

    TGetGroupTextEvent OnGetGroupText() const { return FOnGetGroupText; }
    void SetOnGetGroupText(const TGetGroupTextEvent &AHandler) { FOnGetGroupText = AHandler; }
    TGetGroupSummaryStyleEvent OnGetSummaryStyle() const { return FOnGetSummaryStyle; }
    void SetOnGetSummaryStyle(const TGetGroupSummaryStyleEvent &AHandler) { FOnGetSummaryStyle = AHandler; }
    TCustomMarkClickEvent OnMarkClick() const { return FOnMarkClick; }
    void SetOnMarkClick(const TCustomMarkClickEvent &AHandler) { FOnMarkClick = AHandler; }
    TCustomMarkRecordEvent OnMarkProcessRecord() const { return FOnMarkProcessRecord; }
    void SetOnMarkProcessRecord(const TCustomMarkRecordEvent &AHandler) { FOnMarkProcessRecord = AHandler; }

    // The mark column of a view is the column named after the view + "Mark"
    // whose Tag is one of the two mark column tags; the document frames tag
    // theirs MarkColumnTag.
    static constexpr int MarkColumnTag = 99;
    static constexpr int MarkColumnOtherTag = 100;
    static bool IsMarkColumn(const TcxCustomGridTableView *AView, const TcxGridColumn *AColumn);
    // The view's mark column, or nullptr.
    static TcxGridColumn *ViewMarkColumn(const TcxCustomGridTableView *AView);

    // The mark column, or nullptr (reading it checks it: HasMarkItem).
    TcxGridColumn *MarkItem();
    TMarkList *MarkList() const { return FMarkList.get(); }
    int MarksCount() const { return FMarkList ? FMarkList->Count() : 0; }
    bool UseMarkColumn() const { return FMarkMode != vmmNone; }

    // --- bulk operations ----------------------------------------------------------
    void MarkSelected();
    void UnmarkSelected();
    void MarkAll();
    void InvertMarks();
    void UnmarkAll(bool AUnmarkFiltered);
    void MarkRecords(const std::vector<int> &ARecordIndexList, bool AValue);
    void RefreshMarks();
    void ClearAll();

    // --- queries -----------------------------------------------------------------------
    // The record indexes of the marked records, sorted (records hidden by a filter included).
    void WriteMarkedList(std::vector<int> *AList) const;
    // The record IDs of the marked records.
    void WriteMarkedList(TJxVariantList &AList) const;
    // The key texts (GroupKeyText) of the groups in state 1 or 2, in the grid's group order.
    void WriteGroupList(QStringList &AGroupList) const;
    // The column the group text goes under (GroupTextOpt), ignoring case; -1 when none.
    int GetTextOptionColumnIndex() const;
    // The one rule for that column, shared by the screen, export and print: among
    // the bound columns, the one of AField when a field is named, else the one
    // named AColumn, both ignoring case; -1 when none.
    static int TextOptionColumnIndex(const TcxCustomGridTableView *AView, const QString &AField, const QString &AColumn);
    // The DrawCell governing a view: searched from the parents of the view's
    // grid, then from the view's owner, among the components each owns;
    // views match by name, ignoring case. nullptr when none.
    static TcxDrawCell *GetViewDrawCell(TcxCustomGridTableView *AGridView, bool AIsDetail = false);

    void BeginMarkUpdate();
    void EndMarkUpdate();
    void UpdateRecordMarkState(int AParentGroupIndex, int ARecordIndex);
    void ValidateGroupMarkList();
    // The state of a group: 0 none, 1 some, 2 all of its markable records marked.
    int GroupMarkState(int AGroupIndex) const;
    bool IsRecordMarkable(int ARecordIndex);
    bool IsRecordMarked(int ARecordIndex) const;

    // --- group rows -----------------------------------------------------------------------
    // The layout of a group row given its cell info (bounds, level, group,
    // text, header spans). The text passes OnGetGroupText.
    TcxGroupRowLayout GetGroupRowLayout(const TcxGridGroupCellViewInfo &AViewInfo);
    // The group text of a row after OnGetGroupText.
    QString GetGroupText(const TcxGridGroupCellViewInfo &AViewInfo);
    // A cell's text as painted in the font of AMetrics: a number (a summary)
    // whole or as the overflow mark, a text elided with an ellipsis.
    static QString FittedCellText(const TcxGroupRowLayout::TTextCell &ACell, const QFontMetrics &AMetrics,
                                  bool ANumber);

    // The view's event handlers while hooked.
    void GroupCellCustomDraw(TcxCustomGridTableView *ASender, QPainter *ACanvas, TcxGridGroupCellViewInfo &AViewInfo,
                             bool &ADone);
    void ViewMouseDown(QObject *ASender, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int AX, int AY);
    void ViewEditChanged(TcxCustomGridTableView *ASender, TcxGridColumn *AItem);
    void DataGroupingChanged(QObject *ASender);

    void InvalidateView();

private:
    friend class TMarkList;
    bool HasMarkItem();
    void FindMarkColumn();
    void Unhook(bool ARestore);
    void WriteMarkValue(int ARecordIndex, bool AValue);
    bool MarkColumnValue(int ARecordIndex) const;
    void ChangeSelectionMarks(int AState);
    void UpdateGroupAfterRecordChange(int AGroupIndex, bool AMarked);
    void PropagateGroupState(int AGroupIndex, int AChildState);
    void SetGroupMark(int AGroupIndex, int AValue);
    void MarkGroupRecords(int AGroupIndex, int AValue, bool &ASuppress);
    int CountGroupMarks(int AGroupIndex, int &ACounted, int &AUnmarked, bool &AAllMarked);
    void SetGroupState(int AGroupIndex, int AState);
    int StateOfGroup(int AGroupIndex) const;
    void PruneMarks();
    void PaintCheckBox(QPainter *ACanvas, const QRect &ARect, int AState);
    TcxGridDataController *Controller() const;

    QPointer<TcxCustomGridTableView> FGridView;
    TViewMarkMode FMarkMode = vmmMultiRecord;
    TGroupTextOpt *FGroupTextOpt;
    TGroupTextOpt *FDetailGroupTextOpt;
    TSummaryOpt *FSummaryOpt;
    TSummaryOpt *FDetailSummaryOpt;
    TGetGroupTextEvent FOnGetGroupText;
    TGetGroupSummaryStyleEvent FOnGetSummaryStyle;
    TCustomMarkClickEvent FOnMarkClick;
    TCustomMarkRecordEvent FOnMarkProcessRecord;

    // saved handlers of the hooked view
    TcxGridCustomDrawGroupCellEvent FOrigGroupDrawCell;
    TcxNotifyEvent FOrigOnGroupingChanged;
    TcxGridItemEvent FOrigOnEditChange;
    TcxGridMouseEvent FOrigOnMouseDown;

    bool FCustomOnMarkEventInProgress = false;
    bool FInMarkUpdate = false;
    int FRecordUpdateLockCount = 0;
    QPointer<TcxGridColumn> FMarkItem;
    bool FMarkItemDeleted = false;
    // a group's state (1 some, 2 all of its markable records marked) by the
    // hash of its key text (the data controller's KeyHash): one text per
    // group would take memory of the square of a deep grouping's depth
    QHash<quint64, int> FGroupMarkList;
    std::unique_ptr<TMarkList> FMarkList;
    QPointer<QObject> FBoundTable;
    QMetaObject::Connection FRebuildConnection, FResetConnection;
};
