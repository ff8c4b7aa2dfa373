// The base of the document frames: the item grid over the document's flat
// view, its classification columns and grouping, and open, save and finish.

#include "Sotex.frBase.h"

#include "GuiImageList.h"
#include "RtlApplication.h"
#include "Sotex.dmStyle.h"
#include "asBildora.dmBDX.h"
#include "cxCellText.h"
#include "cxEdit.h"
#include "cxGrid.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "jxCxGridDrawCell.h"
#include "jxCxUtils.h"
#include "jxDAClasses.h"
#include "jxUtils.h"
#include "uDADataSource.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include "Base.MessageHandler.h"
#include "jxUtilsDialog.h"

#include <QAction>
#include <QFontMetrics>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kSumFormat = QStringLiteral("### ### ### ##0;-### ### ### ##0");
const QString kWeightFormat = QStringLiteral("### ### ### ##0.00000;-### ### ### ##0.00000");
// A third section, the lone dash, is the one for zero, so a weight of nothing shows as "-" in a
// cell, while the two summary formats above have no such section. It is a plain char array because
// a column definition carries its format as a Latin-1 pointer, which CreateColumn tests for null
// before converting.
constexpr char kWeightColumnFormat[] = "### ### ### ##0.00000;-### ### ### ##0.00000;-";

} // namespace

// Builds the empty frame; no document module exists yet, and the grid gets its data source later,
// in Initialize. The order of the steps matters: SetUpGridView adds the band the columns go into,
// and AddSummaries looks the columns up by name, silently skipping a missing one, so it has to
// follow AddDocumentColumns.
TfraBase::TfraBase(QWidget *AParent) : TFrame(AParent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pgeBase = new QStackedWidget(this);
    pgeBase->setObjectName(QStringLiteral("pgeBase"));
    layout->addWidget(pgeBase);
    tabView = new QWidget(pgeBase);
    tabView->setObjectName(QStringLiteral("tabView"));
    pgeBase->addWidget(tabView);
    auto *tabLayout = new QVBoxLayout(tabView);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    cgrView = new TcxGrid(tabView);
    cgrView->setObjectName(QStringLiteral("cgrView"));
    tabLayout->addWidget(cgrView);

    grdView = new TcxGridDBBandedTableView(this);
    grdView->setObjectName(QStringLiteral("grdView"));
    {
        // Keeps the controller in one update while the options, columns and summaries are put in;
        // the block ends it before the view is hung on its level.
        TcxDataControllerUpdateGuard update(grdView->DataController());
        SetUpGridView();
        AddDocumentColumns();
        AddSummaries();
    }
    grdView->SetOnEditValueChanged(TcxGridItemEvent(this, &TfraBase::grdViewEditValueChanged));

    levView = cgrView->AddLevel();
    levView->setObjectName(QStringLiteral("levView"));
    levView->SetGridView(grdView);
    SetUpDrawCell();
    FollowFocusedItem();
}

void TfraBase::SetUpGridView()
{
    grdView->DataControllerProps()->SetKeyFieldNames(QStringLiteral("recID"));
    // The styles module may be absent: every use of dtmStyle in this frame tests it first, and new
    // code has to do the same.
    if (dtmStyle)
        grdView->Styles()->SetStyleSheet(dtmStyle->cxStyleSheet1);
    TcxGridTableOptionsBehavior *behavior = grdView->OptionsBehavior();
    behavior->SetAlwaysShowEditor(true);
    behavior->SetCellHints(true);
    behavior->SetGoToNextCellOnEnter(true);
    behavior->SetIncSearch(true);
    TcxGridTableOptionsCustomize *customize = grdView->OptionsCustomize();
    customize->SetColumnsQuickCustomization(true);
    customize->SetColumnsQuickCustomizationShowCommands(false);
    customize->SetDataRowSizing(true);
    grdView->OptionsData()->SetDeleting(false);
    grdView->OptionsData()->SetInserting(false);
    TcxGridTableOptionsView *view = grdView->OptionsView();
    view->SetCellEndEllipsis(true);
    view->SetFooter(true);
    view->SetGroupByHeaderLayout(Cx::ghlHorizontal);
    view->SetHeaderHeight(38);
    view->SetIndicator(true);
    view->SetBandHeaders(false);
    grdView->OptionsSelection()->SetMultiSelect(true);
    // The preview starts hidden; AddDocumentColumns gives it its column, grdViewQBill, once that
    // column exists.
    grdView->Preview()->SetVisible(false);
    grdView->Preview()->SetMaxLineCount(0);
    grdView->Bands()->Add()->SetCaption(QStringLiteral("Seznam položek"));
}

