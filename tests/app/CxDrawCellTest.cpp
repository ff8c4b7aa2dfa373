// Record marking, group states, check-box hits and the group-row layout.

#include "GridTestUtil.h"

#include "GuiForms.h"
#include "cxGridSite.h"
#include "jxCxGridDrawCell.h"
#include "jxCxUtils.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

// Drives a TcxDrawCell on a real grid view and checks how record marks, group states and the
// painted group row agree. TMarkFixture groups the rows by HSC_1 and HSC_2, attaches the DrawCell
// and shows the grid; the tests then mark through cell toggles, mouse clicks or the DrawCell's own
// calls. Results are read back as record codes and as states of groups named by key texts such as
// 0:T@1:A. Those names stay usable when a delete or a regroup changes the indexes, so the helpers
// look indexes up again on each call.
static_assert(GridTestMarkColumnTag == TcxDrawCell::MarkColumnTag, "the fixtures' mark column is the frames'");

namespace {

// T holds A {a1, a2, a3} and B {b1}, on a site, with a DrawCell.
struct TMarkFixture : TGridFixture {
    TcxDrawCell *DrawCell;
    TcxGridSite *Site;

    explicit TMarkFixture(const std::vector<TGridRow> &ARows = TreeRows()) : TGridFixture(ARows)
    {
        DrawCell = new TcxDrawCell(Owner);
        // GroupRowLayout looks the DrawCell up through GetViewDrawCell, which goes by this name.
        DrawCell->setObjectName(QStringLiteral("DrawCell"));
        {
            // The guard's scope ends before SetGridView, so the DrawCell is attached to a view
            // that is already grouped and sorted.
            TcxDataControllerUpdateGuard update(DC());
            Col(QStringLiteral("HSC_1"))->SetGroupIndex(0);
            Col(QStringLiteral("HSC_2"))->SetGroupIndex(1);
            Col(QStringLiteral("iteOrder"))->SetSortOrder(Cx::soAscending);
        }
        DrawCell->SetGridView(View);
        // ClickGroup needs the nested group 0:T@1:A to have a row of its own, which a collapsed T
        // would hide.
        DC()->FullExpand();
        ShowGrid();
        Site = View->GridSite();
        QApplication::processEvents();
    }
    // Searches all groups for the key text, and gives -1 when none has it. The delete test relies
    // on that -1 to see that a group is gone.
    int Group(const QString &AKey) const
    {
        for (int g = 0; g < DC()->GroupCount(); ++g)
            if (DC()->GroupKeyText(g) == AKey)
                return g;
        return -1;
    }
    int State(const QString &AKey) const { return DrawCell->GroupMarkState(Group(AKey)); }
    // Flips the mark, so a second call for the same code takes it away again; GroupStates unmarks
    // a2 that way.
    void Toggle(const QString &ACode)
    {
        const int r = RecordOf(ACode);
        DC()->SetFocusedRecordIndex(r);
        Site->ToggleCheckCell(r, Col(QStringLiteral("Mark")));
    }
    // Turns the marked record indexes into codes, in the order in which WriteMarkedList gives
    // them. The expected lists therefore check the order as well as the content.
    QStringList Marked() const
    {
        std::vector<int> list;
        DrawCell->WriteMarkedList(&list);
        QStringList codes;
        for (int r : list)
            codes << DC()->GetValue(r, Item(QStringLiteral("Code"))).ToString();
        return codes;
    }
    // A click in the group row of AKey at DataIndent + LevelIndent + ADx.
    void ClickGroup(const QString &AKey, int ADx)
    {
        const int row = DC()->RowIndexOfGroup(Group(AKey));
        const QRect bounds = Site->RowBounds(row);
        // The probe at x = 300 serves only to read the row's two indents; the click itself goes to
        // their sum plus ADx.
        const TcxGridHitTest h = Site->HitTest(QPoint(300, bounds.center().y()));
        QTest::mouseClick(Site->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h.DataIndent + h.LevelIndent + ADx, bounds.center().y()));
    }
};

// An event handler that refuses the mark of one record, chosen by its code. It only ever clears
// AHasMark, so for other records the value passed in stands. F must point to a live fixture
// whenever the event fires.
struct TVeto {
    QString Code;
    TGridFixture *F;
    void Process(TcxDrawCell *, TcxCustomGridTableView *, int ARecordIndex, bool &AHasMark)
    {
        if (F->DC()->GetValue(ARecordIndex, F->Item(QStringLiteral("Code"))).ToString() == Code)
            AHasMark = false;
    }
};

} // namespace

