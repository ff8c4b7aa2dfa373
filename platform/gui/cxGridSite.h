#pragma once
// The site of a table view: the widget that shows the view and takes the
// focus. It lays out and paints the find panel, the group-by box, band and
// column headers, the filter row, group and data rows (with the preview
// row), the footer and the indicator; it measures only the rows shown, so a
// scroll step costs in proportion to the rows on screen. It hit-tests,
// handles the mouse and keyboard, and opens in-place editors.
//
// Rows scroll by whole rows (the vertical scroll bar counts rows), columns
// by pixels. The site takes no Insert, Delete or Shift+F2: the record actions
// of the window own them.

#include "cxGridTableView.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>
#include <vector>

class QLineEdit;
class QMenu;

class TcxGridSite : public QAbstractScrollArea, public IcxGridViewInfo {
    Q_OBJECT
public:
    explicit TcxGridSite(TcxCustomGridTableView *AView, QWidget *AParent = nullptr);
    ~TcxGridSite() override;

    TcxCustomGridTableView *GridView() const { return FView; }
    // The grid control the site belongs to, or nullptr.
    QWidget *GridControl() const { return parentWidget(); }

    // --- IcxGridViewInfo -------------------------------------------------------
    int LevelIndent() const override { return FLevelIndent; }
    int DataRowHeight() const override;
    int GroupRowHeight() const override;
    std::vector<TcxColumnSpan> ColumnSpans() const override;
    TcxGridHitTest HitTest(const QPoint &APos) const override;
    QRect RowBounds(int ARowIndex) const override;

    // The width at which the column's header shows its caption whole, laid
    // out as PaintHeaderCell lays it out: in as many lines as the header's
    // height holds, beside the sort mark and, when the column is filtered,
    // the filter button. 0 when headers are off or the caption is hidden.
    int HeaderCaptionWidth(TcxGridColumn *AColumn) const;

    // --- rows on screen ---------------------------------------------------------
    int TopRowIndex() const;
    void SetTopRowIndex(int ARow);
    // Scrolls so that the row is shown.
    void MakeRowVisible(int ARow);
    // Rows shown now (whole or cut at the bottom).
    int VisibleRowCount() const;

    // --- editing ------------------------------------------------------------------
    bool IsEditorActive() const { return FEditor != nullptr; }
    QWidget *Editor() const { return FEditor; }
    Value EditorValue() const;
    // Opens the editor on the focused cell when it may be edited.
    bool ShowEditor(const QString &AInitialText = QString());
    // Closes the editor; with AAccept its value is written (a failed write
    // keeps the editor open, with the typed text, and raises).
    void HideEditor(bool AAccept);
    // Writes a check box cell's toggled value (a click or Space).
    void ToggleCheckCell(int ARecordIndex, TcxGridColumn *AColumn);

    // Paints the site into an image of its size (the benchmarks and the
    // screenshots use it).
    void PaintTo(QPainter &APainter);

    // Layers' own texts.
    static QString Text(const char *AKey);

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void contextMenuEvent(QContextMenuEvent *AEvent) override;
    void focusInEvent(QFocusEvent *AEvent) override;
    void focusOutEvent(QFocusEvent *AEvent) override;
    bool event(QEvent *AEvent) override;
    bool eventFilter(QObject *AObject, QEvent *AEvent) override;
    bool viewportEvent(QEvent *AEvent) override;

private:
    struct TBandSpan {
        TcxGridBand *Band = nullptr;
        int Left = 0, Right = 0;
    };
    struct TLayout {
        int Width = 0;
        int IndicatorWidth = 0;
        int GroupIndent = 0;  // indent of the grouping levels before the columns
        int ContentWidth = 0; // indicator + indent + columns
        int FindPanelTop = 0, FindPanelHeight = 0;
        int GroupByTop = 0, GroupByHeight = 0;
        int BandTop = 0, BandHeight = 0;
        int HeaderTop = 0, HeaderHeight = 0;
        int FilterRowTop = 0, FilterRowHeight = 0;
        int RowsTop = 0, RowsBottom = 0;
        int FooterTop = 0, FooterHeight = 0;
        std::vector<TcxColumnSpan> Columns; // unscrolled, from x = 0
        std::vector<TBandSpan> Bands;
        std::vector<std::pair<TcxGridColumn *, QRect>> GroupByItems;
    };
    struct TRowGeometry {
        int Row = -1;
        int Top = 0;
        int Height = 0;
        int PreviewHeight = 0;
    };