// Pairs each column member with its definition, so AddDocumentColumns can create a column and
// store it in its member in one loop. The order of the rows is the order of creation. An entry
// without a Field stays unbound, as the mark column does, and one without a Width keeps the grid's
// own. The names are looked up elsewhere (AddDocumentSummaries, the group text's column), so a
// renamed column must be renamed there too.
const std::vector<TfraBase::TDocumentColumn> &TfraBase::DocumentColumns()
{
    static const std::vector<TDocumentColumn> columns = {
        {&TfraBase::grdViewMark,
         {.Name = "grdViewMark", .Visible = true, .Editing = true, .Focusing = true, .Width = 20}},
        {&TfraBase::grdViewexpItemGUID, {.Name = "grdViewexpItemGUID", .Field = "expItemGUID"}},
        {&TfraBase::grdViewiteOrder, {.Name = "grdViewiteOrder", .Field = "iteOrder", .Visible = true, .Width = 21}},
        {&TfraBase::grdViewimpItemGUID, {.Name = "grdViewimpItemGUID", .Field = "impItemGUID", .Width = 27}},
        {&TfraBase::grdViewCode, {.Name = "grdViewCode", .Field = "iteCode", .Visible = true, .Width = 116}},
        {&TfraBase::grdViewDescr, {.Name = "grdViewDescr", .Field = "Descr", .Visible = true, .Width = 375}},
        {&TfraBase::grdViewiteUnit, {.Name = "grdViewiteUnit", .Field = "iteUnit", .Visible = true, .Width = 38}},
        {&TfraBase::grdViewQ,
         {.Name = "grdViewQ", .Field = "Q", .Visible = true, .Editing = true, .Focusing = true, .Width = 75,
          .DisplayFormat = "### ### ##0.000;-### ### ##0.000;-"}},
        {&TfraBase::grdViewQOrig, {.Name = "grdViewQOrig", .Field = "QOrig", .Focusing = true}},
        {&TfraBase::grdViewunitPrice,
         {.Name = "grdViewunitPrice", .Field = "unitPrice", .Visible = true, .Editing = true, .Focusing = true,
          .Width = 71}},
        {&TfraBase::grdViewPrice, {.Name = "grdViewPrice", .Field = "Price", .Visible = true, .Width = 76}},
        {&TfraBase::grdViewvatRate, {.Name = "grdViewvatRate", .Field = "vatRate", .Width = 57}},
        {&TfraBase::grdViewunitWeight, {.Name = "grdViewunitWeight", .Field = "unitWeight", .Width = 70}},
        {&TfraBase::grdViewWeight,
         {.Name = "grdViewWeight", .Field = "Weight", .Visible = true, .Width = 70,
          .DisplayFormat = kWeightColumnFormat}},
        {&TfraBase::grdViewunitRubbish, {.Name = "grdViewunitRubbish", .Field = "unitRubbish", .Width = 65}},
        {&TfraBase::grdViewRubbish,
         {.Name = "grdViewRubbish", .Field = "Rubbish", .Visible = true, .Width = 73,
          .DisplayFormat = kWeightColumnFormat}},
        {&TfraBase::grdViewcomment, {.Name = "grdViewcomment", .Field = "comment", .Visible = true, .Width = 250}},
        {&TfraBase::grdViewFullDescr,
         {.Name = "grdViewFullDescr", .Field = "FullDescr", .Visible = true, .Editing = true, .Focusing = true}},
        {&TfraBase::grdViewQBill, {.Name = "grdViewQBill", .Field = "QBill"}},
    };
    return columns;
}

void TfraBase::AddDocumentColumns()
{
    // the columns, in band 0 in this order
    for (const TDocumentColumn &column : DocumentColumns())
        this->*column.Member = AddColumn(column.Def);
    grdViewMark->SetTag(TcxDrawCell::MarkColumnTag);
    grdViewMark->SetCaption(QStringLiteral("Označ"));
    // The mark column is bound to no field that could give it a type, so its type is set by hand.
    grdViewMark->DataBinding()->SetValueType(QStringLiteral("Boolean"));
    grdViewMark->SetVisibleForCustomization(false);
    grdViewiteOrder->SetSortOrder(Cx::soAscending); // the items' order, the grid's only sort
    for (TcxGridColumn *c : {grdViewiteOrder, grdViewexpItemGUID, grdViewCode, grdViewDescr, grdViewQ, grdViewQOrig,
                             grdViewunitPrice, grdViewPrice})
        c->Options()->SetGrouping(false);
    for (TcxGridColumn *c : {grdViewQ, grdViewQOrig, grdViewunitPrice})
        c->Options()->SetIncSearch(false);
    // The editors and content styles are shared items of the styles module. Without the module the
    // mark column alone gets a substitute, a plain check box, because marking needs one; the
    // others keep their default editors.
    if (dtmStyle) {
        grdViewMark->SetRepositoryItem(dtmStyle->edrCheckBoxMarkColumn_Multi);
        grdViewQ->SetRepositoryItem(dtmStyle->edrCalcItem);
        grdViewunitPrice->SetRepositoryItem(dtmStyle->edrCalcItem);
        grdViewunitPrice->Styles()->SetContent(dtmStyle->cxStyle1_quantity);
        grdViewPrice->Styles()->SetContent(dtmStyle->cxStyle1_price_total);
        grdViewcomment->SetRepositoryItem(dtmStyle->edrMemoItem);
        grdViewQBill->SetRepositoryItem(dtmStyle->edrMemoItem);
    } else {
        grdViewMark->Properties()->SetKind(Cx::ekCheckBox);
    }
    grdView->Preview()->SetColumn(grdViewQBill);
    for (TcxGridColumn *c : {grdViewQ, grdViewunitPrice, grdViewPrice, grdViewWeight, grdViewRubbish})
        c->SetGroupSummaryAlignment(Cx::taRightJustify), c->SetFooterAlignmentHorz(Cx::taRightJustify);
}

void TfraBase::AddSummaries()
{
    AddDocumentSummaries(grdView);
}

// Finds the columns by object name, not by the frame's members, so it also serves another view
// whose columns bear the same names. A name the view lacks is passed over, so a view may carry
// just some of the four. Columns with a sum are aligned to the right; the counted one,
// grdViewCode, keeps its alignment.
void TfraBase::AddDocumentSummaries(TcxGridDBBandedTableView *AView)
{
    // the summaries, the same in the group footers and the footer
    struct TSummary {
        const char *Column;
        Cx::TcxSummaryKind Kind;
        QString Format;
    };
    const TSummary summaries[] = {{"grdViewPrice", Cx::skSum, kSumFormat},
                                  {"grdViewCode", Cx::skCount, QStringLiteral("#####")},
                                  {"grdViewWeight", Cx::skSum, kWeightFormat},
                                  {"grdViewRubbish", Cx::skSum, kWeightFormat}};
    for (auto *items : {AView->Summary()->FooterSummaryItems(), AView->Summary()->DefaultGroupSummaryItems()})
        for (const TSummary &summary : summaries)
            if (TcxGridColumn *column = AView->ColumnByName(QString::fromLatin1(summary.Column))) {
                items->Add(column, summary.Kind, summary.Format, Cx::spFooter);
                if (summary.Kind == Cx::skSum) {
                    column->SetGroupSummaryAlignment(Cx::taRightJustify);
                    column->SetFooterAlignmentHorz(Cx::taRightJustify);
                }
            }
}