// A state is 0 with no record of the group marked, 1 with some and 2 with all, counted through the
// nested groups. With a1 marked, A has 1 of 3 and T has 1 of 4, so both give 1. With a2 and a3
// added, A has 3 of 3 and gives 2, while T has 3 of 4 and stays at 1 until b1 is marked.
TEST(CxDrawCell, GroupStates)
{
    TMarkFixture f;
    f.Toggle(QStringLiteral("a1"));
    EXPECT_EQ(f.State(QStringLiteral("0:T@1:A")), 1);
    EXPECT_EQ(f.State(QStringLiteral("0:T")), 1);
    f.Toggle(QStringLiteral("a2"));
    f.Toggle(QStringLiteral("a3"));
    EXPECT_EQ(f.State(QStringLiteral("0:T@1:A")), 2);
    EXPECT_EQ(f.State(QStringLiteral("0:T")), 1);
    EXPECT_EQ(f.State(QStringLiteral("0:T@1:B")), 0);
    f.Toggle(QStringLiteral("b1"));
    EXPECT_EQ(f.State(QStringLiteral("0:T@1:B")), 2);
    EXPECT_EQ(f.State(QStringLiteral("0:T")), 2);
    EXPECT_EQ(f.DrawCell->MarksCount(), 4);
    // after a regroup the states are computed again, the same
    {
        // Clearing and setting the groups again happens in one update. The marks belong to the
        // records, so they outlast the old groups.
        TcxDataControllerUpdateGuard update(f.DC());
        f.View->ClearGrouping();
        f.Col(QStringLiteral("HSC_1"))->SetGroupIndex(0);
        f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(1);
    }
    EXPECT_EQ(f.State(QStringLiteral("0:T@1:A")), 2);
    EXPECT_EQ(f.State(QStringLiteral("0:T")), 2);
    f.Toggle(QStringLiteral("a2"));
    EXPECT_EQ(f.State(QStringLiteral("0:T@1:A")), 1);
    EXPECT_EQ(f.State(QStringLiteral("0:T")), 1);
    QStringList groups;
    f.DrawCell->WriteGroupList(groups);
    // Sorted so that the comparison does not depend on the order in which the groups are written.
    groups.sort();
    EXPECT_EQ(groups, QStringList({QStringLiteral("0:T"), QStringLiteral("0:T@1:A"), QStringLiteral("0:T@1:B")}));
}

// Only part of the check-box cell reacts: offsets 2 and 16 fall outside it and 9 falls inside. A
// hit on an unmarked group marks all its records, and a hit on a complete group unmarks them all.
TEST(CxDrawCell, CheckBoxHitBounds)
{
    TMarkFixture f;
    f.ClickGroup(QStringLiteral("0:T@1:A"), 2);
    f.ClickGroup(QStringLiteral("0:T@1:A"), 16);
    EXPECT_EQ(f.DrawCell->MarksCount(), 0);
    f.ClickGroup(QStringLiteral("0:T@1:A"), 9);
    EXPECT_EQ(f.Marked(), QStringList({QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}));
    EXPECT_EQ(f.State(QStringLiteral("0:T@1:A")), 2);
    EXPECT_EQ(f.State(QStringLiteral("0:T")), 1);
    // The mark column must hold the marks too, so its values are read directly and not only
    // through the DrawCell.
    for (const QString &code : {QStringLiteral("a1"), QStringLiteral("a3")})
        EXPECT_TRUE(f.DC()->GetValue(f.RecordOf(code), f.Item(QStringLiteral("Mark"))).ToBool());
    f.ClickGroup(QStringLiteral("0:T@1:A"), 9);
    EXPECT_EQ(f.DrawCell->MarksCount(), 0);
    EXPECT_EQ(f.State(QStringLiteral("0:T")), 0);
}

