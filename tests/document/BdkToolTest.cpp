/*
 * Tests the Bdk functions that generate, print and resave documents, first by direct calls and
 * then, where BDKTOOL_PATH is defined, by running the tool as a process of its own. The direct
 * tests compare bytes, table values and listings with Sample, Edge and Dump; the process tests
 * check the exit code, both output channels and the files in a temporary folder. Exported files
 * are recognised by their first bytes or read back with python3, openpyxl and pdftotext, which
 * have to be installed for those tests. Each process gets at most 300000 ms, that is five minutes.
 */
#include "DocumentTestUtil.h"

#include "OsCrypto.h"
#include "RtlExceptions.h"
#include "jxDAClassesStream.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include "../FileSizeLimitTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace doctest;

namespace {

// The same options have to give the same bytes, and a seed higher by one has to give others, which
// shows that the seed really reaches the content. The offer and the drawdown set different
// options, so both types of document are covered.
TEST(BdkTool, GenerationIsReproducible)
{
    TBdkGenOptions offer;
    offer.Items = 300;
    offer.Versions = 2;
    offer.Demands = 2;
    offer.Seed = 42;
    TBdkGenOptions drawdown;
    drawdown.Type = u"pump"_qs;
    drawdown.Items = 300;
    drawdown.Periods = 12;
    drawdown.Levels = 4;
    drawdown.Fill = 1;
    for (const TBdkGenOptions &options : {offer, drawdown}) {
        SCOPED_TRACE(options.Type.toStdString());
        const QByteArray bytes = BdkGenerate(options);
        EXPECT_EQ(BdkGenerate(options), bytes);
        // Only the seed differs in the copy; with 42 the other document is generated from 43.
        TBdkGenOptions other = options;
        other.Seed += 1;
        EXPECT_NE(BdkGenerate(other), bytes);
    }
    for (const QString &type : {u"demand"_qs, u"pump"_qs})
        EXPECT_EQ(BdkGenerateSample(type), Sample(type));
    // Goes through all the names the generator itself reports, so a new edge document is checked
    // here without a change to this test.
    for (const QString &name : BdkEdgeNames())
        EXPECT_EQ(BdkGenerateEdge(name), Edge(name)) << name.toStdString();
    // A name the generator does not know raises an exception instead of giving an empty document.
    EXPECT_THROW(BdkGenerateEdge(u"nic"_qs), Exception);
}

TEST(BdkTool, SamplesAreCheckedIn)
{
    // The tests run in their source folder.
    for (const QString &type : {u"demand"_qs, u"pump"_qs}) {
        // The path is relative and leads two folders up from the tests' source folder, so the test
        // depends on the current folder. When the generator's output changes, the stored samples
        // have to be written anew with the command named in the message below.
        const QByteArray stored = ReadFile(u"../../samples/%1.bdk"_qs.arg(type));
        EXPECT_FALSE(stored.isEmpty()) << type.toStdString();
        EXPECT_EQ(stored, Sample(type)) << "samples/" << type.toStdString() << ".bdk differs from `bdktool gen --sample`";
    }
}

TEST(BdkTool, GeneratedDocumentsKeepTheirPromises)
{
    TBdkGenOptions options;
    options.Items = 400;
    options.Demands = 2;
    std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(BdkGenerate(options));
    QSet<int> ids;
    // Each flag is or-ed over the rows, so one row with the property is enough. The test asks that
    // such cases occur in a generated document, not how often.
    bool longText = false, billWithLineBreaks = false, ownItem = false, proposal = false, priceLock = false;
    QSet<QString> units;
    TDADataTable *items = module->tblItem;
    for (int recId : items->RecIDs(rsAllRows)) {
        // While the guard lives, the module's item fields give the values of the row with this
        // RecID; every read in the loop body depends on it.
        const TDARowReadGuard guard = TDARowReadGuard::ByRecID(*items, recId);
        ids.insert(module->tblItem_dmdItemID->AsInteger());
        // Measured in UTF-8 bytes, not characters: 600 letters ě take 1200 bytes and would pass,
        // 600 plain letters would not.
        longText |= module->tblItem_fullDescr->AsString().toUtf8().size() > 1024;
        billWithLineBreaks |= module->tblItem_qBill->AsString().contains(u"\r\n"_qs);
        // Both conditions have to hold in the same row: the catalogue number -1 and an import GUID
        // that is set.
        ownItem |= module->tblItem_catID->AsInteger() == -1 && !module->tblItem_impItemGuid->IsNull();
        proposal |= !module->tblItem_q2->IsNull();
        priceLock |= module->tblItem_priceLock->AsString() == u"T"_qs;
        units.insert(module->tblItem_iteUnit->AsString());
    }
    // The set drops duplicates, so equal counts mean that no dmdItemID repeats. Of 400 rows with
    // one number used twice, only 399 would remain in the set.
    EXPECT_EQ(ids.size(), int(items->RecIDs(rsAllRows).size()));
    EXPECT_TRUE(longText);
    EXPECT_TRUE(billWithLineBreaks);
    EXPECT_TRUE(ownItem);
    EXPECT_TRUE(proposal);
    EXPECT_TRUE(priceLock);
    EXPECT_TRUE(units.contains(u"m3"_qs) && units.contains(u"kus"_qs));
    module->tblHscDef->First();
    EXPECT_TRUE(Find(module->tblHscList, "hsc", u"SO 01"_qs));
    EXPECT_FALSE(module->tblPerson->IsEmpty());

    // the first item's long texts: a comment in lines, a description of one line
    options.Items = 20;
    options.LongComment = 300000;
    options.LongDescr = 200000;
    // The assignment destroys the earlier module, and the pointer in items goes with it; from here
    // on only the new module's tables may be used.
    module = Load<TdtmBDX_Demand>(BdkGenerate(options));
    ASSERT_TRUE(Find(module->tblItem, "dmdItemID", 1));
    const QString comment = module->tblItem_comment->AsString();
    const QString descr = module->tblItem_descr->AsString();
    EXPECT_EQ(comment.size(), 300000);
    // More than 1000 breaks in 300000 characters means lines of fewer than 300 characters on
    // average. The breaks count towards the length, which has to be met exactly.
    EXPECT_GT(comment.count(u"\r\n"_qs), 1000);
    EXPECT_EQ(descr.size(), 200000);
    EXPECT_FALSE(descr.contains(u'\n') || descr.contains(u'\r'));
}

TEST(BdkTool, ViewPrintsWhatTheMainWindowWouldOpen)
{
    QTemporaryDir dir;
    struct Case {
        QString name;
        QByteArray bytes;
        // Also decides the course of the case: with an empty line the document has to be refused,
        // and nothing is printed.
        QString typeLine; // "" when the file does not open
    };
    std::vector<Case> cases = {
        {u"demand"_qs, Sample(u"demand"_qs), u"#type\tbd4.demand\t7"_qs},
        {u"pump"_qs, Sample(u"pump"_qs), u"#type\tbd4.pump\t7"_qs},
    };
    const QStringList refused = {u"no-document"_qs, u"type-caps"_qs, u"version-8"_qs, u"missing-tables"_qs,
                                 u"empty-document"_qs};
    // An edge document not named in the lists here is taken for a bd4.demand of version 7 that
    // opens. A new one of another type or version, or one to be refused, needs its name added.
    for (const QString &name : BdkEdgeNames()) {
        const bool pump = name == u"tolerant-item"_qs || name == u"orphans"_qs || name == u"two-versions"_qs;
        const QString type = name == u"version-6"_qs ? u"#type\tbd4.demand\t6"_qs
                             : pump                   ? u"#type\tbd4.pump\t7"_qs
                                                      : u"#type\tbd4.demand\t7"_qs;
        cases.push_back({name, Edge(name), refused.contains(name) ? QString() : type});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.filePath(c.name + u".bdk"_qs);
        WriteFile(path, c.bytes);
        if (c.typeLine.isEmpty()) {
            EXPECT_THROW(BdkOpenDocument(path), Exception);
            continue;
        }
        std::unique_ptr<TdtmBDX> module = BdkOpenDocument(path);
        QStringList lines;
        BdkPrintView(*module, [&](const QString &ALine) { lines << ALine; });
        // The first three lines are the type, the editable fields and the header, and the rows
        // begin at index 3. A view of 5 records thus gives 8 lines. The ASSERT guards the indexes
        // used below.
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], c.typeLine);
        EXPECT_TRUE(lines[1].startsWith(u"#editable\t"_qs));
        // Every row needs as many tabs as the header. A tab printed raw from a value would break
        // this count, and a raw line break would upset the number of lines compared with
        // RecordCount.
        const int columns = int(lines[2].count(u'\t'));
        EXPECT_EQ(lines[2].split(u'\t').first(), module->qryView->Field(0)->Name());
        for (qsizetype i = 3; i < lines.size(); ++i)
            EXPECT_EQ(int(lines[i].count(u'\t')), columns) << lines[i].toStdString();
        EXPECT_EQ(lines.size() - 3, module->qryView->RecordCount());
    }

    // Null is not "": the demand sample's item 110 has no quantity, and no
    // item has an empty description.
    std::unique_ptr<TdtmBDX> module = BdkOpenDocument(dir.filePath(u"demand.bdk"_qs));
    QStringList lines;
    BdkPrintView(*module, [&](const QString &ALine) { lines << ALine; });
    EXPECT_EQ(lines[1], u"#editable\titeOrder\tcomment2\tq\tunitPrice\tpriceLock"_qs);
    const QStringList header = lines[2].split(u'\t');
    // The columns are looked up by name, so their order may change. A name missing from the header
    // would give -1, an index no row has.
    const qsizetype id = header.indexOf(u"dmdItemID"_qs), q = header.indexOf(u"q"_qs),
                    ignored = header.indexOf(u"ignored"_qs), descr = header.indexOf(u"descr"_qs);
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const QStringList row = lines[i].split(u'\t');
        if (row[id] == u"110"_qs) {
            EXPECT_EQ(row[q], u"NULL"_qs);
        }
        if (row[id] == u"107"_qs) {
            // A number stands without quotes and without needless decimals, which sets it apart
            // from the quoted texts.
            EXPECT_EQ(row[q], u"12"_qs);
        }
        EXPECT_EQ(row[ignored], u"NULL"_qs);
        // Texts are printed in quotes, so an empty one would be just two characters long; more
        // than 2 means there is something between them.
        EXPECT_TRUE(row[descr].startsWith(u'"') && row[descr].size() > 2);
    }
}

