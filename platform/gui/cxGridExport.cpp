// Exporting a grid table view to a file as it is shown: header captions, the
// rows shown or selected, and the footer.

#include "cxGridExport.h"

#include "cxCellText.h"
#include "cxGridDataController.h"
#include "cxGridTableView.h"
#include "uDAFields.h"

#include <cmath>

namespace {

// Turns a grid view into a stream of export rows and hands them one by one to a writer made for
// the chosen format. DoExport drives the run: it may expand the groups, picks the row indexes,
// opens the writer with the columns and a row total, then sends header, body and footer through
// WriteRow. The column list taken at construction is shared by all steps and fixes both the number
// and the order of cells. FWriter exists just between creation and reset inside DoExport, so rows
// can be written in that span alone.
bool NumberOf(const Value &AValue, double &ANumber)
{
    if (AValue.IsEmptyOrNull())
        return false;
    if (!AValue.IsNumeric())
        return false;
    try {
        // ANumber may already be overwritten when the result is false, as with NaN, so callers
        // read it after true alone. A conversion that throws counts as "no number" and the cell
        // still goes out as text.
        ANumber = AValue.ToDouble();
    } catch (...) {
        return false;
    }
    return std::isfinite(ANumber);
}

} // namespace

TcxGridTableViewExport::TcxGridTableViewExport(const QString &AFileName, TcxExportFormat AFormat,
                                               TcxCustomGridTableView *AView, const TcxGridExportOptions &AOptions)
    : FFile(AFileName), FFormat(AFormat), FView(AView), FOptions(AOptions)
{
    // A snapshot: hiding or moving a column after this point does not change the export. The view
    // and its columns are not owned here and must outlive DoExport.
    FColumns = AView->VisibleColumns();
}

TcxGridTableViewExport::~TcxGridTableViewExport() = default;

int TcxGridTableViewExport::ColumnIndex(const TcxGridColumn *AColumn) const
{
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i] == AColumn)
            return int(i);
    // -1 stands for a column outside the exported set, for instance a hidden one. Callers must
    // test it before using it as a cell index.
    return -1;
}

TcxExportRow TcxGridTableViewExport::NewRow(TcxExportRowKind AKind, int ALevel) const
{
    TcxExportRow row;
    row.Kind = AKind;
    row.Level = ALevel;
    // One cell per exported column up front, which lets callers write Cells[i] for column i
    // without a bounds check.
    row.Cells.resize(FColumns.size());
    const bool bold = AKind == TcxExportRowKind::Header || AKind == TcxExportRowKind::Group;
    for (TcxExportCell &c : row.Cells)
        c.Bold = bold;
    return row;
}

void TcxGridTableViewExport::WriteRow(const TcxExportRow &ARow)
{
    FWriter->WriteRow(ARow);
}

int TcxGridTableViewExport::GroupIndexOfRow(int ARowIndex) const
{
    const TcxRowInfo info = FView->DataController()->GetRowInfo(ARowIndex);
    return info.IsGroup ? info.GroupIndex : -1;
}

std::vector<int> TcxGridTableViewExport::RowsToExport() const
{
    const TcxGridDataController *dc = FView->DataController();
    std::vector<int> rows;
    if (!FOptions.SaveAll) {
        // The selection is taken as the controller gives it, group rows included if it lists them.
        // DoExport sorts out the kind of each row later.
        rows = dc->SelectedRows();
        return rows;
    }
    rows.reserve(size_t(dc->RowCount()));
    // These are row indexes, not record indexes, and they hold just as long as the expansion state
    // stays the same. The row for entering a new record is left out.
    for (int r = 0; r < dc->RowCount(); ++r)
        if (!dc->GetRowInfo(r).IsNewRecord)
            rows.push_back(r);
    return rows;
}

TcxExportCell TcxGridTableViewExport::DataCell(int ARecordIndex, TcxGridColumn *AColumn) const
{
    TcxExportCell cell;
    cell.Align = Cx::HorzAlignment(AColumn->CellAlignment());
    const Value value = FView->CellValue(ARecordIndex, AColumn);
    // A check box is exported as a word for state 1 and as empty text for other states. The early
    // return keeps a numeric 0 or 1 beneath it from reaching the file as a number.
    if (AColumn->EditKind() == Cx::ekCheckBox) {
        cell.Text = AColumn->EffectiveProperties()->CheckState(value) == 1 ? QStringLiteral("Ano") : QString();
        return cell;
    }
    cell.Text = FView->CellText(ARecordIndex, AColumn);
    double number = 0;
    if (NumberOf(value, number)) {
        cell.HasNumber = true;
        cell.Number = number;
        // The column's own format wins; the field's format is the fallback when the column has
        // none.
        cell.DisplayFormat = AColumn->DisplayFormat();
        if (cell.DisplayFormat.isEmpty())
            if (const TDAField *f = AColumn->Field())
                cell.DisplayFormat = f->DisplayFormat();
    }
    return cell;
}

