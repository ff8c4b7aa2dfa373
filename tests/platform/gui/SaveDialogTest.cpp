// The save dialog: Qt's non-native file dialog set up from the filter, or
// the hook answering in its place.

#include "GuiDialogs.h"
#include "ModalTestUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Captions and patterns alternate between the bars, and a semicolon separates patterns of one
// item. TSaveDialog counts the five items from 1, so 2 is *.xlsx and 4 is *.xml.
const QString kExportFilter =
    QStringLiteral("MS Excel|*.xls|MS Excel ISO|*.xlsx|Webová stránka|*.html;*.htm|Xml|*.xml|Textový soubor|*.txt");

// Chooses the filter as a user does in the dialog's filter box.
void ChooseFilter(QFileDialog *ADialog, int AIndex)
{
    // The box is recognised by its contents, because the dialog may hold other combo boxes. AIndex
    // counts from 0, unlike TSaveDialog's filter index.
    for (QComboBox *box : ADialog->findChildren<QComboBox *>()) {
        if (box->count() != ADialog->nameFilters().size() || box->itemText(0) != ADialog->nameFilters().first())
            continue;
        box->setCurrentIndex(AIndex);
        // Qt emits these signals only for a choice made by the user, not for setCurrentIndex, so
        // they are sent by hand to make the dialog react.
        emit box->activated(AIndex);
        emit box->textActivated(box->itemText(AIndex));
        return;
    }
    ADD_FAILURE() << "no filter box";
}

struct THookAnswer {
    bool Accept = true;
    QString FileName;
    int FilterIndex = 0;
    // What the hook saw.
    QString Filter, FileNameBefore;
    int FilterIndexBefore = 0;
};
// AnswerHook is a plain function without captures, so the test passes its answer in and reads what
// the hook saw through this global.
THookAnswer GHookAnswer;

// The name and index are both input and output: the old values are recorded before the answer
// overwrites them, even when the answer is a refusal.
bool AnswerHook(const TSaveDialog &ADialog, QString &AFileName, int &AFilterIndex)
{
    GHookAnswer.Filter = ADialog.Filter();
    GHookAnswer.FileNameBefore = AFileName;
    GHookAnswer.FilterIndexBefore = AFilterIndex;
    AFileName = GHookAnswer.FileName;
    AFilterIndex = GHookAnswer.FilterIndex;
    return GHookAnswer.Accept;
}

} // namespace

TEST(SaveDialog, FilterGivesItemsAndSuffixes)
{
    TSaveDialog dialog;
    dialog.SetFilter(kExportFilter);
    dialog.SetDefaultExt(QStringLiteral("txt"));
    const QList<TSaveDialog::TFilterItem> items = dialog.FilterItems();
    // An ASSERT, because items[2] is read next.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[2].Caption, QStringLiteral("Webová stránka"));
    EXPECT_EQ(items[2].Patterns, (QStringList{QStringLiteral("*.html"), QStringLiteral("*.htm")}));
    // The first pattern of an item gives its suffix, so "*.html;*.htm" yields html.
    const char *suffixes[] = {"xls", "xlsx", "html", "xml", "txt"};
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(dialog.FilterSuffix(i), QString::fromLatin1(suffixes[i - 1])) << i;
    // An index outside the list falls back to the default extension, and so does *.* below, which
    // names no suffix.
    EXPECT_EQ(dialog.FilterSuffix(9), QStringLiteral("txt"));
    dialog.SetFilter(QStringLiteral("Vše|*.*"));
    EXPECT_EQ(dialog.FilterSuffix(1), QStringLiteral("txt"));
}

