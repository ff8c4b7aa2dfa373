// The grid utility routines: the focused grid control and what it is, group
// key texts, deleting records by identity, word choice by gender.

#include "GridTestUtil.h"

#include "GuiForms.h"
#include "cxGridSite.h"
#include "jxCxUtils.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

// Checks the free grid routines against small fixtures: the key text of a group, the grid control
// that counts as focused, deleting a list of records, binding a data source and choosing a word by
// gender. A key text joins level and value for each group from the top down, as in 0:A@1:a2. The
// focus test needs a shown, active form and lets events run after focus changes, since its answers
// depend on where the focus really is.
TEST(CxUtils, GroupKeyText)
{
    TGridFixture f(TreeRows());
    f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(0);
    QString text;
    GroupKeyText(f.DC(), f.DC()->TopLevelGroups().front(), text);
    EXPECT_EQ(text, QStringLiteral("0:A"));
    {
        TcxDataControllerUpdateGuard update(f.DC());
        f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(0);
        f.Col(QStringLiteral("Code"))->SetGroupIndex(1);
    }
    const int a = f.DC()->TopLevelGroups().front();
    // Child 1 of group A is the second of a1, a2 and a3, so the key ends in a2.
    GroupKeyText(f.DC(), f.DC()->ChildGroupIndex(a, 1), text);
    EXPECT_EQ(text, QStringLiteral("0:A@1:a2"));
    // a float with a format groups by its display text
    {
        TcxDataControllerUpdateGuard update(f.DC());
        f.View->ClearGrouping();
        f.Col(QStringLiteral("Weight"))->SetGroupIndex(0);
        f.Col(QStringLiteral("Weight"))->Properties()->SetDisplayFormat(QStringLiteral("0.00"));
    }
    QStringList keys;
    for (int g : f.DC()->TopLevelGroups()) {
        GroupKeyText(f.DC(), g, text);
        keys << text;
    }
    // The bare 0: is the group whose weight has an empty display text. The others carry the
    // formatted text, with two decimals and a decimal comma, and not the raw number.
    EXPECT_EQ(keys, QStringList({QStringLiteral("0:"), QStringLiteral("0:1,00"), QStringLiteral("0:1,50"),
                                 QStringLiteral("0:2,00")}));
}

TEST(CxUtils, GetFocusedGridControl)
{
    TGridFixture f(TreeRows());
    TForm form;
    auto *layout = new QVBoxLayout(&form);
    auto *grid = new TcxGrid(&form);
    grid->AddLevel()->SetGridView(f.View);
    auto *button = new QPushButton(QStringLiteral("OK"), &form);
    layout->addWidget(grid);
    layout->addWidget(button);
    form.resize(600, 400);
    form.show();
    QApplication::setActiveWindow(&form);
    QApplication::processEvents();

    // the cell editor inside the site gives the site, and the site's view is banded DB
    TcxGridSite *site = f.View->GridSite();
    site->setFocus();
    f.DC()->SetFocusedRecordIndex(0);
    f.View->SetFocusedColumn(f.Col(QStringLiteral("Descr")));
    ASSERT_TRUE(site->ShowEditor());
    QApplication::processEvents();
    QObject *control = GetFocusedGridControl();
    EXPECT_EQ(control, site);
    EXPECT_TRUE(IsGridSite(control));
    EXPECT_EQ(GetSiteView(control), f.View);
    site->HideEditor(false);

    // focus on a ribbon group popup: the control focused before still counts
    site->setFocus();
    QApplication::processEvents();
    // This property alone makes the plain button count as a ribbon popup; once it is false, the
    // same button gives nullptr.
    button->setProperty("JxRibbonGroupPopup", true);
    button->setFocus();
    QApplication::processEvents();
    control = GetFocusedGridControl();
    EXPECT_EQ(control, site);

    // elsewhere: nothing
    button->setProperty("JxRibbonGroupPopup", false);
    button->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(GetFocusedGridControl(), nullptr);
    // the grid and its site are grid controls; only the site shows a view
    EXPECT_TRUE(IsGridControl(grid));
    EXPECT_FALSE(IsGridSite(grid));
    EXPECT_TRUE(IsGridControl(site));
    EXPECT_EQ(GetSiteView(grid), nullptr);
    EXPECT_FALSE(IsGridControl(button));
    EXPECT_EQ(FindGridControlParent(button), nullptr);
}

TEST(CxUtils, DeleteRecordList)
{
    std::vector<TGridRow> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back({i, QString::number(i), QStringLiteral("D%1").arg(i), 1.0, 1.0, {}, {}, {}, {}});
    TGridFixture f(rows);
    // The spy starts after the fixture is built, so it counts only what the delete causes: one
    // rebuild for the whole list.
    QSignalSpy rebuilt(f.DC(), &TcxGridDataController::LayoutRebuilt);
    // The indexes mean the records as they stood before the call. Deleting 1 and then 3 one after
    // the other would take record 4, since record 3 had moved to index 2. Index 17 does not exist
    // and is skipped.
    DeleteRecordList(f.DC(), {1, 3, 17});
    EXPECT_EQ(rebuilt.count(), 1);
    QStringList left;
    for (int r = 0; r < f.DC()->RecordCount(); ++r)
        left << f.DC()->GetValue(r, f.Item(QStringLiteral("Code"))).ToString();
    EXPECT_EQ(left, QStringList({QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("4")}));
}

TEST(CxUtils, DataSourceBindingAndGender)
{
    TGridFixture f(TreeRows());
    EXPECT_EQ(GetControllerDataSource(f.DC()), f.Source);
    EXPECT_EQ(GetControllerKeyFieldNames(f.DC()), QStringLiteral("recID"));
    // A null source unbinds the controller, which then shows no rows until a source is bound
    // again.
    BindControllerDataSource(f.DC(), nullptr);
    EXPECT_EQ(f.DC()->RowCount(), 0);
    BindControllerDataSource(f.DC(), f.Source);
    EXPECT_EQ(f.DC()->RecordCount(), 4);
    const struct {
        TPromptTextGender Gender;
        const char *Word;
    } cases[] = {{ptggFeminine, "označenou"}, {ptggMasculineAnimate, "označeného"},
                 {ptggMasculineInanimate, "označený"}, {ptggNeuter, "označené"}, {TPromptTextGender(9), "označenou"}};
    // The last case holds a value outside the named genders, 9, and expects the feminine word as
    // the fallback.
    for (const auto &c : cases) {
        QString word;
        ChooseByGender(c.Gender, QStringLiteral("označenou"), QStringLiteral("označeného"), QStringLiteral("označený"),
                       QStringLiteral("označené"), word);
        EXPECT_EQ(word, QString::fromUtf8(c.Word));
    }
}
