// A user's journeys through the real main window, started as main() starts
// it (StartApplication): ribbon tabs and buttons clicked, grid cells clicked
// and typed into, the program's own dialogs answered through their widgets.
// Exports are read back by openpyxl, xlrd and LibreOffice, prints by
// pdftotext. Only the web update module (no network here) and the file
// association (the user's desktop) are replaced.

#include "AppTestUtil.h"

#include "Sotex.fm2btnItem.h"
#include "Sotex.fm2btnOfferCard.h"
#include "Sotex.fm2btnOfferPriceIndex.h"
#include "cxPrinting.h"
#include "jxCxActions.h"
#include "jxCxGridDrawCell.h"
#include "jxCxPSDrawCell.h"
#include "jxStates.h"
#include "RtlClasses.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

// --- the window as the user sees it ----------------------------------------------------

// The ribbon's tab of that caption, clicked in the tab bar.
void ClickRibbonTab(const QString &ACaption)
{
    for (QTabBar *bar : frmAdmin->Ribbon->findChildren<QTabBar *>()) {
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i).remove(u'&') != ACaption || !bar->isTabVisible(i))
                continue;
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
            Settle();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no ribbon tab ") + ACaption));
}

// The ribbon button of that name ("btnPrint", "btnExport" ...).
QToolButton *RibbonButton(const QString &AName)
{
    QToolButton *button = frmAdmin->Ribbon->findChild<QToolButton *>(AName);
    if (!button)
        qWarning() << "no ribbon button" << AName;
    return button;
}

// Clicks a ribbon button once its tab shows; false when it is disabled.
bool ClickRibbonButton(const QString &ATab, const QString &AName)
{
    ClickRibbonTab(ATab);
    QToolButton *button = RibbonButton(AName);
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
    return true;
}

TcxGridSite *Site(TfraBase *AFrame)
{
    return AFrame->grdView->GridSite();
}

// The centre of a data cell of a visible row, in the site's viewport.
QPoint CellCentre(TfraBase *AFrame, int ARow, TcxGridColumn *AColumn)
{
    const QRect row = Site(AFrame)->RowBounds(ARow);
    for (const TcxColumnSpan &s : Site(AFrame)->ColumnSpans())
        if (s.Column == AColumn)
            return QPoint((s.Left + s.Right) / 2, row.center().y());
    return QPoint(-1, -1);
}

