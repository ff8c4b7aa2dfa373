// The offer frame: what modifyType allows, the price index on marked items,
// the bidder's own items and the item dialog, the shortcuts' one owner,
// the demanded quantity, the offer card and the bidder's name on saving.

#include "FrameTestUtil.h"

#include "Sotex.fm2btnItem.h"
#include "Sotex.fm2btnOfferCard.h"
#include "Sotex.fm2btnOfferPriceIndex.h"
#include "Sotex.fm2btnSupplierCard.h"
#include "Sotex.frFirm.h"
#include "Sotex.frOffer.h"
#include "cxEdit.h"
#include "cxGridLayoutView.h"
#include "jxCxActions.h"
#include "jxCxGridDrawCell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTabWidget>

namespace {

// The view's record index of the first item the predicate accepts (fields of
// the offer module read that item).
int FindRecord(const std::function<bool(TdtmBDX_Demand &)> &APredicate)
{
    // Needs a host that has already opened an offer, because the module is the one open in the
    // frame. The predicate gets the module itself, so tests can combine helpers such as Locked and
    // OwnItem.
    TdtmBDX_Demand *m = OpenOfferModule();
    // A negative result means no item matched, which is why callers check for >= 0 before using
    // the index.
    return FindViewRecord(m->qryView, [m, &APredicate] { return APredicate(*m); });
}

// Reads by the view's record index, so the row needn't be the focused one and the module's current
// row plays no part.
Value Cell(TfraOffer *AFrame, int ARecord, TcxGridColumn *AColumn)
{
    return AFrame->grdView->CellValue(ARecord, AColumn);
}

// Just the exact text "T" locks an item; "F" or anything else counts as unlocked.
bool Locked(TdtmBDX_Demand &M)
{
    return M.qryView_priceLock->AsString() == QLatin1String("T");
}

// An item belongs to the bidder when it carries an impItemGUID. newItemTakesGroupAndOrder checks
// that an item added through the dialog gets one, and ownItemsOnly that editing and deleting
// depend on this distinction.
bool OwnItem(TdtmBDX_Demand &M)
{
    return !M.qryView_impItemGUID->IsNull();
}

// Every item gets a price lock "F", except the items numbered in ALocked.
void SetPriceLocks(TdtmBDX_Demand &M, const QList<int> &ALocked)
{
    // Numbers the rows in the table's own order from 0. With {0} the first row gets "T" and the
    // others "F"; with an empty list no item is locked.
    int n = 0;
    UpdateRows(M.tblItem, {}, [&] {
        M.tblItem_priceLock->SetAsString(ALocked.contains(n++) ? QStringLiteral("T") : QStringLiteral("F"));
    });
}

} // namespace

