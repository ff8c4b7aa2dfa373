// The drawdown frame: the period bands, drawing the rest and a percentage of
// marked items ("Dočerpat", "Procentuální čerpání") with their period
// dialogs, locked items, marks the filter hides, the read-only item dialog,
// the contract and supplier cards, saving, and finishing.

#include "FrameTestUtil.h"

#include "Sotex.fm2btnItem.h"
#include "Sotex.fm2btnPumperAll.h"
#include "Sotex.fm2btnPumperCard.h"
#include "Sotex.fm2btnSupplierCard.h"
#include "Sotex.frFirm.h"
#include "Sotex.frPumper.h"
#include "cxEdit.h"
#include "cxGridLayoutView.h"
#include "jxClassesIniFile.h"
#include "jxCxGridDrawCell.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>

#include <cmath>
#include <optional>

namespace {

// Compared verbatim with the recorded messages, so the \r\n line ends count as well. Both bulk
// operations are expected to give this same text.
const QString kNoMarks =
    QStringLiteral("Nejsou označeny žádné položky.\r\n\r\nMusíte označit položky, kterých se bude úprava týkat.");

// An item as a test sets it: code, quantity, lock and the quantities drawn
// per period (perID, quantity).
struct TItem {
    // Written to iteCode; RecordOf later finds the item by it, so the codes within one list have
    // to differ.
    QString Code;
    // The item's whole quantity. Percentages are taken of it and the rest starts from it.
    double Q = 0;
    // Empty means the lock field stays null; WriteContract never writes an empty string into it.
    QString Lock;
    // Each pair becomes one tblPump row. A period without a pair has no row, which the tests see
    // as null in the view, not as 0.
    std::vector<std::pair<int, double>> Drawn;
};

// The items the tests draw on; with three periods the visible one is perID 3.
const std::vector<TItem> &Items()
{
    // The rest is Q less everything drawn in all periods: A-100 has 10 - 5 - 1 = 4, C-300 has 2 -
    // 3 = -1. The expected numbers in the tests are worked out from these rows, so a change here
    // means recalculating them.
    static const std::vector<TItem> items = {
        {QStringLiteral("A-100"), 10, QString(), {{1, 5}, {3, 1}}}, // rest 4
        {QStringLiteral("B-200"), 6, QString(), {{1, 6}}},          // rest 0
        {QStringLiteral("C-300"), 2, QString(), {{3, 3}}},          // rest -1
        {QStringLiteral("D-400"), 10, QString(), {}},               // rest 10
        {QStringLiteral("E-500"), 7, QString(), {}},                // rest 7
        {QStringLiteral("L-900"), 8, QStringLiteral("T"), {}},      // locked, rest 8
    };
    return items;
}

// A generated contract of 30 items whose first items are AItems; nothing
// else is drawn or locked, and the periods follow their perID (perOrder =
// perID) unless AMore changes them.
QString WriteContract(const QString &AFileName, const std::vector<TItem> &AItems = Items(), int APeriods = 3,
                      int ALevels = 1, const std::function<void(TdtmBDX_Pump &)> &AMore = {})
{
    // Only the first AItems.size() of the 30 items are given a code and quantity from the list;
    // the others keep what the generator gave them. Tests that look at whole groups therefore meet
    // generated items too.
    TBdkGenOptions o;
    o.Type = QStringLiteral("pump");
    o.Items = 30;
    o.Periods = APeriods;
    o.Levels = ALevels;
    o.Fill = 0;
    return WriteDrawdown(AFileName, o, [&](TdtmBDX_Pump &M) {
        // With perOrder equal to perID the highest perID comes last, and the last period is the
        // one whose band is shown. That is why most tests look at pumQ_3.
        UpdateRows(M.tblPeriod, {}, [&M] { M.tblPeriod_perOrder->SetAsInteger(M.tblPeriod_perID->AsInteger()); });
        size_t k = 0;
        for (M.tblItem->First(); !M.tblItem->Eof(); M.tblItem->Next(), ++k) {
            M.tblItem->Edit();
            // Cleared for every item, also those past the end of AItems, so that no lock from the
            // generator is left and only the list decides what is locked.
            M.tblItem_pumLock->Clear();
            if (k < AItems.size()) {
                M.tblItem_iteCode->SetAsString(AItems[k].Code);
                M.tblItem_q->SetAsFloat(AItems[k].Q);
                if (!AItems[k].Lock.isEmpty())
                    M.tblItem_pumLock->SetAsString(AItems[k].Lock);
            }
            // Posted before the drawn rows are appended: those set only a period and a quantity,
            // and so depend on tblItem standing on their finished item.
            M.tblItem->Post();
            if (k >= AItems.size())
                continue;
            // One tblPump row per pair. A-100 gets two, 5 in period 1 and 1 in period 3; an item
            // with an empty list gets none.
            for (const auto &[perID, q] : AItems[k].Drawn) {
                M.tblPump->Append();
                M.tblPump_perID->SetAsInteger(perID);
                M.tblPump_q->SetAsFloat(q);
                M.tblPump->Post();
            }
        }
        // Runs last, so that a test can overwrite what was set above, as periodBands does with
        // perOrder.
        if (AMore)
            AMore(M);
    });
}

// The contract's supplier without a name.
void ClearSupplierName(TdtmBDX_Pump &M)
{
    // The search also moves tblFirm to the firm it finds, and the edit below works on that current
    // row. QVERIFY returns from this helper only; a failure is recorded, but the caller goes on.
    QVERIFY(M.FindFirmByRole(QStringLiteral("D")));
    M.tblFirm->Edit();
    M.tblFirm_descr->Clear();
    M.tblFirm->Post();
}

// Name of the view field with the quantity drawn in a period; PumQ(3) gives "pumQ_3".
QString PumQ(int APerID)
{
    return QStringLiteral("pumQ_%1").arg(APerID);
}

// Name of the view field with the percentage drawn in a period; PumPercent(3) gives
// "pumPercent_3".
QString PumPercent(int APerID)
{
    return QStringLiteral("pumPercent_%1").arg(APerID);
}

// The view's record of an item code, -1 when none.
int RecordOf(const QString &ACode)
{
    // Works only while a contract is open, as there is no module after Finish. The result is a
    // record index of the view, not a grid row, so it can also name an item that the filter hides.
    TdtmBDX_Pump *m = OpenDrawdownModule();
    return FindViewRecord(m->qryView, [m, ACode] { return m->qryView_iteCode->AsString() == ACode; });
}

// A view value of the item with that code; nullopt when null.
std::optional<double> ViewNumber(const QString &ACode, const QString &AField)
{
    TDADataTable *view = OpenDrawdownModule()->qryView;
    // The guard puts the view on the item's record, and the field is read from there, so it has to
    // live until the value has been taken. The code must exist, for a result of -1 from RecordOf
    // is not checked here.
    TDARowReadGuard row(*view, RecordOf(ACode));
    const TDAField *field = view->FieldByName(AField);
    return field->IsNull() ? std::nullopt : std::optional<double>(field->AsFloat());
}

// Null equals only null: null against 0 is a difference, which lets the tests tell an untouched
// period from one where 0 was written. Two numbers may differ by up to 1e-9 to allow for rounding.
bool Same(const std::optional<double> &A, const std::optional<double> &B)
{
    // At least one side is null here, so the two are equal only when both are.
    if (!A || !B)
        return A.has_value() == B.has_value();
    return std::abs(*A - *B) <= 1e-9;
}

// Twelve significant digits keep the failure message readable, and null is spelled out so that it
// can't be mistaken for 0.
QString Text(const std::optional<double> &AValue)
{
    return AValue ? QString::number(*AValue, 'g', 12) : QStringLiteral("null");
}

// A macro and not a function, so that a failure ends the test itself and is reported at the
// caller's line. Both arguments occur twice in the expansion, so pass only expressions without
// side effects.
#define COMPARE_NUMBER(actual, expected)                                                                            \
    QVERIFY2(Same((actual), (expected)), qPrintable(Text(actual) + QStringLiteral(" != ") + Text(expected)))

// Marks the items directly through DrawCell, without focusing or clicking a cell. The codes are
// first turned into record indexes and then marked in one call.
void Mark(TfraPumper *AFrame, const QStringList &ACodes)
{
    std::vector<int> records;
    for (const QString &code : ACodes)
        records.push_back(RecordOf(code));
    AFrame->DrawCell->MarkRecords(records, true);
}

// A period band carries its perID in Tag, while the fixed bands carry 0, so APerID must be above 0
// to mean a period. Gives nullptr when there is no such band; the callers use the result unchecked
// and ask only for periods their contract has.
TcxGridBand *BandOfPeriod(TfraPumper *AFrame, int APerID)
{
    for (int i = 0; i < AFrame->grdView->Bands()->Count(); ++i)
        if (AFrame->grdView->Bands()->Items(i)->Tag() == APerID)
            return AFrame->grdView->Bands()->Items(i);
    return nullptr;
}

// Reads the captions by button id, from 0 to PeriodCount() - 1. The same ids are used to click a
// choice, so the position in this list is also the id to click.
QStringList PeriodCaptions(Tfrm2btnPumperAll *ADialog)
{
    QStringList captions;
    for (int i = 0; i < ADialog->PeriodCount(); ++i)
        captions << ADialog->rgpPeriodButtons->button(i)->text();
    return captions;
}

// Dialogs run through this runner are recorded and answered with Cancel.
struct TDialogRecorder {
    // Window titles in the order the dialogs were run. A test that expects no dialog checks that
    // this is empty.
    QStringList Titles;
    TDialogRecorder()
    {
        // The runner is static and so shared by all dialogs, and it holds a pointer to this
        // recorder. It therefore has to be removed when the recorder ends, and a recorder must not
        // be copied.
        Tfrm2btnBase::SetModalRunner([this](Tfrm2btnBase *AForm) {
            Titles << AForm->windowTitle();
            return int(mrCancel);
        });
    }
    // Sets no runner at all instead of bringing back an earlier one, so a recorder can't be nested
    // inside another runner that is still needed.
    ~TDialogRecorder() { Tfrm2btnBase::SetModalRunner(nullptr); }
};

// The percentage dialog answered with OK and APercent (the period as shown).
void AnswerPercent(double APercent)
{
    // The runner stays installed until the caller sets it to nullptr, which it should do right
    // after the action. The cast is not checked, so use this only where the percentage dialog is
    // the only one that can be run. The value is set without touching the period choice.
    Tfrm2btnBase::SetModalRunner([APercent](Tfrm2btnBase *AForm) {
        qobject_cast<Tfrm2btnPumperPercent *>(AForm)->edtPumpPercent->SetValue(APercent);
        return int(mrOk);
    });
}

// A data row per bulk operation: the name of its action.
void AddBulkActionRows()
{
    // The test function fetches this column and hands the name to FrameAction, so one test body
    // covers both operations. The row names are the captions, which show up in the test output.
    QTest::addColumn<QString>("action");
    QTest::newRow("Dočerpat") << QStringLiteral("actPumpAll");
    QTest::newRow("Procentuální čerpání") << QStringLiteral("actPumpPercent");
}

// Clicks the check box of the group row holding the record.
void ClickGroupCheckBox(TFrameHost<TfraPumper> &AHost, int ARecord)
{
    // Goes from the record to its group and from there to the group's grid row. The row is -1 or
    // another negative number when the group has none, and then there is nothing to click.
    TcxGridDataController *dc = AHost.Frame->grdView->DataController();
    const int row = dc->RowIndexOfGroup(dc->GroupOfRecord(ARecord));
    QVERIFY(row >= 0);
    AHost.Site()->horizontalScrollBar()->setValue(0); // the check box is at the left edge
    // Scrolled into view before the bounds are read, because the hit test and the click below both
    // use viewport coordinates.
    AHost.Site()->MakeRowVisible(row);
    const QRect bounds = AHost.Site()->RowBounds(row);
    // This hit test only serves to learn the row's indents; x = 300 just has to fall somewhere on
    // the group row, which the next check confirms.
    const TcxGridHitTest h = AHost.Site()->HitTest(QPoint(300, bounds.center().y()));
    QCOMPARE(h.Kind, TcxGridHitTest::htGroupRow);
    // The check box starts after both indents, and 9 pixels more land inside it. With indents of
    // 10 and 20, for example, the click goes to x = 39.
    QTest::mouseClick(AHost.Site()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(h.DataIndent + h.LevelIndent + 9, bounds.center().y()));
}

// Focuses a cell of an item and types text and Enter into it.
void TypeIntoCell(TFrameHost<TfraPumper> &AHost, const QString &ACode, TcxGridColumn *AColumn, const QString &AText)
{
    // The text and the Enter that ends the entry go to the grid as two separate steps. Nothing is
    // checked here, so the helper also serves for a locked cell, where the typing must have no
    // effect.
    FocusCell(AHost.Frame->grdView, RecordOf(ACode), AColumn);
    TypeKeys(AHost.Site(), AText);
    TypeKeys(AHost.Site(), QString(), Qt::Key_Return);
}

} // namespace

