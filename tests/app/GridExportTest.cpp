// The export action on the fixture grid: file names, the selection
// question, every format read back by real readers, group rows placed as the
// screen places them, and targets that cannot be written.

#include "BdkGridFile.h"
#include "ExportReadersTestUtil.h"
#include "PaintRecorderTestUtil.h"

#include "GuiDialogs.h"
#include "RtlFormatSettings.h"
#include "GuiForms.h"
#include "cxGrid.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "cxPrinting.h"
#include "jxCxActions.h"
#include "jxCxExportDrawCell.h"
#include "jxCxPSDrawCell.h"
#include "jxUtilsDialog.h"
#include "uDAFields.h"
#include "uDADataSource.h"
#include "uDAMemDataTable.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <deque>

namespace {

const QChar NBSP(0x00A0);

struct TDialogs {
    static inline QStringList Messages;
    static inline std::deque<int> Answers;
    static inline QString FileName;
    static inline int FilterIndex = 0;
    TJxMessageDlgHandler Previous;
    TSaveDialog::TExecuteHook PreviousHook;
    TDialogs()
    {
        Messages.clear();
        Answers.clear();
        Previous = JxMessageDlgHandler;
        JxMessageDlgHandler = &Handler;
        PreviousHook = TSaveDialog::SetExecuteHook(&Answer);
    }
    ~TDialogs()
    {
        JxMessageDlgHandler = Previous;
        TSaveDialog::SetExecuteHook(PreviousHook);
    }
    static int Handler(const QString &AMsg, TMsgDlgType, TMsgDlgButtons, int, int, const TJxShowDetailsProc &)
    {
        Messages << AMsg;
        if (Answers.empty())
            return mrNo;
        const int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    static bool Answer(const TSaveDialog &, QString &AFileName, int &AFilterIndex)
    {
        AFileName = FileName;
        AFilterIndex = FilterIndex;
        return true;
    }
};

// The fixture grid of a grid file in a window with the grid actions.
struct TExportWindow {
    QTemporaryDir Dir;
    TForm Form;
    TBdkFixtureGrid *Frame = nullptr;
    TSaveDialog Dialog;
    TdxComponentPrinter Printer;
    std::vector<TjxCustomCxAction *> Actions;