// The helper belongs to the frame and holds the view, which is why the destructor takes the view
// from it before anything is freed.
void TfraBase::SetUpDrawCell()
{
    DrawCell = new TcxDrawCell(this);
    DrawCell->setObjectName(QStringLiteral("DrawCell"));
    DrawCell->SetGridView(grdView);
    DrawCell->GroupTextOpt()->SetColumn(QStringLiteral("grdViewDescr"));
    DrawCell->GroupTextOpt()->SetBordered(true);
    DrawCell->GroupTextOpt()->SetIndentValue(15);
    DrawCell->SummaryOpt()->SetDrawSummaries(true);
    DrawCell->SummaryOpt()->SetBordered(true);
    DrawCell->SetOnGetGroupText(TGetGroupTextEvent(this, &TfraBase::DrawCellGetGroupText));
}

// Sets up two kinds of reaction. A move of the focus calls FOnActionListUpdate directly, while
// changes of data, layout and edit state go through a timer. The callback is tested at each call
// because it may not be set yet and the destructor clears it.
void TfraBase::FollowFocusedItem()
{
    // the actions follow the focused item and its values
    FActionTimer = new QTimer(this);
    FActionTimer->setSingleShot(true);
    // A single shot of zero length fires when control is back in the event loop, and starting it
    // again while it waits does not add a second run. If one operation changes 50 records, the 50
    // RecordChanged signals end in one update of the actions.
    FActionTimer->setInterval(0);
    connect(FActionTimer, &QTimer::timeout, this, [this] {
        if (FOnActionListUpdate)
            FOnActionListUpdate();
    });
    TcxGridDataController *dc = grdView->DataController();
    // a move of the focus shows at once on the buttons (a group row focused
    // leaves no item to act on)
    const auto updateNow = [this] {
        if (FOnActionListUpdate)
            FOnActionListUpdate();
    };
    connect(dc, &TcxGridDataController::FocusedRowChanged, this, updateNow);
    connect(dc, &TcxGridDataController::FocusedRecordChanged, this, updateNow);
    connect(dc, &TcxGridDataController::RecordChanged, this, &TfraBase::ScheduleActionListUpdate);
    connect(dc, &TcxGridDataController::LayoutRebuilt, this, &TfraBase::ScheduleActionListUpdate);
    connect(dc, &TcxGridDataController::EditStateChanged, this, &TfraBase::ScheduleActionListUpdate);
    // the number columns grow with their values and sums (an edit, a new
    // item, a drawdown, a price index), once the change is over
    FFitTimer = new QTimer(this);
    FFitTimer->setSingleShot(true);
    FFitTimer->setInterval(0);
    connect(FFitTimer, &QTimer::timeout, this, [this] {
        // Tested again when the timer fires, because Finish may have closed the document after the
        // timer was started.
        if (FFileIsOpened)
            FitNumberColumns(false);
    });
    // (and when a hidden band or column shows)
    auto fitLater = [this] {
        if (FFileIsOpened)
            FFitTimer->start();
    };
    connect(dc, &TcxGridDataController::SummariesChanged, this, fitLater);
    connect(grdView, &TcxCustomGridTableView::LayoutChanged, this, fitLater);
}

TfraBase::~TfraBase()
{
    // the subclass's handlers are gone with the subclass: the view lets its
    // document go below and tells of the focus moved
    FOnActionListUpdate = nullptr;
    if (grdView) {
        grdView->SetOnFocusedRecordChanged({});
        grdView->SetOnDblClick({});
        grdView->SetOnEditing({});
    }
    // The view must be out of the helper's hands before the frame's children are deleted, since
    // the order of their deletion is not controlled here.
    if (DrawCell)
        DrawCell->SetGridView(nullptr);
    // FModule is a member, so it is destroyed right after this body, while the grid, a child
    // object, lives until the base class deletes its children. Without this line the grid would
    // meanwhile point to a data source that is gone.
    if (grdView)
        grdView->SetDataSource(nullptr);
    // The styles module keeps a plain pointer to the current document module. It is cleared just
    // when it is this frame's own, because another frame may have put its module there since.
    if (dtmStyle && dtmStyle->BDXModule() == FModule.get())
        dtmStyle->SetBDXModule(nullptr);
}

// Takes the view as an argument so that columns can be made for views other than grdView. The
// object name set here is what ColumnByName and the summaries search for. A null Field leaves the
// column unbound, a Width of 0 or less keeps the grid's width, and a null DisplayFormat leaves the
// format alone.
TcxGridColumn *TfraBase::CreateColumn(TcxGridDBBandedTableView *AView, const TColumnDef &ADef)
{
    TcxGridColumn *c = AView->CreateColumn();
    c->setObjectName(QString::fromLatin1(ADef.Name));
    if (ADef.Field)
        c->DataBinding()->SetFieldName(QString::fromLatin1(ADef.Field));
    c->SetVisible(ADef.Visible);
    c->Options()->SetEditing(ADef.Editing);
    c->Options()->SetFocusing(ADef.Focusing);
    if (ADef.Width > 0)
        c->SetWidth(ADef.Width);
    if (ADef.DisplayFormat)
        c->Properties()->SetDisplayFormat(QString::fromLatin1(ADef.DisplayFormat));
    c->SetHeaderAlignmentVert(Cx::vaTop);
    return c;
}

TcxGridColumn *TfraBase::AddColumn(const TColumnDef &ADef)
{
    return CreateColumn(grdView, ADef);
}

