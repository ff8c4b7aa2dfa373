// Export of grid views with group texts and summaries placed as the screen
// shows them, and the export action that writes the focused grid to a file.

#include "jxCxExportDrawCell.h"

#include "GuiDialogs.h"
#include "RtlFormatFloat.h"
#include "cxCellText.h"
#include "jxCxActions.h"
#include "cxGrid.h"
#include "cxGridTableView.h"
#include "jxCxGridDrawCell.h"
#include "jxCxPSDrawCell.h"
#include "jxUtils.h"
#include "uDAFields.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// ---------------------------------------------------------------------------

TjxExportGroupTexts::TjxExportGroupTexts(TcxCustomGridTableView *AView)
{
    // Writes a banded grid view to a file with its group rows laid out as on screen, and runs the
    // dialogue that leads there. TcxExport asks for the scope and the file name,
    // AdjustExportFileName settles name and extension, and ExportGridViewToFile opens the exporter
    // and runs it with the grid's updates held. During that run the exporter calls ExportGroupRow,
    // which takes caption and column from TjxExportGroupTexts, a reader of the view's draw-cell
    // settings. The format-specific functions are thin entries to the same ExportGridViewToFile.
    FDrawCell = TcxDrawCell::GetViewDrawCell(AView);
    FActive = FDrawCell != nullptr;
    if (!FActive)
        return;
    FActiveSummaries = FDrawCell->SummaryOpt()->DrawSummaries();
    FActiveUserText = FDrawCell->OnGetGroupText().Assigned();
    // the column the screen puts the text under, when it is shown
    const int index = FDrawCell->GetTextOptionColumnIndex();
    // A negative index means no column was chosen. A hidden column is not taken either, as its
    // text would have no cell to go to; ExportGroupRow then looks for a free one.
    if (index >= 0 && FDrawCell->GridView()->Columns(index)->Visible())
        FGroupTextColumn = FDrawCell->GridView()->Columns(index);
}

// The handler receives the default caption by reference and may rewrite it; without a handler
// AText comes back unchanged.
QString TjxExportGroupTexts::GetGroupText(TcxCustomGridTableView *, const Value &AValue,
                                          TcxGridColumn *AGroupedColumn, const QString &AText) const
{
    QString text = AText;
    if (FDrawCell && FDrawCell->OnGetGroupText().Assigned())
        FDrawCell->OnGetGroupText()(FDrawCell, FDrawCell->GridView(), AValue, AGroupedColumn, text);
    return text;
}

TjxGridBandedTableViewExport::TjxGridBandedTableViewExport(const QString &AFileName, TcxExportFormat AFormat,
                                                           TcxCustomGridTableView *AView,
                                                           const TcxGridExportOptions &AOptions)
    : TcxGridBandedTableViewExport(AFileName, AFormat, AView, AOptions), FExportGroupTexts(AView)
{
}