    explicit TExportWindow(bool ADrawCell = true, const std::vector<TBdkGridRow> &ARows = Rows())
    {
        BdkWriteGridFile(Path(QStringLiteral("grid.bdk")), ARows,
                         {{QStringLiteral("HSC_1"), QStringLiteral("12"), QStringLiteral("Zemní práce")},
                          {QStringLiteral("HSC_2"), QStringLiteral("A"), QStringLiteral("SO 01 (A)")}});
        auto *layout = new QVBoxLayout(&Form);
        Frame = new TBdkFixtureGrid(Path(QStringLiteral("grid.bdk")), ADrawCell, &Form);
        layout->addWidget(Frame);
        Actions = CreateGridActions(&Form, &Dialog, &Printer);
        for (TjxCustomCxAction *a : Actions)
            Form.addAction(a);
        Form.resize(1100, 600);
        Form.show();
        QApplication::setActiveWindow(&Form);
        Frame->View()->GridSite()->setFocus();
        QApplication::processEvents();
        TjxCustomCxAction::UpdateAll();
    }
    static std::vector<TBdkGridRow> Rows()
    {
        return {
            {QStringLiteral("1"), QStringLiteral("Výkop jámy <&> \"ruční\""), 12.0, 150.5, 1806.0, 1.5,
             QStringLiteral("řádek 1\r\nřádek 2; konec"), QStringLiteral("12"), QStringLiteral("A")},
            {QStringLiteral("2"), QStringLiteral("Zásyp"), 10.0, 350.0, 3500.0, 2.25, QString(), QStringLiteral("12"),
             QStringLiteral("A")},
            {QStringLiteral("3"), QStringLiteral("Beton"), 1.0, 1.0, 1.0, {}, QString(), QStringLiteral("13"),
             QStringLiteral("A")},
        };
    }
    QString Path(const QString &AName) const { return Dir.path() + u'/' + AName; }
    TjxCustomCxAction *Action(const char *AName) const
    {
        for (TjxCustomCxAction *a : Actions)
            if (a->objectName() == QLatin1String(AName))
                return a;
        return nullptr;
    }
    void Export(const QString &AName, int AFilter)
    {
        TDialogs::FileName = AName;
        TDialogs::FilterIndex = AFilter;
        TjxCustomCxAction::UpdateAll();
        Action("acxExport")->trigger();
    }
    // r.xls, r.xlsx, r.html, r.xml and r.txt, each through its filter
    void ExportEachFormat()
    {
        const QStringList names{QStringLiteral("r.xls"), QStringLiteral("r.xlsx"), QStringLiteral("r.html"),
                                QStringLiteral("r.xml"), QStringLiteral("r.txt")};
        for (int i = 0; i < names.size(); ++i)
            Export(Path(names[i]), i + 1);
    }
};

// The rows of a text export (";" separated, as csv reads them).
QList<QStringList> TextRows(const QString &AFile)
{
    const QJsonObject result =
        ExportReaders::RunPython(ExportReaders::CsvScript, {AFile, QStringLiteral(";"), QStringLiteral("utf-8-sig")});
    QList<QStringList> rows;
    for (const QJsonValue &r : result.value(QStringLiteral("rows")).toArray()) {
        QStringList row;
        for (const QJsonValue &c : r.toArray())
            row << c.toString();
        rows << row;
    }
    return rows;
}

} // namespace

TEST(GridExport, AdjustExportFileName)
{
    // a typed extension of a format offered keeps the name and chooses the
    // format; any other name gets the chosen type's extension appended
    const struct {
        const char *Name;
        int Filter;
        const char *Written;
        const char *Ext;
    } cases[] = {
        {"/t/r.txt", 2, "/t/r.txt", "txt"},       {"/t/r.htm", 3, "/t/r.htm", "htm"},
        {"/t/R.XLS", 1, "/t/R.XLS", "XLS"},       {"/t/dir.v1/report", 1, "/t/dir.v1/report.xls", "xls"},
        {"/t/a.b.xml", 1, "/t/a.b.xml", "xml"},   {"/t/r", 5, "/t/r.txt", "txt"},
        {"/t/r.csv", 7, "/t/r.csv", "csv"},       {"/t/x\\y:z.xml", 4, "/t/x\\y:z.xml", "xml"},
        {"/t/out.xlsx", 1, "/t/out.xlsx", "xlsx"}, {"/t/r.csv", 2, "/t/r.csv.xlsx", "xlsx"},
        {"/t/v1.2", 3, "/t/v1.2.html", "html"},   {"/t/r.", 1, "/t/r.xls", "xls"},
        {"/t/r.csv", 0, "/t/r.csv", "csv"},
    };
    for (const auto &c : cases) {
        QString ext, name;
        AdjustExportFileName(QString::fromUtf8(c.Name), c.Filter, ext, name);
        EXPECT_EQ(name, QString::fromUtf8(c.Written)) << c.Name << " " << c.Filter;
        EXPECT_EQ(ext, QString::fromUtf8(c.Ext)) << c.Name << " " << c.Filter;
    }
    // the dialog's types, in the order of the filter indexes
    EXPECT_EQ(ExportFilter(),
              QStringLiteral("MS Excel|*.xls|MS Excel ISO|*.xlsx|Webová stránka|*.html;*.htm|Xml|*.xml|Textový soubor|*.txt"));
}

// The export writes the format of the extension typed when it is one the
// dialog offers, whatever type its list shows; another name keeps what was
// typed and gets the listed type's extension. Each file is read back by the
// reader of its format, and no file of another name is written.
TEST(GridExport, TypedExtensionChoosesTheFormat)
{
    TExportWindow w;
    TDialogs dialogs;
    enum TReader { Xls, Xlsx, Html, Xml, Txt };
    const struct {
        const char *Typed;
        int Filter;
        const char *Written;
        TReader Reader;
    } cases[] = {
        {"a.xlsx", 1, "a.xlsx", Xlsx},      {"b.xls", 2, "b.xls", Xls},   {"c.HTM", 5, "c.HTM", Html},
        {"d.txt", 4, "d.txt", Txt},         {"e.xml", 3, "e.xml", Xml},   {"f.csv", 2, "f.csv.xlsx", Xlsx},
        {"g", 3, "g.html", Html},
    };
    QStringList written;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        w.Export(w.Path(QString::fromLatin1(c.Typed)), c.Filter);
        const QString file = w.Path(QString::fromLatin1(c.Written));
        written << QString::fromLatin1(c.Written);
        QString first; // the first header cell as the format's reader reads it
        switch (c.Reader) {
        case Xls:
        case Xlsx: {
            const QJsonObject sheet =
                ExportReaders::RunPython(c.Reader == Xls ? ExportReaders::XlrdScript : ExportReaders::OpenpyxlScript, {file});
            first = sheet.value(QStringLiteral("rows")).toArray().at(0).toArray().at(0).toObject().value(QStringLiteral("s")).toString();
            break;
        }
        case Html: {
            const QJsonObject page = ExportReaders::RunPython(ExportReaders::HtmlScript, {file});
            EXPECT_EQ(page.value(QStringLiteral("tables")).toInt(), 1);
            first = page.value(QStringLiteral("rows")).toArray().at(0).toObject().value(QStringLiteral("cells")).toArray()
                        .at(0).toObject().value(QStringLiteral("s")).toString();
            break;
        }
        case Xml: {
            const QJsonObject xml = ExportReaders::RunPython(ExportReaders::XmlScript, {file});
            EXPECT_EQ(xml.value(QStringLiteral("tag")).toString(), QStringLiteral("grid"));
            first = xml.value(QStringLiteral("columns")).toArray().at(0).toObject().value(QStringLiteral("caption")).toString();
            break;
        }
        case Txt:
            first = TextRows(file).value(0).value(0);
            break;
        }
        EXPECT_EQ(first, QStringLiteral("Kód"));
    }
    EXPECT_TRUE(TDialogs::Messages.isEmpty()) << TDialogs::Messages.join(u'|').toStdString();
    QStringList files = QDir(w.Dir.path()).entryList(QDir::Files);
    files.removeAll(QStringLiteral("grid.bdk"));
    files.sort();
    written.sort();
    EXPECT_EQ(files, written);
}

