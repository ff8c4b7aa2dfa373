// The drawdown frame: one band per billing period with quantities, prices
// and rests, drawing the rest of marked items, and a percentage drawdown.

#include "Sotex.frPumper.h"

#include "Sotex.dmStyle.h"
#include "Sotex.fm2btnItem.h"
#include "Sotex.fm2btnPumperAll.h"
#include "Sotex.fm2btnPumperCard.h"
#include "Sotex.fm2btnSupplierCard.h"
#include "asBildora.dmBDX_Pump.h"
#include "cxEdit.h"
#include "cxGridDataController.h"
#include "cxGridTableView.h"
#include "jxCxGridDrawCell.h"
#include "jxDAClasses.h"
#include "jxUtils.h"
#include "jxUtilsDialog.h"
#include "uDADataSource.h"
#include "uDAFields.h"

#include <QAction>
#include <algorithm>

namespace {

// The sections stand for positive, negative and zero numbers, so a zero quantity, percentage or
// price shows as a dash.
const QString kQuantityFormat = QStringLiteral("### ### ##0.000;-### ### ##0.000;-");
const QString kPercentFormat = QStringLiteral("### ### ##0.0;-### ### ##0.0;-");
const QString kPriceFormat = QStringLiteral("### ### ##0.00;-### ### ##0.00;-");
// With no third section, a zero sum is formatted like a positive number and shows its five
// decimals instead of a dash.
const QString kWeightSumFormat = QStringLiteral("### ### ### ##0.00000;-### ### ### ##0.00000");

} // namespace

TfraPumper::TfraPumper(QWidget *AParent) : TfraBase(AParent)
{
    setObjectName(QStringLiteral("fraPumper"));
    // The guard lives until the constructor returns, so the view settings below fall within one
    // update of the data controller.
    TcxDataControllerUpdateGuard update(grdView->DataController());
    grdView->OptionsView()->SetBandHeaders(true);
    grdView->OptionsCustomize()->SetBandsQuickCustomization(true);
    // Input goes into the period columns that BuildPeriodColumns() adds; these two columns are
    // read-only in this frame.
    grdViewQ->Options()->SetEditing(false);
    grdViewunitPrice->Options()->SetEditing(false);
    grdViewunitPrice->Styles()->SetContent(nullptr);
    grdViewQOrig->SetVisibleForCustomization(false);
    grdView->SetOnDblClick(TcxGridNotifyEvent(this, &TfraPumper::grdViewDblClick));
    grdView->SetOnEditing(TcxGridEditingEvent(this, &TfraPumper::grdViewEditing));

    actPumperCard = NewAction("actPumperCard", QStringLiteral("Karta zakázky"), {}, 5);
    actPumpAll = NewAction("actPumpAll", QStringLiteral("Dočerpat"), QKeySequence(Qt::Key_F11), 12);
    actPumpPercent = NewAction("actPumpPercent", QStringLiteral("Procentuální čerpání"), {}, 13);
    actPumperSupplier = NewAction("actPumperSupplier", QStringLiteral("Dodavatel"), {}, 6);
    actNewItem = NewAction("actNewItem", QStringLiteral("Nová položka"), {}, 7);
    actEditItem = NewAction("actEditItem", QStringLiteral("Vlastnosti položky"), {}, 8);
    actDeleteItem = NewAction("actDeleteItem", QStringLiteral("Odstranit položku"), {}, 9);
    for (QAction *hidden : {actNewItem, actEditItem, actDeleteItem})
        hidden->setVisible(false);
    // the drawdown's view writes back period quantities only: an item can be
    // neither added nor removed here
    actNewItem->setEnabled(false);
    actDeleteItem->setEnabled(false);
    BindAction(actPumperCard, &TfraPumper::actPumperCardExecute);
    BindAction(actPumpAll, &TfraPumper::actPumpAllExecute);
    BindAction(actPumpPercent, &TfraPumper::actPumpPercentExecute);
    BindAction(actPumperSupplier, &TfraPumper::actPumperSupplierExecute);
    BindAction(actEditItem, &TfraPumper::actEditItemExecute);
}

TfraPumper::~TfraPumper() = default;

TdtmBDX_Class TfraPumper::ModuleClass() const
{
    return TdtmBDX_Pump::StaticClass();
}

