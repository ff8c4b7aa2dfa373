// Numbers through the real main window, started as main() starts it: what
// "Dočerpat" and "Procentuální čerpání" store when clicked on the ribbon, and
// how large sums read on screen, in the exports (read back by openpyxl, xlrd
// and LibreOffice) and in print (pdftotext).

#include "JourneyTestUtil.h"

#include "RtlFormatFloat.h"

namespace {

// A drawdown of two periods whose items the journeys set: each item's code,
// quantity and unit price, and what is drawn in the period the grid does not
// show (the grid shows the last one; 0: nothing). No item is locked.
struct TDrawdownItem {
    QString Code;
    double Q;
    double UnitPrice;
    double DrawnBefore;
};

QString WriteNumbersDrawdown(const QString &AFileName, const std::vector<TDrawdownItem> &AItems)
{
    TBdkGenOptions options;
    options.Type = QStringLiteral("pump");
    options.Items = int(AItems.size());
    options.Periods = 2;
    options.Levels = 1;
    options.GroupLevels = 1;
    return WriteDrawdown(AFileName, options, [&AItems](TdtmBDX_Pump &M) {
        // the period the grid does not show: the first by its order
        int hidden = -1, hiddenOrder = 0;
        for (M.tblPeriod->First(); !M.tblPeriod->Eof(); M.tblPeriod->Next())
            if (hidden < 0 || M.tblPeriod_perOrder->AsInteger() < hiddenOrder) {
                hidden = M.tblPeriod_perID->AsInteger();
                hiddenOrder = M.tblPeriod_perOrder->AsInteger();
            }
        size_t i = 0;
        for (M.tblItem->First(); !M.tblItem->Eof() && i < AItems.size(); M.tblItem->Next(), ++i) {
            const TDrawdownItem &item = AItems[i];
            M.tblItem->Edit();
            M.tblItem_iteCode->SetAsString(item.Code);
            M.tblItem_q->SetAsFloat(item.Q);
            M.tblItem_unitPrice->SetAsFloat(item.UnitPrice);
            M.tblItem_pumLock->Clear();
            M.tblItem->Post();
            while (!M.tblPump->IsEmpty())
                M.tblPump->Delete();
            if (item.DrawnBefore != 0) {
                M.tblPump->Append();
                M.tblPump_perID->SetAsInteger(hidden);
                M.tblPump_q->SetAsFloat(item.DrawnBefore);
                M.tblPump->Post();
            }
        }
    });
}

// A number in its shortest exact form ("15.200000000000003").
QString Exact(double AValue)
{
    return QString::number(AValue, 'g', QLocale::FloatingPointShortest);
}

// What the grid's view holds for the item of that code in a column.
Value ItemValue(TfraPumper *AFrame, const QString &ACode, TcxGridColumn *AColumn)
{
    auto *m = static_cast<TdtmBDX_Pump *>(AFrame->BDXModule());
    const int record = FindViewRecord(m->qryView, [m, &ACode] { return m->qryView_iteCode->AsString() == ACode; });
    return record < 0 ? Value::Null() : AFrame->grdView->CellValue(record, AColumn);
}

int ItemRecord(TfraPumper *AFrame, const QString &ACode)
{
    auto *m = static_cast<TdtmBDX_Pump *>(AFrame->BDXModule());
    return FindViewRecord(m->qryView, [m, &ACode] { return m->qryView_iteCode->AsString() == ACode; });
}

// The texts the grid paints, scrolled to the left and to the right.
QStringList PaintedTexts(TfraBase *AFrame)
{
    TcxGridSite *site = Site(AFrame);
    QStringList texts;
    for (bool right : {false, true}) {
        site->horizontalScrollBar()->setValue(right ? site->horizontalScrollBar()->maximum() : 0);
        QApplication::processEvents();
        for (const TPaintedText &t : RecordPaintedTexts(site))
            texts << t.Text;
    }
    site->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    texts.removeDuplicates();
    return texts;
}

// The numbers among texts whose first group holds more than three digits
// ("2717 394 223,89"), with a space for the separator.
QStringList UngroupedNumbers(const QStringList &ATexts)
{
    static const QRegularExpression ungrouped(QStringLiteral("(^|[^\\d])\\d{4,}[ \\x{00A0}]\\d{3}"));
    QStringList found;
    for (const QString &text : ATexts)
        if (ungrouped.match(text).hasMatch())
            found << text;
    return found;
}

} // namespace

