// The user's road through both frames: open a copy of a sample, type a value
// into the grid with the keyboard, save, and read the file back with bdktool.
//
// BDK_E2E_DEMAND and BDK_E2E_PUMP name other documents to use; when
// BDK_E2E_KEEP names a folder, the saved files and a picture of the frame
// (offer.png, pump.png) are kept there.

#include "FrameTestUtil.h"

#include "Sotex.frOffer.h"
#include "Sotex.frPumper.h"
#include "jxCxGridDrawCell.h"

#include <QDir>
#include <QPixmap>

namespace {

// A writable copy, in the test's folder, of the document AVariable names
// (the sample ASample when it is unset); empty when it could not be copied.
QString CopySourceDocument(const TFrameTestEnvironment &AEnv, const char *AVariable, const char *ASample)
{
    // An unset variable and one set to nothing both read as empty here, so either falls back to
    // the sample.
    const QString chosen = qEnvironmentVariable(AVariable);
    const QString source = chosen.isEmpty() ? QStringLiteral(BDK_SAMPLES_DIR "/") + QString::fromLatin1(ASample) : chosen;
    // The copy bears the sample's name even when the variable names another document, so its path
    // doesn't depend on the source.
    const QString file = AEnv.Path(QString::fromLatin1(ASample));
    // QFile::copy never overwrites, which is enough here because each test has a fresh folder.
    if (!QFile::copy(source, file))
        return QString();
    // The copy inherits the permissions of its source; one made from a read-only sample could not
    // be saved over without this.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

QStringList ViewLines(const QString &AFileName)
{
    // A failed run does not raise: RunBdkTool returns its error text, which arrives here as
    // ordinary lines.
    return RunBdkTool({QStringLiteral("view"), AFileName}).split(u'\n', Qt::SkipEmptyParts);
}

// The lines of two views that differ, and the fields in which they differ.
struct TViewDiff {
    QList<int> Lines;
    // One entry per changed cell, so a name repeats when several lines differ in it, while
    // NewValues keeps just the value of the last such line.
    QStringList Fields;
    QHash<QString, QString> NewValues;
};

// Views of unequal length, or too short to hold a row of names, give an empty result. The callers
// require exactly one differing line, so that case fails their test instead of passing as "no
// change".
TViewDiff CompareViews(const QStringList &ABefore, const QStringList &AAfter)
{
    TViewDiff diff;
    if (ABefore.size() != AAfter.size() || ABefore.size() < 3)
        return diff;
    // The third line holds the tab-separated field names and the data rows follow it, hence the
    // start at 3 below.
    const QStringList names = ABefore[2].split(u'\t');
    for (int i = 3; i < ABefore.size(); ++i) {
        if (ABefore[i] == AAfter[i])
            continue;
        diff.Lines << i;
        const QStringList a = ABefore[i].split(u'\t'), b = AAfter[i].split(u'\t');
        for (int c = 0; c < names.size() && c < a.size() && c < b.size(); ++c)
            if (a[c] != b[c]) {
                diff.Fields << names[c];
                diff.NewValues.insert(names[c], b[c]);
            }
    }
    return diff;
}

// Call it last in a test: it expands the groups and moves the focus of the grid. Without the
// variable it does nothing.
void KeepResult(TcxGridDBBandedTableView *AView, QWidget *AHost, const QString &ASaved, const QString &AName)
{
    const QString keep = qEnvironmentVariable("BDK_E2E_KEEP");
    if (keep.isEmpty())
        return;
    QDir().mkpath(keep);
    // An earlier run may have left this file, and QFile::copy would refuse to replace it.
    QFile::remove(keep + u'/' + AName + QStringLiteral(".bdk"));
    QFile::copy(ASaved, keep + u'/' + AName + QStringLiteral(".bdk"));
    // The record is remembered before the groups are expanded and focused again afterwards, so
    // that the picture shows the edited row.
    const int record = AView->DataController()->FocusedRecordIndex();
    AView->DataController()->FullExpand();
    FocusCell(AView, record);
    AHost->grab().save(keep + u'/' + AName + QStringLiteral(".png"));
}

// bdktool shows and exports the frames' own grid: the footer sums of
// `grid --frame` and the column captions of `grid-export` are the ones
// the frame shows on the same document.
template <class TFrameClass>
void CheckToolShowsTheFrameGrid(const char *ASample)
{
    TFrameTestEnvironment env;
    const QString file = CopySourceDocument(env, "BDK_E2E_NONE", ASample);
    QVERIFY(!file.isEmpty());
    QStringList footer, captions;
    {
        // The block ends the frame's life before bdktool is run on the file; only the collected
        // texts outlive it.
        TFrameHost<TFrameClass> host;
        host.Open(file);
        TcxGridDBBandedTableView *view = host.Frame->grdView;
        for (int i = 0; i < view->Summary()->FooterSummaryItems()->Count(); ++i)
            footer << view->DataController()->FooterSummaryText(i);
        for (TcxGridColumn *c : view->VisibleColumns())
            captions << c->Caption();
    }
    // Guards the comparison below against succeeding on a nearly empty footer.
    QVERIFY(footer.size() > 3);
    const QStringList lines = RunBdkTool({QStringLiteral("grid"), file, QStringLiteral("--frame")}).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    const QString last = lines.last();
    QVERIFY2(last.startsWith(QStringLiteral("F\t")), qPrintable(last));
    QStringList toolFooter;
    // The first part is the F mark. Of each other part everything after the first equals sign is
    // kept, so "a=1=2" gives "1=2".
    for (const QString &part : last.split(u'\t').mid(1))
        toolFooter << part.section(u'=', 1);
    QCOMPARE(toolFooter, footer);

    const QString text = env.Path(QStringLiteral("grid.txt"));
    // On success the output starts with the path of the written file; a failure text starts
    // otherwise and stops the test here.
    QVERIFY(RunBdkTool({QStringLiteral("grid-export"), file, text}).startsWith(text));
    QString header = QString::fromUtf8(ReadFileBytes(text)).section(u'\n', 0, 0).trimmed();
    // A byte order mark is not white space, so trimming leaves it, and it would spoil the first
    // caption.
    header.remove(QChar(0xFEFF));
    QCOMPARE(header.split(u';'), captions);
}

} // namespace

class FramesEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TFrameTestEnvironment::InitTestCase(); }

    void offerUnitPrice()
    {
        TFrameTestEnvironment env;
        const QString file = CopySourceDocument(env, "BDK_E2E_DEMAND", "demand.bdk");
        QVERIFY(!file.isEmpty());
        const QStringList before = ViewLines(file);
        const int changes = DumpRowCount(file, QStringLiteral("BDX_CHANGE"));

        // Declared after the environment so that it is destroyed first: the frame finishes while
        // the styles, settings and message handler still exist.
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TfraOffer *f = host.Frame;
        TdtmBDX_Demand *m = OpenOfferModule();
        // The row must be unlocked, and its quantity must not be zero, or the new unit price would
        // leave the product at zero. The index found serves as the grid's record and, with 3
        // added, as the line in the view.
        const int record = FindViewRecord(m->qryView, [m] {
            return m->qryView_priceLock->AsString() != QLatin1String("T") && !m->qryView_q->IsNull() &&
                   m->qryView_q->AsFloat() != 0;
        });
        QVERIFY(record >= 0);
        TcxGridDataController *dc = f->grdView->DataController();
        const double q = f->grdView->CellValue(record, f->grdViewQ).ToDouble();
        const Value oldPrice = f->grdView->CellValue(record, f->grdViewunitPrice);
        const int sumIndex = f->grdView->FooterSummaryIndexesOf(f->grdViewPrice).front();
        // Read before typing, as the sum is expected to grow by the difference this edit makes.
        const Value oldSum = dc->FooterSummaryValue(sumIndex);

        FocusCell(f->grdView, record, f->grdViewunitPrice);
        TypeKeys(host.Site(), QStringLiteral("12,5"), Qt::Key_Return);

        QVERIFY(qAbs(f->grdView->CellValue(record, f->grdViewPrice).ToDouble() - q * 12.5) < 1e-6);
        // With q 4 and an old price of 10 the sum must grow by 4 x 2.5 = 10, so a footer of 100
        // becomes 110. An empty old price or sum counts as zero.
        const double grown = q * (12.5 - (oldPrice.IsEmptyOrNull() ? 0.0 : oldPrice.ToDouble()));
        const double oldTotal = oldSum.IsEmptyOrNull() ? 0.0 : oldSum.ToDouble();
        QVERIFY(qAbs(dc->FooterSummaryValue(sumIndex).ToDouble() - (oldTotal + grown)) < 1e-6);

        TMessageScript::Instance().Answers = {mrNo}; // no bidder's name now
        f->DoSaveChanges(true);
        QCOMPARE(TMessageScript::Instance().Messages.last(),
                 QStringLiteral("Soubor \"%1\" byl uložen.").arg(QFileInfo(file).absoluteFilePath()));

        const TViewDiff diff = CompareViews(before, ViewLines(file));
        QCOMPARE(diff.Lines.size(), 1);
        QCOMPARE(diff.Lines.front(), 3 + record);
        // Any other field here would mean that saving altered data the user did not touch.
        for (const QString &field : diff.Fields)
            QVERIFY2(field == QLatin1String("unitPrice") || field == QLatin1String("Price"), qPrintable(field));
        QCOMPARE(diff.NewValues.value(QStringLiteral("unitPrice")).toDouble(), 12.5);
        // the saved Price is the new one, Q x 12,5
        QVERIFY2(diff.NewValues.contains(QStringLiteral("Price")), qPrintable(diff.Fields.join(u',')));
        // An unreadable text converts to 0, so the flag tells it from a real number.
        bool priceIsNumber = false;
        const double savedPrice = diff.NewValues.value(QStringLiteral("Price")).toDouble(&priceIsNumber);
        QVERIFY2(priceIsNumber, qPrintable(diff.NewValues.value(QStringLiteral("Price"))));
        QVERIFY2(qAbs(savedPrice - q * 12.5) < 1e-6, qPrintable(QString::number(savedPrice, 'g', 17)));
        QCOMPARE(DumpRowCount(file, QStringLiteral("BDX_CHANGE")), changes + 1);
        KeepResult(f->grdView, &host.Host, file, QStringLiteral("offer"));
    }

    void drawdownPercent()
    {
        TFrameTestEnvironment env;
        const QString file = CopySourceDocument(env, "BDK_E2E_PUMP", "pump.bdk");
        QVERIFY(!file.isEmpty());
        const QStringList before = ViewLines(file);
        const int changes = DumpRowCount(file, QStringLiteral("BDX_CHANGE"));

        TFrameHost<TfraPumper> host;
        host.Open(file);
        TfraPumper *f = host.Frame;
        TdtmBDX_Pump *m = OpenDrawdownModule();
        // The period is part of the column and field names: for period 3 the test types into
        // grdViewpumPercent_3 and reads grdViewpumQ_3.
        const int period = f->GetSingleVisiblePeriod();
        QVERIFY(period > 0);
        // The field is looked up by name and may be absent; then no row counts as locked.
        const TDAField *lock = m->qryView->FindField(QStringLiteral("pumLock"));
        const int record = FindViewRecord(m->qryView, [m, lock] {
            return (!lock || lock->AsString() != QLatin1String("T")) && !m->qryView_q->IsNull() &&
                   m->qryView_q->AsFloat() != 0;
        });
        QVERIFY(record >= 0);
        TcxGridColumn *percent = f->grdView->ColumnByName(QStringLiteral("grdViewpumPercent_%1").arg(period));
        TcxGridColumn *quantity = f->grdView->ColumnByName(QStringLiteral("grdViewpumQ_%1").arg(period));
        QVERIFY(percent && quantity);
        const double q = f->grdView->CellValue(record, f->grdViewQ).ToDouble();

        FocusCell(f->grdView, record, percent);
        // Typing 25 into a row with q 8 must give a drawn quantity of 2.
        TypeKeys(host.Site(), QStringLiteral("25"), Qt::Key_Return);
        QVERIFY(qAbs(f->grdView->CellValue(record, quantity).ToDouble() - q * 0.25) < 1e-9);

        f->DoSaveChanges(false);
        QVERIFY(TMessageScript::Instance().Messages.isEmpty()); // the drawdown never asks for a name

        const TViewDiff diff = CompareViews(before, ViewLines(file));
        QCOMPARE(diff.Lines.size(), 1);
        const QString suffix = QStringLiteral("_%1").arg(period);
        // Besides the fields of this period, only the sums and rests derived from it may change.
        for (const QString &field : diff.Fields)
            QVERIFY2(field.endsWith(suffix) || field.startsWith(QLatin1String("pumSum")) ||
                         field.startsWith(QLatin1String("pumRest")),
                     qPrintable(field));
        QVERIFY(qAbs(diff.NewValues.value(QStringLiteral("pumQ") + suffix).toDouble() - q * 0.25) < 1e-9);
        QVERIFY(qAbs(diff.NewValues.value(QStringLiteral("pumPercent") + suffix).toDouble() - 25) < 1e-9);

        // the drawn quantity is stored for the item and the period
        const QString iteID = before[diff.Lines.front()].split(u'\t')[before[2].split(u'\t').indexOf("iteID")];
        const QString dump = RunBdkTool({QStringLiteral("dump"), file});
        const QString pumpRows = dump.mid(dump.indexOf(QStringLiteral("dataset\tBDX_PUMP\t"), 0, Qt::CaseInsensitive));
        // For item 17 and period 3 this matches a line starting with row, 17 and 3, and captures
        // the next value, the quantity.
        const QRegularExpression row(QStringLiteral("\\nrow\\t%1\\t%2\\t([^\\t\\n]+)").arg(iteID).arg(period));
        // The search ends at the next dataset, so that a row of another table with the same two
        // leading values cannot match. When no dataset follows, the index is -1 and left() returns
        // the whole rest.
        const QRegularExpressionMatch match = row.match(pumpRows.left(pumpRows.indexOf(QStringLiteral("\ndataset\t"), 1)));
        QVERIFY2(match.hasMatch(), qPrintable(iteID));
        QVERIFY(qAbs(match.captured(1).toDouble() - q * 0.25) < 1e-9);
        QCOMPARE(DumpRowCount(file, QStringLiteral("BDX_CHANGE")), changes + 1);
        KeepResult(f->grdView, &host.Host, file, QStringLiteral("pump"));
    }

    void toolShowsTheOfferFrameGrid() { CheckToolShowsTheFrameGrid<TfraOffer>("demand.bdk"); }
    void toolShowsTheDrawdownFrameGrid() { CheckToolShowsTheFrameGrid<TfraPumper>("pump.bdk"); }
};

QTEST_MAIN(FramesEndToEnd)
#include "FramesEndToEndTest.moc"