TEST(BdkTool, ResaveAddsExactlyOneChangeRecord)
{
    QTemporaryDir dir;
    for (const auto &[name, bytes] : {std::pair{u"demand"_qs, Sample(u"demand"_qs)},
                                      std::pair{u"pump"_qs, Sample(u"pump"_qs)},
                                      std::pair{u"two-versions"_qs, Edge(u"two-versions"_qs)}}) {
        SCOPED_TRACE(name.toStdString());
        const QString input = dir.filePath(name + u".bdk"_qs);
        const QString output = dir.filePath(name + u"-2.bdk"_qs);
        WriteFile(input, bytes);
        BdkResave(input, output);
        // The listing of the output is the input's with one more BDX_CHANGE row.
        QStringList expected = Dump(bytes);
        QStringList got = Dump(ReadFile(output));
        // Each of the three inputs has exactly one change record. If that changed, the index would
        // be -1 and the ASSERT would stop the test before it is used.
        const qsizetype at = expected.indexOf(u"dataset\tBDX_CHANGE\tschema=yes\trows=1"_qs);
        ASSERT_GE(at, 0);
        expected[at] = u"dataset\tBDX_CHANGE\tschema=yes\trows=2"_qs;
        // Finds the end of the BDX_CHANGE block, which is the next dataset line or the end of the
        // listing. With the block's heading at 10 and one line under it, next stops at 12, which
        // is where the added record stands in the new listing.
        qsizetype next = at + 1;
        while (next < expected.size() && !expected[next].startsWith(u"dataset\t"_qs))
            ++next;
        // Must come before takeAt: next can be as large as the size of expected, and only the one
        // additional line makes that a valid index in got.
        ASSERT_EQ(got.size(), expected.size() + 1);
        // With the added line taken out, everything else has to match line by line, so the resave
        // may not change or reorder other data.
        const QString added = got.takeAt(next);
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(added.startsWith(u"row\t1\t"_qs)) << added.toStdString();
        EXPECT_TRUE(added.contains(u"\"quorvel.bd4\""_qs)) << added.toStdString();

        // In place.
        BdkResave(output, output);
        // Input and output are the same file here, so it has to be read before it is replaced. The
        // number of records goes from 1 to 2 with the first resave and to 3 with this one.
        EXPECT_TRUE(Dump(ReadFile(output)).contains(u"dataset\tBDX_CHANGE\tschema=yes\trows=3"_qs));
    }
}

