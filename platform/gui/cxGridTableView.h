#pragma once
// Grid table views: the banded table view over a data source with its
// columns, bands, options, summaries and events.
//
// A view is a QObject owned by its form or frame (objectName = component
// name); its columns are its children in index order; its bands a
// collection. Everything a stored layout keeps is a Q_PROPERTY under the
// names of the layout paths ("OptionsView.Footer", "Position.BandIndex",
// "DataController.Options"...). Option sub-objects are owned TPersistent
// objects.
//
// The view gives its data controller the items (columns); grouping and
// sorting come from the columns' GroupIndex, SortIndex and SortOrder. Inside
// the controller's BeginUpdate/EndUpdate they apply once, at the last
// EndUpdate; outside, at once. Ties of GroupIndex (or SortIndex) are broken
// by the column just set (it goes first) outside the bracket, and by column
// order inside it, so a restored layout with duplicates applies them in
// column order.
//
// Screen, export and print read the same data: display texts, group
// captions ("Caption: value"), summary texts and the column layout come from
// here and from the data controller.

#include "RtlClasses.h"
#include "RtlMethod.h"
#include "RtlPersistent.h"
#include "Value.h"
#include "cxEdit.h"
#include "cxGridCommon.h"
#include "cxGridDataController.h"
#include "cxGrid.h"
#include "cxStyles.h"

#include <QColor>
#include <QHash>
#include <QMenu>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QWidget;
class TDADataSource;
class TDAField;
class TcxCustomGridTableView;
class TcxGridColumn;
class TcxGridBand;
class TcxGrid;
class TcxGridLevel;

// ---------------------------------------------------------------------------
// View options

