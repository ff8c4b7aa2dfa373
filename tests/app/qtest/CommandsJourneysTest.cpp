// The commands of the frames and their dialogs, used through the real main
// window (started as main() starts it) with clicks and keys: a command on
// "the focused item" waits for an item row and acts on that item alone; a
// dialog takes the keyboard in its first field; the column chooser stays
// open while the user ticks columns.

#include "JourneyTestUtil.h"

#include "Sotex.fm2btnPumperCard.h"
#include "Sotex.fm2btnSupplierCard.h"
#include "Sotex.frFirm.h"

#include <QRadioButton>

namespace {

// The first group row, from the top, whose text (as the frame writes it) is
// AText, shown with the groups above it opened; -1 when there is none.
int ShowGroupRow(TfraBase *AFrame, const QString &AText)
{
    TcxGridDataController *dc = AFrame->grdView->DataController();
    const std::vector<TcxGridColumn *> grouped = AFrame->grdView->GroupedColumns();
    for (int g = 0; g < dc->GroupCount(); ++g) {
        const TcxDataGroupInfo &info = dc->Group(g);
        QString text = info.DisplayText;
        AFrame->DrawCellGetGroupText(nullptr, AFrame->grdView, info.GroupValue, grouped[size_t(info.Level)], text);
        if (text != AText)
            continue;
        for (int p = info.Parent; p >= 0; p = dc->Group(p).Parent)
            if (!dc->GetExpanded(p))
                dc->ChangeExpanding(p, true, false);
        Settle();
        return dc->RowIndexOfGroup(g);
    }
    return -1;
}

// A point of a shown row in the grid's viewport, scrolled to: on its row
// indicator, or under the description column (a group row's caption there).
QPoint RowPoint(TfraBase *AFrame, int ARow, bool AIndicator)
{
    TcxGridSite *site = Site(AFrame);
    site->horizontalScrollBar()->setValue(0);
    site->MakeRowVisible(ARow);
    Settle();
    const int y = site->RowBounds(ARow).center().y();
    if (!AIndicator) {
        const QPoint p = CellCentre(AFrame, ARow, AFrame->grdViewDescr);
        const TcxGridHitTest h = site->HitTest(p);
        return h.RowIndex == ARow && (h.Kind == TcxGridHitTest::htGroupRow || h.Kind == TcxGridHitTest::htDataCell)
                   ? p
                   : QPoint(-1, -1);
    }
    for (int x = 0; x < site->viewport()->width(); ++x) {
        const TcxGridHitTest h = site->HitTest(QPoint(x, y));
        if (h.RowIndex == ARow && h.Kind == TcxGridHitTest::htRowIndicator)
            return QPoint(x + 2, y);
    }
    return QPoint(-1, -1);
}

void ClickRow(TfraBase *AFrame, int ARow, bool AIndicator = false)
{
    const QPoint p = RowPoint(AFrame, ARow, AIndicator);
    QVERIFY(p.x() >= 0);
    QTest::mouseClick(Site(AFrame)->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    Settle();
}

// A double click as the mouse makes it: press, release, the double click,
// release.
void DoubleClickRow(TfraBase *AFrame, int ARow, bool AIndicator = false)
{
    const QPoint p = RowPoint(AFrame, ARow, AIndicator);
    QVERIFY(p.x() >= 0);
    QWidget *viewport = Site(AFrame)->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, p);
    Settle();
}

// A double click on an item's description: its groups open, its row shows.
void DoubleClickItem(TfraBase *AFrame, int ARecord)
{
    TcxGridDataController *dc = AFrame->grdView->DataController();
    dc->MakeRecordVisible(ARecord);
    Settle();
    DoubleClickRow(AFrame, dc->RowIndexOfRecord(ARecord));
}

bool GroupRowFocused(TfraBase *AFrame)
{
    const TcxGridDataController *dc = AFrame->grdView->DataController();
    return dc->FocusedRowIndex() >= 0 && dc->GetRowInfo(dc->FocusedRowIndex()).IsGroup;
}

// The shortcut typed into the grid, as the user presses it there.
void PressInGrid(TfraBase *AFrame, Qt::Key AKey, Qt::KeyboardModifiers AModifiers)
{
    TypeKeys(Site(AFrame), QString(), AKey, AModifiers);
    Settle();
}

// The ribbon buttons of that tab that are enabled, of those named.
QStringList EnabledButtons(const QString &ATab, const QStringList &ANames)
{
    ClickRibbonTab(ATab);
    QStringList on;
    for (const QString &name : ANames)
        if (QToolButton *button = RibbonButton(name); button && button->isEnabled())
            on << name;
    return on;
}

// Counts the dialogs of class T that show until the watch ends, each closed
// with Storno; the codes their item fields held.
template <class T>
struct TDialogWatch {
    int Shown = 0;
    QStringList Codes;
    QPointer<QTimer> Timer;
    void Start()
    {
        Timer = WhenDialogShows<T>([this](T *ADialog) {
            ++Shown;
            if constexpr (std::is_same_v<T, Tfrm2btnOfferItem>)
                Codes << ADialog->tblOfferItem->FieldByName(QStringLiteral("iteCode"))->AsString();
            QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
            Start(); // and the next one
        });
    }
    ~TDialogWatch() { delete Timer.data(); }
};

// The view's record of the item with that code, -1 when none.
int RecordOfCode(TdtmBDX *AModule, const QString &ACode)
{
    const TDAField *code = AModule->qryView->FindField(QStringLiteral("iteCode"));
    return FindViewRecord(AModule->qryView, [code, &ACode] { return code->AsString() == ACode; });
}

Value ViewValue(TdtmBDX *AModule, int ARecord, const QString &AField)
{
    TDARowReadGuard row(*AModule->qryView, ARecord);
    return AModule->qryView->FieldByName(AField)->AsVariant();
}

// What a dialog shows the user when it opens: its title, the text of the
// field the keyboard is in, and what is wrong with where it is (empty when
// it is the first field with its text all selected).
struct TDialogStart {
    QString Dialog;
    QString Text;
    QString Fault;
};

QString FieldText(QWidget *AField, bool ASelected)
{
    if (auto *line = qobject_cast<QLineEdit *>(AField))
        return ASelected ? line->selectedText() : line->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(AField))
        return ASelected ? memo->textCursor().selectedText() : memo->toPlainText();
    return QString();
}