// Clicks a data cell: its record's groups open and its row shows first.
void ClickCell(TfraBase *AFrame, int ARecord, TcxGridColumn *AColumn)
{
    TcxGridDataController *dc = AFrame->grdView->DataController();
    dc->MakeRecordVisible(ARecord);
    Site(AFrame)->MakeRowVisible(dc->RowIndexOfRecord(ARecord));
    Settle();
    const QPoint p = CellCentre(AFrame, dc->RowIndexOfRecord(ARecord), AColumn);
    QVERIFY(p.x() >= 0);
    QTest::mouseClick(Site(AFrame)->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    Settle();
}

// Types text as a keyboard does: a key event with the character's text for
// each character (Czech letters too, which QTest::keyClicks cannot send).
void TypeInto(QWidget *AWidget, const QString &AText)
{
    for (const QChar c : AText) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(AWidget, char(c.unicode()));
            continue;
        }
        QTest::sendKeyEvent(QTest::Press, AWidget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, AWidget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Types into the widget that has the focus, then the key.
void TypeText(const QString &AText, Qt::Key AKey = Qt::Key_unknown)
{
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    TypeInto(target, AText);
    if (AKey != Qt::Key_unknown)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, AKey);
    Settle();
}

// --- documents ----------------------------------------------------------------------------

QString CopySample(TAppEnvironment &AEnv, const QString &ASample, const QString &AName)
{
    const QString file = AEnv.Path(AName);
    QFile::remove(file);
    if (!QFile::copy(QStringLiteral(BDK_SAMPLES_DIR "/") + ASample, file))
        return QString();
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

// --- readers ---------------------------------------------------------------------------------

QString RunProcess(const QString &AProgram, const QStringList &AArguments, int ATimeoutMs = 60000)
{
    QProcess p;
    p.start(AProgram, AArguments);
    if (!p.waitForFinished(ATimeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        qWarning() << AProgram << "failed:" << p.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The cells of a spreadsheet's first sheet, row by row, as the reader gives
// them: numbers as numbers, texts as texts, empty cells as null.
QJsonArray SheetRows(const QString &AFileName)
{
    const bool xlsx = AFileName.endsWith(QStringLiteral(".xlsx"));
    const QString script = xlsx ? QStringLiteral(R"PY(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[c.value if c.value != "" else None for c in r] for r in ws.iter_rows()]))
)PY")
                                : QStringLiteral(R"PY(
import sys, json, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(json.dumps([[sh.cell(r, c).value if sh.cell(r, c).ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_TEXT) else None
                   for c in range(sh.ncols)] for r in range(sh.nrows)]))
)PY");
    return QJsonDocument::fromJson(
               RunProcess(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, AFileName}).toUtf8())
        .array();
}

// The spreadsheet converted to csv by LibreOffice (values as stored).
QString LibreOfficeCsv(const QString &AFileName, const QString &AWorkDir)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return QString();
    const QString outDir = AWorkDir + QStringLiteral("/csv");
    QDir().mkpath(outDir);
    RunProcess(soffice,
               {QStringLiteral("-env:UserInstallation=file://") + AWorkDir + QStringLiteral("/lo-profile"),
                QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false"),
                QStringLiteral("--outdir"), outDir, AFileName},
               120000);
    QFile csv(outDir + u'/' + QFileInfo(AFileName).completeBaseName() + QStringLiteral(".csv"));
    return csv.open(QIODevice::ReadOnly) ? QString::fromUtf8(csv.readAll()) : QString();
}

// The text of a PDF page by page (pdftotext -layout, pages split at form feeds).
QStringList PdfPages(const QString &AFileName)
{
    QStringList pages = RunProcess(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), AFileName, QStringLiteral("-")})
                            .split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// --- what the screen shows -----------------------------------------------------------------

// The footer summary of a column: its index, or -1.
int FooterIndex(TfraBase *AFrame, TcxGridColumn *AColumn)
{
    const std::vector<TcxSummarySpec> &specs = AFrame->grdView->DataController()->FooterSummaries();
    const int item = AFrame->grdView->IndexOfColumn(AColumn);
    for (size_t i = 0; i < specs.size(); ++i)
        if (specs[i].Item == item)
            return int(i);
    return -1;
}

// The footer's sum of a column as the grid shows it (its display text).
QString FooterText(TfraBase *AFrame, TcxGridColumn *AColumn)
{
    const int index = FooterIndex(AFrame, AColumn);
    return index < 0 ? QString() : AFrame->grdView->DataController()->FooterSummaryText(index);
}

double FooterValue(TfraBase *AFrame, TcxGridColumn *AColumn)
{
    const int index = FooterIndex(AFrame, AColumn);
    return index < 0 ? 0 : AFrame->grdView->DataController()->FooterSummaryValue(index).ToDouble();
}

// The group texts of the first level, as the frame writes them.
QStringList TopGroupTexts(TfraBase *AFrame)
{
    QStringList texts;
    TcxGridDataController *dc = AFrame->grdView->DataController();
    const std::vector<TcxGridColumn *> grouped = AFrame->grdView->GroupedColumns();
    if (grouped.empty())
        return texts;
    for (int g = 0; g < dc->GroupCount(); ++g) {
        const TcxDataGroupInfo &info = dc->Group(g);
        if (info.Level != 0)
            continue;
        QString text = info.DisplayText;
        AFrame->DrawCellGetGroupText(nullptr, AFrame->grdView, info.GroupValue, grouped.front(), text);
        texts << text;
    }
    return texts;
}


// Whether the file dialog's list shows the file.
bool ListsFile(QFileDialog *ADialog, const QString &AFileName)
{
    auto *list = ADialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    if (!list || !list->model())
        return false;
    const QAbstractItemModel *model = list->model();
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row)
        if (model->index(row, 0, root).data().toString() == QFileInfo(AFileName).fileName())
            return true;
    return false;
}

// Answers the next file dialog as a user does: the file type chosen in its
// list, the name typed, the accepting button clicked.
void AnswerFileDialog(const QString &AFileName, int AFilterIndex = 0)
{
    WhenDialogShows<QFileDialog>([AFileName, AFilterIndex](QFileDialog *ADialog) {
        if (AFilterIndex > 0)
            if (auto *types = ADialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
                types->setCurrentIndex(AFilterIndex - 1);
        // the folder, then the name typed; an open dialog takes only a name
        // it lists, so its folder is read first
        ADialog->setDirectory(QFileInfo(AFileName).absolutePath());
        if (ADialog->acceptMode() == QFileDialog::AcceptOpen)
            QTest::qWaitFor([ADialog, AFileName] { return ListsFile(ADialog, AFileName); }, 20000);
        auto *name = ADialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (name) {
            ADialog->activateWindow();
            QApplication::setActiveWindow(ADialog);
            QTest::mouseClick(name, Qt::LeftButton);
            name->selectAll();
            QTest::keyClicks(name, QFileInfo(AFileName).fileName());
            // the completion offered for a similar name is not taken
            if (QCompleter *completer = name->completer(); completer && completer->popup()->isVisible())
                QTest::keyClick(completer->popup(), Qt::Key_Escape);
        }
        auto *buttons = ADialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QPushButton *accept = buttons ? buttons->button(ADialog->acceptMode() == QFileDialog::AcceptSave
                                                            ? QDialogButtonBox::Save
                                                            : QDialogButtonBox::Open)
                                      : nullptr;
        if (name && accept && accept->isEnabled())
            QTest::mouseClick(accept, Qt::LeftButton);
        else
            ADialog->reject();
    });
}

// The grid's rows of one leaf group, in the order shown: the records.
std::vector<int> RecordsOfGroupShown(TfraBase *AFrame, int AGroup)
{
    std::vector<int> records;
    TcxGridDataController *dc = AFrame->grdView->DataController();
    for (int i = 0; i < dc->ChildCount(AGroup); ++i)
        if (const int r = dc->ChildRecordIndex(AGroup, i); r >= 0)
            records.push_back(r);
    return records;
}

} // namespace