class TcxGridTableOptionsView : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("JxIdents:FixedBandSeparatorColor", "TColor")
    Q_CLASSINFO("JxIdents:GridLineColor", "TColor")
    Q_CLASSINFO("JxIdents:RowSeparatorColor", "TColor")
    Q_PROPERTY(bool BandHeaderEndEllipsis READ BandHeaderEndEllipsis WRITE SetBandHeaderEndEllipsis)
    Q_PROPERTY(int BandHeaderHeight READ BandHeaderHeight WRITE SetBandHeaderHeight)
    Q_PROPERTY(int BandHeaderLineCount READ BandHeaderLineCount WRITE SetBandHeaderLineCount)
    Q_PROPERTY(bool BandHeaders READ BandHeaders WRITE SetBandHeaders)
    Q_PROPERTY(bool CellAutoHeight READ CellAutoHeight WRITE SetCellAutoHeight)
    Q_PROPERTY(bool CellEndEllipsis READ CellEndEllipsis WRITE SetCellEndEllipsis)
    Q_PROPERTY(int CellTextMaxLineCount READ CellTextMaxLineCount WRITE SetCellTextMaxLineCount)
    Q_PROPERTY(bool ColumnAutoWidth READ ColumnAutoWidth WRITE SetColumnAutoWidth)
    Q_PROPERTY(int DataRowHeight READ DataRowHeight WRITE SetDataRowHeight)
    Q_PROPERTY(bool ExpandButtonsForEmptyDetails READ ExpandButtonsForEmptyDetails WRITE SetExpandButtonsForEmptyDetails)
    Q_PROPERTY(int FixedBandSeparatorColor READ FixedBandSeparatorColor WRITE SetFixedBandSeparatorColor)
    Q_PROPERTY(int FixedBandSeparatorWidth READ FixedBandSeparatorWidth WRITE SetFixedBandSeparatorWidth)
    Q_PROPERTY(bool Footer READ Footer WRITE SetFooter)
    Q_PROPERTY(int GridLineColor READ GridLineColor WRITE SetGridLineColor)
    Q_PROPERTY(Cx::TcxGridLines GridLines READ GridLines WRITE SetGridLines)
    Q_PROPERTY(bool GroupByBox READ GroupByBox WRITE SetGroupByBox)
    Q_PROPERTY(Cx::TcxGridGroupByHeaderLayout GroupByHeaderLayout READ GroupByHeaderLayout WRITE SetGroupByHeaderLayout)
    Q_PROPERTY(Cx::TcxGridGroupFootersMode GroupFooters READ GroupFooters WRITE SetGroupFooters)
    Q_PROPERTY(int GroupRowHeight READ GroupRowHeight WRITE SetGroupRowHeight)
    Q_PROPERTY(bool Header READ Header WRITE SetHeader)
    Q_PROPERTY(bool HeaderAutoHeight READ HeaderAutoHeight WRITE SetHeaderAutoHeight)
    Q_PROPERTY(bool HeaderEndEllipsis READ HeaderEndEllipsis WRITE SetHeaderEndEllipsis)
    Q_PROPERTY(int HeaderHeight READ HeaderHeight WRITE SetHeaderHeight)
    Q_PROPERTY(bool Indicator READ Indicator WRITE SetIndicator)
    Q_PROPERTY(int IndicatorWidth READ IndicatorWidth WRITE SetIndicatorWidth)
    Q_PROPERTY(bool Navigator READ Navigator WRITE SetNavigator)
    Q_PROPERTY(int NavigatorOffset READ NavigatorOffset WRITE SetNavigatorOffset)
    Q_PROPERTY(bool NewItemRow READ NewItemRow WRITE SetNewItemRow)
    Q_PROPERTY(int RowSeparatorColor READ RowSeparatorColor WRITE SetRowSeparatorColor)
    Q_PROPERTY(int RowSeparatorWidth READ RowSeparatorWidth WRITE SetRowSeparatorWidth)
    Q_PROPERTY(Cx::TcxScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
    Q_PROPERTY(Cx::TcxGridShowEditButtons ShowEditButtons READ ShowEditButtons WRITE SetShowEditButtons)
    CX_OPTION(bool, BandHeaderEndEllipsis, false)
    CX_OPTION(int, BandHeaderHeight, 0)
    CX_OPTION(int, BandHeaderLineCount, 1)
    CX_OPTION(bool, BandHeaders, true)
    CX_OPTION(bool, CellAutoHeight, false)
    CX_OPTION(bool, CellEndEllipsis, false)
    CX_OPTION(int, CellTextMaxLineCount, 0)
    CX_OPTION(bool, ColumnAutoWidth, false)
    CX_OPTION(int, DataRowHeight, 0)
    CX_OPTION(bool, ExpandButtonsForEmptyDetails, true)
    CX_OPTION(int, FixedBandSeparatorColor, clDefault)
    CX_OPTION(int, FixedBandSeparatorWidth, 2)
    CX_OPTION(bool, Footer, false)
    CX_OPTION(int, GridLineColor, clDefault)
    CX_OPTION(Cx::TcxGridLines, GridLines, Cx::glBoth)
    CX_OPTION(bool, GroupByBox, true)
    CX_OPTION(Cx::TcxGridGroupByHeaderLayout, GroupByHeaderLayout, Cx::ghlVerticallyShifted)
    CX_OPTION(Cx::TcxGridGroupFootersMode, GroupFooters, Cx::gfInvisible)
    CX_OPTION(int, GroupRowHeight, 0)
    CX_OPTION(bool, Header, true)
    CX_OPTION(bool, HeaderAutoHeight, false)
    CX_OPTION(bool, HeaderEndEllipsis, false)
    CX_OPTION(int, HeaderHeight, 0)
    CX_OPTION(bool, Indicator, false)
    CX_OPTION(int, IndicatorWidth, 12)
    CX_OPTION(bool, Navigator, false)
    CX_OPTION(int, NavigatorOffset, 50)
    CX_OPTION(bool, NewItemRow, false)
    CX_OPTION(int, RowSeparatorColor, clDefault)
    CX_OPTION(int, RowSeparatorWidth, 0)
    CX_OPTION(Cx::TcxScrollStyle, ScrollBars, Cx::ssBoth)
    CX_OPTION(Cx::TcxGridShowEditButtons, ShowEditButtons, Cx::gsebNever)
public:
    explicit TcxGridTableOptionsView(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridTableOptionsBehavior : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool AlwaysShowEditor READ AlwaysShowEditor WRITE SetAlwaysShowEditor)
    Q_PROPERTY(int BestFitMaxRecordCount READ BestFitMaxRecordCount WRITE SetBestFitMaxRecordCount)
    Q_PROPERTY(bool CellHints READ CellHints WRITE SetCellHints)
    Q_PROPERTY(Cx::TcxGridDragFocusing DragFocusing READ DragFocusing WRITE SetDragFocusing)
    Q_PROPERTY(bool DragHighlighting READ DragHighlighting WRITE SetDragHighlighting)
    Q_PROPERTY(bool DragOpening READ DragOpening WRITE SetDragOpening)
    Q_PROPERTY(bool DragScrolling READ DragScrolling WRITE SetDragScrolling)
    Q_PROPERTY(Cx::TcxGridEditAutoHeight EditAutoHeight READ EditAutoHeight WRITE SetEditAutoHeight)
    Q_PROPERTY(bool FocusCellOnCycle READ FocusCellOnCycle WRITE SetFocusCellOnCycle)
    Q_PROPERTY(bool FocusCellOnTab READ FocusCellOnTab WRITE SetFocusCellOnTab)
    Q_PROPERTY(bool FocusFirstCellOnNewRecord READ FocusFirstCellOnNewRecord WRITE SetFocusFirstCellOnNewRecord)
    Q_PROPERTY(bool GoToNextCellOnEnter READ GoToNextCellOnEnter WRITE SetGoToNextCellOnEnter)
    Q_PROPERTY(bool ImmediateEditor READ ImmediateEditor WRITE SetImmediateEditor)
    Q_PROPERTY(bool IncSearch READ IncSearch WRITE SetIncSearch)
    Q_PROPERTY(bool PullFocusing READ PullFocusing WRITE SetPullFocusing)
    CX_OPTION(bool, AlwaysShowEditor, false)
    CX_OPTION(int, BestFitMaxRecordCount, 0)
    CX_OPTION(bool, CellHints, false)
    CX_OPTION(Cx::TcxGridDragFocusing, DragFocusing, Cx::dfNone)
    CX_OPTION(bool, DragHighlighting, true)
    CX_OPTION(bool, DragOpening, true)
    CX_OPTION(bool, DragScrolling, true)
    CX_OPTION(Cx::TcxGridEditAutoHeight, EditAutoHeight, Cx::eahEditor)
    CX_OPTION(bool, FocusCellOnCycle, false)
    CX_OPTION(bool, FocusCellOnTab, false)
    CX_OPTION(bool, FocusFirstCellOnNewRecord, false)
    CX_OPTION(bool, GoToNextCellOnEnter, false)
    CX_OPTION(bool, ImmediateEditor, true)
    CX_OPTION(bool, IncSearch, false)
    CX_OPTION(bool, PullFocusing, false)
public:
    explicit TcxGridTableOptionsBehavior(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridTableOptionsCustomize : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool BandHiding READ BandHiding WRITE SetBandHiding)
    Q_PROPERTY(bool BandMoving READ BandMoving WRITE SetBandMoving)
    Q_PROPERTY(bool BandSizing READ BandSizing WRITE SetBandSizing)
    Q_PROPERTY(bool BandsQuickCustomization READ BandsQuickCustomization WRITE SetBandsQuickCustomization)
    Q_PROPERTY(bool ColumnFiltering READ ColumnFiltering WRITE SetColumnFiltering)
    Q_PROPERTY(bool ColumnGrouping READ ColumnGrouping WRITE SetColumnGrouping)
    Q_PROPERTY(bool ColumnHiding READ ColumnHiding WRITE SetColumnHiding)
    Q_PROPERTY(bool ColumnHidingOnGrouping READ ColumnHidingOnGrouping WRITE SetColumnHidingOnGrouping)
    Q_PROPERTY(bool ColumnHorzSizing READ ColumnHorzSizing WRITE SetColumnHorzSizing)
    Q_PROPERTY(bool ColumnMoving READ ColumnMoving WRITE SetColumnMoving)
    Q_PROPERTY(bool ColumnSorting READ ColumnSorting WRITE SetColumnSorting)
    Q_PROPERTY(bool ColumnVertSizing READ ColumnVertSizing WRITE SetColumnVertSizing)
    Q_PROPERTY(bool ColumnsQuickCustomization READ ColumnsQuickCustomization WRITE SetColumnsQuickCustomization)
    Q_PROPERTY(int ColumnsQuickCustomizationMaxDropDownCount READ ColumnsQuickCustomizationMaxDropDownCount WRITE SetColumnsQuickCustomizationMaxDropDownCount)
    Q_PROPERTY(bool ColumnsQuickCustomizationShowCommands READ ColumnsQuickCustomizationShowCommands WRITE SetColumnsQuickCustomizationShowCommands)
    Q_PROPERTY(bool DataRowSizing READ DataRowSizing WRITE SetDataRowSizing)
    Q_PROPERTY(bool GroupRowSizing READ GroupRowSizing WRITE SetGroupRowSizing)
    Q_PROPERTY(bool NestedBands READ NestedBands WRITE SetNestedBands)
    CX_OPTION(bool, BandHiding, false)
    CX_OPTION(bool, BandMoving, true)
    CX_OPTION(bool, BandSizing, true)
    CX_OPTION(bool, BandsQuickCustomization, false)
    CX_OPTION(bool, ColumnFiltering, true)
    CX_OPTION(bool, ColumnGrouping, true)
    CX_OPTION(bool, ColumnHiding, false)
    CX_OPTION(bool, ColumnHidingOnGrouping, true)
    CX_OPTION(bool, ColumnHorzSizing, true)
    CX_OPTION(bool, ColumnMoving, true)
    CX_OPTION(bool, ColumnSorting, true)
    CX_OPTION(bool, ColumnVertSizing, true)
    CX_OPTION(bool, ColumnsQuickCustomization, false)
    CX_OPTION(int, ColumnsQuickCustomizationMaxDropDownCount, 0)
    CX_OPTION(bool, ColumnsQuickCustomizationShowCommands, true)
    CX_OPTION(bool, DataRowSizing, false)
    CX_OPTION(bool, GroupRowSizing, false)
    CX_OPTION(bool, NestedBands, true)
public:
    explicit TcxGridTableOptionsCustomize(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridTableOptionsData : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Appending READ Appending WRITE SetAppending)
    Q_PROPERTY(bool CancelOnExit READ CancelOnExit WRITE SetCancelOnExit)
    Q_PROPERTY(bool Deleting READ Deleting WRITE SetDeleting)
    Q_PROPERTY(bool DeletingConfirmation READ DeletingConfirmation WRITE SetDeletingConfirmation)
    Q_PROPERTY(bool Editing READ Editing WRITE SetEditing)
    Q_PROPERTY(bool Inserting READ Inserting WRITE SetInserting)
    CX_OPTION(bool, Appending, false)
    CX_OPTION(bool, CancelOnExit, true)
    CX_OPTION(bool, Deleting, true)
    CX_OPTION(bool, DeletingConfirmation, true)
    CX_OPTION(bool, Editing, true)
    CX_OPTION(bool, Inserting, true)
public:
    explicit TcxGridTableOptionsData(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridTableOptionsSelection : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool CellSelect READ CellSelect WRITE SetCellSelect)
    Q_PROPERTY(bool HideFocusRect READ HideFocusRect WRITE SetHideFocusRect)
    Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
    Q_PROPERTY(bool InvertSelect READ InvertSelect WRITE SetInvertSelect)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool UnselectFocusedRecordOnExit READ UnselectFocusedRecordOnExit WRITE SetUnselectFocusedRecordOnExit)
    CX_OPTION(bool, CellSelect, true)
    CX_OPTION(bool, HideFocusRect, true)
    CX_OPTION(bool, HideSelection, false)
    CX_OPTION(bool, InvertSelect, true)
    CX_OPTION(bool, MultiSelect, false)
    CX_OPTION(bool, UnselectFocusedRecordOnExit, true)