    void ViewLayoutChanged();
    void DataLayoutRebuilt();
    void UpdateLayout();
    void LayOutColumns(TLayout &L) const;
    void LayOutBands(TLayout &L) const;
    void StackAreas(TLayout &L) const;
    void PlaceFindEdit();
    void UpdateScrollBars();
    void ComputeRows() const;
    int MeasureRow(int ARow, int &APreviewHeight) const;
    QString PreviewText(int ARecordIndex) const;
    int ScrollX() const;
    std::vector<TcxColumnSpan> ScrolledSpans() const;
    const TcxColumnSpan *SpanOf(const TcxGridColumn *AColumn) const;

    // painting
    void Paint(QPainter &P, const QRect &AClip);
    void PaintFindPanel(QPainter &P);
    void PaintGroupByBox(QPainter &P);
    void PaintBandHeaders(QPainter &P);
    void PaintHeaders(QPainter &P);
    void PaintFilterRow(QPainter &P);
    void PaintRows(QPainter &P);
    void PaintDataRow(QPainter &P, const TRowGeometry &AGeom, const TcxRowInfo &AInfo);
    void PaintGroupRow(QPainter &P, const TRowGeometry &AGeom, const TcxRowInfo &AInfo);
    void PaintFooter(QPainter &P);
    void PaintHeaderCell(QPainter &P, const QRect &R, const QString &AText, Qt::Alignment AAlign, TcxStyle *AStyle,
                         Cx::TcxDataSortOrder ASort = Cx::soNone, bool AFiltered = false, bool AFilterButton = false);
    void PaintIndicatorCell(QPainter &P, const QRect &R, int ARow);
    void PaintCheckBox(QPainter &P, const QRect &R, int AState, bool AEnabled = true);
    void PaintExpandButton(QPainter &P, const QRect &R, bool AExpanded);
    void PaintGridLines(QPainter &P, const QRect &R, bool AVertical);
    TcxStyle *CellStyle(int ARecordIndex, TcxGridColumn *AColumn, int ARow) const;
    QColor GridLineColor() const;
    void FillStyle(QPainter &P, const QRect &R, TcxStyle *AStyle, const QColor &ADefault);

    // interaction
    void FocusRow(int ARow, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
    void FocusCell(int ARow, TcxGridColumn *AColumn, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
    TcxGridColumn *NextFocusableColumn(TcxGridColumn *AFrom, int AStep) const;
    bool GoToNextCell(bool AForward);
    void HeaderClicked(TcxGridColumn *AColumn, Qt::KeyboardModifiers AModifiers);
    void ShowQuickCustomization(const QPoint &AGlobalPos);
    void ShowColumnFilter(TcxGridColumn *AColumn, const QPoint &AGlobalPos);
    void EditFilterRowCell(TcxGridColumn *AColumn);
    void IncrementalSearch(const QString &AText);
    // the steps of keyPressEvent: each true when it dealt with the key
    bool MoveByRowKey(const QKeyEvent *AEvent, int ARow);
    bool MoveAcrossKey(const QKeyEvent *AEvent, int ARow, const TcxRowInfo &AInfo);
    bool CommandKey(QKeyEvent *AEvent, const TcxRowInfo &AInfo);
    bool EnterKey(QKeyEvent *AEvent, const TcxRowInfo &AInfo);
    bool TypedKey(QKeyEvent *AEvent, const TcxRowInfo &AInfo);
    void CommitEditor();
    void HandleException();
    bool IsCheckColumn(const TcxGridColumn *AColumn) const;
    QRect CellRect(int ARow, const TcxGridColumn *AColumn) const;
    QRect QuickCustomizationButton() const;
    QRect FilterButtonRect(const QRect &AHeader) const;

    TcxCustomGridTableView *FView;
    int FLevelIndent = 16;
    TLayout FLayout;
    int FTopRow = 0;
    mutable std::vector<TRowGeometry> FRows; // rows on screen
    mutable bool FRowsValid = false;
    QPointer<QWidget> FEditor;
    QPointer<TcxGridColumn> FEditorColumn;
    int FEditorRecordId = 0;
    bool FEditorIsNew = false;
    bool FCommitting = false;
    QLineEdit *FFindEdit = nullptr;
    QTimer FFindTimer;
    QString FIncSearchText;
    QTimer FIncSearchTimer;
    // header sizing and dragging
    QPointer<TcxGridColumn> FSizingColumn;
    int FSizingStartX = 0, FSizingStartWidth = 0;
    QPointer<TcxGridColumn> FDragColumn;
    QPoint FDragStart;
    bool FDragging = false;
    int FAnchorRow = -1;
};
