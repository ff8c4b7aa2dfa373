#pragma once
// Exporting a grid table view to a file: the view walked as it is shown.
//
// The visible columns in order under a header row of captions; the rows
// shown (a collapsed group gives its group row alone; without SaveAll only
// the selected rows); the footer row when the footer is shown and all rows
// are exported. Every row has one cell per column. A numeric data cell
// carries its number and display format.
//
// Creating an exporter opens the target (EcxExportOpenError before anything
// is written); DoExport writes every row and commits the file, or leaves the
// old file as it was.

#include "cxExport.h"

#include <vector>

class TcxCustomGridTableView;
class TcxGridColumn;

struct TcxGridExportOptions {
    bool SaveAll = true;
    bool Expand = false; // expand every group before the export
    bool UseNativeFormat = false;
    TcxExportTextOptions Text;
    QString Title; // the html page's title (empty: the view's name)
};

class TcxGridTableViewExport {
public:
    TcxGridTableViewExport(const QString &AFileName, TcxExportFormat AFormat, TcxCustomGridTableView *AView,
                           const TcxGridExportOptions &AOptions);
    virtual ~TcxGridTableViewExport();
    TcxGridTableViewExport(const TcxGridTableViewExport &) = delete;
    TcxGridTableViewExport &operator=(const TcxGridTableViewExport &) = delete;

    void DoExport();
    QString FileName() const { return FFile.FileName(); }

protected:
    // Writes the group row shown at ARowIndex; ATop counts the rows written.
    // The base writes the grid layer's own group row: the caption in the
    // first cell, the group summaries under their columns.
    virtual void ExportGroupRow(int &ATop, int ARowIndex);
    void ExportDataRow(int &ATop, int ARowIndex);

    TcxCustomGridTableView *View() const { return FView; }
    const std::vector<TcxGridColumn *> &Columns() const { return FColumns; }
    int ColumnIndex(const TcxGridColumn *AColumn) const;
    // A row of empty cells of the kind.
    TcxExportRow NewRow(TcxExportRowKind AKind, int ALevel) const;
    void WriteRow(const TcxExportRow &ARow);
    // The data group shown at a row.
    int GroupIndexOfRow(int ARowIndex) const;

private:
    std::vector<int> RowsToExport() const;
    TcxExportCell DataCell(int ARecordIndex, TcxGridColumn *AColumn) const;

    TcxExportFile FFile;
    TcxExportFormat FFormat;
    TcxCustomGridTableView *FView;
    TcxGridExportOptions FOptions;
    std::vector<TcxGridColumn *> FColumns;
    std::unique_ptr<TcxExportWriter> FWriter;
};

class TcxGridBandedTableViewExport : public TcxGridTableViewExport {
public:
    using TcxGridTableViewExport::TcxGridTableViewExport;
};
