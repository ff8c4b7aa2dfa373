// Grid actions: enabling by the focused grid, toggles, record actions with
// their questions, expanding, clearing the sort, and shortcuts with one owner.

#include "GridTestUtil.h"

#include "GuiForms.h"
#include "cxGridLayoutView.h"
#include "cxGridSite.h"
#include "cxPrinting.h"
#include "jxCxActions.h"
#include "jxCxOptionActions.h"
#include "jxCxPSDrawCell.h"
#include "jxCxGridDrawCell.h"
#include "jxUtilsDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <deque>

namespace {

// The dialog routine answering from a script and recording each question.
struct TScriptedDialogs {
    // Static because the dialog hook is a plain function pointer and brings no instance along. The
    // script is therefore shared by every instance, and a test should have one alive at a time.
    static inline QStringList Messages;
    static inline std::deque<int> Answers;
    TJxMessageDlgHandler Previous;
    // Empties the script and the record, so Answers must be filled after the object is
    // constructed; answers queued before that are lost.
    TScriptedDialogs()
    {
        Messages.clear();
        Answers.clear();
        Previous = JxMessageDlgHandler;
        JxMessageDlgHandler = &Handler;
    }
    // Puts back the handler found at construction, so scripted answers end with the enclosing
    // scope.
    ~TScriptedDialogs() { JxMessageDlgHandler = Previous; }
    static int Handler(const QString &AMsg, TMsgDlgType, TMsgDlgButtons, int, int, const TJxShowDetailsProc &)
    {
        Messages << AMsg;
        // A question without a scripted answer is still recorded and gets No, so an unforeseen
        // question declines its action instead of blocking the run.
        if (Answers.empty())
            return mrNo;
        const int a = Answers.front();
        Answers.pop_front();
        return a;
    }
};

// A window with the grid actions and one or two grids.
struct TActionWindow {
    TForm Form;
    std::vector<TjxCustomCxAction *> Actions;
    TActionWindow()
    {
        Form.setObjectName(QStringLiteral("frmTest"));
        new QVBoxLayout(&Form);
        Actions = CreateGridActions(&Form);
        // A QAction reacts to its shortcut only while it is attached to a widget, so each action
        // is added to the form; the shortcut tests depend on this.
        for (TjxCustomCxAction *a : Actions)
            Form.addAction(a);
        Form.resize(900, 700);
    }
    // Wraps the view in a new grid and appends it to the form's layout, so grids stand in the
    // order of the calls. The form becomes the grid's parent; the view is passed in and stays with
    // its fixture.
    void AddGrid(TcxGridDBBandedTableView *AView)
    {
        auto *grid = new TcxGrid(&Form);
        grid->AddLevel()->SetGridView(AView);
        Form.layout()->addWidget(grid);
    }
    void Show()
    {
        Form.show();
        // Qt reports a focus widget only inside the active window, so the form is activated before
        // a test sets or reads the focus.
        QApplication::setActiveWindow(&Form);
        QApplication::processEvents();
    }
    // Finds an action by its exact object name and returns null when none matches. The tests use
    // the result without a check, so the names they pass must be real ones.
    TjxCustomCxAction *Action(const char *AName) const
    {
        for (TjxCustomCxAction *a : Actions)
            if (a->objectName() == QLatin1String(AName))
                return a;
        return nullptr;
    }
    // Moves the keyboard focus to the view's site, lets the focus events run and then recomputes
    // the actions. Call it after Show, and again after changing an option that decides enabling,
    // or the states read next are the old ones.
    void Focus(TcxGridDBBandedTableView *AView)
    {
        AView->GridSite()->setFocus();
        QApplication::processEvents();
        TjxCustomCxAction::UpdateAll();
    }
};

// Reads the Code value of each record by record index rather than by row, so the list follows the
// controller's record order and group rows don't appear in it.
QStringList Codes(TGridFixture &f)
{
    QStringList codes;
    for (int r = 0; r < f.DC()->RecordCount(); ++r)
        codes << f.DC()->GetValue(r, f.Item(QStringLiteral("Code"))).ToString();
    return codes;
}

} // namespace