class UserJourneys : public QObject {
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
        WhenDialogShows<QPrintDialog>([&](QPrintDialog *ADialog) {
            dialogShown = true;
            // the printer that writes a PDF file, its name typed, "Tisk" clicked
            if (auto *printers = ADialog->findChild<QComboBox *>(QStringLiteral("printers")))
                for (int i = 0; i < printers->count(); ++i)
                    if (printers->itemText(i).contains(QStringLiteral("PDF")))
                        printers->setCurrentIndex(i);
            auto *name = ADialog->findChild<QLineEdit *>(QStringLiteral("filename"));
            QVERIFY(name);
            QApplication::setActiveWindow(ADialog);
            QTest::mouseClick(name, Qt::LeftButton);
            name->selectAll();
            QTest::keyClicks(name, pdf);
            auto *buttons = ADialog->findChild<QDialogButtonBox *>();
            QPushButton *print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
            QVERIFY(print);
            QTest::mouseClick(print, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Zobrazení"), QStringLiteral("btnPrint")));
        QTRY_VERIFY(dialogShown);
        QTRY_VERIFY(QFileInfo::exists(pdf));

        // every page carries "Strana N z M"; group rows and the sums are printed
        const QStringList pages = PdfPages(pdf);
        QVERIFY(!pages.isEmpty());
        for (int i = 0; i < pages.size(); ++i)
            QVERIFY2(pages[i].contains(QStringLiteral("Strana %1 z %2").arg(i + 1).arg(pages.size())),
                     qPrintable(pages[i].right(300)));
        const QString all = pages.join(u'\n');
        const QString total = FooterText(f, f->grdViewPrice);
        QVERIFY(!total.isEmpty());
        QVERIFY2(all.contains(total), qPrintable(total));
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
        // names that begin apart: the dialog's completion offers none of the others
        const QStringList names{QStringLiteral("1.xls"), QStringLiteral("2.xlsx"), QStringLiteral("3.html"),
                                QStringLiteral("4.xml"), QStringLiteral("5.txt")};
        for (int filter = 1; filter <= names.size(); ++filter) {
            const QString file = FEnv->Path(names[filter - 1]);
            QFile::remove(file);
            ClickRibbonTab(QStringLiteral("Zobrazení"));
            QTRY_VERIFY2(RibbonButton(QStringLiteral("btnExport"))->isEnabled(), qPrintable(file));
            AnswerFileDialog(file, filter);
            QVERIFY(ClickRibbonButton(QStringLiteral("Zobrazení"), QStringLiteral("btnExport")));
            QTRY_VERIFY2(QFileInfo::exists(file), qPrintable(file));
        }
        QVERIFY2(TMessageScript::Instance().Messages.isEmpty(),
                 qPrintable(TMessageScript::Instance().Messages.join(u'\n')));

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

    // A folder or a missing file named on the command line gets the warning
    // the open dialog gives, once the window shows; nothing opens.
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
                     QStringList{QStringLiteral("Soubor, který chcete otevřít, nemá správný formát BDK.")});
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

        WhenDialogShows<Tfrm2btnOfferItem>([](Tfrm2btnOfferItem *ADialog) {
            TJxDAMemDataTable *t = ADialog->tblOfferItem;
            t->Edit();
            t->FieldByName(QStringLiteral("iteCode"))->SetAsString(QStringLiteral("N-1"));
            t->FieldByName(QStringLiteral("descr"))->SetAsString(QStringLiteral("Nová položka"));
            t->FieldByName(QStringLiteral("iteUnit"))->SetAsString(QStringLiteral("m"));
            t->Post();
            QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        });
        QVERIFY(ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferNewItem")));
        TdtmBDX_Demand *m = static_cast<TdtmBDX_Demand *>(f->BDXModule());
        int added = -1;
        QTRY_VERIFY((added = FindViewRecord(m->qryView, [m] { return m->qryView_iteCode->AsString() == QLatin1String("N-1"); })) >= 0);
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
};

QTEST_MAIN(UserJourneys)
#include "UserJourneysTest.moc"
