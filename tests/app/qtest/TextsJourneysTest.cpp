// What the window and its dialogs write, read whole: the titles, the columns
// of the file dialogs, the file sizes in Czech, the grid's headers; through
// the real main window started as main() starts it, clicked as a user does.

#include "JourneyTestUtil.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QTreeView>

namespace {

// The detail list of a file dialog, shown.
QTreeView *DetailList(QFileDialog *ADialog)
{
    auto *tree = ADialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (tree && !tree->isVisible())
        if (auto *detail = ADialog->findChild<QToolButton *>(QStringLiteral("detailModeButton")))
            QTest::mouseClick(detail, Qt::LeftButton);
    return tree;
}

// The texts of a file dialog's detail list that its columns cut, each as
// "<header>: <text> (<needed> > <width>)"; the headers too. Waits until the
// list shows AFileName.
QStringList CutInDetailList(QFileDialog *ADialog, const QString &AFileName)
{
    QStringList cut;
    QTreeView *tree = DetailList(ADialog);
    if (!tree || !tree->model())
        return {QStringLiteral("no detail list")};
    if (!QTest::qWaitFor([ADialog, AFileName] { return ListsFile(ADialog, AFileName); }, 120000))
        return {QStringLiteral("the list never showed ") + AFileName};
    Settle();
    QHeaderView *header = tree->header();
    const QAbstractItemModel *model = tree->model();
    const QModelIndex root = tree->rootIndex();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const QString caption = model->headerData(column, Qt::Horizontal).toString();
        const int width = header->sectionSize(column);
        // the last section takes the rest of the list's width
        const bool last = header->visualIndex(column) == header->count() - 1;
        if (!last && header->sectionSizeHint(column) > width)
            cut << QStringLiteral("%1 (header): %2 > %3").arg(caption).arg(header->sectionSizeHint(column)).arg(width);
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QModelIndex index = model->index(row, column, root);
            const QRect cell = tree->visualRect(index);
            if (cell.isEmpty())
                continue;
            // the delegate's own measure of the text it paints whole: the
            // text and the style's margins
            QStyleOptionViewItem option;
            option.initFrom(tree);
            option.font = tree->font();
            option.fontMetrics = tree->fontMetrics();
            option.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
            const int needed = tree->itemDelegateForIndex(index)->sizeHint(option, index).width();
            if (column > 0 && cell.right() >= tree->viewport()->width())
                cut << QStringLiteral("%1: %2 (out of the list's view)").arg(caption, index.data().toString());
            else if (needed > cell.width())
                cut << QStringLiteral("%1: %2 (%3 > %4)").arg(caption, index.data().toString()).arg(needed).arg(cell.width());
        }
    }
    return cut;
}

// The texts painted in a grid's column headers, each with its column: the
// captions of the number columns and of the marking column must show whole
// inside their cells (and clear of the sort mark).
QStringList NumberCaptionsCut(TfraBase *AFrame)
{
    TcxGridSite *site = Site(AFrame);
    QStringList cut;
    for (bool right : {false, true}) {
        site->horizontalScrollBar()->setValue(right ? site->horizontalScrollBar()->maximum() : 0);
        QApplication::processEvents();
        const std::vector<TcxColumnSpan> spans = site->ColumnSpans();
        const std::vector<TPaintedText> texts = RecordPaintedTexts(site);
        for (const TcxColumnSpan &span : spans) {
            TcxGridColumn *column = span.Column;
            const bool checked = Cx::IsNumericField(column->Field()) || column->Tag() == TcxDrawCell::MarkColumnTag;
            if (!checked || span.Right <= 0 || span.Left >= site->viewport()->width())
                continue;
            // the header's row: where the hit test finds this column's header
            int top = -1, bottom = -1;
            for (int y = 0; y < site->viewport()->height(); ++y) {
                const TcxGridHitTest h = site->HitTest(QPoint((span.Left + span.Right) / 2, y));
                if (h.Kind == TcxGridHitTest::htHeader && h.Column == column) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
            }
            if (top < 0)
                continue;
            const int end = span.Right - (column->SortOrder() != Cx::soNone && column->GroupIndex() < 0 ? 12 : 0);
            QStringList words;
            bool whole = true;
            for (const TPaintedText &t : texts) {
                // a text belongs to the header it begins in
                const QPointF c = t.Box.center();
                if (c.y() < top || c.y() > bottom || t.Box.left() < span.Left || t.Box.left() >= span.Right)
                    continue;
                words << t.Text.trimmed();
                whole = whole && t.Box.left() >= span.Left && t.Box.right() <= end && t.Box.bottom() <= bottom + 1;
            }
            const QString painted = words.join(u' ');
            if (!whole || painted != column->Caption())
                cut << QStringLiteral("%1: \"%2\" painted as \"%3\" in %4 px").arg(column->objectName(), column->Caption(), painted).arg(span.Right - span.Left);
        }
    }
    site->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    cut.removeDuplicates();
    return cut;
}

} // namespace