TEST(GridExport, SelectionQuestionAndMissingDialog)
{
    TExportWindow w;
    TDialogs dialogs;
    auto *dc = w.Frame->View()->DataController();
    // one selected row: no question, all rows
    dc->ClearSelection();
    dc->ChangeRowSelection(dc->RowIndexOfRecord(0), true);
    w.Export(w.Path(QStringLiteral("one.txt")), 5);
    EXPECT_TRUE(TDialogs::Messages.isEmpty());
    EXPECT_EQ(TextRows(w.Path(QStringLiteral("one.txt"))).size(), 1 + 4 + 3 + 1);
    // two selected rows: the question; Yes gives the header and those rows
    dc->ChangeRowSelection(dc->RowIndexOfRecord(2), true);
    TDialogs::Answers = {mrYes};
    w.Export(w.Path(QStringLiteral("two.txt")), 5);
    ASSERT_EQ(TDialogs::Messages.size(), 1);
    EXPECT_EQ(TDialogs::Messages[0], QStringLiteral("Exportovat pouze vybrané položky (2)?"));
    const QList<QStringList> rows = TextRows(w.Path(QStringLiteral("two.txt")));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].value(0), QStringLiteral("1"));
    EXPECT_EQ(rows[2].value(0), QStringLiteral("3"));
    // no dialog
    TDialogs::Messages.clear();
    static_cast<TcxExport *>(w.Action("acxExport"))->SetSaveDialog(nullptr);
    w.Action("acxExport")->trigger();
    EXPECT_EQ(TDialogs::Messages, QStringList({QStringLiteral("Save dialog není přiřazen")}));
}

TEST(GridExport, AllFormatsReadBack)
{
    TExportWindow w;
    TDialogs dialogs;
    w.ExportEachFormat();
    ASSERT_TRUE(TDialogs::Messages.isEmpty()) << TDialogs::Messages.join(u'|').toStdString();

    // the expected cells, as text (columns Kód, Popis, Výměra, J.cena, Cena, Hmotnost, Komentář)
    const QString price1806 = QStringLiteral("1") + NBSP + QStringLiteral("806,00");
    const QStringList header{QStringLiteral("Kód"), QStringLiteral("Popis"), QStringLiteral("Výměra"),
                             QStringLiteral("J.cena"), QStringLiteral("Cena"), QStringLiteral("Hmotnost"),
                             QStringLiteral("Komentář")};
    const QStringList group12{QStringLiteral("2"), QStringLiteral("12: Zemní práce"), QString(), QString(),
                              QStringLiteral("5") + NBSP + QStringLiteral("306,00"), QStringLiteral("3,750"), QString()};
    auto checkTexts = [&](const QList<QStringList> &ARows, const char *AFormat) {
        ASSERT_GE(ARows.size(), 9) << AFormat;
        EXPECT_EQ(ARows[0], header) << AFormat;
        EXPECT_EQ(ARows[1], group12) << AFormat;
        EXPECT_EQ(ARows[2].value(1), QStringLiteral("A: SO 01 (A)")) << AFormat;
        EXPECT_EQ(ARows[3].value(1), QStringLiteral("Výkop jámy <&> \"ruční\"")) << AFormat;
        EXPECT_TRUE(ARows[3].value(6).contains(QStringLiteral("řádek 1"))) << AFormat;
        EXPECT_TRUE(ARows[3].value(6).contains(QStringLiteral("řádek 2; konec"))) << AFormat;
        EXPECT_EQ(ARows.last().value(0), QStringLiteral("3")) << AFormat; // the footer's count
    };

    // the footer: the count of Kód, the sums of Cena and Hmotnost
    const QStringList footerRow{QStringLiteral("3"), QString(), QString(), QString(),
                                QStringLiteral("5") + NBSP + QStringLiteral("307"), QStringLiteral("3,75000"),
                                QString()};

    // txt
    const QList<QStringList> text = TextRows(w.Path(QStringLiteral("r.txt")));
    checkTexts(text, "txt");
    EXPECT_EQ(text[3].value(4), price1806);
    EXPECT_EQ(text.last(), footerRow);

    // html and xml
    const QJsonObject html = ExportReaders::RunPython(ExportReaders::HtmlScript, {w.Path(QStringLiteral("r.html"))});
    QList<QStringList> htmlRows;
    for (const QJsonValue &r : html.value(QStringLiteral("rows")).toArray()) {
        QStringList row;
        for (const QJsonValue &c : r.toObject().value(QStringLiteral("cells")).toArray())
            row << c.toObject().value(QStringLiteral("s")).toString();
        htmlRows << row;
    }
    checkTexts(htmlRows, "html");
    EXPECT_EQ(html.value(QStringLiteral("rows")).toArray().at(1).toObject().value(QStringLiteral("class")).toString(),
              QStringLiteral("group"));
    const QJsonObject xml = ExportReaders::RunPython(ExportReaders::XmlScript, {w.Path(QStringLiteral("r.xml"))});
    QList<QStringList> xmlRows{header};
    for (const QJsonValue &r : xml.value(QStringLiteral("rows")).toArray()) {
        QStringList row;
        for (const QJsonValue &c : r.toObject().value(QStringLiteral("cells")).toArray())
            row << c.toObject().value(QStringLiteral("s")).toString();
        xmlRows << row;
    }
    checkTexts(xmlRows, "xml");
    EXPECT_EQ(xml.value(QStringLiteral("rows")).toArray().at(0).toObject().value(QStringLiteral("type")).toString(),
              QStringLiteral("group"));

    // the spreadsheets: numeric data cells are numbers; group sums are texts
    for (const auto &[file, script] : {std::pair{QStringLiteral("r.xls"), ExportReaders::XlrdScript},
                                       std::pair{QStringLiteral("r.xlsx"), ExportReaders::OpenpyxlScript}}) {
        const QJsonObject sheet = ExportReaders::RunPython(script, {w.Path(file)});
        const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
        ASSERT_GE(rows.size(), 9) << file.toStdString();
        const QJsonObject price = rows.at(3).toArray().at(4).toObject();
        EXPECT_DOUBLE_EQ(price.value(QStringLiteral("n")).toDouble(), 1806.0) << file.toStdString();
        EXPECT_EQ(rows.at(1).toArray().at(4).toObject().value(QStringLiteral("s")).toString(), group12[4])
            << file.toStdString();
        EXPECT_TRUE(rows.at(0).toArray().at(0).toObject().value(QStringLiteral("b")).toBool()) << file.toStdString();
        EXPECT_EQ(rows.at(3).toArray().at(1).toObject().value(QStringLiteral("s")).toString(),
                  QStringLiteral("Výkop jámy <&> \"ruční\""));
        // the footer: the last row, after the header and the seven group and data
        // rows, its totals as texts under their columns, not bold
        ASSERT_EQ(rows.size(), 9) << file.toStdString();
        const QJsonArray footer = rows.last().toArray();
        QStringList footerTexts;
        for (int c = 0; c < header.size(); ++c) {
            const QJsonObject cell = footer.at(c).toObject();
            EXPECT_FALSE(cell.contains(QStringLiteral("n"))) << file.toStdString() << " column " << c;
            EXPECT_FALSE(cell.value(QStringLiteral("b")).toBool()) << file.toStdString() << " column " << c;
            footerTexts << cell.value(QStringLiteral("s")).toString();
        }
        EXPECT_EQ(footerTexts, footerRow) << file.toStdString();
    }
    // LibreOffice opens both spreadsheets and finds the same cells
    const QStringList csv =
        ExportReaders::ConvertToCsvWithLibreOffice({w.Path(QStringLiteral("r.xls")), w.Path(QStringLiteral("r.xlsx"))},
                                                   w.Dir.path());
    for (const QString &file : csv) {
        const QJsonObject result =
            ExportReaders::RunPython(ExportReaders::CsvScript, {file, QStringLiteral(","), QStringLiteral("utf-8")});
        const QJsonArray rows = result.value(QStringLiteral("rows")).toArray();
        ASSERT_GE(rows.size(), 9) << file.toStdString();
        EXPECT_EQ(rows.at(1).toArray().at(1).toString(), QStringLiteral("12: Zemní práce")) << file.toStdString();
        EXPECT_EQ(rows.at(3).toArray().at(4).toString().toDouble(), 1806.0) << file.toStdString();
    }
}