#ifdef BDKTOOL_PATH
// The tool's own help: asked for, it prints the usage of every command on
// standard output and ends well; the grid commands say that they take a
// document. Without a command or with an unknown one it prints the same on
// standard error and ends with 2.
TEST(BdkTool, HelpPrintsTheUsage)
{
    struct Run {
        int Code;
        QString Out, Err;
    };
    // Starts the tool, waits for it and gathers the exit code and both channels, so each check
    // below looks at one finished run.
    const auto run = [](const QStringList &AArguments) {
        QProcess process;
        process.start(QStringLiteral(BDKTOOL_PATH), AArguments);
        EXPECT_TRUE(process.waitForFinished(300000));
        return Run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                   QString::fromUtf8(process.readAllStandardError())};
    };
    for (const QString &help : {u"--help"_qs, u"-h"_qs, u"help"_qs}) {
        SCOPED_TRACE(help.toStdString());
        const Run r = run({help});
        EXPECT_EQ(r.Code, 0);
        EXPECT_TRUE(r.Out.startsWith(u"usage: bdktool COMMAND"_qs)) << r.Out.toStdString();
        EXPECT_EQ(r.Err, QString()) << r.Err.toStdString();
        for (const char *command : {"grid-export", "grid-print"}) {
            // Keeps the lines that begin with two spaces, the command's name and another space; a
            // mention of the command elsewhere in the help does not count. The ASSERT on one line
            // makes first() valid.
            const QStringList lines = r.Out.split(u'\n').filter(QRegularExpression(u"^  %1 "_qs.arg(QLatin1String(command))));
            ASSERT_EQ(lines.size(), 1) << command;
            EXPECT_TRUE(lines.first().contains(u".bdk document"_qs)) << lines.first().toStdString();
        }
    }
    // The empty list is a run without any command. Only the other run may complain of an unknown
    // command, so the expected result follows from whether an argument was given.
    for (const QStringList &wrong : {QStringList{}, QStringList{u"nic"_qs}}) {
        const Run r = run(wrong);
        EXPECT_EQ(r.Code, 2);
        EXPECT_TRUE(r.Err.contains(u"usage: bdktool COMMAND"_qs)) << r.Err.toStdString();
        EXPECT_EQ(r.Err.contains(u"unknown command"_qs), !wrong.isEmpty()) << r.Err.toStdString();
    }
}

