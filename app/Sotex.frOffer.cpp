// The offer frame: unit prices and quantities of a demand's items, the
// bidder's own items, the price index, quantities reset and the offer's cards.

#include "Sotex.frOffer.h"

#include "Base.MessageHandler.h"
#include "Sotex.dmStyle.h"
#include "Sotex.fm2btnItem.h"
#include "Sotex.fm2btnOfferCard.h"
#include "Sotex.fm2btnOfferPriceIndex.h"
#include "Sotex.fm2btnSupplierCard.h"
#include "asBildora.dmBDX_Demand.h"
#include "cxEdit.h"
#include "cxGridDataController.h"
#include "cxGridTableView.h"
#include "jxCxGridDrawCell.h"
#include "jxDAClasses.h"
#include "jxUtils.h"
#include "jxUtilsDialog.h"
#include "uDAFields.h"

#include <QAction>
#include <QTimer>

// Adds the offer's own columns to those of the base frame, then connects the grid events and the
// actions. No document is open yet, so the closing ActionListUpdate leaves all seven actions
// disabled.
TfraOffer::TfraOffer(QWidget *AParent) : TfraBase(AParent)
{
    setObjectName(QStringLiteral("fraOffer"));
    // The guard lives to the end of the constructor and so spans all the set-up below.
    TcxDataControllerUpdateGuard update(grdView->DataController());
    grdViewcomment2 = AddColumn({.Name = "grdViewcomment2", .Field = "comment2", .Visible = true, .Editing = true,
                                 .Focusing = true, .Width = 250});
    grdViewPriceLock = AddColumn({.Name = "grdViewPriceLock", .Field = "PriceLock", .Visible = true, .Focusing = true});
    // Without the style module both columns keep their default look, and the style events further
    // down check for it as well.
    if (dtmStyle) {
        grdViewcomment2->Styles()->SetContent(dtmStyle->cxStyle1_quantity);
        grdViewPriceLock->SetRepositoryItem(dtmStyle->edrCheckBoxItemString);
    }
    grdViewQOrig->SetVisibleForCustomization(false);
    PlaceColumns({grdViewMark, grdViewexpItemGUID, grdViewiteOrder, grdViewimpItemGUID, grdViewCode, grdViewQBill,
                  grdViewDescr, grdViewiteUnit, grdViewQ, grdViewQOrig, grdViewunitPrice, grdViewPrice,
                  grdViewvatRate, grdViewunitWeight, grdViewWeight, grdViewunitRubbish, grdViewRubbish,
                  grdViewcomment, grdViewcomment2, grdViewFullDescr, grdViewPriceLock});

    grdView->SetOnDblClick(TcxGridNotifyEvent(this, &TfraOffer::grdViewDblClick));
    grdView->SetOnEditing(TcxGridEditingEvent(this, &TfraOffer::grdViewEditing));
    grdView->SetOnFocusedRecordChanged(
        TcxGridFocusedRecordChangedEvent(this, &TfraOffer::grdViewFocusedRecordChanged));
    grdViewQ->Styles()->SetOnGetContentStyle(
        TcxGridGetCellStyleEvent(this, &TfraOffer::grdViewQStylesGetContentStyle));
    grdViewunitPrice->Styles()->SetOnGetContentStyle(
        TcxGridGetCellStyleEvent(this, &TfraOffer::grdViewunitPriceStylesGetContentStyle));

    actOfferCard = NewAction("actOfferCard", QStringLiteral("Karta nabídky"), {}, 5);
    actOfferSupplier = NewAction("actOfferSupplier", QStringLiteral("Uchazeč"), {}, 6);
    actNewItem = NewAction("actNewItem", QStringLiteral("Nová položka"), QKeySequence(Qt::Key_Insert), 7);
    actEditItem = NewAction("actEditItem", QStringLiteral("Vlastnosti položky"), QKeySequence(Qt::SHIFT | Qt::Key_F2), 8);
    actDeleteItem =
        NewAction("actDeleteItem", QStringLiteral("Odstranit položku"), QKeySequence(Qt::CTRL | Qt::Key_Delete), 9);
    actSetOrigQ = NewAction("actSetOrigQ", QStringLiteral("Vrátit původní výměru"), {}, 10);
    actPriceIndex = NewAction("actPriceIndex", QStringLiteral("Upravit ceny indexem"), {}, 11);
    BindAction(actOfferCard, &TfraOffer::actOfferCardExecute);
    BindAction(actOfferSupplier, &TfraOffer::actOfferSupplierExecute);
    BindAction(actNewItem, &TfraOffer::actNewItemExecute);
    BindAction(actEditItem, &TfraOffer::actEditItemExecute);
    BindAction(actDeleteItem, &TfraOffer::actDeleteItemExecute);
    BindAction(actSetOrigQ, &TfraOffer::actSetOrigQExecute);
    BindAction(actPriceIndex, &TfraOffer::actPriceIndexExecute);
    SetOnActionListUpdate([this] { ActionListUpdate(); });
    ActionListUpdate();
}