// 512,35 x 289,90 = 148 530,265 (148530.26499999998 in binary) is 148 530,27
// in every format: as the text of text, html and xml and of the group sums and
// the footer, and as a real number with its number format that the
// spreadsheet readers and LibreOffice show as 148 530,27.
TEST(GridExport, RoundingAsASpreadsheetShows)
{
    const double price = 512.35 * 289.90;
    ASSERT_EQ(price, 148530.26499999998);
    TExportWindow w(true, {{QStringLiteral("1"), QStringLiteral("Beton"), 289.90, 512.35, price, {}, QString(),
                            QStringLiteral("12"), QStringLiteral("A")}});
    TDialogs dialogs;
    w.ExportEachFormat();
    ASSERT_TRUE(TDialogs::Messages.isEmpty()) << TDialogs::Messages.join(u'|').toStdString();
    const QString shown = QStringLiteral("148") + NBSP + QStringLiteral("530,27");

    // txt: the group rows and the item (column Cena); the footer's format has no decimals
    const QList<QStringList> text = TextRows(w.Path(QStringLiteral("r.txt")));
    ASSERT_EQ(text.size(), 5);
    for (int r = 1; r < 4; ++r)
        EXPECT_EQ(text[r].value(4), shown) << "row " << r;
    EXPECT_EQ(text[4].value(4).remove(u' ').remove(NBSP), QStringLiteral("148530"));
    // html and xml
    for (const auto &[file, script] : {std::pair{QStringLiteral("r.html"), ExportReaders::HtmlScript},
                                       std::pair{QStringLiteral("r.xml"), ExportReaders::XmlScript}}) {
        const QJsonArray rows =
            ExportReaders::RunPython(script, {w.Path(file)}).value(QStringLiteral("rows")).toArray();
        QStringList prices;
        for (const QJsonValue &r : rows)
            prices << r.toObject().value(QStringLiteral("cells")).toArray().at(4).toObject().value(QStringLiteral("s")).toString();
        EXPECT_EQ(prices.count(shown), 3) << file.toStdString() << ": " << prices.join(u'|').toStdString();
    }
    // the spreadsheets: the item's price is the number itself, the sums are texts
    for (const auto &[file, script] : {std::pair{QStringLiteral("r.xls"), ExportReaders::XlrdScript},
                                       std::pair{QStringLiteral("r.xlsx"), ExportReaders::OpenpyxlScript}}) {
        const QJsonArray rows =
            ExportReaders::RunPython(script, {w.Path(file)}).value(QStringLiteral("rows")).toArray();
        ASSERT_EQ(rows.size(), 5) << file.toStdString();
        EXPECT_DOUBLE_EQ(rows.at(3).toArray().at(4).toObject().value(QStringLiteral("n")).toDouble(), price)
            << file.toStdString();
        EXPECT_EQ(rows.at(1).toArray().at(4).toObject().value(QStringLiteral("s")).toString(), shown)
            << file.toStdString();
    }
    // LibreOffice shows the number by its format as 148 530,27 (digits compared:
    // the separators are its locale's)
    const QStringList csv = ExportReaders::ConvertToCsvWithLibreOffice(
        {w.Path(QStringLiteral("r.xls")), w.Path(QStringLiteral("r.xlsx"))}, w.Dir.path(), true);
    for (const QString &file : csv) {
        const QJsonArray rows = ExportReaders::RunPython(ExportReaders::CsvScript,
                                                         {file, QStringLiteral(","), QStringLiteral("utf-8")})
                                    .value(QStringLiteral("rows"))
                                    .toArray();
        ASSERT_EQ(rows.size(), 5) << file.toStdString();
        QString digits;
        for (QChar c : rows.at(3).toArray().at(4).toString())
            if (c.isDigit())
                digits += c;
        EXPECT_EQ(digits, QStringLiteral("14853027")) << file.toStdString() << ": "
                                                      << rows.at(3).toArray().at(4).toString().toStdString();
    }
}