QString WidgetName(QWidget *AWidget)
{
    if (!AWidget)
        return QStringLiteral("nothing");
    return QStringLiteral("%1 (%2)").arg(AWidget->objectName(), QString::fromLatin1(AWidget->metaObject()->className()));
}

// Reads where the keyboard is once the dialog is the active window, then
// closes it with Storno.
template <class T>
void WatchDialogStart(TDialogStart &AStart, const std::function<QWidget *(T *)> &AFirstField)
{
    WhenDialogShows<T>([&AStart, AFirstField](T *ADialog) {
        ADialog->activateWindow();
        QApplication::setActiveWindow(ADialog);
        (void)QTest::qWaitForWindowActive(ADialog);
        Settle();
        AStart.Dialog = ADialog->windowTitle();
        QWidget *expected = AFirstField(ADialog);
        QWidget *focused = QApplication::focusWidget();
        AStart.Text = FieldText(focused, false);
        if (!expected)
            AStart.Fault = QStringLiteral("no first field found");
        else if (focused != expected)
            AStart.Fault = QStringLiteral("the keyboard is in %1, not in %2").arg(WidgetName(focused), WidgetName(expected));
        else if (FieldText(focused, true) != AStart.Text)
            AStart.Fault = QStringLiteral("\"%1\" selected of \"%2\"").arg(FieldText(focused, true), AStart.Text);
        QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
    });
}