public:
    explicit TcxGridTableOptionsSelection(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridTableFiltering : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool CustomizeDialog READ CustomizeDialog WRITE SetCustomizeDialog)
    Q_PROPERTY(int DropDownWidth READ DropDownWidth WRITE SetDropDownWidth)
    Q_PROPERTY(int MaxDropDownCount READ MaxDropDownCount WRITE SetMaxDropDownCount)
    Q_PROPERTY(Cx::TcxGridItemFilterVisible Visible READ Visible WRITE SetVisible)
    CX_OPTION(bool, CustomizeDialog, true)
    CX_OPTION(int, DropDownWidth, 0)
    CX_OPTION(int, MaxDropDownCount, 15)
    CX_OPTION(Cx::TcxGridItemFilterVisible, Visible, Cx::fvNonEmpty)
public:
    explicit TcxGridTableFiltering(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridFilterRow : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    CX_OPTION(bool, Visible, false)
public:
    explicit TcxGridFilterRow(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridFindPanel : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    CX_OPTION(bool, Visible, false)
public:
    explicit TcxGridFindPanel(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridPreview : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool AutoHeight READ AutoHeight WRITE SetAutoHeight)
    Q_PROPERTY(TcxGridColumn *Column READ Column WRITE SetColumn)
    Q_PROPERTY(int LeftIndent READ LeftIndent WRITE SetLeftIndent)
    Q_PROPERTY(int MaxLineCount READ MaxLineCount WRITE SetMaxLineCount)
    Q_PROPERTY(Cx::TcxGridPreviewPlace Place READ Place WRITE SetPlace)
    Q_PROPERTY(int RightIndent READ RightIndent WRITE SetRightIndent)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    CX_OPTION(bool, AutoHeight, true)
    CX_OPTION(int, LeftIndent, 20)
    CX_OPTION(int, MaxLineCount, 3)
    CX_OPTION(Cx::TcxGridPreviewPlace, Place, Cx::ppBottom)
    CX_OPTION(int, RightIndent, 5)
    CX_OPTION(bool, Visible, false)
public:
    explicit TcxGridPreview(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
    TcxGridColumn *Column() const;
    void SetColumn(TcxGridColumn *AColumn);
signals:
    void Changed();

private:
    QPointer<QObject> FColumn;
};

// DataController.Filter
class TcxDataFilterCriteria : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(Cx::TcxFilterCriteriaOptions Options READ Options WRITE SetOptions)
    CX_OPTION(Cx::TcxFilterCriteriaOptions, Options, Cx::TcxFilterCriteriaOptions())
public:
    explicit TcxDataFilterCriteria(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

// The published side of a view's data controller ("DataController.Options"...).
class TcxGridDataControllerProps : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(Cx::TcxDataControllerOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(TcxDataFilterCriteria *Filter READ Filter CONSTANT)
    Q_PROPERTY(QString KeyFieldNames READ KeyFieldNames WRITE SetKeyFieldNames)
    CX_OPTION(Cx::TcxDataControllerOptions, Options, Cx::TcxDataControllerOptions())
public:
    explicit TcxGridDataControllerProps(TcxGridDataController *AController, QObject *AOwner);
    TcxDataFilterCriteria *Filter() const { return FFilter; }
    QString KeyFieldNames() const { return FController->KeyFieldNames(); }
    void SetKeyFieldNames(const QString &ANames) { FController->SetKeyFieldNames(ANames); }
signals:
    void Changed();

private:
    TcxGridDataController *FController;
    TcxDataFilterCriteria *FFilter;
};

// ---------------------------------------------------------------------------
// Summaries

class TcxGridTableSummaryItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(TcxGridColumn *Column READ Column WRITE SetColumn)
    Q_PROPERTY(Cx::TcxSummaryKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(QString Format READ Format WRITE SetFormat)
    Q_PROPERTY(Cx::TcxSummaryPosition Position READ Position WRITE SetPosition)
    CX_OPTION(Cx::TcxSummaryKind, Kind, Cx::skSum)
    CX_OPTION(QString, Format, QString())
    CX_OPTION(Cx::TcxSummaryPosition, Position, Cx::spGroup)
public:
    explicit TcxGridTableSummaryItem(QObject *AOwner = nullptr) : QObject(AOwner) {}
    // The item's column (its link); DevExpress calls it ItemLink.
    TcxGridColumn *Column() const;
    void SetColumn(TcxGridColumn *AColumn);
    TcxGridColumn *ItemLink() const { return Column(); }
signals:
    void Changed();

private:
    QPointer<QObject> FColumn;
};

// An ordered list of summary items (owned).
class TcxGridTableSummaryItems : public QObject {
    Q_OBJECT
public:
    explicit TcxGridTableSummaryItems(QObject *AOwner = nullptr) : QObject(AOwner) {}
    int Count() const { return int(FItems.size()); }
    TcxGridTableSummaryItem *Items(int AIndex) const { return FItems[size_t(AIndex)]; }
    TcxGridTableSummaryItem *Add(TcxGridColumn *AColumn, Cx::TcxSummaryKind AKind, const QString &AFormat,
                                 Cx::TcxSummaryPosition APosition = Cx::spGroup);
    void Delete(int AIndex);
    void Clear();
    // The first item of that column, or -1.
    int IndexOfColumn(const TcxGridColumn *AColumn) const;
signals:
    void Changed();

private:
    std::vector<TcxGridTableSummaryItem *> FItems;
};

class TcxGridTableSummary : public QObject {
    Q_OBJECT
public:
    explicit TcxGridTableSummary(QObject *AOwner = nullptr);
    TcxGridTableSummaryItems *FooterSummaryItems() const { return FFooter; }
    TcxGridTableSummaryItems *DefaultGroupSummaryItems() const { return FGroup; }

private:
    TcxGridTableSummaryItems *FFooter;
    TcxGridTableSummaryItems *FGroup;
};

// ---------------------------------------------------------------------------
// Columns

class TcxGridColumnOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Editing READ Editing WRITE SetEditing)
    Q_PROPERTY(bool Filtering READ Filtering WRITE SetFiltering)
    Q_PROPERTY(bool Focusing READ Focusing WRITE SetFocusing)
    Q_PROPERTY(bool Grouping READ Grouping WRITE SetGrouping)
    Q_PROPERTY(bool HorzSizing READ HorzSizing WRITE SetHorzSizing)
    Q_PROPERTY(bool IncSearch READ IncSearch WRITE SetIncSearch)
    Q_PROPERTY(bool Moving READ Moving WRITE SetMoving)
    Q_PROPERTY(bool ShowCaption READ ShowCaption WRITE SetShowCaption)
    Q_PROPERTY(bool Sorting READ Sorting WRITE SetSorting)
    CX_OPTION(bool, Editing, true)
    CX_OPTION(bool, Filtering, true)
    CX_OPTION(bool, Focusing, true)
    CX_OPTION(bool, Grouping, true)
    CX_OPTION(bool, HorzSizing, true)
    CX_OPTION(bool, IncSearch, true)
    CX_OPTION(bool, Moving, true)
    CX_OPTION(bool, ShowCaption, true)
    CX_OPTION(bool, Sorting, true)
public:
    explicit TcxGridColumnOptions(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridColumn;
// OnGetContentStyle (Sender, ARecordIndex, AItem, AStyle in and out).
using TcxGridGetCellStyleEvent =
    TMethod<void(TcxCustomGridTableView *, int, TcxGridColumn *, TcxStyle *&)>;

class TcxGridColumnStyles : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TcxStyle *Content READ Content WRITE SetContent)
    Q_PROPERTY(TcxStyle *Footer READ Footer WRITE SetFooter)
    Q_PROPERTY(TcxStyle *GroupSummary READ GroupSummary WRITE SetGroupSummary)
    Q_PROPERTY(TcxStyle *Header READ Header WRITE SetHeader)
public:
    explicit TcxGridColumnStyles(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
    TcxStyle *Content() const { return FContent; }
    void SetContent(TcxStyle *AStyle) { FContent = AStyle; emit Changed(); }
    TcxStyle *Footer() const { return FFooter; }
    void SetFooter(TcxStyle *AStyle) { FFooter = AStyle; emit Changed(); }
    TcxStyle *GroupSummary() const { return FGroupSummary; }
    void SetGroupSummary(TcxStyle *AStyle) { FGroupSummary = AStyle; emit Changed(); }
    TcxStyle *Header() const { return FHeader; }
    void SetHeader(TcxStyle *AStyle) { FHeader = AStyle; emit Changed(); }

    TcxGridGetCellStyleEvent OnGetContentStyle() const { return FOnGetContentStyle; }
    void SetOnGetContentStyle(const TcxGridGetCellStyleEvent &AHandler) { FOnGetContentStyle = AHandler; }
signals:
    void Changed();

private:
    QPointer<TcxStyle> FContent, FFooter, FGroupSummary, FHeader;
    TcxGridGetCellStyleEvent FOnGetContentStyle;
};

class TcxGridItemDataBinding : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString ValueType READ ValueType WRITE SetValueType)
    CX_OPTION(QString, FieldName, QString())
    CX_OPTION(QString, ValueType, QStringLiteral("String"))
public:
    explicit TcxGridItemDataBinding(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridBandedColumnPosition : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int BandIndex READ BandIndex WRITE SetBandIndex)
    Q_PROPERTY(int ColIndex READ ColIndex WRITE SetColIndex)
    Q_PROPERTY(int LineCount READ LineCount WRITE SetLineCount)
    Q_PROPERTY(int RowIndex READ RowIndex WRITE SetRowIndex)
    CX_OPTION(int, BandIndex, 0)
    CX_OPTION(int, ColIndex, 0)
    CX_OPTION(int, LineCount, 1)
    CX_OPTION(int, RowIndex, 0)
public:
    explicit TcxGridBandedColumnPosition(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ StoredCaption WRITE SetCaption)
    Q_PROPERTY(TcxGridItemDataBinding *DataBinding READ DataBinding CONSTANT)
    Q_PROPERTY(Cx::TAlignment FooterAlignmentHorz READ FooterAlignmentHorz WRITE SetFooterAlignmentHorz)
    Q_PROPERTY(Cx::TAlignment GroupSummaryAlignment READ GroupSummaryAlignment WRITE SetGroupSummaryAlignment)
    Q_PROPERTY(Cx::TAlignment HeaderAlignmentHorz READ HeaderAlignmentHorz WRITE SetHeaderAlignmentHorz)
    Q_PROPERTY(Cx::TcxAlignmentVert HeaderAlignmentVert READ HeaderAlignmentVert WRITE SetHeaderAlignmentVert)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(int SortIndex READ SortIndex WRITE SetSortIndex)
    Q_PROPERTY(Cx::TcxDataSortOrder SortOrder READ SortOrder WRITE SetSortOrder)
    Q_PROPERTY(TcxGridColumnOptions *Options READ Options CONSTANT)
    Q_PROPERTY(TcxEditProperties *Properties READ Properties CONSTANT)
    Q_PROPERTY(TcxEditRepositoryItem *RepositoryItem READ RepositoryItem WRITE SetRepositoryItem)
    Q_PROPERTY(TcxGridColumnStyles *Styles READ Styles CONSTANT)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool VisibleForCustomization READ VisibleForCustomization WRITE SetVisibleForCustomization)
    // A layout keeps the column's own width (the user's or the designed
    // one), never a width fitted to the values shown, and whether the user
    // set it.
    Q_PROPERTY(int Width READ LayoutWidth WRITE SetWidth)
    Q_PROPERTY(bool UserWidth READ UserWidth WRITE SetUserWidth)
    Q_PROPERTY(int MinWidth READ MinWidth WRITE SetMinWidth)
