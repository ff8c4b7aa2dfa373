// Stored layouts that a damaged or hostile settings file may hold, restored
// into a banded view through the program's filer and class repository: each
// restore ends, stays within what the layout's lines can describe and leaves
// the view whole. The suite needs only the foundation and the views, so that
// it also runs under the sanitizers.

#include "FilerTestUtil.h"

#include "GuiClasses.h"
#include "GuiGraphics.h"
#include "jxClassesPersistent.h"

#include <QFile>
#include <gtest/gtest.h>

#include <mutex>
#include <span>

using namespace statetest;

QStringList statetest::ProgramClassRepositoryItems()
{
    QFile file(QStringLiteral(":/filertest/ClassRepository.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return SplitLines(QString::fromUtf8(file.readAll()));
}

namespace {

class HostileLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The colour and cursor names of layouts, and the view classes, as
        // the program registers them at start-up.
        static std::once_flag once;
        std::call_once(once, [] {
            const auto idents = [](std::span<const TGuiIdent> AIdents) {
                TJxIntIdents out;
                for (const TGuiIdent &i : AIdents)
                    out.emplace_back(i.Value, QString::fromLatin1(i.Name));
                return out;
            };
            JxRegisterIntIdents(QStringLiteral("TColor"), idents(ColorIdents()));
            JxRegisterIntIdents(QStringLiteral("TCursor"), idents(CursorIdents()));
        });
        RegisterGuiClasses();
        ASSERT_FALSE(ProgramClassRepositoryItems().isEmpty());
    }

    TProgramFiler P;
};

QStringList BandCaptions(const TcxGridDBBandedTableView *AView)
{
    QStringList captions;
    for (int i = 0; i < AView->Bands()->Count(); ++i)
        captions.append(AView->Bands()->Items(i)->Caption());
    return captions;
}

} // namespace

// An item line is let in only when its number is below the collection's
// Count: one numbered the count itself, or beyond, belongs to no item and is
// passed over; the items the count names are restored as stored.
TEST_F(HostileLayout, ItemLinesNumberedFromTheCountOnAreIgnored)
{
    const struct {
        const char *name;
        const char *line;
    } cases[] = {
        {"a property of the item numbered the count", "Item2.Caption=Navíc"},
        {"a class of the item numbered the count", "Item2.$ClassName=TcxGridBand"},
        {"the item numbered the count alone", "Item2.Width=999"},
        {"far past the count", "Item999999999.Caption=Navíc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QObject frame;
        TcxGridDBBandedTableView *view = MakeView(&frame, {"A", "B"}, 2);
        view->Bands()->Items(0)->SetCaption(QStringLiteral("Položky"));
        view->Bands()->Items(1)->SetCaption(QStringLiteral("Ceny"));
        view->Bands()->Items(1)->SetWidth(240);
        QByteArray text = P.Save(view);
        const QStringList bands = SectionLines(text, "Collection1");
        ASSERT_TRUE(bands.contains("Count=2")) << bands.join(u' ').toStdString();
        ASSERT_TRUE(bands.contains(QString::fromUtf8("Item1.Caption=Ceny")));
        // The line at the section's end, after both items' lines.
        const qsizetype end = text.indexOf("\r\n\r\n", text.indexOf("[Collection1]"));
        ASSERT_GT(end, 0);
        text.insert(end, QByteArray("\r\n") + c.line);

        view->Bands()->Items(0)->SetCaption(QStringLiteral("x"));
        view->Bands()->Add()->SetCaption(QStringLiteral("y"));
        EXPECT_NO_THROW(P.Restore(view, text));
        EXPECT_EQ(view->Bands()->Count(), 2);
        EXPECT_EQ(BandCaptions(view), (QStringList{QStringLiteral("Položky"), QStringLiteral("Ceny")}));
        if (view->Bands()->Count() == 2) {
            EXPECT_EQ(view->Bands()->Items(1)->Width(), 240);
        }
    }
}

TEST_F(HostileLayout, HostileSectionsEndAndStayBounded)
{
    QObject frame;
    TcxGridDBBandedTableView *view = MakeView(&frame, {"A", "B"}, 1);
    QByteArray text = P.Save(view);
    // A child list naming the view itself and its own section, a band count far above the lines.
    text.replace("$Childs=2,3", "$Childs=1,2,3,2,x,99999999999");
    text.replace("\r\nCount=1\r\n", "\r\nCount=2000000000\r\n");
    P.Restore(view, text);
    QStringList names = ColumnNames(view);
    names.sort();
    EXPECT_EQ(names, (QStringList{"grdViewA", "grdViewB"}));
    EXPECT_LE(view->Bands()->Count(), SectionLines(text, "Collection1").size());
}

// Child lists that lead back into a section being restored, through
// components that are found (not created) and take no parent check: only the
// guard against entering a section twice ends them.
TEST_F(HostileLayout, ChildListsLeadingBackIntoTheirOwnSectionsEnd)
{
    const struct {
        const char *name;
        const char *childsOfA; // of grdViewA's section, Component2
        const char *childsOfB; // of grdViewB's section, Component3
    } cases[] = {
        {"a column names its own section", "2", nullptr},
        {"two columns name each other", "3", "2"},
        {"a column names the view's section", "1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QObject frame;
        TcxGridDBBandedTableView *view = MakeView(&frame, {"A", "B"}, 1);
        Column(view, "A")->SetWidth(111);
        Column(view, "B")->SetWidth(122);
        QByteArray text = P.Save(view);
        ASSERT_EQ(SectionLines(text, "Component2").value(1), "$Name=grdViewA");
        ASSERT_EQ(SectionLines(text, "Component3").value(1), "$Name=grdViewB");
        text.replace("$Name=grdViewA\r\n", QByteArray("$Name=grdViewA\r\n$Childs=") + c.childsOfA + "\r\n");
        if (c.childsOfB)
            text.replace("$Name=grdViewB\r\n", QByteArray("$Name=grdViewB\r\n$Childs=") + c.childsOfB + "\r\n");
        Column(view, "A")->SetWidth(50);
        Column(view, "B")->SetWidth(50);
        P.Restore(view, text);
        EXPECT_EQ(ColumnNames(view), (QStringList{"grdViewA", "grdViewB"}));
        EXPECT_EQ(Column(view, "A")->Width(), 111);
        EXPECT_EQ(Column(view, "B")->Width(), 122);
    }
}