void TcxGridTableViewExport::ExportDataRow(int &ATop, int ARowIndex)
{
    const TcxRowInfo info = FView->DataController()->GetRowInfo(ARowIndex);
    TcxExportRow row = NewRow(TcxExportRowKind::Data, info.Level);
    // Cell values are looked up by info.RecordIndex, since a row's place on screen differs from
    // its record once rows are sorted or grouped.
    for (size_t i = 0; i < FColumns.size(); ++i)
        row.Cells[i] = DataCell(info.RecordIndex, FColumns[i]);
    WriteRow(row);
    ++ATop;
}

void TcxGridTableViewExport::ExportGroupRow(int &ATop, int ARowIndex)
{
    const TcxGridDataController *dc = FView->DataController();
    const TcxRowInfo info = dc->GetRowInfo(ARowIndex);
    TcxExportRow row = NewRow(TcxExportRowKind::Group, info.Level);
    // the summaries under their columns, the caption in the first cell left free
    const TcxGridTableSummaryItems *items = FView->Summary()->DefaultGroupSummaryItems();
    std::vector<bool> used(FColumns.size(), false);
    for (int i = 0; i < items->Count(); ++i) {
        // A summary whose column is not exported has no cell to go to and is skipped. The index i
        // still counts it, because GroupSummaryText expects the position in the full item list.
        const int c = ColumnIndex(items->Items(i)->Column());
        if (c < 0)
            continue;
        TcxExportCell &cell = row.Cells[size_t(c)];
        const QString text = dc->GroupSummaryText(info.GroupIndex, i);
        // Several summaries on one column share its cell, so "5" and "120" become "5 120".
        cell.Text = cell.Text.isEmpty() ? text : cell.Text + u' ' + text;
        cell.Align = Cx::HorzAlignment(FColumns[size_t(c)]->GroupSummaryAlignment());
        used[size_t(c)] = true;
    }
    // With three columns and a summary on the first, the caption lands in the second cell.
    for (size_t c = 0; c < FColumns.size(); ++c)
        if (!used[c]) {
            row.Cells[c].Text = FView->GroupRowCaption(info.GroupIndex);
            break;
        }
    WriteRow(row);
    ++ATop;
}

void TcxGridTableViewExport::DoExport()
{
    TcxGridDataController *dc = FView->DataController();
    // Expansion has to come before RowsToExport, as it changes which rows exist and what their
    // indexes mean.
    if (FOptions.Expand)
        dc->FullExpand();
    const std::vector<int> rows = RowsToExport();
    const bool footer = FView->OptionsView()->Footer() && FOptions.SaveAll;
    std::vector<TcxExportColumn> columns;
    for (const TcxGridColumn *c : FColumns)
        columns.push_back({c->objectName(), c->Caption(), c->Width()});
    FWriter = CreateExportWriter(FFormat, FFile, FOptions.Text, FOptions.Title);
    // The total announced is the header, the body rows and the footer if present: 10 rows with a
    // footer give 12. It must match the WriteRow calls below.
    FWriter->Begin(FView->objectName(), columns, 1 + int(rows.size()) + (footer ? 1 : 0));
    int top = 0;
    TcxExportRow header = NewRow(TcxExportRowKind::Header, 0);
    for (size_t i = 0; i < FColumns.size(); ++i) {
        header.Cells[i].Text = FColumns[i]->Caption();
        header.Cells[i].Align = Cx::HorzAlignment(FColumns[i]->HeaderAlignmentHorz());
    }
    WriteRow(header);
    ++top;
    for (int r : rows) {
        if (dc->GetRowInfo(r).IsGroup)
            ExportGroupRow(top, r);
        else
            ExportDataRow(top, r);
    }
    if (footer) {
        TcxExportRow row = NewRow(TcxExportRowKind::Footer, 0);
        for (size_t i = 0; i < FColumns.size(); ++i) {
            QStringList texts;
            // A column can have several footer summaries; they are joined with spaces, and a
            // column without one gets an empty cell.
            for (int s : FView->FooterSummaryIndexesOf(FColumns[i]))
                texts << dc->FooterSummaryText(s);
            row.Cells[i].Text = texts.join(u' ');
            row.Cells[i].Align = Cx::HorzAlignment(FColumns[i]->FooterAlignmentHorz());
        }
        WriteRow(row);
    }
    // The order matters: End finishes the output, the reset lets go of the writer working on
    // FFile, and then Commit makes the file final. An exception earlier skips Commit.
    FWriter->End();
    FWriter.reset();
    FFile.Commit();
}