// What one run of the tool did.
struct TToolRun {
    // Negative until a run fills it in, so an unfilled result cannot pass for the 0 of a
    // successful run.
    int Code = -1;
    QString Out, Err;
};

// QProcess collects both channels while it waits, so a tool that prints a lot does not get stuck
// on a full pipe. Running out of time is noted as a failure, but the caller still gets a result
// and goes on.
TToolRun RunTool(const QStringList &AArguments)
{
    QProcess process;
    process.start(QStringLiteral(BDKTOOL_PATH), AArguments);
    EXPECT_TRUE(process.waitForFinished(300000));
    return TToolRun{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                    QString::fromUtf8(process.readAllStandardError())};
}

// What a program prints (empty when it fails, with the failure added).
QString ProgramOutput(const QString &AProgram, const QStringList &AArguments)
{
    QProcess process;
    process.start(AProgram, AArguments);
    // The wait also gives false when the program could not be started. The exit status is looked
    // at before the exit code, since the code means something only after a normal exit.
    // ADD_FAILURE does not end the test, hence the empty text for the caller.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << AProgram.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The kind of an exported file by its first bytes.
QString FileKind(const QString &AFileName)
{
    // The longest mark compared below is the html one with 15 characters, so 64 bytes are plenty.
    const QByteArray head = ReadFile(AFileName).left(64);
    if (head.startsWith("PK\x03\x04"))
        return u"xlsx"_qs;
    if (head.startsWith("\xD0\xCF\x11\xE0"))
        return u"xls"_qs;
    if (head.startsWith("<!DOCTYPE html>"))
        return u"html"_qs;
    if (head.startsWith("<?xml"))
        return u"xml"_qs;
    // A text file is known only by the UTF-8 byte order mark: without it the answer would be "?".
    // An html or xml file beginning with that mark would be reported as txt too.
    if (head.startsWith("\xEF\xBB\xBF"))
        return u"txt"_qs;
    return u"?"_qs;
}

// grid-export takes the format from NAME's extension as the export dialog
// takes it from a typed name: an offered extension chooses its format, also
// against --filter; another name gets the filter's extension appended. A
// name of no format without --filter is refused with a message and no file.
TEST(BdkTool, GridExportTakesTheFormatFromTheName)
{
    QTemporaryDir dir;
    const QString document = dir.filePath(u"nabidka.bdk"_qs);
    WriteFile(document, Sample(u"demand"_qs));
    // The first name is the one typed, Written the one the tool is to make of it. b.xlsx keeps its
    // format although filter 1 alone stands for xls, as e shows; f.csv has no offered extension,
    // so filter 4 turns it into f.csv.xml. The capitals in a.XLSX are accepted and kept.
    const struct {
        const char *Name;
        const char *Filter; // "" none
        const char *Written;
        const char *Kind;
    } cases[] = {
        {"a.XLSX", "", "a.XLSX", "xlsx"}, {"b.xlsx", "1", "b.xlsx", "xlsx"}, {"c.htm", "", "c.htm", "html"},
        {"d.txt", "2", "d.txt", "txt"},   {"e", "1", "e.xls", "xls"},        {"f.csv", "4", "f.csv.xml", "xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList arguments{u"grid-export"_qs, document, dir.filePath(QString::fromLatin1(c.Name))};
        // An empty Filter leaves the option out altogether, which is not the same as passing it
        // with an empty value.
        if (*c.Filter)
            arguments << u"--filter"_qs << QString::fromLatin1(c.Filter);
        const TToolRun run = RunTool(arguments);
        EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
        const QString written = dir.filePath(QString::fromLatin1(c.Written));
        // The only thing on standard output is the path actually written; trimming takes off the
        // line's end.
        EXPECT_EQ(run.Out.trimmed().toStdString(), written.toStdString());
        EXPECT_EQ(FileKind(written).toStdString(), c.Kind);
    }
    // Taken after the successful exports, so it holds their files. The same listing after the
    // refused names shows that they created nothing.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    for (const char *name : {"g.csv", "h"}) {
        SCOPED_TRACE(name);
        const QString target = dir.filePath(QString::fromLatin1(name));
        const TToolRun run = RunTool({u"grid-export"_qs, document, target});
        // The same code as for a missing or unknown command: the request is wrong, and no export
        // was tried.
        EXPECT_EQ(run.Code, 2);
        EXPECT_TRUE(run.Err.contains(u"\"%1\" names no export format"_qs.arg(target))) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(u"xls, xlsx, html, htm, xml, txt"_qs)) << run.Err.toStdString();
        EXPECT_EQ(run.Out.toStdString(), "");
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).join(u' ').toStdString(), before.join(u' ').toStdString());
}

