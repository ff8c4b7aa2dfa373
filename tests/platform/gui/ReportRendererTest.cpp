// The report renderer: texts measured at the device's resolution, rows that
// grow for wrapped texts, shrinking to the page width, pages.

#include "cxPrinting.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// AdjustFont is set opposite to Multiline, so an item either wraps or has its font adjusted, as it
// also must after measuring. An AMaxLines of 0 sets no line limit.
TdxReportItem TextItem(const QRect &ABounds, const QString &AText, bool AMultiline, int AMaxLines = 0)
{
    TdxReportItem item;
    item.Bounds = ABounds;
    item.Text = AText;
    item.Multiline = AMultiline;
    item.AdjustFont = !AMultiline;
    item.MaxLineCount = quint16(AMaxLines);
    item.Align = quint16(Qt::AlignLeft | Qt::AlignTop);
    return item;
}

// The items come in by value and are moved into the row. Kind keeps its default; only the header
// row of the paging test sets it.
TdxReportRow DataRow(int AHeight, std::vector<TdxReportItem> AItems)
{
    TdxReportRow row;
    row.Height = AHeight;
    row.Items = std::move(AItems);
    return row;
}

// Writer is declared after Dir and so destroyed first: the PDF is closed before its directory is
// removed. A4 less 10 mm margins at 1200 dpi leaves roughly 8970 by 13090 device units to print
// on.
struct TPdf {
    QTemporaryDir Dir;
    std::unique_ptr<QPdfWriter> Writer;
    TPdf()
    {
        Writer = std::make_unique<QPdfWriter>(Dir.filePath(QStringLiteral("r.pdf")));
        Writer->setResolution(1200);
        Writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                          QPageLayout::Millimeter));
    }
};

// At the unshrunk scale of 1200 / 96 = 12.5 a width of 400 takes 5000 device units, which fits the
// page, so no shrinking disturbs the wrapping test. Callers append their own rows.
TdxReport SmallReport()
{
    TdxReport report;
    TdxReportStyle style;
    style.Font = QFont(QStringLiteral("Liberation Sans"), 9);
    report.AddStyle(style);
    report.Width = 400;
    return report;
}

} // namespace

TEST(ReportRenderer, WrappedTextsMeasuredAtTheDevice)
{
    const QString longText = QStringLiteral("Výkop jámy v hornině třídy 3 do hloubky 2 m včetně odvozu výkopku na skládku "
                                            "a jeho uložení, se zásypem a zhutněním po vrstvách");
    // Heights are in report units and start from a row of 20. They are ranges because font metrics
    // vary, but the capped case ends at 40 and the free one begins at 45, so a limit that is
    // ignored cannot pass.
    struct TCase {
        const char *Name;
        QString Text;
        int MaxLines;
        bool Multiline; // after measuring
        int MinHeight, MaxHeight;
    } cases[] = {
        {"one line stays one line", QStringLiteral("Beton C25/30"), 0, false, 20, 20},
        {"a long text wraps and the row grows", longText, 0, true, 45, 400},
        {"the line limit caps the growth", longText, 2, true, 28, 40},
    };
    for (const TCase &c : cases) {
        // Rendering writes the measured heights and flags back into the report, so each case needs
        // a fresh one.
        TdxReport report = SmallReport();
        report.Rows.push_back(DataRow(20, {TextItem(QRect(0, 0, 150, 20), c.Text, true, c.MaxLines),
                                           TextItem(QRect(150, 0, 80, 20), QStringLiteral("1 234,50"), false)}));
        TPdf pdf;
        TdxReportRenderer renderer(report, TdxRenderOptions());
        renderer.Render(pdf.Writer.get());
        const TdxReportRow &row = report.Rows.front();
        // Each first item enters as multiline. The text that fits on one line must come out with
        // the flag cleared and AdjustFont set instead.
        EXPECT_EQ(row.Items[0].Multiline, c.Multiline) << c.Name;
        EXPECT_EQ(row.Items[0].AdjustFont, !c.Multiline) << c.Name;
        EXPECT_GE(row.Height, c.MinHeight) << c.Name;
        EXPECT_LE(row.Height, c.MaxHeight) << c.Name;
        // the items of the line grow together
        EXPECT_EQ(row.Items[1].Bounds.height(), row.Height) << c.Name;
        // measuring again changes nothing
        const int height = row.Height;
        // The new renderer shares nothing with the first but the report, which already holds the
        // grown heights. Growth added on top of an earlier result would show here.
        TdxReportRenderer again(report, TdxRenderOptions());
        TPdf pdf2;
        again.Render(pdf2.Writer.get());
        EXPECT_EQ(report.Rows.front().Height, height) << c.Name;
    }
}

