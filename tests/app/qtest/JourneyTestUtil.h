// What the journeys through the real main window share: the ribbon, the grid
// and the dialogs driven as a user drives them, and the real readers of
// exports and prints.

#pragma once

#include "AppTestUtil.h"
#include "PaintRecorderTestUtil.h"
#include "Sotex.fm1btnAbout.h"
#include "Sotex.fm2btnItem.h"
#include "Sotex.fm2btnOfferCard.h"
#include "Sotex.fm2btnOfferPriceIndex.h"
#include "Sotex.fm2btnPumperAll.h"
#include "cxCellText.h"
#include "cxGridLayoutView.h"
#include "cxPrinting.h"
#include "jxCxActions.h"
#include "jxCxGridDrawCell.h"
#include "jxCfgStorage.h"
#include "jxCxPSDrawCell.h"
#include "jxStates.h"
#include "RtlClasses.h"
#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

// Each journey file is its own program; not every one uses every helper.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"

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

// The first point of the site's viewport (scanned down its left part) that
// the hit test finds of that kind, or (-1, -1).
QPoint FirstHit(TcxGridSite *ASite, TcxGridHitTest::TKind AKind, int AX)
{
    for (int y = 0; y < ASite->viewport()->height(); ++y)
        if (ASite->HitTest(QPoint(AX, y)).Kind == AKind)
            return QPoint(AX, y + 3);
    return QPoint(-1, -1);
}