class TextsJourneys : public TJourneys {
    Q_OBJECT

private slots:
    // "Uložit jako" onto the open file itself: the question whether to
    // replace it carries the save dialog's title whole, and "Ano" saves.
    void overwriteQuestionShowsItsWholeTitle()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("prepsat.bdk"));
        Start(offer);
        QString title, text, cut = QStringLiteral("no question");
        bool asked = false;
        WhenDialogShows<QFileDialog>([&](QFileDialog *ADialog) {
            WhenDialogShows<QMessageBox>([&](QMessageBox *ABox) {
                asked = true;
                title = ABox->windowTitle();
                text = ABox->text();
                cut = TitleCut(ABox);
                QAbstractButton *yes = ABox->button(QMessageBox::Yes);
                QVERIFY(yes);
                QTest::mouseClick(yes, Qt::LeftButton);
            });
            auto *buttons = ADialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QPushButton *save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
            QVERIFY(save);
            QTest::mouseClick(save, Qt::LeftButton);
        });
        const QDateTime before = QFileInfo(offer).lastModified();
        QVERIFY(ClickRibbonButton(QStringLiteral("Soubor"), QStringLiteral("btnSaveFileAs")));
        QTRY_VERIFY(asked);
        QCOMPARE(title, QStringLiteral("Zadejte jméno výstupního souboru"));
        QVERIFY2(text.contains(QStringLiteral("prepsat.bdk")), qPrintable(text));
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        // answered "Ano": the document is written there
        QTRY_VERIFY(QFileInfo(offer).lastModified() >= before);
        QCOMPARE(StatusText(), QStringLiteral("[") + QDir::toNativeSeparators(offer) + u']');
    }

    // The file dialogs' detail list: every type ("Soubor BDK", "Složka"),
    // size and date shows whole, and so do the column headers.
    void fileDialogListShowsItsTextsWhole()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("typy.bdk"));
        QDir().mkpath(FEnv->Path(QStringLiteral("podklady")));
        Start(offer);
        QStringList cut = {QStringLiteral("no dialog")};
        WhenDialogShows<QFileDialog>([&](QFileDialog *ADialog) {
            cut = CutInDetailList(ADialog, offer);
            ADialog->reject();
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Soubor"), QStringLiteral("btnOpenFile")));
        QTRY_VERIFY(cut != QStringList{QStringLiteral("no dialog")});
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    // Sizes under a kilobyte are counted in Czech: 1 bajt, 2 to 4 bajty,
    // 0 and 5 and more bajtů.
    void fileSizesInCzech()
    {
        const QString folder = FEnv->Path(QStringLiteral("velikosti"));
        QDir().mkpath(folder);
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("velikosti/nabidka.bdk"));
        const QList<std::pair<int, QString>> sizes = {
            {0, QStringLiteral("0 bajtů")},   {1, QStringLiteral("1 bajt")},      {2, QStringLiteral("2 bajty")},
            {4, QStringLiteral("4 bajty")},   {5, QStringLiteral("5 bajtů")},     {11, QStringLiteral("11 bajtů")},
            {22, QStringLiteral("22 bajtů")}, {1000, QStringLiteral("1 000 bajtů")}, {2048, QStringLiteral("2,0 kB")},
        };
        for (const auto &[size, text] : sizes) {
            QFile file(folder + QStringLiteral("/soubor%1.txt").arg(size));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'x'));
        }
        Start(offer);
        QMap<QString, QString> shown;
        bool done = false;
        WhenDialogShows<QFileDialog>([&](QFileDialog *ADialog) {
            // every file listed ("Všechny soubory")
            ADialog->selectNameFilter(ADialog->nameFilters().constLast());
            QTreeView *tree = DetailList(ADialog);
            const QString last = QStringLiteral("soubor%1.txt").arg(sizes.last().first);
            if (tree && QTest::qWaitFor([&] { return ListsFile(ADialog, folder + u'/' + last); }, 120000)) {
                const QAbstractItemModel *model = tree->model();
                const QModelIndex root = tree->rootIndex();
                for (int row = 0; row < model->rowCount(root); ++row)
                    shown[model->index(row, 0, root).data().toString()] =
                        model->index(row, 1, root).data().toString().replace(QChar(0x00A0), u' ');
            }
            done = true;
            ADialog->reject();
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Soubor"), QStringLiteral("btnOpenFile")));
        QTRY_VERIFY(done);
        for (const auto &[size, text] : sizes)
            QCOMPARE(shown.value(QStringLiteral("soubor%1.txt").arg(size)), text);
    }

    // The number columns are as wide as their numbers and their captions:
    // "Pořadí" shows whole in the offer, every period's caption in the
    // drawdown; a width the user dragged stays the user's.
    void numberColumnsShowTheirCaptions()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("poradi.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        {
            const QStringList cut = NumberCaptionsCut(f);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        }
        // the user makes "Pořadí" narrow: it stays so, in the next session too
        DragColumnEdge(f, f->grdViewiteOrder, 30 - f->grdViewiteOrder->Width());
        QCOMPARE(f->grdViewiteOrder->Width(), 30);
        QVERIFY(f->grdViewiteOrder->UserWidth());
        QVERIFY(CloseProgram());
        EndProgram();
        Start(offer);
        QCOMPARE(frmAdmin->fraOffer->grdViewiteOrder->Width(), 30);
        QVERIFY(CloseProgram());
        EndProgram();

        const QString pump = CopySample(*FEnv, QStringLiteral("pump.bdk"), QStringLiteral("poradi-cerpani.bdk"));
        Start(pump);
        const QStringList cut = NumberCaptionsCut(frmAdmin->fraPumper);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }
};

QTEST_MAIN(TextsJourneys)
#include "TextsJourneysTest.moc"
