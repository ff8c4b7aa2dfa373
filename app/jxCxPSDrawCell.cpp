// The program's grid report link: group rows printed as TcxDrawCell paints
// them, with the group text and summaries under their columns.

#include "jxCxPSDrawCell.h"

#include "GuiGraphics.h"
#include "cxCellText.h"
#include "cxGrid.h"
#include "jxCxActions.h"
#include "jxCxUtils.h"
#include "cxGridTableView.h"
#include "uDAFields.h"
#include "uDATypes.h"

#include <cstdio>

namespace {

// The static inside the function is built on the first call, so a handler can be set even while
// other globals are still being initialized. SetJxPSWarningProc and JxPSShowWarning share this one
// object through the returned reference.
TJxPSNoticeProc &WarningProc()
{
    static TJxPSNoticeProc proc;
    return proc;
}

// A new item over a column's header span, in a group row, in the caption's style.
TdxReportItem GroupRowItem(const TdxReportRow &ARow, const TdxReportItem &ACaption, int ALeft, int AWidth,
                           const QString &AText, TcxGridColumn *AColumn, Qt::Alignment AAlign, TdxReportItemKind AKind)
{
    TdxReportItem item;
    // An indent can push the left edge past the column's right edge; the width then stays at 1
    // instead of going to zero or below. With left 130 and right 120 the caller passes -10, and
    // the item gets 1.
    item.Bounds = QRect(ALeft, 0, std::max(1, AWidth), ARow.Height);
    item.Text = AText;
    item.Data = AColumn;
    item.Align = quint16(AAlign | Qt::AlignVCenter);
    item.Style = ACaption.Style;
    item.Kind = AKind;
    item.AdjustFont = true;
    item.Number = AKind == TdxReportItemKind::Summary;
    return item;
}

} // namespace

// ---------------------------------------------------------------------------
// Options

void TReportFeature::Assign(const QObject *ASource)
{
    // The four shared fields are copied from a source of this type or one derived from it; for
    // other sources, null included, the base class decides.
    if (const auto *s = qobject_cast<const TReportFeature *>(ASource)) {
        FActive = s->FActive;
        FBordered = s->FBordered;
        FColor = s->FColor;
        FFont = s->FFont;
        return;
    }
    TPersistent::Assign(ASource);
}

// The shared part goes first through TReportFeature. A source that is a TReportFeature but not a
// TGroupNodeText therefore still passes on its active flag, border, color and font, while field,
// column and indent keep their present values.
void TGroupNodeText::Assign(const QObject *ASource)
{
    TReportFeature::Assign(ASource);
    if (const auto *s = qobject_cast<const TGroupNodeText *>(ASource)) {
        FField = s->FField;
        FColumn = s->FColumn;
        FLevelIndent = s->FLevelIndent;
        FIndentValue = s->FIndentValue;
    }
}

TGroupNodeOptions::TGroupNodeOptions(TcxGridReportLinkEx *AOwner)
    : TPersistent(AOwner), FOwner(AOwner), FSummaries(new TGroupNodeSummaries(this)), FText(new TGroupNodeText(this))
{
    FSummaries->setObjectName(QStringLiteral("Summaries"));
    FText->setObjectName(QStringLiteral("Text"));
}

TcxCustomGridTableView *TGroupNodeOptions::GridView() const
{
    return FOwner ? FOwner->GridView() : nullptr;
}

// Copies values into the existing Summaries and Text objects and never swaps the pointers, so
// references to them held elsewhere stay good.
void TGroupNodeOptions::Assign(const QObject *ASource)
{
    if (const auto *s = qobject_cast<const TGroupNodeOptions *>(ASource)) {
        FSummaries->Assign(s->FSummaries);
        FText->Assign(s->FText);
        return;
    }
    TPersistent::Assign(ASource);
}

// ---------------------------------------------------------------------------
// The link

TcxGridReportLinkEx::TcxGridReportLinkEx(QObject *AOwner)
    : TdxGridReportLink(AOwner), FGroupNodeOptions(new TGroupNodeOptions(this))
{
    FGroupNodeOptions->setObjectName(QStringLiteral("GroupNodeOptions"));
}

void TcxGridReportLinkEx::SetGroupNodeOptions(TGroupNodeOptions *AOptions)
{
    // Copies the settings; the caller's object is not kept.
    FGroupNodeOptions->Assign(AOptions);
}