public:
    // A new column at the end of the view's columns.
    explicit TcxGridColumn(TcxCustomGridTableView *AView);
    ~TcxGridColumn() override;

    TcxCustomGridTableView *GridView() const { return FView; }
    int Index() const;
    void SetIndex(int AIndex);
    // Position among the visible columns, -1 when hidden.
    int VisibleIndex() const;

    // The caption set, else the bound field's display label.
    QString Caption() const;
    // The caption set (empty when the field's label is shown).
    QString StoredCaption() const { return FCaption; }
    void SetCaption(const QString &ACaption);
    TcxGridItemDataBinding *DataBinding() const { return FDataBinding; }
    Cx::TAlignment FooterAlignmentHorz() const { return FFooterAlignmentHorz; }
    void SetFooterAlignmentHorz(Cx::TAlignment A) { FFooterAlignmentHorz = A; NotifyChanged(false); }
    Cx::TAlignment GroupSummaryAlignment() const { return FGroupSummaryAlignment; }
    void SetGroupSummaryAlignment(Cx::TAlignment A) { FGroupSummaryAlignment = A; NotifyChanged(false); }
    Cx::TAlignment HeaderAlignmentHorz() const { return FHeaderAlignmentHorz; }
    void SetHeaderAlignmentHorz(Cx::TAlignment A) { FHeaderAlignmentHorz = A; NotifyChanged(false); }
    Cx::TcxAlignmentVert HeaderAlignmentVert() const { return FHeaderAlignmentVert; }
    void SetHeaderAlignmentVert(Cx::TcxAlignmentVert A) { FHeaderAlignmentVert = A; NotifyChanged(false); }
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int AIndex);
    int SortIndex() const { return FSortIndex; }
    void SetSortIndex(int AIndex);
    Cx::TcxDataSortOrder SortOrder() const { return FSortOrder; }
    void SetSortOrder(Cx::TcxDataSortOrder AOrder);
    TcxGridColumnOptions *Options() const { return FOptions; }
    TcxEditProperties *Properties() const { return FProperties; }
    TcxEditRepositoryItem *RepositoryItem() const { return FRepositoryItem; }
    void SetRepositoryItem(TcxEditRepositoryItem *AItem);
    TcxGridColumnStyles *Styles() const { return FStyles; }
    int Tag() const { return FTag; }
    void SetTag(int ATag) { FTag = ATag; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool AVisible);
    bool VisibleForCustomization() const { return FVisibleForCustomization; }
    void SetVisibleForCustomization(bool AValue) { FVisibleForCustomization = AValue; }
    // The width shown.
    int Width() const { return FWidth; }
    // The column's own width: shown, and kept by a layout.
    void SetWidth(int AWidth);
    // The own width, whatever a fitted width shows now.
    int LayoutWidth() const { return FLayoutWidth; }
    // A width fitted to the values shown: shown, not kept by a layout; the
    // next SetWidth replaces it.
    void SetFittedWidth(int AWidth);
    // The user set the own width (dragging the header's edge, now or in a
    // layout restored): a width fitted to the values leaves it alone.
    bool UserWidth() const { return FUserWidth; }
    void SetUserWidth(bool AValue) { FUserWidth = AValue; }
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int AWidth);

    // --- what the layer derives --------------------------------------------
    // The bound field of the view's table, or nullptr (unbound or closed).
    TDAField *Field() const;
    bool IsBound() const { return !FDataBinding->FieldName().isEmpty(); }
    // The editor kind: the repository item's, else the column's own, else by the field's type.
    Cx::TcxEditKind EditKind() const;
    // The display format: the column's, else the repository item's; empty
    // means the field's own display text.
    QString DisplayFormat() const;
    // The display text of a value (Null and Empty give "", NaN and infinity "").
    QString DisplayTextOf(const Value &AValue) const;
    // Horizontal alignment of cells: the properties' when set, else the
    // field's, else right for numbers.
    Cx::TAlignment CellAlignment() const;
    // The properties that decide editing: the repository item's when set, else the column's.
    TcxEditProperties *EffectiveProperties() const;

