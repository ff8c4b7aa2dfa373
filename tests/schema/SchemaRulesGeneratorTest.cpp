// The generator of the table-rules classes, run on small catalogues: faults
// fail the run with "<file>:<line>: <what>" and leave no output behind.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the generator as a child process on three small catalogue files and checks its exit code,
// what it writes to standard error and the files it leaves. TCatalogues holds valid text for the
// three files; a test alters a copy of it, Generate writes the copy into a temporary folder and
// starts the program there, and Outputs lists the out folder afterwards. WorkDir has to be called
// first, since it makes the folder and its out subfolder. Runs in one folder share that subfolder,
// so a run finds there what the run before it left.
struct TCatalogues {
    QString Reference = QStringLiteral(
        "#table\tletters\tmembers\trules_id\tinterface_guid\n"
        "A_ONE\tIMB\tNOTE@1,DATA@2\t{00000000-0000-0000-0000-000000000001}\t{00000000-0000-0000-0000-000000000002}\n"
        "B_TWO\tSD\t-\t{00000000-0000-0000-0000-000000000003}\t{00000000-0000-0000-0000-000000000004}\n");
    QString Project = QStringLiteral(
        "PRO_X\tIS\t-\t{00000000-0000-0000-0000-000000000005}\t{00000000-0000-0000-0000-000000000006}\n");
    // A_ONE stands in both modules, as the namesakes do.
    QString Config = QStringLiteral(
        "A_ONE\tI\t-\t{00000000-0000-0000-0000-000000000007}\t{00000000-0000-0000-0000-000000000008}\n"
        "C_TWO\tWF\t-\t{00000000-0000-0000-0000-000000000009}\t{00000000-0000-0000-0000-00000000000A}\n");
};

struct TRun {
    // Stays -1 when the program did not start, ran too long or crashed, which matches neither the
    // 0 nor the 1 that the tests expect.
    int ExitCode = -1;
    QString Errors;
};

// A fresh temporary folder for the running test; it goes when the next test
// asks for one, or at the end.
QString WorkDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    // The new folder is made before the old one is deleted. A path returned by an earlier call is
    // dead from here on.
    dir = std::make_unique<QTemporaryDir>();
    // An ASSERT_ macro would not compile here, because it returns without a value.
    EXPECT_TRUE(dir->isValid());
    QDir().mkpath(dir->path() + "/out");
    return dir->path();
}

// Returns void because ASSERT_TRUE needs it. A failed open is recorded and ends this function
// only; the caller goes on.
void WriteFile(const QString &path, const QString &text)
{
    QFile f(path);
    // Without the Text flag a "\n" is written as it is on every platform. The file is closed when
    // f goes out of scope, so the text is complete before the program starts.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// All three catalogues are written anew on each call, so an alteration made for one run cannot
// carry over into the next.
TRun Generate(const QString &dir, const TCatalogues &cats)
{
    WriteFile(dir + "/reference_tables.tsv", cats.Reference);
    WriteFile(dir + "/project_tables.tsv", cats.Project);
    WriteFile(dir + "/config_tables.tsv", cats.Config);
    QProcess p;
    // TABLERULES_GEN has to be a string literal set by the build. The two parts asked for are why
    // the expected outputs come in pairs, such as Reference1 and Reference2.
    p.start(QStringLiteral(TABLERULES_GEN),
            {"--out", dir + "/out", "--reference", dir + "/reference_tables.tsv", "--project",
             dir + "/project_tables.tsv", "--config", dir + "/config_tables.tsv", "--parts", "2"});
    TRun run;
    // Waits up to five minutes. An exit code means something only after a normal exit, so in the
    // other cases the run keeps its -1.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = p.exitCode();
    run.Errors = QString::fromUtf8(p.readAllStandardError());
    return run;
}

QStringList Outputs(const QString &dir)
{
    // Sorted by name, so that the result can be compared with a list written out in the test.
    return QDir(dir + "/out").entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(SchemaRulesGenerator, FaultsFailTheRunWithFileAndLine)
{
    enum TWhich { Reference, Project, Config };
    // Names must rise through the reference and project catalogues taken together, so AB in the
    // project fails against B_TWO, the last reference table. The config catalogue starts its order
    // afresh, but IDs are compared across all the catalogues and also within one row.
    const struct {
        TWhich File;
        // From has to occur in the chosen catalogue; its first occurrence is replaced by To.
        QString From, To;
        // Matched as a part of the error text, so an entry may stop before the place that the
        // message goes on to name.
        QString Expected; // after "<file>:"
    } cases[] = {
        {Reference, "IMB", "IXB", "2: type letter 'X' at position 1 is not one of ISDFWMB"},
        {Reference, "SD\t", "\t", "3: no type letters"},
        {Reference, "NOTE@1,DATA@2", "NOTE@2,DATA@1", "2: members must stand at the M and B positions in order (1,2)"},
        {Reference, "NOTE@1,DATA@2", "NOTE@1", "2: members must stand at the M and B positions in order (1,2)"},
        {Reference, "SD\t-", "SD\tNOTE@1", "3: members must stand at the M and B positions in order (none)"},
        {Reference, "NOTE@1,DATA@2", "NOTE1,DATA@2", "2: member \"NOTE1\" is not NAME@position"},
        {Reference, "NOTE@1,", "NO__TE@1,", "2: member \"NO__TE@1\" is not NAME@position"},
        {Reference, "NOTE@1,DATA@2", "NOTE@1,NOTE@2", "2: field name NOTE is not unique in the row"},
        {Reference, "NOTE@1,DATA@2", "Field0@1,DATA@2", "2: field name Field0 is not unique in the row"},
        {Reference, "\t-\t", "\t", "3: expected 5 tab-separated columns, found 4"},
        {Reference, "B_TWO", "\nB_TWO", "3: empty line"},
        {Config, "00000000000A}", "00000000000a}",
         "2: interface GUID \"{00000000-0000-0000-0000-00000000000a}\" is not a GUID {8-4-4-4-12} in upper-case hex"},
        {Project, "{00000000-0000-0000-0000-000000000005}", "{00000000-0000-0000-0000-0000-00000005}",
         "1: rules ID \"{00000000-0000-0000-0000-0000-00000005}\" is not a GUID {8-4-4-4-12} in upper-case hex"},
        {Project, "PRO_X", "PRO-X", "1: table name \"PRO-X\" is not an identifier"},
        {Project, "PRO_X", "B_TWO", "1: table B_TWO repeats the table of "},
        {Project, "PRO_X", "AB", "1: table AB is out of order: it must follow B_TWO"},
        {Config, "C_TWO", "A_NIL", "2: table A_NIL is out of order: it must follow A_ONE"},
        {Config, "000000000007}", "000000000001}", "1: ID {00000000-0000-0000-0000-000000000001} is already used at "},
        {Reference, "000000000004}", "000000000003}", "3: ID {00000000-0000-0000-0000-000000000003} is already used at "},
    };
    const QString dir = WorkDir();
    // In the order of TWhich, whose values are the indexes: Config is 2 and gives
    // config_tables.tsv.
    const QString names[] = {"reference_tables.tsv", "project_tables.tsv", "config_tables.tsv"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Expected.toStdString());
        TCatalogues cats;
        QString &text = c.File == Reference ? cats.Reference : c.File == Project ? cats.Project : cats.Config;
        // Without this check a From that no longer occurs would give the index -1 and leave the
        // case without its fault.
        ASSERT_TRUE(text.contains(c.From));
        text.replace(text.indexOf(c.From), c.From.size(), c.To);
        const TRun run = Generate(dir, cats);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Errors.contains(dir + "/" + names[c.File] + ":" + c.Expected)) << run.Errors.toStdString();
        EXPECT_EQ(Outputs(dir), QStringList());
    }
}

