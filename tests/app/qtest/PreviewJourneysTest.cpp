// The print preview through the real main window: Ctrl+T pressed over the
// offer's and the drawdown's grid opens the modal preview of the grid's
// report; its pages are read (printed from the preview to a PDF, read back by
// pdftotext), paged through, zoomed, and the preview is closed. Every text it
// shows is Czech.

#include "JourneyTestUtil.h"

#include "cxPrintPreview.h"

#include <QPrintPreviewWidget>
#include <QToolBar>

namespace {

// What one preview showed and did, read while it was open.
struct TPreviewSeen {
    bool Shown = false;
    bool Modal = false;
    QString Title;
    QStringList Texts;     // of its commands, tool tips and labels, as shown
    QStringList PageTexts; // the page counter, page after page
    int Pages = 0;
    bool BackToFirst = false;
    double ZoomBefore = 0, ZoomAfterIn = 0, ZoomAfterOut = 0;
    QString ZoomTextBefore, ZoomTextAfterIn;
    bool PrintShown = false;
    bool OpenAfterPrint = false;
};

// The commands of the preview's tool bar, in order.
const QStringList SCommands{QStringLiteral("Tisk"),          QStringLiteral("První strana"),
                            QStringLiteral("Předchozí strana"), QStringLiteral("Další strana"),
                            QStringLiteral("Poslední strana"), QStringLiteral("Zmenšit"),
                            QStringLiteral("Zvětšit"),       QStringLiteral("Přizpůsobit šířce"),
                            QStringLiteral("Celá strana"),   QStringLiteral("Zavřít")};

// A text of the preview that is none of its Czech words: English, or a
// counter or zoom of another form.
bool IsPreviewText(const QString &AText)
{
    static const QRegularExpression counter(QStringLiteral("^Strana \\d+ z \\d+$"));
    static const QRegularExpression zoom(QStringLiteral("^\\d+ %$"));
    return AText.isEmpty() || SCommands.contains(AText) || counter.match(AText).hasMatch() ||
           zoom.match(AText).hasMatch();
}

// Clicks the tool bar's button of a command.
void ClickCommand(TdxPrintPreviewDialog *ADialog, QAction *AAction)
{
    QToolBar *bar = ADialog->findChild<QToolBar *>();
    QVERIFY(bar);
    QWidget *button = bar->widgetForAction(AAction);
    QVERIFY2(button && button->isVisible(), qPrintable(AAction->text()));
    QVERIFY2(button->isEnabled(), qPrintable(AAction->text()));
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
}

} // namespace