// grid-export of a .bdk titles an html page after the document.
TEST(BdkTool, GridExportOfADocumentIsTitledAfterIt)
{
    QTemporaryDir dir;
    const QString document = dir.filePath(u"zakazka-2024.bdk"_qs);
    WriteFile(document, Sample(u"pump"_qs));
    // Named differently from the document, so a title made from the page's own name would be
    // noticed.
    const QString page = dir.filePath(u"stranka.html"_qs);
    const TToolRun run = RunTool({u"grid-export"_qs, document, page});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    // A real parser reads the title, so the way the page writes its tags or character references
    // does not matter. The text may arrive in pieces and is joined; a page without a title prints
    // None and fails the comparison.
    const QString title = ProgramOutput(
        u"/usr/bin/python3"_qs,
        {u"-c"_qs, u"import sys, html.parser\n"
                   "class P(html.parser.HTMLParser):\n"
                   "    t = None; inside = False\n"
                   "    def handle_starttag(self, tag, a): self.inside = tag == 'title'\n"
                   "    def handle_endtag(self, tag): self.inside = False\n"
                   "    def handle_data(self, d):\n"
                   "        if self.inside: self.t = (self.t or '') + d\n"
                   "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); print(p.t)\n"_qs,
         page});
    EXPECT_EQ(title.trimmed().toStdString(), "zakazka-2024");
}

