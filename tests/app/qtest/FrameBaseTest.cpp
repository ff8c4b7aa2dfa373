// The base of the document frames: the classification columns and the
// grouping, the group texts, change tracking through the grid and the cards,
// saving (unchanged, failing, under another name) and opening what the
// document layer refuses.

#include "FrameTestUtil.h"

#include "Sotex.fm2btnSupplierCard.h"
#include "Sotex.frFirm.h"
#include "Sotex.frOffer.h"
#include "cxGridLayoutView.h"
#include "jxClassesIniFile.h"
#include "jxCxGridDrawCell.h"

#include <QPushButton>

namespace {

// Picks out the columns made for a document's classifications, in the view's own column order.
// GetHscColumnID returns -1 for a column that is not one of them, so an id of 0 or more is the
// whole test; with no document open the result is expected to be empty.
std::vector<TcxGridColumn *> BuiltColumns(TcxGridDBBandedTableView *AView)
{
    std::vector<TcxGridColumn *> columns;
    for (int i = 0; i < AView->ColumnCount(); ++i)
        if (TfraBase::GetHscColumnID(AView, AView->Columns(i)) >= 0)
            columns.push_back(AView->Columns(i));
    return columns;
}

// Types a value into the unit price of the view's first unlocked item with a
// quantity and commits it with Enter; returns that record's index.
int TypeUnitPrice(TFrameHost<TfraOffer> &AHost, const QString &AText)
{
    // The record is looked up through the module's fields, but the typing goes through the grid's
    // own editor, so the price takes the same path as a user's input.
    TfraOffer *frame = AHost.Frame;
    TdtmBDX_Demand *module = OpenOfferModule();
    const int record = FindViewRecord(module->qryView, [module] {
        // The null check comes before AsFloat, so an item without a quantity is passed over just
        // as one with quantity 0 is.
        return module->qryView_priceLock->AsString() != QLatin1String("T") && !module->qryView_q->IsNull() &&
               module->qryView_q->AsFloat() != 0;
    });
    FocusCell(frame->grdView, record, frame->grdViewunitPrice);
    TypeKeys(AHost.Site(), AText);
    // Enter is sent as a separate key after the text. Without it the price would stay in the
    // cell's editor, and DataChanged(false) would not yet count it.
    TypeKeys(AHost.Site(), QString(), Qt::Key_Return);
    return record;
}

} // namespace