QWidget *LayoutEditor(TcxGridDBLayoutView *AView, const char *AField)
{
    return AView->ItemEditor(AView->ItemByFieldName(QString::fromLatin1(AField)));
}

// The grid's quick customization (the column chooser) opened with a click
// on its button; AInspect runs while it shows; Esc closes it if it is still
// open afterwards. False when it never showed.
bool WithColumnChooser(TfraBase *AFrame, const std::function<void(QMenu *)> &AInspect)
{
    TcxGridSite *site = Site(AFrame);
    site->horizontalScrollBar()->setValue(0);
    site->SetTopRowIndex(0);
    Settle();
    // its button: the corner above the row indicators, beside the headers
    QPoint button(-1, -1);
    for (int y = 0; y < site->viewport()->height() && button.y() < 0; ++y)
        if (const TcxGridHitTest h = site->HitTest(QPoint(4, y)); h.Kind == TcxGridHitTest::htHeader && !h.Column)
            button = QPoint(4, y + 4);
    if (button.y() < 0)
        return false;
    bool seen = false;
    auto *watch = new QTimer(qApp);
    watch->setInterval(10);
    QObject::connect(watch, &QTimer::timeout, [watch, &seen, site, AInspect] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || menu->parent() != site)
            return;
        watch->stop();
        watch->deleteLater();
        seen = true;
        AInspect(menu);
        if (QApplication::activePopupWidget() == menu)
            QTest::keyClick(menu, Qt::Key_Escape);
    });
    watch->start();
    QTest::mouseClick(site->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    (void)QTest::qWaitFor([&seen] { return seen; }, 120000);
    Settle();
    return seen;
}

// Clicks the chooser's item of that caption; false when there is none.
bool ClickChooserItem(QMenu *AMenu, const QString &ACaption)
{
    for (QAction *a : AMenu->actions())
        if (a->text() == ACaption && a->isCheckable()) {
            QTest::mouseClick(AMenu, Qt::LeftButton, Qt::NoModifier, AMenu->actionGeometry(a).center());
            QApplication::processEvents();
            return true;
        }
    return false;
}

QString ColumnCaption(TcxGridColumn *AColumn)
{
    return AColumn->Caption().isEmpty() ? AColumn->objectName() : AColumn->Caption();
}

} // namespace