TfraOffer::~TfraOffer() = default;

TdtmBDX_Class TfraOffer::ModuleClass() const
{
    return TdtmBDX_Demand::StaticClass();
}

TdtmBDX_Demand *TfraOffer::Module() const
{
    // The cast is unchecked and relies on the module being of the class that ModuleClass names,
    // the same one the frame table pairs with this frame. With no module open the result is null,
    // which callers must expect.
    return static_cast<TdtmBDX_Demand *>(BDXModule());
}

// --- the five operations -------------------------------------------------------------

void TfraOffer::Initialize()
{
    // the unit price's style comes from its style event
    grdViewunitPrice->Styles()->SetContent(nullptr);
    TfraBase::Initialize();
    ActionListUpdate();
}

void TfraOffer::Finish()
{
    TfraBase::Finish();
    ActionListUpdate();
}

bool TfraOffer::CanChangeQ() const
{
    return Module() && Module()->CanChangeQuantities();
}

bool TfraOffer::CanAppend() const
{
    return Module() && Module()->CanAppendItems();
}

void TfraOffer::DoOpenDocument(const QString &AFileName)
{
    // The base opens the document first, as the steps after it fit the columns to that document.
    // The full description column is set either way, so its state does not carry over from the
    // document before.
    TfraBase::DoOpenDocument(AFileName);
    BuildHscColumns(grdView);
    grdViewFullDescr->SetVisible(ViewHasFullDescr());
    FitNumberColumns();
    TakeCleanStamp();
    ActionListUpdate();
}

void TfraOffer::BeforeWrite()
{
    // This can ask the user to complete the offer but does not stop the writing: a refusal returns
    // normally and the name stays empty.
    CheckSupplierName();
}

// --- the actions -----------------------------------------------------------------------

void TfraOffer::ActionListUpdate()
{
    TdtmBDX_Demand *module = Module();
    // The flags build on each other: rows implies opened, and opened implies a module. That is why
    // the lines below use module without testing it again.
    const bool opened = module && FileIsOpened();
    actOfferCard->setEnabled(opened);
    actOfferSupplier->setEnabled(opened);
    actNewItem->setEnabled(opened && module->CanAppendItems());
    const bool rows = opened && ViewHasRows();
    // the item commands need an item row focused: a group row has none
    const int item = rows ? FocusedItemRecId() : -1;
    const bool ownItem = item >= 0 && module->IsOwnItem(item);
    actEditItem->setEnabled(ownItem);
    actDeleteItem->setEnabled(ownItem);
    actSetOrigQ->setEnabled(item >= 0 && module->QuantityChanged(item));
    actPriceIndex->setEnabled(rows);
}

void TfraOffer::actOfferCardExecute()
{
    JxRunDialog<Tfrm2btnOfferCard>([this](Tfrm2btnOfferCard *AForm) { AForm->SetModule(Module()); });
}

void TfraOffer::actOfferSupplierExecute()
{
    JxRunDialog<Tfrm2btnSupplierCard>([this](Tfrm2btnSupplierCard *AForm) { AForm->Initialize(Module(), 1); });
}