// A grid file's columns are headed, and its numbers written, as a document's
// view heads and writes its fields, whatever the file stores: a grid file
// as an earlier build wrote it, its fields without labels and formats,
// exported to xlsx (read by openpyxl) and printed to PDF (read by pdftotext).
TEST(BdkTool, GridFileColumnsAreHeadedAsTheViewHeadsThem)
{
    QTemporaryDir dir;
    const QString gridFile = dir.filePath(u"grid.bdk"_qs);
    {
        // The block destroys both tables once the file is written, before the tool opens it.
        TDAMemDataTable grid;
        grid.setObjectName(u"GRID"_qs);
        grid.SetLogicalName(u"GRID"_qs);
        grid.Fields().Add(u"iteCode"_qs, datString, 50);
        grid.Fields().Add(u"descr"_qs, datString, 1024);
        // The fields get a name and a type only, no label and no format, so the headings and
        // decimals expected below cannot come from the file.
        for (const char *name : {"q", "unitPrice", "Price", "Weight"})
            grid.Fields().Add(QString::fromLatin1(name), datFloat);
        grid.Fields().Add(u"comment"_qs, datMemo);
        grid.Fields().Add(u"HSC_1"_qs, datString, 15);
        grid.Fields().Add(u"HSC_2"_qs, datString, 15);
        grid.Open();
        // Code and unit price of each row. With the quantity 12 the prices are 12 * 150.5 = 1806
        // and 12 * 350 = 4200; weight and comment are not set.
        const std::pair<const char *, double> rows[] = {{"1", 150.5}, {"2", 350.0}};
        for (const auto &[code, unitPrice] : rows) {
            grid.Append();
            grid.FieldByName(u"iteCode"_qs)->SetAsString(QString::fromLatin1(code));
            grid.FieldByName(u"descr"_qs)->SetAsString(u"Výkop"_qs);
            grid.FieldByName(u"q"_qs)->SetAsFloat(12);
            grid.FieldByName(u"unitPrice"_qs)->SetAsFloat(unitPrice);
            grid.FieldByName(u"Price"_qs)->SetAsFloat(12 * unitPrice);
            grid.FieldByName(u"HSC_1"_qs)->SetAsString(u"12"_qs);
            grid.FieldByName(u"HSC_2"_qs)->SetAsString(u"A"_qs);
            grid.Post();
        }
        // Gets fields but no rows, and is stored in the same file beside the grid.
        TDAMemDataTable texts;
        texts.setObjectName(u"GROUPTEXT"_qs);
        texts.SetLogicalName(u"GROUPTEXT"_qs);
        texts.Fields().Add(u"field"_qs, datString, 15);
        texts.Fields().Add(u"value"_qs, datString, 15);
        texts.Fields().Add(u"descr"_qs, datString, 1024);
        texts.Open();
        SaveDataTablesToFile(gridFile, {&grid, &texts});
    }
    // Seven headings for nine stored fields: HSC_1 and HSC_2 have values in every row but must not
    // appear as columns.
    const QStringList captions{u"Kód"_qs,  u"Popis"_qs,    u"Výměra"_qs,  u"J.cena"_qs,
                               u"Cena"_qs, u"Hmotnost"_qs, u"Komentář"_qs};

    const QString sheet = dir.filePath(u"grid.xlsx"_qs);
    TToolRun run = RunTool({u"grid-export"_qs, gridFile, sheet});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    // Python prints the sheet's first row as JSON, which writes letters outside ASCII as escapes.
    // The Czech headings thus arrive whole whatever encoding its output uses.
    const QJsonArray header =
        QJsonDocument::fromJson(ProgramOutput(u"/usr/bin/python3"_qs,
                                              {u"-c"_qs,
                                               u"import sys, json, openpyxl\n"
                                               "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                               "print(json.dumps([c.value for c in next(ws.iter_rows())]))\n"_qs,
                                               sheet})
                                    .toUtf8())
            .array();
    QStringList read;
    for (const QJsonValue &cell : header)
        read << cell.toString();
    EXPECT_EQ(read.join(u'|').toStdString(), captions.join(u'|').toStdString());

    const QString pdf = dir.filePath(u"grid.pdf"_qs);
    run = RunTool({u"grid-print"_qs, gridFile, pdf});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    // With -layout the words of one printed line stay on one line of text, and the dash sends the
    // result to standard output.
    const QStringList lines = ProgramOutput(u"pdftotext"_qs, {u"-layout"_qs, pdf, u"-"_qs}).split(u'\n');
    QStringList words;
    // Takes the first line that holds any word and passes over the rest, since words is no longer
    // empty then. Splitting at spaces works because none of the headings contains one.
    for (const QString &line : lines)
        if (words.isEmpty())
            words = line.split(u' ', Qt::SkipEmptyParts);
    EXPECT_EQ(words.join(u'|').toStdString(), captions.join(u'|').toStdString());
    // the unit price as the view writes it: two decimals
    EXPECT_TRUE(lines.join(u'\n').contains(u"150,50"_qs)) << lines.join(u'\n').toStdString();
}