TEST(GridActions, EnablingFollowsTheFocusedGrid)
{
    TGridFixture f(TreeRows());
    f.View->OptionsCustomize()->SetColumnsQuickCustomization(true);
    TActionWindow w;
    w.AddGrid(f.View);
    w.Show();
    // The exact number of actions the factory creates; adding or removing one there means changing
    // it here.
    EXPECT_EQ(w.Actions.size(), 32u);
    EXPECT_EQ(w.Action("acxExpandLevel3")->text(), QStringLiteral("na 3.úroveň"));
    EXPECT_EQ(w.Action("acxDataDelete")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // no grid focused yet: everything disabled
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // Clearing the focus is not enough to leave the actions without a grid, since they go on using
    // the last one focused. Dropping that remembered grid makes the disabled state below certain.
    KeepGridActionTarget(nullptr);
    TjxCustomCxAction::UpdateAll();
    EXPECT_FALSE(w.Action("acxShowFooter")->isEnabled());
    w.Focus(f.View);
    EXPECT_TRUE(w.Action("acxShowFooter")->isEnabled());
    // the focus gone (a dialog closed, the window activated again): the
    // actions keep acting on the grid focused last while it shows
    QApplication::focusWidget()->clearFocus();
    // This time the remembered grid is kept, unlike in the step above, which is why the footer
    // switch stays enabled.
    TjxCustomCxAction::UpdateAll();
    EXPECT_TRUE(w.Action("acxShowFooter")->isEnabled());
    w.Focus(f.View);
    EXPECT_FALSE(w.Action("acxShowFooter")->isChecked());
    EXPECT_TRUE(w.Action("acxShowHeader")->isChecked());
    // column quick customization forbids the indicator switch
    EXPECT_FALSE(w.Action("acxShowIndicator")->isEnabled());
    EXPECT_TRUE(w.Action("acxShowFilterRow")->isEnabled());
    EXPECT_FALSE(w.Action("acxDataEdit")->isVisible());
    EXPECT_FALSE(w.Action("acxExpandAll")->isEnabled()); // not grouped
    // Grouping by one column creates the group rows that expanding needs. The action notices it at
    // the next UpdateAll.
    f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(0);
    TjxCustomCxAction::UpdateAll();
    EXPECT_TRUE(w.Action("acxExpandAll")->isEnabled());
    // toggles write the view's option; grid lines write 0 when checked and 1 when not
    w.Action("acxShowFooter")->trigger();
    EXPECT_TRUE(f.View->OptionsView()->Footer());
    w.Action("acxShowGridLines")->trigger();
    EXPECT_EQ(f.View->OptionsView()->GridLines(), Cx::glNone);
    w.Action("acxShowGridLines")->trigger();
    EXPECT_EQ(f.View->OptionsView()->GridLines(), Cx::glBoth);
    w.Action("acxShowFindPanel")->trigger();
    EXPECT_TRUE(f.View->FindPanel()->Visible());
    // a closed dataset disables every action, and toggles lose their check
    f.Table->Close();
    TjxCustomCxAction::UpdateAll();
    // The footer and the find panel were switched on above, so finding these two unchecked shows
    // that losing the dataset clears the check itself, whatever the option was set to.
    for (const char *name : {"acxShowFooter", "acxDataInsert", "acxDataDelete", "acxExpandAll", "acxShowFindPanel"}) {
        EXPECT_FALSE(w.Action(name)->isEnabled()) << name;
        EXPECT_FALSE(w.Action(name)->isChecked()) << name;
    }
}

TEST(GridActions, RibbonButtonKeepsTarget)
{
    TGridFixture a(TreeRows()), b(TreeRows());
    b.View->setObjectName(QStringLiteral("grdOther"));
    TActionWindow w;
    w.AddGrid(a.View);
    w.AddGrid(b.View);
    auto *button = new QPushButton(&w.Form);
    // With this policy a click leaves the focus on the grid's site, so the action still sees the
    // second grid as its target; the last check of the test confirms it.
    button->setFocusPolicy(Qt::NoFocus);
    button->addAction(w.Action("acxShowFooter"));
    // Adding an action to a push button doesn't make a click trigger it, so the signal is
    // connected by hand.
    QObject::connect(button, &QPushButton::clicked, w.Action("acxShowFooter"), &QAction::trigger);
    w.Form.layout()->addWidget(button);
    w.Show();
    w.Focus(b.View);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(b.View->OptionsView()->Footer());
    // The first grid comes first in the layout, so an action that simply took the first grid of
    // the window would fail here.
    EXPECT_FALSE(a.View->OptionsView()->Footer());
    EXPECT_EQ(QApplication::focusWidget(), b.View->GridSite());
}

TEST(GridActions, ShortcutsHaveOneOwner)
{
    TGridFixture f(TreeRows());
    // With inserting forbidden, the grid's insert action is disabled and its shortcut takes no
    // part in key matching. The Insert key is then left to the window's own action.
    f.View->OptionsData()->SetInserting(false);
    f.View->OptionsData()->SetDeleting(false);
    TActionWindow w;
    w.AddGrid(f.View);
    // Declared after the window on purpose: locals are destroyed in reverse order, so the action
    // leaves its parent form before the form goes. The other way round, the form would delete an
    // object that lives on the stack.
    QAction own(&w.Form);
    own.setShortcut(QKeySequence(Qt::Key_Insert));
    int ownCount = 0;
    QObject::connect(&own, &QAction::triggered, [&] { ++ownCount; });
    w.Form.addAction(&own);
    w.Show();
    w.Focus(f.View);
    // A Qt message handler is a plain function, so the lambda can't capture and the flag has to be
    // static. It is reset separately because a static initializer runs once, even if the test is
    // repeated in one process.
    static bool ambiguous = false;
    ambiguous = false;
    // Qt logs a warning containing "Ambiguous" when two enabled actions claim the same key. The
    // handler swallows every message while installed, so the previous one is put back right after
    // the key press.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &AMsg) {
        if (AMsg.contains(QLatin1String("Ambiguous")))
            ambiguous = true;
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    qInstallMessageHandler(previous);
    EXPECT_EQ(ownCount, 1);
    EXPECT_FALSE(ambiguous);
    EXPECT_FALSE(w.Action("acxDataInsert")->isEnabled());
    EXPECT_FALSE(f.Table->Editing());

    // on a grid that allows inserting, with no other action on Insert, Insert inserts a row
    w.Form.removeAction(&own);
    f.View->OptionsData()->SetInserting(true);
    // Focusing again also runs UpdateAll, which enables the insert action now that the option
    // allows it; without that its shortcut would still be dead.
    w.Focus(f.View);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    EXPECT_EQ(f.Table->State(), dsInsert);
    EXPECT_TRUE(f.DC()->GetRowInfo(f.DC()->FocusedRowIndex()).IsNewRecord);
    f.Table->Cancel();
}

TEST(GridActions, DeletePrompts)
{
    // A count of 1 gives the singular without a number, while larger counts add it in brackets:
    // three marked items end in "(3)". The gender chooses the adjective's form and the item text
    // replaces the noun. With an empty item text the noun is the default one whatever the gender,
    // hence "všechna položky" in the last case.
    const struct {
        TjxDataDeleteSelectionType Selection;
        int Count;
        TPromptTextGender Gender;
        const char *Item;
        const char *Question;
    } cases[] = {
        {ddstFocused, 1, ptggFeminine, "", "Opravdu chcete odstranit vybranou položku?"},
        {ddstMarked, 3, ptggFeminine, "", "Opravdu chcete odstranit označené položky? (3)"},
        {ddstAll, 3, ptggFeminine, "", "Opravdu chcete odstranit všechny položky? (3)"},
        {ddstMarked, 1, ptggMasculineInanimate, "záznam", "Opravdu chcete odstranit označený záznam?"},
        {ddstAll, 2, ptggNeuter, "", "Opravdu chcete odstranit všechna položky? (2)"},
    };
    for (const auto &c : cases) {
        TPromptText text;
        text.SetItemTextGender(c.Gender);
        text.SetItemText(QString::fromUtf8(c.Item));
        EXPECT_EQ(TjxCustomDataDelete::GetPromptText(QString(), c.Selection, &text, c.Count),
                  QString::fromUtf8(c.Question));
    }
    // the second question of PromptConfirm
    TGridFixture f(TreeRows());
    TcxDataDelete action;
    action.SetPromptConfirm(true);
    // Czech needs different words for 2 to 4 items and for 5 or more: 3 gives "Budou odstraněny 3
    // položky" and 5 gives "Bude odstraněno 5 položek".
    for (int count : {3, 5}) {
        // Constructed anew in each pass, which clears the recorded questions, so index 1 below is
        // this pass's second question.
        TScriptedDialogs dialogs;
        // Yes to the first question is what leads to the second; No to the second must make
        // ConfirmDelete return false.
        TScriptedDialogs::Answers = {mrYes, mrNo};
        // The parentheses build a vector of count elements, each 0. The question takes its number
        // from the size of the list, so repeating one record index is enough.
        EXPECT_FALSE(action.ConfirmDelete(nullptr, f.DC(), std::vector<int>(size_t(count), 0), ddstMarked));
        ASSERT_EQ(TScriptedDialogs::Messages.size(), 2);
        EXPECT_EQ(TScriptedDialogs::Messages[1],
                  count == 3 ? QStringLiteral("Budou odstraněny 3 položky.\r\nPřejete si opravdu provést tuto akci?")
                             : QStringLiteral("Bude odstraněno 5 položek.\r\nPřejete si opravdu provést tuto akci?"));
    }
}

TEST(GridActions, DeleteMarkedHiddenByFilter)
{
    TGridFixture f(TreeRows());
    auto *drawCell = new TcxDrawCell(f.Owner);
    // Attaches the draw cell to the view; the marks toggled through the site below are counted by
    // this object, which the end of the test asks for MarksCount.
    drawCell->SetGridView(f.View);
    TActionWindow w;
    w.AddGrid(f.View);
    w.Show();
    for (const QString &code : {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b1")}) {
        const int r = f.RecordOf(code);
        f.DC()->SetFocusedRecordIndex(r);
        f.View->GridSite()->ToggleCheckCell(r, f.Col(QStringLiteral("Mark")));
    }
    f.DC()->SetItemFilterRowText(f.Col(QStringLiteral("Code")), QStringLiteral("a")); // b1 hidden
    w.Focus(f.View);
    TScriptedDialogs dialogs;
    TScriptedDialogs::Answers = {mrYes};
    w.Action("acxDataDelete")->trigger();
    ASSERT_EQ(TScriptedDialogs::Messages.size(), 1);
    // The number covers the marked record the filter hides: a1 and a2 are visible and b1 is not,
    // yet the question says 3.
    EXPECT_EQ(TScriptedDialogs::Messages[0], QStringLiteral("Opravdu chcete odstranit označené položky? (3)"));
    // Of the four records a1, a2, a3 and b1, the three marked ones are gone, including the hidden
    // one.
    EXPECT_EQ(Codes(f), QStringList({QStringLiteral("a3")}));
    EXPECT_EQ(drawCell->MarksCount(), 0);
    // Record 0 is now a3, which was not marked; its Mark value is still null, so the deletion left
    // no mark on the survivor.
    EXPECT_TRUE(f.DC()->GetValue(0, f.Item(QStringLiteral("Mark"))).IsNull());
}

TEST(GridActions, DeletionOfRowsBeingInsertedSelectedAndGroupRows)
{
    TGridFixture f(TreeRows());
    f.View->OptionsSelection()->SetMultiSelect(true);
    f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(0);
    // Expanded so that a1 has a row of its own, which the selection by row index further down
    // needs.
    f.DC()->FullExpand();
    TActionWindow w;
    w.AddGrid(f.View);
    w.Show();
    w.Focus(f.View);
    TScriptedDialogs dialogs;
    // a row still being inserted is cancelled and nothing else is deleted
    f.DC()->SetFocusedRecordIndex(f.RecordOf(QStringLiteral("a2")));
    f.DC()->Insert();
    TjxCustomCxAction::UpdateAll();
    // Yes is queued so that a refused question can't be the reason why the records survive. If no
    // question comes, the answer stays in the queue and serves the next step in the same way.
    TScriptedDialogs::Answers = {mrYes};
    w.Action("acxDataDelete")->trigger();
    EXPECT_FALSE(f.Table->Editing());
    // Still four: the new row is gone and a2, the record focused before the insert, was not
    // deleted in its place.
    EXPECT_EQ(f.Table->RecordCount(), 4);
    // a focused group row alone deletes nothing
    const int groupB = f.DC()->TopLevelGroups().back();
    f.DC()->SetFocusedRowIndex(f.DC()->RowIndexOfGroup(groupB));
    // Leaves the group row focused but no row selected, which is the state this step is about.
    f.DC()->ClearSelection();
    TjxCustomCxAction::UpdateAll();
    w.Action("acxDataDelete")->trigger();
    EXPECT_EQ(f.Table->RecordCount(), 4);
    // two selected rows, one a group row: the group's records and the other row
    f.DC()->ChangeRowSelection(f.DC()->RowIndexOfGroup(groupB), true);
    f.DC()->ChangeRowSelection(f.DC()->RowIndexOfRecord(f.RecordOf(QStringLiteral("a1"))), true);
    // Drops anything recorded by the two deletions above, so the count below concerns this
    // deletion alone. Assigning Answers likewise discards what was left over.
    TScriptedDialogs::Messages.clear();
    TScriptedDialogs::Answers = {mrYes};
    w.Action("acxDataDelete")->trigger();
    ASSERT_EQ(TScriptedDialogs::Messages.size(), 1);
    // The question counts selected rows, not records: the group row counts as one, whatever number
    // of records it stands for.
    EXPECT_EQ(TScriptedDialogs::Messages[0], QStringLiteral("Opravdu chcete odstranit vybrané položky? (2)"));
    EXPECT_EQ(Codes(f), QStringList({QStringLiteral("a2"), QStringLiteral("a3")}));
}

TEST(GridActions, ExpandLevelAndClearSort)
{
    std::vector<TGridRow> rows;
    // Incremented by the first initializer of each row. A braced list is evaluated left to right,
    // so the later uses in the same row see the new value: the first row is 1, "r1", "D1" and the
    // eighth is 8, "r8", "D8".
    int n = 0;
    for (const char *a : {"A", "B"})
        for (const char *b : {"x", "y"})
            for (const char *c : {"1", "2"})
                rows.push_back({++n, QStringLiteral("r%1").arg(n), QStringLiteral("D%1").arg(n), 1.0, 1.0, {},
                                QString::fromLatin1(a), QString::fromLatin1(b), QString::fromLatin1(c)});
    TGridFixture f(rows);
    {
        // Holds the controller's updates back while three groupings and a sort are set. The inner
        // block ends the guard before the window is built.
        TcxDataControllerUpdateGuard update(f.DC());
        f.Col(QStringLiteral("HSC_1"))->SetGroupIndex(0);
        f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(1);
        f.Col(QStringLiteral("QBill"))->SetGroupIndex(2);
        // A sort on a column that is not grouped, so clearing has something to remove besides the
        // grouping columns.
        f.Col(QStringLiteral("Descr"))->SetSortOrder(Cx::soDescending);
    }
    TActionWindow w;
    w.AddGrid(f.View);
    w.Show();
    w.Focus(f.View);
    w.Action("acxExpandLevel2")->trigger();
    // Levels count from 0, so expanding to level 2 opens the groups of levels 0 and 1 and leaves
    // those of level 2, the innermost here, closed.
    for (int g = 0; g < f.DC()->GroupCount(); ++g)
        EXPECT_EQ(f.DC()->Group(g).Expanded, f.DC()->Group(g).Level < 2);
    TScriptedDialogs dialogs;
    TScriptedDialogs::Answers = {mrNo};
    w.Action("acxClearColumnSort")->trigger();
    // value(0) yields an empty string when no question was asked, so the check fails in the
    // ordinary way instead of reading past the end of the list.
    EXPECT_EQ(TScriptedDialogs::Messages.value(0), QStringLiteral("Opravdu zrušit třídění všech sloupců?"));
    EXPECT_EQ(f.Col(QStringLiteral("Descr"))->SortOrder(), Cx::soDescending);
    // The first answer was taken from the queue by the first trigger, so the second one needs its
    // own.
    TScriptedDialogs::Answers = {mrYes};
    w.Action("acxClearColumnSort")->trigger();
    // Goes through the grouping columns as well as Descr: after Yes, no column keeps a sort order.
    for (int i = 0; i < f.View->ColumnCount(); ++i)
        EXPECT_EQ(f.View->Columns(i)->SortOrder(), Cx::soNone);
}

TEST(GridActions, PrintActionsNeedAPrinterNotOpenData)
{
    RegisterJxPSReportLinks();
    TGridFixture f(TreeRows());
    TForm form;
    new QVBoxLayout(&form);
    TdxComponentPrinter printer;
    // The shared test window creates its actions without a printer, so this test builds its own
    // form and passes one.
    const std::vector<TjxCustomCxAction *> actions = CreateGridActions(&form, nullptr, &printer);
    auto action = [&](const char *AName) {
        for (TjxCustomCxAction *a : actions)
            if (a->objectName() == QLatin1String(AName))
                return a;
        // Every return of a lambda with a deduced type must have the same type; a bare nullptr
        // would not match the pointer returned in the loop.
        return static_cast<TjxCustomCxAction *>(nullptr);
    };
    auto *grid = new TcxGrid(&form);
    grid->AddLevel()->SetGridView(f.View);
    form.layout()->addWidget(grid);
    form.show();
    QApplication::setActiveWindow(&form);
    f.View->GridSite()->setFocus();
    QApplication::processEvents();
    TjxCustomCxAction::UpdateAll();
    EXPECT_TRUE(action("acxPrint")->isEnabled());
    f.Table->Close();
    TjxCustomCxAction::UpdateAll();
    for (const char *name : {"acxPrint", "acxPrintPreview", "acxPrintToPDF"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    // Export, unlike printing, does need open data: the same closed table that leaves the print
    // actions enabled disables it.
    EXPECT_FALSE(action("acxExport")->isEnabled());
    // Takes the printer from this one action; the grid is still the target, so the missing printer
    // is what disables it.
    static_cast<TjxCustomCxPrintAction *>(action("acxPrint"))->SetComponentPrinter(nullptr);
    TjxCustomCxAction::UpdateAll();
    EXPECT_FALSE(action("acxPrint")->isEnabled());
    QApplication::focusWidget()->clearFocus();
    KeepGridActionTarget(nullptr);
    TjxCustomCxAction::UpdateAll();
    // The preview action was not stripped of its printer, so here it is the missing grid that
    // disables it.
    EXPECT_FALSE(action("acxPrintPreview")->isEnabled());
}

namespace {

// Everything the view stores of itself, as "Property" and, for its parts
// (the option groups, the filter row, the find panel, the preview...),
// "Part.Property": each readable value property, enumerations as numbers.
QMap<QString, QVariant> ViewState(const QObject *AView)
{
    QMap<QString, QVariant> state;
    auto addValues = [&state](const QObject *AObject, const QString &APrefix) {
        const QMetaObject *meta = AObject->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            // Pointers to objects are left out because they would compare by address and say
            // nothing of the object's contents.
            if (!p.isReadable() || (p.metaType().flags() & QMetaType::PointerToQObject))
                continue;
            const QVariant v = p.read(AObject);
            // The prefix keeps equal names apart: both the filter row and the find panel have a
            // Visible, stored as "FilterRow.Visible" and "FindPanel.Visible".
            state.insert(APrefix + QString::fromLatin1(p.name()), p.isEnumType() ? QVariant(v.toInt()) : v);
        }
    };
    addValues(AView, QString());
    const QMetaObject *meta = AView->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // Follows just the object properties declared constant, which are the view's fixed parts;
        // other object references are passed over. The walk goes one level deep, and a null part
        // is skipped.
        if (p.isConstant() && (p.metaType().flags() & QMetaType::PointerToQObject))
            if (const QObject *part = p.read(AView).value<QObject *>())
                addValues(part, QString::fromLatin1(p.name()) + u'.');
    }
    return state;
}

// The entries in which two states differ.
QStringList Changed(const QMap<QString, QVariant> &ABefore, const QMap<QString, QVariant> &AAfter)
{
    // Driven by the keys of the later state, so both states should come from the same view. The
    // result follows the map's key order and holds full names such as "OptionsView.Footer".
    QStringList changed;
    for (auto it = AAfter.cbegin(); it != AAfter.cend(); ++it)
        if (!ABefore.contains(it.key()) || !(ABefore.value(it.key()) == it.value()))
            changed << it.key();
    return changed;
}

// A layout view over the fixture's table, in a grid of its own.
struct TLayoutGrid {
    TcxGridDBLayoutView *View;
    TcxGridDBLayoutViewItem *Item;
    TcxGrid *Grid;
    // The view gets the fixture's owner and the grid goes into the window's form, below the grids
    // already added. Both views share one data source, so construct it before the window is shown,
    // as the test does.
    TLayoutGrid(TGridFixture &f, TActionWindow &w)
    {
        View = new TcxGridDBLayoutView(f.Owner);
        View->setObjectName(QStringLiteral("layItem"));
        Item = View->CreateItem(View->AddGroup(QStringLiteral("Základní údaje")), QStringLiteral("Code"));
        View->SetDataSource(f.Source);
        Grid = new TcxGrid(&w.Form);
        Grid->AddLevel()->SetGridView(View);
        w.Form.layout()->addWidget(Grid);
    }
    void Focus()
    {
        // the item's editor inside the site has the focus
        View->ItemEditor(Item)->setFocus();
        QApplication::processEvents();
        TjxCustomCxAction::UpdateAll();
    }
};

} // namespace

TEST(GridActions, EachOptionSwitchTogglesItsOwnOption)
{
    // Every option switch the window gets acts on the option it is named
    // after ("acxShowFooter": the footer, "acxSetColumnFiltering": column
    // filtering, "acxShowFilterRow": the filter row's visibility) and on
    // nothing else of the view; a second trigger puts the view back.
    TGridFixture f(TreeRows());
    TActionWindow w;
    w.AddGrid(f.View);
    w.Show();
    w.Focus(f.View);
    QStringList switched;
    for (TjxCustomCxAction *action : w.Actions) {
        // Disabled switches are skipped here without a word; the count after the loop is what
        // reveals one that should have been enabled.
        if (!qobject_cast<TjxCxOptionsAction *>(action) || !action->isEnabled())
            continue;
        const QString name = action->objectName();
        SCOPED_TRACE(name.toStdString());
        QString option = name;
        // Removes the prefix to get the option's name: "acxShowFilterRow" becomes "FilterRow" and
        // is accepted as "FilterRow.Visible", while "acxSetColumnFiltering" becomes
        // "ColumnFiltering" and is accepted as "OptionsCustomize.ColumnFiltering".
        option.remove(QRegularExpression(QStringLiteral("^acx(Show|Set)")));
        const QStringList itsOwn = {QStringLiteral("OptionsView.") + option,
                                    QStringLiteral("OptionsCustomize.") + option, option + QStringLiteral(".Visible")};
        EXPECT_TRUE(action->isCheckable());
        const QMap<QString, QVariant> before = ViewState(f.View);
        // Two states taken with nothing in between must be equal. A value type that doesn't
        // compare equal to itself would otherwise show up as a change made by the switch.
        ASSERT_EQ(Changed(before, ViewState(f.View)), QStringList()); // every value compares
        const bool wasChecked = action->isChecked();
        action->trigger();
        TjxCustomCxAction::UpdateAll();
        const QStringList changed = Changed(before, ViewState(f.View));
        // An assertion, not an expectation, because the lines below read changed[0]. It also fails
        // for a switch that changes a second property along the way.
        ASSERT_EQ(changed.size(), 1) << changed.join(u' ').toStdString();
        EXPECT_TRUE(itsOwn.contains(changed[0])) << changed[0].toStdString();
        // the check follows the option: a switched-on flag is checked
        const QVariant now = ViewState(f.View).value(changed[0]);
        EXPECT_NE(action->isChecked(), wasChecked);
        // Options that aren't booleans, such as the grid lines enumeration, can't be compared with
        // the check directly; for them it is enough that the check flipped.
        if (now.metaType().id() == QMetaType::Bool) {
            EXPECT_EQ(action->isChecked(), now.toBool());
        }
        // Restores the option, so the next switch in the loop starts from the same view state.
        action->trigger();
        TjxCustomCxAction::UpdateAll();
        EXPECT_EQ(Changed(before, ViewState(f.View)), QStringList());
        EXPECT_EQ(action->isChecked(), wasChecked);
        switched << name;
    }
    // the table view's switches, all of them enabled on it
    EXPECT_EQ(switched.size(), 13) << switched.join(u' ').toStdString();
    // the layout view's switch has nothing to switch on a table view
    EXPECT_FALSE(w.Action("acxLayoutViewShowRecordCaption")->isEnabled());
    EXPECT_FALSE(w.Action("acxLayoutViewShowRecordCaption")->isChecked());
}

TEST(GridActions, EnablingByWhatTheFocusedControlIs)
{
    TGridFixture f(TreeRows());
    TActionWindow w;
    w.AddGrid(f.View);
    // A second grid in the same window, showing the same table through a different kind of view;
    // what differs between the two halves of the test is the focused view.
    TLayoutGrid layout(f, w);
    auto *edit = new QLineEdit(&w.Form);
    w.Form.layout()->addWidget(edit);
    w.Show();

    // the banded table view: the table switches and commands, not the layout view's
    const QStringList onTable = {QStringLiteral("acxDataInsert"), QStringLiteral("acxDataDelete"),
                                 QStringLiteral("acxDataDeleteAll"), QStringLiteral("acxShowFooter"),
                                 QStringLiteral("acxSetColumnFiltering"), QStringLiteral("acxClearColumnSort"),
                                 QStringLiteral("acxExport")};
    const QStringList onLayout = {QStringLiteral("acxSetColumnFiltering"), QStringLiteral("acxSetCellAutoHeight"),
                                  QStringLiteral("acxLayoutViewShowRecordCaption")};
    // The window creates its actions without a printer, so acxPrint belongs here too. The loop
    // over the layout view below expects these names disabled as well, because they are not in its
    // list.
    const QStringList never = {QStringLiteral("acxDataEdit"), QStringLiteral("acxCollapseDetails"),
                               QStringLiteral("acxExpandDetails"), QStringLiteral("acxPrint")};
    w.Focus(f.View);
    for (const QString &name : onTable)
        EXPECT_TRUE(w.Action(name.toLatin1().constData())->isEnabled()) << name.toStdString();
    for (const QString &name : never)
        EXPECT_FALSE(w.Action(name.toLatin1().constData())->isEnabled()) << name.toStdString();
    EXPECT_FALSE(w.Action("acxLayoutViewShowRecordCaption")->isEnabled());

    // the layout view: its own switches; the table's switches and commands are off
    layout.Focus();
    // Checks every action in both directions: the three listed must be enabled and all others
    // disabled. Insert and delete are among the disabled ones until the options are switched on
    // further down.
    for (TjxCustomCxAction *a : w.Actions) {
        const bool expected = onLayout.contains(a->objectName());
        EXPECT_EQ(a->isEnabled(), expected) << a->objectName().toStdString();
    }
    // automatic row height applies there but has no option of its own: it stays unchecked
    EXPECT_FALSE(w.Action("acxSetCellAutoHeight")->isChecked());
    w.Action("acxLayoutViewShowRecordCaption")->trigger();
    EXPECT_TRUE(layout.View->OptionsView()->RecordCaptionVisible());
    // Remembered because one action serves both kinds of view: on the layout view it must change
    // ItemFiltering and leave the table view's ColumnFiltering as it was.
    const bool tableFiltering = f.View->OptionsCustomize()->ColumnFiltering();
    w.Action("acxSetColumnFiltering")->trigger();
    EXPECT_TRUE(layout.View->OptionsCustomize()->ItemFiltering());
    EXPECT_EQ(f.View->OptionsCustomize()->ColumnFiltering(), tableFiltering);
    TjxCustomCxAction::UpdateAll();
    EXPECT_TRUE(w.Action("acxLayoutViewShowRecordCaption")->isChecked());
    EXPECT_TRUE(w.Action("acxSetColumnFiltering")->isChecked());
    // the layout view inserts and deletes when its options allow it
    layout.View->OptionsData()->SetInserting(true);
    layout.View->OptionsData()->SetDeleting(true);
    TjxCustomCxAction::UpdateAll();
    EXPECT_TRUE(w.Action("acxDataInsert")->isEnabled());
    EXPECT_TRUE(w.Action("acxDataDelete")->isEnabled());

    // a control outside any grid, with no grid kept: nothing is enabled
    KeepGridActionTarget(nullptr);
    edit->setFocus();
    QApplication::processEvents();
    TjxCustomCxAction::UpdateAll();
    // The record caption and filtering switches were checked a moment ago, so this also shows that
    // a switch without a target loses its check.
    for (TjxCustomCxAction *a : w.Actions) {
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
    }
}