TEST(SchemaRulesGenerator, UnchangedOutputIsLeftAloneAndAFailedRunLeavesNothing)
{
    const QString dir = WorkDir();
    const TRun good = Generate(dir, TCatalogues());
    ASSERT_EQ(good.ExitCode, 0) << good.Errors.toStdString();
    const QStringList outputs = Outputs(dir);
    // The reference and project parts share one header and one registration file; the config
    // tables have their own.
    EXPECT_EQ(outputs, (QStringList{
                           "asBildora.SchemaClient_Data.Project1.cpp",
                           "asBildora.SchemaClient_Data.Project2.cpp",
                           "asBildora.SchemaClient_Data.Reference1.cpp",
                           "asBildora.SchemaClient_Data.Reference2.cpp",
                           "asBildora.SchemaClient_Data.Registration.cpp",
                           "asBildora.SchemaClient_Data.h",
                           "asCommon.SchemaClient_Config.Registration.cpp",
                           "asCommon.SchemaClient_Config.Tables1.cpp",
                           "asCommon.SchemaClient_Config.Tables2.cpp",
                           "asCommon.SchemaClient_Config.h",
                       }));

    // Age every output; a second run with the same catalogues rewrites none.
    const QDateTime oldTime = QDateTime::fromSecsSinceEpoch(1000000000);
    for (const QString &name : outputs) {
        QFile f(dir + "/out/" + name);
        // ReadWrite keeps the contents, while WriteOnly alone would truncate the file and the
        // second run would then have a reason to rewrite it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(oldTime, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(Generate(dir, TCatalogues()).ExitCode, 0);
    for (const QString &name : outputs)
        EXPECT_EQ(QFileInfo(dir + "/out/" + name).lastModified().toSecsSinceEpoch(), oldTime.toSecsSinceEpoch()) << name.toStdString();

    // A changed catalogue rewrites what changes.
    TCatalogues changed;
    // Changes the second field letter of C_TWO, the only place in this catalogue where "WF"
    // occurs.
    changed.Config.replace("WF", "WS");
    ASSERT_EQ(Generate(dir, changed).ExitCode, 0);
    EXPECT_NE(QFileInfo(dir + "/out/asCommon.SchemaClient_Config.h").lastModified().toSecsSinceEpoch(), oldTime.toSecsSinceEpoch());
    // The data header still has its old time, so the rewrite is decided file by file.
    EXPECT_EQ(QFileInfo(dir + "/out/asBildora.SchemaClient_Data.h").lastModified().toSecsSinceEpoch(), oldTime.toSecsSinceEpoch());

    // A failed run removes the earlier outputs, so none can pass for current.
    TCatalogues bad;
    // Q is not among the letters ISDFWMB, so the run fails on the project catalogue.
    bad.Project.replace("IS", "IQ");
    EXPECT_EQ(Generate(dir, bad).ExitCode, 1);
    // The ten outputs of the earlier runs were still in the folder, so an empty list means that
    // they were removed, not just that nothing was written.
    EXPECT_EQ(Outputs(dir), QStringList());
}