// Every test builds its own environment and then its own frame host. The environment is declared
// first so that it is destroyed last and outlives the frame, whose contract lies under its path. A
// slot ending in _data supplies the rows for the slot of the same name.
class DrawdownFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TFrameTestEnvironment::InitTestCase(); }

    // The period bands follow perOrder (null first, equal ones in row
    // order), between "Seznam položek" and "Celkem", "Zbývá"; only the last
    // period's band is shown.
    void periodBands_data()
    {
        // The list is indexed by perID - 1, and -1 stands for null because an int can't be null.
        QTest::addColumn<QList<int>>("orders"); // perOrder of perID 1, 2, 3; -1 for null
        QTest::addColumn<QList<int>>("bands");  // perIDs in band order
        // Period 2 has order 1, period 3 has 2 and period 1 has 3, hence 2, 3, 1. The last and
        // only visible period is then perID 1, which shows that the highest perID has no special
        // place.
        QTest::newRow("by perOrder") << QList<int>{3, 1, 2} << QList<int>{2, 3, 1};
        // Period 2 has no order and goes first; periods 1 and 3 share order 2 and keep their row
        // order.
        QTest::newRow("null first, equal ones in row order") << QList<int>{2, -1, 2} << QList<int>{2, 1, 3};
        // Period 3 has order 1 and leads; periods 1 and 2 tie at 5 and stay as they are in the
        // table.
        QTest::newRow("equal ones in row order") << QList<int>{5, 5, 1} << QList<int>{3, 1, 2};
    }
    void periodBands()
    {
        QFETCH(QList<int>, orders);
        QFETCH(QList<int>, bands);
        TFrameTestEnvironment env;
        const QString file =
            WriteContract(env.Path(QStringLiteral("contract.bdk")), Items(), 3, 1, [&orders](TdtmBDX_Pump &M) {
                // Replaces the perOrder that WriteContract has just set. The caption is derived
                // from the perID, so the captions read later show which period each band belongs
                // to.
                UpdateRows(M.tblPeriod, {}, [&M, &orders] {
                    const int perID = M.tblPeriod_perID->AsInteger();
                    M.tblPeriod_descr->SetAsString(QStringLiteral("Období %1").arg(perID));
                    // Expects the perIDs to run from 1 to 3, matching the three entries of the
                    // list.
                    if (orders[perID - 1] < 0)
                        M.tblPeriod_perOrder->Clear();
                    else
                        M.tblPeriod_perOrder->SetAsInteger(orders[perID - 1]);
                });
            });
        TFrameHost<TfraPumper> host;
        host.Open(file);
        TcxGridDBBandedTableView *view = host.Frame->grdView;

        QStringList captions;
        QList<int> tags;
        QList<bool> visible;
        for (int i = 0; i < view->Bands()->Count(); ++i) {
            captions << view->Bands()->Items(i)->Caption();
            tags << view->Bands()->Items(i)->Tag();
            visible << view->Bands()->Items(i)->Visible();
        }
        QStringList expected{QStringLiteral("Seznam položek")};
        for (int perID : bands)
            expected << QStringLiteral("Období %1").arg(perID);
        expected << QStringLiteral("Celkem") << QStringLiteral("Zbývá");
        QCOMPARE(captions, expected);
        // Only period bands carry a tag other than 0; BandOfPeriod and the choice of the period
        // rely on this.
        QCOMPARE(tags, (QList<int>{0, bands[0], bands[1], bands[2], 0, 0}));
        // Of the three period bands just the last is visible, while the item list, the totals and
        // the rests always are in this test.
        QCOMPARE(visible, (QList<bool>{true, false, false, true, true, true}));
        // The result is the perID and not the position of the band: for the orders 3, 1, 2 it is
        // 1, although that band stands at index 3.
        QCOMPARE(host.Frame->GetSingleVisiblePeriod(), bands[2]);

        // each period band holds its own five columns
        struct TColumn {
            // First part of the column's name; the perID is added to it below.
            const char *Field;
            bool Visible;
            // Only the quantity and the percentage can be typed, as the other values of a period
            // are not for input.
            bool Editing;
        };
        // Band 0 is the item list, so the period bands have the indexes 1 to 3 and their perIDs
        // sit at b - 1.
        for (int b = 1; b <= 3; ++b) {
            const int perID = bands[b - 1];
            // The first element names its type so that the type of the list can be deduced; the
            // others may then be plain braces.
            for (const TColumn &c : {TColumn{"pumQ", true, true},
                                     {"pumPercent", true, true},
                                     {"pumPrice", true, false},
                                     {"pumWeight", false, false},
                                     {"pumRubbish", false, false}}) {
                // For the quantity of period 3 this gives "grdViewpumQ_3", the name by which other
                // tests look the column up too.
                const QString name = QStringLiteral("grdView%1_%2").arg(QLatin1String(c.Field)).arg(perID);
                auto *column = qobject_cast<TcxGridBandedColumn *>(view->ColumnByName(name));
                QVERIFY2(column, qPrintable(name));
                QCOMPARE(column->Position()->BandIndex(), b);
                QCOMPARE(column->Visible(), c.Visible);
                QCOMPARE(column->Options()->Editing(), c.Editing);
                QVERIFY(!column->VisibleForCustomization());
            }
        }
        // With three periods the totals band is at index 4 and the rests band at 5. Neither may be
        // edited, since totals and rests follow from the drawn quantities.
        for (const auto &[name, band] : {std::pair{"grdViewpumSumQ", 4}, {"grdViewpumSumPrice", 4},
                                         {"grdViewpumSumQPercent", 4}, {"grdViewpumRestQ", 5},
                                         {"grdViewpumRestPrice", 5}}) {
            auto *column = qobject_cast<TcxGridBandedColumn *>(view->ColumnByName(QString::fromLatin1(name)));
            QVERIFY2(column, name);
            QCOMPARE(column->Position()->BandIndex(), band);
            QVERIFY(!column->Options()->Editing());
        }
    }

    // Finish takes away every built column, band and summary; the next
    // contract gets its own.
    void finishRemovesBuiltColumns()
    {
        TFrameTestEnvironment env;
        const QString three = WriteContract(env.Path(QStringLiteral("three.bdk")));
        // Differs from the first contract in both periods and levels, so anything left over from
        // the first one would show up in the counts below.
        const QString two = WriteContract(env.Path(QStringLiteral("two.bdk")), Items(), 2, 2);
        TFrameHost<TfraPumper> host;
        TcxGridDBBandedTableView *view = host.Frame->grdView;
        // Counted before any contract is opened; these numbers are the state that Finish has to
        // bring back.
        const int columns = view->ColumnCount();
        const int footer = view->Summary()->FooterSummaryItems()->Count();
        const int groupSums = view->Summary()->DefaultGroupSummaryItems()->Count();

        host.Open(three);
        // The item list, three periods, the totals and the rests: 1 + 3 + 2 = 6.
        QCOMPARE(view->Bands()->Count(), 6);
        host.Frame->Finish();
        QCOMPARE(view->Bands()->Count(), 1);
        QCOMPARE(view->Bands()->Items(0)->Caption(), QStringLiteral("Seznam položek"));
        QCOMPARE(view->ColumnCount(), columns);
        QCOMPARE(view->Summary()->FooterSummaryItems()->Count(), footer);
        QCOMPARE(view->Summary()->DefaultGroupSummaryItems()->Count(), groupSums);
        QCOMPARE(view->GroupedColumnCount(), 0);
        // Without a module the helpers that read the view can't be used until the next contract is
        // opened. DataChanged has to work even so.
        QVERIFY(!OpenDrawdownModule());
        QVERIFY(!host.Frame->DataChanged(false));

        host.Open(two);
        // One band fewer than before, 1 + 2 + 2 = 5, so the bands of the first contract were not
        // kept or added to.
        QCOMPARE(view->Bands()->Count(), 5);
        QVERIFY(!view->ColumnByName(QStringLiteral("grdViewpumQ_3")));
        QVERIFY(view->ColumnByName(QStringLiteral("grdViewpumQ_2")));
        // two classification columns, two periods of five, five totals and rests
        QCOMPARE(view->ColumnCount(), columns + 2 + 10 + 5);
        QCOMPARE(view->GroupedColumnCount(), 2);
        QCOMPARE(host.Frame->GetSingleVisiblePeriod(), 2);
    }

    void noMarksWarn_data()
    {
        AddBulkActionRows();
    }
    void noMarksWarn()
    {
        QFETCH(QString, action);
        TFrameTestEnvironment env;
        TFrameHost<TfraPumper> host;
        host.Open(WriteContract(env.Path(QStringLiteral("contract.bdk"))));
        // Installed before the action, so that a dialog shown by mistake is answered at once and
        // recorded instead of waiting for a user.
        TDialogRecorder dialogs;
        host.Frame->FrameAction(action)->trigger();
        QCOMPARE(TMessageScript::Instance().Messages, QStringList{kNoMarks});
        QVERIFY(dialogs.Titles.isEmpty());
        QVERIFY(!host.Frame->DataChanged(false));
    }

    // With one period band shown "Dočerpat" draws at once: the rest is added
    // to the period's quantity, a rest of 0 changes nothing, and a negative
    // rest is added too.
    void pumpAllOnePeriod()
    {
        // Covers a positive, a zero and a negative rest in one run, because all three items are
        // marked together and drawn by a single action.
        TFrameTestEnvironment env;
        TFrameHost<TfraPumper> host;
        host.Open(WriteContract(env.Path(QStringLiteral("contract.bdk"))));
        QCOMPARE(host.Frame->GetSingleVisiblePeriod(), 3);
        Mark(host.Frame, {QStringLiteral("A-100"), QStringLiteral("B-200"), QStringLiteral("C-300")});
        // Answers Cancel to any dialog, so the quantities below could not come out right if the
        // operation depended on one.
        TDialogRecorder dialogs;
        host.Frame->actPumpAll->trigger();
        QVERIFY(dialogs.Titles.isEmpty());
        QVERIFY(TMessageScript::Instance().Messages.isEmpty());

        struct TCase {
            const char *Code;
            // Expected values after the action; nullopt asks for null. Q1 is there to show that
            // the hidden period 1 is not touched.
            std::optional<double> Q3, Percent3, Q1;
        };
        // The percentage follows the new quantity: A-100 has 5 of 10, so 50, and C-300 has 2 of 2,
        // so 100. B-200 keeps null in period 3, as a rest of 0 must not create a drawn 0.
        for (const TCase &c : {TCase{"A-100", 5.0, 50.0, 5.0},          // 1 + rest 4
                               TCase{"B-200", std::nullopt, std::nullopt, 6.0}, // rest 0: unchanged
                               TCase{"C-300", 2.0, 100.0, std::nullopt}}) {     // 3 + rest -1
            const QString code = QString::fromLatin1(c.Code);
            COMPARE_NUMBER(ViewNumber(code, PumQ(3)), c.Q3);
            COMPARE_NUMBER(ViewNumber(code, PumPercent(3)), c.Percent3);
            COMPARE_NUMBER(ViewNumber(code, PumQ(1)), c.Q1);
        }
        // A fully drawn item shows a rest of null and not 0. Code that reads the rest has to
        // expect this.
        COMPARE_NUMBER(ViewNumber(QStringLiteral("A-100"), QStringLiteral("pumRestQ")), std::nullopt);
        // A finished operation removes the marks, so the same items are not drawn again by the
        // next action.
        QCOMPARE(host.Frame->DrawCell->MarksCount(), 0);
        QVERIFY(host.Frame->DataChanged(false));
    }

    // F11 in the grid is "Dočerpat".
    void f11DrawsTheRest()
    {
        TFrameTestEnvironment env;
        TFrameHost<TfraPumper> host;
        host.Open(WriteContract(env.Path(QStringLiteral("contract.bdk"))));
        Mark(host.Frame, {QStringLiteral("A-100")});
        // The key goes to the grid itself and not to the action, so this also covers the
        // shortcut's path. The result is that of the action: 1 + rest 4 = 5.
        TypeKeys(host.Site(), QString(), Qt::Key_F11);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("A-100"), PumQ(3)), 5.0);
        QCOMPARE(host.Frame->DrawCell->MarksCount(), 0);
    }

    // With two period bands shown "Dočerpat" asks for the period; OK without
    // a choice warns and keeps the dialog open.
    void pumpAllAsksForPeriod()
    {
        TFrameTestEnvironment env;
        TFrameHost<TfraPumper> host;
        host.Open(WriteContract(env.Path(QStringLiteral("contract.bdk"))));
        // A second visible period makes the target ambiguous, and GetSingleVisiblePeriod answers
        // that with -1.
        BandOfPeriod(host.Frame, 2)->SetVisible(true);
        QCOMPARE(host.Frame->GetSingleVisiblePeriod(), -1);
        Mark(host.Frame, {QStringLiteral("A-100"), QStringLiteral("D-400")});

        // These start as false and are checked only after the action. A failed QVERIFY inside the
        // callback would leave just the callback, with the modal dialog still open, and a dialog
        // that never came would go unnoticed.
        bool shown = false;
        bool stayedOpen = false;
        QString title;
        bool choiceShown = false;
        QStringList captions;
        // Has to be set up before the action is triggered, since the trigger returns only after
        // the modal dialog has been closed.
        WhenDialogShows<Tfrm2btnPumperAll>([&](Tfrm2btnPumperAll *ADialog) {
            shown = true;
            title = ADialog->windowTitle();
            choiceShown = ADialog->lciPeriod->isVisible();
            captions = PeriodCaptions(ADialog);
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
            // Both halves matter: the dialog must still be there, and the warning must be the only
            // message so far.
            stayedOpen = ADialog->isVisible() &&
                         TMessageScript::Instance().Messages == QStringList{QStringLiteral("Vyberte období čerpání")};
            // Button 0 is the first visible period, perID 2. The hidden period 1 is not offered at
            // all.
            QTest::mouseClick(ADialog->rgpPeriodButtons->button(0), Qt::LeftButton);
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        host.Frame->actPumpAll->trigger();
        QVERIFY(shown);
        QCOMPARE(title, QStringLiteral("Dočerpat - 2 položky"));
        QVERIFY(choiceShown);
        QVERIFY(stayedOpen);
        QCOMPARE(captions, (QStringList{BandOfPeriod(host.Frame, 2)->Caption(), BandOfPeriod(host.Frame, 3)->Caption()}));
        // Period 2 had nothing, so it gets the whole rest of 4, while the 1 drawn in period 3
        // stays. D-400 has nothing drawn and gives its full 10 to period 2.
        COMPARE_NUMBER(ViewNumber(QStringLiteral("A-100"), PumQ(2)), 4.0);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("A-100"), PumQ(3)), 1.0);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("D-400"), PumQ(2)), 10.0);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("D-400"), PumQ(3)), std::nullopt);
        QCOMPARE(host.Frame->DrawCell->MarksCount(), 0);
    }

    // "Procentuální čerpání" sets the period's percentage, and the quantity
    // follows; the period is asked for only when more bands are shown.
    void pumpPercent_data()
    {
        // The period is the one expected to be written: the visible period 3 when there is no
        // choice, or perID 2, the first button, when there is.
        QTest::addColumn<bool>("twoBands");
        QTest::addColumn<int>("period");
        QTest::newRow("one band shown") << false << 3;
        QTest::newRow("two bands shown") << true << 2;
    }
    void pumpPercent()
    {
        QFETCH(bool, twoBands);
        QFETCH(int, period);
        TFrameTestEnvironment env;
        TFrameHost<TfraPumper> host;
        host.Open(WriteContract(env.Path(QStringLiteral("contract.bdk"))));
        if (twoBands)
            BandOfPeriod(host.Frame, 2)->SetVisible(true);
        Mark(host.Frame, {QStringLiteral("D-400"), QStringLiteral("E-500"), QStringLiteral("A-100")});

        bool shown = false;
        bool choiceShown = false;
        // With one band the refused OK is never tried, so the flag starts as true there and the
        // common check below still holds.
        bool stayedOpen = !twoBands;
        QString title;
        WhenDialogShows<Tfrm2btnPumperPercent>([&](Tfrm2btnPumperPercent *ADialog) {
            shown = true;
            title = ADialog->windowTitle();
            choiceShown = ADialog->lciPeriod->isVisible();
            // Filled in before the first OK, so that the missing period is the only reason left
            // for refusing it.
            ADialog->edtPumpPercent->SetValue(50);
            if (twoBands) {
                QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
                stayedOpen = ADialog->isVisible() && TMessageScript::Instance().Messages ==
                                                         QStringList{QStringLiteral("Vyberte období čerpání")};
                QTest::mouseClick(ADialog->rgpPeriodButtons->button(0), Qt::LeftButton);
            }
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        host.Frame->actPumpPercent->trigger();
        QVERIFY(shown);
        QCOMPARE(title, QStringLiteral("Procentuální čerpání - 3 položky"));
        QCOMPARE(choiceShown, twoBands);
        QVERIFY(stayedOpen);
        // 50 % of D-400's 10 is 5 and of E-500's 7 is 3.5; the second shows that the quantity is
        // not rounded to a whole number.
        COMPARE_NUMBER(ViewNumber(QStringLiteral("D-400"), PumPercent(period)), 50.0);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("D-400"), PumQ(period)), 5.0);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("E-500"), PumQ(period)), 3.5);
        // the quantity drawn before is replaced
        COMPARE_NUMBER(ViewNumber(QStringLiteral("A-100"), PumQ(period)), 5.0);
        // The period that was not chosen. D-400 had nothing in it and must still have null there.
        const int other = period == 3 ? 2 : 3;
        COMPARE_NUMBER(ViewNumber(QStringLiteral("D-400"), PumQ(other)), std::nullopt);
        QCOMPARE(host.Frame->DrawCell->MarksCount(), 0);
        QVERIFY(host.Frame->DataChanged(false));
    }

    // Storno in either period dialog changes nothing and keeps the marks.
    void cancelKeepsEverything_data()
    {
        AddBulkActionRows();
    }
    void cancelKeepsEverything()
    {
        QFETCH(QString, action);
        TFrameTestEnvironment env;
        TFrameHost<TfraPumper> host;
        host.Open(WriteContract(env.Path(QStringLiteral("contract.bdk"))));
        // Needed for "Dočerpat", which asks nothing while one period is visible; with two, both
        // operations show a dialog that can be cancelled.
        BandOfPeriod(host.Frame, 2)->SetVisible(true);
        Mark(host.Frame, {QStringLiteral("D-400"), QStringLiteral("A-100")});
        bool shown = false;
        // The percentage dialog derives from this type, so one callback serves both rows and the
        // cast inside tells them apart.
        WhenDialogShows<Tfrm2btnPumperAll>([&shown](Tfrm2btnPumperAll *ADialog) {
            shown = true;
            // A period and a percentage are filled in so that OK would have worked, and only
            // Storno can be what stops the change. Button 1 is perID 3, the period checked below.
            QTest::mouseClick(ADialog->rgpPeriodButtons->button(1), Qt::LeftButton);
            if (auto *percent = qobject_cast<Tfrm2btnPumperPercent *>(ADialog))
                percent->edtPumpPercent->SetValue(50);
            QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
        });
        host.Frame->FrameAction(action)->trigger();
        QVERIFY(shown);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("D-400"), PumQ(3)), std::nullopt);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("A-100"), PumQ(3)), 1.0);
        QCOMPARE(host.Frame->DrawCell->MarksCount(), 2);
        QVERIFY(host.Frame->DrawCell->IsRecordMarked(RecordOf(QStringLiteral("D-400"))));
        QVERIFY(!host.Frame->DataChanged(false));
    }

    // A locked item has no editable cell; marked through its group's check
    // box it stays as it is under both bulk operations, while the other
    // items of the group change.
    void bulkSkipsLockedRows()
    {
        TFrameTestEnvironment env;
        TFrameHost<TfraPumper> host;
        host.Open(WriteContract(env.Path(QStringLiteral("contract.bdk"))));
        TfraPumper *frame = host.Frame;
        TcxGridDBBandedTableView *view = frame->grdView;
        TcxGridDataController *dc = view->DataController();
        TdtmBDX_Pump *module = OpenDrawdownModule();
        // A record index is enough here because the records stay in place during the test; it is
        // compared with the group's children later.
        const int locked = RecordOf(QStringLiteral("L-900"));
        TcxGridColumn *q3 = view->ColumnByName(QStringLiteral("grdViewpumQ_3"));

        // no cell of the locked row can be edited, the mark included
        FocusCell(view, RecordOf(QStringLiteral("D-400")));
        QVERIFY(view->CanEditCell(q3));
        QVERIFY(view->CanEditCell(frame->grdViewMark));
        FocusCell(view, locked);
        for (int i = 0; i < view->ColumnCount(); ++i)
            QVERIFY2(!view->CanEditCell(view->Columns(i)), qPrintable(view->Columns(i)->objectName()));
        // The item's own check box and typing are two separate ways in, and both must leave the
        // locked item alone.
        host.Site()->ToggleCheckCell(locked, frame->grdViewMark);
        QVERIFY(!frame->DrawCell->IsRecordMarked(locked));
        TypeIntoCell(host, QStringLiteral("L-900"), q3, QStringLiteral("3"));
        COMPARE_NUMBER(ViewNumber(QStringLiteral("L-900"), PumQ(3)), std::nullopt);

        // the other unlocked items of the locked item's group, with their rests
        struct TOther {
            QString Code;
            // Worked out before the action from the period's quantity and the rest; an item with 1
            // drawn in period 3 and a rest of 4 is stored with 5.
            double Drawn; // in period 3 afterwards
            double Q;
        };
        // Gathered before anything is drawn, since the rests are gone from the view once the
        // operation has used them.
        std::vector<TOther> others;
        const int group = dc->GroupOfRecord(locked);
        for (int i = 0; i < dc->ChildCount(group); ++i) {
            const int r = dc->ChildRecordIndex(group, i);
            // A new guard for each child, as the fields below are read from the view's current
            // row.
            TDARowReadGuard row(*module->qryView, r);
            const TDAField *q3Field = module->qryView->FieldByName(PumQ(3));
            // Items with a null rest are left out: there is nothing to add to them, so they would
            // not show that the group was drawn. The check after the loop makes sure that some
            // item is left to compare.
            if (r != locked && !module->qryView_pumRestQ->IsNull())
                others.push_back({module->qryView_iteCode->AsString(),
                                  q3Field->AsFloat() + module->qryView_pumRestQ->AsFloat(),
                                  module->qryView_q->AsFloat()});
        }
        QVERIFY(!others.empty());

        // Marking the group marks the locked item too, although its own check box refuses. The
        // operations therefore have to look at the lock themselves and can't rely on the mark.
        ClickGroupCheckBox(host, locked);
        QVERIFY(frame->DrawCell->IsRecordMarked(locked));
        frame->actPumpAll->trigger();
        COMPARE_NUMBER(ViewNumber(QStringLiteral("L-900"), PumQ(3)), std::nullopt);
        // Nothing was drawn from the 8, so the rest is still all of it.
        COMPARE_NUMBER(ViewNumber(QStringLiteral("L-900"), QStringLiteral("pumRestQ")), 8.0);
        for (const TOther &o : others)
            COMPARE_NUMBER(ViewNumber(o.Code, PumQ(3)), o.Drawn);

        // The second operation needs the group marked anew. Had this click taken marks away
        // instead, the next check would fail.
        ClickGroupCheckBox(host, locked);
        QVERIFY(frame->DrawCell->IsRecordMarked(locked));
        AnswerPercent(50);
        frame->actPumpPercent->trigger();
        // Removed right away, because the runner would otherwise answer dialogs in later tests as
        // well.
        Tfrm2btnBase::SetModalRunner(nullptr);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("L-900"), PumQ(3)), std::nullopt);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("L-900"), PumPercent(3)), std::nullopt);
        // The percentage replaces what the first operation drew: an item of 10 ends with 5 in
        // period 3, whatever it held there before.
        for (const TOther &o : others) {
            COMPARE_NUMBER(ViewNumber(o.Code, PumPercent(3)), 50.0);
            COMPARE_NUMBER(ViewNumber(o.Code, PumQ(3)), o.Q / 2); // half of the quantity, exactly
        }
    }

    // Marked items the filter hides are left alone and keep their marks.
    void filterHiddenMarksStay_data()
    {
        AddBulkActionRows();
    }
    void filterHiddenMarksStay()
    {
        QFETCH(QString, action);
        TFrameTestEnvironment env;
        TFrameHost<TfraPumper> host;
        host.Open(WriteContract(env.Path(QStringLiteral("contract.bdk"))));
        TcxGridDataController *dc = host.Frame->grdView->DataController();
        Mark(host.Frame, {QStringLiteral("A-100"), QStringLiteral("D-400")});
        // Filtered after marking, so that D-400 is marked and hidden at the same time.
        dc->SetItemFilterRowText(host.Frame->grdViewCode, QStringLiteral("A-100"));
        // Looked up in the view, where the item is still found although the grid no longer shows
        // it.
        const int hidden = RecordOf(QStringLiteral("D-400"));
        QVERIFY(!dc->RecordPassesFilter(hidden));
        // Only the percentage operation uses this answer; "Dočerpat" runs no dialog while a single
        // period is visible.
        AnswerPercent(50);
        host.Frame->FrameAction(action)->trigger();
        Tfrm2btnBase::SetModalRunner(nullptr);
        // 1 + the rest 4, or 50 % of 10
        COMPARE_NUMBER(ViewNumber(QStringLiteral("A-100"), PumQ(3)), 5.0);
        // The filter is lifted before the marks are counted, so that the mark of D-400 is seen to
        // have lasted through both the operation and the change of filter.
        dc->ClearFilters();
        COMPARE_NUMBER(ViewNumber(QStringLiteral("D-400"), PumQ(3)), std::nullopt);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("D-400"), PumPercent(3)), std::nullopt);
        QCOMPARE(host.Frame->DrawCell->MarksCount(), 1);
        QVERIFY(host.Frame->DrawCell->IsRecordMarked(hidden));
    }

    // Typed numbers follow the Czech settings; the other value of the period follows.
    void typedQuantityAndPercent_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("q");
        QTest::addColumn<double>("percent");
        // Both rows describe the same state of D-400, reached from either side: 2.5 of 10 is 25 %,
        // and 25 % of 10 is 2.5. The decimal comma in the text is part of the test.
        QTest::newRow("quantity") << QStringLiteral("grdViewpumQ_3") << QStringLiteral("2,5") << 2.5 << 25.0;
        QTest::newRow("percentage") << QStringLiteral("grdViewpumPercent_3") << QStringLiteral("25") << 2.5 << 25.0;
    }
    void typedQuantityAndPercent()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(double, q);
        QFETCH(double, percent);
        TFrameTestEnvironment env;
        TFrameHost<TfraPumper> host;
        host.Open(WriteContract(env.Path(QStringLiteral("contract.bdk"))));
        TypeIntoCell(host, QStringLiteral("D-400"), host.Frame->grdView->ColumnByName(column), text);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("D-400"), PumQ(3)), q);
        COMPARE_NUMBER(ViewNumber(QStringLiteral("D-400"), PumPercent(3)), percent);
        // Nothing else is drawn from D-400, so the rest is 10 - 2.5 = 7.5.
        COMPARE_NUMBER(ViewNumber(QStringLiteral("D-400"), QStringLiteral("pumRestQ")), 10 - q);
        QVERIFY(host.Frame->DataChanged(false));
    }

    // Contracts of unusual shape open; the bulk operations warn when nothing
    // is marked, also on a contract without items.
    void unusualContractsOpen_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("periods");
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("bands");
        // Without periods there are no totals and rests either, only the item list. Otherwise the
        // count is 1 + periods + 2, giving 6 for three periods and 5 for two.
        QTest::newRow("no periods") << 10 << 0 << 1 << 1;
        QTest::newRow("no items") << 0 << 3 << 1 << 6;
        QTest::newRow("no classification") << 10 << 2 << 0 << 5;
    }
    void unusualContractsOpen()
    {
        QFETCH(int, items);
        QFETCH(int, periods);
        QFETCH(int, levels);
        QFETCH(int, bands);
        TFrameTestEnvironment env;
        // Goes straight to the generator, since WriteContract always makes 30 items and puts its
        // own list into the first ones.
        TBdkGenOptions o;
        o.Type = QStringLiteral("pump");
        o.Items = items;
        o.Periods = periods;
        o.Levels = levels;
        const QString file = WriteDrawdown(env.Path(QStringLiteral("odd.bdk")), o);
        TFrameHost<TfraPumper> host;
        host.Open(file);
        QVERIFY(host.Frame->FileIsOpened());
        QCOMPARE(host.Frame->grdView->DataController()->RecordCount(), items);
        QCOMPARE(host.Frame->grdView->Bands()->Count(), bands);
        QCOMPARE(host.Frame->grdView->GroupedColumnCount(), levels);
        TDialogRecorder dialogs;
        host.Frame->actPumpAll->trigger();
        host.Frame->actPumpPercent->trigger();
        // One message per action, in order. The lack of marks is reported even where there is no
        // period to draw in or no item to mark.
        QCOMPARE(TMessageScript::Instance().Messages, (QStringList{kNoMarks, kNoMarks}));
        QVERIFY(dialogs.Titles.isEmpty());
    }

    // A file that does not open leaves the frame as it was.
    void openErrorLeavesNothing()
    {
        TFrameTestEnvironment env;
        TBdkGenOptions offer;
        // A well-formed document of another type, so the failure comes from the type and not from
        // a damaged file.
        offer.Type = QStringLiteral("demand");
        const QString file = env.Path(QStringLiteral("offer.bdk"));
        BdkWriteFile(file, BdkGenerate(offer));
        TFrameHost<TfraPumper> host;
        const int columns = host.Frame->grdView->ColumnCount();
        QVERIFY(OpenRaises(host.Frame, file));
        QVERIFY(!host.Frame->FileIsOpened());
        // Finish after a failed opening must do no harm and leave the same bands and columns as
        // before.
        host.Frame->Finish();
        QVERIFY(!OpenDrawdownModule());
        QCOMPARE(host.Frame->grdView->Bands()->Count(), 1);
        QCOMPARE(host.Frame->grdView->ColumnCount(), columns);
        QVERIFY(!dtmStyle->mifMain->IniFile()->SectionExists(QStringLiteral("Supplier.Info")));
    }

    // A double click shows the item read-only; OK writes nothing. Items can
    // be neither added nor deleted.
    void itemDialogReadOnly()
    {
        TFrameTestEnvironment env;
        TFrameHost<TfraPumper> host;
        TfraPumper *frame = host.Frame;
        // Checked before opening, after opening and after the dialog, as each of these steps could
        // switch the actions on.
        QVERIFY(!frame->actNewItem->isEnabled());
        QVERIFY(!frame->actDeleteItem->isEnabled());
        host.Open(WriteContract(env.Path(QStringLiteral("contract.bdk"))));
        QVERIFY(!frame->actNewItem->isEnabled());
        QVERIFY(!frame->actDeleteItem->isEnabled());

        TcxGridDataController *dc = frame->grdView->DataController();
        const int record = RecordOf(QStringLiteral("A-100"));
        // The order matters: the record is made visible, then its grid row is looked up, then that
        // row is scrolled into view, and only then are its bounds of use for the mouse.
        dc->MakeRecordVisible(record);
        const int row = dc->RowIndexOfRecord(record);
        host.Site()->MakeRowVisible(row);
        const int y = host.Site()->RowBounds(row).center().y();
        int x = -1;
        // Steps across the row by 4 pixels until it meets the description column, so the test
        // doesn't depend on column widths. The click goes 2 pixels further in, away from the
        // cell's edge; x stays -1 if the column isn't found.
        for (int probe = 0; probe < host.Site()->viewport()->width() && x < 0; probe += 4) {
            const TcxGridHitTest h = host.Site()->HitTest(QPoint(probe, y));
            if (h.Kind == TcxGridHitTest::htDataCell && h.Column == frame->grdViewDescr)
                x = probe + 2;
        }
        QVERIFY(x >= 0);

        // A counter instead of a flag, so that a dialog shown twice would be noticed.
        int shown = 0;
        QStringList editable;
        QString code;
        double q = 0;
        QString title;
        WhenDialogShows<Tfrm2btnOfferItem>([&](Tfrm2btnOfferItem *ADialog) {
            ++shown;
            title = ADialog->windowTitle();
            TcxGridDBLayoutView *lay = ADialog->layOfferItem;
            // Collects the names of editable fields rather than a yes or no, so that a failure
            // lists them.
            for (int i = 0; i < lay->ItemCount(); ++i)
                if (lay->Items(i)->CanEdit())
                    editable << lay->Items(i)->DataBinding()->FieldName();
            // typing into the code changes nothing
            if (QWidget *editor = lay->ItemEditor(lay->ItemByFieldName(QStringLiteral("iteCode"))))
                TypeKeys(editor, QStringLiteral("XYZ"));
            code = ADialog->tblOfferItem->FieldByName(QStringLiteral("iteCode"))->AsString();
            q = ADialog->tblOfferItem->FieldByName(QStringLiteral("Q"))->AsFloat();
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        // a double click as the mouse makes it: the first click focuses the row
        QTest::mouseClick(host.Site()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        QTest::mouseDClick(host.Site()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        QCOMPARE(shown, 1);
        QCOMPARE(title, QStringLiteral("Vlastnosti položky zakázky"));
        QVERIFY2(editable.isEmpty(), qPrintable(editable.join(u',')));
        QCOMPARE(code, QStringLiteral("A-100"));
        QCOMPARE(q, 10.0);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!frame->DataChanged(true));
        // An empty delta shows that the dialog's OK did not even post an unchanged row to the
        // view.
        QCOMPARE(OpenDrawdownModule()->qryView->GetDelta()->Count(), 0);
        QVERIFY(RecordOf(QStringLiteral("A-100")) >= 0);
        QVERIFY(!frame->actNewItem->isEnabled());
        QVERIFY(!frame->actDeleteItem->isEnabled());
    }

    // An unchanged contract is not written; a changed one is saved without
    // asking for the supplier's name, whether it is filled in or not.
    void savingNeverAsksForSupplier()
    {
        TFrameTestEnvironment env;
        const QString file = WriteContract(env.Path(QStringLiteral("contract.bdk")), Items(), 3, 1, ClearSupplierName);
        // A time far in the past, so that any new writing of the file would show in its
        // modification time, even if the bytes came out the same.
        const QDateTime old(QDate(2020, 1, 2), QTime(3, 4, 5));
        {
            // Closed at the end of this block, before the file is read and opened by the frame.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const QByteArray bytes = ReadFileBytes(file);
        TFrameHost<TfraPumper> host;
        host.Open(file);
        host.Frame->DoSaveChanges(true);
        QVERIFY(TMessageScript::Instance().Messages.isEmpty());
        QCOMPARE(ReadFileBytes(file), bytes);
        QCOMPARE(QFileInfo(file).fileTime(QFileDevice::FileModificationTime), old);

        // the supplier's name is empty: nothing is asked
        QVERIFY(OpenDrawdownModule()->FindFirmByRole(QStringLiteral("D")));
        QCOMPARE(OpenDrawdownModule()->tblFirm_descr->AsString(), QString());
        // Baseline for the change records: one real save must add exactly one.
        const int changes = OpenDrawdownModule()->tblChange->RecordCount();
        Mark(host.Frame, {QStringLiteral("A-100")});
        host.Frame->actPumpAll->trigger();
        host.Frame->DoSaveChanges(true);
        QCOMPARE(TMessageScript::Instance().Messages,
                 QStringList{QStringLiteral("Soubor \"%1\" byl uložen.").arg(QFileInfo(file).absoluteFilePath())});
        QVERIFY(!host.Frame->DataChanged(false));
        QCOMPARE(OpenDrawdownModule()->tblChange->RecordCount(), changes + 1);

        // "save as" of the unchanged contract: written, with no change record
        const QString other = env.Path(QStringLiteral("other.bdk"));
        // The copy is made when nothing is pending. It becomes the opened file and carries the
        // change record of the save before, but gets none of its own.
        host.Frame->DoSaveAs(other);
        QCOMPARE(host.Frame->OpenedFileName(), other);
        QCOMPARE(OpenDrawdownModule()->tblChange->RecordCount(), changes + 1);
        // Closed before both files are read again, so the checks below see what is on disk and not
        // what the frame holds.
        host.Frame->Finish();

        for (const QString &saved : {file, other}) {
            std::unique_ptr<TdtmBDX> module = BdkOpenDocument(saved);
            TDADataTable *view = module->qryView;
            // Searches the module just opened. RecordOf can't be used here, as it looks into the
            // frame's module, which Finish has closed.
            const int r = FindViewRecord(view, [view] {
                return view->FieldByName(QStringLiteral("iteCode"))->AsString() == QLatin1String("A-100");
            });
            TDARowReadGuard row(*view, r);
            // 1 drawn before and the rest of 4, in the original file and in the copy alike.
            QCOMPARE(view->FieldByName(PumQ(3))->AsFloat(), 5.0);
            QCOMPARE(module->tblChange->RecordCount(), changes + 1);
        }
    }

    // The contract card shows the project and its investor with persons.
    void contractCard()
    {
        TFrameTestEnvironment env;
        TFrameHost<TfraPumper> host;
        host.Open(WriteContract(env.Path(QStringLiteral("contract.bdk"))));
        TdtmBDX_Pump *module = OpenDrawdownModule();
        // Leaves tblFirm on the investor. Name and ID are copied right away, so the comparison
        // doesn't depend on where the table stands after the card was shown.
        QVERIFY(module->FindFirmByRole(QStringLiteral("I")));
        const QString investor = module->tblFirm_descr->AsString();
        const int investorID = module->tblFirm_firID->AsInteger();
        QVERIFY(!investor.isEmpty());

        bool shown = false;
        QString firm;
        QString project;
        QList<int> personFirms;
        QString title;
        bool onProject = false;
        WhenDialogShows<Tfrm2btnPumperCard>([&](Tfrm2btnPumperCard *ACard) {
            shown = true;
            title = ACard->windowTitle();
            onProject = ACard->pgeCard->currentWidget() == ACard->tabProject;
            project = ACard->layProject->ItemValue(ACard->layProject->ItemByFieldName(QStringLiteral("descr"))).ToString();
            firm = ACard->fraInvestor->tblFirm->FieldByName(QStringLiteral("descr"))->AsString();
            // Every person listed is noted by its firm, to show that the card is limited to the
            // investor's own persons.
            TDADataTable *persons = ACard->fraInvestor->tblPerson;
            for (persons->First(); !persons->Eof(); persons->Next())
                personFirms << persons->FieldByName(QStringLiteral("firID"))->AsInteger();
            QTest::mouseClick(ACard->btnOK, Qt::LeftButton);
        });
        host.Frame->actPumperCard->trigger();
        QVERIFY(shown);
        QCOMPARE(title, QStringLiteral("Karta zakázky"));
        QVERIFY(onProject);
        QCOMPARE(firm, investor);
        QCOMPARE(project, module->tblProject_descr->AsString());
        QVERIFY(!personFirms.isEmpty());
        // Expects the investor's ID once for each person. The list is checked for being non-empty
        // first, because two empty lists would also be equal.
        QCOMPARE(personFirms, QList<int>(personFirms.size(), investorID));
        QVERIFY(!host.Frame->DataChanged(false));
    }

    // The supplier's card refuses an empty name and counts an edited one.
    void supplierCard()
    {
        TFrameTestEnvironment env;
        // The name is emptied in the file, so the card opens in the state it has to refuse.
        const QString file = WriteContract(env.Path(QStringLiteral("contract.bdk")), Items(), 3, 1, ClearSupplierName);
        TFrameHost<TfraPumper> host;
        host.Open(file);
        bool refused = false;
        QString title;
        WhenDialogShows<Tfrm2btnSupplierCard>([&refused, &title](Tfrm2btnSupplierCard *ACard) {
            title = ACard->windowTitle();
            QTest::mouseClick(ACard->btnOK, Qt::LeftButton);
            // The first OK, with no name, must leave the card open with this one warning; the
            // second, after the name is set, closes it.
            refused = ACard->isVisible() &&
                      TMessageScript::Instance().Messages == QStringList{QStringLiteral("Musíte zadat název dodavatele")};
            TcxGridDBLayoutView *lay = ACard->fraSupplier->layFirm;
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("descr")), Value(QStringLiteral("Stavby Dvořák")));
            QTest::mouseClick(ACard->btnOK, Qt::LeftButton);
        });
        host.Frame->actPumperSupplier->trigger();
        QCOMPARE(title, QStringLiteral("Karta dodavatele"));
        QVERIFY(refused);
        QVERIFY(host.Frame->DataChanged(false));
        // Drops the warning from the refused OK, so that the check after saving sees only messages
        // of the save.
        TMessageScript::Instance().Reset();
        // With false the save is silent, whereas savingNeverAsksForSupplier passes true and gets
        // the message that the file was saved.
        host.Frame->DoSaveChanges(false);
        QVERIFY(TMessageScript::Instance().Messages.isEmpty());
        QVERIFY(!host.Frame->DataChanged(false));
        // Read back from disk into a separate module, so the name is proved to be in the file and
        // not just in the open frame.
        std::unique_ptr<TdtmBDX> saved = BdkOpenDocument(file);
        QVERIFY(saved->FindFirmByRole(QStringLiteral("D")));
        QCOMPARE(saved->tblFirm_descr->AsString(), QStringLiteral("Stavby Dvořák"));
    }
};

// Supplies main() with the application object that widgets need. The generated .moc is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DrawdownFrame)
#include "DrawdownFrameTest.moc"