// Widens the visible columns so that captions, sums and numbers show whole. A first pass picks the
// columns and gathers the numeric ones, the controller then reads the value ranges of those
// together, and a second pass measures the texts and sets the widths. Needs the grid site for its
// font and header measures; without it or without a module it returns and changes nothing.
void TfraBase::FitNumberColumns(bool AOnOpen)
{
    TcxGridSite *site = grdView->GridSite();
    if (!site || !FModule)
        return;
    const TcxGridDataController *dc = grdView->DataController();
    // the fonts the numbers are painted in: the grid's, the group rows', the
    // summaries' and the footer's
    QList<QFont> summaryFonts{site->font()};
    for (auto element : {TcxGridTableViewStyles::sGroup, TcxGridTableViewStyles::sGroupSummary,
                         TcxGridTableViewStyles::sFooter})
        if (TcxStyle *style = grdView->Styles()->Effective(element); style && style->HasFont())
            summaryFonts << style->Font();
    auto widest = [](const QList<QFont> &AFonts, const QString &AText) {
        int width = 0;
        for (const QFont &f : AFonts)
            width = std::max(width, QFontMetrics(f).horizontalAdvance(AText));
        return width;
    };
    // a text's margins in its cell: a group sum's border and a footer's 4 + 4
    // pixels, a data cell's 3 + 3, and a pixel to spare
    constexpr int kSummaryMargin = 9, kCellMargin = 7;

    // the columns to fit, and the numeric ones' values read in one pass
    // (with the summed values, which the controller reads anyway)
    std::vector<TcxGridColumn *> columns;
    std::vector<int> numberItems;
    const TcxGridTableSummaryItems *groupItems = grdView->Summary()->DefaultGroupSummaryItems();
    for (int i = 0; i < grdView->ColumnCount(); ++i) {
        TcxGridColumn *column = grdView->Columns(i);
        // Hidden columns and those with a width of the user's own are left as they are.
        if (!column->Visible() || column->UserWidth())
            continue;
        // a hidden band's columns are fitted when the band shows
        if (auto *banded = qobject_cast<TcxGridBandedColumn *>(column)) {
            const int band = banded->Position()->BandIndex();
            if (band >= 0 && band < grdView->Bands()->Count() && !grdView->Bands()->Items(band)->Visible())
                continue;
        }
        // A column gets in by holding numbers, by being the mark column, or by carrying a footer
        // or group summary. So grdViewCode takes part through its count even if its field is not
        // numeric; then its caption and counts are measured, but not its cells.
        const bool numbers = Cx::IsNumericField(column->Field());
        // the marking column's caption shows whole over its check boxes
        if (!numbers && column != grdViewMark && grdView->FooterSummaryIndexesOf(column).empty() &&
            groupItems->IndexOfColumn(column) < 0)
            continue;
        columns.push_back(column);
        if (numbers)
            numberItems.push_back(i);
    }
    // The ranges come back in the order of numberItems, that is, in the order in which the numeric
    // columns stand in the list of columns. The loop below relies on this.
    const std::vector<TcxNumberRange> ranges = dc->ItemNumberRanges(numberItems);
    size_t numberIndex = 0;
    for (TcxGridColumn *column : columns) {
        // the caption in the header, as it is painted
        int need = site->HeaderCaptionWidth(column);
        QStringList footer;
        for (int s : grdView->FooterSummaryIndexesOf(column))
            footer << dc->FooterSummaryText(s);
        // Several footer summaries of one column are measured as one text, joined by spaces.
        if (!footer.isEmpty())
            need = std::max(need, widest(summaryFonts, footer.join(u' ')) + kSummaryMargin);
        // the group sums: the least and the greatest give the widest texts
        for (int s = 0; s < groupItems->Count(); ++s) {
            if (groupItems->Items(s)->Column() != column)
                continue;
            const TcxNumberRange range = dc->GroupSummaryRange(s);
            if (!range.Any)
                continue;
            // The format is taken by the same index as the summary item, so the controller's list
            // and DefaultGroupSummaryItems have to run in parallel.
            const QString format = dc->GroupSummaries()[size_t(s)].Format;
            for (double d : {range.Least, range.Greatest})
                need = std::max(need, widest(summaryFonts, TcxGridDataController::FormatSummaryValue(Value(d), format)) +
                                          kSummaryMargin);
        }
        if (Cx::IsNumericField(column->Field())) {
            // the data cells: the least and the greatest number are the widest
            const TcxNumberRange &range = ranges[numberIndex++];
            if (range.Any) {
                QList<QFont> cellFonts{site->font()};
                if (TcxStyle *style = column->Styles()->Content(); style && style->HasFont())
                    cellFonts << style->Font();
                // Both ends are measured because the sign takes room too: for values from -1000 to
                // 900 it is the least one that has the longest text.
                for (double d : {range.Least, range.Greatest})
                    need = std::max(need, widest(cellFonts, column->DisplayTextOf(Value(d))) + kCellMargin);
            }
        }
        // On opening, a column may go back to its layout width; later it can only grow, so the
        // grid does not jitter while the user edits. With a layout width of 71, a present width of
        // 84 and a need of 65, opening gives 71 and a later fit keeps 84. With a need of 90 both
        // give 90.
        const int width = std::max(AOnOpen ? column->LayoutWidth() : column->Width(), need);
        if (width != column->Width())
            column->SetFittedWidth(width);
    }
    // the widths just set, and the changes of the open before them, asked
    // for a fit that this one has done
    if (FFitTimer)
        FFitTimer->stop();
}

// Moves the columns one by one to the places 0, 1, 2 and so on, in the order given. The list has
// to be walked from the front, since each place counts on the earlier ones being settled.
void TfraBase::PlaceColumns(const std::vector<TcxGridColumn *> &AOrder)
{
    int index = 0;
    for (TcxGridColumn *c : AOrder)
        grdView->MoveColumn(c, index++);
}