// The cast is unchecked: it relies on BDXModule() being of the class that ModuleClass() names. A
// null module stays null through the cast.
TdtmBDX_Pump *TfraPumper::Module() const
{
    return static_cast<TdtmBDX_Pump *>(BDXModule());
}

// --- the five operations -------------------------------------------------------------

void TfraPumper::RemoveDocumentColumns()
{
    TfraBase::RemoveDocumentColumns();
    // Takes away what BuildPeriodColumns() added, as the next document can have other periods and
    // other fields.
    RemovePeriodColumns(grdView);
}

// The base call comes first, because the column builders read the periods from the module of the
// opened document. The widths are fitted once all columns exist, and the clean stamp is taken
// last, after the frame's own changes to the view.
void TfraPumper::DoOpenDocument(const QString &AFileName)
{
    TfraBase::DoOpenDocument(AFileName);
    BuildHscColumns(grdView);
    BuildPeriodColumns(grdView);
    FitNumberColumns();
    TakeCleanStamp();
}

// --- period bands ------------------------------------------------------------------------

void TfraPumper::AddSumSummary(TcxGridColumn *AColumn, const QString &AFormat)
{
    const QString format = AFormat.isEmpty() ? kWeightSumFormat : AFormat;
    TcxGridTableSummaryItems *footer = grdView->Summary()->FooterSummaryItems();
    // The footer may already hold an item for this column; it is then turned into the sum, so the
    // column does not get a second footer total.
    const int index = footer->IndexOfColumn(AColumn);
    if (index >= 0) {
        footer->Items(index)->SetKind(Cx::skSum);
        footer->Items(index)->SetFormat(format);
    } else {
        footer->Add(AColumn, Cx::skSum, format, Cx::spFooter);
    }
    // The group sums are not searched first as the footer is, so pass a column here once; a second
    // call would add a second group sum.
    grdView->Summary()->DefaultGroupSummaryItems()->Add(AColumn, Cx::skSum, format, Cx::spFooter);
    AColumn->SetFooterAlignmentHorz(Cx::taRightJustify);
    AColumn->SetGroupSummaryAlignment(Cx::taRightJustify);
}

// Adds the period bands and their columns to a view, in the header style of
// its first band.
class TPeriodColumns {
public:
    // How a column shows its field; every option not named is off.
    struct TOptions {
        bool Visible = false;
        bool Editing = false; // its cells can be edited
        QString DisplayFormat;
    };

    // The header style is read once, before a period band is added. A view without bands gives a
    // null style.
    explicit TPeriodColumns(TcxGridDBBandedTableView *AView)
        : FView(AView),
          FHeaderStyle(AView->Bands()->Count() > 0 ? AView->Bands()->Items(0)->Styles()->Header() : nullptr)
    {
    }
    // ATag is the link back from a band to its period: GetSingleVisiblePeriod() and
    // FillPeriodChoice() read the perID from it. The total bands pass 0, which both of them skip.
    TcxGridBand *AddBand(const QString &ACaption, int ATag)
    {
        TcxGridBand *band = FView->Bands()->Add();
        band->SetCaption(ACaption);
        band->SetTag(ATag);
        band->Styles()->SetHeader(FHeaderStyle);
        return band;
    }
    // AField must not be null, as its name and caption are read at once; AddTotalBands() tests its
    // fields before calling.
    TcxGridColumn *AddColumn(TDAField *AField, int ABand, const TOptions &AOptions)
    {
        TcxGridColumn *c = FView->CreateColumn();
        c->setObjectName(FView->objectName() + AField->Name());
        c->DataBinding()->SetFieldName(AField->Name());
        c->SetCaption(AField->DisplayName());
        c->SetVisible(AOptions.Visible);
        // Single columns are kept out of the column chooser, so the user shows or hides a period
        // as a whole through its band.
        c->SetVisibleForCustomization(false);
        c->Options()->SetEditing(AOptions.Editing);
        c->SetHeaderAlignmentHorz(Cx::taRightJustify);
        c->SetHeaderAlignmentVert(Cx::vaTop);
        if (!AOptions.DisplayFormat.isEmpty())
            c->Properties()->SetDisplayFormat(AOptions.DisplayFormat);
        // A band position exists on banded columns alone; a column of another class is returned
        // without one.
        if (auto *banded = qobject_cast<TcxGridBandedColumn *>(c))
            banded->Position()->SetBandIndex(ABand);
        return c;
    }

private:
    TcxGridDBBandedTableView *FView;
    TcxStyle *FHeaderStyle;
};

