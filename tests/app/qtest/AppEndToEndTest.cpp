// A new user's session on a copy of the sample offer: a unit price typed in
// the grid, "Uložit" clicked on the ribbon, the file read back by the
// document layer, and the close question answered in the real message box.

#include "AppTestUtil.h"

#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

class AppEndToEnd : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TAppEnvironment> FEnv;

private slots:
    void initTestCase() { FEnv = std::make_unique<TAppEnvironment>(); }
    void cleanupTestCase()
    {
        if (frmAdmin || dtmStyle)
            EndProgram();
        FEnv.reset();
    }

    void pricingSession()
    {
        FEnv->Reset();
        const QString offer = FEnv->Path(QStringLiteral("nabídka.bdk"));
        QVERIFY(QFile::copy(QStringLiteral(BDK_SAMPLES_DIR "/demand.bdk"), offer));
        QFile::setPermissions(offer, QFile::ReadOwner | QFile::WriteOwner);
        const int changesBefore = BdkOpenDocument(offer)->tblChange->RecordCount();

        StartProgram({offer, QStringLiteral("-SHELL")});
        ShowProgram();
        QCOMPARE(StatusText(), u'[' + offer + u']');
        TfraOffer *f = frmAdmin->fraOffer;
        TdtmBDX_Demand *m = OpenOfferModule();
        QVERIFY(m);

        // an item the bidder may price, with a quantity
        const int record = FindViewRecord(m->qryView, [m] {
            return m->qryView_priceLock->AsString() != QLatin1String("T") && !m->qryView_q->IsNull() &&
                   m->qryView_q->AsFloat() > 0;
        });
        QVERIFY(record >= 0);
        const QString code = f->grdView->CellValue(record, f->grdViewCode).ToString();
        const double q = f->grdView->CellValue(record, f->grdViewQ).ToDouble();
        FocusCell(f->grdView, record, f->grdViewunitPrice);
        TypeKeys(f->grdView->GridSite(), QStringLiteral("12,5"), Qt::Key_Return);
        Settle();
        QCOMPARE(f->grdView->CellValue(record, f->grdViewunitPrice).ToDouble(), 12.5);
        QCOMPARE(f->grdView->CellValue(record, f->grdViewPrice).ToDouble(), q * 12.5);

        // "Uložit" on the ribbon; No to the bidder's name
        QToolButton *save = frmAdmin->findChild<QToolButton *>(QStringLiteral("btnSaveFile"));
        QTRY_VERIFY(save->isEnabled());
        frmAdmin->rbtFile->SetActive();
        Settle();
        TMessageScript::Instance().Answers = {mrNo};
        QTest::mouseClick(save, Qt::LeftButton);
        Settle();
        QCOMPARE(TMessageScript::Instance().Messages.last(), QStringLiteral("Soubor \"%1\" byl uložen.").arg(offer));

        // the document layer reads the price back, with one more change record
        {
            std::unique_ptr<TdtmBDX> saved = BdkOpenDocument(offer);
            auto *d = static_cast<TdtmBDX_Demand *>(saved.get());
            const int row = FindViewRecord(d->qryView, [d, &code] { return d->qryView_iteCode->AsString() == code; });
            QVERIFY(row >= 0);
            TDARowReadGuard guard(*d->qryView, row);
            QCOMPARE(d->qryView_unitPrice->AsFloat(), 12.5);
            QCOMPARE(d->tblChange->RecordCount(), changesBefore + 1);
        }

        // another price, and the close: the real message box asks
        const QByteArray saved = ReadFileBytes(offer);
        FocusCell(f->grdView, record, f->grdViewunitPrice);
        TypeKeys(f->grdView->GridSite(), QStringLiteral("99"), Qt::Key_Return);
        Settle();
        JxMessageDlgHandler = &JxMessageBoxDlg;
        QStringList buttons;
        QString text;
        WhenDialogShows<QMessageBox>([&buttons, &text](QMessageBox *ABox) {
            text = ABox->text();
            for (QAbstractButton *b : ABox->buttons())
                buttons << b->text().remove(u'&');
            ABox->button(QMessageBox::No)->click();
        });
        QVERIFY(CloseProgram());
        JxMessageDlgHandler = &TMessageScript::Handler;
        QCOMPARE(text, QStringLiteral("Zapsat změny do souboru\r\r%1?").arg(offer));
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Ano"), QStringLiteral("Ne"), QStringLiteral("Storno")}));
        EndProgram();
        QCOMPARE(ReadFileBytes(offer), saved);
    }
};

QTEST_MAIN(AppEndToEnd)
#include "AppEndToEndTest.moc"
