#pragma once
// The report link of a grid control: the report of the first level's table
// view as it is displayed, in the "Tisk" look (white, grey headers, bold
// group rows).
//
// - Header rows: the band headers when the view shows them, then the column
//   headers; each header item keeps its column (or band) and follows the
//   screen's column widths, after the indent of the grouping levels.
// - One report row per row shown: a group row holds the grid layer's caption
//   item ("Caption: value"), a data row one item per visible column (the cell
//   text, or a check box) and the preview text under them when the preview
//   is shown.
// - The footer row with the footer summaries when the view shows its footer.
//
// Texts are multi-line where the screen wraps them (CellAutoHeight, the
// preview, tall headers), single-line with font adjustment elsewhere.

#include "cxPrinting.h"

class TcxCustomGridTableView;
class TcxGridColumn;

class TdxGridReportLink : public TBasedxReportLink {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TdxGridReportLink(QObject *AOwner = nullptr);

    // The table view of the first level of the linked grid, or nullptr.
    TcxCustomGridTableView *GridView() const;

    // The header item of a column in a report, or nullptr.
    static const TdxReportItem *ColumnHeaderItem(const TdxReport &AReport, const TcxGridColumn *AColumn);
    // A group row's caption item (the platform's one), or nullptr.
    static TdxReportItem *CaptionItem(TdxReportRow &ARow);

protected:
    void ConstructReport(TdxReport &AReport) override;
};