// Quantity and percentage are the two editable columns of a period. Price is shown read-only,
// while weight and rubbish start hidden but still get their sums. The fields in AFields are used
// without a null test, so the module has to supply all five.
void TfraPumper::AddPeriodBand(TPeriodColumns &AColumns, const TPumpPeriodViewFields &AFields, const QString &ACaption,
                               int APerID, bool AVisible)
{
    TcxGridBand *periodBand = AColumns.AddBand(ACaption, APerID);
    periodBand->SetVisible(AVisible);
    const int band = periodBand->Index();
    TcxGridColumn *q = AColumns.AddColumn(AFields.qryView_pumQ, band,
                                          {.Visible = true, .Editing = true, .DisplayFormat = kQuantityFormat});
    TcxGridColumn *percent = AColumns.AddColumn(AFields.qryView_pumPercent, band,
                                                {.Visible = true, .Editing = true, .DisplayFormat = kPercentFormat});
    TcxGridColumn *price =
        AColumns.AddColumn(AFields.qryView_pumPrice, band, {.Visible = true, .DisplayFormat = kPriceFormat});
    TcxGridColumn *weight = AColumns.AddColumn(AFields.qryView_pumWeight, band, {});
    TcxGridColumn *rubbish = AColumns.AddColumn(AFields.qryView_pumRubbish, band, {});
    q->Options()->SetIncSearch(false);
    percent->Properties()->SetKind(Cx::ekCalc);
    // The shared editors and styles live in dtmStyle. Without it the columns keep their default
    // look, and the sums below are added all the same.
    if (dtmStyle) {
        q->SetRepositoryItem(dtmStyle->edrCalcItem);
        q->Styles()->SetContent(dtmStyle->styPumpQuantity);
        percent->Styles()->SetContent(dtmStyle->styPumpQuantity);
        for (TcxGridColumn *c : {price, weight, rubbish})
            c->SetRepositoryItem(dtmStyle->edrTextItem);
        weight->Styles()->SetContent(dtmStyle->cxStyle1_price);
        rubbish->Styles()->SetContent(dtmStyle->cxStyle1_price);
    }
    AddSumSummary(price, kPriceFormat);
    AddSumSummary(weight);
    AddSumSummary(rubbish);
}

// BuildPeriodColumns() calls this after it has found a module with periods, so the module is used
// here without a null test. The bands carry tag 0 and therefore never count as a period.
void TfraPumper::AddTotalBands(TPeriodColumns &AColumns)
{
    TdtmBDX_Pump *module = Module();
    const int total = AColumns.AddBand(QStringLiteral("Celkem"), 0)->Index();
    const int rest = AColumns.AddBand(QStringLiteral("Zbývá"), 0)->Index();
    struct TTotal {
        TDAField *Field;
        int Band;
        QString Format;
        bool Sum;
    };
    // Prices get sums in the footer and the groups; quantities and the percentage are shown per
    // item without a sum.
    for (const TTotal &t : {TTotal{module->qryView_pumSumQ, total, kQuantityFormat, false},
                            {module->qryView_pumSumPrice, total, kPriceFormat, true},
                            {module->qryView_pumSumQPercent, total, kPercentFormat, false},
                            {module->qryView_pumRestQ, rest, kQuantityFormat, false},
                            {module->qryView_pumRestPrice, rest, kPriceFormat, true}}) {
        // A total the module has no field for is left out, and the other columns of its band still
        // appear.
        if (!t.Field)
            continue;
        TcxGridColumn *c = AColumns.AddColumn(t.Field, t.Band, {.Visible = true, .DisplayFormat = t.Format});
        if (dtmStyle) {
            c->SetRepositoryItem(dtmStyle->edrCalcItem);
            c->Styles()->SetContent(dtmStyle->cxStyle1_price_total);
        }
        if (t.Sum)
            AddSumSummary(c, t.Format);
    }
}