TEST(SaveDialog, HookAnswersInsteadOfTheDialog)
{
    // The hook is shared by all dialogs, so the previous one is put back at the end; the tests
    // below need the real dialog.
    const TSaveDialog::TExecuteHook previous = TSaveDialog::SetExecuteHook(&AnswerHook);
    TSaveDialog dialog;
    dialog.SetFilter(kExportFilter);
    dialog.SetFileName(QStringLiteral("/t/staré.xls"));
    dialog.SetFilterIndex(1);

    // Clears what an earlier use of the global may have left.
    GHookAnswer = {};
    // Filter 2 stands for xlsx, yet the name ends in .txt: a suffix added to the hook's answer
    // would show.
    GHookAnswer.FileName = QStringLiteral("/t/r.txt");
    GHookAnswer.FilterIndex = 2;
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(GHookAnswer.Filter, kExportFilter);
    EXPECT_EQ(GHookAnswer.FileNameBefore, QStringLiteral("/t/staré.xls"));
    EXPECT_EQ(GHookAnswer.FilterIndexBefore, 1);
    EXPECT_EQ(dialog.FileName(), QStringLiteral("/t/r.txt")); // taken as it is
    EXPECT_EQ(dialog.FilterIndex(), 2);

    // The refused answer carries a different name and index, so taking them over by mistake would
    // be noticed.
    GHookAnswer.Accept = false;
    GHookAnswer.FileName = QStringLiteral("/t/jiné.xml");
    GHookAnswer.FilterIndex = 4;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), QStringLiteral("/t/r.txt"));
    EXPECT_EQ(dialog.FilterIndex(), 2);

    EXPECT_EQ(TSaveDialog::SetExecuteHook(previous), &AnswerHook);
}

TEST(SaveDialog, ShowsQtDialogWhoseSuffixFollowsTheFilter)
{
    // With a hook left in place no dialog would show and the watch would never fire.
    ASSERT_EQ(TSaveDialog::ExecuteHook(), nullptr);
    QTemporaryDir dir;
    TSaveDialog dialog;
    dialog.SetTitle(QStringLiteral("Zadejte jméno výstupního souboru"));
    dialog.SetFilter(kExportFilter);
    dialog.SetDefaultExt(QStringLiteral("txt"));
    dialog.SetFilterIndex(2);
    dialog.SetFileName(dir.filePath(QStringLiteral("sestava")));

    bool inspected = false;
    // The watch is started before Execute, which blocks until the dialog closes; the timer fires
    // inside the dialog's event loop. The captured locals outlive it for that reason.
    WhenModalShows<QFileDialog>([&](QFileDialog *ADialog) {
        inspected = true;
        EXPECT_TRUE(ADialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(ADialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(ADialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(ADialog->windowTitle(), QStringLiteral("Zadejte jméno výstupního souboru"));
        const QStringList filters = ADialog->nameFilters();
        EXPECT_EQ(filters.size(), 5);
        EXPECT_EQ(filters.value(2), QStringLiteral("Webová stránka (*.html *.htm)"));
        // Index 2 counted from 1 is entry 1 of Qt's list.
        EXPECT_EQ(ADialog->selectedNameFilter(), filters.value(1));
        EXPECT_EQ(ADialog->defaultSuffix(), QStringLiteral("xlsx"));
        ChooseFilter(ADialog, 2);
        EXPECT_EQ(ADialog->defaultSuffix(), QStringLiteral("html"));
        // The name has no suffix and is set after the filter change, so the .html in the result
        // can only come from the new filter.
        ADialog->selectFile(dir.filePath(QStringLiteral("sestava")));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(ADialog)->accept();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_TRUE(inspected);
    EXPECT_EQ(dialog.FileName(), dir.filePath(QStringLiteral("sestava.html")));
    // Entry 2 of Qt's list comes back as 3.
    EXPECT_EQ(dialog.FilterIndex(), 3);
}

TEST(SaveDialog, CancelledDialogChangesNothing)
{
    TSaveDialog dialog;
    dialog.SetFilter(kExportFilter);
    dialog.SetFilterIndex(4);
    dialog.SetOptions(TSaveDialog::ofOverwritePrompt);
    dialog.SetFileName(QStringLiteral("/tmp/r.xml"));
    bool prompts = false;
    WhenModalShows<QFileDialog>([&](QFileDialog *ADialog) {
        prompts = !ADialog->testOption(QFileDialog::DontConfirmOverwrite);
        // Moves the filter away from item 4 before cancelling, so that an index written back on
        // reject would show as 1.
        ChooseFilter(ADialog, 0);
        ADialog->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(prompts);
    EXPECT_EQ(dialog.FileName(), QStringLiteral("/tmp/r.xml"));
    EXPECT_EQ(dialog.FilterIndex(), 4);
}
