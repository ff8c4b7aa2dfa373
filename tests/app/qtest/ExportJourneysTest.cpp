// A user's exports and saves through the real main window, started as
// main() starts it (StartApplication): the file dialogs are Qt's own, their
// type list and name box used as a user uses them; the files written are
// read back by openpyxl, xlrd and an html reader.

#include "JourneyTestUtil.h"

class ExportJourneys : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TAppEnvironment> FEnv;

    // The program started on a document as the shell starts it, shown.
    void Start(const QString &AFile)
    {
        FEnv->Reset(false);
        StartProgram({AFile});
        ShowProgram();
        QTRY_VERIFY(frmAdmin->Frame());
    }

    // "Export do souboru" clicked on the ribbon.
    void ClickExport()
    {
        ClickRibbonTab(QStringLiteral("Zobrazení"));
        QTRY_VERIFY(RibbonButton(QStringLiteral("btnExport"))->isEnabled());
        QVERIFY(ClickRibbonButton(QStringLiteral("Zobrazení"), QStringLiteral("btnExport")));
    }

private slots:
    void initTestCase() { FEnv = std::make_unique<TAppEnvironment>(); }
    void cleanupTestCase() { FEnv.reset(); }
    void init() { FEnv->Reset(); }
    void cleanup()
    {
        JxMessageDlgHandler = &TMessageScript::Handler;
        if (frmAdmin || dtmStyle)
            EndProgram();
    }

    // The name typed in the export dialog chooses the format by its
    // extension when that is one of the types listed, whatever type the list
    // shows; another extension keeps what was typed and gets the listed
    // type's. Each file is read by the reader of its format.
    void typedExtensionChoosesTheFormat()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("vykaz.bdk"));
        Start(offer);
        TfraOffer *f = frmAdmin->fraOffer;
        const struct {
            int Type; // the type shown in the list (1 "MS Excel" ... 5 "Textový soubor")
            const char *Typed, *Written, *NotWritten;
        } cases[] = {
            {1, "typed.xlsx", "typed.xlsx", "typed.xls"},
            {2, "second.xls", "second.xls", "second.xlsx"},
            {5, "third.csv", "third.csv.txt", "third.txt"},
        };
        for (const auto &c : cases) {
            const QString written = FEnv->Path(QString::fromLatin1(c.Written));
            AnswerFileDialog(FEnv->Path(QString::fromLatin1(c.Typed)), c.Type);
            ClickExport();
            QVERIFY2(QFileInfo::exists(written), c.Written);
            QVERIFY2(!QFileInfo::exists(FEnv->Path(QString::fromLatin1(c.NotWritten))), c.NotWritten);
            QString header;
            if (written.endsWith(QStringLiteral(".txt"))) {
                const QByteArray bytes = ReadFileBytes(written);
                QVERIFY2(bytes.startsWith("\xEF\xBB\xBF"), c.Written);
                header = QString::fromUtf8(bytes.mid(3)).section(u'\n', 0, 0).trimmed().replace(u';', u'|');
            } else {
                // openpyxl reads an .xlsx, xlrd an .xls: each only its own format
                for (const QJsonValue &cell : SheetRows(written).at(0).toArray())
                    header += cell.toString() + u'|';
            }
            QVERIFY2(header.contains(f->grdViewCode->Caption() + u'|'), qPrintable(c.Written + (u' ' + header)));
        }
        QVERIFY2(TMessageScript::Instance().Messages.isEmpty(),
                 qPrintable(TMessageScript::Instance().Messages.join(u'\n')));
    }
};

QTEST_MAIN(ExportJourneys)
#include "ExportJourneysTest.moc"