// Texts a spreadsheet would take for formulas (a DDE call that starts a
// program among them) and control characters. LibreOffice opens the txt
// export with formulas evaluated and finds no formula: each such text reads
// as text behind an apostrophe, control characters are gone, the numbers of
// the numeric columns are numbers (a negative one too). The other formats
// keep the texts as they stand, and the spreadsheets hold no formula.
TEST(GridExport, FormulaTextsStayTexts)
{
    const QString dde = QStringLiteral("=DDE(\"cmd\";\"/C calc\";\"A1\")");
    const QString link = QStringLiteral("=HYPERLINK(\"http://example.com\";\"klik\")");
    QString controls = QStringLiteral("a_b_c_d");
    controls[1] = QChar(0x0000);
    controls[3] = QChar(0x001B);
    controls[5] = QChar(0x007F);
    TExportWindow w(true, {
                              {QStringLiteral("=1+1"), dde, -5.0, 2.0, -10.0, {}, link, QStringLiteral("12"),
                               QStringLiteral("A")},
                              {QStringLiteral("+1+1"), QStringLiteral("@SUM(A1)"), 1.0, 1.0, 1.0, {},
                               QStringLiteral("\t=1+1"), QStringLiteral("12"), QStringLiteral("A")},
                              {QStringLiteral("-1+1"), QStringLiteral("\r=2+2"), 1.0, 1.0, 1.0, {}, controls,
                               QStringLiteral("12"), QStringLiteral("A")},
                          });
    TDialogs dialogs;
    w.ExportEachFormat();
    ASSERT_TRUE(TDialogs::Messages.isEmpty()) << TDialogs::Messages.join(u'|').toStdString();
    const QStringList formulas{QStringLiteral("=1+1"), dde, link, QStringLiteral("+1+1"), QStringLiteral("@SUM(A1)"),
                               QStringLiteral("\t=1+1"), QStringLiteral("-1+1"), QStringLiteral("\r=2+2")};
    auto lines = [](QString AText) { return AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'); };

    // txt: no control character but tab, CR and LF in the file
    QFile txt(w.Path(QStringLiteral("r.txt")));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    for (const char c : txt.readAll())
        EXPECT_TRUE(uchar(c) >= 0x20 ? c != 0x7F : (c == '\t' || c == '\r' || c == '\n')) << int(c);
    // ... and LibreOffice finds texts and numbers, no formula
    const QString opened = ExportReaders::OpenTextWithLibreOffice(w.Path(QStringLiteral("r.txt")), w.Dir.path());
    ASSERT_FALSE(opened.isEmpty());
    const QJsonArray rows =
        ExportReaders::RunPython(ExportReaders::OpenpyxlScript, {opened}).value(QStringLiteral("rows")).toArray();
    QStringList texts;
    QList<double> numbers;
    for (const QJsonValue &r : rows)
        for (const QJsonValue &c : r.toArray()) {
            const QJsonObject cell = c.toObject();
            EXPECT_FALSE(cell.contains(QStringLiteral("formula"))) << cell.value(QStringLiteral("s")).toString().toStdString();
            if (cell.contains(QStringLiteral("s")))
                texts << lines(cell.value(QStringLiteral("s")).toString());
            if (cell.contains(QStringLiteral("n")))
                numbers << cell.value(QStringLiteral("n")).toDouble();
        }
    for (const QString &f : formulas)
        EXPECT_TRUE(texts.contains(lines(u'\'' + f))) << f.toStdString() << " in " << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("abcd"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(numbers.contains(-5.0)) << "Výměra";
    EXPECT_TRUE(numbers.contains(-10.0)) << "Cena";

    // xlsx, xls, html and xml: the texts as they stand, no formula
    auto expectTexts = [&](const QStringList &ATexts, const char *AFormat) {
        for (const QString &f : formulas)
            EXPECT_TRUE(ATexts.contains(lines(f))) << AFormat << ": " << f.toStdString();
    };
    for (const auto &[file, script] : {std::pair{QStringLiteral("r.xls"), ExportReaders::XlrdScript},
                                       std::pair{QStringLiteral("r.xlsx"), ExportReaders::OpenpyxlScript}}) {
        QStringList sheetTexts;
        for (const QJsonValue &r : ExportReaders::RunPython(script, {w.Path(file)}).value(QStringLiteral("rows")).toArray())
            for (const QJsonValue &c : r.toArray()) {
                EXPECT_FALSE(c.toObject().contains(QStringLiteral("formula"))) << file.toStdString();
                sheetTexts << lines(c.toObject().value(QStringLiteral("s")).toString());
            }
        expectTexts(sheetTexts, qPrintable(file));
    }
    for (const auto &[file, script] : {std::pair{QStringLiteral("r.html"), ExportReaders::HtmlScript},
                                       std::pair{QStringLiteral("r.xml"), ExportReaders::XmlScript}}) {
        QStringList cellTexts;
        for (const QJsonValue &r : ExportReaders::RunPython(script, {w.Path(file)}).value(QStringLiteral("rows")).toArray())
            for (const QJsonValue &c : r.toObject().value(QStringLiteral("cells")).toArray())
                cellTexts << lines(c.toObject().value(QStringLiteral("s")).toString());
        expectTexts(cellTexts, qPrintable(file));
    }
}

// A currency field and a decimal field, with display formats and no
// alignment of their own: the grid shows them right-aligned in their formats
// with Czech separators, and a spreadsheet export writes them as numbers
// with those formats.
TEST(GridExport, CurrencyAndDecimalFieldsAreRightAlignedFormattedNumbers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TDAMemDataTable table;
    table.Fields().Add(QStringLiteral("Code"), datString, 10)->SetDisplayLabel(QStringLiteral("Kód"));
    TDAField *amount = table.Fields().Add(QStringLiteral("Amount"), datCurrency, 0);
    amount->SetDisplayLabel(QStringLiteral("Částka"));
    amount->SetDisplayFormat(QStringLiteral(",0.00 'Kč'"));
    TDAField *share = table.Fields().Add(QStringLiteral("Share"), datDecimal, 0);
    share->SetDisplayLabel(QStringLiteral("Podíl"));
    share->SetDisplayFormat(QStringLiteral(",0.000"));
    table.Open();
    table.Append();
    table.FieldByName(QStringLiteral("Code"))->SetAsString(QStringLiteral("A1"));
    amount->SetAsVariant(Value::FromCurrency(1234567.891));
    share->SetAsVariant(Value::FromDecimal({12345678, 0, 0, 4u << 16})); // 1 234,5678
    table.Post();
    TDADataSource source;
    source.SetDataSet(&table);

    QObject viewOwner; // the view outlives the grid that shows it
    TForm form;
    form.setObjectName(QStringLiteral("frmMoney"));
    auto *layout = new QVBoxLayout(&form);
    auto *view = new TcxGridDBBandedTableView(&viewOwner);
    view->setObjectName(QStringLiteral("grdMoney"));
    view->Bands()->Add();
    for (const TDAField *f : table.Fields()) {
        TcxGridColumn *c = view->CreateColumn();
        c->setObjectName(QStringLiteral("grdMoney") + f->Name());
        c->DataBinding()->SetFieldName(f->Name());
        c->SetCaption(f->DisplayName());
        c->SetWidth(200);
    }
    view->SetDataSource(&source);
    auto *grid = new TcxGrid(&form);
    grid->AddLevel()->SetGridView(view);
    layout->addWidget(grid);
    TSaveDialog dialog;
    TdxComponentPrinter printer;
    const std::vector<TjxCustomCxAction *> actions = CreateGridActions(&form, &dialog, &printer);
    form.resize(800, 300);
    form.show();
    QApplication::setActiveWindow(&form);
    view->GridSite()->setFocus();
    QApplication::processEvents();

    // on screen: the formatted texts at the right edges of their cells
    const QString amountText = QStringLiteral("1") + NBSP + QStringLiteral("234") + NBSP + QStringLiteral("567,89 Kč");
    const QString shareText = QStringLiteral("1") + NBSP + QStringLiteral("234,568");
    TcxGridSite *site = view->GridSite();
    const std::vector<TPaintedText> painted = RecordPaintedTexts(site);
    for (const auto &[field, text] : {std::pair{QStringLiteral("Amount"), amountText},
                                      std::pair{QStringLiteral("Share"), shareText}}) {
        SCOPED_TRACE(field.toStdString());
        const TcxGridColumn *column = view->ColumnByFieldName(field);
        ASSERT_TRUE(column);
        EXPECT_EQ(column->CellAlignment(), Cx::taRightJustify);
        int left = 0, right = 0;
        for (const TcxColumnSpan &span : site->ColumnSpans())
            if (span.Column == column)
                left = span.Left, right = span.Right;
        const auto shown = std::find_if(painted.begin(), painted.end(),
                                        [&](const TPaintedText &t) { return t.Text == text; });
        ASSERT_NE(shown, painted.end()) << "not painted: " << text.toStdString();
        // right-aligned: nearer the cell's right edge than its left one, inside it
        EXPECT_LE(shown->Box.right(), right + 0.5);
        EXPECT_LT(right - shown->Box.right(), shown->Box.left() - left);
    }

    // in the spreadsheet: numbers with the formats
    TDialogs dialogs;
    TDialogs::FileName = dir.filePath(QStringLiteral("money.xlsx"));
    TDialogs::FilterIndex = 2;
    TjxCustomCxAction::UpdateAll();
    auto exportAction = std::find_if(actions.begin(), actions.end(), [](const TjxCustomCxAction *a) {
        return a->objectName() == QLatin1String("acxExport");
    });
    ASSERT_NE(exportAction, actions.end());
    ASSERT_TRUE((*exportAction)->isEnabled());
    (*exportAction)->trigger();
    ASSERT_TRUE(TDialogs::Messages.isEmpty()) << TDialogs::Messages.join(u'|').toStdString();
    const QJsonArray rows = ExportReaders::RunPython(ExportReaders::OpenpyxlScript, {TDialogs::FileName})
                                .value(QStringLiteral("rows"))
                                .toArray();
    ASSERT_EQ(rows.size(), 2);
    const QJsonArray cells = rows.at(1).toArray();
    EXPECT_EQ(cells.at(0).toObject().value(QStringLiteral("s")).toString(), QStringLiteral("A1"));
    const QJsonObject amountCell = cells.at(1).toObject();
    ASSERT_TRUE(amountCell.contains(QStringLiteral("n"))) << "a text: " << amountCell.value(QStringLiteral("s")).toString().toStdString();
    EXPECT_DOUBLE_EQ(amountCell.value(QStringLiteral("n")).toDouble(), 1234567.891);
    EXPECT_EQ(amountCell.value(QStringLiteral("f")).toString(), QStringLiteral("#,##0.00 \"Kč\""));
    const QJsonObject shareCell = cells.at(2).toObject();
    ASSERT_TRUE(shareCell.contains(QStringLiteral("n"))) << "a text: " << shareCell.value(QStringLiteral("s")).toString().toStdString();
    EXPECT_DOUBLE_EQ(shareCell.value(QStringLiteral("n")).toDouble(), 1234.5678);
    EXPECT_EQ(shareCell.value(QStringLiteral("f")).toString(), QStringLiteral("#,##0.000"));
}

TEST(GridExport, GroupRowsHiddenTextColumnLevelsAndNoDrawCell)
{
    {
        TExportWindow w;
        TDialogs dialogs;
        w.Frame->Column(QStringLiteral("grdViewDescr"))->SetVisible(false);
        w.Export(w.Path(QStringLiteral("hidden.txt")), 5);
        const QList<QStringList> rows = TextRows(w.Path(QStringLiteral("hidden.txt")));
        // Kód holds the count: the caption takes the first cell without a sum (Výměra)
        ASSERT_GE(rows.size(), 2);
        EXPECT_EQ(rows[1].value(0), QStringLiteral("2"));
        EXPECT_EQ(rows[1].value(1), QStringLiteral("12: Zemní práce"));
        EXPECT_EQ(rows[1].value(3), QStringLiteral("5") + NBSP + QStringLiteral("306,00"));

        w.Frame->Column(QStringLiteral("grdViewDescr"))->SetVisible(true);
        w.Action("acxExpandLevel1")->trigger();
        w.Export(w.Path(QStringLiteral("level1.txt")), 5);
        // group rows only: both levels' rows of the two top groups, then the footer
        const QList<QStringList> groups = TextRows(w.Path(QStringLiteral("level1.txt")));
        ASSERT_EQ(groups.size(), 1 + 4 + 1);
        EXPECT_EQ(groups[1].value(1), QStringLiteral("12: Zemní práce"));
        EXPECT_EQ(groups[2].value(1), QStringLiteral("A: SO 01 (A)"));
        EXPECT_EQ(groups[3].value(1), QStringLiteral("HSC_1: 13"));
    }
    {
        // A field and another column both named: the export takes the column the
        // screen takes (the field's), not the first one either name matches.
        TExportWindow w;
        TDialogs dialogs;
        TcxDrawCell *dc = w.Frame->DrawCell();
        dc->GroupTextOpt()->SetColumn(QStringLiteral("grdViewCode"));
        dc->GroupTextOpt()->SetField(QStringLiteral("DESCR"));
        ASSERT_EQ(dc->GetTextOptionColumnIndex(), w.Frame->View()->IndexOfColumn(w.Frame->Column(QStringLiteral("grdViewDescr"))));
        w.Export(w.Path(QStringLiteral("both.txt")), 5);
        const QList<QStringList> rows = TextRows(w.Path(QStringLiteral("both.txt")));
        ASSERT_GE(rows.size(), 2);
        EXPECT_EQ(rows[1].value(0), QStringLiteral("2"));
        EXPECT_EQ(rows[1].value(1), QStringLiteral("12: Zemní práce"));
    }
    {
        TExportWindow w(false);
        TDialogs dialogs;
        w.Export(w.Path(QStringLiteral("plain.txt")), 5);
        const QList<QStringList> rows = TextRows(w.Path(QStringLiteral("plain.txt")));
        ASSERT_GE(rows.size(), 2);
        // the grid layer's own row: the caption first, the summaries under their columns
        EXPECT_EQ(rows[1].value(0), QStringLiteral("2"));
        EXPECT_EQ(rows[1].value(1), QStringLiteral("HSC_1: 12"));
    }
}

TEST(GridExport, OneSetOfTotalsAfterAnEdit)
{
    TExportWindow w;
    TDialogs dialogs;
    RegisterJxPSReportLinks();
    SetdxPSPdfFileNameQuery([&w](QWidget *, QString &AName) {
        AName = w.Path(QStringLiteral("totals.pdf"));
        return true;
    });
    TDADataTable *table = w.Frame->Table();
    ASSERT_TRUE(table->Locate(QStringLiteral("iteCode"), Value(QStringLiteral("3"))));
    table->Edit();
    table->FieldByName(QStringLiteral("Price"))->SetAsFloat(1000);
    table->Post();
    const QString screen = w.Frame->View()->DataController()->FooterSummaryText(0);
    EXPECT_EQ(screen, QStringLiteral("6") + NBSP + QStringLiteral("306")); // the settings' separator
    w.Export(w.Path(QStringLiteral("totals.txt")), 5);
    EXPECT_EQ(TextRows(w.Path(QStringLiteral("totals.txt"))).last().value(4), screen);
    TjxCustomCxAction::UpdateAll();
    w.Action("acxPrintToPDF")->trigger();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), w.Path(QStringLiteral("totals.pdf")),
                                                  QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(300000));
    // pdftotext reads the separator's glyph as a space
    EXPECT_TRUE(QString::fromUtf8(pdftotext.readAllStandardOutput()).contains(QString(screen).replace(NBSP, u' ')));
}