// UnmarkAll(false) leaves alone the marks of records hidden by the filter, and UnmarkAll(true)
// removes those as well. The filter text 1 keeps a1 and b1 in view, so the first call clears a1
// and leaves a2.
TEST(CxDrawCell, UnmarkAllKeepsFiltered)
{
    TMarkFixture f;
    f.Toggle(QStringLiteral("a1"));
    f.Toggle(QStringLiteral("a2"));
    f.DC()->SetItemFilterRowText(f.Col(QStringLiteral("Code")), QStringLiteral("1")); // a2 hidden
    const int a2 = f.RecordOf(QStringLiteral("a2"));
    // A hidden record keeps its record index but has no filtered index. If a2 were still visible,
    // the checks below would say nothing about filtering, so the test stops here.
    ASSERT_EQ(f.DC()->FilteredIndexByRecordIndex(a2), -1);
    f.DrawCell->UnmarkAll(false);
    EXPECT_EQ(f.DrawCell->MarksCount(), 1);
    std::vector<int> list;
    f.DrawCell->WriteMarkedList(&list);
    EXPECT_EQ(list, std::vector<int>({a2}));
    EXPECT_FALSE(f.DC()->GetValue(f.RecordOf(QStringLiteral("a1")), f.Item(QStringLiteral("Mark"))).ToBool());
    f.DrawCell->UnmarkAll(true);
    EXPECT_EQ(f.DrawCell->MarksCount(), 0);
}

TEST(CxDrawCell, MarksFollowRecords)
{
    TMarkFixture f;
    f.Toggle(QStringLiteral("a3"));
    f.Toggle(QStringLiteral("b1"));
    // The deleted record is an unmarked one, so the marks of a3 and b1 must stay with their
    // records even if the record indexes move.
    ASSERT_TRUE(f.Table->Locate(QStringLiteral("Code"), Value(QStringLiteral("a1"))));
    f.Table->Delete();
    EXPECT_EQ(f.Marked(), QStringList({QStringLiteral("a3"), QStringLiteral("b1")}));
    // a new record starts unmarked
    f.Add({9, QStringLiteral("n1"), QStringLiteral("Nová"), 1.0, 1.0, {}, QStringLiteral("T"), QStringLiteral("A"), {}});
    EXPECT_EQ(f.Marked(), QStringList({QStringLiteral("a3"), QStringLiteral("b1")}));
    // closing the table clears the marks
    f.Table->Close();
    f.Table->Open();
    EXPECT_EQ(f.DrawCell->MarksCount(), 0);
}

TEST(CxDrawCell, DeletedRecordsTakeTheirMarksAndGroupStates)
{
    TMarkFixture f;
    const QString gA = QStringLiteral("0:T@1:A"), gB = QStringLiteral("0:T@1:B"), gT = QStringLiteral("0:T");
    // ASSERT_TRUE inside a lambda leaves only the lambda: for a code that is not found, nothing is
    // deleted, the failure is recorded and the test goes on.
    auto remove = [&](const QString &ACode) {
        ASSERT_TRUE(f.Table->Locate(QStringLiteral("Code"), Value(ACode)));
        f.Table->Delete();
    };
    auto groupList = [&] {
        QStringList groups;
        f.DrawCell->WriteGroupList(groups);
        groups.sort();
        return groups;
    };
    f.Toggle(QStringLiteral("a3"));
    f.Toggle(QStringLiteral("b1"));
    EXPECT_EQ(f.State(gA), 1);
    EXPECT_EQ(f.State(gB), 2);
    EXPECT_EQ(f.State(gT), 1);

    // the only marked record of A goes: its mark goes, and A is unmarked
    remove(QStringLiteral("a3"));
    EXPECT_EQ(f.DrawCell->MarksCount(), 1);
    EXPECT_EQ(f.Marked(), QStringList({QStringLiteral("b1")}));
    EXPECT_EQ(f.State(gA), 0);
    EXPECT_EQ(f.State(gB), 2);
    // T now holds a1, a2 and b1 with only b1 marked, which is 1 of 3.
    EXPECT_EQ(f.State(gT), 1);
    // A group whose state is 0 is not listed, so A drops out although it still has records.
    EXPECT_EQ(groupList(), QStringList({gT, gB}));

    // the only unmarked record of A goes: A and T are complete
    f.Toggle(QStringLiteral("a1"));
    EXPECT_EQ(f.State(gA), 1);
    remove(QStringLiteral("a2"));
    EXPECT_EQ(f.DrawCell->MarksCount(), 2);
    EXPECT_EQ(f.State(gA), 2);
    // Only a1 and b1 are left in T and both are marked, so a delete alone lifted the state from 1
    // to 2.
    EXPECT_EQ(f.State(gT), 2);

    // a whole group goes with its marked record
    remove(QStringLiteral("b1"));
    EXPECT_EQ(f.DrawCell->MarksCount(), 1);
    EXPECT_EQ(f.Marked(), QStringList({QStringLiteral("a1")}));
    EXPECT_EQ(f.Group(gB), -1);
    EXPECT_EQ(f.State(gT), 2);
    EXPECT_EQ(groupList(), QStringList({gT, gA}));

    // the last marked record goes: nothing is marked, no group either
    remove(QStringLiteral("a1"));
    EXPECT_EQ(f.DrawCell->MarksCount(), 0);
    EXPECT_TRUE(groupList().isEmpty());
    // a record added under the old keys starts unmarked, its groups too
    f.Add({9, QStringLiteral("n1"), QStringLiteral("Nová"), 1.0, 1.0, {}, QStringLiteral("T"), QStringLiteral("A"), {}});
    EXPECT_EQ(f.DrawCell->MarksCount(), 0);
    EXPECT_EQ(f.State(gA), 0);
    EXPECT_EQ(f.State(gT), 0);
}