// Tests that open documents create their own TFrameTestEnvironment before the frame host. Locals
// are destroyed in reverse order, so the host goes while the environment still exists; keep that
// order in new tests.
class FrameBase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TFrameTestEnvironment::InitTestCase(); }

    // Czech has three forms here: one for 1, one for 2 to 4, and one for 0 and from 5 up. The row
    // 22 fixes that the whole number decides and not its last digit: it takes "položek", although
    // it ends in 2.
    void itemCountWord_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("word");
        QTest::newRow("0") << 0 << QStringLiteral("položek");
        QTest::newRow("1") << 1 << QStringLiteral("položka");
        QTest::newRow("2") << 2 << QStringLiteral("položky");
        QTest::newRow("4") << 4 << QStringLiteral("položky");
        QTest::newRow("5") << 5 << QStringLiteral("položek");
        QTest::newRow("22") << 22 << QStringLiteral("položek");
    }
    void itemCountWord()
    {
        QFETCH(int, count);
        QFETCH(QString, word);
        QCOMPARE(TfraBase::ItemCountWord(count), word);
    }

    // A classification's groupLevel decides both whether its column groups the view and in which
    // order. Level 1 is the outermost group, level 2 lies inside it, and level 0 builds a column
    // without grouping by it.
    void hscColumnsAndGrouping()
    {
        TFrameTestEnvironment env;
        // levels: hscID 1 -> 2, hscID 2 -> 1, hscID 3 -> 0; the value "001" of
        // classification 2 is listed as "Zemní práce"
        const QString file = WriteOffer(env.Path(QStringLiteral("levels.bdk")), OfferOptions(), [](TdtmBDX_Demand &M) {
            UpdateRows(M.tblHscDef, {}, [&M] {
                const int id = M.tblHscDef_hscID->AsInteger();
                M.tblHscDef_groupLevel->SetAsInteger(id == 1 ? 2 : id == 2 ? 1 : 0);
            });
        });
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TcxGridDBBandedTableView *view = host.Frame->grdView;
        const std::vector<TcxGridColumn *> built = BuiltColumns(view);
        // All three classifications get a column, including hscID 3 with level 0; only two of them
        // appear among the grouped columns below.
        QCOMPARE(int(built.size()), 3);
        // Built columns are hidden and read-only whether or not the view is grouped by them.
        for (TcxGridColumn *c : built) {
            QVERIFY(!c->Visible());
            QVERIFY(!c->Options()->Editing());
        }
        const std::vector<TcxGridColumn *> grouped = view->GroupedColumns();
        QCOMPARE(int(grouped.size()), 2);
        // The order follows the levels and not the ids: hscID 2 has level 1 and comes first, hscID
        // 1 has level 2 and comes second.
        QCOMPARE(grouped[0]->objectName(), QStringLiteral("grdViewHSC_2"));
        QCOMPARE(grouped[1]->objectName(), QStringLiteral("grdViewHSC_1"));

        // the group text, as the screen, print and export take it from DrawCell
        TcxGridDataController *dc = view->DataController();
        // Looks for the outermost group row whose record holds the raw value "001" in the first
        // grouped column. The loop stops at the first match, and -1 remains if there is none.
        int groupRow = -1;
        for (int r = 0; r < dc->RowCount() && groupRow < 0; ++r)
            if (dc->GetRowInfo(r).IsGroup && dc->GetRowInfo(r).Level == 0 &&
                view->CellValue(dc->GetRowInfo(r).RecordIndex, grouped[0]).ToString() == QLatin1String("001"))
                groupRow = r;
        QVERIFY(groupRow >= 0);
        // The cell info is filled by hand with what belongs to the row found. Text is the grid's
        // own caption, which GetGroupText replaces only when it knows a description for
        // GroupValue.
        TcxGridGroupCellViewInfo info;
        info.RowIndex = groupRow;
        info.Level = 0;
        info.GroupIndex = dc->GetRowInfo(groupRow).GroupIndex;
        info.GroupedColumn = grouped[0];
        info.RecordIndex = dc->GetRowInfo(groupRow).RecordIndex;
        info.GroupValue = Value(QStringLiteral("001"));
        info.Text = QStringLiteral("Oddíl : 001");
        QCOMPARE(host.Frame->DrawCell->GetGroupText(info), QStringLiteral("001: Zemní práce"));
        // a value without a description keeps the grid's text
        info.GroupValue = Value(QStringLiteral("77"));
        QCOMPARE(host.Frame->DrawCell->GetGroupText(info), QStringLiteral("Oddíl : 001"));

        // another document with one level leaves exactly one built column
        host.Frame->Finish();
        QVERIFY(BuiltColumns(view).empty());
        QCOMPARE(view->GroupedColumnCount(), 0);
        const QString one = WriteOffer(env.Path(QStringLiteral("one.bdk")), OfferOptions(10, 1));
        host.Open(one);
        QCOMPARE(int(BuiltColumns(view).size()), 1);
    }

    // The names have the form of the view's name, then HSC_, then the id: "grdViewHSC_12" gives
    // 12. Letter case does not matter, and a name without that form gives -1.
    void hscColumnID_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::newRow("built") << QStringLiteral("grdViewHSC_12") << 12;
        QTest::newRow("other case") << QStringLiteral("GRDVIEWhsc_12") << 12;
        QTest::newRow("not built") << QStringLiteral("grdViewQ") << -1;
    }
    void hscColumnID()
    {
        QFETCH(QString, name);
        QFETCH(int, id);
        // The function is static, so a bare view with one column is enough and no document has to
        // be opened.
        TcxGridDBBandedTableView view;
        view.setObjectName(QStringLiteral("grdView"));
        TcxGridColumn *column = view.CreateColumn();
        column->setObjectName(name);
        QCOMPARE(TfraBase::GetHscColumnID(&view, column), id);
    }

    // The argument of DataChanged decides about a value still in an open editor: false leaves it
    // there uncounted, true commits it first and then answers.
    void supplierCardEditCountsAsChange()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions());
        TFrameHost<TfraOffer> host;
        host.Open(file);
        // the own firm added on opening does not count
        QVERIFY(!host.Frame->DataChanged(false));

        // Storno after typing a name leaves everything as it was
        WhenDialogShows<Tfrm2btnSupplierCard>([](Tfrm2btnSupplierCard *ACard) {
            QCOMPARE(ACard->windowTitle(), QStringLiteral("Karta uchazeče"));
            TcxGridDBLayoutView *lay = ACard->fraSupplier->layFirm;
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("descr")), Value(QStringLiteral("Zrušeno")));
            QTest::mouseClick(ACard->btnCancel, Qt::LeftButton);
        });
        host.Frame->actOfferSupplier->trigger();
        QVERIFY(!host.Frame->DataChanged(false));
        // The firm is looked up first so that tblFirm_descr is then read from that firm's row.
        QVERIFY(OpenOfferModule()->FindFirmByRole(QStringLiteral("D")));
        QCOMPARE(OpenOfferModule()->tblFirm_descr->AsString(), QString());

        // OK with an empty name is refused and the card stays open
        bool refused = false;
        WhenDialogShows<Tfrm2btnSupplierCard>([&refused](Tfrm2btnSupplierCard *ACard) {
            QTest::mouseClick(ACard->btnOK, Qt::LeftButton);
            // value(0) gives an empty string when no message came, so a missing refusal makes this
            // false instead of reading past the end of the list.
            refused = ACard->isVisible() &&
                      TMessageScript::Instance().Messages.value(0) == QStringLiteral("Musíte zadat název uchazeče");
            TcxGridDBLayoutView *lay = ACard->fraSupplier->layFirm;
            lay->SetItemValue(lay->ItemByFieldName(QStringLiteral("descr")), Value(QStringLiteral("Stavby Novák")));
            // The second click is made on the same card, now with a name, and lets trigger()
            // return. The reference to refused stays valid because the local outlives that call.
            QTest::mouseClick(ACard->btnOK, Qt::LeftButton);
        });
        host.Frame->actOfferSupplier->trigger();
        QVERIFY(refused);
        QVERIFY(host.Frame->DataChanged(false));

        // The refusal's message is still recorded; without this reset the check that saving asks
        // nothing would fail.
        TMessageScript::Instance().Reset();
        host.Frame->DoSaveChanges(false);
        QVERIFY(TMessageScript::Instance().Messages.isEmpty()); // the name is there: no question
        QVERIFY(!host.Frame->DataChanged(false));
        // The dump tool reads the file itself, so this proves the name was written and not merely
        // kept in the frame's module.
        QVERIFY(RunBdkTool({QStringLiteral("dump"), file}).contains(QStringLiteral("\"Stavby Novák\"")));

        // a typed price not yet committed counts only once committed
        const int record = [&] {
            TdtmBDX_Demand *m = OpenOfferModule();
            return FindViewRecord(m->qryView, [m] { return m->qryView_priceLock->AsString() != "T"; });
        }();
        FocusCell(host.Frame->grdView, record, host.Frame->grdViewunitPrice);
        TypeKeys(host.Site(), QStringLiteral("77"));
        QVERIFY(host.Frame->grdView->IsEditorActive());
        // The order of these two calls matters: DataChanged(true) closes the editor and stores the
        // 77, after which the uncommitted state can no longer be observed.
        QVERIFY(!host.Frame->DataChanged(false));
        QVERIFY(host.Frame->DataChanged(true));
        QVERIFY(!host.Frame->grdView->IsEditorActive());
        TcxGridDataController *dc = host.Frame->grdView->DataController();
        QCOMPARE(dc->GetValue(record, host.Frame->grdView->IndexOfColumn(host.Frame->grdViewunitPrice)).ToDouble(),
                 77.0);
    }

    // A save adds a row to the change table. When writing fails that row must be gone again,
    // otherwise each retry would leave one more behind in the file.
    void failedSaveKeepsChanges()
    {
        TFrameTestEnvironment env;
        QDir().mkpath(env.Path(QStringLiteral("gone")));
        const QString file = WriteOffer(env.Path(QStringLiteral("gone/offer.bdk")), OfferOptions());
        const int changes = DumpRowCount(file, QStringLiteral("BDX_CHANGE"));
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TypeUnitPrice(host, QStringLiteral("12,5"));
        QVERIFY(host.Frame->DataChanged(false));
        // Counted after the edit and before the first failing save, so both failures can be
        // compared with the same number.
        const int rowsBefore = OpenOfferModule()->tblChange->RecordCount();

        // the folder goes away: the save raises, nothing is lost
        QVERIFY(QDir(env.Path(QStringLiteral("gone"))).removeRecursively());
        // Each attempt to save with an empty bidder's name asks a question, so an answer is
        // supplied anew before every attempt.
        TMessageScript::Instance().Answers = {mrNo}; // the bidder's name stays empty
        bool raised = false;
        try {
            host.Frame->DoSaveChanges(true);
        } catch (const std::exception &) {
            raised = true;
        }
        QVERIFY(raised);
        QVERIFY(host.Frame->DataChanged(false));
        QVERIFY(OpenOfferModule()->UnsavedChanges());
        QCOMPARE(OpenOfferModule()->tblChange->RecordCount(), rowsBefore);

        // a failed "save as" keeps the name
        raised = false;
        TMessageScript::Instance().Answers = {mrNo};
        try {
            host.Frame->DoSaveAs(env.Path(QStringLiteral("nowhere/other.bdk")));
        } catch (const std::exception &) {
            raised = true;
        }
        QVERIFY(raised);
        // The name must still be the original one, because the last save below goes to the opened
        // file and is checked there.
        QCOMPARE(host.Frame->OpenedFileName(), file);
        QCOMPARE(OpenOfferModule()->tblChange->RecordCount(), rowsBefore);

        // the folder is back: the next save writes exactly one change row
        QVERIFY(QDir().mkpath(env.Path(QStringLiteral("gone"))));
        TMessageScript::Instance().Reset();
        TMessageScript::Instance().Answers = {mrNo};
        host.Frame->DoSaveChanges(true);
        // The last message is compared and not the first, since the question about the name comes
        // before the report of the save.
        QCOMPARE(TMessageScript::Instance().Messages.last(),
                 QStringLiteral("Soubor \"%1\" byl uložen.").arg(file));
        QVERIFY(!host.Frame->DataChanged(false));
        // Three attempts were made, yet the file has just one row more than at the start: the two
        // failed ones left no trace.
        QCOMPARE(DumpRowCount(file, QStringLiteral("BDX_CHANGE")), changes + 1);
    }

    void unchangedSaveWritesNothing()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions());
        {
            // The block closes the file before it is read and opened. The old time stamp reveals a
            // rewrite even when the bytes written would be identical.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), QFileDevice::FileModificationTime));
        }
        const QByteArray bytes = ReadFileBytes(file);
        const int changes = DumpRowCount(file, QStringLiteral("BDX_CHANGE"));
        TFrameHost<TfraOffer> host;
        host.Open(file);
        host.Frame->DoSaveChanges(true);
        // An unchanged save is silent even with true, which reports a save that really wrote:
        // neither the question about the name nor the report appears.
        QVERIFY(TMessageScript::Instance().Messages.isEmpty());
        QCOMPARE(ReadFileBytes(file), bytes);
        QCOMPARE(QFileInfo(file).fileTime(QFileDevice::FileModificationTime),
                 QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));

        // "save as" always writes, without a new change record
        const QString other = env.Path(QStringLiteral("other.bdk"));
        TMessageScript::Instance().Answers = {mrNo};
        host.Frame->DoSaveAs(other);
        QCOMPARE(host.Frame->OpenedFileName(), other);
        QCOMPARE(DumpRowCount(other, QStringLiteral("BDX_CHANGE")), changes);
    }

    // The table of frames the main window and the tools share: each document
    // class has its frame; a document no frame shows is refused and the frame
    // given stays idle.
    void frameTable()
    {
        QCOMPARE(DocumentFrameClass(TdtmBDX_Demand::StaticClass()), &TfraOffer::staticMetaObject);
        QCOMPARE(DocumentFrameClass(TdtmBDX_Pump::StaticClass()), &TfraPumper::staticMetaObject);
        QVERIFY(!DocumentFrameClass(TdtmBDX::StaticClass()));
        QVERIFY(!DocumentFrameClass(nullptr));

        TFrameTestEnvironment env;
        const QString offer = WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions(10, 2));
        TBdkGenOptions contract;
        contract.Type = QStringLiteral("pump");
        contract.Items = 10;
        const QString pump = WriteDrawdown(env.Path(QStringLiteral("pump.bdk")), contract);
        // Gives an otherwise ordinary offer the base document type, for which DocumentFrameClass
        // has no frame. Edit and Post enclose the change so that it reaches the table before the
        // file is written.
        const QString base = WriteOffer(env.Path(QStringLiteral("base.bdk")), OfferOptions(10, 2), [](TdtmBDX_Demand &M) {
            M.tblDocument->First();
            M.tblDocument->Edit();
            M.tblDocument_docType->SetAsString(TdtmBDX::BDX_Type());
            M.tblDocument->Post();
        });
        QWidget host;
        const std::pair<QString, const QMetaObject *> documents[] = {{offer, &TfraOffer::staticMetaObject},
                                                                    {pump, &TfraPumper::staticMetaObject}};
        for (const auto &[file, frameClass] : documents) {
            // The frame has a parent widget and a unique_ptr. That does not delete it twice: the
            // pointer goes first, at the end of each pass, and a destroyed QWidget removes itself
            // from its parent.
            std::unique_ptr<TfraBase> frame(OpenDocumentFrame(file, &host));
            QCOMPARE(frame->metaObject(), frameClass);
            QVERIFY(frame->FileIsOpened());
            QCOMPARE(frame->OpenedFileName(), file);
            QCOMPARE(frame->grdView->DataController()->RecordCount(), 10);
            frame->Finish();
        }
        QVERIFY_THROWS_EXCEPTION(Exception, OpenDocumentFrame(base, &host));
        TFrameHost<TfraOffer> idle;
        QVERIFY(OpenRaises(idle.Frame, base));
        // The drawdown does have a frame, but not this one: an offer frame refuses it just as it
        // refuses the base type, and holds no module afterwards.
        QVERIFY(OpenRaises(idle.Frame, pump));
        QVERIFY(!idle.Frame->BDXModule());
        QVERIFY(!idle.Frame->FileIsOpened());
    }

    // A refused document must leave the frame as if nothing had been opened: no module, no built
    // columns, no grouping and no "Supplier.Info" section in the settings.
    void openErrorLeavesNothing()
    {
        TFrameTestEnvironment env;
        const QString file = env.Path(QStringLiteral("version8.bdk"));
        BdkWriteFile(file, BdkGenerateEdge(QStringLiteral("version-8")));
        TFrameHost<TfraOffer> host;
        QVERIFY(OpenRaises(host.Frame, file));
        QVERIFY(!host.Frame->FileIsOpened());
        // Finish is also called after a failed open, so it has to cope with a frame that has no
        // document.
        host.Frame->Finish();
        QVERIFY(!host.Frame->BDXModule());
        QVERIFY(!OpenOfferModule());
        QVERIFY(BuiltColumns(host.Frame->grdView).empty());
        QCOMPARE(host.Frame->grdView->GroupedColumnCount(), 0);
        QVERIFY(!dtmStyle->mifMain->IniFile()->SectionExists(QStringLiteral("Supplier.Info")));
    }

    // Documents of unusual shape open in the frame.
    void unusualDocumentsOpen_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("hscless");
        QTest::newRow("no classification") << 0 << 10 << false;
        QTest::newRow("no items") << 3 << 0 << false;
        QTest::newRow("items without classification values") << 2 << 10 << true;
    }
    // With hscless the classifications stay defined while the items' values for them are emptied,
    // so the frame has levels to group by and nothing to put in them.
    void unusualDocumentsOpen()
    {
        QFETCH(int, levels);
        QFETCH(int, items);
        QFETCH(bool, hscless);
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("odd.bdk")), OfferOptions(items, levels),
                                                    [hscless](TdtmBDX_Demand &M) {
                                                        if (hscless)
                                                            EmptyDataTable(M.tblItemHsc, false);
                                                    });
        TFrameHost<TfraOffer> host;
        host.Open(file);
        QVERIFY(host.Frame->FileIsOpened());
        QCOMPARE(host.Frame->grdView->DataController()->RecordCount(), items);
        QCOMPARE(host.Frame->actEditItem->isEnabled(), false);
        // The price index needs at least one item, while editing an item is disabled right after
        // opening in all three cases.
        QCOMPARE(host.Frame->actPriceIndex->isEnabled(), items > 0);
        if (items == 0) {
            host.Frame->actPriceIndex->trigger(); // disabled: nothing happens
            QVERIFY(TMessageScript::Instance().Messages.isEmpty());
        }
    }

    // A layout that left the full description in no band: opening puts it
    // into band 0, where the drawdown keeps it when its period bands go.
    void fullDescriptionBackInBandZero()
    {
        TFrameTestEnvironment env;
        const QString file = WriteOffer(env.Path(QStringLiteral("band.bdk")), OfferOptions());
        TFrameHost<TfraOffer> host;
        auto *fullDescr = qobject_cast<TcxGridBandedColumn *>(host.Frame->grdViewFullDescr);
        QVERIFY(fullDescr);
        // The band is spoiled before Open, since opening is the step that has to put it right.
        fullDescr->Position()->SetBandIndex(7);
        host.Open(file);
        QCOMPARE(fullDescr->Position()->BandIndex(), 0);
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header; without it the class's meta-object code would be missing.
QTEST_MAIN(FrameBase)
#include "FrameBaseTest.moc"