// Summaries are placed first and the caption last, because the caption's fallback cell depends on
// which cells the summaries took. One call writes one row and moves ATop down by one.
void TjxGridBandedTableViewExport::ExportGroupRow(int &ATop, int ARowIndex)
{
    // without a DrawCell the row is the grid layer's own
    if (!FExportGroupTexts.Active()) {
        TcxGridBandedTableViewExport::ExportGroupRow(ATop, ARowIndex);
        return;
    }
    TcxCustomGridTableView *view = View();
    const TcxGridDataController *dc = view->DataController();
    const int group = GroupIndexOfRow(ARowIndex);
    const TcxDataGroupInfo &info = dc->Group(group);
    TcxExportRow row = NewRow(TcxExportRowKind::Group, info.Level);
    // Remembers the cells given a summary. The text alone would not tell, since a summary may
    // format to an empty string.
    std::vector<bool> holdsSummary(Columns().size(), false);
    // the summaries of the group footer, under their visible columns, by the
    // numeric field's display format (a count by the default float-to-text)
    const TcxGridTableSummaryItems *items = view->Summary()->DefaultGroupSummaryItems();
    // The index i names both the item and its value in GroupSummaryValue, so skipped items must
    // still be counted.
    for (int i = 0; i < items->Count(); ++i) {
        const TcxGridTableSummaryItem *item = items->Items(i);
        TcxGridColumn *column = item->Column();
        if (!column || !column->Visible() || item->Position() != Cx::spFooter)
            continue;
        const int c = ColumnIndex(column);
        // A visible column may still be missing from the exported ones; its summary has no cell
        // and is left out.
        if (c < 0)
            continue;
        const Value value = dc->GroupSummaryValue(group, i);
        const TDAField *field = column->Field();
        QString text;
        // A count is not an amount of the field: 3 records under a column formatted with two
        // decimals should not read 3.00.
        if (Cx::IsNumericField(field) && !field->DisplayFormat().isEmpty() && item->Kind() != Cx::skCount)
            text = TcxGridDataController::FormatSummaryValue(value, field->DisplayFormat());
        else
            text = TcxGridDataController::FormatSummaryValue(value, QString());
        TcxExportCell &cell = row.Cells[size_t(c)];
        // Several summaries may share a column; sums of 10 and then 3 in one cell read "10 3".
        cell.Text = cell.Text.isEmpty() ? text : cell.Text + u' ' + text;
        cell.Align = Cx::FieldHorzAlignment(field);
        holdsSummary[size_t(c)] = true;
    }
    // the caption, rewritten, under the group-text column or in the first
    // cell that holds no summary
    TcxGridColumn *grouped = view->GroupedColumnOfLevel(info.Level);
    const QString text = FExportGroupTexts.GetGroupText(view, info.GroupValue, grouped, view->GroupRowCaption(group));
    int target = FExportGroupTexts.GroupTextColumn() ? ColumnIndex(FExportGroupTexts.GroupTextColumn()) : -1;
    // With summaries in columns 0 and 2 the caption goes to column 1. When each column holds one,
    // target stays -1 and the row is written without a caption.
    if (target < 0)
        for (size_t c = 0; c < holdsSummary.size() && target < 0; ++c)
            if (!holdsSummary[c])
                target = int(c);
    // The caption replaces the cell's text and is not appended, so under a chosen group-text
    // column it takes precedence over a summary there. The alignment is reset because a summary
    // may have set the field's own.
    if (target >= 0) {
        row.Cells[size_t(target)].Text = text;
        row.Cells[size_t(target)].Align = Qt::AlignLeft;
    }
    WriteRow(row);
    ++ATop;
}

// ---------------------------------------------------------------------------

void ExportGridViewToFile(const QString &AFileName, TcxExportFormat AExportType, TcxGrid *AGrid,
                          const QString &AFileExt, const QString &ASeparator, const QString &ABeginString,
                          const QString &AEndString, bool AUseNativeFormat, bool ASaveAll, bool AExpand,
                          TcxCustomGridTableView *AView)
{
    if (!AGrid || !AView)
        return;
    QString fileName = AFileName;
    // A given extension replaces the last one of the name: "plan.v2.txt" with "xls" becomes
    // "plan.v2.xls". With an empty AFileExt the name is used as it stands.
    if (!AFileExt.isEmpty()) {
        QString stripped;
        StripFileExt(fileName, stripped);
        fileName = stripped + u'.' + AFileExt;
    }
    TcxGridExportOptions options;
    options.SaveAll = ASaveAll;
    options.Expand = AExpand;
    options.UseNativeFormat = AUseNativeFormat;
    options.Text.Separator = ASeparator;
    options.Text.BeginString = ABeginString;
    options.Text.EndString = AEndString;
    // a page is titled after the document the grid's window shows
    const QString document = JxDocumentFileNameOf(AGrid);
    if (!document.isEmpty())
        options.Title = QFileInfo(document).completeBaseName();
    std::unique_ptr<TjxGridBandedTableViewExport> exporter;
    // Creating the exporter is what meets a locked or unwritable file. It is done before
    // BeginUpdate, so these two exits have no update to end.
    try {
        exporter = std::make_unique<TjxGridBandedTableViewExport>(fileName, AExportType, AView, options);
    } catch (const EcxExportLockedError &e) {
        // only a file another program really holds is reported as locked
        JxShowError(QStringLiteral("Soubor je momentálně uzamčen (počítač,uživatel,datum):\r\n%1, %2, %3\r\n%4")
                        .arg(e.Computer(), e.User(), e.Date(), QDir::toNativeSeparators(fileName)));
        return;
    } catch (const EcxExportOpenError &e) {
        JxShowError(e.Message());
        return;
    }
    // Each way out below must call EndUpdate once, or the grid would stay frozen after the export.
    AGrid->BeginUpdate();
    try {
        exporter->DoExport();
    } catch (const EcxExportError &e) {
        // The update ends before the message opens, so the grid is not held while the user reads
        // it.
        AGrid->EndUpdate();
        JxShowError(e.Message());
        return;
    } catch (...) {
        // Errors other than the exporter's own go on to the caller, for an action up to Triggered,
        // but still release the grid first.
        AGrid->EndUpdate();
        throw;
    }
    AGrid->EndUpdate();
}

