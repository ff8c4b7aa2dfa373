// Typed access by position: setters, getters, null accessors and the
// platform's errors for a table of another shape.

#include "SchemaTestUtil.h"

#include "RtlExceptions.h"
#include "uDAFields.h"

#include <functional>

namespace {

using TAction = std::function<void(TDADataTable &)>;
using TRead = std::function<Value(TDADataTable &)>;

// One typed accessor pair under test. Set and Get take the table as a parameter instead of
// capturing it, so the case list can be built before a table exists and each case can run on its
// own fresh one.
struct TAccessCase {
    const char *Name;
    QString RulesId;
    int Pos;
    // Holds the kind as well as the number, because both are compared after the post. An Int16
    // field therefore needs Value::Int with its kind, while a plain int serves for a 32-bit field.
    Value Expected; // the field's value afterwards, read through the table
    TAction Set;    // through the typed setter (a memo: through its list)
    TRead Get;      // through the typed getter
};

// Expects a TDADataTable named t in scope, which the lambdas below supply as their parameter.
#define TYPED(NS, TABLE) Typed<NS::I##TABLE>(t)

// A scalar case: Set<F>(value) and Get<F>().
#define SCALAR(NAME, ID, NS, TABLE, K, VALUE, EXPECTED)                                        \
    TAccessCase                                                                                \
    {                                                                                          \
        NAME, ID, K, EXPECTED, [](TDADataTable &t) { TYPED(NS, TABLE)->SetField##K(VALUE); },  \
            [](TDADataTable &t) { return Value(TYPED(NS, TABLE)->GetField##K()); }             \
    }

// A memo case: the getter's list takes the text while the table is editing.
#define MEMO(NAME, ID, NS, TABLE, K, FIELD)                                                              \
    TAccessCase                                                                                          \
    {                                                                                                    \
        NAME, ID, K, Value(QStringLiteral("one\r\ntwo\r\n")),                                            \
            [](TDADataTable &t) { TYPED(NS, TABLE)->Get##FIELD()->SetText(QStringLiteral("one\ntwo")); }, \
            [](TDADataTable &t) { return Value(TYPED(NS, TABLE)->Get##FIELD()->Text()); }                \
    }

// Values sit at the edges of their types where they can, so narrowing or a lost sign would change
// them: -32768 and 32767 for qint16, 2147483647 for qint32. The qint32 minimum is written as
// -2147483647 - 1 because 2147483648 alone does not fit an int. Fractions such as -1234.0625 and
// 45000.75 are exact in binary, and 0.1 is the same double on both sides. A memo is set as
// "one\ntwo" and expected back as "one\r\ntwo\r\n", with a line end after the last line too.
std::vector<TAccessCase> AccessCases()
{
    return {
        SCALAR("PRO_ITEM W 29", Ids::ProItem, Data, PRO_ITEM, 29, qint16(-32768), Value::Int(Value::Kind::Int16, -32768)),
        SCALAR("PRO_ITEM I 30", Ids::ProItem, Data, PRO_ITEM, 30, qint32(2147483647), Value(2147483647)),
        SCALAR("PRO_ITEM F 72", Ids::ProItem, Data, PRO_ITEM, 72, -1234.0625, Value(-1234.0625)),
        MEMO("PRO_ITEM M 10", Ids::ProItem, Data, PRO_ITEM, 10, COMMENT),
        MEMO("PRO_ITEM M 51", Ids::ProItem, Data, PRO_ITEM, 51, FULLDESCR),
        SCALAR("config G_LOCK S 0", Ids::ConfigGLock, Config, G_LOCK, 0, QStringLiteral("Žluťoučký"),
               Value(QStringLiteral("Žluťoučký"))),
        SCALAR("config G_LOCK W 4", Ids::ConfigGLock, Config, G_LOCK, 4, qint16(32767), Value::Int(Value::Kind::Int16, 32767)),
        SCALAR("config G_LOCK W 7", Ids::ConfigGLock, Config, G_LOCK, 7, qint16(-7), Value::Int(Value::Kind::Int16, -7)),
        MEMO("config G_LOCK M 8", Ids::ConfigGLock, Config, G_LOCK, 8, USRINFO),
        SCALAR("data SYS_COMMANDGUID D 1", Ids::DataSysCommandGuid, Data, SYS_COMMANDGUID, 1, 45000.75,
               Value::FromDate(45000.75)),
        SCALAR("config G_UDVNUMBER F 2", Ids::ConfigGUdvNumber, Config, G_UDVNUMBER, 2, 0.1, Value(0.1)),
        SCALAR("config G_UDVNUMBER D 3", Ids::ConfigGUdvNumber, Config, G_UDVNUMBER, 3, -1.25, Value::FromDate(-1.25)),
        SCALAR("data G_UDVNUMBER F 2", Ids::DataGUdvNumber, Data, G_UDVNUMBER, 2, 1e300, Value(1e300)),
        SCALAR("data G_UDVNUMBER I 3", Ids::DataGUdvNumber, Data, G_UDVNUMBER, 3, qint32(-2147483647 - 1),
               Value(-2147483647 - 1)),
    };
}

} // namespace

// Compares the whole row before and after one typed write, so a setter bound to a neighbouring
// position fails twice: its own field lacks the value and another field has changed.
TEST(SchemaRulesAccess, SetterWritesItsPositionOnly)
{
    for (const TAccessCase &c : AccessCases()) {
        SCOPED_TRACE(c.Name);
        auto t = MakeRulesTable(c.RulesId);
        // Taken before Edit, as the reference for the fields that must stay as they were.
        const std::vector<Value> before = RowValues(*t);
        t->Edit();
        c.Set(*t);
        // Read before Post, so the getter has to see the pending value of the row being edited.
        EXPECT_TRUE(DASameValue(c.Get(*t), c.Expected));
        t->Post();
        const std::vector<Value> after = RowValues(*t);
        for (size_t k = 0; k < after.size(); ++k) {
            // With Pos 29, field 29 must equal Expected and field 28 or 30 must still equal its
            // snapshot.
            const Value &want = int(k) == c.Pos ? c.Expected : before[k];
            EXPECT_TRUE(DASameValue(after[k], want)) << "field " << k << ": " << VarToStr(after[k]).toStdString();
        }
        // Checked apart from the value, so a 16-bit field that comes back as a wider integer with
        // the same number still fails.
        EXPECT_EQ(after[size_t(c.Pos)].kind(), c.Expected.kind());
    }
}

namespace {

struct TNullCase {
    char Letter;
    int Pos;
    std::function<bool(TDADataTable &)> IsNull;
    std::function<void(TDADataTable &, bool)> SetNull;
};

// F is pasted into the accessor names, so Field8 gives IsField8Null and SetField8Null, while a
// memo or blob uses its field name, as in IsCOMMENTNull. K must be the position of that same
// field, since the test also reaches it through Fields(K).
#define NULLS(LETTER, K, F)                                                                         \
    TNullCase                                                                                       \
    {                                                                                               \
        LETTER, K, [](TDADataTable &t) { return Typed<Data::IPRO_EVENT>(t)->Is##F##Null(); },      \
            [](TDADataTable &t, bool v) { Typed<Data::IPRO_EVENT>(t)->Set##F##Null(v); }            \
    }

} // namespace

// PRO_EVENT has fields of every letter.
TEST(SchemaRulesAccess, NullSetterForEveryLetter)
{
    const TNullCase cases[] = {
        NULLS('I', 0, Field0),  NULLS('S', 1, Field1),     NULLS('D', 8, Field8),  NULLS('W', 10, Field10),
        NULLS('M', 13, COMMENT), NULLS('F', 23, Field23), NULLS('B', 33, RECINFO),
    };
    auto t = MakeRulesTable(Ids::ProEvent);
    // Stops the test before Letters is indexed below; the highest position used is 33.
    ASSERT_EQ(QByteArray(FindSchemaClass(Ids::ProEvent)->Row.Letters).size(), 54);
    for (const TNullCase &c : cases) {
        SCOPED_TRACE(std::string(1, c.Letter));
        // Ties the case to the schema row: a wrong position would otherwise test some other letter
        // under this name.
        ASSERT_EQ(FindSchemaClass(Ids::ProEvent)->Row.Letters[c.Pos], c.Letter);
        // The untyped view of the same field, used to confirm what the typed null accessors report
        // and do.
        TDAField *f = t->Fields().Fields(c.Pos);
        const Value sample = f->AsVariant();
        t->Edit();
        EXPECT_FALSE(c.IsNull(*t));
        // Clearing null on a field that has a value must leave that value alone.
        c.SetNull(*t, false);
        EXPECT_FALSE(c.IsNull(*t));
        EXPECT_TRUE(DASameValue(f->AsVariant(), sample));
        c.SetNull(*t, true);
        EXPECT_TRUE(c.IsNull(*t));
        // Clearing null does not bring the old value back: once set to null, the field stays null
        // until something is written to it.
        c.SetNull(*t, false);
        EXPECT_TRUE(c.IsNull(*t));
        t->Post();
        // The null has to survive the post, seen through both the field and the typed accessor.
        // The table is shared by all cases, so earlier fields stay null, which is harmless because
        // no position repeats.
        EXPECT_TRUE(f->IsNull());
        EXPECT_TRUE(c.IsNull(*t));
    }
}

TEST(SchemaRulesAccess, MissingPositionRaisesThePlatformError)
{
    // PRO_ITEM cut after 30 fields; VIEW_USERGRID cut before its blob at 3.
    auto item = MakeRulesTable(Ids::ProItem, 30);
    // Three fields leave positions 0 to 2, so GRDDATA at 3 is the first one missing. Likewise the
    // item table ends at 29, and 30 is its first gap.
    auto grid = MakeRulesTable(Ids::ViewUserGrid, 3);
    auto *i = Typed<Data::IPRO_ITEM>(*item);
    auto *g = Typed<Config::IVIEW_USERGRID>(*grid);
    // Both tables are editing, so a setter cannot fail merely for the table's state; that would be
    // EDatabaseError, not the EListError expected here.
    item->Edit();
    grid->Edit();
    const std::function<void()> missing[] = {
        [&] { i->GetField72(); },
        [&] { i->SetField72(1.0); },
        [&] { i->IsField72Null(); },
        [&] { i->SetField72Null(true); },
        [&] { i->GetFULLDESCR(); },
        [&] { i->SetField30(5); },
        [&] { g->GetGRDDATA(); },
        [&] { g->IsGRDDATANull(); },
    };
    for (size_t n = 0; n < std::size(missing); ++n)
        EXPECT_THROW(missing[n](), EListError) << n;
    // The positions that exist still work.
    i->SetField29(3);
    // Position 29 is the last one kept by the cut, and it works even after the failed calls above.
    EXPECT_EQ(i->GetField29(), 3);
    EXPECT_EQ(i->GetCOMMENT()->Text(), QStringLiteral("m10\r\nline\r\n"));
}

TEST(SchemaRulesAccess, PlatformErrorsPassToTheCaller)
{
    // A table whose field 0 holds text where PRO_ITEM has an integer.
    auto t = MakeRulesTable(Ids::ProItem);
    // The field type is changed between Close and Open, so the table opens with text at position
    // 0.
    t->Close();
    t->Fields().Fields(0)->SetDataType(datString);
    t->Open();
    // Starts a new row in an editable state, which lets the text be stored without relying on
    // existing rows.
    t->Append();
    t->Fields().Fields(0)->SetAsString(QStringLiteral("abc"));
    auto *i = Typed<Data::IPRO_ITEM>(*t);
    // "abc" has no integer reading, and the getter lets the conversion error through instead of
    // returning a default.
    EXPECT_THROW(i->GetField0(), EConvertError);
    // Leaves the editing state, so the next write is refused. Field 72 exists in this uncut table,
    // hence EDatabaseError and not EListError.
    t->Cancel();
    // A write the table does not accept in its state.
    EXPECT_THROW(i->SetField72(1.5), EDatabaseError);
}