signals:
    void Changed();

protected:
    void NotifyChanged(bool AStructure);

private:
    friend class TcxCustomGridTableView;
    TcxCustomGridTableView *FView;
    // the column's place among the view's columns when last numbered (the
    // view checks it before it trusts it)
    mutable int FIndexHint = -1;
    QString FCaption;
    TcxGridItemDataBinding *FDataBinding;
    Cx::TAlignment FFooterAlignmentHorz = Cx::taLeftJustify;
    Cx::TAlignment FGroupSummaryAlignment = Cx::taLeftJustify;
    Cx::TAlignment FHeaderAlignmentHorz = Cx::taLeftJustify;
    Cx::TcxAlignmentVert FHeaderAlignmentVert = Cx::vaCenter;
    int FGroupIndex = -1;
    int FSortIndex = -1;
    Cx::TcxDataSortOrder FSortOrder = Cx::soNone;
    TcxGridColumnOptions *FOptions;
    TcxEditProperties *FProperties;
    QPointer<TcxEditRepositoryItem> FRepositoryItem;
    TcxGridColumnStyles *FStyles;
    int FTag = 0;
    bool FVisible = true;
    bool FVisibleForCustomization = true;
    int FWidth = 64;
    int FLayoutWidth = 64;
    bool FUserWidth = false;
    int FMinWidth = 20;
};

class TcxGridBandedColumn : public TcxGridColumn {
    Q_OBJECT
    Q_PROPERTY(TcxGridBandedColumnPosition *Position READ Position CONSTANT)
public:
    explicit TcxGridBandedColumn(TcxCustomGridTableView *AView);
    TcxGridBandedColumnPosition *Position() const { return FPosition; }

private:
    TcxGridBandedColumnPosition *FPosition;
};

class TcxGridDBBandedColumn : public TcxGridBandedColumn {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TcxGridDBBandedColumn(TcxCustomGridTableView *AView) : TcxGridBandedColumn(AView) {}
};

// ---------------------------------------------------------------------------
// Bands

class TcxGridBandOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool HoldOwnColumnsOnly READ HoldOwnColumnsOnly WRITE SetHoldOwnColumnsOnly)
    Q_PROPERTY(bool Moving READ Moving WRITE SetMoving)
    Q_PROPERTY(bool Sizing READ Sizing WRITE SetSizing)
    CX_OPTION(bool, HoldOwnColumnsOnly, false)
    CX_OPTION(bool, Moving, true)
    CX_OPTION(bool, Sizing, true)
public:
    explicit TcxGridBandOptions(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridBandStyles : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TcxStyle *Background READ Background WRITE SetBackground)
    Q_PROPERTY(TcxStyle *Content READ Content WRITE SetContent)
    Q_PROPERTY(TcxStyle *Header READ Header WRITE SetHeader)