TEST(ReportRenderer, ShrinksToPageWidthAndFillsPages)
{
    TdxReport report = SmallReport();
    // Unshrunk, 3000 units would take 3000 * 12.5 = 37500 device units, over four times the
    // printable width.
    report.Width = 3000;
    TdxReportRow header;
    header.Kind = TdxReportRowKind::Header;
    header.Height = 30;
    header.Items.push_back(TextItem(QRect(0, 0, 3000, 30), QStringLiteral("Popis"), false));
    report.HeaderRows.push_back(header);
    for (int i = 0; i < 400; ++i)
        report.Rows.push_back(DataRow(20, {TextItem(QRect(0, 0, 3000, 20), QString::number(i), false)}));
    TPdf pdf;
    TdxRenderOptions options;
    TdxReportRenderer renderer(report, options);
    // Scale() is read only after Paginate, which gets the page size from the writer.
    const int pages = renderer.Paginate(pdf.Writer.get());
    // The half unit allows for rounding.
    EXPECT_LE(report.Width * renderer.Scale(), pdf.Writer->width() + 0.5);
    // the rows fill the pages under the repeated headers
    const double rowsPerPage = (pdf.Writer->height() / renderer.Scale() - 30) / 20;
    // With a scale near 8970 / 3000 = 2.99 a page holds about 13090 / 2.99 = 4378 report units.
    // Less the header of 30 that is 217 rows of 20, so 400 rows need 2 pages, and the upper bound
    // below is 2 + 0 + 1 = 3.
    const int least = int(std::ceil(400 / rowsPerPage));
    EXPECT_GE(pages, least);
    EXPECT_LE(pages, least + least / 10 + 1);

    options.ShrinkToPageWidth = false;
    TdxReportRenderer unshrunk(report, options);
    unshrunk.Paginate(pdf.Writer.get());
    // Report units are 96 to the inch, so without shrinking the scale is the writer's resolution
    // over 96, even though the report is then wider than the page.
    EXPECT_NEAR(unshrunk.Scale(), 1200.0 / 96, 1e-9);
}

TEST(ReportLink, PdfTargets)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An ASSERT here leaves only the lambda, not the test. The file is closed when f goes out of
    // scope, so the data is on disk before the export looks at it.
    auto write = [](const QString &AName, const QByteArray &AData) {
        QFile f(AName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AData);
    };
    const QString existing = dir.filePath(QStringLiteral("old.pdf"));
    write(existing, "old");
    const QString readOnly = dir.filePath(QStringLiteral("locked.pdf"));
    write(readOnly, "locked");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    QDir(dir.path()).mkdir(QStringLiteral("folder.pdf"));

    // Opening a pipe for writing blocks until somebody reads it, so the export has to recognise it
    // before opening, or the test would hang.
    const QString pipe = dir.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);

    TBasedxReportLink link;
    // refused, with the reason, before anything is written; the old files stay
    const std::pair<QString, QString> refused[] = {
        {readOnly, QStringLiteral("soubor je jen pro čtení")},
        {dir.filePath(QStringLiteral("folder.pdf")), QStringLiteral("je to složka")},
        {dir.filePath(QStringLiteral("missing/new.pdf")),
         QStringLiteral("složka %1 neexistuje").arg(dir.filePath(QStringLiteral("missing")))},
        {pipe, QStringLiteral("není to obyčejný soubor")},
    };
    for (const auto &[target, reason] : refused) {
        SCOPED_TRACE(target.toStdString());
        try {
            // Reaching the next line means that no exception came, which is the failure.
            link.ExportToPDFFile(target);
            ADD_FAILURE() << "written";
        } catch (const EdxPrintError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(target, reason));
        }
    }
    QFile locked(readOnly);
    ASSERT_TRUE(locked.open(QIODevice::ReadOnly));
    EXPECT_EQ(locked.readAll(), QByteArray("locked"));
    // lstat looks at the pipe without opening it, which could block; it must still be a pipe and
    // not a file put in its place.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // a disk that fails half-way (the file may not grow past 200 bytes) cuts
    // the PDF short: the old file stays, and the reason is told
    std::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, a write past the limit fails with an error instead of ending the
    // process.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
    // without privileges.
    struct rlimit limit = saved;
    limit.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The message is kept and checked after the limit is restored: test output redirected to a
    // file would fall under the same limit.
    QString message;
    try {
        link.ExportToPDFFile(existing);
    } catch (const EdxPrintError &e) {
        message = e.Message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(message, QStringLiteral("Soubor %1 nelze zapsat: soubor je příliš velký.").arg(existing));
    // The three old bytes can survive only if the export does not truncate the target before the
    // new PDF is complete.
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();

    // an existing file is replaced by a whole PDF; no temporary file stays
    EXPECT_EQ(link.ExportToPDFFile(existing), 1);
    QFile replaced(existing);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(replaced.readAll().startsWith("%PDF"));
    // Hidden is listed so that a leftover temporary file with a leading dot would show. The pipe
    // and the folder are absent because QDir::Files covers neither.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("locked.pdf"), QStringLiteral("old.pdf")}));
}