class NumbersJourneys : public TJourneys {
    Q_OBJECT

private slots:
    // "Dočerpat" and "Procentuální čerpání" clicked on marked items store the
    // exact decimal result: 1.23456 (not 1.235, more than the item holds),
    // 10.0004, 45.2 - 30 = 15.2, the rest 0.0004 of 10.0004 after 10, and 33 %
    // of 0.008 and of 8.15 as 0.00264 and 2.6895. Saved, the file holds
    // exactly these; reopened, the percentage reads 33 again.
    void drawnQuantitiesExactlyAsComputed()
    {
        const QString file = WriteNumbersDrawdown(FEnv->Path(QStringLiteral("cerpani.bdk")),
                                                  {{QStringLiteral("A-1"), 1.23456, 100, 0},
                                                   {QStringLiteral("B-2"), 10.0004, 100, 0},
                                                   {QStringLiteral("C-3"), 45.2, 100, 30},
                                                   {QStringLiteral("D-4"), 10.0004, 100, 10},
                                                   {QStringLiteral("E-5"), 0.008, 100, 0},
                                                   {QStringLiteral("F-6"), 8.15, 100, 0}});
        Start(file);
        TfraPumper *f = frmAdmin->fraPumper;
        const int period = f->GetSingleVisiblePeriod();
        QVERIFY(period > 0);
        TcxGridColumn *drawn = f->grdView->ColumnByName(QStringLiteral("grdViewpumQ_%1").arg(period));
        TcxGridColumn *percent = f->grdView->ColumnByName(QStringLiteral("grdViewpumPercent_%1").arg(period));
        TcxGridColumn *rest = f->grdView->ColumnByName(QStringLiteral("grdViewpumRestQ"));
        QVERIFY(drawn && percent && rest);

        // "Dočerpat" on four marked items: one period shows, so no question
        for (const char *code : {"A-1", "B-2", "C-3", "D-4"})
            ClickCell(f, ItemRecord(f, QString::fromLatin1(code)), f->grdViewMark);
        QCOMPARE(f->DrawCell->MarksCount(), 4);
        QVERIFY(ClickRibbonButton(QStringLiteral("Zakázka"), QStringLiteral("btnPumperPumpAll")));
        QCOMPARE(f->DrawCell->MarksCount(), 0);

        // 33 % of two marked items, typed into the dialog
        for (const char *code : {"E-5", "F-6"})
            ClickCell(f, ItemRecord(f, QString::fromLatin1(code)), f->grdViewMark);
        bool typed = false;
        WhenDialogShows<Tfrm2btnPumperPercent>([&typed](Tfrm2btnPumperPercent *ADialog) {
            ADialog->activateWindow();
            QApplication::setActiveWindow(ADialog);
            QTest::mouseClick(ADialog->edtPumpPercent, Qt::LeftButton);
            ADialog->edtPumpPercent->selectAll();
            QTest::keyClicks(ADialog->edtPumpPercent, QStringLiteral("33"));
            typed = ADialog->edtPumpPercent->text() == QLatin1String("33");
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Zakázka"), QStringLiteral("btnPumperPumpPercent")));
        QTRY_VERIFY(typed);

        struct Expected {
            const char *Code;
            double Drawn; // exactly
            bool RestLeft;
        };
        const Expected expected[] = {
            {"A-1", 1.23456, false}, {"B-2", 10.0004, false}, {"C-3", 15.2, false},
            {"D-4", 0.0004, false},  {"E-5", 0.00264, true},  {"F-6", 2.6895, true},
        };
        for (const Expected &e : expected) {
            const QString code = QString::fromLatin1(e.Code);
            QCOMPARE(Exact(ItemValue(f, code, drawn).ToDouble()), Exact(e.Drawn));
            QVERIFY2(ItemValue(f, code, rest).IsNull() != e.RestLeft, e.Code);
        }
        QCOMPARE(Exact(ItemValue(f, QStringLiteral("E-5"), rest).ToDouble()), Exact(0.00536));
        QCOMPARE(Exact(ItemValue(f, QStringLiteral("F-6"), rest).ToDouble()), Exact(5.4605));

        // "Uložit": the document's drawn quantities are these
        TMessageScript::Instance().Reset();
        QVERIFY(ClickRibbonButton(QStringLiteral("Soubor"), QStringLiteral("btnSaveFile")));
        QCOMPARE(TMessageScript::Instance().Messages.value(0), QStringLiteral("Soubor \"%1\" byl uložen.").arg(file));
        {
            TdtmBDX_Pump saved;
            saved.LoadFromFile(file);
            for (const Expected &e : expected) {
                QVERIFY(saved.tblItem->Locate(QStringLiteral("iteCode"), Value(QString::fromLatin1(e.Code))));
                QVERIFY2(saved.tblPump->Locate(QStringLiteral("perID"), Value(period)), e.Code);
                QCOMPARE(Exact(saved.tblPump_q->AsFloat()), Exact(e.Drawn));
            }
        }
        QVERIFY(CloseProgram());
        EndProgram();

        // opened again, the drawn percentage reads as typed
        Start(file);
        f = frmAdmin->fraPumper;
        percent = f->grdView->ColumnByName(QStringLiteral("grdViewpumPercent_%1").arg(period));
        QVERIFY(percent);
        for (const char *code : {"E-5", "F-6"})
            QCOMPARE(percent->DisplayTextOf(ItemValue(f, QString::fromLatin1(code), percent)), QStringLiteral("33,0"));
    }

    // A drawdown whose sums reach billions: every group of three digits is
    // separated on screen (cells and footers, "2 717 394 223,89"), in each
    // export from "Export do souboru" (the spreadsheets' numbers as
    // LibreOffice shows them too) and in the printed PDF.
    void everyDigitGroupSeparated()
    {
        const QString file = WriteNumbersDrawdown(FEnv->Path(QStringLiteral("miliardy.bdk")),
                                                  {{QStringLiteral("X-1"), 100, 12345678.9, 0},
                                                   {QStringLiteral("Y-2"), 10, 148282633.389, 0}});
        Start(file);
        TfraPumper *f = frmAdmin->fraPumper;
        TcxGridDataController *dc = f->grdView->DataController();
        const int period = f->GetSingleVisiblePeriod();
        QVERIFY(period > 0);
        // both items drawn whole in the period shown
        dc->FullExpand();
        for (int r = 0; r < dc->RecordCount(); ++r)
            ClickCell(f, r, f->grdViewMark);
        QVERIFY(ClickRibbonButton(QStringLiteral("Zakázka"), QStringLiteral("btnPumperPumpAll")));

        const QString nb(QChar(0x00A0));
        const QString total = QStringLiteral("2 717 394 223,89").replace(u' ', nb);
        const QString item = QStringLiteral("1 234 567 890,00").replace(u' ', nb);
        TcxGridColumn *price = f->grdView->ColumnByName(QStringLiteral("grdViewpumPrice_%1").arg(period));
        TcxGridColumn *sumPrice = f->grdView->ColumnByName(QStringLiteral("grdViewpumSumPrice"));
        QVERIFY(price && sumPrice);
        QCOMPARE(FooterText(f, price), total);
        QCOMPARE(FooterText(f, sumPrice), total);

        // on screen: the footers and the item's cells
        const QStringList painted = PaintedTexts(f);
        QVERIFY2(painted.contains(total), qPrintable(painted.join(QStringLiteral(" | "))));
        QVERIFY2(painted.contains(item), qPrintable(painted.join(QStringLiteral(" | "))));
        QVERIFY2(UngroupedNumbers(painted).isEmpty(), qPrintable(UngroupedNumbers(painted).join(QStringLiteral(" | "))));

        // each export format, one after another
        ExportEveryFormat(*FEnv);
        if (QTest::currentTestFailed())
            return;
        // the texts carry the screen's numbers
        for (const QString &name : {QStringLiteral("3.html"), QStringLiteral("4.xml"), QStringLiteral("5.txt")}) {
            QFile exported(FEnv->Path(name));
            QVERIFY(exported.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(exported.readAll());
            QVERIFY2(text.contains(total) && text.contains(item), qPrintable(name));
            QVERIFY2(UngroupedNumbers(text.split(QRegularExpression(QStringLiteral("[<>;\"\\r\\n]")))).isEmpty(),
                     qPrintable(name));
        }
        // the spreadsheets: the footer's text as on screen, the items'
        // prices numbers that LibreOffice shows grouped
        for (const QString &name : {QStringLiteral("1.xls"), QStringLiteral("2.xlsx")}) {
            const QJsonArray rows = SheetRows(FEnv->Path(name));
            QVERIFY2(rows.size() > 2, qPrintable(name));
            QStringList texts;
            QList<double> numbers;
            for (const QJsonValue &row : rows)
                for (const QJsonValue &cell : row.toArray()) {
                    if (cell.isString())
                        texts << cell.toString();
                    if (cell.isDouble())
                        numbers << cell.toDouble();
                }
            QVERIFY2(texts.contains(total), qPrintable(name + u' ' + texts.join(QStringLiteral(" | "))));
            QVERIFY2(numbers.contains(1234567890.0), qPrintable(name));
            QVERIFY2(UngroupedNumbers(texts).isEmpty(), qPrintable(name));
            const QString shown = LibreOfficeCsv(FEnv->Path(name), FEnv->Path(QStringLiteral("lo")), true);
            QVERIFY2(shown.contains(QStringLiteral("\"1,234,567,890.00\"")), qPrintable(name + u' ' + shown));
            QVERIFY2(shown.contains(total), qPrintable(name + u' ' + shown));
        }

        // printed to a PDF from the print dialog
        const QString pdf = FEnv->Path(QStringLiteral("miliardy.pdf"));
        QFile::remove(pdf);
        bool printed = false;
        AnswerPrintDialog(pdf, printed);
        QVERIFY(ClickRibbonButton(QStringLiteral("Zobrazení"), QStringLiteral("btnPrint")));
        QTRY_VERIFY(printed);
        QTRY_VERIFY(QFileInfo::exists(pdf));
        const QString pages = PdfPages(pdf).join(u'\n');
        // pdftotext reads the separator's glyph as a space
        QVERIFY2(pages.contains(QString(total).replace(nb, QStringLiteral(" "))), qPrintable(pages));
        QVERIFY2(pages.contains(QString(item).replace(nb, QStringLiteral(" "))), qPrintable(pages));
        QVERIFY2(UngroupedNumbers(pages.split(QRegularExpression(QStringLiteral("\\s{2,}|\\n")))).isEmpty(),
                 qPrintable(pages));
    }
};

QTEST_MAIN(NumbersJourneys)
#include "NumbersJourneysTest.moc"
