// A generated class behind a table's BusinessRulesID, and members that
// outlive their rules object.

#include "SchemaTestUtil.h"

#include "uDAExceptions.h"

// Follows a rules object from its creation through SetBusinessRulesID to its end, and follows the
// list and stream it hands out beyond that end. MakeRulesTable registers the schemas, builds a
// table with one posted row and sets the rules ID; the tests then change the ID or destroy the
// table and look at what the table still answers. In the first test each step starts from the
// state the step before left, so their order matters.
TEST(SchemaRulesLifecycle, BusinessRulesIdCreatesReplacesAndDrops)
{
    auto t = MakeRulesTable(Ids::ViewStyleScript);
    TDADataTableRules *first = t->BusinessRules();
    ASSERT_NE(first, nullptr);
    // Holding the list keeps its address taken, so a later list at another address is surely
    // another object.
    const std::shared_ptr<IROStrings> firstList = Typed<Config::IVIEW_STYLESCRIPT>(*t)->GetCOMMENT();

    // The same value keeps the object.
    t->SetBusinessRulesID(Ids::ViewStyleScript);
    EXPECT_EQ(t->BusinessRules(), first);
    EXPECT_EQ(Typed<Config::IVIEW_STYLESCRIPT>(*t)->GetCOMMENT(), firstList);

    // The same ID in another letter case makes a new object of the class.
    t->SetBusinessRulesID(Ids::ViewStyleScript.toLower());
    ASSERT_NE(t->BusinessRules(), nullptr);
    // The new object is told by its list and not by comparing with first, whose address may have
    // been used again.
    EXPECT_NE(Typed<Config::IVIEW_STYLESCRIPT>(*t)->GetCOMMENT(), firstList);

    // An unregistered ID fails; the table keeps it and has no object.
    const QString unknown = QStringLiteral("{00000000-0000-0000-0000-000000000001}");
    // Caught by hand, since the message is checked as well as the type.
    try {
        t->SetBusinessRulesID(unknown);
        ADD_FAILURE() << "no error";
    } catch (const EDAException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid BusinessRulesID \"%1\"").arg(unknown));
    }
    // The error comes after the table has taken the new ID and dropped the old object, so a caller
    // that catches it has a table without rules.
    EXPECT_EQ(t->BusinessRulesID(), unknown);
    EXPECT_EQ(t->BusinessRules(), nullptr);
    EXPECT_EQ(t->QueryInterface<Config::IVIEW_STYLESCRIPT>(), nullptr);

    // "" drops the object; a table without one answers no typed interface.
    t->SetBusinessRulesID(Ids::ViewStyleScript);
    ASSERT_NE(t->BusinessRules(), nullptr);
    t->SetBusinessRulesID(QString());
    EXPECT_EQ(t->BusinessRules(), nullptr);
    EXPECT_EQ(t->QueryInterface<Config::IVIEW_STYLESCRIPT>(), nullptr);
    // The base interface goes too, because it is the rules object that answers it and not the
    // table itself.
    EXPECT_EQ(t->QueryInterface<IDAStronglyTypedDataTable>(), nullptr);
    EXPECT_EQ(QueryInterfaceByGuid(*t, QStringLiteral("{A006BE7E-280B-485F-9825-16B2293D0305}")), nullptr);
}

TEST(SchemaRulesLifecycle, RulesObjectAnswersForItsTable)
{
    auto t = MakeRulesTable(Ids::ViewStyleScript);
    IDAStronglyTypedDataTable *platform = t->QueryInterface<IDAStronglyTypedDataTable>();
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->GetDataTable(), t.get());
    EXPECT_EQ(Typed<Config::IVIEW_STYLESCRIPT>(*t)->GetDataTable(), t.get());
}

TEST(SchemaRulesLifecycle, HeldMembersOutliveTheirRulesObject)
{
    const struct {
        const char *Name;
        bool DestroyTable; // else the rules ID is cleared
    } cases[] = {{"ID cleared", false}, {"table destroyed", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = MakeRulesTable(Ids::ConfigGJournal);
        auto *rules = Typed<Config::IG_JOURNAL>(*t);
        // Only the two shared pointers may be used after the rules object has gone; rules itself
        // dangles from then on.
        const std::shared_ptr<IROStrings> list = rules->GetJRLTEXT();
        const std::shared_ptr<IROStream> stream = rules->GetJRLDATA();
        const std::vector<Value> before = RowValues(*t);
        // The table is put into editing because it would then accept a write, so a late change
        // that still reached it would show in the values.
        t->Edit();
        if (c.DestroyTable)
            t.reset();
        else
            t->SetBusinessRulesID(QString());

        list->Add(QStringLiteral("late"));
        list->SetText(QStringLiteral("later"));
        stream->Write(QByteArray("late"));
        // The four bytes were written from the start of the stream, so cutting it to one leaves
        // "l".
        stream->SetSize(1);
        stream->BeginUpdate();
        stream->EndUpdate();
        EXPECT_EQ(list->Strings().ToQStringList(), QStringList{"later"});
        EXPECT_EQ(stream->Bytes(), QByteArray("l"));
        // In the second case t is empty and there is no row left to compare.
        if (t) {
            // The late changes neither posted nor cancelled the edit.
            EXPECT_TRUE(t->Editing());
            const std::vector<Value> after = RowValues(*t);
            for (size_t k = 0; k < after.size(); ++k)
                EXPECT_TRUE(DASameValue(after[k], before[k])) << k;
        }
    }
}