// Every number of an export and of a print groups its digits with the one
// separator of the format settings, the screen's: the group rows' sums (by
// the fields' ",0.00") and the footer's (by "### ### ### ##0") alike.
TEST(GridExport, OneThousandsSeparator)
{
    TExportWindow w;
    TDialogs dialogs;
    const QChar separator = FormatSettings().ThousandSeparator;
    static const QRegularExpression grouped(QStringLiteral("\\d(\\D)\\d{3}(?!\\d)"));
    // the separators between digits of the texts, and the texts that group
    auto separatorsOf = [&](const QStringList &ATexts, QStringList &AGrouped) {
        QSet<QChar> found;
        for (const QString &t : ATexts)
            for (auto it = grouped.globalMatch(t); it.hasNext();) {
                const QChar c = it.next().captured(1).front();
                if (c != u',') { // a decimal comma
                    found.insert(c);
                    AGrouped << t;
                }
            }
        return found;
    };

    w.Export(w.Path(QStringLiteral("r.txt")), 5);
    const QList<QStringList> rows = TextRows(w.Path(QStringLiteral("r.txt")));
    ASSERT_EQ(rows.size(), 9);
    QStringList texts, groupedTexts;
    for (const QStringList &row : rows)
        texts << row;
    EXPECT_EQ(separatorsOf(texts, groupedTexts), QSet<QChar>{separator}) << groupedTexts.join(u'|').toStdString();
    EXPECT_EQ(rows[1].value(4), QStringLiteral("5") + separator + QStringLiteral("306,00")); // a group row
    EXPECT_EQ(rows.last().value(4), QStringLiteral("5") + separator + QStringLiteral("307")); // the footer

    RegisterJxPSReportLinks();
    TBasedxReportLink *link = JxPrepareCurrentLink(&w.Printer, w.Frame->Grid());
    ASSERT_NE(link, nullptr);
    link->RebuildReport();
    QStringList printed, printedGrouped;
    for (const auto *part : {&link->Report().Rows, &link->Report().FooterRows})
        for (const TdxReportRow &row : *part)
            for (const TdxReportItem &item : row.Items)
                printed << item.Text;
    EXPECT_EQ(separatorsOf(printed, printedGrouped), QSet<QChar>{separator}) << printedGrouped.join(u'|').toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("5") + separator + QStringLiteral("307")))
        << printed.join(u'|').toStdString();
}