TEST(CxDrawCell, VetoSingleModeLoneEndAndRemovedColumn)
{
    TMarkFixture f;
    TVeto veto{QStringLiteral("a2"), &f};
    f.DrawCell->SetOnMarkProcessRecord(TCustomMarkRecordEvent(&veto, &TVeto::Process));
    f.DrawCell->MarkAll();
    EXPECT_EQ(f.Marked(), QStringList({QStringLiteral("a1"), QStringLiteral("a3"), QStringLiteral("b1")}));
    // the vetoed record does not keep its group from being complete
    EXPECT_EQ(f.State(QStringLiteral("0:T@1:A")), 2);
    // The three marked records lose their marks, and a2, the one that would gain a mark, is vetoed
    // again; hence 0.
    f.DrawCell->InvertMarks();
    EXPECT_EQ(f.DrawCell->MarksCount(), 0);
    // The event holds the address of veto, which is declared after f and so is destroyed before
    // it.
    f.DrawCell->SetOnMarkProcessRecord({});

    // single mode: marking a second record unmarks the first
    f.DrawCell->SetMarkMode(vmmSingleRecord);
    f.Toggle(QStringLiteral("a1"));
    f.Toggle(QStringLiteral("b1"));
    EXPECT_EQ(f.Marked(), QStringList({QStringLiteral("b1")}));
    f.DC()->SetMultiSelect(true);
    f.DC()->SelectAll();
    f.DrawCell->MarkSelected(); // more than one row selected: nothing
    EXPECT_EQ(f.Marked(), QStringList({QStringLiteral("b1")}));
    f.DrawCell->SetMarkMode(vmmMultiRecord);

    // indexes out of range are skipped
    f.DrawCell->UnmarkAll(true);
    f.DrawCell->MarkRecords({-1, f.RecordOf(QStringLiteral("a3")), 1000}, true);
    EXPECT_EQ(f.Marked(), QStringList({QStringLiteral("a3")}));
    f.DrawCell->MarkRecords({f.RecordOf(QStringLiteral("a3"))}, false);
    EXPECT_EQ(f.DrawCell->MarksCount(), 0);

    // a lone EndMarkUpdate changes nothing
    f.Toggle(QStringLiteral("a1"));
    f.DrawCell->EndMarkUpdate();
    EXPECT_EQ(f.State(QStringLiteral("0:T@1:A")), 1);

    // a removed mark column clears the marks at the next operation
    delete f.Col(QStringLiteral("Mark"));
    // With the column gone MarkItem gives null, and the MarkAll below has nowhere to put a mark,
    // so the count stays 0.
    EXPECT_EQ(f.DrawCell->MarkItem(), nullptr);
    EXPECT_EQ(f.DrawCell->MarksCount(), 0);
    f.DrawCell->MarkAll();
    EXPECT_EQ(f.DrawCell->MarksCount(), 0);
}

