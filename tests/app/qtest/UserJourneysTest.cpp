// A user's journeys through the real main window, started as main() starts
// it (StartApplication): ribbon tabs and buttons clicked, grid cells clicked
// and typed into, the program's own dialogs answered through their widgets.
// Exports are read back by openpyxl, xlrd and LibreOffice, prints by
// pdftotext. Only the web update module (no network here) and the file
// association (the user's desktop) are replaced.

#include "JourneyTestUtil.h"

class UserJourneys : public TJourneys {
    Q_OBJECT

private slots:
    // What the start registers, seen after the real start.
    void startRegistersWhatTheWindowNeeds()
    {
        StartProgram({QStringLiteral("-SHELL")});
        // the grid prints through its report link
        QCOMPARE(dxPSFindReportLinkClass(frmAdmin->fraOffer->cgrView), &TcxGridReportLinkEx::staticMetaObject);
        // the header and footer functions of pages
        const TdxHFFunctionLibrary &library = dxHFFunctionLibrary();
        for (const auto &function : QuorvelHeaderFooterFunctions()) {
            bool found = false;
            for (int i = 0; i < library.Count() && !found; ++i)
                found = library.Items(i).Name == function.Name;
            QVERIFY2(found, qPrintable(function.Name));
        }
        // the document classes and the grid actions with their shortcuts
        for (const char *type : {"bd4.base", "bd4.demand", "bd4.pump"})
            QVERIFY2(TdtmBDX::FindBDXModuleClass(QString::fromLatin1(type)), type);
        const std::pair<const char *, const char *> shortcuts[] = {
            {"acxPrint", "Ctrl+P"}, {"acxExport", "Ctrl+E"}, {"acxExpandAll", "Ctrl+9"}, {"acxCollapseAll", "Ctrl+0"}};
        for (const auto &[name, keys] : shortcuts) {
            QAction *action = dtmStyle->GridAction(QString::fromLatin1(name));
            QVERIFY2(action, name);
            QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(keys)));
            QVERIFY2(frmAdmin->actions().contains(action), name);
            QVERIFY2(!action->icon().isNull(), name);
        }
        EndProgram();
        // the end takes the link back
        TcxGrid probe;
        QVERIFY(!dxPSFindReportLinkClass(&probe));
    }

    // Opened from the command line, the grid commands work at the first click.
    // The print dialog proposes a PDF named after the document, beside it,
    // and the PDF carries the document's name as its title.
    void printToPdfFromTheRibbon()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("tisk.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        const QString pdf = FEnv->Path(QStringLiteral("tisk.pdf"));
        QFile::remove(pdf);

        // "Tisk" is enabled with no click into the grid; the print dialog
        // prints to a file
        ClickRibbonTab(QStringLiteral("Zobrazení"));
        QTRY_VERIFY(RibbonButton(QStringLiteral("btnPrint"))->isEnabled());
        bool dialogShown = false;
        QString proposed;
        // the printer that writes a PDF file, its name typed, "Tisk" clicked
        AnswerPrintDialog(pdf, dialogShown, &proposed);
        QVERIFY(ClickRibbonButton(QStringLiteral("Zobrazení"), QStringLiteral("btnPrint")));
        QTRY_VERIFY(dialogShown);
        QTRY_VERIFY(QFileInfo::exists(pdf));
        // proposed: tisk.pdf beside tisk.bdk
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("tisk.pdf"));
        QCOMPARE(QFileInfo(QFileInfo(proposed).absolutePath()).canonicalFilePath(), QFileInfo(offer).canonicalPath());
        QCOMPARE(PdfTitle(pdf), QStringLiteral("tisk"));

        // every page carries "Strana N z M"; group rows and the sums are printed
        const QStringList pages = PdfPages(pdf);
        QVERIFY(!pages.isEmpty());
        for (int i = 0; i < pages.size(); ++i)
            QVERIFY2(pages[i].contains(QStringLiteral("Strana %1 z %2").arg(i + 1).arg(pages.size())),
                     qPrintable(pages[i].right(300)));
        const QString all = pages.join(u'\n');
        const QString total = FooterText(f, f->grdViewPrice);
        QVERIFY(!total.isEmpty());
        // pdftotext reads the thousand separator's glyph as a space
        QVERIFY2(all.contains(QString(total).replace(QChar(0x00A0), u' ')), qPrintable(total));
        // the first level's group captions
        const QStringList groups = TopGroupTexts(f);
        QVERIFY(!groups.isEmpty());
        for (const QString &text : groups)
            QVERIFY2(all.contains(text), qPrintable(text));
    }

    // Each format from "Export do souboru", one after another without a click
    // into the grid: the spreadsheets read back hold the screen's numbers.
    void exportEachFormatFromTheRibbon()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("export.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        const double total = FooterValue(f, f->grdViewPrice);
        const QString totalText = FooterText(f, f->grdViewPrice);
        QVERIFY(total > 0);
        ExportEveryFormat(*FEnv);
        if (QTest::currentTestFailed())
            return;

        // the spreadsheets: a header row, every item's price as the number the
        // grid holds, and the footer's total as the screen shows it
        TdtmBDX_Demand *m = static_cast<TdtmBDX_Demand *>(f->BDXModule());
        for (const QString &name : {QStringLiteral("1.xls"), QStringLiteral("2.xlsx")}) {
            const QJsonArray rows = SheetRows(FEnv->Path(name));
            QVERIFY2(rows.size() > 2, qPrintable(name));
            const QJsonArray header = rows.first().toArray();
            int codeColumn = -1, priceColumn = -1;
            for (int c = 0; c < header.size(); ++c) {
                if (header[c].toString() == f->grdViewCode->Caption())
                    codeColumn = c;
                if (header[c].toString() == f->grdViewPrice->Caption())
                    priceColumn = c;
            }
            QVERIFY2(codeColumn >= 0 && priceColumn >= 0, qPrintable(name));
            int items = 0;
            for (const QJsonValue &row : rows) {
                const QJsonArray cells = row.toArray();
                if (!cells[priceColumn].isDouble())
                    continue;
                const QString code = cells[codeColumn].toString();
                const int record =
                    FindViewRecord(m->qryView, [m, &code] { return m->qryView_iteCode->AsString() == code; });
                QVERIFY2(record >= 0, qPrintable(code));
                QCOMPARE(cells[priceColumn].toDouble(), f->grdView->CellValue(record, f->grdViewPrice).ToDouble());
                ++items;
            }
            QVERIFY2(items > 0, qPrintable(name));
            const QJsonArray footer = rows.last().toArray();
            QVERIFY2(footer[priceColumn].toString() == totalText ||
                         qAbs(footer[priceColumn].toDouble() - total) < 0.005,
                     qPrintable(name + u' ' + footer[priceColumn].toVariant().toString()));
        }
        const QString csv = LibreOfficeCsv(FEnv->Path(QStringLiteral("2.xlsx")), FEnv->Path(QStringLiteral("lo")));
        QVERIFY2(csv.contains(totalText), qPrintable(csv.right(400)));
        // the texts carry the footer as the screen shows it
        for (const QString &name : {QStringLiteral("3.html"), QStringLiteral("4.xml"), QStringLiteral("5.txt")}) {
            QFile file(FEnv->Path(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(QString::fromUtf8(file.readAll()).contains(totalText), qPrintable(name));
        }
    }

    // A price typed into the grid, "Uložit" clicked, the file reopened by
    // the program: the price is there; a close without changes asks nothing.
    void priceSaveAndReopen()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("cena.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        TdtmBDX_Demand *m = static_cast<TdtmBDX_Demand *>(f->BDXModule());
        const int record = FindViewRecord(m->qryView, [m] {
            return m->qryView_priceLock->AsString() != QLatin1String("T") && !m->qryView_q->IsNull() &&
                   m->qryView_q->AsFloat() > 0;
        });
        QVERIFY(record >= 0);
        const QString code = f->grdView->CellValue(record, f->grdViewCode).ToString();
        ClickCell(f, record, f->grdViewunitPrice);
        TypeText(QStringLiteral("512,35"), Qt::Key_Return);
        QCOMPARE(f->grdView->CellValue(record, f->grdViewunitPrice).ToDouble(), 512.35);

        TMessageScript::Instance().Answers = {mrNo};
        QVERIFY(ClickRibbonButton(QStringLiteral("Soubor"), QStringLiteral("btnSaveFile")));
        QCOMPARE(TMessageScript::Instance().Messages.last(), QStringLiteral("Soubor \"%1\" byl uložen.").arg(offer));
        TMessageScript::Instance().Reset();
        QVERIFY(CloseProgram());
        QVERIFY(TMessageScript::Instance().Messages.isEmpty()); // nothing left to save
        EndProgram();

        Start(offer);
        f = frmAdmin->fraOffer;
        m = static_cast<TdtmBDX_Demand *>(f->BDXModule());
        const int again = FindViewRecord(m->qryView, [m, &code] { return m->qryView_iteCode->AsString() == code; });
        QVERIFY(again >= 0);
        QCOMPARE(f->grdView->CellValue(again, f->grdViewunitPrice).ToDouble(), 512.35);
    }

    // With a price typed and not saved, a file that cannot be opened is
    // chosen in the open dialog: no question whether to save, the offer stays
    // open with its change, and the warning says why.
    void damagedFileLeavesTheDocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray sample = BdkGenerateSample(QStringLiteral("demand"));
        QByteArray noise(4096, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("truncated") << sample.left(sample.size() / 2);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("random") << noise;
    }
    void damagedFileLeavesTheDocument()
    {
        QFETCH(QByteArray, bytes);
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("rozpracovana.bdk"));
        const QString damaged = FEnv->Path(QStringLiteral("poskozena.bdk"));
        BdkWriteFile(damaged, bytes);
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        TdtmBDX_Demand *m = static_cast<TdtmBDX_Demand *>(f->BDXModule());
        const int record = FindViewRecord(m->qryView, [m] { return m->qryView_priceLock->AsString() != QLatin1String("T"); });
        QVERIFY(record >= 0);
        ClickCell(f, record, f->grdViewunitPrice);
        TypeText(QStringLiteral("77"), Qt::Key_Return);
        QVERIFY(f->DataChanged(false));
        const QByteArray onDisk = ReadFileBytes(offer);
        TMessageScript::Instance().Reset();

        AnswerFileDialog(damaged);
        QVERIFY(ClickRibbonButton(QStringLiteral("Soubor"), QStringLiteral("btnOpenFile")));
        QTRY_COMPARE(TMessageScript::Instance().Messages,
                     QStringList{QStringLiteral("Soubor, který chcete otevřít, nemá správný formát BDK.")});
        QCOMPARE(frmAdmin->Frame(), static_cast<TfraBase *>(f));
        QCOMPARE(f->BDXModule(), static_cast<TdtmBDX *>(m));
        QVERIFY(f->DataChanged(false));
        QCOMPARE(f->grdView->CellValue(record, f->grdViewunitPrice).ToDouble(), 77.0);
        QCOMPARE(MainPage(), QStringLiteral("tabOffer"));
        QCOMPARE(StatusText(), u'[' + offer + u']');
        QCOMPARE(ReadFileBytes(offer), onDisk);

        // closing still asks for the change
        TMessageScript::Instance().Answers = {mrNo};
        QVERIFY(CloseProgram());
        QCOMPARE(TMessageScript::Instance().Messages.last(),
                 QStringLiteral("Zapsat změny do souboru\r\r%1?").arg(offer));
    }

    // A folder or a missing file named on the command line gets a warning
    // that names it and says why, once the window shows; nothing opens.
    void commandLineNamesNoDocument_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder") << true;
        QTest::newRow("missing file") << false;
    }
    void commandLineNamesNoDocument()
    {
        QFETCH(bool, folder);
        const QString named = FEnv->Path(folder ? QStringLiteral("nabidky.bdk") : QStringLiteral("chybi.bdk"));
        if (folder)
            QVERIFY(QDir().mkpath(named));
        bool shownAtMessage = false;
        TMessageScript::Instance().OnMessage = [&shownAtMessage](const QString &, int) {
            shownAtMessage = frmAdmin && frmAdmin->isVisible();
        };
        StartProgram({named});
        ShowProgram();
        QTRY_COMPARE(TMessageScript::Instance().Messages,
                     QStringList{(folder ? QStringLiteral("Soubor\r\r%1\r\rje složka, ne soubor.")
                                         : QStringLiteral("Soubor\r\r%1\r\rneexistuje."))
                                     .arg(named)});
        TMessageScript::Instance().OnMessage = nullptr;
        QVERIFY(shownAtMessage);
        QVERIFY(!frmAdmin->Frame());
        QCOMPARE(MainPage(), QStringLiteral("tabInfo"));
        QCOMPARE(VisibleTabs(), (QStringList{QStringLiteral("Soubor"), QStringLiteral("Zobrazení")}));
    }

    // Rows marked by clicks in the mark column, the index typed into its
    // dialog: the marked prices change, the others stay.
    void priceIndexOnMarkedRows()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("index.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        TdtmBDX_Demand *m = static_cast<TdtmBDX_Demand *>(f->BDXModule());
        std::vector<int> open;
        for (int r = 0; r < m->qryView->RecordCount() && open.size() < 3; ++r) {
            TDARowReadGuard guard(*m->qryView, r);
            if (m->qryView_priceLock->AsString() != QLatin1String("T") && !m->qryView_unitPrice->IsNull() &&
                m->qryView_unitPrice->AsFloat() > 0)
                open.push_back(r);
        }
        QVERIFY(open.size() >= 2);
        const int marked = open[0], other = open[1];
        const double markedPrice = f->grdView->CellValue(marked, f->grdViewunitPrice).ToDouble();
        const double otherPrice = f->grdView->CellValue(other, f->grdViewunitPrice).ToDouble();
        ClickCell(f, marked, f->grdViewMark);
        QVERIFY(f->DrawCell->IsRecordMarked(marked));

        WhenDialogShows<Tfrm2btnOfferPriceIndex>([](Tfrm2btnOfferPriceIndex *ADialog) {
            QLineEdit *edit = ADialog->findChild<QLineEdit *>();
            QVERIFY(edit);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("1,1"));
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferPriceIndex")));
        QTRY_COMPARE(f->grdView->CellValue(marked, f->grdViewunitPrice).ToDouble(), markedPrice * 1.1);
        QCOMPARE(f->grdView->CellValue(other, f->grdViewunitPrice).ToDouble(), otherPrice);
    }

    // "Karta nabídky", its page "Komentáře": a comment typed into the
    // empty field "Uchazeč" is kept as typed.
    void offerCardKeepsTypedText()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("karta.bdk"));
        Start(offer);
        QString typedInto;
        WhenDialogShows<Tfrm2btnOfferCard>([&typedInto](Tfrm2btnOfferCard *ADialog) {
            for (QTabWidget *tabs : ADialog->findChildren<QTabWidget *>())
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->tabText(i).remove(u'&') == QStringLiteral("Komentáře")) {
                        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(i).center());
                    }
            QApplication::processEvents();
            // the empty text field of the page shown
            for (QWidget *w : ADialog->findChildren<QWidget *>()) {
                if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::ClickFocus))
                    continue;
                const QByteArray kind = w->metaObject()->className();
                if (kind != "QLineEdit" && kind != "QPlainTextEdit" && kind != "QTextEdit")
                    continue;
                const QString text = w->property("plainText").isValid() ? w->property("plainText").toString()
                                                                        : w->property("text").toString();
                if (!text.isEmpty())
                    continue;
                QTest::mouseClick(w, Qt::LeftButton);
                TypeInto(w, QStringLiteral("Nabídka"));
                typedInto = w->property("plainText").isValid() ? w->property("plainText").toString()
                                                               : w->property("text").toString();
                break;
            }
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferOfferCard")));
        QTRY_VERIFY(!typedInto.isEmpty());
        QCOMPARE(typedInto, QStringLiteral("Nabídka"));
    }

    // Memos break their lines as the documents do (CR LF): a comment typed
    // on two lines into the offer card and one typed into a grid cell are
    // saved so, and a memo of the file opened in its editor and left as it
    // was is written back as it was read.
    void typedMemosKeepTheDocumentsLineEnds()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("radky.bdk"));
        // the bidder's own item brings a comment of two lines from the file
        const QString read = QStringLiteral("Úklid a odvoz obalů.\r\nPo dokončení prací.");
        {
            TdtmBDX_Demand module;
            module.LoadFromFile(offer);
            QVERIFY(module.tblItem->Locate(QStringLiteral("iteCode"), Value(QStringLiteral("114441"))));
            module.tblItem->Edit();
            module.tblItem_comment2->SetAsString(read);
            module.tblItem->Post();
            module.SaveToFile(offer);
        }
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        TdtmBDX_Demand *m = static_cast<TdtmBDX_Demand *>(f->BDXModule());
        // the grid's in-place memo editor, once F2 opened it (a closed one
        // waits for its deletion, hidden)
        auto openMemo = [f]() -> QPlainTextEdit * {
            QTest::keyClick(Site(f), Qt::Key_F2);
            Settle();
            for (QPlainTextEdit *memo : Site(f)->findChildren<QPlainTextEdit *>(QStringLiteral("InplaceEditor")))
                if (memo->isVisible())
                    return memo;
            return nullptr;
        };
        auto itemOfCode = [m](const QString &ACode) {
            return FindViewRecord(m->qryView, [m, ACode] { return m->qryView_iteCode->AsString() == ACode; });
        };

        // the comment read from the file: its editor opened and closed untouched
        const int own = itemOfCode(QStringLiteral("114441"));
        QVERIFY(own >= 0);
        ClickCell(f, own, f->grdViewcomment2);
        QPlainTextEdit *memo = openMemo();
        QVERIFY(memo);
        QTest::keyClick(memo, Qt::Key_Return);
        Settle();
        QVERIFY(!f->DataChanged(true));

        // three lines typed into another item's comment (Ctrl+Enter and
        // Shift+Enter break the line, Enter closes the editor)
        const int other = itemOfCode(QStringLiteral("113960"));
        QVERIFY(other >= 0);
        ClickCell(f, other, f->grdViewcomment2);
        memo = openMemo();
        QVERIFY(memo);
        TypeInto(memo, QStringLiteral("Cena platí"));
        QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
        TypeInto(memo, QStringLiteral("do konce roku."));
        QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
        TypeInto(memo, QStringLiteral("Bez DPH."));
        QTest::keyClick(memo, Qt::Key_Return);
        Settle();

        // two lines typed into the card's comment of the bidder
        bool typed = false;
        WhenDialogShows<Tfrm2btnOfferCard>([&typed](Tfrm2btnOfferCard *ADialog) {
            QTabBar *tabs = ADialog->pgeCard->tabBar();
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i).remove(u'&') == QStringLiteral("Komentáře"))
                    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(i).center());
            QApplication::processEvents();
            TcxGridDBLayoutViewItem *item = nullptr;
            for (int i = 0; i < ADialog->layComment->ItemCount(); ++i)
                if (ADialog->layComment->Items(i)->DataBinding()->FieldName() == QLatin1String("supComment"))
                    item = ADialog->layComment->Items(i);
            auto *editor = item ? qobject_cast<QPlainTextEdit *>(ADialog->layComment->ItemEditor(item)) : nullptr;
            if (editor && editor->isVisible()) {
                QTest::mouseClick(editor->viewport(), Qt::LeftButton);
                TypeInto(editor, QStringLiteral("První řádek"));
                QTest::keyClick(editor, Qt::Key_Return);
                TypeInto(editor, QStringLiteral("druhý řádek"));
                typed = true;
            }
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferOfferCard")));
        QTRY_VERIFY(typed);

        TMessageScript::Instance().Answers = {mrNo}; // no bidder's name
        QVERIFY(ClickRibbonButton(QStringLiteral("Soubor"), QStringLiteral("btnSaveFile")));
        QCOMPARE(TMessageScript::Instance().Messages.last(), QStringLiteral("Soubor \"%1\" byl uložen.").arg(offer));
        TMessageScript::Instance().Reset();
        QVERIFY(CloseProgram());
        EndProgram();

        TdtmBDX_Demand saved;
        saved.LoadFromFile(offer);
        QVERIFY(saved.FindFirmByRole(QStringLiteral("D")));
        QCOMPARE(saved.tblProFirm_comment->AsString(), QStringLiteral("První řádek\r\ndruhý řádek"));
        QVERIFY(saved.tblItem->Locate(QStringLiteral("iteCode"), Value(QStringLiteral("113960"))));
        QCOMPARE(saved.tblItem_comment2->AsString(), QStringLiteral("Cena platí\r\ndo konce roku.\r\nBez DPH."));
        QVERIFY(saved.tblItem->Locate(QStringLiteral("iteCode"), Value(QStringLiteral("114441"))));
        QCOMPARE(saved.tblItem_comment2->AsString(), read);
    }

    // A new item with the next order in the focused item's group takes its
    // place in the group's order at once.
    void newItemTakesItsPlace()
    {
        const QString offer = FEnv->Path(QStringLiteral("nova.bdk"));
        WriteOffer(offer, OfferOptions(40, 2));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        TcxGridDataController *dc = f->grdView->DataController();
        const int first = dc->ChildRecordIndex(0, 0) >= 0 ? dc->ChildRecordIndex(0, 0) : 0;
        ClickCell(f, first, f->grdViewDescr);
        const int group = dc->GroupOfRecord(dc->FocusedRecordIndex());
        QVERIFY(group >= 0);
        const int before = int(RecordsOfGroupShown(f, group).size());

        const int added = AddItemThroughTheDialog(f, QStringLiteral("N-1"), QStringLiteral("Nová položka"));
        QVERIFY(added >= 0);
        QCOMPARE(dc->GroupOfRecord(added), group);
        QCOMPARE(dc->FocusedRecordIndex(), added);
        const std::vector<int> shown = RecordsOfGroupShown(f, group);
        QCOMPARE(int(shown.size()), before + 1);
        QList<qint64> orders;
        for (int r : shown)
            orders << f->grdView->CellValue(r, f->grdViewiteOrder).ToInt64();
        QList<qint64> sorted = orders;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(orders, sorted);
        QCOMPARE(f->grdView->CellValue(shown.back(), f->grdViewCode).ToString(), QStringLiteral("N-1"));
    }

    // The widths the program fitted to a small document are not the user's:
    // the next session opens a document of wider numbers with the stored
    // layout, and they show whole.
    void fittedWidthsAreNotStoredAsTheUsers()
    {
        const QString sample = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("male.bdk"));
        Start(sample);
        TfraOffer *f = frmAdmin->fraOffer;
        QStringList fitted;
        for (int i = 0; i < f->grdView->ColumnCount(); ++i)
            if (f->grdView->Columns(i)->Width() > f->grdView->Columns(i)->LayoutWidth())
                fitted << f->grdView->Columns(i)->objectName();
        QVERIFY2(!fitted.isEmpty(), "the sample widens some number column");
        QVERIFY(CloseProgram());
        EndProgram();

        const QString wide = WriteWideOffer(FEnv->Path(QStringLiteral("velke.bdk")));
        Start(wide);
        f = frmAdmin->fraOffer;
        {
            const QStringList marks = MarksPainted(f);
            QVERIFY2(marks.isEmpty(), qPrintable(marks.join(QStringLiteral(", "))));
        }
        for (const QString &name : fitted)
            QVERIFY2(!f->grdView->ColumnByName(name)->UserWidth(), qPrintable(name));
    }

    // A width the user dragged is the user's: it comes back in the next
    // session, is not fitted, and a number too wide for it shows the mark.
    void draggedWidthStaysTheUsers()
    {
        const QString small = WriteOffer(FEnv->Path(QStringLiteral("mala.bdk")), OfferOptions(10, 1));
        Start(small);
        TfraOffer *f = frmAdmin->fraOffer;
        const int before = f->grdViewunitPrice->Width();
        DragColumnEdge(f, f->grdViewunitPrice, -(before - 45));
        QCOMPARE(f->grdViewunitPrice->Width(), 45);
        QVERIFY(f->grdViewunitPrice->UserWidth());
        QVERIFY(CloseProgram());
        EndProgram();

        const QString wide = WriteWideOffer(FEnv->Path(QStringLiteral("siroka.bdk")));
        Start(wide);
        f = frmAdmin->fraOffer;
        QCOMPARE(f->grdViewunitPrice->Width(), 45);
        const QStringList marks = MarksPainted(f);
        QVERIFY2(std::all_of(marks.begin(), marks.end(),
                             [](const QString &AMark) { return AMark.startsWith(QStringLiteral("grdViewunitPrice:")); }),
                 qPrintable(marks.join(u'\n')));
        QVERIFY2(!marks.isEmpty(), "the unit prices show the mark");
    }

    // A layout stored before widths were marked as the user's: its narrow
    // width is where the column starts, and numbers wider than it widen it.
    void olderLayoutsWidthIsOnlyAStart()
    {
        const QString small = WriteOffer(FEnv->Path(QStringLiteral("starsi.bdk")), OfferOptions(10, 1));
        Start(small);
        TfraOffer *f = frmAdmin->fraOffer;
        DragColumnEdge(f, f->grdViewunitPrice, -(f->grdViewunitPrice->Width() - 45));
        QCOMPARE(f->grdViewunitPrice->Width(), 45);
        QVERIFY(CloseProgram());
        EndProgram();

        // the stored layout as an older version wrote it: no marks
        const QString section = QStringLiteral("TfrmAdmin\\Components");
        const QString key = QStringLiteral("fraOffer.grdView");
        std::unique_ptr<TJxMemIniFile> settings = LoadSettings(FEnv->SettingsFile());
        TJxCfgStorageIni storage;
        storage.SetIniFile(settings.get());
        QBuffer layout;
        layout.open(QIODevice::ReadWrite);
        QVERIFY(storage.ReadStream(section, key, &layout) > 0);
        QByteArrayList lines = layout.data().split('\n');
        const qsizetype before = lines.size();
        lines.removeIf([](const QByteArray &ALine) { return ALine.contains("UserWidth"); });
        QVERIFY(lines.size() < before);
        QBuffer older;
        older.setData(lines.join('\n'));
        older.open(QIODevice::ReadOnly);
        storage.WriteStream(section, key, &older);
        settings->SaveToFile(FEnv->SettingsFile());
        settings.reset();

        Start(WriteWideOffer(FEnv->Path(QStringLiteral("siroka-starsi.bdk"))));
        f = frmAdmin->fraOffer;
        QVERIFY(!f->grdViewunitPrice->UserWidth());
        QVERIFY(f->grdViewunitPrice->Width() > 45);
        const QStringList marks = MarksPainted(f);
        QVERIFY2(marks.isEmpty(), qPrintable(marks.join(u'\n')));
    }

    // "Dočerpat" in the drawdown sample: the period's sums grow, and their
    // columns with them, at once.
    void drawRestFitsThePeriodSums()
    {
        const QString pump = CopySample(*FEnv, QStringLiteral("pump.bdk"), QStringLiteral("docerpat.bdk"));
        Start(pump);
        TfraPumper *f = frmAdmin->fraPumper;
        TcxGridDataController *dc = f->grdView->DataController();
        {
            const QStringList marks = MarksPainted(f);
            QVERIFY2(marks.isEmpty(), qPrintable(marks.join(QStringLiteral(", "))));
        }
        QStringList footerBefore;
        for (int s = 0; s < int(dc->FooterSummaries().size()); ++s)
            footerBefore << dc->FooterSummaryText(s);
        dc->FullExpand();
        for (int r = 0; r < dc->RecordCount(); ++r)
            ClickCell(f, r, f->grdViewMark);
        QVERIFY(f->DrawCell->MarksCount() > 0);
        QVERIFY(ClickRibbonButton(QStringLiteral("Zakázka"), QStringLiteral("btnPumperPumpAll")));
        QStringList footerAfter;
        for (int s = 0; s < int(dc->FooterSummaries().size()); ++s)
            footerAfter << dc->FooterSummaryText(s);
        QVERIFY(footerAfter != footerBefore);
        {
            const QStringList marks = MarksPainted(f);
            QVERIFY2(marks.isEmpty(), qPrintable(marks.join(QStringLiteral(", "))));
        }
    }

    // After "Nová položka" and after "Odstranit položku", the focused row is
    // the only one selected: one row looks current.
    void oneCurrentRowAfterInsertAndDelete()
    {
        const QString offer = FEnv->Path(QStringLiteral("radek.bdk"));
        WriteOffer(offer, OfferOptions(40, 2));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        TcxGridDataController *dc = f->grdView->DataController();
        const int first = dc->ChildRecordIndex(0, 0) >= 0 ? dc->ChildRecordIndex(0, 0) : 0;
        ClickCell(f, first, f->grdViewDescr);
        QCOMPARE(dc->SelectedRows(), std::vector<int>{dc->FocusedRowIndex()});

        const int added = AddItemThroughTheDialog(f, QStringLiteral("R-1"), QStringLiteral("Řádek"));
        QVERIFY(added >= 0);
        TdtmBDX_Demand *m = static_cast<TdtmBDX_Demand *>(f->BDXModule());
        QCOMPARE(dc->FocusedRecordIndex(), added);
        QCOMPARE(dc->SelectedRows(), std::vector<int>{dc->FocusedRowIndex()});

        TMessageScript::Instance().Answers = {mrYes};
        QVERIFY(ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferDeleteItem")));
        QTRY_COMPARE(FindViewRecord(m->qryView, [m] { return m->qryView_iteCode->AsString() == QLatin1String("R-1"); }), -1);
        QVERIFY(dc->FocusedRecordIndex() >= 0);
        QCOMPARE(dc->SelectedRows(), std::vector<int>{dc->FocusedRowIndex()});
    }

    // With the grid scrolled to the right, the button at the headers' left
    // opens the column chooser and sorts nothing.
    void columnChooserWhenScrolled()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("sloupce.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        frmAdmin->resize(700, 600);
        Settle();
        TcxGridSite *site = Site(f);
        QScrollBar *bar = site->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        Settle();
        QPoint button(-1, -1);
        for (int y = 0; y < site->viewport()->height() && button.y() < 0; ++y)
            if (site->HitTest(QPoint(3, y)).Kind == TcxGridHitTest::htHeader)
                button = QPoint(3, y + 3);
        QVERIFY(button.y() >= 0);
        std::vector<std::pair<TcxGridColumn *, int>> sorts;
        for (int i = 0; i < f->grdView->ColumnCount(); ++i)
            sorts.emplace_back(f->grdView->Columns(i), int(f->grdView->Columns(i)->SortOrder()));
        bool chooserShown = false;
        auto *watch = new QTimer(qApp);
        watch->setInterval(10);
        connect(watch, &QTimer::timeout, [watch, &chooserShown] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                chooserShown = true;
                watch->stop();
                watch->deleteLater();
                menu->close();
            }
        });
        watch->start();
        QTest::mouseClick(site->viewport(), Qt::LeftButton, Qt::NoModifier, button);
        QTRY_VERIFY(chooserShown);
        for (const auto &[column, order] : sorts)
            QCOMPARE(int(column->SortOrder()), order);
    }

    // The dialogs of the ribbon's commands: the new item's labels as written
    // ("Sazba DPH"), and each dialog wide enough for its whole title.
    void dialogsShowTheirLabelsAndTitles()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("dialogy.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        TdtmBDX_Demand *m = static_cast<TdtmBDX_Demand *>(f->BDXModule());
        QStringList cut;
        QStringList labels;
        WhenDialogShows<Tfrm2btnOfferItem>([&](Tfrm2btnOfferItem *ADialog) {
            labels = LabelTexts(ADialog);
            cut << TitleCut(ADialog);
            QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferNewItem")));
        QTRY_VERIFY(!labels.isEmpty());
        QVERIFY2(labels.contains(QStringLiteral("Sazba DPH:")), qPrintable(labels.join(u'|')));
        QVERIFY2(!labels.join(u'|').contains(QStringLiteral("Szaba")), qPrintable(labels.join(u'|')));

        // five marked items: "Změna ceny - 5 položek"
        int marked = 0;
        for (int r = 0; r < m->qryView->RecordCount() && marked < 5; ++r) {
            ClickCell(f, r, f->grdViewMark);
            marked = f->DrawCell->MarksCount();
        }
        QCOMPARE(marked, 5);
        bool shown = false;
        WhenDialogShows<Tfrm2btnOfferPriceIndex>([&](Tfrm2btnOfferPriceIndex *ADialog) {
            shown = ADialog->windowTitle().contains(QStringLiteral("5 položek"));
            cut << TitleCut(ADialog);
            QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferPriceIndex")));
        QTRY_VERIFY(shown);

        // the about box, as the program shows it
        const auto about = AdminHooks().RunAbout;
        AdminHooks().RunAbout = nullptr;
        shown = false;
        WhenDialogShows<Tfrm1btnAbout>([&](Tfrm1btnAbout *ADialog) {
            shown = true;
            cut << TitleCut(ADialog);
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        const bool clicked = ClickRibbonButton(QStringLiteral("Zobrazení"), QStringLiteral("btnAbout"));
        AdminHooks().RunAbout = about;
        QVERIFY(clicked);
        QTRY_VERIFY(shown);
        QVERIFY(CloseProgram());
        EndProgram();

        // the drawdown's percentage for five marked items
        const QString drawdown = CopySample(*FEnv, QStringLiteral("pump.bdk"), QStringLiteral("cerpani.bdk"));
        Start(drawdown);
        TfraPumper *p = frmAdmin->fraPumper;
        marked = 0;
        for (int r = 0; r < p->grdView->DataController()->RecordCount() && marked < 5; ++r) {
            ClickCell(p, r, p->grdViewMark);
            marked = p->DrawCell->MarksCount();
        }
        QCOMPARE(marked, 5);
        shown = false;
        WhenDialogShows<Tfrm2btnPumperPercent>([&](Tfrm2btnPumperPercent *ADialog) {
            shown = ADialog->windowTitle().startsWith(QStringLiteral("Procentuální čerpání"));
            cut << TitleCut(ADialog);
            QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Zakázka"), QStringLiteral("btnPumperPumpPercent")));
        QTRY_VERIFY(shown);
        cut.removeAll(QString());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    // The switches of "Nastavit vzhled" show their state as check marks, not
    // as their images; a click switches the grid and the mark follows.
    void lookMenuShowsTheSwitches()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("vzhled.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        ClickCell(f, 0, f->grdViewDescr);
        QVERIFY(f->grdView->OptionsView()->Header());
        QAction *header = dtmStyle->GridAction(QStringLiteral("acxShowHeader"));
        QVERIFY(header);
        ClickRibbonTab(QStringLiteral("Zobrazení"));
        QToolButton *look = RibbonButton(QStringLiteral("btnLook"));
        QVERIFY(look);

        QImage checked;
        QStringList shownImages;
        WithRibbonMenu(look, [&](QMenu *AMenu) {
            for (QAction *a : AMenu->actions()) {
                if (!a->isCheckable() || a->icon().isNull())
                    continue;
                // the command's image: the colour of its tile
                const QRgb tile = a->icon().pixmap(16).toImage().pixel(8, 2);
                const QImage item = AMenu->grab(AMenu->actionGeometry(a)).toImage();
                if (PixelsOf(item, tile) > 4)
                    shownImages << a->text();
            }
            QVERIFY(AMenu->actions().contains(header));
            QVERIFY(header->isChecked());
            checked = AMenu->grab(AMenu->actionGeometry(header)).toImage();
            // "Záhlaví" clicked: the grid's header goes
            QTest::mouseClick(AMenu, Qt::LeftButton, Qt::NoModifier, AMenu->actionGeometry(header).center());
        });
        QVERIFY2(shownImages.isEmpty(), qPrintable(shownImages.join(u',')));
        QTRY_VERIFY(!f->grdView->OptionsView()->Header());
        WithRibbonMenu(look, [&](QMenu *AMenu) {
            QVERIFY(!header->isChecked());
            QVERIFY(AMenu->grab(AMenu->actionGeometry(header)).toImage() != checked);
        });
    }

    // Open, save, save as and print take the desktop's icon theme; without
    // the theme's icons, the program's drawn images.
    void commandIconsFromTheDesktopTheme()
    {
        const QStringList paths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        const QString folder = FEnv->Path(QStringLiteral("icons"));
        const std::vector<std::pair<QString, QRgb>> icons = {{QStringLiteral("document-open"), qRgb(255, 0, 255)},
                                                             {QStringLiteral("document-save"), qRgb(0, 255, 255)},
                                                             {QStringLiteral("document-save-as"), qRgb(255, 255, 0)},
                                                             {QStringLiteral("document-print"), qRgb(255, 128, 0)}};
        WriteIconTheme(folder, QStringLiteral("Pracovni"), icons);
        QIcon::setThemeSearchPaths({folder});
        QIcon::setThemeName(QStringLiteral("Pracovni"));
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(paths);
            QIcon::setThemeName(theme);
        });

        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("ikony.bdk"));
        Start(offer);
        // the program's four commands with their theme's colours
        const auto commands = [&icons] {
            return std::vector<std::pair<QAction *, QRgb>>{
                {frmAdmin->actOpenFile, icons[0].second},
                {frmAdmin->actSaveFile, icons[1].second},
                {frmAdmin->actSaveFileAs, icons[2].second},
                {dtmStyle->GridAction(QStringLiteral("acxPrint")), icons[3].second}};
        };
        for (const auto &[action, color] : commands()) {
            QVERIFY(action);
            for (int size : {16, 32})
                QCOMPARE(QColor(action->icon().pixmap(size).toImage().pixel(size / 2, size / 2)), QColor(color));
        }
        // the ribbon's button shows it
        ClickRibbonTab(QStringLiteral("Soubor"));
        QToolButton *open = RibbonButton(QStringLiteral("btnOpenFile"));
        QVERIFY(open);
        const QImage button = open->grab().toImage();
        QVERIFY(PixelsOf(button, icons[0].second) > 100);
        QVERIFY(CloseProgram());
        EndProgram();

        // a theme without them: the drawn images ("Otevřít" a green tile)
        QIcon::setThemeName(QStringLiteral("Zadne"));
        Start(offer);
        const QIcon drawn = frmAdmin->actOpenFile->icon();
        QVERIFY(!drawn.isNull());
        QCOMPARE(QColor(drawn.pixmap(16).toImage().pixel(8, 2)), QColor(0x2E7D32));
        for (const auto &[action, color] : commands())
            QVERIFY(QColor(action->icon().pixmap(16).toImage().pixel(8, 8)) != QColor(color));
    }

    // The grid commands act on the grid of the window that has the focus:
    // with the focus in a dialog's field they are off and change nothing in
    // the main window's grid; back in the main window they work again.
    void gridCommandsStayInTheirWindow()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("okna.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        ClickCell(f, 0, f->grdViewMark);
        ClickCell(f, 0, f->grdViewDescr);
        QVERIFY(f->DrawCell->MarksCount() > 0);
        const QStringList names = {QStringLiteral("acxShowHeader"),     QStringLiteral("acxShowGridLines"),
                                   QStringLiteral("acxSetColumnAutoWidth"), QStringLiteral("acxExpandAll"),
                                   QStringLiteral("acxCollapseAll"),    QStringLiteral("acxClearColumnSort"),
                                   QStringLiteral("acxExport"),         QStringLiteral("acxPrint")};
        const auto enabled = [&names] {
            QStringList on;
            for (const QString &name : names)
                if (QAction *a = dtmStyle->GridAction(name); a && a->isEnabled())
                    on << name;
            return on;
        };
        QTRY_COMPARE(enabled(), names);
        QAction *header = dtmStyle->GridAction(QStringLiteral("acxShowHeader"));
        QVERIFY(f->grdView->OptionsView()->Header());

        QStringList enabledInDialog;
        bool focusInDialog = false;
        bool headerAfter = false;
        WhenDialogShows<Tfrm2btnOfferPriceIndex>([&](Tfrm2btnOfferPriceIndex *ADialog) {
            focusInDialog = QTest::qWaitFor([ADialog] {
                return QApplication::focusWidget() && QApplication::focusWidget()->window() == ADialog;
            }, 120000);
            // the commands follow the focus: waited for until they are off
            (void)QTest::qWaitFor([&enabled] { return enabled().isEmpty(); }, 120000);
            enabledInDialog = enabled();
            header->trigger(); // as a button bound to it would
            Settle();
            headerAfter = f->grdView->OptionsView()->Header();
            QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferPriceIndex")));
        QTRY_VERIFY(focusInDialog);
        // the main window's grid kept its header
        QVERIFY(headerAfter);
        QVERIFY(f->grdView->OptionsView()->Header());
        QVERIFY2(enabledInDialog.isEmpty(), qPrintable(enabledInDialog.join(u',')));
        // back in the main window, on its grid
        QTRY_COMPARE(enabled(), names);
        header->trigger();
        QTRY_VERIFY(!f->grdView->OptionsView()->Header());
    }

    // Closing with changes asks; "Ne" leaves the file as it was. The offer
    // grid's layout is stored under the form's key, and a layout stored under
    // the page path by an earlier version is moved there.
    void closeAndLayoutKey()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("konec.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        const QByteArray bytes = ReadFileBytes(offer);
        TdtmBDX_Demand *m = static_cast<TdtmBDX_Demand *>(f->BDXModule());
        const int record = FindViewRecord(m->qryView, [m] { return m->qryView_priceLock->AsString() != QLatin1String("T"); });
        ClickCell(f, record, f->grdViewunitPrice);
        TypeText(QStringLiteral("7"), Qt::Key_Return);
        TMessageScript::Instance().Answers = {mrNo};
        QVERIFY(CloseProgram());
        QCOMPARE(TMessageScript::Instance().Messages.size(), 1);
        QVERIFY(TMessageScript::Instance().Messages.first().startsWith(QStringLiteral("Zapsat změny do souboru")));
        EndProgram();
        QCOMPARE(ReadFileBytes(offer), bytes);

        const QString section = QStringLiteral("TfrmAdmin\\Components");
        std::unique_ptr<TJxMemIniFile> settings = LoadSettings(FEnv->SettingsFile());
        const QString stored = settings->IniFile()->ReadString(section, QStringLiteral("fraOffer.grdView"), QString());
        QVERIFY(!stored.isEmpty());
        QVERIFY(!settings->IniFile()->ValueExists(section, QStringLiteral("pgeMain.tabOffer.fraOffer.grdView")));

        // an earlier version's key: read once, then kept under the form's key
        settings->IniFile()->DeleteKey(section, QStringLiteral("fraOffer.grdView"));
        settings->IniFile()->WriteString(section, QStringLiteral("pgeMain.tabOffer.fraOffer.grdView"), stored);
        settings->SaveToFile(FEnv->SettingsFile());
        settings.reset();
        Start(offer);
        QVERIFY(CloseProgram());
        EndProgram();
        settings = LoadSettings(FEnv->SettingsFile());
        QCOMPARE(settings->IniFile()->ReadString(section, QStringLiteral("fraOffer.grdView"), QString()).isEmpty(), false);
        QVERIFY(!settings->IniFile()->ValueExists(section, QStringLiteral("pgeMain.tabOffer.fraOffer.grdView")));
    }

    // "MJ" dragged into the group-by box: the offer groups by it after the
    // classification levels. Closed and started again, on this and another
    // document, the grouping is there again, MJ in the group-by box and not
    // lost from the grid; dragged back out, MJ is a column again.
    void ownGroupingKeptAcrossStarts()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("skupiny.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        const QStringList levels = GroupedNames(f->grdView);
        QVERIFY(!levels.isEmpty()); // the sample's classification levels
        DragHeaderToGroupBox(f, f->grdViewiteUnit);
        QCOMPARE(GroupedNames(f->grdView), levels + QStringList{QStringLiteral("grdViewiteUnit")});
        QVERIFY(CloseProgram());
        EndProgram();

        const QString other = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("dalsi.bdk"));
        for (const QString &file : {offer, other}) {
            Start(file);
            f = frmAdmin->fraOffer;
            QCOMPARE(GroupedNames(f->grdView), levels + QStringList{QStringLiteral("grdViewiteUnit")});
            TcxGridSite *site = Site(f);
            bool inGroupBox = false;
            const QPoint box = FirstHit(site, TcxGridHitTest::htGroupByBox, 10);
            QVERIFY(box.y() >= 0);
            for (int x = 0; x < site->viewport()->width(); x += 4)
                inGroupBox = inGroupBox || site->HitTest(QPoint(x, box.y() + 6)).Column == f->grdViewiteUnit;
            QVERIFY(inGroupBox);
            QVERIFY(CloseProgram());
            EndProgram();
        }

        // a grouping stored for a column the grid cannot group by (as an
        // earlier version could leave it) is dropped, and the column shown
        Start(offer);
        f = frmAdmin->fraOffer;
        QVERIFY(!f->grdViewiteUnit->Visible()); // grouped, so shown in the group-by box only
        QVERIFY(GroupedNames(f->grdView).contains(QStringLiteral("grdViewiteUnit")));
        QVERIFY(!f->grdViewCode->Options()->Grouping());
        f->grdViewCode->SetGroupIndex(0); // what an earlier version stored for "Kód"
        f->grdViewCode->SetVisible(false);
        QVERIFY(CloseProgram());
        EndProgram();
        Start(offer);
        f = frmAdmin->fraOffer;
        QVERIFY(!GroupedNames(f->grdView).contains(QStringLiteral("grdViewCode")));
        QVERIFY(f->grdViewCode->Visible());
        QVERIFY(GroupedNames(f->grdView).contains(QStringLiteral("grdViewiteUnit")));
    }

    // A stored offer layout of some thousands of bands: the window shows
    // with the layout applied, and the document opens in it.
    void manyBandsLayoutStillShows()
    {
        constexpr int kBands = 3000;
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("pasma.bdk"));
        Start(offer);
        TcxGridDBBandedTableView *view = frmAdmin->fraOffer->grdView;
        {
            TcxGridViewUpdateGuard update(view);
            while (view->Bands()->Count() < kBands)
                view->Bands()->Add()->SetCaption(QStringLiteral("Pásmo %1").arg(view->Bands()->Count()));
            view->Bands()->Items(kBands - 1)->SetWidth(321);
        }
        QVERIFY(CloseProgram());
        EndProgram();

        FEnv->Reset(false);
        StartProgram({offer});
        ShowProgram();
        QVERIFY(frmAdmin->isVisible());
        QTRY_VERIFY(frmAdmin->Frame());
        view = frmAdmin->fraOffer->grdView;
        QCOMPARE(view->Bands()->Count(), kBands);
        QCOMPARE(view->Bands()->Items(kBands - 1)->Width(), 321);
        QVERIFY(frmAdmin->fraOffer->BDXModule());
    }

    // A layout stored by a build whose grid had a column this one lacks (the
    // settings file of another version) is restored whole at the start: the
    // column is made from its stored class, with its caption, and nothing is
    // reported.
    void layoutWithAColumnOfAnotherBuild()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("cizi.bdk"));
        Start(offer);
        TcxGridDBBandedTableView *view = frmAdmin->fraOffer->grdView;
        auto *other = new TcxGridDBBandedColumn(view);
        other->setObjectName(QStringLiteral("grdViewOtherBuild"));
        other->SetCaption(QStringLiteral("Sloupec jiné verze"));
        frmAdmin->fraOffer->grdViewcomment->SetWidth(177);
        QVERIFY(CloseProgram());
        EndProgram();

        Start(offer);
        QVERIFY2(TMessageScript::Instance().Messages.isEmpty(),
                 qPrintable(TMessageScript::Instance().Messages.join(u'\n')));
        view = frmAdmin->fraOffer->grdView;
        auto *made = view->findChild<TcxGridColumn *>(QStringLiteral("grdViewOtherBuild"));
        QVERIFY(made);
        QCOMPARE(made->Caption(), QStringLiteral("Sloupec jiné verze"));
        QCOMPARE(frmAdmin->fraOffer->grdViewcomment->Width(), 177);
    }

    // A layout stored under the page path by an earlier version does not
    // replace the layout stored under the form's key when both are there.
    void legacyLayoutKeyDoesNotReplaceTheCurrent()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("klic.bdk"));
        const QString section = QStringLiteral("TfrmAdmin\\Components");
        const QString key = QStringLiteral("fraOffer.grdView");
        const QString legacyKey = QStringLiteral("pgeMain.tabOffer.fraOffer.grdView");
        // the earlier layout: no comment column
        Start(offer);
        frmAdmin->fraOffer->grdViewcomment->SetVisible(false);
        QVERIFY(CloseProgram());
        EndProgram();
        const QString legacy = ReadSetting(FEnv->SettingsFile(), section, key);
        QVERIFY(!legacy.isEmpty());
        // the current layout: with it
        Start(offer);
        frmAdmin->fraOffer->grdViewcomment->SetVisible(true);
        QVERIFY(CloseProgram());
        EndProgram();
        std::unique_ptr<TJxMemIniFile> settings = LoadSettings(FEnv->SettingsFile());
        const QString current = settings->IniFile()->ReadString(section, key, QString());
        QVERIFY(current != legacy);
        settings->IniFile()->WriteString(section, legacyKey, legacy);
        settings->SaveToFile(FEnv->SettingsFile());
        settings.reset();

        Start(offer);
        QVERIFY(frmAdmin->fraOffer->grdViewcomment->Visible());
        QVERIFY(CloseProgram());
        EndProgram();
        settings = LoadSettings(FEnv->SettingsFile());
        QVERIFY(!settings->IniFile()->ValueExists(section, legacyKey));
        QCOMPARE(settings->IniFile()->ReadString(section, key, QString()), current);
    }
};

QTEST_MAIN(UserJourneys)
#include "UserJourneysTest.moc"