// Every file the tool writes is replaced whole or not at all. On a disk that
// takes no more than a few bytes of a file (the process's file size limit),
// each command that writes ends with an error code and the reason in Czech
// on standard error; the files in its folder are as they were, byte for
// byte, and no temporary file is left.
TEST(BdkTool, FullDiskLeavesEveryFileAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&](const QString &AName) { return dir.filePath(AName); };
    const QString offer = path(u"nabídka.bdk"_qs);
    const QString settings = path(u"bdSotex.ini"_qs);
    const QString out = path(u"výstup.bdk"_qs);
    const QString set = path(u"sada"_qs);
    const QString key = path(u"klíč.pem"_qs);
    const QString png = path(u"mřížka.png"_qs);
    // All files are written by the test's own process, which has no limit. Every target below
    // already exists with old content, so a write that emptied or cut it would show.
    BdkWriteFile(offer, Sample(u"demand"_qs));
    BdkWriteFile(settings, "[bdSotex]\r\nVersion=1.0.0.1\r\n[Supplier.Info]\r\ndescr=Stavby s.r.o.\r\n");
    BdkWriteFile(out, "the old document");
    BdkWriteFile(png, "the old picture");
    BdkWriteFile(key, OsEd25519Generate().PrivateKeyPem);
    ASSERT_TRUE(QDir().mkdir(set));
    BdkWriteFile(set + u"/bdSotex"_qs, "program");
    BdkWriteFile(set + u"/bdsotex-update.manifest"_qs, "the old manifest");

    // Every file below the folder with its bytes.
    const auto files = [&] {
        // The map is keyed by the full path, so one comparison finds files that were added, lost
        // or changed. Hidden files and subfolders are included, which covers temporary files and
        // the manifest in its folder.
        QMap<QString, QByteArray> all;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            all.insert(file, ReadFile(file));
        }
        return all;
    };
    const QMap<QString, QByteArray> before = files();

    const struct {
        const char *name;
        QStringList arguments;
        // The file the message has to name, always under the path given to the command or, for the
        // signing, the manifest inside the set's folder.
        QString target;
    } commands[] = {
        {"cfg put", {u"cfg"_qs, u"put"_qs, settings, u"Supplier.Info"_qs, u"descr"_qs, u"4142"_qs, u"--string"_qs},
         settings},
        {"gen", {u"gen"_qs, u"--type"_qs, u"demand"_qs, u"--items"_qs, u"5"_qs, out}, out},
        {"copy", {u"copy"_qs, offer, out}, out},
        {"resave", {u"resave"_qs, offer, out}, out},
        {"grid --layout", {u"grid"_qs, offer, u"--layout"_qs, settings}, settings},
        {"grid --png", {u"grid"_qs, offer, u"--png"_qs, png}, png},
        {"update sign", {u"update"_qs, u"sign"_qs, u"--key"_qs, key, u"--version"_qs, u"9.0.0.1"_qs, set},
         set + u"/bdsotex-update.manifest"_qs},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        QProcess process;
        // Runs in the child between fork and exec, so the limit holds for the tool alone and the
        // test can go on writing. Only calls allowed after a fork may stand here.
        process.setChildProcessModifier([] { TFileSizeLimit::ApplyInChild(8); });
        process.start(QStringLiteral(BDKTOOL_PATH), c.arguments);
        ASSERT_TRUE(process.waitForFinished(300000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_NE(process.exitCode(), 0) << err.toStdString();
        // The path in the message must be the target's own, even if the write that failed went to
        // a temporary file.
        EXPECT_TRUE(err.contains(u"Soubor \"%1\" nelze uložit: soubor je příliš velký."_qs.arg(c.target)))
            << err.toStdString();
        // Compared after each command and not once at the end, so a failure is reported under the
        // name of the command that caused it.
        EXPECT_EQ(files(), before);
    }
}
#endif

} // namespace