void TfraOffer::actNewItemExecute()
{
    TdtmBDX_Demand *module = Module();
    if (!module)
        return;
    // An open cell edit is finished before the order is proposed, so the proposal is made with
    // that value already entered. The other item commands finish the edit first for the same
    // reason.
    FinishCellEdit();
    const int order = ProposedItemOrder();
    JxRunDialog<Tfrm2btnOfferItem>(
        [&](Tfrm2btnOfferItem *AForm) { AForm->Initialize(module, Tfrm2btnOfferItem::imNewOfferItem, order); },
        [&](Tfrm2btnOfferItem *AForm) { AForm->FillViewItem(FocusedGroupValues()); });
    ActionListUpdate();
}

// Gives the record id of the focused item when it is the bidder's own, otherwise -1: with no
// module, no rows, a group row or an item of the demand. It also ends an open cell edit, so it is
// more than a question.
int TfraOffer::FocusedOwnItem()
{
    TdtmBDX_Demand *module = Module();
    if (!module || !ViewHasRows())
        return -1;
    FinishCellEdit();
    // Read after the cell edit has ended, so the id belongs to the row focused at that point.
    const int item = FocusedItemRecId();
    return module->IsOwnItem(item) ? item : -1;
}

void TfraOffer::actEditItemExecute()
{
    // the focused row's item, when it is one of the bidder's own: asked
    // afresh, as a key or a double click may come before the buttons follow
    const int item = FocusedOwnItem();
    // The dialog is filled from the view's current item, so the view must stand on this one first;
    // if it cannot be reached, no dialog opens.
    if (item < 0 || !GoToViewItem(item))
        return;
    TdtmBDX_Demand *module = Module();
    JxRunDialog<Tfrm2btnOfferItem>(
        [&](Tfrm2btnOfferItem *AForm) {
            AForm->Initialize(module, Tfrm2btnOfferItem::imOfferItem, -1);
            AForm->FillOfferItem();
        },
        [&](Tfrm2btnOfferItem *AForm) {
            // The view is moved to the item again before the values are written, so they cannot
            // land on another row. If the item can no longer be reached, the entered values are
            // dropped.
            if (GoToViewItem(item))
                AForm->FillViewItem({});
        });
    ActionListUpdate();
}

void TfraOffer::actDeleteItemExecute()
{
    const int item = FocusedOwnItem();
    if (item < 0)
        return;
    if (!JxConfirmDefYes(QStringLiteral("Chcete odstranit tuto položku?")))
        return;
    // DeleteFocused removes whatever row has the focus, so the focus is compared once more after
    // the question. If it has moved meanwhile, nothing is deleted.
    if (FocusedItemRecId() == item)
        grdView->DataController()->DeleteFocused();
    ActionListUpdate();
}

void TfraOffer::actSetOrigQExecute()
{
    TdtmBDX_Demand *module = Module();
    if (!module || !ViewHasRows())
        return;
    FinishCellEdit();
    const int item = FocusedItemRecId();
    // Works for any item row, not just the bidder's own; a group row gives -1 and is passed over.
    if (item >= 0)
        module->ResetQuantity(item);
    ActionListUpdate();
}

void TfraOffer::actPriceIndexExecute()
{
    TdtmBDX_Demand *module = Module();
    if (!module || !ViewHasRows())
        return;
    FinishCellEdit();
    // No marked items ends the command before the dialog opens. Otherwise the count goes into the
    // caption, so the user sees how many items the index will change.
    const int marks = MarksOrWarn();
    if (marks == 0)
        return;
    double index = 1;
    const int result = JxRunDialog<Tfrm2btnOfferPriceIndex>(
        [&](Tfrm2btnOfferPriceIndex *AForm) {
            AForm->edtPriceIndex->SetValue(1);
            AForm->setWindowTitle(QStringLiteral("Změna ceny - %1 %2").arg(marks).arg(ItemCountWord(marks)));
        },
        [&](Tfrm2btnOfferPriceIndex *AForm) { index = AForm->edtPriceIndex->Value(); });
    // Any result but mrOk leaves the prices as they are.
    if (result != mrOk)
        return;
    // The module gets the ids of all marked items in a single call, with the same index for each.
    EditMarkedRecords([&](const std::vector<int> &ARecIds) { module->ApplyPriceIndex(ARecIds, index); });
    ActionListUpdate();
}