void TfraPumper::BuildPeriodColumns(TcxGridDBBandedTableView *AView)
{
    TdtmBDX_Pump *module = Module();
    const TBDXViewPeriodDictionary *periods = module ? module->ViewPeriodFields() : nullptr;
    // Without a module or without periods the view stays as it is: it gets no period bands and no
    // total bands either.
    if (!periods || periods->IsEmpty())
        return;
    {
        TViewRebuildGuard rebuild(AView);
        TPeriodColumns columns(AView);
        const std::vector<const TPumpPeriodViewFields *> ordered = module->PeriodsInOrder();
        // the last period shows; the others wait in the band chooser
        const int periodCount = int(ordered.size());
        // The band count is read before the new band is added, and the test counts on the view
        // starting with exactly one band, as RemovePeriodColumns() leaves it. With three periods
        // the counts are 1, 2 and 3, so the third band is visible; with one period the count is 1
        // and that band shows. Another fixed band in the view would shift this choice.
        for (const TPumpPeriodViewFields *period : ordered)
            AddPeriodBand(columns, *period, period->descr, period->perID, AView->Bands()->Count() == periodCount);
        // The total bands follow the periods, so they do not disturb the band count used above.
        AddTotalBands(columns);
    }
    // The inner block has ended, so the rebuild guard is released before a row gets the focus.
    FocusFirstRow(AView);
}

// Brings the view back to its first band. The order matters: summary items are deleted while the
// columns they point to still exist, then the columns, and the emptied bands last.
void TfraPumper::RemovePeriodColumns(TcxGridDBBandedTableView *AView)
{
    TViewRebuildGuard rebuild(AView);
    std::vector<TcxGridColumn *> removed;
    for (int i = AView->ColumnCount() - 1; i >= 0; --i) {
        auto *column = qobject_cast<TcxGridBandedColumn *>(AView->Columns(i));
        // Whatever is not in band 0 goes, a negative band index included. The columns are only
        // collected here, because the summary items are matched against these pointers before the
        // columns are deleted.
        if (column && column->Position()->BandIndex() != 0)
            removed.push_back(column);
    }
    for (TcxGridTableSummaryItems *items :
         {AView->Summary()->FooterSummaryItems(), AView->Summary()->DefaultGroupSummaryItems()})
        for (int i = items->Count() - 1; i >= 0; --i)
            if (std::find(removed.begin(), removed.end(), items->Items(i)->Column()) != removed.end())
                items->Delete(i);
    for (TcxGridColumn *column : removed)
        delete column;
    // Deleting from the end keeps band 0, which BuildPeriodColumns() takes the header style from
    // and counts on.
    while (AView->Bands()->Count() > 1)
        AView->Bands()->Delete(AView->Bands()->Count() - 1);
}

// If the visible bands have the tags 0, 3 and 0, the result is 3; with 0, 2, 3 and 0 two periods
// are visible and the result is -1, as it is with none. A perID has to be above 0 to be counted.
int TfraPumper::GetSingleVisiblePeriod() const
{
    int found = -1;
    int count = 0;
    for (int i = 0; i < grdView->Bands()->Count(); ++i) {
        const TcxGridBand *band = grdView->Bands()->Items(i);
        if (band->Visible() && band->Tag() > 0) {
            ++count;
            found = band->Tag();
        }
    }
    return count == 1 ? found : -1;
}

// --- the actions --------------------------------------------------------------------------

void TfraPumper::FillPeriodChoice(Tfrm2btnPumperAll *ADialog) const
{
    // Uses the same test as GetSingleVisiblePeriod(), so the dialog offers the visible periods in
    // band order. With every period hidden it gets no entries.
    for (int i = 0; i < grdView->Bands()->Count(); ++i) {
        const TcxGridBand *band = grdView->Bands()->Items(i);
        if (band->Visible() && band->Tag() > 0)
            ADialog->AddPeriod(band->Caption(), band->Tag());
    }
}

int TfraPumper::MarksToDraw()
{
    // the drawdown's actions are always enabled: without marks (an empty
    // contract has none) they warn
    if (!Module())
        return 0;
    // The value in an open cell has to be posted before the items are drawn, or the drawing would
    // start from the old quantity.
    FinishCellEdit();
    return MarksOrWarn();
}