class PreviewJourneys : public TJourneys {
    Q_OBJECT

private:
    // The program started on a document as the shell starts it, shown, the
    // document's grid focused.
    void Start(const QString &AFile)
    {
        TJourneys::Start(AFile);
        Site(frmAdmin->Frame())->setFocus();
        Settle();
        // every group opened (Ctrl+9, "Rozbalit vše"): the report prints the
        // rows the grid shows
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_9, Qt::ControlModifier);
        Settle();
    }

    // Ctrl+T over the frame's grid; the preview read, paged through, zoomed,
    // printed to APdf and closed: the preview of the frame's grid.
    void PreviewWithCtrlT(TfraBase *AFrame, const QString &APdf, TPreviewSeen &ASeen)
    {
        QFile::remove(APdf);
        QApplication::setActiveWindow(frmAdmin);
        QTRY_VERIFY(dtmStyle->GridAction(QStringLiteral("acxPrintPreview"))->isEnabled());
        QPointer<TdxPrintPreviewDialog> preview;
        QPointer<QTimer> watch = WhenDialogShows<TdxPrintPreviewDialog>([&](TdxPrintPreviewDialog *ADialog) {
            preview = ADialog;
            ASeen.Shown = true;
            ASeen.Modal = ADialog->isModal() || ADialog->windowModality() != Qt::NonModal;
            ASeen.Title = ADialog->windowTitle();
            QTRY_VERIFY(ADialog->PageCount() > 0);
            ASeen.Pages = ADialog->PageCount();
            for (QAction *a : ADialog->findChild<QToolBar *>()->actions())
                if (!a->isSeparator())
                    ASeen.Texts << a->text() << a->toolTip();
            for (QWidget *w : ADialog->findChildren<QWidget *>()) {
                if (!w->isVisible())
                    continue;
                if (auto *label = qobject_cast<QLabel *>(w))
                    ASeen.Texts << label->text();
                if (auto *button = qobject_cast<QAbstractButton *>(w))
                    ASeen.Texts << button->text() << button->toolTip();
            }
            // page after page, then back to the first
            ASeen.PageTexts << ADialog->findChild<QLabel *>(QStringLiteral("lblPage"))->text();
            while (ADialog->actNextPage->isEnabled()) {
                ClickCommand(ADialog, ADialog->actNextPage);
                ASeen.PageTexts << ADialog->findChild<QLabel *>(QStringLiteral("lblPage"))->text();
                if (ASeen.PageTexts.size() > ASeen.Pages + 1)
                    break;
            }
            if (ADialog->actFirstPage->isEnabled())
                ClickCommand(ADialog, ADialog->actFirstPage);
            ASeen.BackToFirst = ADialog->CurrentPage() == 1 && !ADialog->actPreviousPage->isEnabled();
            // zoomed in and out
            ASeen.ZoomBefore = ADialog->Preview()->zoomFactor();
            ASeen.ZoomTextBefore = ADialog->findChild<QLabel *>(QStringLiteral("lblZoom"))->text();
            ClickCommand(ADialog, ADialog->actZoomIn);
            ASeen.ZoomAfterIn = ADialog->Preview()->zoomFactor();
            ASeen.ZoomTextAfterIn = ADialog->findChild<QLabel *>(QStringLiteral("lblZoom"))->text();
            ClickCommand(ADialog, ADialog->actZoomOut);
            ClickCommand(ADialog, ADialog->actZoomOut);
            ASeen.ZoomAfterOut = ADialog->Preview()->zoomFactor();
            ClickCommand(ADialog, ADialog->actFitPage);
            // printed from the preview, which stays open
            AnswerPrintDialog(APdf, ASeen.PrintShown);
            ClickCommand(ADialog, ADialog->actPrint);
            QTRY_VERIFY(ASeen.PrintShown);
            ASeen.OpenAfterPrint = ADialog->isVisible();
            ClickCommand(ADialog, ADialog->actClose);
        });
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && focus->window() == frmAdmin);
        // a preview that never shows stops the watch
        const auto stop = qScopeGuard([&watch] { delete watch; });
        QTest::keyClick(focus, Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(ASeen.Shown, 30000);
        QTRY_VERIFY(!preview);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // it was the report of this frame's grid
        TBasedxReportLink *link = dtmStyle->ComponentPrinter->CurrentLink();
        QVERIFY(link);
        QCOMPARE(link->Component(), static_cast<QObject *>(AFrame->cgrView));
    }

    // The preview's pages as the PDF printed from it holds them: its page
    // count, "Strana N z M" on each, the first level's groups and the footer's sums.
    void CheckPages(TfraBase *AFrame, const QString &APdf, const TPreviewSeen &ASeen)
    {
        QVERIFY(ASeen.Shown);
        QVERIFY(ASeen.Modal);
        QCOMPARE(ASeen.Title, QStringLiteral("Náhled tisku"));
        for (const QString &text : ASeen.Texts)
            QVERIFY2(IsPreviewText(text), qPrintable(text));
        for (const QString &command : SCommands)
            QVERIFY2(ASeen.Texts.contains(command), qPrintable(command));

        QVERIFY2(ASeen.Pages > 1, qPrintable(QString::number(ASeen.Pages) + ASeen.PageTexts.join(u',')));
        QStringList expected;
        for (int i = 1; i <= ASeen.Pages; ++i)
            expected << QStringLiteral("Strana %1 z %2").arg(i).arg(ASeen.Pages);
        QCOMPARE(ASeen.PageTexts, expected);
        QVERIFY(ASeen.BackToFirst);

        QVERIFY(ASeen.ZoomBefore > 0);
        QVERIFY(qAbs(ASeen.ZoomAfterIn / ASeen.ZoomBefore - 1.25) < 0.01);
        QVERIFY(ASeen.ZoomTextAfterIn != ASeen.ZoomTextBefore);
        QCOMPARE(ASeen.ZoomTextAfterIn, QStringLiteral("%1 %").arg(qRound(ASeen.ZoomAfterIn * 100)));
        QVERIFY(ASeen.ZoomAfterOut < ASeen.ZoomBefore);

        QVERIFY(ASeen.PrintShown);
        QVERIFY(ASeen.OpenAfterPrint);
        QTRY_VERIFY(QFileInfo::exists(APdf));
        const QStringList pages = PdfPages(APdf);
        QCOMPARE(pages.size(), ASeen.Pages);
        // every page: the header functions' texts (the bidder, the demand)
        // at its top, "Strana N z M" at its bottom
        const QStringList header = dxHFFunctionLibrary().Texts();
        QVERIFY(!header.isEmpty());
        for (int i = 0; i < pages.size(); ++i) {
            for (const QString &text : header)
                QVERIFY2(pages[i].left(pages[i].indexOf(u'\n')).contains(text.simplified()),
                         qPrintable(text + u'\n' + pages[i].left(300)));
            QVERIFY2(pages[i].contains(QStringLiteral("Strana %1 z %2").arg(i + 1).arg(pages.size())),
                     qPrintable(pages[i].right(300)));
        }
        const QString all = pages.join(u'\n');
        const QStringList groups = TopGroupTexts(AFrame);
        QVERIFY(!groups.isEmpty());
        for (const QString &text : groups)
            QVERIFY2(all.contains(text), qPrintable(text));
        // the footer's sums of the columns the grid shows (a drawdown shows
        // its last period's band only)
        TcxGridDataController *dc = AFrame->grdView->DataController();
        int sums = 0;
        for (const TcxColumnSpan &span : Site(AFrame)->ColumnSpans()) {
            for (int s : AFrame->grdView->FooterSummaryIndexesOf(span.Column)) {
                const QString text = dc->FooterSummaryText(s);
                if (text.isEmpty())
                    continue;
                ++sums;
                // pdftotext reads the thousand separator's glyph as a space
                QVERIFY2(all.contains(QString(text).replace(QChar(0x00A0), u' ')),
                         qPrintable(span.Column->objectName() + u' ' + text));
            }
        }
        QVERIFY(sums > 0);
    }

