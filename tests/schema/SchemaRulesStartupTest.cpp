// Start-up registration of both schema modules.

#include "SchemaTestUtil.h"

#include <cstring>

namespace {

// Checks what the start-up steps leave in the rules registry: the number and order of the schema
// classes, their lookup by ID, and that the steps register once only. SchemaEntries picks the
// schema classes out of the registry and keeps their order, so the tests can address them by
// position. The registry is shared by the tests of the process, so the one that replaces classes
// puts them back at its end.
struct TSchemaEntry {
    QString Id;
    const TSchemaRulesClass *Class;
};

// The registry's schema entries, in registry order.
std::vector<TSchemaEntry> SchemaEntries()
{
    std::vector<TSchemaEntry> out;
    // Classes for which SchemaRulesClass gives null are left out, so they cannot shift the
    // positions checked below.
    for (const auto &[id, cls] : TableRulesRegistry().Entries())
        if (const TSchemaRulesClass *s = SchemaRulesClass(cls))
            out.push_back({id, s});
    return out;
}

// Both prefixes end in the dot, so a class name is the prefix, "T", the table name and
// "DataTableRules".
const char *const DataPrefix = "asBildora.SchemaClient_Data.";
const char *const ConfigPrefix = "asCommon.SchemaClient_Config.";

} // namespace

TEST(SchemaRulesStartup, RegistryHoldsBothModulesInNameOrder)
{
    StartSchemas();
    const std::vector<TSchemaEntry> entries = SchemaEntries();
    // Has to stop the test on a mismatch, because the entries are indexed below up to the 259th.
    ASSERT_EQ(entries.size(), 259u);

    struct {
        // Counted from 1, so 152 is entries[151], the first class of the configuration module.
        int N;
        const char *Table;
        const char *RulesId; // nullptr: not checked
        const char *Module;
    } const cases[] = {
        {1, "D_ACCOUNT", "{B83430E1-A023-452E-B969-E7890B3A1E12}", DataPrefix},
        {87, "PDF_STATE", nullptr, DataPrefix},
        {88, "PRO_ADDITION", "{AE7E2A67-E645-4D02-A559-C3E423D34790}", DataPrefix},
        {151, "SYS_COMMANDGUID", "{E2743014-D5D6-49D0-B8EC-AA8879E9CCBA}", DataPrefix},
        {152, "AS_COMMAND", "{2528D5E3-CC4E-4C3C-9D6F-B9D6E79DE51F}", ConfigPrefix},
        {259, "VIEW_VIEW", "{02419036-8D88-435E-836B-AA2553D11389}", ConfigPrefix},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.N);
        const TSchemaEntry &e = entries[size_t(c.N - 1)];
        EXPECT_STREQ(e.Class->Row.Table, c.Table);
        EXPECT_EQ(e.Class->ClassName,
                  QString::fromLatin1(c.Module) + "T" + QString::fromLatin1(c.Table) + "DataTableRules");
        EXPECT_EQ(e.Id, QString::fromLatin1(e.Class->Row.RulesID));
        if (c.RulesId) {
            EXPECT_EQ(e.Id, QString::fromLatin1(c.RulesId));
        }
    }

    // Ordinal order of the table names within each module (VIEW_PANEL <
    // VIEW_PANELTREE < VIEW_PARAM), each class in its own module.
    for (size_t i = 0; i < entries.size(); ++i) {
        // The first 151 entries belong to the data module and the other 108 to the configuration
        // module.
        const bool data = i < 151;
        EXPECT_TRUE(entries[i].Class->ClassName.startsWith(QLatin1String(data ? DataPrefix : ConfigPrefix))) << i;
        // Entry 151 starts a new order: AS_COMMAND comes after SYS_COMMANDGUID there. Within a
        // module the comparison is strict, so a repeated table name fails as well.
        if (i != 0 && i != 151) {
            EXPECT_LT(std::strcmp(entries[i - 1].Class->Row.Table, entries[i].Class->Row.Table), 0)
                << entries[i - 1].Class->Row.Table << " / " << entries[i].Class->Row.Table;
        }
    }
}

TEST(SchemaRulesStartup, EveryRulesIdFindsItsClassInAnyLetterCase)
{
    StartSchemas();
    for (const TSchemaEntry &e : SchemaEntries()) {
        // Every second character is raised again, so "{abcd" becomes "{aBcD" and both cases occur
        // in one ID.
        QString mixed = e.Id.toLower();
        for (qsizetype i = 0; i < mixed.size(); i += 2)
            mixed[i] = mixed[i].toUpper();
        for (const QString &id : {e.Id, e.Id.toLower(), mixed})
            EXPECT_EQ(FindSchemaClass(id), e.Class) << id.toStdString();
    }
}

TEST(SchemaRulesStartup, RegisteringAgainReplacesAndStartUpRunsOnce)
{
    StartSchemas();
    const int count = TableRulesRegistry().Count();
    // One ID of each module.
    const QString ids[] = {Ids::ProItem, QStringLiteral("{02419036-8D88-435E-836B-AA2553D11389}")};

    // Remembers the class registered under an ID and registers it again when destroyed, also when
    // an ASSERT_ leaves the test early. It has to be made before the class is replaced.
    struct TRestore {
        QString Id;
        TDADataTableRulesClass Class;
        explicit TRestore(const QString &id) : Id(id), Class(FindSchemaClass(id)) {}
        ~TRestore() { RegisterTableRulesClass(Id, Class); }
    };
    // Held by pointer, so growth of the vector moves pointers and does not run a destructor that
    // would register a class too soon.
    std::vector<std::unique_ptr<TRestore>> restore;
    TDADataTableRulesClassInfo sentinel;
    sentinel.ClassName = QStringLiteral("Sentinel");
    for (const QString &id : ids) {
        restore.push_back(std::make_unique<TRestore>(id));
        ASSERT_NE(restore.back()->Class, nullptr);
        // Registered under the lower-case ID: the unchanged count below shows that it replaced the
        // entry and did not add a second one.
        RegisterTableRulesClass(id.toLower(), &sentinel);
    }
    EXPECT_EQ(TableRulesRegistry().Count(), count);

    // The steps have run: calling them again registers nothing.
    StartSchemas();
    for (const QString &id : ids) {
        TDADataTableRulesClass found = nullptr;
        ASSERT_TRUE(FindTableRulesClass(id, found));
        // Had the second start-up call registered anything, the real class would be back in place
        // of the sentinel.
        EXPECT_EQ(found, &sentinel) << id.toStdString();
    }
    EXPECT_EQ(TableRulesRegistry().Count(), count);
}
