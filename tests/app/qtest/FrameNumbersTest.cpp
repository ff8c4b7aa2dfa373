// The numbers of the document frames as painted: in the default layout of a
// generated 100,000-item offer and of drawdowns, every group text, group sum,
// footer and cell painted lies inside its cell, measured with the fonts the
// painter used, and no number is shown as the overflow mark.

#include "FrameTestUtil.h"
#include "PaintRecorderTestUtil.h"

#include "Sotex.frOffer.h"
#include "Sotex.frPumper.h"
#include "cxCellText.h"

#include <QScrollBar>

namespace {

// Checks what the site paints now: below the headers, every text lies inside
// one column's span, and none is the overflow mark. Returns the group rows
// and footer texts seen (for the caller's counts).
int CheckPaintedTexts(TcxGridSite *ASite, const QString &AWhere)
{
    const int top = ASite->TopRowIndex();
    const QRect first = ASite->RowBounds(top);
    if (first.isEmpty()) {
        [&] { QFAIL(qPrintable(AWhere + QStringLiteral(": no row shown"))); }();
        return 0;
    }
    // the group rows shown
    std::vector<QRect> groupRows;
    const TcxGridDataController *dc = ASite->GridView()->DataController();
    for (int r = top; r < top + ASite->VisibleRowCount() && r < dc->RowCount(); ++r)
        if (dc->GetRowInfo(r).IsGroup)
            groupRows.push_back(ASite->RowBounds(r));
    const std::vector<TcxColumnSpan> spans = ASite->ColumnSpans();
    const int viewWidth = ASite->viewport()->width();
    int checked = 0;
    for (const TPaintedText &t : RecordPaintedTexts(ASite)) {
        if (t.Text.trimmed().isEmpty() || t.Box.center().y() < first.top())
            continue;
        if (t.Box.left() >= viewWidth || t.Box.right() <= spans.front().Left)
            continue; // out of view
        const TcxColumnSpan *cell = nullptr;
        for (const TcxColumnSpan &s : spans)
            if (t.Box.left() >= s.Left - 0.5 && t.Box.left() < s.Right)
                cell = &s;
        const QString where = AWhere + QStringLiteral(": \"%1\"").arg(t.Text);
        if (!cell) {
            [&] { QFAIL(qPrintable(where + QStringLiteral(" starts outside every column"))); }();
            return checked;
        }
        if (t.Box.right() > cell->Right + 0.5) {
            [&] {
                QFAIL(qPrintable(where + QStringLiteral(" needs %1 px, its cell %2 (%3) ends at %4")
                                             .arg(t.Box.width())
                                             .arg(cell->Column->objectName())
                                             .arg(cell->Left)
                                             .arg(cell->Right)));
            }();
            return checked;
        }
        if (t.Text == Cx::NumberOverflowMark()) {
            [&] { QFAIL(qPrintable(where + QStringLiteral(" in ") + cell->Column->objectName())); }();
            return checked;
        }
        bool inGroupRow = false;
        for (const QRect &g : groupRows)
            inGroupRow = inGroupRow || (t.Box.center().y() >= g.top() && t.Box.center().y() <= g.bottom());
        if (inGroupRow || t.Box.center().y() > ASite->viewport()->height() - 2 * first.height())
            ++checked;
    }
    return checked;
}

// Checks the grid collapsed, expanded to level 1 and fully expanded, scrolled
// to the left and to the right.
void CheckGrid(TcxGridSite *ASite, const QString &AName)
{
    TcxGridDataController *dc = ASite->GridView()->DataController();
    int seen = 0;
    for (int level : {-1, 0, 99}) {
        if (level < 0)
            dc->FullCollapse();
        else if (level == 99)
            dc->FullExpand();
        else
            dc->ExpandToLevel(level);
        ASite->SetTopRowIndex(0);
        for (bool right : {false, true}) {
            ASite->horizontalScrollBar()->setValue(right ? ASite->horizontalScrollBar()->maximum() : 0);
            QApplication::processEvents();
            seen += CheckPaintedTexts(ASite, QStringLiteral("%1, level %2, %3").arg(AName).arg(level).arg(right ? "right" : "left"));
            if (QTest::currentTestFailed())
                return;
        }
    }
    QVERIFY2(seen > 10, qPrintable(AName + QStringLiteral(": group rows and footer were painted")));
}

} // namespace

class FrameNumbers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TFrameTestEnvironment::InitTestCase(); }

    // The generated 100,000-item offer: its footer needs ten digits and more.
    void offer100k()
    {
        TFrameTestEnvironment env;
        const QString file = env.Path(QStringLiteral("offer.bdk"));
        QCOMPARE(RunBdkTool({QStringLiteral("gen"), QStringLiteral("--type"), QStringLiteral("demand"),
                             QStringLiteral("--items"), QStringLiteral("100000"), file}),
                 QString());
        TFrameHost<TfraOffer> host;
        host.Open(file);
        const TcxGridDataController *dc = host.Frame->grdView->DataController();
        QCOMPARE(dc->RecordCount(), 100000);
        QVERIFY(dc->FooterSummaryText(0).size() >= 13); // "3 691 694 107": ten digits
        CheckGrid(host.Site(), QStringLiteral("offer"));
    }

    // Orders of three digits and more show whole in Pc.
    void offerOrderNumbers()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("orders.bdk")), OfferOptions(40, 1),
                                        [](TdtmBDX_Demand &M) {
                                            int order = 99990;
                                            UpdateRows(M.tblItem, {}, [&] { M.tblItem_iteOrder->SetAsInteger(++order); });
                                        });
        TFrameHost<TfraOffer> host;
        host.Open(file);
        CheckGrid(host.Site(), QStringLiteral("orders"));
    }

    // Wide negative numbers (unit prices of eight digits below zero among
    // small positive ones, and their negative prices and sums) show whole.
    void offerNegativeNumbers()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("negative.bdk")), OfferOptions(40, 2),
                                        [](TdtmBDX_Demand &M) {
                                            int n = 0;
                                            UpdateRows(M.tblItem, {}, [&] {
                                                M.tblItem_unitPrice->SetAsFloat(++n % 2 ? -98765432.1 : 1.5);
                                                M.tblItem_q->SetAsFloat(n % 2 ? 1 : 2.5);
                                            });
                                        });
        TFrameHost<TfraOffer> host;
        host.Open(file);
        CheckGrid(host.Site(), QStringLiteral("negative"));
    }

    void drawdown_data()
    {
        QTest::addColumn<QStringList>("generate");
        QTest::newRow("sample") << QStringList{QStringLiteral("--sample"), QStringLiteral("pump")};
        QTest::newRow("100000 items") << QStringList{QStringLiteral("--type"), QStringLiteral("pump"),
                                                     QStringLiteral("--items"), QStringLiteral("100000")};
    }
    void drawdown()
    {
        QFETCH(QStringList, generate);
        TFrameTestEnvironment env;
        const QString file = env.Path(QStringLiteral("drawdown.bdk"));
        QCOMPARE(RunBdkTool(QStringList{QStringLiteral("gen")} + generate + QStringList{file}), QString());
        TFrameHost<TfraPumper> host;
        host.Open(file);
        CheckGrid(host.Site(), QStringLiteral("drawdown"));
    }
};

QTEST_MAIN(FrameNumbers)
#include "FrameNumbersTest.moc"