// Each test writes its own offer into its own environment, opens it in a frame host and drives the
// frame through actions, keys and dialogs. The environment is declared before the host, so the
// host is destroyed first, while the environment still exists. Dialog handlers and scripted
// answers are set before the action that needs them, because the action may run the dialog to its
// end before it returns.
class OfferFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TFrameTestEnvironment::InitTestCase(); }

    // Qt Test runs modifyTypeRules once for each row added here, and a failure names the row by
    // its modifyType.
    void modifyTypeRules_data()
    {
        QTest::addColumn<int>("modifyType");
        QTest::addColumn<bool>("canAppend");
        QTest::addColumn<bool>("canChangeQ");
        // The two permissions vary independently: 0 allows both, 2 forbids adding items, 3 forbids
        // changing quantities and 4 forbids both.
        QTest::newRow("0") << 0 << true << true;
        QTest::newRow("2") << 2 << false << true;
        QTest::newRow("3") << 3 << true << false;
        QTest::newRow("4") << 4 << false << false;
    }
    void modifyTypeRules()
    {
        QFETCH(int, modifyType);
        QFETCH(bool, canAppend);
        QFETCH(bool, canChangeQ);
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions(30, 2), [modifyType](TdtmBDX_Demand &M) {
            UpdateRows(M.tblDemand, {}, [&] { M.tblDemand_modifyType->SetAsInteger(modifyType); });
            // Locking the first item gives the same document both a locked and an unlocked row to
            // compare.
            SetPriceLocks(M, {0});
        });
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TfraOffer *f = host.Frame;
        QCOMPARE(f->CanAppend(), canAppend);
        QCOMPARE(f->CanChangeQ(), canChangeQ);
        QCOMPARE(f->actNewItem->isEnabled(), canAppend);

        // Own items are left out because their order may be edited, which would contradict the
        // check of grdViewiteOrder below.
        const int unlocked = FindRecord([](TdtmBDX_Demand &M) { return !Locked(M) && !OwnItem(M); });
        const int locked = FindRecord(Locked);
        QVERIFY(unlocked >= 0 && locked >= 0);
        // CanEditCell takes a column and no record, so its answer concerns the focused item. The
        // focus has to move before each group of checks.
        FocusCell(f->grdView, unlocked);
        QCOMPARE(f->grdView->CanEditCell(f->grdViewQ), canChangeQ);
        // The unit price of an unlocked item stays editable under each tested modifyType; the
        // quantity alone follows canChangeQ.
        QVERIFY(f->grdView->CanEditCell(f->grdViewunitPrice));
        QVERIFY(!f->grdView->CanEditCell(f->grdViewFullDescr)); // read-only like its field
        QVERIFY(!f->grdView->CanEditCell(f->grdViewiteOrder));  // a demanded item keeps its order
        FocusCell(f->grdView, locked);
        QVERIFY(!f->grdView->CanEditCell(f->grdViewQ));
        QVERIFY(!f->grdView->CanEditCell(f->grdViewunitPrice));
        // A lock covers the quantity and the unit price but leaves the bidder's comment open.
        QVERIFY(f->grdView->CanEditCell(f->grdViewcomment2));
    }

    void priceIndexSkipsLockedAndHidden()
    {
        TFrameTestEnvironment env;
        // items 0, 1, 3 priced 100, item 1 locked, item 2 without a price
        const QString file = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions(12, 0), [](TdtmBDX_Demand &M) {
            // This pass and the next one number the rows separately but in the same table order,
            // so the item locked here is the one that later gets the code K1.
            SetPriceLocks(M, {1});
            int n = 0;
            UpdateRows(M.tblItem, {}, [&] {
                if (n == 2)
                    M.tblItem_unitPrice->Clear();
                else
                    M.tblItem_unitPrice->SetAsFloat(100);
                // The counter advances here, after the price was chosen, so price and code share
                // one number: the third row has no price and becomes K2.
                M.tblItem_iteCode->SetAsString(QStringLiteral("K%1").arg(n++));
            });
        });
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TfraOffer *f = host.Frame;
        // Finds items by the codes just written, so the test doesn't depend on how the view orders
        // its records.
        auto byCode = [](const QString &ACode) {
            return FindRecord([ACode](TdtmBDX_Demand &M) { return M.qryView_iteCode->AsString() == ACode; });
        };
        const int priced = byCode("K0"), locked = byCode("K1"), empty = byCode("K2"), hidden = byCode("K3");

        // nothing marked: the warning alone
        f->actPriceIndex->trigger();
        // No dialog handler is registered yet, so this path has to end with the message and must
        // not reach the index dialog.
        QCOMPARE(TMessageScript::Instance().Messages,
                 QStringList{QStringLiteral("Nejsou označeny žádné položky.\r\n\r\nMusíte označit položky, kterých "
                                            "se bude úprava týkat.")});

        // Marked before the filter is set, so K3 carries a mark while it is hidden. K1 and K2 are
        // marked too, to show that a mark alone doesn't give an item a new price.
        f->DrawCell->MarkRecords({priced, locked, empty, hidden}, true);
        TcxGridDataController *dc = f->grdView->DataController();
        QStringList shown;
        for (int i = 0; i < 12; ++i)
            if (i != 3)
                shown << QStringLiteral("K%1").arg(i);
        // The filter lists the values that stay visible, here K0 to K11 without K3.
        dc->SetItemFilterValues(f->grdViewCode, shown);
        QVERIFY(!dc->RecordPassesFilter(hidden));

        QString caption;
        WhenDialogShows<Tfrm2btnOfferPriceIndex>([&caption](Tfrm2btnOfferPriceIndex *ADialog) {
            caption = ADialog->windowTitle();
            // The dialog proposes 1, an index that would leave the prices as they are.
            QCOMPARE(ADialog->edtPriceIndex->Value(), 1.0);
            ADialog->edtPriceIndex->setText(QStringLiteral("1,1"));
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        f->actPriceIndex->trigger();
        // The caption counts the marks, not the items that will change: it says 4 although the
        // locked and the hidden item keep their prices.
        QCOMPARE(caption, QStringLiteral("Změna ceny - 4 položky"));
        // 100 * 1.1 isn't exactly 110 in binary floating point, hence the tolerance. The untouched
        // prices below are compared exactly.
        QVERIFY(qAbs(Cell(f, priced, f->grdViewunitPrice).ToDouble() - 110) < 1e-9);
        QCOMPARE(Cell(f, empty, f->grdViewunitPrice).ToDouble(), 0.0);
        QCOMPARE(Cell(f, locked, f->grdViewunitPrice).ToDouble(), 100.0);
        QCOMPARE(Cell(f, hidden, f->grdViewunitPrice).ToDouble(), 100.0);
        // The hidden item keeps its mark along with its price. The other three lose theirs, the
        // locked one included, so one mark of four remains.
        QVERIFY(f->DrawCell->IsRecordMarked(hidden));
        QCOMPARE(f->DrawCell->MarksCount(), 1);
        QVERIFY(f->DataChanged(false));
    }

    void shortcutsHaveOneOwner()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions(30, 2));
        TFrameHost<TfraOffer> host;
        // Puts the grid's shared actions into the same window as the frame's own. Had two enabled
        // actions there the same shortcut, Qt would report it as ambiguous and trigger neither.
        for (QAction *action : dtmStyle->GridActions())
            host.Host.addAction(action);
        host.Open(file);
        TfraOffer *f = host.Frame;
        // An own item has to be focused, because the edit and delete actions are disabled on an
        // item of the demand.
        const int own = FindRecord(OwnItem);
        QVERIFY(own >= 0);
        FocusCell(f->grdView, own, f->grdViewunitPrice);
        host.Site()->setFocus();
        TAmbiguityWatch watch;

        QStringList titles;
        // Notes which dialog a key opened and cancels it, so the document stays unchanged between
        // the keys.
        auto closeDialog = [&titles](Tfrm2btnOfferItem *ADialog) {
            titles << ADialog->windowTitle();
            QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
        };
        WhenDialogShows<Tfrm2btnOfferItem>(closeDialog);
        TypeKeys(host.Site(), QString(), Qt::Key_Insert);
        // Waits for the title, since the dialog need not have been handled by the time the key
        // press returns.
        QTRY_COMPARE(titles, QStringList{QStringLiteral("Nová položka nabídky")});
        WhenDialogShows<Tfrm2btnOfferItem>(closeDialog);
        TypeKeys(host.Site(), QString(), Qt::Key_F2, Qt::ShiftModifier);
        QTRY_COMPARE(titles.size(), 2);
        QCOMPARE(titles.last(), QStringLiteral("Vlastnosti položky nabídky"));
        TMessageScript::Instance().Answers = {mrNo};
        TypeKeys(host.Site(), QString(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(TMessageScript::Instance().Messages, QStringList{QStringLiteral("Chcete odstranit tuto položku?")});
        // Still two titles: Ctrl+Delete asked its question without opening the item dialog.
        QCOMPARE(titles.size(), 2);
        QCOMPARE(watch.Count, 0);
    }

    void newItemTakesGroupAndOrder()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions(40, 1));
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TfraOffer *f = host.Frame;
        TdtmBDX_Demand *m = OpenOfferModule();
        TcxGridDataController *dc = f->grdView->DataController();
        QCOMPARE(f->grdView->GroupedColumnCount(), 1);

        // the focused item's group holds the orders 3, 7 and 5
        const int first = FindRecord([](TdtmBDX_Demand &) { return true; });
        const int group = dc->GroupOfRecord(first);
        QVERIFY(group >= 0);
        // The highest order stands in the middle on purpose. The proposal must be 7 + 1 = 8;
        // taking the last item's order would give 6. This needs at least two items in the group.
        const int orders[] = {3, 7, 5};
        const int count = dc->ChildCount(group);
        for (int i = 0; i < count; ++i) {
            const int record = dc->ChildRecordIndex(group, i);
            FocusCell(f->grdView, record);
            // Edit works on the module's current row, which FocusCell has just moved to this
            // record.
            m->qryView->Edit();
            m->qryView_iteOrder->SetAsInteger(orders[i % 3]);
            m->qryView->Post();
        }
        // The new item takes its group from the focused item, so the expected group value is read
        // from that same row.
        FocusCell(f->grdView, dc->ChildRecordIndex(group, 0));
        const QString groupValue = m->qryView->FieldByName(QStringLiteral("HSC_1"))->AsString();
        const int records = dc->RecordCount();

        // empty required fields: one warning each, the dialog stays open
        int proposed = 0;
        QStringList labels;
        WhenDialogShows<Tfrm2btnOfferItem>([&](Tfrm2btnOfferItem *ADialog) {
            proposed = ADialog->tblOfferItem->FieldByName(QStringLiteral("iteOrder"))->AsInteger();
            for (TDAField *field : ADialog->tblOfferItem->Fields())
                labels << field->DisplayLabel();
            // The first OK meets empty required fields, so the dialog must still be visible on the
            // next line; the second OK, after they are filled in, closes it.
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
            QVERIFY(ADialog->isVisible());
            TcxGridDBLayoutView *lay = ADialog->layOfferItem;
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("iteCode")), Value(QStringLiteral("V-1")));
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("Descr")), Value(QStringLiteral("Vlastní práce")));
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("iteUnit")), Value(QStringLiteral("h")));
            // Order and unit price are left alone: the order keeps its proposal, and no warning is
            // expected for the missing price.
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("Q")), Value(2.0));
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("Comment")), Value(QStringLiteral("pozn.")));
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        f->actNewItem->trigger();
        QCOMPARE(proposed, 8);
        QCOMPARE(labels, (QStringList{"Kód", "Popis", "Pořadí", "MJ", "Výměra", "J.cena", "J.hmotnost", "J.suť",
                                      "Sazba DPH", "Komentář"}));
        // Exactly three warnings: the order had a proposed value, and the second OK added none.
        QCOMPARE(TMessageScript::Instance().Messages,
                 (QStringList{"Hodnota údaje \"Kód\" musí být zadána", "Hodnota údaje \"Popis\" musí být zadána",
                              "Hodnota údaje \"MJ\" musí být zadána"}));
        QCOMPARE(dc->RecordCount(), records + 1);
        const int added = FindRecord([](TdtmBDX_Demand &M) { return M.qryView_iteCode->AsString() == "V-1"; });
        QVERIFY(added >= 0);
        QCOMPARE(Cell(f, added, f->grdViewiteOrder).ToInt64(), qint64(8));
        QCOMPARE(Cell(f, added, f->grdViewcomment2).ToString(), QStringLiteral("pozn."));
        QVERIFY(!Cell(f, added, f->grdViewimpItemGUID).IsEmptyOrNull());
        // The group was never typed into the dialog, so it can only have come from the item
        // focused at the start.
        QCOMPARE(f->grdView->CellValue(added, f->grdView->ColumnByName(QStringLiteral("grdViewHSC_1"))).ToString(),
                 groupValue);

        // ungrouped: the order proposed is 1
        f->grdView->ClearGrouping();
        WhenDialogShows<Tfrm2btnOfferItem>([&](Tfrm2btnOfferItem *ADialog) {
            proposed = ADialog->tblOfferItem->FieldByName(QStringLiteral("iteOrder"))->AsInteger();
            QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
        });
        f->actNewItem->trigger();
        QCOMPARE(proposed, 1);
        // Cancel added nothing, so the count still includes just the one item added before.
        QCOMPARE(dc->RecordCount(), records + 1);

        // the new item is saved
        TMessageScript::Instance().Answers = {mrNo};
        // The scripted No lets saving go on without the supplier card, should the question about
        // the missing bidder's name come up.
        f->DoSaveChanges(false);
        // Reads the file with a separate tool, so the check doesn't rest on what the frame holds
        // in memory.
        QVERIFY(RunBdkTool({QStringLiteral("view"), file}).contains(QStringLiteral("Vlastní práce")));
    }

    void ownItemsOnly()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions(30, 2));
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TfraOffer *f = host.Frame;
        TcxGridDataController *dc = f->grdView->DataController();
        const int demanded = FindRecord([](TdtmBDX_Demand &M) { return !OwnItem(M); });
        const int own = FindRecord(OwnItem);

        // an item of the demand: no editing, no deleting, a double click does nothing
        FocusCell(f->grdView, demanded);
        QVERIFY(!f->actEditItem->isEnabled());
        QVERIFY(!f->actDeleteItem->isEnabled());
        QVERIFY(!f->grdViewiteOrder->Options()->Editing());
        bool opened = false;
        // Catches a dialog that must not appear. If one did, the handler would record it and close
        // it, and the test would fail instead of waiting for input.
        QTimer *watch = WhenDialogShows<Tfrm2btnOfferItem>([&opened](Tfrm2btnOfferItem *ADialog) {
            opened = true;
            QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
        });
        f->grdView->DoDblClick();
        // A short wait gives a dialog opened with a delay the chance to show up before the flag is
        // read.
        QTest::qWait(50);
        QVERIFY(!opened);
        // This handler never fired. Left alive, it could catch the next item dialog and cancel it
        // before the OK below.
        delete watch;

        // an own item: a double click opens its properties; OK writes them
        FocusCell(f->grdView, own);
        QVERIFY(f->actEditItem->isEnabled());
        QVERIFY(f->grdViewiteOrder->Options()->Editing());
        const QString code = Cell(f, own, f->grdViewCode).ToString();
        QString shownCode;
        WhenDialogShows<Tfrm2btnOfferItem>([&](Tfrm2btnOfferItem *ADialog) {
            opened = true;
            QCOMPARE(ADialog->windowTitle(), QStringLiteral("Vlastnosti položky nabídky"));
            TcxGridDBLayoutView *lay = ADialog->layOfferItem;
            shownCode = lay->ItemValue(lay->ItemByFieldName(QStringLiteral("iteCode"))).ToString();
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("Descr")), Value(QStringLiteral("Upraveno")));
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        f->grdView->DoDblClick();
        QTRY_VERIFY(opened);
        QCOMPARE(shownCode, code);
        QTRY_COMPARE(Cell(f, own, f->grdViewDescr).ToString(), QStringLiteral("Upraveno"));

        // deleting asks; No keeps it, Yes removes it
        const int records = dc->RecordCount();
        // The answers are used in order: the first delete gets No and keeps all the records, the
        // second gets Yes and leaves one fewer.
        TMessageScript::Instance().Answers = {mrNo, mrYes};
        f->actDeleteItem->trigger();
        QCOMPARE(dc->RecordCount(), records);
        f->actDeleteItem->trigger();
        QCOMPARE(dc->RecordCount(), records - 1);
        QVERIFY(f->DataChanged(false));
    }

    void demandedQuantityAndStyles()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions(30, 2), [](TdtmBDX_Demand &M) {
            SetPriceLocks(M, {0});
        });
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TfraOffer *f = host.Frame;
        TdtmBDX_Demand *m = OpenOfferModule();
        // Starts from an item whose quantity still equals the demanded one, so the action must be
        // disabled and the style unset.
        const int record = FindRecord([](TdtmBDX_Demand &M) {
            return !Locked(M) && !M.qryView_qOrig->IsNull() && M.qryView_q->AsVariant() == M.qryView_qOrig->AsVariant();
        });
        QVERIFY(record >= 0);
        FocusCell(f->grdView, record);
        QVERIFY(!f->actSetOrigQ->isEnabled());
        TcxStyle *style = nullptr;
        f->grdViewQStylesGetContentStyle(f->grdView, record, f->grdViewQ, style);
        QCOMPARE(style, static_cast<TcxStyle *>(nullptr));

        m->qryView->Edit();
        // Adding 5 makes the quantity differ whatever value the generated item has.
        m->qryView_q->SetAsFloat(m->qryView_qOrig->AsFloat() + 5);
        m->qryView->Post();
        QTRY_VERIFY(f->actSetOrigQ->isEnabled());
        f->grdViewQStylesGetContentStyle(f->grdView, record, f->grdViewQ, style);
        QCOMPARE(style, dtmStyle->styQuantityChanged);

        f->actSetOrigQ->trigger();
        QCOMPARE(Cell(f, record, f->grdViewQ).ToDouble(), Cell(f, record, f->grdViewQOrig).ToDouble());
        QTRY_VERIFY(!f->actSetOrigQ->isEnabled());

        // the unit price shows as editable except where it is locked
        style = nullptr;
        f->grdViewunitPriceStylesGetContentStyle(f->grdView, record, f->grdViewunitPrice, style);
        QCOMPARE(style, dtmStyle->cxStyle1_quantity);
        // style still holds the editable style from the call above, so it becomes null here only
        // if the handler clears it for a locked item.
        f->grdViewunitPriceStylesGetContentStyle(f->grdView, FindRecord(Locked), f->grdViewunitPrice, style);
        QCOMPARE(style, static_cast<TcxStyle *>(nullptr));
    }

    void typedNumbers()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions(30, 2), [](TdtmBDX_Demand &M) {
            SetPriceLocks(M, {});
        });
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TfraOffer *f = host.Frame;
        // A quantity is needed because the total price is checked as quantity times 12.5.
        const int record = FindRecord([](TdtmBDX_Demand &M) { return !M.qryView_q->IsNull(); });
        FocusCell(f->grdView, record, f->grdViewunitPrice);
        TypeKeys(host.Site(), QStringLiteral("12,5"), Qt::Key_Return);
        QCOMPARE(Cell(f, record, f->grdViewunitPrice).ToDouble(), 12.5);
        QVERIFY(qAbs(Cell(f, record, f->grdViewPrice).ToDouble() - Cell(f, record, f->grdViewQ).ToDouble() * 12.5) <
                1e-9);

        // text that is no number is refused and the cell keeps its value
        FocusCell(f->grdView, record, f->grdViewunitPrice);
        TypeKeys(host.Site(), QStringLiteral("abc"), Qt::Key_Return);
        // Refused text can leave the editor open, so it is closed before the stored value is
        // compared.
        if (f->grdView->IsEditorActive())
            f->grdView->HideEditor(false);
        QCOMPARE(Cell(f, record, f->grdViewunitPrice).ToDouble(), 12.5);
    }

    void bidderNameOnSave()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions(30, 2));
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TfraOffer *f = host.Frame;
        const QString question = QStringLiteral("Upozornění: v nabídce není vyplněn Název uchazeče.\rBez tohoto údaje "
                                                "nemůže být nabídka zadavatelem přijata.\r\rPřejete si doplnit Název "
                                                "nyní?");
        TdtmBDX_Demand *m = OpenOfferModule();
        const int record = FindRecord([](TdtmBDX_Demand &M) { return !Locked(M); });
        FocusCell(f->grdView, record);
        m->qryView->Edit();
        m->qryView_unitPrice->SetAsFloat(42);
        m->qryView->Post();

        // Yes opens the card; Storno there asks again; Yes and a name end the questions
        int cards = 0;
        // A std::function, because the handler registers itself again for the second card and a
        // lambda held in an auto variable couldn't refer to itself.
        std::function<void(Tfrm2btnSupplierCard *)> card = [&](Tfrm2btnSupplierCard *ACard) {
            ++cards;
            if (cards == 1) {
                QTest::mouseClick(ACard->btnCancel, Qt::LeftButton);
                // Registered after Storno was clicked, so that it waits for the second card and
                // not for the one being closed.
                WhenDialogShows<Tfrm2btnSupplierCard>(card);
                return;
            }
            TcxGridDBLayoutView *lay = ACard->fraSupplier->layFirm;
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("descr")), Value(QStringLiteral("Uchazeč a.s.")));
            QTest::mouseClick(ACard->btnOK, Qt::LeftButton);
        };
        WhenDialogShows<Tfrm2btnSupplierCard>(card);
        TMessageScript::Instance().Answers = {mrYes, mrYes};
        // One call runs the whole exchange: question, Yes, card cancelled, question, Yes, card
        // confirmed with a name, file saved.
        f->DoSaveChanges(true);
        QCOMPARE(cards, 2);
        QCOMPARE(TMessageScript::Instance().Messages,
                 (QStringList{question, question, QStringLiteral("Soubor \"%1\" byl uložen.").arg(file)}));
        QVERIFY(RunBdkTool({QStringLiteral("dump"), file}).contains(QStringLiteral("\"Uchazeč a.s.\"")));
    }

    void offerCard()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions(30, 2));
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TfraOffer *f = host.Frame;
        TdtmBDX_Demand *m = OpenOfferModule();
        QVERIFY(m->tblDemand->FindField(QStringLiteral("number")));
        const QString number = m->tblDemand_number->AsString();

        // Storno writes nothing back
        WhenDialogShows<Tfrm2btnOfferCard>([&](Tfrm2btnOfferCard *ACard) {
            QCOMPARE(ACard->windowTitle(), QStringLiteral("Karta nabídky"));
            QCOMPARE(ACard->pgeCard->currentWidget(), ACard->tabDemand);
            QCOMPARE(ACard->tblDemandInfo->FieldByName(QStringLiteral("number"))->AsString(), number);
            QVERIFY(ACard->fraInvestor->tblFirm->Active());
            // Reads as "if the name must be filled in, it is": an empty investor name passes only
            // where CheckFilledDescr is off.
            QVERIFY(!ACard->fraInvestor->CheckFilledDescr() ||
                    !ACard->fraInvestor->tblFirm->FieldByName(QStringLiteral("descr"))->AsString().isEmpty());
            TcxGridDBLayoutView *lay = ACard->layComment;
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("supComment")), Value(QStringLiteral("Nic")));
            QTest::mouseClick(ACard->btnCancel, Qt::LeftButton);
        });
        f->actOfferCard->trigger();
        // The comment typed before Storno must have stayed in the card's own data, leaving the
        // document unchanged.
        QVERIFY(!f->DataChanged(false));

        // OK takes the bidder's comment into the document
        WhenDialogShows<Tfrm2btnOfferCard>([](Tfrm2btnOfferCard *ACard) {
            TcxGridDBLayoutView *lay = ACard->layComment;
            // The demand's comment is shown but can't be edited; the bidder writes into supComment
            // alone.
            QVERIFY(!lay->ItemByFieldName(QStringLiteral("dmdComment"))->CanEdit());
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("supComment")), Value(QStringLiteral("Platí 90 dní.")));
            QTest::mouseClick(ACard->btnOK, Qt::LeftButton);
        });
        f->actOfferCard->trigger();
        QVERIFY(f->DataChanged(false));
        // The card's supComment ends up in the tblProFirm row with role "D". Locate makes that row
        // current, so the field read next belongs to it.
        QVERIFY(m->tblProFirm->Locate(QStringLiteral("role"), Value(QStringLiteral("D"))));
        QCOMPARE(m->tblProFirm_comment->AsString(), QStringLiteral("Platí 90 dní."));
    }
};

// The class with Q_OBJECT is declared in this source and not in a header, so the generated moc
// code has to be included after it.
QTEST_MAIN(OfferFrame)
#include "OfferFrameTest.moc"
