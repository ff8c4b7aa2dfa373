// The modified flag of a pending edit decides whether CheckBrowseMode posts
// or cancels; code that rebuilds an edit sets it explicitly. Published
// TDAField references are recognised by their class.

#include "TableTestUtil.h"

#include <gtest/gtest.h>

TEST(TableModifiedFlag, DecidesCheckBrowseMode)
{
    struct TCase {
        const char *Name;
        bool Insert;
        bool Assign;   // assign a new value first
        bool Modified; // then set the flag to this
        std::vector<int> Rows;
    };
    const TCase cases[] = {
        {"insert without values, set", true, false, true, {1, -999}},
        {"insert with a value, cleared", true, true, false, {1}},
        {"edit without values, set", false, false, true, {1}},
        {"edit with a value, cleared", false, true, false, {1}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = MakeTable("T", {{"id", datInteger, 0}});
        t->Open();
        AppendRow(*t, {{"id", 1}});
        const quint64 stamp = t->ChangeStamp();
        if (c.Insert)
            t->Append();
        else
            t->Edit();
        if (c.Assign)
            t->FieldByName("id")->SetValue(7);
        t->SetModified(c.Modified);
        EXPECT_EQ(t->Modified(), c.Modified);
        t->CheckBrowseMode();
        EXPECT_EQ(IntColumn(*t, "id"), c.Rows);
        EXPECT_EQ(t->ChangeStamp() != stamp, c.Modified);
    }
}

TEST(TableModifiedFlag, NoEffectInBrowse)
{
    auto t = MakeTable("T", {{"id", datInteger, 0}});
    t->Open();
    AppendRow(*t, {{"id", 1}});
    t->SetModified(true);
    EXPECT_FALSE(t->Modified());
}

namespace {

struct TFieldRefs {
    RTL_PUBLISHED(TFieldRefs, void, RTL_FIELD(tblItem_q))
public:
    TDAField *tblItem_q = nullptr;
};

} // namespace

TEST(TableModifiedFlag, FieldReferencesArePublished)
{
    const auto fields = TFieldRefs::RtlStaticClass().Fields();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(&fields[0].FieldClass(), &RtlClassOf<TDAField>());
    EXPECT_EQ(RtlClassOf<TDAField>().ClassName(), "TDAField");
}