TEST(GridExport, TargetsThatCannotBeWritten)
{
    TExportWindow w;
    TDialogs dialogs;
    // a read-only file: the notice, and the file stays as it was
    const QString target = w.Path(QStringLiteral("locked.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    w.Export(target, 5);
    ASSERT_EQ(TDialogs::Messages.size(), 1);
    EXPECT_EQ(TDialogs::Messages[0], QStringLiteral("Soubor %1 nelze otevřít pro zápis: soubor je jen pro čtení").arg(target));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(w.Dir.path()).entryList(QDir::Files).filter(QStringLiteral("locked")).size(), 1);
    // an adjusted name that exists already is replaced only when the user agrees
    const QString existing = w.Path(QStringLiteral("report.xls"));
    QFile::copy(target, existing);
    QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner);
    TDialogs::Messages.clear();
    TDialogs::Answers = {mrNo};
    w.Export(w.Path(QStringLiteral("report")), 1);
    ASSERT_EQ(TDialogs::Messages.size(), 1);
    EXPECT_TRUE(TDialogs::Messages[0].contains(QStringLiteral("report.xls")));
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
}

// The lock notice shows only for a file that is really locked, with who holds
// it; any other refusal names its own reason, in Czech, the reason first.
TEST(GridExport, LockNoticeOnlyForALockedFile)
{
    TExportWindow w;
    TDialogs dialogs;
    const QString missing = w.Path(QStringLiteral("není"));
    const QString locked = w.Path(QStringLiteral("otevřený.txt"));
    {
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // an office suite's lock file beside it: name, computer, user, date
    QFile lockFile(w.Path(QStringLiteral(".~lock.otevřený.txt#")));
    ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly));
    lockFile.write("Jan Novák,stroj7,jnovak,18.03.2024 10:15,file:///home/jnovak/.config/libreoffice/4;");
    lockFile.close();

    struct Case {
        const char *name;
        QString target;
        QString message;
    };
    const Case cases[] = {
        {"missing folder", missing + QStringLiteral("/a.txt"),
         QStringLiteral("Soubor %1/a.txt nelze otevřít pro zápis: složka %1 neexistuje").arg(missing)},
        {"a file below a file", locked + QStringLiteral("/a.txt"),
         QStringLiteral("Soubor %1/a.txt nelze otevřít pro zápis: složka %1 neexistuje").arg(locked)},
        {"lock file", locked,
         QStringLiteral("Soubor je momentálně uzamčen (počítač,uživatel,datum):\r\nstroj7, jnovak, 18.03.2024 "
                        "10:15\r\n%1")
             .arg(locked)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDialogs::Messages.clear();
        w.Export(c.target, 5);
        EXPECT_EQ(TDialogs::Messages, QStringList{c.message});
    }
    ASSERT_TRUE(lockFile.remove());

    // a lock another process holds on the file itself
    QProcess holder;
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl,sys,time\nf=open(sys.argv[1],'r+')\nfcntl.lockf(f,fcntl.LOCK_EX)\n"
                                 "print('held',flush=True)\ntime.sleep(60)"),
                  locked});
    if (!holder.waitForReadyRead(300000))
        GTEST_SKIP() << "python3 cannot hold a lock here";
    TDialogs::Messages.clear();
    w.Export(locked, 5);
    holder.kill();
    holder.waitForFinished();
    ASSERT_EQ(TDialogs::Messages.size(), 1);
    EXPECT_TRUE(TDialogs::Messages[0].startsWith(QStringLiteral("Soubor je momentálně uzamčen (počítač,uživatel,datum):\r\n")))
        << TDialogs::Messages[0].toStdString();
    EXPECT_TRUE(TDialogs::Messages[0].endsWith(locked));
    QFile kept(locked);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
}
