#pragma once
// Export of grid views with group texts and summaries placed as the screen
// places them under a TcxDrawCell: the group text under the chosen column,
// rewritten by OnGetGroupText, and the group summaries under their columns.
// The export action writes the focused grid into a file chosen in a save
// dialog (xls, xlsx, html, xml, txt).

#include "Value.h"
#include "cxExport.h"
#include "cxGridExport.h"

#include <QString>

class QObject;
class TSaveDialog;
class TcxDrawCell;
class TcxGrid;
class TcxGridColumn;
class TcxCustomGridTableView;

// The DrawCell governing an exported view, and the column its group texts go under.
class TjxExportGroupTexts {
public:
    explicit TjxExportGroupTexts(TcxCustomGridTableView *AView);
    bool Active() const { return FActive; }
    TcxDrawCell *DrawCell() const { return FDrawCell; }
    TcxGridColumn *GroupTextColumn() const { return FGroupTextColumn; }
    bool ActiveSummaries() const { return FActiveSummaries; }
    bool ActiveUserText() const { return FActiveUserText; }
    // The text after the DrawCell's OnGetGroupText.
    QString GetGroupText(TcxCustomGridTableView *AView, const Value &AValue, TcxGridColumn *AGroupedColumn,
                         const QString &AText) const;

private:
    TcxDrawCell *FDrawCell = nullptr;
    bool FActive = false;
    bool FActiveUserText = false;
    bool FActiveSummaries = false;
    TcxGridColumn *FGroupTextColumn = nullptr;
};

class TjxGridBandedTableViewExport : public TcxGridBandedTableViewExport {
public:
    TjxGridBandedTableViewExport(const QString &AFileName, TcxExportFormat AFormat, TcxCustomGridTableView *AView,
                                 const TcxGridExportOptions &AOptions);
    const TjxExportGroupTexts &ExportGroupTexts() const { return FExportGroupTexts; }

protected:
    void ExportGroupRow(int &ATop, int ARowIndex) override;

private:
    TjxExportGroupTexts FExportGroupTexts;
};

// Exports a view of a grid. The file's extension becomes AFileExt when that
// is set. An html page is titled after the document the grid's window shows
// (JxDocumentFileNameOf, the name without folder and extension), else after
// the view. A target another program holds locked shows "Soubor je momentálně
// uzamčen (počítač,uživatel,datum):" with who holds it and the file name; a
// target that cannot be opened for another reason shows that reason; nothing
// is written then. Other errors propagate after the grid's update bracket
// closed.
void ExportGridViewToFile(const QString &AFileName, TcxExportFormat AExportType, TcxGrid *AGrid,
                          const QString &AFileExt, const QString &ASeparator, const QString &ABeginString,
                          const QString &AEndString, bool AUseNativeFormat, bool ASaveAll, bool AExpand,
                          TcxCustomGridTableView *AView);
void ExportGridViewToExcel(const QString &AFileName, TcxGrid *AGrid, bool AExpand, bool ASaveAll,
                           bool AUseNativeFormat, const QString &AFileExt, TcxCustomGridTableView *AView);
void ExportGridViewToHTML(const QString &AFileName, TcxGrid *AGrid, bool AExpand, bool ASaveAll,
                          const QString &AFileExt, TcxCustomGridTableView *AView);
void ExportGridViewToXML(const QString &AFileName, TcxGrid *AGrid, bool AExpand, bool ASaveAll,
                         const QString &AFileExt, TcxCustomGridTableView *AView);
void ExportGridViewToText(const QString &AFileName, TcxGrid *AGrid, bool AExpand, bool ASaveAll,
                          const QString &ASeparator, const QString &ABeginString, const QString &AEndString,
                          const QString &AFileExt, TcxCustomGridTableView *AView);
void ExportGridViewToXLSX(const QString &AFileName, TcxGrid *AGrid, bool AExpand, bool ASaveAll,
                          bool AUseNativeFormat, const QString &AFileExt, TcxCustomGridTableView *AView);

// The file name routines of the export action. AdjustExportFileName: a name
// whose extension (letter case ignored) is one of a format the export offers
// (ExportFormats: xls, xlsx, html or htm, xml, txt) keeps it, and AExt chooses
// that format whatever the filter; any other name, one without an extension
// included, keeps what it has and gets the extension of the filter's format
// (1-based AFilterIndex) appended. A filter index outside the list leaves
// both as they are. StripFileExt cuts the extension of the last path segment
// ("/" is the delimiter; "\" and ":" are name characters).
void AdjustExportFileName(const QString &AFileName, int AFilterIndex, QString &AExt, QString &AFileName2);
void StripFileExt(const QString &AFileName, QString &AResult);

// The save dialog's filter of the export action, from ExportFormats:
// "MS Excel|*.xls|MS Excel ISO|*.xlsx|Webová stránka|*.html;*.htm|Xml|*.xml|Textový soubor|*.txt".
QString ExportFilter();

// The name the export dialog proposes: the folder and the name of the
// document the control's window shows (JxDocumentFileNameOf) with the
// extension of the dialog's type; empty without a document.
QString ProposedExportFileName(QObject *AControl, const TSaveDialog &ADialog);