public:
    explicit TcxGridBandStyles(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
    TcxStyle *Background() const { return FBackground; }
    void SetBackground(TcxStyle *AStyle) { FBackground = AStyle; emit Changed(); }
    TcxStyle *Content() const { return FContent; }
    void SetContent(TcxStyle *AStyle) { FContent = AStyle; emit Changed(); }
    TcxStyle *Header() const { return FHeader; }
    void SetHeader(TcxStyle *AStyle) { FHeader = AStyle; emit Changed(); }
signals:
    void Changed();

private:
    QPointer<TcxStyle> FBackground, FContent, FHeader;
};

class TcxGridBand : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(Cx::TcxGridBandFixedKind FixedKind READ FixedKind WRITE SetFixedKind)
    Q_PROPERTY(Cx::TAlignment HeaderAlignmentHorz READ HeaderAlignmentHorz WRITE SetHeaderAlignmentHorz)
    Q_PROPERTY(Cx::TcxAlignmentVert HeaderAlignmentVert READ HeaderAlignmentVert WRITE SetHeaderAlignmentVert)
    Q_PROPERTY(TcxGridBandOptions *Options READ Options CONSTANT)
    Q_PROPERTY(TcxGridBandStyles *Styles READ Styles CONSTANT)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    CX_OPTION(QString, Caption, QString())
    CX_OPTION(Cx::TcxGridBandFixedKind, FixedKind, Cx::fkNone)
    CX_OPTION(Cx::TAlignment, HeaderAlignmentHorz, Cx::taCenter)
    CX_OPTION(Cx::TcxAlignmentVert, HeaderAlignmentVert, Cx::vaCenter)
    CX_OPTION(int, Tag, 0)
    CX_OPTION(bool, Visible, true)
    CX_OPTION(int, Width, 0)
public:
    Q_INVOKABLE explicit TcxGridBand(QObject *AOwner = nullptr);
    TcxGridBandOptions *Options() const { return FOptions; }
    TcxGridBandStyles *Styles() const { return FStyles; }
    // Position in the view's bands, -1 when in none.
    int Index() const;
signals:
    void Changed();

private:
    TcxGridBandOptions *FOptions;
    TcxGridBandStyles *FStyles;
};

// The bands of a banded view, in order; a collection of a stored layout.
class TcxGridBands : public QObject, public IJxCollection {
    Q_OBJECT
    Q_INTERFACES(IJxCollection)
public:
    explicit TcxGridBands(QObject *AOwner = nullptr) : QObject(AOwner) {}

    int CollectionCount() const override { return Count(); }
    QObject *CollectionItem(int AIndex) const override { return Items(AIndex); }
    QString CollectionItemClassName() const override { return QStringLiteral("TcxGridBand"); }
    QObject *CollectionAdd() override { return Add(); }
    void CollectionClear() override { Clear(); }

    int Count() const { return int(FItems.size()); }
    TcxGridBand *Items(int AIndex) const { return FItems[size_t(AIndex)]; }
    TcxGridBand *operator[](int AIndex) const { return Items(AIndex); }
    TcxGridBand *Add();
    void Delete(int AIndex);
    void Clear();
    int IndexOf(const TcxGridBand *ABand) const;
    void Move(int AFrom, int ATo);
    int VisibleCount() const;
signals:
    void Changed();

private:
    std::vector<TcxGridBand *> FItems;
};

// ---------------------------------------------------------------------------
// Layout and painting data shared with the site, DrawCell, export and print

// A visible column's horizontal span, in the coordinates of whoever asked.
struct TcxColumnSpan {
    TcxGridColumn *Column = nullptr;
    int Left = 0;
    int Right = 0; // exclusive
};

// What a group row's custom draw gets.
struct TcxGridGroupCellViewInfo {
    QRect Bounds;      // the cell: from DataIndent to the row's right edge
    QRect RowBounds;   // the whole row
    int RowIndex = -1;
    int Level = 0;
    int GroupIndex = -1;  // data group
    int RecordIndex = -1; // the group's first record
    Value GroupValue;
    TcxGridColumn *GroupedColumn = nullptr;
    QString Text; // the display caption ("Caption: value")
    QColor Color, TextColor;
    QFont Font;
    bool Selected = false;
    bool Focused = false;
    bool Expandable = true;
    int DataIndent = 0;  // x where the row's cell begins (the expand button)
    int LevelIndent = 0; // width of one level's indent
    std::vector<TcxColumnSpan> Headers; // the visible columns' header spans
};

// A hit test at a point of the site.
struct TcxGridHitTest {
    enum TKind { htNone, htGroupRow, htDataCell, htRowIndicator, htHeader, htBandHeader, htFooter, htGroupByBox,
                 htExpandButton, htFilterRow, htPreview };
    TKind Kind = htNone;
    int RowIndex = -1;
    int GroupIndex = -1;
    int RecordIndex = -1;
    TcxGridColumn *Column = nullptr;
    TcxGridBand *Band = nullptr;
    int DataIndent = 0;
    int LevelIndent = 0;
    QPoint Pos;
};

// What the site knows of its layout; views without a site have none.
class IcxGridViewInfo {
public:
    virtual ~IcxGridViewInfo() = default;
    virtual int LevelIndent() const = 0;
    virtual int DataRowHeight() const = 0;
    virtual int GroupRowHeight() const = 0;
    // Visible columns' spans in site coordinates (scrolled), and whether the
    // column's header is shown now.
    virtual std::vector<TcxColumnSpan> ColumnSpans() const = 0;
    virtual TcxGridHitTest HitTest(const QPoint &APos) const = 0;
    // The rectangle of a row, or an empty rect when not shown.
    virtual QRect RowBounds(int ARowIndex) const = 0;
};

// ---------------------------------------------------------------------------
// Views

using TcxGridCustomDrawGroupCellEvent =
    TMethod<void(TcxCustomGridTableView *, QPainter *, TcxGridGroupCellViewInfo &, bool &)>;
using TcxGridMouseEvent = TMethod<void(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int)>;
using TcxGridItemEvent = TMethod<void(TcxCustomGridTableView *, TcxGridColumn *)>;
using TcxGridEditingEvent = TMethod<void(TcxCustomGridTableView *, TcxGridColumn *, bool &)>;
using TcxGridFocusedRecordChangedEvent = TMethod<void(TcxCustomGridTableView *, int, int, bool)>;
using TcxGridNotifyEvent = TMethod<void(QObject *)>;

// The base of grid views: owned by a form or frame, shown by a grid level.
class TcxCustomGridView : public QObject {
    Q_OBJECT
public:
    explicit TcxCustomGridView(QObject *AOwner = nullptr) : QObject(AOwner) {}
    // The grid control showing the view, or nullptr.
    TcxGrid *Control() const { return FControl; }
    TcxGridLevel *Level() const { return FLevel; }
    // The focus widget of the view (its site), or nullptr.
    virtual QWidget *Site() const { return nullptr; }
    // The view the grid shows for this one (a view is its own pattern).
    TcxCustomGridView *PatternGridView() { return this; }
    virtual bool IsDetail() const { return false; }
    // The focus widget a grid shows for this view (table views have theirs).
    virtual QWidget *CreateSite(QWidget *AParent) { Q_UNUSED(AParent); return nullptr; }

private:
    friend class TcxGridLevel;
    friend class TcxGrid;
    QPointer<TcxGrid> FControl;
    QPointer<TcxGridLevel> FLevel;
};

