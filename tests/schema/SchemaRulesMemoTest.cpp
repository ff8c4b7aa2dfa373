// Memo fields as string lists, on VIEW_STYLESCRIPT (memos COMMENT at 3 and
// SSCSCRIPT at 4).

#include "SchemaTestUtil.h"

namespace {

// Checks how the string list of a memo field and the field itself keep in step: the getter fills
// the list from the field, and a change to the list goes back to the field only while the table is
// editing. TMemo builds the table first and takes the rules interface and the two fields from it,
// so Table has to stay the first member. The pointers are valid as long as the table lives and
// keeps its rules ID.
struct TMemo {
    std::unique_ptr<TDAMemDataTable> Table = MakeRulesTable(Ids::ViewStyleScript);
    Config::IVIEW_STYLESCRIPT *Rules = Typed<Config::IVIEW_STYLESCRIPT>(*Table);
    TDAField *Comment = Table->Fields().Fields(3);
    TDAField *Script = Table->Fields().Fields(4);

    // Stores the text in COMMENT and leaves the table browsing.
    void Store(const QString &text)
    {
        Table->Edit();
        Comment->SetAsString(text);
        Table->Post();
    }
};

} // namespace

TEST(SchemaRulesMemo, GetterReturnsTheSameList)
{
    TMemo m;
    const std::shared_ptr<IROStrings> first = m.Rules->GetCOMMENT();
    // The rules object keeps one list for the field and hands it out again.
    EXPECT_EQ(m.Rules->GetCOMMENT(), first);
    EXPECT_NE(m.Rules->GetSSCSCRIPT(), first);
}

TEST(SchemaRulesMemo, ReadingWhileEditingLeavesTheFieldExact)
{
    // "\n", "\r\n" and a lone "\r" each end a line. A break at the end adds no empty line, but two
    // in a row do: "a\rb\r\rc" gives a, b, an empty line and c.
    const struct {
        QString Text;
        QStringList Lines;
    } cases[] = {
        {QStringLiteral("a\nb"), {"a", "b"}},
        {QStringLiteral("x\r\ny"), {"x", "y"}},
        {QStringLiteral("a\r\n"), {"a"}},
        {QStringLiteral(""), {}},
        {QStringLiteral("a\rb\r\rc"), {"a", "b", "", "c"}},
    };
    TMemo m;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        m.Store(c.Text);
        m.Table->Edit();
        const std::shared_ptr<IROStrings> list = m.Rules->GetCOMMENT();
        EXPECT_EQ(list->Strings().ToQStringList(), c.Lines);
        // Filling the list must not count as a change, or "a\nb" would be written back as
        // "a\r\nb\r\n".
        EXPECT_EQ(m.Comment->AsString(), c.Text);
        EXPECT_FALSE(m.Table->Modified());
        m.Table->Post();
        EXPECT_EQ(m.Comment->AsString(), c.Text);
    }
}

TEST(SchemaRulesMemo, ChangesReachTheFieldOnlyWhileEditing)
{
    TMemo m;
    m.Store(QStringLiteral("a\nb"));
    const QString script = m.Script->AsString();

    m.Table->Edit();
    m.Rules->GetCOMMENT()->Add(QStringLiteral("c"));
    // The whole text is written anew from the lines, each followed by "\r\n", so the bare "\n"
    // stored before is gone as well.
    EXPECT_EQ(m.Comment->AsString(), QStringLiteral("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(m.Script->AsString(), script);
    m.Table->Post();
    EXPECT_EQ(m.Comment->AsString(), QStringLiteral("a\r\nb\r\nc\r\n"));

    // Not editing: the list changes, the table does not, and the next getter
    // call discards the change.
    const std::shared_ptr<IROStrings> list = m.Rules->GetCOMMENT();
    list->Add(QStringLiteral("d"));
    list->SetText(QStringLiteral("other"));
    EXPECT_EQ(m.Comment->AsString(), QStringLiteral("a\r\nb\r\nc\r\n"));
    EXPECT_FALSE(m.Table->Modified());
    // The getter loads the list from the field again, which drops both "d" and "other".
    EXPECT_EQ(m.Rules->GetCOMMENT()->Strings().ToQStringList(), (QStringList{"a", "b", "c"}));

    // Deleting the last line writes the empty text.
    m.Table->Edit();
    list->SetText(QStringLiteral("only"));
    // A deletion made directly on Strings() reaches the field like a change made through the
    // list's own methods.
    list->Strings().Delete(0);
    EXPECT_EQ(m.Comment->AsString(), QString());
    // An empty list is stored as an empty text, not as null.
    EXPECT_FALSE(m.Comment->IsNull());
    EXPECT_EQ(m.Script->AsString(), script);
}