// The text separators stay empty, as they matter to the text format. The native-format choice is
// passed on here and for XLSX, while HTML, XML and text fix it to false.
void ExportGridViewToExcel(const QString &AFileName, TcxGrid *AGrid, bool AExpand, bool ASaveAll,
                           bool AUseNativeFormat, const QString &AFileExt, TcxCustomGridTableView *AView)
{
    ExportGridViewToFile(AFileName, TcxExportFormat::Xls, AGrid, AFileExt, QString(), QString(), QString(),
                         AUseNativeFormat, ASaveAll, AExpand, AView);
}

void ExportGridViewToHTML(const QString &AFileName, TcxGrid *AGrid, bool AExpand, bool ASaveAll,
                          const QString &AFileExt, TcxCustomGridTableView *AView)
{
    ExportGridViewToFile(AFileName, TcxExportFormat::Html, AGrid, AFileExt, QString(), QString(), QString(), false,
                         ASaveAll, AExpand, AView);
}

void ExportGridViewToXML(const QString &AFileName, TcxGrid *AGrid, bool AExpand, bool ASaveAll,
                         const QString &AFileExt, TcxCustomGridTableView *AView)
{
    ExportGridViewToFile(AFileName, TcxExportFormat::Xml, AGrid, AFileExt, QString(), QString(), QString(), false,
                         ASaveAll, AExpand, AView);
}

// The one format-specific entry that hands on a separator and the strings around a value.
void ExportGridViewToText(const QString &AFileName, TcxGrid *AGrid, bool AExpand, bool ASaveAll,
                          const QString &ASeparator, const QString &ABeginString, const QString &AEndString,
                          const QString &AFileExt, TcxCustomGridTableView *AView)
{
    ExportGridViewToFile(AFileName, TcxExportFormat::Text, AGrid, AFileExt, ASeparator, ABeginString, AEndString,
                         false, ASaveAll, AExpand, AView);
}

void ExportGridViewToXLSX(const QString &AFileName, TcxGrid *AGrid, bool AExpand, bool ASaveAll,
                          bool AUseNativeFormat, const QString &AFileExt, TcxCustomGridTableView *AView)
{
    ExportGridViewToFile(AFileName, TcxExportFormat::Xlsx, AGrid, AFileExt, QString(), QString(), QString(),
                         AUseNativeFormat, ASaveAll, AExpand, AView);
}

// ---------------------------------------------------------------------------

void StripFileExt(const QString &AFileName, QString &AResult)
{
    const int slash = int(AFileName.lastIndexOf(u'/'));
    const int dot = int(AFileName.lastIndexOf(u'.'));
    // The dot must lie in the file name and not at its start: "a/b.c/plan" and "a/.plan" stay
    // whole, while "a/plan.v2.txt" loses only ".txt". With no slash the position is -1, so ".plan"
    // is kept by the same test. Backslashes are not taken as separators.
    AResult = dot > slash && dot > slash + 1 ? AFileName.left(dot) : AFileName;
}

// With a chosen type whose extension is xls, "plan" and "plan." both become "plan.xls", and
// "plan.v2" becomes "plan.v2.xls" since v2 is no offered format. Without a chosen type the name
// and its own extension come back unchanged.
void AdjustExportFileName(const QString &AFileName, int AFilterIndex, QString &AExt, QString &AFileName2)
{
    AExt = ExtractFileExtNoDot(AFileName);
    AFileName2 = AFileName;
    const TcxExportFormatInfo *chosen = ExportFormatOfFilterIndex(AFilterIndex);
    // the extension of a format offered chooses that format, whatever the type list shows
    if (!chosen || ExportFormatOfExtension(AExt))
        return;
    // any other name keeps what was typed and gets the chosen type's extension
    AFileName2 = (AFileName.endsWith(u'.') ? AFileName : AFileName + u'.') + chosen->Extension();
    AExt = chosen->Extension();
}