// Decides whether group rows get the special treatment. With FLocateDrawCell set, the settings
// come from the view's TcxDrawCell and overwrite those stored here on every call, and without one
// the answer is no. Otherwise the link's own options count, and the view must have a grouped
// column and at least one of the two features active.
bool TcxGridReportLinkEx::PrepareGroupNodeOptions()
{
    TcxCustomGridTableView *view = GridView();
    if (FLocateDrawCell) {
        TcxDrawCell *drawCell = view ? TcxDrawCell::GetViewDrawCell(view) : nullptr;
        if (!drawCell)
            return false;
        FOnGetGroupText = drawCell->OnGetGroupText();
        FGroupNodeOptions->Summaries()->SetActive(drawCell->SummaryOpt()->DrawSummaries());
        FGroupNodeOptions->Text()->SetColumn(drawCell->GroupTextOpt()->Column());
        FGroupNodeOptions->Text()->SetField(drawCell->GroupTextOpt()->Field());
        return true;
    }
    return view && view->GroupedColumnCount() > 0 &&
           (FGroupNodeOptions->Summaries()->Active() || FGroupNodeOptions->Text()->Active());
}

void TcxGridReportLinkEx::ConstructReport(TdxReport &AReport)
{
    // Nothing to add to group rows: the base link's report is left as it is.
    if (!PrepareGroupNodeOptions()) {
        TdxGridReportLink::ConstructReport(AReport);
        return;
    }
    // The flag is true only while the base link builds the report. The catch block clears it
    // before rethrowing, so a failed build does not leave it set, and it is already false when the
    // group rows are filled.
    FCreatingReport = true;
    try {
        TdxGridReportLink::ConstructReport(AReport);
    } catch (...) {
        FCreatingReport = false;
        throw;
    }
    FCreatingReport = false;
    // the column headers: the first header row with an item of a column
    FHasColumnHeaders = false;
    for (const TdxReportRow &row : AReport.HeaderRows)
        for (const TdxReportItem &item : row.Items)
            if (row.Kind == TdxReportRowKind::Header && qobject_cast<TcxGridColumn *>(item.Data))
                FHasColumnHeaders = true;
    // The added items take their left edge and width from the column headers, so without any there
    // is nothing to place them by.
    if (FHasColumnHeaders)
        FillGroupNodeCells(AReport);
}

void TcxGridReportLinkEx::FillGroupNodeCells(TdxReport &AReport)
{
    TcxCustomGridTableView *view = GridView();
    // The printed view is matched by object name, ignoring case, and not by pointer: "GridView1"
    // and "gridview1" count as the same view. On a mismatch the group indexes in the rows could
    // not be looked up in this view's data.
    const auto *printed = qobject_cast<const TcxCustomGridTableView *>(AReport.Data);
    if (!view || !printed || printed->objectName().compare(view->objectName(), Qt::CaseInsensitive) != 0)
        return;
    const bool text = FGroupNodeOptions->Text()->Active();
    const bool summaries = FGroupNodeOptions->Summaries()->Active();
    for (TdxReportRow &row : AReport.Rows) {
        if (row.Kind != TdxReportRowKind::Group)
            continue;
        // a row that fails keeps what the platform built
        try {
            // Work goes on in a copy that replaces the row only after both steps succeed, so an
            // exception halfway cannot leave a caption emptied without its replacement item.
            TdxReportRow processed = row;
            if (text)
                ApplyGroupText(AReport, processed);
            if (summaries)
                AddGroupSummaryItems(AReport, processed, processed.GroupIndex);
            row = std::move(processed);
        } catch (...) {
            // One warning per failed row; the loop goes on with the next row.
            JxPSShowWarning(QStringLiteral("Chyba v iteraci"));
        }
    }
}