void TfraPumper::actPumpAllExecute()
{
    TdtmBDX_Pump *module = Module();
    const int marks = MarksToDraw();
    // A count other than 0 also proves that module is not null, because MarksToDraw() returns 0
    // without one.
    if (marks == 0)
        return;
    // A single visible period is taken without asking; the dialog appears when several or none are
    // visible.
    int period = GetSingleVisiblePeriod();
    if (period == -1) {
        JxRunDialog<Tfrm2btnPumperAll>(
            [&](Tfrm2btnPumperAll *AForm) {
                AForm->setWindowTitle(QStringLiteral("Dočerpat - %1 %2").arg(marks).arg(ItemCountWord(marks)));
                FillPeriodChoice(AForm);
            },
            [&](Tfrm2btnPumperAll *AForm) { period = AForm->ChosenPeriod(); });
    }
    // The dialog's result is not tested above: if its second callback does not run, period is
    // still -1. This lookup lets the drawing start only for a period the module has view fields
    // for.
    if (!module->ViewPeriodFields() || !module->ViewPeriodFields()->Find(period))
        return;
    EditMarkedRecords([&](const std::vector<int> &ARecIds) { module->DrawRest(ARecIds, period); });
}

void TfraPumper::actPumpPercentExecute()
{
    TdtmBDX_Pump *module = Module();
    const int marks = MarksToDraw();
    if (marks == 0)
        return;
    // The dialog is needed in any case, for the percentage; the choice of a period appears in it
    // when the view does not settle the period.
    int period = GetSingleVisiblePeriod();
    double percent = 0;
    const int result = JxRunDialog<Tfrm2btnPumperPercent>(
        [&](Tfrm2btnPumperPercent *AForm) {
            AForm->setWindowTitle(
                QStringLiteral("Procentuální čerpání - %1 %2").arg(marks).arg(ItemCountWord(marks)));
            AForm->SetPeriodChoiceVisible(period == -1);
            if (period == -1)
                FillPeriodChoice(AForm);
        },
        [&](Tfrm2btnPumperPercent *AForm) {
            percent = AForm->edtPumpPercent->Value();
            // With the choice hidden, the period found from the view must stay, so the dialog's
            // value is not read.
            if (AForm->PeriodChoiceVisible())
                period = AForm->ChosenPeriod();
        });
    // This test cannot be left to the period lookup below: with one visible band period is already
    // valid before the dialog opens, and a cancelled dialog would draw 0 percent.
    if (result != mrOk)
        return;
    if (!module->ViewPeriodFields() || !module->ViewPeriodFields()->Find(period))
        return;
    EditMarkedRecords([&](const std::vector<int> &ARecIds) { module->DrawPercent(ARecIds, period, percent); });
}

void TfraPumper::actPumperCardExecute()
{
    JxRunDialog<Tfrm2btnPumperCard>([this](Tfrm2btnPumperCard *AForm) { AForm->SetModule(Module()); });
}

void TfraPumper::actPumperSupplierExecute()
{
    JxRunDialog<Tfrm2btnSupplierCard>([this](Tfrm2btnSupplierCard *AForm) { AForm->Initialize(Module(), 2); });
}

void TfraPumper::actEditItemExecute()
{
    TdtmBDX_Pump *module = Module();
    if (!module || !ViewHasRows())
        return;
    // Posts an open cell edit first, so that the form is filled from the item's current values.
    FinishCellEdit();
    // the focused row's item: a group row has none
    if (!GoToViewItem(FocusedItemRecId()))
        return;
    // shown read-only: OK writes nothing back
    JxRunDialog<Tfrm2btnOfferItem>([&](Tfrm2btnOfferItem *AForm) {
        AForm->Initialize(module, Tfrm2btnOfferItem::imPumpItem, -1);
        AForm->FillOfferItem();
    });
}

// --- grid events ------------------------------------------------------------------------

void TfraPumper::grdViewEditing(TcxCustomGridTableView *, TcxGridColumn *, bool &AAllow)
{
    TcxGridDataController *dc = grdView->DataController();
    const int record = dc->FocusedRecordIndex();
    // The handler can only forbid: for a drawable item AAllow keeps its value. A negative record
    // index means that no data record has the focus, and the module is not asked. The record index
    // is turned into the RecID, which is what CanDrawItem() takes.
    if (Module() && record >= 0 && !Module()->CanDrawItem(dc->GetRecordId(record)))
        AAllow = false;
}

void TfraPumper::grdViewDblClick(QObject *)
{
    // actEditItem stays off the ribbon, and Qt disables a hidden action, so
    // the double click runs its handler itself
    actEditItemExecute();
}