class TcxGridSite;

class TcxCustomGridTableView : public TcxCustomGridView, public IcxDataControllerItems {
    Q_OBJECT
    Q_PROPERTY(TcxGridDataControllerProps *DataController READ DataControllerProps CONSTANT)
    Q_PROPERTY(TcxGridTableFiltering *Filtering READ Filtering CONSTANT)
    Q_PROPERTY(TcxGridFilterRow *FilterRow READ FilterRow CONSTANT)
    Q_PROPERTY(TcxGridFindPanel *FindPanel READ FindPanel CONSTANT)
    Q_PROPERTY(TcxGridTableOptionsBehavior *OptionsBehavior READ OptionsBehavior CONSTANT)
    Q_PROPERTY(TcxGridTableOptionsCustomize *OptionsCustomize READ OptionsCustomize CONSTANT)
    Q_PROPERTY(TcxGridTableOptionsData *OptionsData READ OptionsData CONSTANT)
    Q_PROPERTY(TcxGridTableOptionsSelection *OptionsSelection READ OptionsSelection CONSTANT)
    Q_PROPERTY(TcxGridTableOptionsView *OptionsView READ OptionsView CONSTANT)
    Q_PROPERTY(TcxGridPreview *Preview READ Preview CONSTANT)
    Q_PROPERTY(TcxGridTableViewStyles *Styles READ Styles CONSTANT)
public:
    explicit TcxCustomGridTableView(QObject *AOwner = nullptr);
    ~TcxCustomGridTableView() override;

    // --- data ----------------------------------------------------------------
    TcxGridDataController *DataController() const { return FDataController; }
    TcxGridDataControllerProps *DataControllerProps() const { return FDataControllerProps; }
    TDADataSource *DataSource() const { return FDataController->DataSource(); }
    void SetDataSource(TDADataSource *ASource);
    TcxGridTableSummary *Summary() const { return FSummary; }

    // --- options ---------------------------------------------------------------
    TcxGridTableFiltering *Filtering() const { return FFiltering; }
    TcxGridFilterRow *FilterRow() const { return FFilterRow; }
    TcxGridFindPanel *FindPanel() const { return FFindPanel; }
    TcxGridTableOptionsBehavior *OptionsBehavior() const { return FOptionsBehavior; }
    TcxGridTableOptionsCustomize *OptionsCustomize() const { return FOptionsCustomize; }
    TcxGridTableOptionsData *OptionsData() const { return FOptionsData; }
    TcxGridTableOptionsSelection *OptionsSelection() const { return FOptionsSelection; }
    TcxGridTableOptionsView *OptionsView() const { return FOptionsView; }
    TcxGridPreview *Preview() const { return FPreview; }
    TcxGridTableViewStyles *Styles() const { return FStyles; }

    // --- columns -----------------------------------------------------------------
    int ColumnCount() const { return int(FColumns.size()); }
    TcxGridColumn *Columns(int AIndex) const { return FColumns[size_t(AIndex)]; }
    // A new column of the view's column class at the end.
    virtual TcxGridColumn *CreateColumn();
    int IndexOfColumn(const TcxGridColumn *AColumn) const;
    void MoveColumn(TcxGridColumn *AColumn, int AIndex);
    // Visible columns in display order (bands in order, columns by ColIndex).
    virtual std::vector<TcxGridColumn *> VisibleColumns() const;
    int VisibleColumnCount() const { return int(VisibleColumns().size()); }
    TcxGridColumn *VisibleColumn(int AIndex) const;
    // The first column of that name (ignoring case), or bound to that field
    // (looked up in an index of the bound columns).
    TcxGridColumn *ColumnByName(const QString &AName) const;
    TcxGridColumn *ColumnByFieldName(const QString &AFieldName) const;
    // Grouped columns in grouping order.
    std::vector<TcxGridColumn *> GroupedColumns() const;
    int GroupedColumnCount() const { return int(GroupedColumns().size()); }
    // Clears grouping (every column's GroupIndex to -1).
    void ClearGrouping();
    void ClearSorting();

    // --- update bracket ------------------------------------------------------------
    // Changes to columns, bands, options and grouping made between
    // BeginUpdate and the last EndUpdate lay the view out once, at the end;
    // the data controller's update is begun and ended with it. Brackets nest.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdateLocked() const { return FUpdateCount > 0; }

    // --- shown data ------------------------------------------------------------------
    // The display text of a record's cell (the column's format, else the field's display text).
    QString CellText(int ARecordIndex, TcxGridColumn *AColumn) const;
    Value CellValue(int ARecordIndex, TcxGridColumn *AColumn) const;
    // "Caption: value" of a group row.
    QString GroupRowCaption(int AGroupIndex) const;
    // The same with the group's value cut to at most AValueLength characters
    // (what a row can show of it: Cx::LineCharacterBound).
    QString GroupRowCaption(int AGroupIndex, qsizetype AValueLength) const;
    TcxGridColumn *GroupedColumnOfLevel(int ALevel) const;
    // Column spans at natural widths from x = AOrigin (export and print),
    // after the indent of the grouping levels when AIndentGroups.
    std::vector<TcxColumnSpan> LogicalColumnSpans(int AOrigin = 0) const;
    // The summary items of a column in the footer / the group rows.
    std::vector<int> FooterSummaryIndexesOf(const TcxGridColumn *AColumn) const;
    std::vector<int> GroupSummaryIndexesOf(const TcxGridColumn *AColumn) const;

    // --- focus and editing (the site does the work) ------------------------------------
    TcxGridColumn *FocusedColumn() const { return FFocusedColumn; }
    void SetFocusedColumn(TcxGridColumn *AColumn);
    // Whether a cell of the focused record may be edited: the view's and the
    // column's options, the field's ReadOnly, and OnEditing's veto.
    bool CanEditCell(TcxGridColumn *AColumn, bool AAskHandler = true);
    bool CanFocusColumn(const TcxGridColumn *AColumn) const;
    // The active in-place editor's value (Empty when no editor is open).
    Value EditorValue() const;
    bool IsEditorActive() const;
    // Opens the editor on the focused cell; closes it, writing the value when AAccept.
    void ShowEditor();
    void HideEditor(bool AAccept);
    // Shows the focused row on screen (expanding groups above it).
    void MakeFocusedRowVisible();