// Puts the group text under its configured column as a separate item, or back into the caption
// when no column is set or the column is not printed. The caption item stays in the row in both
// cases, and its style is reused for the new item.
void TcxGridReportLinkEx::ApplyGroupText(const TdxReport &AReport, TdxReportRow &ARow)
{
    TcxCustomGridTableView *view = GridView();
    TdxReportItem *caption = CaptionItem(ARow);
    if (!view || !caption)
        return;
    const TcxGridDataController *dc = view->DataController();
    // The row's group index comes from the report, so it is checked against the data controller
    // before Group is called with it.
    if (ARow.GroupIndex < 0 || ARow.GroupIndex >= dc->GroupCount())
        return;
    const TcxDataGroupInfo &group = dc->Group(ARow.GroupIndex);
    // the grid layer's caption, whole: it carries no count to cut off
    QString text = view->GroupRowCaption(ARow.GroupIndex);
    // Emptied here so that the text does not print twice; the fallbacks below put it back.
    caption->Text.clear();
    if (FOnGetGroupText.Assigned())
        FOnGetGroupText(this, view, group.GroupValue, view->GroupedColumnOfLevel(group.Level), text);

    const TGroupNodeText *options = FGroupNodeOptions->Text();
    const QString field = options->Field(), columnName = options->Column();
    if (field.isEmpty() && columnName.isEmpty()) {
        caption->Text = text;
        return;
    }
    const int index = TcxDrawCell::TextOptionColumnIndex(view, field, columnName);
    TcxGridColumn *column = index >= 0 ? view->Columns(index) : nullptr;
    Qt::Alignment align = Qt::AlignLeft;
    // Only a configured field brings its own alignment; a column given by name alone stays left
    // aligned.
    if (column && !field.isEmpty())
        align = Cx::FieldHorzAlignment(column->Field());
    const std::vector<TcxGridColumn *> visible = view->VisibleColumns();
    const bool firstVisible = column && !visible.empty() && visible.front() == column;
    const TdxReportItem *header = ColumnHeaderItem(AReport, column);
    if (!column || !header || !column->Visible()) {
        // the text column is not printed: the caption keeps the text
        caption->Text = text;
        return;
    }
    const int right = header->Bounds.left() + header->Bounds.width();
    // Under the first visible column the text starts where the caption does, and the right edge
    // stays at the header's. With the caption at 20 and a header at 0 that is 120 wide, the item
    // runs from 20 to 120, a width of 100.
    int left = firstVisible ? caption->Bounds.left() : header->Bounds.left();
    // Only the left edge moves, so deeper levels get narrower items: level 2 with an indent of 10
    // starts 20 further right and is 20 narrower.
    if (options->LevelIndent())
        left += ARow.Level * options->IndentValue();
    const TdxReportItem item =
        GroupRowItem(ARow, *caption, left, right - left, text, column, align, TdxReportItemKind::Text);
    // Inserting may move the row's items in memory, so the caption pointer must not be used after
    // this line. AddGroupSummaryItems looks the caption up again for that reason.
    ARow.Items.insert(ARow.Items.begin(), item);
}

// Adds one item per default group summary whose linked column is visible and has a header in the
// report. Summaries without such a column are left out.
void TcxGridReportLinkEx::AddGroupSummaryItems(const TdxReport &AReport, TdxReportRow &ARow, int ADataGroupIndex)
{
    TcxCustomGridTableView *view = GridView();
    const TdxReportItem *caption = CaptionItem(ARow);
    if (!view || !caption)
        return;
    const TcxGridDataController *dc = view->DataController();
    if (ADataGroupIndex < 0 || ADataGroupIndex >= dc->GroupCount())
        return;
    const TcxGridTableSummaryItems *items = view->Summary()->DefaultGroupSummaryItems();
    // Collected apart from the row, so the caption pointer stays valid through the loop and the
    // items keep the order of the summary definitions when inserted together.
    std::vector<TdxReportItem> added;
    for (int i = 0; i < items->Count(); ++i) {
        const TcxGridTableSummaryItem *summary = items->Items(i);
        const TcxGridColumn *link = summary->ItemLink();
        // The linked column is resolved by its name in this view and not used directly.
        TcxGridColumn *column = link ? view->ColumnByName(link->objectName()) : nullptr;
        if (!column || !column->Visible())
            continue;
        const TdxReportItem *header = ColumnHeaderItem(AReport, column);
        if (!header)
            continue;
        QString format = summary->Format();
        Qt::Alignment align = Qt::AlignLeft;
        // For a numeric field the field's display format replaces the summary's own. The count
        // check must come after this: a count on a column formatted "0.00" would otherwise take
        // that format, though it does keep the field's alignment.
        if (const TDAField *f = column->Field(); Cx::IsNumericField(f)) {
            format = f->DisplayFormat();
            align = Cx::FieldHorzAlignment(f);
        }
        // a count is written by the default float-to-text
        if (summary->Kind() == Cx::skCount)
            format.clear();
        // The value is fetched by the summary's position in the full list, so i must also advance
        // over skipped summaries.
        const QString text = TcxGridDataController::FormatSummaryValue(dc->GroupSummaryValue(ADataGroupIndex, i), format);
        added.push_back(GroupRowItem(ARow, *caption, header->Bounds.left(), header->Bounds.width(), text, column, align,
                                     TdxReportItemKind::Summary));
    }
    ARow.Items.insert(ARow.Items.begin(), added.begin(), added.end());
}

// ---------------------------------------------------------------------------
// Start-up, the current link, warnings

void RegisterJxPSReportLinks()
{
    // Ties this link class to TcxGrid; the print actions look up the link class for a control
    // through dxPSFindReportLinkClass.
    dxPSRegisterReportLink(&TcxGridReportLinkEx::staticMetaObject, &TcxGrid::staticMetaObject);
}

void UnregisterJxPSReportLinks()
{
    dxPSUnregisterReportLink(&TcxGridReportLinkEx::staticMetaObject);
}

