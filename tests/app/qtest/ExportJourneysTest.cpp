// A user's exports and saves through the real main window, started as
// main() starts it (StartApplication): the file dialogs are Qt's own, their
// type list and name box used as a user uses them; the files written are
// read back by openpyxl, xlrd and an html reader.

#include "JourneyTestUtil.h"

namespace {

const QString kProgramCaption = QStringLiteral("bdSotex - doplněk systému Bildora 4");

// What the next file dialog proposes: its folder and the name in its name
// box; then AAct may use it (by default the dialog is cancelled).
struct TProposal {
    QString Folder, Name;
    bool Shown = false;
};

void InspectFileDialog(TProposal &AProposal, const std::function<void(QFileDialog *)> &AAct = nullptr)
{
    WhenDialogShows<QFileDialog>([&AProposal, AAct](QFileDialog *ADialog) {
        AProposal.Shown = true;
        AProposal.Folder = QFileInfo(ADialog->directory().absolutePath()).canonicalFilePath();
        if (auto *name = ADialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            AProposal.Name = name->text();
        if (AAct)
            AAct(ADialog);
        else
            ADialog->reject();
    });
}

// Chooses a type in the dialog's type list with the keyboard, as a user does.
void ChooseFileType(QFileDialog *ADialog, const QString &ACaptionStart)
{
    auto *types = ADialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    const int wanted = types->findText(ACaptionStart, Qt::MatchStartsWith);
    QVERIFY2(wanted >= 0, qPrintable(ACaptionStart));
    ADialog->activateWindow();
    QApplication::setActiveWindow(ADialog);
    types->setFocus();
    for (int i = 0; i < 10 && types->currentIndex() != wanted; ++i)
        QTest::keyClick(types, types->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(types->currentIndex(), wanted);
}

// Clicks the dialog's accepting button ("Uložit").
void AcceptFileDialog(QFileDialog *ADialog)
{
    auto *buttons = ADialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QPushButton *save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    if (!save || !save->isEnabled()) {
        ADialog->reject(); // nothing to save: the test goes on to its checks
        return;
    }
    QTest::mouseClick(save, Qt::LeftButton);
}

// The title of an html page.
QString HtmlTitle(const QString &AFileName)
{
    const QString page = QString::fromUtf8(ReadFileBytes(AFileName));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<title>([^<]*)</title>")).match(page);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("(no title)");
}

// The sheets' names of a spreadsheet as its reader gives them: openpyxl for
// an .xlsx, xlrd for an .xls.
QString SheetNames(const QString &AFileName)
{
    const QString script = AFileName.endsWith(QStringLiteral(".xlsx"))
                               ? QStringLiteral("import sys, openpyxl\n"
                                                "print('|'.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))")
                               : QStringLiteral("import sys, xlrd\n"
                                                "print('|'.join(xlrd.open_workbook(sys.argv[1]).sheet_names()))");
    return RunProcess(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, AFileName}).trimmed();
}

} // namespace

class ExportJourneys : public TJourneys {
    Q_OBJECT

private:
    // "Export do souboru" clicked on the ribbon.
    void ClickExport()
    {
        ClickRibbonTab(QStringLiteral("Zobrazení"));
        QTRY_VERIFY(RibbonButton(QStringLiteral("btnExport"))->isEnabled());
        QVERIFY(ClickRibbonButton(QStringLiteral("Zobrazení"), QStringLiteral("btnExport")));
    }

private slots:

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

    // The export dialog proposes the document's folder and name with the
    // extension of the type shown, and follows a type chosen in its list;
    // the html page written is titled after the document, the spreadsheets'
    // sheet named after it. The next export
    // proposes the type chosen last.
    void exportIsNamedAfterTheDocument()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("nabidka-den1.bdk"));
        const QString folder = QFileInfo(offer).canonicalPath();
        Start(offer);

        TProposal first;
        QString afterTypeChosen;
        InspectFileDialog(first, [&afterTypeChosen](QFileDialog *ADialog) {
            ChooseFileType(ADialog, QStringLiteral("Webová stránka"));
            afterTypeChosen = ADialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            AcceptFileDialog(ADialog);
        });
        ClickExport();
        QTRY_VERIFY(first.Shown);
        QCOMPARE(first.Folder, folder);
        QCOMPARE(first.Name, QStringLiteral("nabidka-den1.xls"));
        QCOMPARE(afterTypeChosen, QStringLiteral("nabidka-den1.html"));
        const QString page = folder + QStringLiteral("/nabidka-den1.html");
        QVERIFY(QFileInfo::exists(page));
        QCOMPARE(HtmlTitle(page), QStringLiteral("nabidka-den1"));

        TProposal second;
        InspectFileDialog(second);
        ClickExport();
        QTRY_VERIFY(second.Shown);
        QCOMPARE(second.Folder, folder);
        QCOMPARE(second.Name, QStringLiteral("nabidka-den1.html"));

        // the spreadsheets' sheet carries the document's name too
        for (const QString &type : {QStringLiteral("MS Excel ISO"), QStringLiteral("MS Excel (")}) {
            TProposal sheet;
            InspectFileDialog(sheet, [&type](QFileDialog *ADialog) {
                ChooseFileType(ADialog, type);
                AcceptFileDialog(ADialog);
            });
            ClickExport();
            QTRY_VERIFY(sheet.Shown);
        }
        QCOMPARE(SheetNames(folder + QStringLiteral("/nabidka-den1.xlsx")), QStringLiteral("nabidka-den1"));
        QCOMPARE(SheetNames(folder + QStringLiteral("/nabidka-den1.xls")), QStringLiteral("nabidka-den1"));
        QVERIFY2(TMessageScript::Instance().Messages.isEmpty(),
                 qPrintable(TMessageScript::Instance().Messages.join(u'\n')));
    }

    // After "Uložit jako" the caption has the form it has after an open, and
    // the exports are named after the document as it is now called.
    void saveAsKeepsTheCaptionsForm()
    {
        const QString offer = CopySample(*FEnv, QStringLiteral("demand.bdk"), QStringLiteral("offer.bdk"));
        Start(offer);
        QCOMPARE(frmAdmin->windowTitle(), QStringLiteral("offer.bdk - ") + kProgramCaption);

        const QString copy = FEnv->Path(QStringLiteral("offer-day1.bdk"));
        QFile::remove(copy);
        AnswerFileDialog(copy);
        QVERIFY(ClickRibbonButton(QStringLiteral("Soubor"), QStringLiteral("btnSaveFileAs")));
        QTRY_VERIFY(QFileInfo::exists(copy));
        QCOMPARE(frmAdmin->windowTitle(), QStringLiteral("offer-day1.bdk - ") + kProgramCaption);
        QCOMPARE(StatusText(), u'[' + QFileInfo(copy).absoluteFilePath() + u']');

        TProposal proposal;
        InspectFileDialog(proposal);
        ClickExport();
        QTRY_VERIFY(proposal.Shown);
        QCOMPARE(proposal.Name, QStringLiteral("offer-day1.xls"));
    }
};

QTEST_MAIN(ExportJourneys)
#include "ExportJourneysTest.moc"