// Drags a column's header with the mouse to the end of the group-by box.
void DragHeaderToGroupBox(TfraBase *AFrame, TcxGridColumn *AColumn)
{
    TcxGridSite *site = Site(AFrame);
    QPoint from(-1, -1);
    for (const TcxColumnSpan &s : site->ColumnSpans())
        if (s.Column == AColumn)
            from = FirstHit(site, TcxGridHitTest::htHeader, s.Left + 6);
    QVERIFY(from.y() >= 0);
    QCOMPARE(site->HitTest(from).Column, AColumn);
    const QPoint to = FirstHit(site, TcxGridHitTest::htGroupByBox, site->viewport()->width() - 10);
    QVERIFY(to.y() >= 0);
    QWidget *viewport = site->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint &p : {from + QPoint(0, -4), to}) {
        QMouseEvent move(QEvent::MouseMove, p, viewport->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    Settle();
}

// The grouped columns' names, in grouping order.
QStringList GroupedNames(const TcxGridDBBandedTableView *AView)
{
    QStringList names;
    for (const TcxGridColumn *c : AView->GroupedColumns())
        names << c->objectName();
    return names;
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

// --- numbers as painted --------------------------------------------------------------------

// The numbers painted as the overflow mark ("###", or as many '#' as fit),
// each as "<column>: <text>", with every group open, the grid scrolled to
// the left and to the right.
QStringList MarksPainted(TfraBase *AFrame)
{
    TcxGridSite *site = Site(AFrame);
    AFrame->grdView->DataController()->FullExpand();
    site->SetTopRowIndex(0);
    QStringList marks;
    for (bool right : {false, true}) {
        site->horizontalScrollBar()->setValue(right ? site->horizontalScrollBar()->maximum() : 0);
        QApplication::processEvents();
        const std::vector<TcxColumnSpan> spans = site->ColumnSpans();
        for (const TPaintedText &t : RecordPaintedTexts(site)) {
            if (t.Text.isEmpty() || t.Text.count(u'#') != t.Text.size())
                continue;
            QString column = QStringLiteral("?");
            for (const TcxColumnSpan &span : spans)
                if (t.Box.center().x() >= span.Left && t.Box.center().x() < span.Right)
                    column = span.Column->objectName();
            marks << column + QStringLiteral(": ") + t.Text;
        }
    }
    site->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    marks.removeDuplicates();
    return marks;
}

// Drags the right edge of a column's header by ADx pixels, as the user sizes a column.
void DragColumnEdge(TfraBase *AFrame, TcxGridColumn *AColumn, int ADx)
{
    TcxGridSite *site = Site(AFrame);
    site->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    int right = -1;
    for (const TcxColumnSpan &s : site->ColumnSpans())
        if (s.Column == AColumn)
            right = s.Right - 2;
    QVERIFY(right > 0);
    int y = -1;
    for (int top = 0; top < site->viewport()->height() && y < 0; ++top) {
        const TcxGridHitTest h = site->HitTest(QPoint(right, top));
        if (h.Kind == TcxGridHitTest::htHeader && h.Column == AColumn)
            y = top;
    }
    QVERIFY(y >= 0);
    QWidget *viewport = site->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(right, y + 2));
    QTest::mouseMove(viewport, QPoint(right + ADx / 2, y + 2));
    QTest::mouseMove(viewport, QPoint(right + ADx, y + 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(right + ADx, y + 2));
    Settle();
}

// An offer whose numbers are wide: orders of five digits, unit prices of
// eight and quantities of five (so prices and sums of twelve and more).
QString WriteWideOffer(const QString &AFileName)
{
    return WriteOffer(AFileName, OfferOptions(40, 2), [](TdtmBDX_Demand &M) {
        int order = 99950;
        UpdateRows(M.tblItem, {}, [&] {
            M.tblItem_iteOrder->SetAsInteger(++order);
            M.tblItem_unitPrice->SetAsFloat(98765432.1);
            M.tblItem_q->SetAsFloat(87654.321);
        });
    });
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

// The spreadsheet converted to csv by LibreOffice: the values as stored, or
// as it shows the cells (AAsShown: their number formats applied, in its
// English notation).
QString LibreOfficeCsv(const QString &AFileName, const QString &AWorkDir, bool AAsShown = false)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return QString();
    const QString outDir = AWorkDir + QStringLiteral("/csv");
    QDir().mkpath(outDir);
    RunProcess(soffice,
               {QStringLiteral("-env:UserInstallation=file://") + AWorkDir + QStringLiteral("/lo-profile"),
                QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,") +
                    (AAsShown ? QStringLiteral("true") : QStringLiteral("false")),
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

// The title a PDF carries (pdfinfo).
QString PdfTitle(const QString &AFileName)
{
    const QString info = RunProcess(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), AFileName});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Title:[ \\t]*(.*)$"),
                                                         QRegularExpression::MultilineOption)
                                          .match(info);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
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
            (void)QTest::qWaitFor([ADialog, AFileName] { return ListsFile(ADialog, AFileName); }, 120000);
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

// Prints to a PDF file through the print dialog, as a user does: the printer
// that writes PDF files, its file named, "Tisk". AShown is set when the
// dialog shows, AProposed to the file name it proposed.
void AnswerPrintDialog(const QString &APdf, bool &AShown, QString *AProposed = nullptr)
{
    WhenDialogShows<QPrintDialog>([APdf, &AShown, AProposed](QPrintDialog *ADialog) {
        AShown = true;
        if (auto *printers = ADialog->findChild<QComboBox *>(QStringLiteral("printers")))
            for (int i = 0; i < printers->count(); ++i)
                if (printers->itemText(i).contains(QStringLiteral("PDF")))
                    printers->setCurrentIndex(i);
        auto *name = ADialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        QVERIFY(name);
        if (AProposed)
            *AProposed = name->text();
        QApplication::setActiveWindow(ADialog);
        QTest::mouseClick(name, Qt::LeftButton);
        name->selectAll();
        QTest::keyClicks(name, APdf);
        auto *buttons = ADialog->findChild<QDialogButtonBox *>();
        QPushButton *print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        QVERIFY(print);
        QTest::mouseClick(print, Qt::LeftButton);
    });
}

// "Export do souboru" clicked on the ribbon and its dialog answered with the
// file and the type (its place in the dialog's list), until the file is
// written (the old one removed first).
void ExportThroughTheRibbon(const QString &AFileName, int AFilter)
{
    QFile::remove(AFileName);
    ClickRibbonTab(QStringLiteral("Zobrazení"));
    QTRY_VERIFY2(RibbonButton(QStringLiteral("btnExport"))->isEnabled(), qPrintable(AFileName));
    AnswerFileDialog(AFileName, AFilter);
    QVERIFY(ClickRibbonButton(QStringLiteral("Zobrazení"), QStringLiteral("btnExport")));
    QTRY_VERIFY2(QFileInfo::exists(AFileName), qPrintable(AFileName));
}

// Every export format through the ribbon, one after another, into the files
// 1.xls, 2.xlsx, 3.html, 4.xml and 5.txt of AEnv (names that begin apart: the
// dialog's completion offers none of the others); no message on the way.
void ExportEveryFormat(const TAppEnvironment &AEnv)
{
    const QStringList names{QStringLiteral("1.xls"), QStringLiteral("2.xlsx"), QStringLiteral("3.html"),
                            QStringLiteral("4.xml"), QStringLiteral("5.txt")};
    for (int filter = 1; filter <= names.size(); ++filter) {
        ExportThroughTheRibbon(AEnv.Path(names[filter - 1]), filter);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(TMessageScript::Instance().Messages.isEmpty(), qPrintable(TMessageScript::Instance().Messages.join(u'\n')));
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


// What a window shows of its title: whether it is wide enough for the whole
// title in a title bar (the title in bold, with room for the bar's icon and
// buttons), as text for a failure's message (empty when it is).
QString TitleCut(QWidget *AWindow)
{
    QFont bold = AWindow->font();
    bold.setBold(true);
    const int need = QFontMetrics(bold).horizontalAdvance(AWindow->windowTitle()) + 96;
    return AWindow->width() >= need
               ? QString()
               : QStringLiteral("\"%1\": %2 px wide, the title needs %3").arg(AWindow->windowTitle()).arg(AWindow->width()).arg(need);
}

// The texts of a dialog's labels.
QStringList LabelTexts(QWidget *ADialog)
{
    QStringList texts;
    for (QLabel *label : ADialog->findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->text();
    return texts;
}

// Opens the popup menu of a ribbon button, lets AInspect read it while it
// shows, and closes it (unless AInspect closed it).
void WithRibbonMenu(QToolButton *AButton, const std::function<void(QMenu *)> &AInspect)
{
    QMenu *menu = AButton->menu();
    QVERIFY(menu);
    bool seen = false;
    auto *watch = new QTimer(qApp);
    watch->setInterval(10);
    QObject::connect(watch, &QTimer::timeout, [watch, &seen, menu, AInspect] {
        if (QApplication::activePopupWidget() != menu)
            return;
        watch->stop();
        watch->deleteLater();
        seen = true;
        AInspect(menu);
        if (menu->isVisible())
            menu->close();
    });
    watch->start();
    QTest::mouseClick(AButton, Qt::LeftButton);
    QTRY_VERIFY(seen);
    Settle();
}

// How many pixels of an image have exactly that colour.
int PixelsOf(const QImage &AImage, QRgb AColor)
{
    const QImage image = AImage.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) | 0xFF000000u) == (AColor | 0xFF000000u) && qAlpha(image.pixel(x, y)) == 255;
    return n;
}

// An icon theme of the desktop in AFolder: the four file and print
// commands' icons, each of one colour, in 16 and 32 pixels.
void WriteIconTheme(const QString &AFolder, const QString &AName,
                    const std::vector<std::pair<QString, QRgb>> &AIcons)
{
    const QString root = AFolder + u'/' + AName;
    QString index = QStringLiteral("[Icon Theme]\nName=%1\nDirectories=16x16/actions,32x32/actions\n\n").arg(AName);
    for (int size : {16, 32}) {
        const QString dir = QStringLiteral("%1x%1/actions").arg(size);
        index += QStringLiteral("[%1]\nSize=%2\nType=Fixed\nContext=Actions\n\n").arg(dir).arg(size);
        QDir().mkpath(root + u'/' + dir);
        for (const auto &[name, color] : AIcons) {
            QImage image(size, size, QImage::Format_ARGB32);
            image.fill(QColor::fromRgb(color));
            image.save(root + u'/' + dir + u'/' + name + QStringLiteral(".png"));
        }
    }
    QFile file(root + QStringLiteral("/index.theme"));
    if (file.open(QIODevice::WriteOnly))
        file.write(index.toUtf8());
}
// Adds an item as a user does: "Nová položka" on the ribbon, the dialog
// filled and confirmed with OK. Returns the new item's view record once the
// grid shows it (-1 when it never does).
int AddItemThroughTheDialog(TfraOffer *AFrame, const QString &ACode, const QString &ADescr)
{
    WhenDialogShows<Tfrm2btnOfferItem>([ACode, ADescr](Tfrm2btnOfferItem *ADialog) {
        TJxDAMemDataTable *t = ADialog->tblOfferItem;
        t->Edit();
        t->FieldByName(QStringLiteral("iteCode"))->SetAsString(ACode);
        t->FieldByName(QStringLiteral("descr"))->SetAsString(ADescr);
        t->FieldByName(QStringLiteral("iteUnit"))->SetAsString(QStringLiteral("m"));
        t->Post();
        QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
    });
    if (!ClickRibbonButton(QStringLiteral("Nabídka"), QStringLiteral("btnOfferNewItem")))
        return -1;
    auto *m = static_cast<TdtmBDX_Demand *>(AFrame->BDXModule());
    int added = -1;
    (void)QTest::qWaitFor(
        [&] {
            added = FindViewRecord(m->qryView, [m, &ACode] { return m->qryView_iteCode->AsString() == ACode; });
            return added >= 0;
        },
        120000);
    return added;
}

} // namespace

#pragma GCC diagnostic pop

// What every class of journeys shares: a test environment of its own (the
// settings file, HOME, TMPDIR and the XDG folders) made new before each
// journey, the program ended after it, and the start on a document.
class TJourneys : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<TAppEnvironment> FEnv;

    // The program started on a document as the shell starts it, shown.
    void Start(const QString &AFile)
    {
        FEnv->Reset(false);
        StartProgram({AFile});
        ShowProgram();
        QTRY_VERIFY(frmAdmin->Frame());
    }

protected slots:
    void initTestCase() { FEnv = std::make_unique<TAppEnvironment>(); }
    void cleanupTestCase() { FEnv.reset(); }
    void init() { FEnv->Reset(); }
    void cleanup()
    {
        JxMessageDlgHandler = &TMessageScript::Handler;
        if (frmAdmin || dtmStyle)
            EndProgram();
    }
};