QString JxDocumentFileNameOf(QObject *AControl)
{
    auto *widget = qobject_cast<QWidget *>(AControl);
    // Climbs from the control's window through the parent windows and takes the first file path
    // found. A dialog without a path, opened over a document window, thus yields the document's
    // path. A control that is not a widget gives an empty string.
    for (QWidget *window = widget ? widget->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        if (!window->windowFilePath().isEmpty())
            return window->windowFilePath();
    return QString();
}

// Readies the printer for one control and returns its link, or null when the printer, the control
// or a link class for it is missing. The link is looked up by class and reused, so a second
// control of the same kind takes over the link of the first.
TBasedxReportLink *JxPrepareCurrentLink(TdxComponentPrinter *APrinter, QObject *AControl, const QImage &ABackground)
{
    if (!APrinter || !AControl)
        return nullptr;
    const QMetaObject *linkClass = dxPSFindReportLinkClass(AControl);
    if (!linkClass)
        return nullptr;
    TBasedxReportLink *link = APrinter->FindLinkOfClass(linkClass);
    if (!link)
        link = APrinter->AddLink(linkClass);
    link->SetComponent(AControl);
    link->SetDocumentFileName(JxDocumentFileNameOf(AControl));
    link->SetShrinkToPageWidth(true);
    // A null image leaves the background of a reused link unchanged.
    if (!ABackground.isNull())
        link->SetPageBackground(ABackground);
    APrinter->SetCurrentLink(link);
    return link;
}

void SetJxPSWarningProc(const TJxPSNoticeProc &AProc)
{
    WarningProc() = AProc;
}

void JxPSShowWarning(const QString &AMessage)
{
    // Without a handler the message goes to standard error, converted to the local 8-bit encoding.
    if (const TJxPSNoticeProc &proc = WarningProc()) {
        proc(AMessage);
        return;
    }
    std::fprintf(stderr, "Warning: %s\n", AMessage.toLocal8Bit().constData());
    std::fflush(stderr);
}

// ---------------------------------------------------------------------------
// The print actions

TdxComponentPrinter *TjxCustomCxPrintAction::ComponentPrinter() const
{
    // The QPointer turns null when the printer is destroyed, so this returns null then, as it does
    // before a printer is set.
    return qobject_cast<TdxComponentPrinter *>(FComponentPrinter.data());
}

void TjxCustomCxPrintAction::SetComponentPrinter(TdxComponentPrinter *APrinter)
{
    FComponentPrinter = APrinter;
}

bool TjxCustomCxPrintAction::HandlesTarget(QObject *ATarget)
{
    // Without a printer the action handles no target, whatever the base class would say.
    if (!ComponentPrinter())
        return false;
    return TjxCustomCxAction::HandlesTarget(ATarget);
}

TjxCxTarget TjxCustomCxPrintAction::CheckTarget(const TjxCxTarget &ATarget)
{
    // a grid site prints its grid; the data need not be open
    if (IsGridSite(ATarget.Control)) {
        // The control is swapped for the grid holding the view, while the view itself is kept. A
        // site with no view or no grid gives an empty target.
        TcxGrid *grid = ATarget.View ? ATarget.View->Control() : nullptr;
        return grid ? TjxCxTarget{grid, ATarget.View} : TjxCxTarget();
    }
    return ATarget;
}

bool TjxCustomCxPrintAction::SupportsTarget(const TjxCxTarget &ATarget)
{
    return ATarget.Control && dxPSFindReportLinkClass(ATarget.Control) != nullptr;
}

bool TjxCustomCxPrintAction::PrepareLink(QObject *AControl)
{
    return JxPrepareCurrentLink(ComponentPrinter(), AControl) != nullptr;
}

// The top-level window of the control, used as the parent for the print dialogs; null when the
// control is not a widget.
static QWidget *DialogParent(QObject *AControl)
{
    auto *widget = qobject_cast<QWidget *>(AControl);
    return widget ? widget->window() : nullptr;
}

TcxPrint::TcxPrint(QObject *AOwner) : TjxCustomCxPrintAction(AOwner)
{
    // Called from each concrete constructor because GetDefaultCaption is virtual: while a base
    // constructor runs, a virtual call cannot reach this class's override.
    InitializeCaption();
}

void TcxPrint::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    // The control's link must be current before the printer starts; if it cannot be prepared,
    // nothing is printed.
    if (PrepareLink(ATarget.Control))
        ComponentPrinter()->Print(DialogParent(ATarget.Control));
}

TcxPrintPreview::TcxPrintPreview(QObject *AOwner) : TjxCustomCxPrintAction(AOwner)
{
    InitializeCaption();
}

void TcxPrintPreview::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    if (PrepareLink(ATarget.Control))
        ComponentPrinter()->Preview(DialogParent(ATarget.Control));
}

TcxPrintToPDF::TcxPrintToPDF(QObject *AOwner) : TjxCustomCxPrintAction(AOwner)
{
    InitializeCaption();
}

void TcxPrintToPDF::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    if (PrepareLink(ATarget.Control))
        ComponentPrinter()->ExportToPDF(DialogParent(ATarget.Control));
}