// Captions and pattern lists alternate, as in "Caption|*.a;*.b|Caption|*.c". A format with several
// extensions stays one entry, its patterns joined by semicolons.
QString ExportFilter()
{
    QStringList parts;
    for (const TcxExportFormatInfo &format : ExportFormats()) {
        QStringList patterns;
        for (const QString &ext : format.Extensions)
            patterns << QStringLiteral("*.") + ext;
        parts << format.Caption << patterns.join(u';');
    }
    return parts.join(u'|');
}

QString ProposedExportFileName(QObject *AControl, const TSaveDialog &ADialog)
{
    const QString document = JxDocumentFileNameOf(AControl);
    if (document.isEmpty())
        return QString();
    // Reads the dialog's current type and falls back to its default extension, so the caller has
    // to set that extension first.
    const TcxExportFormatInfo *format = ExportFormatOfFilterIndex(ADialog.FilterIndex());
    const QFileInfo info(document);
    // Just the last extension is exchanged: a document "plan.v2.abc" proposes "plan.v2" plus the
    // new one, in the document's own folder.
    return info.absoluteDir().filePath(info.completeBaseName() + u'.' +
                                       (format ? format->Extension() : ADialog.DefaultExt()));
}

// ---------------------------------------------------------------------------
// The export action

TcxExport::TcxExport(QObject *AOwner) : TjxCustomCxAction(AOwner)
{
    InitializeCaption();
}

TSaveDialog *TcxExport::SaveDialog() const
{
    return qobject_cast<TSaveDialog *>(FSaveDialog.data());
}

void TcxExport::SetSaveDialog(TSaveDialog *ADialog)
{
    FSaveDialog = ADialog;
}

bool TcxExport::SupportsTarget(const TjxCxTarget &ATarget)
{
    // export supports the banded view only (the program's forms place no other)
    return ATarget.BandedView() != nullptr;
}

void TcxExport::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    TSaveDialog *dialog = SaveDialog();
    if (!dialog) {
        JxShowError(QStringLiteral("Save dialog není přiřazen"));
        return;
    }
    TcxCustomGridTableView *view = ATarget.TableView();
    if (!view)
        return;
    bool saveAll = true;
    const int selected = view->DataController()->SelectedRowCount();
    // The question comes up from two selected rows on. Yes limits the export to them, No exports
    // the whole view; with no row or a single one selected the whole view is taken without asking,
    // as one row is often just the cursor's place.
    if (selected >= 2)
        saveAll = !JxConfirmFmt(u"Exportovat pouze vybrané položky (%d)?", {Value(selected)});
    // Set before the name is proposed, because ProposedExportFileName uses it when no type is
    // chosen.
    dialog->SetDefaultExt(QStringLiteral("txt"));
    dialog->SetFilter(ExportFilter());
    // the document's folder and name, with the extension of the type chosen last
    if (const QString proposed = ProposedExportFileName(ATarget.Control, *dialog); !proposed.isEmpty())
        dialog->SetFileName(proposed);
    // The grid's window becomes the dialog's parent, so the dialog opens over the window the
    // command came from. Cancelling ends the action with nothing written.
    if (!dialog->Execute(ATarget.Control ? qobject_cast<QWidget *>(ATarget.Control)->window() : nullptr))
        return;
    QString ext, fileName;
    AdjustExportFileName(dialog->FileName(), dialog->FilterIndex(), ext, fileName);
    // the adjusted name was not the one the dialog checked: ask before replacing it
    if (fileName != dialog->FileName() && QFileInfo::exists(fileName) &&
        !JxConfirmFmt(u"Soubor \"%s\" již existuje. Přejete si jej nahradit?", {Value(QDir::toNativeSeparators(fileName))}))
        return;
    // Lets the windows repaint where the closed dialogs stood, before the export occupies the
    // thread.
    QCoreApplication::processEvents();
    TJxCursorGuard cursor(crHourGlass);
    // The format follows the final extension and not the type list: "plan.html" typed while
    // another type is shown is exported by its own extension. An extension no format claims ends
    // the action here.
    const TcxExportFormatInfo *format = ExportFormatOfExtension(ext);
    if (!format)
        return;
    // The extension is handed over together with a name that already ends in it; it is stripped
    // and added again, which leaves the name the user confirmed. The semicolon is the separator
    // for text files.
    ExportGridViewToFile(fileName, format->Format, view->Control(), ext, QStringLiteral(";"), QString(), QString(),
                         false, saveAll, false, view);
    if (AfterExport.Assigned())
        AfterExport(this, fileName);
}
