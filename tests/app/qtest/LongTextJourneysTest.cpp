// Long texts and many columns in the real main window, started as main()
// starts it: an offer whose first item has a comment of a million characters
// shows that item, opens every group with Ctrl+9 and hints the comment in
// what the screen holds, while saving and exporting keep the whole comment;
// a layout of thousands of columns more than the frame's comes back at the
// next start, and the grid scrolls to the last of them.

#include "JourneyTestUtil.h"

#include "BdkGen.h"

#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>

class LongTextJourneys : public TJourneys {
    Q_OBJECT

private:
    // The hint shown now, or nullptr.
    static QLabel *ShownHint()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                return qobject_cast<QLabel *>(w);
        return nullptr;
    }

private slots:

    void longCommentShowsSavesAndExports()
    {
        constexpr int kComment = 1 << 20;
        TBdkGenOptions options;
        options.Items = 100;
        options.LongComment = kComment;
        const QString offer = FEnv->Path(QStringLiteral("dlouhy.bdk"));
        BdkWriteFile(offer, BdkGenerate(options));
        Start(offer);
        frmAdmin->resize(1600, 1000);
        Settle();
        TfraOffer *f = frmAdmin->fraOffer;
        TdtmBDX_Demand *m = static_cast<TdtmBDX_Demand *>(f->BDXModule());
        const int record = FindViewRecord(m->qryView, [m] { return m->qryView_comment->AsString().size() > 1000; });
        QVERIFY(record >= 0);
        const QString comment = f->grdView->CellText(record, f->grdViewcomment);
        QCOMPARE(comment.size(), kComment);

        // Ctrl+9 opens every group
        TcxGridDataController *dc = f->grdView->DataController();
        Site(f)->setFocus();
        QTest::keyClick(Site(f), Qt::Key_9, Qt::ControlModifier);
        Settle();
        QVERIFY(dc->GroupCount() > 0);
        for (int g = 0; g < dc->GroupCount(); ++g)
            QVERIFY2(dc->GetExpanded(g), qPrintable(QString::number(g)));

        // the comment's hint: its first lines, as many as the screen holds
        dc->MakeRecordVisible(record);
        Site(f)->MakeRowVisible(dc->RowIndexOfRecord(record));
        Settle();
        const QPoint at = CellCentre(f, dc->RowIndexOfRecord(record), f->grdViewcomment);
        QVERIFY(at.x() >= 0);
        QHelpEvent help(QEvent::ToolTip, at, Site(f)->viewport()->mapToGlobal(at));
        QApplication::sendEvent(Site(f)->viewport(), &help);
        QLabel *hint = ShownHint();
        QVERIFY(hint);
        const QStringList hintLines = hint->text().split(u'\n');
        const QStringList commentLines = comment.left(200000).split(QStringLiteral("\r\n"));
        // each line whole, or as much of it as the screen is wide and an ellipsis
        const QString ellipsis(QChar(0x2026));
        QVERIFY(hintLines.size() > 2 && hintLines.size() < commentLines.size());
        for (int i = 0; i + 1 < hintLines.size(); ++i)
            QVERIFY2(hintLines[i] == commentLines[i] ||
                         (hintLines[i].endsWith(ellipsis) && commentLines[i].startsWith(hintLines[i].chopped(1))),
                     qPrintable(hintLines[i]));
        QCOMPARE(hintLines.last(), ellipsis);
        const QScreen *screen = QGuiApplication::screenAt(Site(f)->viewport()->mapToGlobal(at));
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QVERIFY(hintLines.size() * QFontMetrics(QToolTip::font()).height() <=
                screen->availableGeometry().height() + QFontMetrics(QToolTip::font()).height());
        QToolTip::hideText();

        // a price typed and saved: the file keeps the whole comment
        const int priced = FindViewRecord(m->qryView, [m] {
            return m->qryView_priceLock->AsString() != QLatin1String("T") && !m->qryView_q->IsNull();
        });
        QVERIFY(priced >= 0);
        ClickCell(f, priced, f->grdViewunitPrice);
        TypeText(QStringLiteral("77,5"), Qt::Key_Return);
        TMessageScript::Instance().Answers = {mrNo};
        QVERIFY(ClickRibbonButton(QStringLiteral("Soubor"), QStringLiteral("btnSaveFile")));
        QCOMPARE(TMessageScript::Instance().Messages.last(), QStringLiteral("Soubor \"%1\" byl uložen.").arg(offer));
        TMessageScript::Instance().Reset();
        {
            std::unique_ptr<TdtmBDX> saved = BdkOpenDocument(offer);
            auto *demand = static_cast<TdtmBDX_Demand *>(saved.get());
            QVERIFY(FindViewRecord(demand->qryView, [demand, &comment] {
                        return demand->qryView_comment->AsString() == comment;
                    }) >= 0);
        }

        // the text export carries the whole comment
        const QString text = FEnv->Path(QStringLiteral("dlouhy.txt"));
        ExportThroughTheRibbon(text, 5);
        if (QTest::currentTestFailed())
            return;
        QFile file(text);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString exported = QString::fromUtf8(file.readAll());
        QVERIFY(exported.size() > kComment);
        const QString end = comment.mid(comment.lastIndexOf(QStringLiteral("\r\n")) + 2);
        QVERIFY(end.size() > 10);
        QVERIFY2(exported.contains(end), qPrintable(end));
    }

    void manyColumnsComeBackAndScroll()
    {
        constexpr int kColumns = 3000;
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("sloupce.bdk"));
        Start(offer);
        TcxGridDBBandedTableView *view = frmAdmin->fraOffer->grdView;
        const int own = view->ColumnCount();
        {
            TcxGridViewUpdateGuard update(view);
            for (int c = 0; c < kColumns; ++c) {
                auto *column = new TcxGridDBBandedColumn(view);
                column->setObjectName(QStringLiteral("grdViewExtra%1").arg(c));
                column->SetCaption(QStringLiteral("Sloupec %1").arg(c));
                column->DataBinding()->SetFieldName(QStringLiteral("extra%1").arg(c));
                column->SetWidth(60);
            }
        }
        QVERIFY(CloseProgram());
        EndProgram();

        Start(offer);
        QVERIFY2(TMessageScript::Instance().Messages.isEmpty(),
                 qPrintable(TMessageScript::Instance().Messages.join(u'\n')));
        view = frmAdmin->fraOffer->grdView;
        QVERIFY(view->ColumnCount() >= own + kColumns);
        QVERIFY(frmAdmin->fraOffer->BDXModule());
        // scrolled to the right end, the last column shows whole
        QScrollBar *bar = Site(frmAdmin->fraOffer)->horizontalScrollBar();
        bar->setValue(bar->maximum());
        Settle();
        const std::vector<TcxColumnSpan> spans = Site(frmAdmin->fraOffer)->ColumnSpans();
        QVERIFY(!spans.empty());
        QCOMPARE(spans.back().Column->objectName(), QStringLiteral("grdViewExtra%1").arg(kColumns - 1));
        QCOMPARE(spans.back().Column->Caption(), QStringLiteral("Sloupec %1").arg(kColumns - 1));
        QVERIFY(spans.back().Right <= Site(frmAdmin->fraOffer)->viewport()->width());
        QVERIFY(spans.back().Left >= 0);
    }
};

QTEST_MAIN(LongTextJourneys)
#include "LongTextJourneysTest.moc"