TEST(CxDrawCell, GroupRowLayout)
{
    TMarkFixture f;
    f.DrawCell->GroupTextOpt()->SetColumn(QStringLiteral("GRDVIEWDESCR")); // case ignored
    f.DrawCell->GroupTextOpt()->SetBordered(true);
    f.DrawCell->GroupTextOpt()->SetIndentValue(15);
    f.DrawCell->SummaryOpt()->SetDrawSummaries(true);
    f.DrawCell->SummaryOpt()->SetBordered(true);
    auto *items = f.View->Summary()->DefaultGroupSummaryItems();
    items->Add(f.Col(QStringLiteral("Price")), Cx::skSum, QStringLiteral("### ### ### ##0;-### ### ### ##0"));
    items->Add(f.Col(QStringLiteral("Weight")), Cx::skSum, QStringLiteral("### ### ### ##0.00000;-### ### ### ##0.00000"));
    items->Add(f.Col(QStringLiteral("Code")), Cx::skCount, QStringLiteral("#####"));
    for (const char *c : {"Price", "Weight"})
        f.Col(QString::fromLatin1(c))->SetGroupSummaryAlignment(Cx::taRightJustify);
    EXPECT_EQ(f.DrawCell->GetTextOptionColumnIndex(), f.Item(QStringLiteral("Descr")));

    // The cell's view info is filled in by hand, so the expected rectangles follow from known
    // numbers and not from what the screen happens to show.
    const int group = f.Group(QStringLiteral("0:T@1:A"));
    TcxGridGroupCellViewInfo vi;
    vi.Level = 1;
    vi.GroupIndex = group;
    vi.RecordIndex = f.DC()->Group(group).Begin;
    vi.Text = f.View->GroupRowCaption(group);
    vi.LevelIndent = 16;
    // DataIndent is 28, so the check box starts at x = 28 + 16 = 44 and covers 44 to 65.
    // ContentLeft is 44 + 21 = 65, the last pixel column of the box.
    vi.DataIndent = 12 + 16;
    vi.Bounds = QRect(vi.DataIndent, 100, 900, 22);
    vi.Headers = f.View->LogicalColumnSpans(60);
    const TcxGroupRowLayout L = f.DrawCell->GetGroupRowLayout(vi);
    EXPECT_TRUE(L.CheckBoxVisible);
    EXPECT_EQ(L.CheckBox, QRect(vi.DataIndent + vi.LevelIndent, 100, 22, 22));
    EXPECT_EQ(L.ContentLeft, vi.DataIndent + vi.LevelIndent + 21);
    const TcxColumnSpan *descr = nullptr;
    for (const TcxColumnSpan &s : vi.Headers)
        if (s.Column == f.Col(QStringLiteral("Descr")))
            descr = &s;
    ASSERT_TRUE(descr);
    ASSERT_TRUE(L.TextInColumn);
    EXPECT_EQ(L.Text.Text, QStringLiteral("Objekt: A"));
    // The text keeps 4 pixels from both edges of the column and adds the indent value of 15 on the
    // left. A column from 100 to 300 would give a text from 119 up to 296; the + 1 below is there
    // because QRect::right() is the last pixel inside.
    EXPECT_EQ(L.Text.TextRect.left(), descr->Left + 4 + 15);
    EXPECT_EQ(L.Text.TextRect.right() + 1, descr->Right - 4);
    ASSERT_EQ(L.Summaries.size(), 3u);
    EXPECT_EQ(L.Summaries[0].Column, f.Col(QStringLiteral("Price")));
    // The sum covers the three records of A only, and the unused digit groups of the format leave
    // no blanks before 280.
    EXPECT_EQ(L.Summaries[0].Text, QStringLiteral("280"));
    EXPECT_EQ(L.Summaries[0].Align, Qt::AlignRight);
    EXPECT_EQ(L.Summaries[1].Text, QStringLiteral("3,50000"));
    EXPECT_EQ(L.Summaries[2].Column, f.Col(QStringLiteral("Code")));
    EXPECT_EQ(L.Summaries[2].Text, QStringLiteral("3"));
    for (const auto &s : L.Summaries) {
        const TcxColumnSpan *span = nullptr;
        for (const TcxColumnSpan &h : vi.Headers)
            if (h.Column == s.Column)
                span = &h;
        ASSERT_TRUE(span);
        // Each summary has to stay within the span of its own column.
        EXPECT_GE(s.TextRect.left(), span->Left);
        EXPECT_LE(s.TextRect.right(), span->Right);
    }

    // on screen the DrawCell paints the group rows: the view's own paint is off
    bool done = false;
    QImage image(1000, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    f.DrawCell->GroupCellCustomDraw(f.View, &painter, vi, done);
    EXPECT_TRUE(done);

    // the DrawCell of a view is found by name, ignoring case
    EXPECT_EQ(TcxDrawCell::GetViewDrawCell(f.View), f.DrawCell);
    TcxGridDBBandedTableView other(f.Owner);
    other.setObjectName(QStringLiteral("grdOther"));
    // This view has the same Owner but no DrawCell attached, so the lookup must not hand out the
    // one that belongs to f.View.
    EXPECT_EQ(TcxDrawCell::GetViewDrawCell(&other), nullptr);
}
