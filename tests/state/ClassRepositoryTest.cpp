// The program's class repository text and how the filer uses it.

#include "StateTestUtil.h"

#include <gtest/gtest.h>

using namespace statetest;

namespace {

// Checks the class repository text that decides which properties the filer saves and which
// defaults it applies on restore. CountOf calls a repository getter through a member pointer and
// returns how many lines it put into a fresh list, so one helper serves both the Config and the
// Default lookups. The first test reads the repository directly; the other two go through
// TProgramFiler, which loads a repository and hands it to its filer.
int CountOf(void (IjxClassRepository::*AGet)(const QString &, TStringList &), IjxClassRepository &ARepository,
            const char *AClass)
{
    TStringList list;
    (ARepository.*AGet)(QString::fromLatin1(AClass), list);
    return list.Count();
}

} // namespace

TEST(ClassRepository, ProgramText)
{
    TJxClassRepository repository;
    repository.SetStoreItems(true);
    repository.SetItems(StyleClassRepositoryItems());
    // Loading comes after both setters, as it does in TProgramFiler.
    repository.loaded();
    IjxClassRepository &r = repository;
    EXPECT_EQ(CountOf(&IjxClassRepository::GetConfigProperties, r, "TcxGridDBBandedTableView"), 66);
    // a column's 21 paths and its mark of a width the user set
    EXPECT_EQ(CountOf(&IjxClassRepository::GetConfigProperties, r, "TcxGridDBBandedColumn"), 22);
    EXPECT_EQ(CountOf(&IjxClassRepository::GetConfigProperties, r, "TcxGridBand"), 12);
    // A class can have a Config section with nothing in it. A zero count does not tell that from a
    // missing section, hence the SectionExists checks below.
    EXPECT_EQ(CountOf(&IjxClassRepository::GetConfigProperties, r, "TcxGrid"), 0);
    EXPECT_EQ(CountOf(&IjxClassRepository::GetConfigProperties, r, "TcxGridLevel"), 0);
    EXPECT_TRUE(repository.IniFile()->SectionExists("TcxGrid.Config"));
    EXPECT_TRUE(repository.IniFile()->SectionExists("TcxGridLevel.Config"));
    // The two lines without "=" are no values.
    EXPECT_EQ(CountOf(&IjxClassRepository::GetDefaultValues, r, "TcxGridDBBandedTableView"), 45);
    EXPECT_EQ(CountOf(&IjxClassRepository::GetDefaultValues, r, "TcxGridDBBandedColumn"), 1);
    EXPECT_EQ(CountOf(&IjxClassRepository::GetDefaultValues, r, "TcxGridBand"), 2);
    EXPECT_EQ(CountOf(&IjxClassRepository::GetDefaultValues, r, "TNoSuchClass"), 0);

    TStringList config;
    r.GetConfigProperties("TcxGridDBBandedTableView", config);
    EXPECT_EQ(config[0], "Bands");
    // With 66 paths this is index 65.
    EXPECT_EQ(config[config.Count() - 1], "Styles.StyleSheet");
    EXPECT_EQ(repository.IniFile()->ReadString("TcxGridDBBandedTableView.Config", "Preview.Column", ""), "51|Columns");
    // No editor sections.
    EXPECT_FALSE(repository.IniFile()->SectionExists("EditRepository"));
    EXPECT_FALSE(repository.IniFile()->SectionExists("PropertyList"));
}

TEST(ClassRepository, DefaultsOfCollectionItemsAndColumnsApplyWithTheirSections)
{
    EnsureRegistrations();
    TProgramFiler p;
    QObject frame;
    TcxGridDBBandedTableView *view = MakeView(&frame, {"A"}, 1);
    view->Bands()->Items(0)->Options()->SetMoving(false);
    Column(view, "A")->SetMinWidth(5);
    const QByteArray text = p.Save(view);
    view->Bands()->Items(0)->Options()->SetMoving(false);
    p.Restore(view, text);
    // The save ran with Moving off and MinWidth 5, yet the restore ends on the defaults: neither
    // altered value survives the round trip.
    EXPECT_TRUE(view->Bands()->Items(0)->Options()->Moving()); // the band's default
    EXPECT_EQ(Column(view, "A")->MinWidth(), 20);              // the column's default
}

TEST(ClassRepository, ClassWithoutConfigKeepsItsOwnPublishedProperties)
{
    EnsureRegistrations();
    TProgramFiler p;
    QObject owner;
    auto *level = new TcxGridLevel(&owner);
    level->setObjectName(QStringLiteral("lvlMain"));
    TcxGridDBBandedTableView *view = MakeView(&owner, {"A"});
    level->SetGridView(view);
    const QByteArray text = p.Save(level);
    // The whole list is compared, so an extra property line or a $Childs line would fail here.
    EXPECT_EQ(SectionLines(text, "Component1"),
              (QStringList{"$ClassName=TcxGridLevel", "$Name=lvlMain", "GridView=grdView"}));
}
