// Tables named in both schemas keep two classes and two interfaces apart.

#include "SchemaTestUtil.h"

namespace {

// Checks that a table name found in both schemas leads to two separate classes, each reached by
// its own rules ID and answering its own interface. A TSide describes one class of such a pair;
// the first test builds a table for each side and asks it for both interfaces, expecting its own
// to answer and the other's to be refused. AnswersInterface does the asking, and a pointer to its
// instance for the right type stands in each TSide. The second test reads one position through
// both classes.
struct TSide {
    QString RulesId;
    const char *ClassName;
    int Fields;
    const char *InterfaceGuid;
    // Whether the table answers this side's interface, typed and by GUID.
    bool (*Answers)(TDADataTable &t);
};

// Asks for the interface by type and by GUID and requires both ways to agree. A refusal is
// returned as false and is no failure in itself, so callers can expect either answer.
template <class I>
bool AnswersInterface(TDADataTable &t)
{
    I *typed = t.QueryInterface<I>();
    // The length is passed along, so the text of the IID need not end in a zero.
    IDAStronglyTypedDataTable *byGuid = QueryInterfaceByGuid(t, QString::fromLatin1(I::IID.data(), I::IID.size()));
    EXPECT_EQ(typed != nullptr, byGuid != nullptr);
    if (typed) {
        EXPECT_EQ(static_cast<IDAStronglyTypedDataTable *>(typed), byGuid);
    }
    return typed != nullptr;
}

} // namespace

TEST(SchemaRulesNamesakes, EachIdAndGuidReachesItsOwnModule)
{
    const struct {
        TSide Data;
        TSide Config;
    } pairs[] = {
        {{Ids::DataGFile, "asBildora.SchemaClient_Data.TG_FILEDataTableRules", 11,
          "{6F469E62-EDDB-42FD-828A-988E4285644F}", &AnswersInterface<Data::IG_FILE>},
         {Ids::ConfigGFile, "asCommon.SchemaClient_Config.TG_FILEDataTableRules", 9,
          "{4C594C6C-4284-4D34-BC24-E769164AD0D5}", &AnswersInterface<Config::IG_FILE>}},
        {{Ids::DataSysCommandGuid, "asBildora.SchemaClient_Data.TSYS_COMMANDGUIDDataTableRules", 3,
          "{7B73E9C8-7499-4D74-AB2F-DCDD54192942}", &AnswersInterface<Data::ISYS_COMMANDGUID>},
         {Ids::ConfigSysCommandGuid, "asCommon.SchemaClient_Config.TSYS_COMMANDGUIDDataTableRules", 3,
          "{5437AF75-24A8-45B7-83F2-774679A45B15}", &AnswersInterface<Config::ISYS_COMMANDGUID>}},
    };
    // FindSchemaClass is called below before MakeRulesTable, so the classes have to be registered
    // already.
    StartSchemas();
    for (const auto &p : pairs) {
        for (const TSide *side : {&p.Data, &p.Config}) {
            SCOPED_TRACE(side->ClassName);
            const TSchemaRulesClass *cls = FindSchemaClass(side->RulesId);
            ASSERT_NE(cls, nullptr);
            EXPECT_EQ(cls->ClassName, QString::fromLatin1(side->ClassName));
            // Letters has one letter for each field, so its length is the field count: 11 and 9
            // for the two G_FILE tables.
            EXPECT_EQ(int(qstrlen(cls->Row.Letters)), side->Fields);
            EXPECT_STREQ(cls->Row.InterfaceGUID, side->InterfaceGuid);

            auto t = MakeRulesTable(side->RulesId);
            // side points into p, so comparing addresses tells which of the two it is.
            const TSide *other = side == &p.Data ? &p.Config : &p.Data;
            EXPECT_TRUE(side->Answers(*t));
            EXPECT_FALSE(other->Answers(*t));
            // A GUID in lower case has to find the interface too.
            EXPECT_NE(QueryInterfaceByGuid(*t, QString::fromLatin1(side->InterfaceGuid).toLower()), nullptr);
            EXPECT_EQ(QueryInterfaceByGuid(*t, QString::fromLatin1(other->InterfaceGuid)), nullptr);
        }
    }
}

TEST(SchemaRulesNamesakes, OnePositionHoldsDifferentFieldsInTheTwoSchemas)
{
    // Position 3 of G_UDVNUMBER is an integer in the data schema, a date in
    // the configuration schema; each class reads its own type.
    auto data = MakeRulesTable(Ids::DataGUdvNumber);
    auto config = MakeRulesTable(Ids::ConfigGUdvNumber);
    // SampleValue gives an integer field 1000 plus its position, here 1003.
    EXPECT_EQ(Typed<Data::IG_UDVNUMBER>(*data)->GetField3(), 1003);
    // A date field gets 40000.25 plus its position, and 40003.25 is exact in binary, so plain
    // equality holds.
    EXPECT_EQ(Typed<Config::IG_UDVNUMBER>(*config)->GetField3(), 40003.25);
}