    // The context menu the site shows on a right click (not owned), or nullptr.
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *AMenu) { FPopupMenu = AMenu; }

    // --- painting and layout ------------------------------------------------------------
    IcxGridViewInfo *ViewInfo() const;
    TcxGridSite *GridSite() const;
    QWidget *Site() const override;
    void Invalidate();
    // Site's hook: tells the view its site (the grid creates it).
    void SetGridSite(TcxGridSite *ASite);

    // --- events ------------------------------------------------------------------------------
    TcxGridCustomDrawGroupCellEvent OnCustomDrawGroupCell() const { return FOnCustomDrawGroupCell; }
    void SetOnCustomDrawGroupCell(const TcxGridCustomDrawGroupCellEvent &AHandler) { FOnCustomDrawGroupCell = AHandler; Invalidate(); }
    TcxGridMouseEvent OnMouseDown() const { return FOnMouseDown; }
    void SetOnMouseDown(const TcxGridMouseEvent &AHandler) { FOnMouseDown = AHandler; }
    TcxGridItemEvent OnEditChanged() const { return FOnEditChanged; }
    void SetOnEditChanged(const TcxGridItemEvent &AHandler) { FOnEditChanged = AHandler; }
    TcxGridItemEvent OnEditValueChanged() const { return FOnEditValueChanged; }
    void SetOnEditValueChanged(const TcxGridItemEvent &AHandler) { FOnEditValueChanged = AHandler; }
    TcxGridEditingEvent OnEditing() const { return FOnEditing; }
    void SetOnEditing(const TcxGridEditingEvent &AHandler) { FOnEditing = AHandler; }
    TcxGridFocusedRecordChangedEvent OnFocusedRecordChanged() const { return FOnFocusedRecordChanged; }
    void SetOnFocusedRecordChanged(const TcxGridFocusedRecordChangedEvent &AHandler) { FOnFocusedRecordChanged = AHandler; }
    TcxGridNotifyEvent OnDblClick() const { return FOnDblClick; }
    void SetOnDblClick(const TcxGridNotifyEvent &AHandler) { FOnDblClick = AHandler; }

    // Fired by the site.
    void DoMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int AX, int AY);
    void DoEditChanged(TcxGridColumn *AColumn);
    void DoEditValueChanged(TcxGridColumn *AColumn);
    void DoDblClick();

    // --- IcxDataControllerItems -------------------------------------------------------------------
    int DataItemCount() const override { return ColumnCount(); }
    QObject *DataItemObject(int AItem) const override { return Columns(AItem); }
    QString DataItemFieldName(int AItem) const override;
    QString DataItemDisplayText(int AItem, const Value &AValue) const override;
    QString DataItemCaption(int AItem) const override;
    bool DataItemVisible(int AItem) const override;
    void GetGrouping(std::vector<int> &AItems) const override;
    void GetSorting(std::vector<std::pair<int, TcxSortDirection>> &AItems) const override;
    TcxSortDirection DataItemGroupDirection(int AItem) const override;

signals:
    // Layout (columns, widths, options) changed: the site lays out again.
    void LayoutChanged();
    void FocusedColumnChanged();

protected:
    friend class TcxGridColumn;
    void ColumnCreated(TcxGridColumn *AColumn);
    void ColumnDestroyed(TcxGridColumn *AColumn);
    void ColumnChanged(TcxGridColumn *AColumn, bool AStructure);
    // GroupIndex/SortIndex normalization (see the header comment).
    void ColumnGroupIndexChanged(TcxGridColumn *AColumn);
    void ColumnSortIndexChanged(TcxGridColumn *AColumn);
    void NormalizeIndexes();
    void UpdateSummarySpecs();
    void OptionsChanged();
    // The bound columns' index by field name went stale (a column came, went,
    // moved or was bound anew).
    void ColumnIndexChanged() { FFieldIndexValid = false; }
    // Gives the columns from AFrom on their places as hints (IndexOfColumn).
    void NumberColumns(size_t AFrom) const;

protected slots:
    // LayoutChanged now, or once at the end of the update bracket.
    void NotifyLayoutChanged();

private:
    TcxGridDataController *FDataController;
    TcxGridDataControllerProps *FDataControllerProps;
    TcxGridTableSummary *FSummary;
    TcxGridTableFiltering *FFiltering;
    TcxGridFilterRow *FFilterRow;
    TcxGridFindPanel *FFindPanel;
    TcxGridTableOptionsBehavior *FOptionsBehavior;
    TcxGridTableOptionsCustomize *FOptionsCustomize;
    TcxGridTableOptionsData *FOptionsData;
    TcxGridTableOptionsSelection *FOptionsSelection;
    TcxGridTableOptionsView *FOptionsView;
    TcxGridPreview *FPreview;
    TcxGridTableViewStyles *FStyles;
    std::vector<TcxGridColumn *> FColumns;
    QPointer<TcxGridColumn> FFocusedColumn;
    QPointer<TcxGridSite> FSite;
    QPointer<QMenu> FPopupMenu;
    TcxGridColumn *FJustSetGroup = nullptr;
    TcxGridColumn *FJustSetSort = nullptr;
    bool FDestroying = false;
    int FUpdateCount = 0;
    bool FLayoutPending = false;
    // field name (case folded) -> the first column bound to it, built when asked
    mutable QHash<QString, TcxGridColumn *> FFieldIndex;
    mutable bool FFieldIndexValid = false;

    TcxGridCustomDrawGroupCellEvent FOnCustomDrawGroupCell;
    TcxGridMouseEvent FOnMouseDown;
    TcxGridItemEvent FOnEditChanged;
    TcxGridItemEvent FOnEditValueChanged;
    TcxGridEditingEvent FOnEditing;
    TcxGridFocusedRecordChangedEvent FOnFocusedRecordChanged;
    TcxGridNotifyEvent FOnDblClick;
};

class TcxGridTableView : public TcxCustomGridTableView {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TcxGridTableView(QObject *AOwner = nullptr) : TcxCustomGridTableView(AOwner) {}
};

// A stored layout keeps its columns as children (GetChildren lists the
// banded columns in index order, SetChildOrder moves one).
class TcxGridBandedTableView : public TcxGridTableView, public IJxChildComponents {
    Q_OBJECT
    Q_INTERFACES(IJxChildComponents)
    Q_PROPERTY(TcxGridBands *Bands READ Bands CONSTANT)
public:
    Q_INVOKABLE explicit TcxGridBandedTableView(QObject *AOwner = nullptr);
    TcxGridBands *Bands() const { return FBands; }

    std::vector<QObject *> GetChildren(QObject *ARoot) const override;
    void SetChildOrder(QObject *AChild, int AOrder) override;
    QObject *GetChildParent(const QObject *AChild) const override;
    void SetChildParent(QObject *AChild) override;

    TcxGridColumn *CreateColumn() override;
    std::vector<TcxGridColumn *> VisibleColumns() const override;
    // The band of a column (by Position.BandIndex; an index out of range is band 0).
    TcxGridBand *ColumnBand(const TcxGridColumn *AColumn) const;
    // Its index, -1 when the view has no bands.
    int ColumnBandIndex(const TcxGridColumn *AColumn) const;

private:
    TcxGridBands *FBands;
};

class TcxGridDBBandedTableView : public TcxGridBandedTableView {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TcxGridDBBandedTableView(QObject *AOwner = nullptr) : TcxGridBandedTableView(AOwner) {}
};