QAction *TfraBase::NewAction(const char *AName, const QString &ACaption, const QKeySequence &AShortcut, int AImage)
{
    auto *action = new QAction(ACaption, this);
    action->setObjectName(QString::fromLatin1(AName));
    action->setToolTip(ACaption);
    if (!AShortcut.isEmpty()) {
        action->setShortcut(AShortcut);
        // The shortcut works while the focus is in this frame or in a child of it, so two document
        // frames can use the same keys without Qt finding them ambiguous.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    if (dtmStyle)
        action->setIcon(dtmStyle->CommandIcon(AImage));
    addAction(action); // the shortcut lives while the frame is shown
    FActions.push_back(action);
    return action;
}

// Finds an action by the object name NewAction gave it. The comparison is exact, the first match
// wins, and an unknown name gives nullptr, which the caller has to expect.
QAction *TfraBase::FrameAction(const QString &AName) const
{
    for (QAction *a : FActions)
        if (a->objectName() == AName)
            return a;
    return nullptr;
}

void TfraBase::SetGridPopupMenu(QMenu *AMenu)
{
    grdView->SetPopupMenu(AMenu);
}

TdtmBDX *TfraBase::BDXModule() const
{
    return FModule.get();
}

// The order is the point: the grid and the styles module let go of the module first, and then it
// is destroyed. Harmless when no module is held.
void TfraBase::FreeModule()
{
    grdView->DataController()->SetDataSource(nullptr);
    if (dtmStyle && dtmStyle->BDXModule() == FModule.get())
        dtmStyle->SetBDXModule(nullptr);
    FModule.reset();
}

// --- the five operations -------------------------------------------------------------

void TfraBase::Initialize()
{
    // A module handed over by OpenDocument is already in place and is kept; otherwise the frame
    // creates an empty one of its own class.
    if (!FModule)
        FModule = ModuleClass()->Create();
    if (dtmStyle)
        dtmStyle->SetBDXModule(FModule.get());
    grdView->DataController()->SetDataSource(FModule ? FModule->dtsView : nullptr);
    // a stored layout may have left the full description in no band (the grid
    // shows such a column in band 0, but the drawdown takes every column out
    // of band 0 for a period's)
    if (auto *fullDescr = qobject_cast<TcxGridBandedColumn *>(grdViewFullDescr)) {
        const int band = fullDescr->Position()->BandIndex();
        if (band < 0 || band >= grdView->Bands()->Count())
            fullDescr->Position()->SetBandIndex(0);
    }
}

// Closes the document without asking and without saving, so a caller that wants to keep the
// changes must save first. The supplier data are stored while the file still counts as open, the
// view is closed before its classification columns go, and the module is freed last, after the
// grid has let go of its source.
void TfraBase::Finish()
{
    if (FFileIsOpened && dtmStyle)
        dtmStyle->SaveSupplierInfo();
    TJxCursorGuard cursor(crHourGlass);
    // False drops what is being typed; the saving methods pass true to keep it.
    if (grdView->IsEditorActive())
        grdView->HideEditor(false);
    if (FModule)
        FModule->CloseView();
    RemoveDocumentColumns();
    if (DrawCell)
        DrawCell->ClearAll();
    FFileIsOpened = false;
    grdView->DataController()->SetDataSource(nullptr);
    // Zero is also what DocumentStamp gives without a module, so a closed frame's two stamps
    // agree.
    FCleanStamp = 0;
    FreeModule();
}

void TfraBase::RemoveDocumentColumns()
{
    RemoveHscColumns(grdView);
}

void TfraBase::OpenDocument(std::unique_ptr<TdtmBDX> AModule, const QString &AFileName)
{
    // The new module is checked before the current document is touched, so a null module or one of
    // a foreign class raises an error and leaves the open document as it was. The frame owns the
    // module from the move below on. An open document is finished without saving.
    if (!AModule || !AModule->ClassType()->InheritsFrom(ModuleClass()))
        throw Exception(QStringLiteral("%1 cannot show a document of the class %2")
                            .arg(ModuleClass()->ClassName(), AModule ? AModule->ClassType()->ClassName() : QString()));
    if (FModule)
        Finish();
    FModule = std::move(AModule);
    Initialize();
    DoOpenDocument(AFileName);
}

void TfraBase::DoOpenDocument(const QString &AFileName)
{
    FOpenedFileName = AFileName;
    if (dtmStyle)
        dtmStyle->CheckSupplierInfo();
    if (!FModule->qryView->Active()) // a module handed over with its view built keeps it
        FModule->OpenView();
    SetFileIsOpened(true);
}

// Saves to the present file, and just when something has changed; without changes there is neither
// a write nor a notice. An error in writing passes to the caller, so the notice is shown after a
// successful write alone.
void TfraBase::DoSaveChanges(bool AShowInfo)
{
    if (!DataChanged(true))
        return;
    BeforeWrite();
    WriteDocument(FOpenedFileName, true);
    if (AShowInfo)
        JxShowInfo(QStringLiteral("Soubor \"%1\" byl uložen.").arg(QFileInfo(FOpenedFileName).absoluteFilePath()));
}

// Writes the document even when nothing has changed, since the new file has to come into being.
// The new name is set before BeforeWrite, so that step already sees it, and the old one is put
// back if anything throws, so a failed attempt leaves the frame on its former file. DataChanged is
// asked after BeforeWrite, so changes made by that step count as well.
void TfraBase::DoSaveAs(const QString &AFileName)
{
    const QString oldName = FOpenedFileName;
    FOpenedFileName = AFileName;
    try {
        BeforeWrite();
        WriteDocument(AFileName, DataChanged(true));
    } catch (...) {
        FOpenedFileName = oldName;
        throw;
    }
}

// Adds up the change stamps of the document's active tables. With stamps 5 and 7 the sum is 12;
// when a change takes the second to 8 it is 13 and no longer equals the clean stamp. An inactive
// table adds nothing, so opening or closing one shifts the sum too, and TakeCleanStamp has to come
// after that.
quint64 TfraBase::DocumentStamp() const
{
    quint64 stamp = 0;
    if (!FModule)
        return stamp;
    for (TDADataTable *t : FModule->GetDocumentTables())
        if (t && t->Active())
            stamp += t->ChangeStamp();
    return stamp;
}

void TfraBase::TakeCleanStamp()
{
    FCleanStamp = DocumentStamp();
}

// The document counts as changed when the flat view holds changes in its delta or when the tables'
// stamp differs from the one taken at the last clean state. With APostChanges the call has side
// effects: it closes the editor and posts the open rows. Without it the user's editing is not
// disturbed, but a value still in the editor is not posted first.
bool TfraBase::DataChanged(bool APostChanges)
{
    if (!FModule || !FModule->tblDocument || !FModule->tblDocument->Active())
        return false;
    if (APostChanges) {
        // From the inside out: the editor gives its value to the row, then the view's row is
        // posted, then the document's. Posting a row before the editor closes would miss the typed
        // value.
        if (grdView->IsEditorActive())
            grdView->HideEditor(true);
        if (FModule->qryView && FModule->qryView->Active())
            DataTableCheckBrowseMode(FModule->qryView);
        DataTableCheckBrowseMode(FModule->tblDocument);
    }
    const IDADelta *delta = FModule->qryView && FModule->qryView->Active() ? FModule->qryView->GetDelta() : nullptr;
    if (delta && delta->Count() > 0)
        return true;
    return DocumentStamp() != FCleanStamp;
}

// --- classification columns --------------------------------------------------------------

void TfraBase::BuildHscColumns(TcxGridDBBandedTableView *AView)
{
    // Adds one hidden column per classification field and groups by those whose definition asks
    // for it. It does not look for columns from an earlier run, so RemoveHscColumns must have
    // taken those out first.
    if (!FModule)
        return;
    const TBDXViewHscDictionary *fields = FModule->ViewHSCFields();
    if (!fields || fields->IsEmpty())
        return;
    TViewRebuildGuard rebuild(AView);
    // the user's own grouping stays, after the classification levels
    const std::vector<TcxGridColumn *> ownGrouping = UserGroupedColumns(AView);
    // The user's grouping has to be collected before this line, which wipes it; it is set again at
    // the end of the method.
    AView->ClearGrouping();
    for (const auto &[hscID, field] : *fields) {
        TcxGridColumn *c = AView->CreateColumn();
        // The view's name plus the field's, for example grdViewHSC_3. GetHscColumnID tells
        // classification columns by this pattern and reads the id back out of it, so the two must
        // change together.
        c->setObjectName(AView->objectName() + field->Name());
        c->DataBinding()->SetFieldName(field->Name());
        c->SetCaption(field->DisplayName());
        c->SetVisible(false);
        c->Options()->SetEditing(false);
        if (auto *banded = qobject_cast<TcxGridBandedColumn *>(c))
            banded->Position()->SetBandIndex(0);
    }
    // the grouping follows the definitions' groupLevel (levels above 0)
    TDADataTable *defs = FModule->tblHscDef;
    std::vector<std::pair<int, int>> levels; // groupLevel, hscID
    for (int r = 0; r < defs->RecordCount(); ++r) {
        TDARowReadGuard guard(*defs, r);
        const Value level = FModule->tblHscDef_groupLevel->AsVariant();
        // A definition with no level counts as level 0, which gives a column but no grouping.
        const int groupLevel = level.IsNull() ? 0 : int(level.ToInt64());
        if (groupLevel > 0)
            levels.emplace_back(groupLevel, FModule->tblHscDef_hscID->AsInteger());
    }
    // Definitions of equal level keep their table order, as the sort is stable. For the pairs of
    // level and id (2, 5), (0, 7), (1, 3) the result is HSC_3 at group index 0 and HSC_5 at 1;
    // HSC_7 stays ungrouped, and the user's first own column gets index 2.
    std::stable_sort(levels.begin(), levels.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    int groupIndex = 0;
    for (const auto &[level, hscID] : levels) {
        Q_UNUSED(level);
        // The group index rises just when the column is found, so a definition without a column
        // leaves no gap.
        if (TcxGridColumn *c = AView->ColumnByFieldName(QStringLiteral("HSC_%1").arg(hscID)))
            c->SetGroupIndex(groupIndex++);
    }
    for (TcxGridColumn *c : ownGrouping)
        c->SetGroupIndex(groupIndex++);
}

void TfraBase::RemoveHscColumns(TcxGridDBBandedTableView *AView)
{
    // the classification grouping goes with its columns; the user's own
    // grouping stays (and is stored with the layout)
    TViewRebuildGuard rebuild(AView);
    const std::vector<TcxGridColumn *> ownGrouping = UserGroupedColumns(AView);
    // Runs from the end because deleting a column shifts the ones after it. The pointers collected
    // above stay valid, since UserGroupedColumns leaves out the classification columns deleted
    // here.
    for (int i = AView->ColumnCount() - 1; i >= 0; --i)
        if (GetHscColumnID(AView, AView->Columns(i)) >= 0)
            delete AView->Columns(i);
    int groupIndex = 0;
    for (TcxGridColumn *c : ownGrouping)
        c->SetGroupIndex(groupIndex++);
}

std::vector<TcxGridColumn *> TfraBase::UserGroupedColumns(const TcxGridDBBandedTableView *AView)
{
    std::vector<TcxGridColumn *> columns;
    for (TcxGridColumn *c : AView->GroupedColumns())
        if (GetHscColumnID(AView, c) < 0)
            columns.push_back(c);
    return columns;
}

// Gives the id in a classification column's name, or -1 for other columns: in grdView,
// "grdViewHSC_12" gives 12 and "grdViewCode" gives -1. The number is read after the first
// underscore of the whole name, so the view's own name must not contain one. A name with the
// prefix but no number after it raises an error, which callers such as the removal loop let
// through.
int TfraBase::GetHscColumnID(const TcxGridDBBandedTableView *AView, const TcxGridColumn *AColumn)
{
    if (!AView || !AColumn)
        return -1;
    const QString prefix = AView->objectName() + QStringLiteral("HSC_");
    const QString name = AColumn->objectName();
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return -1;
    bool ok = false;
    const int id = name.mid(name.indexOf(u'_') + 1).toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(name.mid(name.indexOf(u'_') + 1)));
    return id;
}

// The Czech plural: one form for 1, one for 2 to 4, and one for the rest, 0 and numbers such as 22
// included.
QString TfraBase::ItemCountWord(int ACount)
{
    if (ACount == 1)
        return QStringLiteral("položka");
    if (ACount >= 2 && ACount <= 4)
        return QStringLiteral("položky");
    return QStringLiteral("položek");
}

// With the groups collapsed, row 0 is the first top group if the grid is grouped, otherwise the
// first item. The view allows multiple selection, so the old selection is cleared first; else the
// earlier rows would stay selected beside the first one.
void TfraBase::FocusFirstRow(TcxGridDBBandedTableView *AView)
{
    TcxGridDataController *dc = AView->DataController();
    dc->FullCollapse();
    if (dc->RowCount() == 0)
        return;
    dc->SetFocusedRowIndex(0);
    dc->ClearSelection();
    dc->ChangeRowSelection(0, true);
}

void TfraBase::ExecuteSenderAction(QObject *ASender, quintptr, qintptr)
{
    auto *action = qobject_cast<QAction *>(ASender);
    // Tested on delivery and not on posting, because the action may have been disabled or the
    // document closed in between.
    if (!action || !action->isEnabled())
        return;
    action->trigger();
}

// --- handlers ---------------------------------------------------------------------------

void TfraBase::DrawCellGetGroupText(QObject *, TcxCustomGridTableView *, const Value &AValue,
                                    TcxGridColumn *AGroupedColumn, QString &AText)
{
    // Leaving early keeps AText as it came, so groupings by other columns, empty values and values
    // without a description show the grid's own text. For a column on HSC_3 with the value 711 and
    // the description "Izolace" the text becomes "711: Izolace".
    if (!AGroupedColumn || AValue.IsEmptyOrNull() || !FModule)
        return;
    const QString field = AGroupedColumn->DataBinding()->FieldName();
    if (!field.startsWith(QStringLiteral("HSC_"), Qt::CaseInsensitive))
        return;
    bool ok = false;
    int hscID = field.mid(field.indexOf(u'_') + 1).toInt(&ok);
    if (!ok)
        hscID = 0;
    const QString value = AValue.ToString();
    const QString descr = HscDescription(hscID, value);
    if (!descr.isEmpty())
        AText = value + QStringLiteral(": ") + descr;
}

void TfraBase::grdViewEditValueChanged(TcxCustomGridTableView *ASender, TcxGridColumn *)
{
    // the edited row is posted at once
    ASender->DataController()->CheckBrowseMode();
}

// --- helpers of the subclasses --------------------------------------------------------------

void TfraBase::ScheduleActionListUpdate()
{
    if (FActionTimer)
        FActionTimer->start();
}

// Wraps the handler so that no exception leaves the slot, as Qt does not support throwing through
// its signal delivery. The actions are refreshed after a failure too, because the handler may have
// done part of its work. The frame is the connection's context, so the handler is not called once
// the frame is gone.
void TfraBase::BindActionProc(QAction *AAction, std::function<void()> AHandler)
{
    connect(AAction, &QAction::triggered, this, [this, AHandler = std::move(AHandler)] {
        try {
            AHandler();
        } catch (...) {
            ApplicationHandleException();
        }
        ScheduleActionListUpdate();
    });
}

// Runs the action after the present event is over, by the program's message handler if there is
// one, otherwise by a zero timer. On the timer road the frame as context and the guarded pointer
// cover the case that the frame or the action dies before the timer fires.
void TfraBase::PostSenderAction(QAction *AAction)
{
    if (TPostMessageHandler *handler = GlobalPostMessageHandler()) {
        handler->PostEvent(AAction, TPostMessageEvent(this, &TfraBase::ExecuteSenderAction), 0, 0);
        return;
    }
    QPointer<QAction> action(AAction);
    QTimer::singleShot(0, this, [this, action] {
        if (action)
            ExecuteSenderAction(action, 0, 0);
    });
}

bool TfraBase::ViewHasRows() const
{
    return FModule && FModule->qryView && FModule->qryView->Active() && !FModule->qryView->IsEmpty();
}

// Reads row by row through the guard and stops at the first filled description, so a view without
// one is read to its end.
bool TfraBase::ViewHasFullDescr() const
{
    if (!ViewHasRows() || !FModule->qryView_fullDescr)
        return false;
    TDADataTable *view = FModule->qryView;
    const int count = view->RecordCount();
    for (int r = 0; r < count; ++r) {
        TDARowReadGuard row(*view, r);
        if (!FModule->qryView_fullDescr->AsString().isEmpty())
            return true;
    }
    return false;
}

void TfraBase::FinishCellEdit()
{
    if (grdView->IsEditorActive())
        grdView->HideEditor(true);
    if (FModule && FModule->qryView && FModule->qryView->Active())
        DataTableCheckBrowseMode(FModule->qryView);
}

// The clean stamp is taken after the write, so if SaveDocument throws, the document still counts
// as changed. The caller has to make sure a module is present.
void TfraBase::WriteDocument(const QString &AFileName, bool AWithChanges)
{
    FModule->SaveDocument(AFileName, AWithChanges);
    TakeCleanStamp();
}

// Gives -1 when no record is focused, a value GoToViewItem refuses, so the result can be passed on
// without a test.
int TfraBase::FocusedItemRecId() const
{
    const TcxGridDataController *dc = grdView->DataController();
    const int record = dc->FocusedRecordIndex();
    return record < 0 ? -1 : dc->GetRecordId(record);
}

bool TfraBase::GoToViewItem(int ARecId)
{
    if (ARecId < 0 || !FModule || !FModule->qryView || !FModule->qryView->Active())
        return false;
    TDADataTable *view = FModule->qryView;
    // The search is spared when the view already stands on the item and is not being edited; a row
    // in an edit state goes through Locate even if it is the same one.
    if (view->GetRowRecIDValue() == ARecId && view->State() == dsBrowse)
        return true;
    return view->Locate(QStringLiteral("RecID"), Value(ARecId));
}

// Proposes the number after the highest one in the focused group. Orders 1, 2 and 5 give 6, and
// gaps are not filled. Without grouping, without a focused row or in a group with no numbers the
// answer is 1.
int TfraBase::ProposedItemOrder()
{
    int order = 1;
    TcxGridDataController *dc = grdView->DataController();
    const int row = dc->FocusedRowIndex();
    if (dc->GroupingItemCount() == 0 || row < 0)
        return order;
    const TcxRowInfo info = dc->GetRowInfo(row);
    // A group row names its group itself; for an item the group is looked up from its record.
    int group = info.GroupIndex;
    if (!info.IsGroup) {
        if (info.RecordIndex < 0)
            return order;
        dc->MakeRecordVisible(info.RecordIndex);
        group = dc->GroupOfRecord(info.RecordIndex);
    }
    if (group < 0)
        return order;
    // the group's records, those of its inner groups too
    const int orderItem = grdView->IndexOfColumn(grdViewiteOrder);
    const TcxDataGroupInfo &records = dc->Group(group);
    // The end is exclusive. The positions count in the filtered order, so each has to be turned
    // into a record index before its value can be read.
    for (int pos = records.Begin; pos < records.End; ++pos) {
        const Value value = dc->GetValue(dc->FilteredRecordIndex(pos), orderItem);
        if (!value.IsEmptyOrNull() && value.ToInt64() >= order)
            order = int(value.ToInt64()) + 1;
    }
    return order;
}

// Gives one line "id=value" per classification level of the focused row, for example "3=711". The
// result is empty when there is no active view or no focused row.
QStringList TfraBase::FocusedGroupValues() const
{
    QStringList lines;
    if (!FModule || !FModule->qryView || !FModule->qryView->Active())
        return lines;
    const TcxGridDataController *dc = grdView->DataController();
    const int row = dc->FocusedRowIndex();
    if (row < 0)
        return lines;
    // a group row gives its own levels and those above it, read from its
    // first item (the items of a group share them)
    const TcxRowInfo info = dc->GetRowInfo(row);
    const int recId = dc->GetRecordId(info.RecordIndex);
    if (recId < 0)
        return lines;
    const std::vector<TcxGridColumn *> grouped = grdView->GroupedColumns();
    // Level counts from 0, so a group row covers Level + 1 columns. Grouped by HSC_3 and then
    // HSC_5, a row of the outer group gives the value for 3, while a row of the inner group or an
    // item gives both.
    const size_t levels = info.IsGroup ? std::min(grouped.size(), size_t(info.Level) + 1) : grouped.size();
    const TDARowReadGuard item = TDARowReadGuard::ByRecID(*FModule->qryView, recId);
    for (size_t level = 0; level < levels; ++level) {
        const QString name = grouped[level]->objectName();
        // The user's own grouping columns take up a level too but have no classification id, so
        // they are passed over here and not left out of the count above.
        if (!name.contains(QStringLiteral("HSC_")))
            continue;
        const QString id = name.mid(name.indexOf(u'_') + 1);
        if (const TDAField *field = FModule->qryView->FindField(QStringLiteral("HSC_") + id))
            lines << id + u'=' + field->AsString();
    }
    return lines;
}

// Hands the record ids of the marked items that pass the filter to AEdit, then clears the marks.
// Ids are collected beforehand because the edit may move records and make their indexes stale.
// AEdit is called even with an empty list, and a document must be open. If it throws, the marks
// stay.
void TfraBase::EditMarkedRecords(const std::function<void(const std::vector<int> &ARecIds)> &AEdit)
{
    TDADataTable *view = FModule->qryView;
    TcxGridDataController *dc = grdView->DataController();
    std::vector<int> records;
    DrawCell->WriteMarkedList(&records);
    std::vector<int> ids;
    ids.reserve(records.size());
    for (int record : records)
        if (dc->RecordPassesFilter(record))
            ids.push_back(dc->GetRecordId(record));
    {
        // The inner block ends the table lock, the grid's update and the cursor, in this order,
        // before the marks are cleared.
        TJxCursorGuard cursor(crHourGlass);
        TcxDataControllerUpdateGuard update(dc);
        auto lock = LockDataTable(view, jxdlRestoreRecNo);
        AEdit(ids);
    }
    DrawCell->UnmarkAll(false);
}

// Looks the text up in a map kept between calls, since the group rows ask for it while they are
// drawn. The result is empty when the tables are closed or the pair of id and value is unknown.
QString TfraBase::HscDescription(int AHscID, const QString &AValue)
{
    // the lists are read once per change of the classification tables
    TDADataTable *defs = FModule->tblHscDef;
    TDADataTable *list = FModule->tblHscList;
    if (!defs->Active() || !list->Active())
        return QString();
    const quint64 stamp = defs->ChangeStamp() + list->ChangeStamp();
    // The stamps alone would not do: another document's tables may happen to have the same sum, so
    // the module is compared too.
    if (FHscModule != FModule.get() || stamp != FHscStamp) {
        FHscDescriptions.clear();
        QSet<int> defined;
        for (int id : defs->RecIDs(rsAllRows)) {
            TDARowReadGuard row = TDARowReadGuard::ByRecID(*defs, id);
            defined.insert(FModule->tblHscDef_hscID->AsInteger());
        }
        for (int id : list->RecIDs(rsAllRows)) {
            TDARowReadGuard row = TDARowReadGuard::ByRecID(*list, id);
            const int hscID = FModule->tblHscList_hscID->AsInteger();
            // Entries whose classification has no definition are not taken in, so their values
            // show without a description.
            if (!defined.contains(hscID))
                continue;
            auto &values = FHscDescriptions[hscID];
            const QString hsc = FModule->tblHscList_hsc->AsString();
            // When a value is listed twice under one classification, the first description stays.
            if (!values.contains(hsc))
                values.insert(hsc, FModule->tblHscList_descr->AsString());
        }
        FHscModule = FModule.get();
        FHscStamp = stamp;
    }
    return FHscDescriptions.value(AHscID).value(AValue);
}

// The count serves as the caller's go-ahead: on 0 the user has already been told, so the caller
// can just stop.
int TfraBase::MarksOrWarn()
{
    const int marks = DrawCell->MarksCount();
    if (marks == 0)
        JxShowWarning(QStringLiteral(
            "Nejsou označeny žádné položky.\r\n\r\nMusíte označit položky, kterých se bude úprava týkat."));
    return marks;
}

// Takes the data source off the view's controller while columns are created, deleted or regrouped.
// The source is remembered before the body detaches it, and a view that had none gets none back.
TfraBase::TViewRebuildGuard::TViewRebuildGuard(TcxGridDBBandedTableView *AView)
    : FCursor(crHourGlass), FController(AView->DataController()), FSource(FController->DataSource()),
      FUpdate(AView)
{
    FController->SetDataSource(nullptr);
}

TfraBase::TViewRebuildGuard::~TViewRebuildGuard()
{
    // A destructor's body runs before the members are destroyed, so the source returns while
    // FUpdate still holds the view's update, and the view catches up when that ends.
    FController->SetDataSource(FSource);
}