private slots:

    // Ctrl+T over the offer: the preview of its grid's report, the same
    // pages as its print, paged, zoomed and printed from; then the same over
    // the drawdown. The documents run over several pages.
    void ctrlTPreviewsTheOfferAndTheDrawdown()
    {
        Start(WriteOffer(FEnv->Path(QStringLiteral("nahled.bdk")), OfferOptions(120, 3)));
        TfraOffer *o = frmAdmin->fraOffer;
        {
            TPreviewSeen seen;
            const QString pdf = FEnv->Path(QStringLiteral("nahled-nabidka.pdf"));
            PreviewWithCtrlT(o, pdf, seen);
            CheckPages(o, pdf, seen);
        }
        QVERIFY2(TMessageScript::Instance().Messages.isEmpty(),
                 qPrintable(TMessageScript::Instance().Messages.join(u'\n')));
        EndProgram();

        TBdkGenOptions drawdown;
        drawdown.Type = QStringLiteral("pump");
        drawdown.Items = 120;
        Start(WriteDrawdown(FEnv->Path(QStringLiteral("nahled-cerpani.bdk")), drawdown));
        TfraPumper *p = frmAdmin->fraPumper;
        {
            TPreviewSeen seen;
            const QString pdf = FEnv->Path(QStringLiteral("nahled-zakazka.pdf"));
            PreviewWithCtrlT(p, pdf, seen);
            CheckPages(p, pdf, seen);
        }
        QVERIFY2(TMessageScript::Instance().Messages.isEmpty(),
                 qPrintable(TMessageScript::Instance().Messages.join(u'\n')));
    }
};

QTEST_MAIN(PreviewJourneys)
#include "PreviewJourneysTest.moc"
