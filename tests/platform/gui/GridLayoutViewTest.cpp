// The layout view: the current record as captioned items that follow the
// table's cursor; read-only items open no editor; edits go into the edit
// buffer and posting is the caller's.

#include "GridTestUtil.h"

#include "cxGridLayoutView.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>

TEST(GridLayoutView, FollowsTheCursorAndKeepsReadOnlyItems)
{
    TGridFixture f(TreeRows());
    TcxGridDBLayoutView layout(f.Owner);
    layout.setObjectName(QStringLiteral("layItem"));
    TcxGridLayoutGroup *basic = layout.AddGroup(QStringLiteral("Základní údaje"));
    TcxGridDBLayoutViewItem *code = layout.CreateItem(basic, QStringLiteral("Code"), QStringLiteral("Kód"));
    TcxGridDBLayoutViewItem *descr = layout.CreateItem(basic, QStringLiteral("Descr"));
    TcxGridDBLayoutViewItem *q = layout.CreateItem(basic, QStringLiteral("Q"));
    layout.CreateItem(nullptr, QStringLiteral("HSC_1")); // hidden
    code->Options()->SetEditing(false);
    layout.SetDataSource(f.Source);
    TcxGrid grid;
    grid.AddLevel()->SetGridView(&layout);
    grid.resize(400, 300);
    grid.show();
    QApplication::processEvents();

    auto *codeEdit = qobject_cast<QLineEdit *>(layout.ItemEditor(code));
    auto *descrEdit = qobject_cast<QLineEdit *>(layout.ItemEditor(descr));
    ASSERT_TRUE(codeEdit && descrEdit);
    EXPECT_EQ(codeEdit->text(), QStringLiteral("a1"));
    EXPECT_TRUE(codeEdit->isReadOnly());
    EXPECT_FALSE(descrEdit->isReadOnly());
    EXPECT_EQ(grid.findChildren<QGroupBox *>().size(), 1);
    EXPECT_EQ(grid.findChildren<QGroupBox *>().front()->title(), QStringLiteral("Základní údaje"));

    ASSERT_TRUE(f.Table->Locate(QStringLiteral("Code"), Value(QStringLiteral("b1"))));
    EXPECT_EQ(codeEdit->text(), QStringLiteral("b1"));
    EXPECT_EQ(descrEdit->text(), QStringLiteral("Zdivo"));

    // an edit assigns the value; the caller posts
    layout.SetItemValue(q, Value(7.5));
    EXPECT_TRUE(f.Table->Editing());
    f.Table->Post();
    EXPECT_DOUBLE_EQ(f.Table->FieldByName(QStringLiteral("Q"))->AsFloat(), 7.5);

    // read-only as a whole
    layout.OptionsData()->SetEditing(false);
    descrEdit = qobject_cast<QLineEdit *>(layout.ItemEditor(descr));
    EXPECT_TRUE(descrEdit->isReadOnly());
    EXPECT_FALSE(descr->CanEdit());
}