class CommandsJourneys : public TJourneys {
    Q_OBJECT

private slots:
    // A group row focused in the offer leaves the item commands nothing to
    // act on: their buttons are off, their keys and a double click do
    // nothing, and the item the view's cursor last stood on stays as it is.
    // An item row focused: they act on that item.
    void offerItemCommandsWaitForAnItemRow()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("skupina.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        TdtmBDX_Demand *m = f->Module();
        const QStringList itemButtons = {QStringLiteral("btnOfferSetOrigQ"), QStringLiteral("btnOfferEditItem"),
                                         QStringLiteral("btnOfferDeleteItem")};
        const int excavation = RecordOfCode(m, QStringLiteral("113960"));
        QVERIFY(excavation >= 0);
        QCOMPARE(ViewValue(m, excavation, QStringLiteral("q")).ToDouble(), 12.0);
        const int items = m->qryView->RecordCount();
        TDialogWatch<Tfrm2btnOfferItem> dialogs;
        dialogs.Start();

        // the group row: nothing to return, edit or delete; the buttons
        // follow the click at once
        const int group = ShowGroupRow(f, QStringLiteral("003: Svislé konstrukce"));
        QVERIFY(group >= 0);
        ClickCell(f, excavation, f->grdViewDescr);
        QVERIFY(RibbonButton(QStringLiteral("btnOfferSetOrigQ"))->isEnabled());
        const QPoint groupPoint = RowPoint(f, group, false);
        QVERIFY(groupPoint.x() >= 0);
        QTest::mouseClick(Site(f)->viewport(), Qt::LeftButton, Qt::NoModifier, groupPoint);
        QVERIFY(GroupRowFocused(f));
        QVERIFY(!RibbonButton(QStringLiteral("btnOfferSetOrigQ"))->isEnabled());
        Settle();
        QCOMPARE(EnabledButtons(QStringLiteral("Nabídka"), itemButtons), QStringList());
        QVERIFY(!ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferSetOrigQ")));
        PressInGrid(f, Qt::Key_F2, Qt::ShiftModifier);
        PressInGrid(f, Qt::Key_Delete, Qt::ControlModifier);
        DoubleClickRow(f, group, true);
        QVERIFY(GroupRowFocused(f));
        QCOMPARE(ViewValue(m, excavation, QStringLiteral("q")).ToDouble(), 12.0);
        QCOMPARE(m->qryView->RecordCount(), items);
        QCOMPARE(TMessageScript::Instance().Messages, QStringList());
        QCOMPARE(dialogs.Shown, 0);

        // the item's row: its quantity goes back to the demanded one
        ClickCell(f, excavation, f->grdViewDescr);
        QCOMPARE(EnabledButtons(QStringLiteral("Nabídka"), itemButtons), QStringList{QStringLiteral("btnOfferSetOrigQ")});
        QVERIFY(ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferSetOrigQ")));
        QCOMPARE(ViewValue(m, excavation, QStringLiteral("q")).ToDouble(), 10.0);
        QCOMPARE(ViewValue(m, excavation, QStringLiteral("Price")).ToDouble(), 1855.0);

        // the bidder's own item: edited and deleted only while its row is focused
        const int own = RecordOfCode(m, QStringLiteral("114441"));
        QVERIFY(own >= 0);
        ClickCell(f, own, f->grdViewDescr);
        QCOMPARE(EnabledButtons(QStringLiteral("Nabídka"), itemButtons),
                 (QStringList{QStringLiteral("btnOfferEditItem"), QStringLiteral("btnOfferDeleteItem")}));
        QVERIFY(f->grdViewiteOrder->Options()->Editing());
        const int ownGroup = f->grdView->DataController()->RowIndexOfGroup(
            f->grdView->DataController()->GroupOfRecord(own));
        QVERIFY(ownGroup >= 0);
        ClickRow(f, ownGroup);
        QVERIFY(GroupRowFocused(f));
        QCOMPARE(EnabledButtons(QStringLiteral("Nabídka"), itemButtons), QStringList());
        QVERIFY(!f->grdViewiteOrder->Options()->Editing());
        bool allowed = true;
        f->grdViewEditing(f->grdView, f->grdViewiteOrder, allowed);
        QVERIFY(!allowed);
        PressInGrid(f, Qt::Key_F2, Qt::ShiftModifier);
        PressInGrid(f, Qt::Key_Delete, Qt::ControlModifier);
        DoubleClickRow(f, ownGroup, true);
        QCOMPARE(dialogs.Shown, 0);
        QCOMPARE(TMessageScript::Instance().Messages, QStringList());
        QCOMPARE(m->qryView->RecordCount(), items);

        // a double click on the item itself shows that item
        DoubleClickItem(f, own);
        QTRY_COMPARE(dialogs.Shown, 1);
        QCOMPARE(dialogs.Codes, QStringList{QStringLiteral("114441")});
        // so do its keys
        PressInGrid(f, Qt::Key_F2, Qt::ShiftModifier);
        QTRY_COMPARE(dialogs.Shown, 2);
        QCOMPARE(dialogs.Codes.last(), QStringLiteral("114441"));
        // and the delete key deletes that item, after the question
        TMessageScript::Instance().Answers = {mrYes};
        PressInGrid(f, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(TMessageScript::Instance().Messages, QStringList{QStringLiteral("Chcete odstranit tuto položku?")});
        QCOMPARE(m->qryView->RecordCount(), items - 1);
        QCOMPARE(RecordOfCode(m, QStringLiteral("114441")), -1);
        QVERIFY(RecordOfCode(m, QStringLiteral("113960")) >= 0);
    }

    // A new item with a group row focused goes into that group, with the
    // order after the greatest of the group's items, whatever item the
    // view's cursor stood on before.
    void newItemGoesIntoTheFocusedGroup()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("nova.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        TdtmBDX_Demand *m = f->Module();
        // the cursor on an item of another group ("001"), then the group row
        ClickCell(f, RecordOfCode(m, QStringLiteral("113960")), f->grdViewDescr);
        const int group = ShowGroupRow(f, QStringLiteral("003: Svislé konstrukce"));
        QVERIFY(group >= 0);
        ClickRow(f, group);
        QVERIFY(GroupRowFocused(f));

        int proposed = -1;
        WhenDialogShows<Tfrm2btnOfferItem>([&proposed](Tfrm2btnOfferItem *ADialog) {
            TJxDAMemDataTable *t = ADialog->tblOfferItem;
            proposed = t->FieldByName(QStringLiteral("iteOrder"))->AsInteger();
            t->Edit();
            t->FieldByName(QStringLiteral("iteCode"))->SetAsString(QStringLiteral("N-1"));
            t->FieldByName(QStringLiteral("descr"))->SetAsString(QStringLiteral("Nová stěna"));
            t->FieldByName(QStringLiteral("iteUnit"))->SetAsString(QStringLiteral("m2"));
            t->Post();
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferNewItem")));
        QTRY_VERIFY(RecordOfCode(m, QStringLiteral("N-1")) >= 0);
        // the group's items are ordered 5 and 6
        QCOMPARE(proposed, 7);
        const int added = RecordOfCode(m, QStringLiteral("N-1"));
        QCOMPARE(ViewValue(m, added, QStringLiteral("HSC_3")).ToString(), QStringLiteral("SO 01"));
        QCOMPARE(ViewValue(m, added, QStringLiteral("HSC_1")).ToString(), QStringLiteral("003"));
        QCOMPARE(ViewValue(m, added, QStringLiteral("iteOrder")).ToInt64(), qint64(7));
    }

    // The drawdown's item properties (a double click) show the item of the
    // row clicked; on a group row they do not show.
    void drawdownItemDialogOnAnItemRowOnly()
    {
        const QString drawdown = CopySample(*FEnv, QStringLiteral("pump.bdk"), QStringLiteral("skupina.bdk"));
        Start(drawdown);
        TfraPumper *p = frmAdmin->fraPumper;
        TdtmBDX_Pump *m = p->Module();
        TcxGridDataController *dc = p->grdView->DataController();
        QVERIFY(m->qryView->RecordCount() >= 2);
        const QString first = ViewValue(m, 0, QStringLiteral("iteCode")).ToString();
        const QString last = ViewValue(m, m->qryView->RecordCount() - 1, QStringLiteral("iteCode")).ToString();
        QVERIFY(first != last);
        TDialogWatch<Tfrm2btnOfferItem> dialogs;
        dialogs.Start();

        // the first item's row, then a group row of another item
        ClickCell(p, 0, p->grdViewDescr);
        const int lastRecord = m->qryView->RecordCount() - 1;
        dc->MakeRecordVisible(lastRecord);
        Settle();
        const int group = dc->RowIndexOfGroup(dc->GroupOfRecord(lastRecord));
        QVERIFY(group >= 0);
        ClickRow(p, group);
        QVERIFY(GroupRowFocused(p));
        DoubleClickRow(p, group, true);
        QVERIFY(GroupRowFocused(p));
        QCOMPARE(dialogs.Shown, 0);

        // the last item's row
        DoubleClickItem(p, lastRecord);
        QTRY_COMPARE(dialogs.Shown, 1);
        QCOMPARE(dialogs.Codes, QStringList{last});
    }

    // Each dialog, opened as the user opens it, has the keyboard in its
    // first field with that field's text selected.
    void dialogsStartInTheirFirstField()
    {
        QStringList faults;
        TDialogStart start;
        // AText: the text the first field starts with, when known
        const auto check = [&](const QString &AText = QString()) {
            if (start.Dialog.isEmpty())
                faults << QStringLiteral("a dialog did not show");
            else if (!start.Fault.isEmpty())
                faults << start.Dialog + QStringLiteral(": ") + start.Fault;
            else if (!AText.isEmpty() && start.Text != AText)
                faults << start.Dialog + QStringLiteral(": the keyboard's field holds \"%1\"").arg(start.Text);
            start = TDialogStart();
        };

        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("dialogy.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        TdtmBDX_Demand *m = f->Module();
        const QString tab = QStringLiteral("Nabídka");

        WatchDialogStart<Tfrm2btnOfferCard>(
            start, [](Tfrm2btnOfferCard *D) { return LayoutEditor(D->layDemand, "number"); });
        QVERIFY(ClickRibbonButton(tab, QStringLiteral("btnOfferOfferCard")));
        QTRY_VERIFY(!start.Dialog.isEmpty());
        check();

        WatchDialogStart<Tfrm2btnSupplierCard>(
            start, [](Tfrm2btnSupplierCard *D) { return LayoutEditor(D->fraSupplier->layFirm, "descr"); });
        QVERIFY(ClickRibbonButton(tab, QStringLiteral("btnOfferOfferSupplier")));
        QTRY_VERIFY(!start.Dialog.isEmpty());
        check();

        // a new item, proposed in the focused item's group
        ClickCell(f, RecordOfCode(m, QStringLiteral("113960")), f->grdViewDescr);
        WatchDialogStart<Tfrm2btnOfferItem>(
            start, [](Tfrm2btnOfferItem *D) { return LayoutEditor(D->layOfferItem, "iteCode"); });
        QVERIFY(ClickRibbonButton(tab, QStringLiteral("btnOfferNewItem")));
        QTRY_VERIFY(!start.Dialog.isEmpty());
        check();

        // the bidder's own item's properties: its code selected
        ClickCell(f, RecordOfCode(m, QStringLiteral("114441")), f->grdViewDescr);
        WatchDialogStart<Tfrm2btnOfferItem>(
            start, [](Tfrm2btnOfferItem *D) { return LayoutEditor(D->layOfferItem, "iteCode"); });
        QVERIFY(ClickRibbonButton(tab, QStringLiteral("btnOfferEditItem")));
        QTRY_VERIFY(!start.Dialog.isEmpty());
        check(QStringLiteral("114441"));

        // the price index of a marked item: its proposed 1 selected
        ClickCell(f, RecordOfCode(m, QStringLiteral("113960")), f->grdViewMark);
        QCOMPARE(f->DrawCell->MarksCount(), 1);
        WatchDialogStart<Tfrm2btnOfferPriceIndex>(start, [](Tfrm2btnOfferPriceIndex *D) { return D->edtPriceIndex; });
        QVERIFY(ClickRibbonButton(tab, QStringLiteral("btnOfferPriceIndex")));
        QTRY_VERIFY(!start.Dialog.isEmpty());
        check(QStringLiteral("1"));
        QVERIFY(CloseProgram());
        EndProgram();

        const QString drawdown = CopySample(*FEnv, QStringLiteral("pump.bdk"), QStringLiteral("dialogy2.bdk"));
        Start(drawdown);
        TfraPumper *p = frmAdmin->fraPumper;
        const QString pumpTab = QStringLiteral("Zakázka");

        WatchDialogStart<Tfrm2btnPumperCard>(
            start, [](Tfrm2btnPumperCard *D) { return LayoutEditor(D->layProject, "descr"); });
        QVERIFY(ClickRibbonButton(pumpTab, QStringLiteral("btnPumperPumperCard")));
        QTRY_VERIFY(!start.Dialog.isEmpty());
        check();

        WatchDialogStart<Tfrm2btnSupplierCard>(
            start, [](Tfrm2btnSupplierCard *D) { return LayoutEditor(D->fraSupplier->layFirm, "descr"); });
        QVERIFY(ClickRibbonButton(pumpTab, QStringLiteral("btnPumperPumperSupplier")));
        QTRY_VERIFY(!start.Dialog.isEmpty());
        check();

        // the percentage of a marked item in the one period shown: its 0 selected
        ClickCell(p, 0, p->grdViewMark);
        QCOMPARE(p->DrawCell->MarksCount(), 1);
        WatchDialogStart<Tfrm2btnPumperPercent>(start, [](Tfrm2btnPumperPercent *D) { return D->edtPumpPercent; });
        QVERIFY(ClickRibbonButton(pumpTab, QStringLiteral("btnPumperPumpPercent")));
        QTRY_VERIFY(!start.Dialog.isEmpty());
        check(QStringLiteral("0"));

        // two periods shown: the period dialog starts on its first period,
        // the percentage still in its number
        for (int b = 0; b < p->grdView->Bands()->Count(); ++b)
            if (p->grdView->Bands()->Items(b)->Tag() > 0)
                p->grdView->Bands()->Items(b)->SetVisible(true);
        Settle();
        QCOMPARE(p->GetSingleVisiblePeriod(), -1);
        WatchDialogStart<Tfrm2btnPumperAll>(start, [](Tfrm2btnPumperAll *D) {
            return D->findChild<QRadioButton *>(QStringLiteral("rgpPeriod0"));
        });
        QVERIFY(ClickRibbonButton(pumpTab, QStringLiteral("btnPumperPumpAll")));
        QTRY_VERIFY(!start.Dialog.isEmpty());
        check();
        WatchDialogStart<Tfrm2btnPumperPercent>(start, [](Tfrm2btnPumperPercent *D) { return D->edtPumpPercent; });
        QVERIFY(ClickRibbonButton(pumpTab, QStringLiteral("btnPumperPumpPercent")));
        QTRY_VERIFY(!start.Dialog.isEmpty());
        check();

        // the item's properties (a double click), read-only: its code selected
        WatchDialogStart<Tfrm2btnOfferItem>(
            start, [](Tfrm2btnOfferItem *D) { return LayoutEditor(D->layOfferItem, "iteCode"); });
        DoubleClickItem(p, 0);
        QTRY_VERIFY(!start.Dialog.isEmpty());
        check(ViewValue(p->Module(), 0, QStringLiteral("iteCode")).ToString());

        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // "Procentuální čerpání": "50" typed and Enter draws 50 % of each marked
    // item in the period shown.
    void percentageTypedAndEntered()
    {
        const QString drawdown = CopySample(*FEnv, QStringLiteral("pump.bdk"), QStringLiteral("procenta.bdk"));
        Start(drawdown);
        TfraPumper *p = frmAdmin->fraPumper;
        TdtmBDX_Pump *m = p->Module();
        const int period = p->GetSingleVisiblePeriod();
        QVERIFY(period > 0);
        const TPumpPeriodViewFields *fields = m->ViewPeriodFields()->Find(period);
        QVERIFY(fields);
        // two items with a quantity, marked
        std::vector<int> marked;
        TcxGridDataController *dc = p->grdView->DataController();
        for (int r = 0; r < m->qryView->RecordCount() && marked.size() < 2; ++r) {
            const Value q = ViewValue(m, r, QStringLiteral("q"));
            if (!q.IsEmptyOrNull() && q.ToDouble() > 0 && m->CanDrawItem(dc->GetRecordId(r)))
                marked.push_back(r);
        }
        QCOMPARE(marked.size(), size_t(2));
        for (int r : marked)
            ClickCell(p, r, p->grdViewMark);
        QCOMPARE(p->DrawCell->MarksCount(), 2);

        bool typed = false;
        WhenDialogShows<Tfrm2btnPumperPercent>([&typed](Tfrm2btnPumperPercent *ADialog) {
            ADialog->activateWindow();
            QApplication::setActiveWindow(ADialog);
            (void)QTest::qWaitForWindowActive(ADialog);
            Settle();
            typed = true;
            TypeText(QStringLiteral("50"), Qt::Key_Return);
            if (ADialog->isVisible())
                QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Zakázka"), QStringLiteral("btnPumperPumpPercent")));
        QTRY_VERIFY(typed);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        for (int r : marked) {
            TDARowReadGuard row(*m->qryView, r);
            const double q = m->qryView->FieldByName(QStringLiteral("q"))->AsFloat();
            QCOMPARE(fields->qryView_pumPercent->AsFloat(), 50.0);
            QVERIFY2(std::abs(fields->qryView_pumQ->AsFloat() - q / 2) < 1e-9,
                     qPrintable(QStringLiteral("%1 of %2").arg(fields->qryView_pumQ->AsFloat()).arg(q)));
        }
        QCOMPARE(p->DrawCell->MarksCount(), 0);
    }

    // The column chooser stays open while columns are ticked; Esc closes it.
    void columnChooserStaysOpen()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("sloupce.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        const std::vector<TcxGridColumn *> columns = {f->grdViewvatRate, f->grdViewunitWeight, f->grdViewunitRubbish};
        for (TcxGridColumn *c : columns)
            QVERIFY(!c->Visible());
        QStringList openAfter;
        bool openAfterSpace = false;
        bool openAtEnd = true;
        QVERIFY(WithColumnChooser(f, [&](QMenu *AMenu) {
            for (TcxGridColumn *c : columns) {
                QVERIFY2(ClickChooserItem(AMenu, ColumnCaption(c)), qPrintable(ColumnCaption(c)));
                if (AMenu->isVisible())
                    openAfter << ColumnCaption(c);
            }
            // Space on an item switches it too, and the chooser stays
            for (QAction *a : AMenu->actions())
                if (a->text() == ColumnCaption(columns.front()))
                    AMenu->setActiveAction(a);
            QTest::keyClick(AMenu, Qt::Key_Space);
            QApplication::processEvents();
            openAfterSpace = AMenu->isVisible();
            QTest::keyClick(AMenu, Qt::Key_Escape);
            QApplication::processEvents();
            openAtEnd = AMenu->isVisible();
        }));
        QCOMPARE(openAfter.size(), 3);
        QVERIFY(openAfterSpace);
        QVERIFY(!openAtEnd);
        QVERIFY(!columns[0]->Visible());
        QVERIFY(columns[1]->Visible());
        QVERIFY(columns[2]->Visible());
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(CloseProgram());
        EndProgram();

        // the drawdown's periods: the two not shown, ticked in one opening
        const QString drawdown = CopySample(*FEnv, QStringLiteral("pump.bdk"), QStringLiteral("obdobi.bdk"));
        Start(drawdown);
        TfraPumper *p = frmAdmin->fraPumper;
        QStringList hidden;
        for (int b = 0; b < p->grdView->Bands()->Count(); ++b)
            if (const TcxGridBand *band = p->grdView->Bands()->Items(b); band->Tag() > 0 && !band->Visible())
                hidden << band->Caption();
        QCOMPARE(hidden.size(), 2);
        int stayedOpen = 0;
        QVERIFY(WithColumnChooser(p, [&](QMenu *AMenu) {
            for (const QString &caption : hidden) {
                QVERIFY2(ClickChooserItem(AMenu, caption), qPrintable(caption));
                stayedOpen += AMenu->isVisible();
            }
        }));
        QCOMPARE(stayedOpen, 2);
        int shown = 0;
        for (int b = 0; b < p->grdView->Bands()->Count(); ++b)
            shown += p->grdView->Bands()->Items(b)->Tag() > 0 && p->grdView->Bands()->Items(b)->Visible();
        QCOMPARE(shown, 3);
    }
};

QTEST_MAIN(CommandsJourneys)
#include "CommandsJourneysTest.moc"