// --- grid events ------------------------------------------------------------------------

int TfraOffer::RecIdOf(int ARecordIndex) const
{
    // Grid events speak of record indexes, while the module is asked by record id. A negative
    // index means no record and gives -1 without asking the controller.
    return ARecordIndex < 0 ? -1 : grdView->DataController()->GetRecordId(ARecordIndex);
}

void TfraOffer::grdViewEditing(TcxCustomGridTableView *, TcxGridColumn *AItem, bool &AAllow)
{
    TdtmBDX_Demand *module = Module();
    if (!module)
        return;
    // The answer is worked out for the focused row, separately for the quantity, the unit price
    // and the order. For other columns AAllow keeps the value it came with.
    const int recId = FocusedItemRecId();
    if (AItem == grdViewQ)
        AAllow = module->CanChangeQuantity(recId);
    else if (AItem == grdViewunitPrice)
        AAllow = module->CanEditPrice(recId);
    else if (AItem == grdViewiteOrder)
        AAllow = module->IsOwnItem(recId); // only the bidder's own items are ordered by him
}

void TfraOffer::grdViewFocusedRecordChanged(TcxCustomGridTableView *, int, int ARecord, bool)
{
    const bool own = Module() && Module()->IsOwnItem(RecIdOf(ARecord));
    // These options belong to the whole column, not to a cell, so they are set anew at each change
    // of row. On an item of the demand the order column can be neither edited nor focused.
    grdViewiteOrder->Options()->SetEditing(own);
    grdViewiteOrder->Options()->SetFocusing(own);
    ScheduleActionListUpdate();
}

void TfraOffer::grdViewDblClick(QObject *)
{
    // A double click takes the same way as the menu command. On a row that is not the bidder's own
    // item no dialog opens, because FocusedOwnItem gives -1.
    PostSenderAction(actEditItem);
}

void TfraOffer::grdViewQStylesGetContentStyle(TcxCustomGridTableView *, int ARecordIndex, TcxGridColumn *,
                                              TcxStyle *&AStyle)
{
    // The style is set only for a changed quantity; otherwise AStyle is left as it came.
    if (ARecordIndex >= 0 && dtmStyle && Module() && Module()->QuantityChanged(RecIdOf(ARecordIndex)))
        AStyle = dtmStyle->styQuantityChanged;
}

void TfraOffer::grdViewunitPriceStylesGetContentStyle(TcxCustomGridTableView *, int ARecordIndex, TcxGridColumn *,
                                                      TcxStyle *&AStyle)
{
    if (!dtmStyle)
        return;
    // The highlight marks prices that can be edited, and a locked price gets no style from here. A
    // call without a record or a module gets the highlight too.
    if (ARecordIndex < 0 || !Module() || Module()->CanEditPrice(RecIdOf(ARecordIndex)))
        AStyle = dtmStyle->cxStyle1_quantity;
    else
        AStyle = nullptr;
}

// --- helpers ------------------------------------------------------------------------------

void TfraOffer::CheckSupplierName()
{
    TdtmBDX_Demand *module = Module();
    // The question comes back after each visit to the supplier card until the name is filled in or
    // the user declines. Someone who agrees but closes the card without a name is asked again.
    for (;;) {
        if (!module->SupplierNameMissing())
            return;
        if (!JxConfirm(QStringLiteral("Upozornění: v nabídce není vyplněn Název uchazeče.\rBez tohoto údaje nemůže "
                                      "být nabídka zadavatelem přijata.\r\rPřejete si doplnit Název nyní?")))
            return;
        actOfferSupplierExecute();
    }
}
