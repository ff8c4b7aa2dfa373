/*
 * Checks the static table definitions of the three document kinds, base, offer and drawdown,
 * without opening a dataset. Each case pairs one set of definitions with the dataset order, item
 * key and view fields expected of it. The test goes through the names first, then the master
 * links, the item key, and last the view and the period template, and hands the fields of each
 * table to CheckFields on the way. The link checks look masters up by name, so they lean on the
 * names being unique.
 */
#include "asBildora.dmBDX.Tables.h"

#include <QSet>
#include <gtest/gtest.h>

#include <functional>

namespace {

// An auto-increment key and the plain integer that refers to it link alike.
TDADataType LinkType(TDADataType AType)
{
    // A datAutoInc key and a datInteger reference both come out as datInteger and compare equal.
    // datInteger against datLargeInt still differs, so a link between integers of different width
    // fails.
    switch (AType) {
    case datAutoInc: return datInteger;
    case datLargeAutoInc: return datLargeInt;
    default: return AType;
    }
}

// AStored is true for the document's tables and false for the view and the period template, which
// may hold calculated fields. The checks are EXPECTs, so one bad field does not hide the next.
void CheckFields(const TBDXTableDef &ATable, bool AStored)
{
    SCOPED_TRACE(ATable.Component().toStdString());
    QSet<QString> names;
    for (const TBDXFieldDef &field : ATable.Fields) {
        SCOPED_TRACE(field.Name);
        // Compared in upper case: docID and DOCID would count as the same field.
        EXPECT_FALSE(names.contains(field.FieldName().toUpper())) << "duplicate field";
        names.insert(field.FieldName().toUpper());
        if (IsSizedStringType(field.DataType)) {
            EXPECT_GT(field.Size, 0);
        } else {
            EXPECT_EQ(field.Size, 0);
        }
        if (field.DisplayFormat || field.EditFormat) {
            EXPECT_TRUE(IsFloatType(field.DataType));
        }
        if (field.IsCalculated()) {
            EXPECT_FALSE(field.LogChanges());
        }
        if (AStored) {
            EXPECT_FALSE(field.IsCalculated()) << "a stored table holds no calculated field";
        }
        if (field.IsInPrimaryKey()) {
            EXPECT_TRUE(field.IsRequired());
        }
        if (field.DisplayLabel) {
            EXPECT_FALSE(field.Label().trimmed().isEmpty());
        }
    }
}

TEST(DocumentModule, TableDefinitionsAreConsistent)
{
    struct Case {
        const char *name;
        const TBDXModuleTables &tables;
        QStringList order; // the datasets in the file, without "BDX_"
        QString itemKey;
        QStringList viewFields;
        bool periods;
    };
    // The eleven datasets that each kind begins with; a case appends its own after them.
    const QStringList common = {"DOCUMENT", "CHANGE",  "GENERATOR", "PROPDEF", "PROPLIST", "PROPVALUE",
                                "FIRM",     "PERSON",  "PROJECT",   "PROFIRM", "VERSION"};
    // The offer has DEMAND ahead of ITEM and a different item key. Only the drawdown has PUMP and
    // PERIOD, and with them the pum view fields and a period template.
    const Case cases[] = {
        {"base", BDXBaseTables, common + QStringList{"ITEM", "ITEMHSC", "ADDITION", "HSCDEF", "HSCLIST"},
         "proID;verID;iteID", {"Price", "Weight", "Rubbish"}, false},
        {"offer", BDXDemandTables,
         common + QStringList{"DEMAND", "ITEM", "ITEMHSC", "ADDITION", "HSCDEF", "HSCLIST"}, "dmdID;dmdItemID",
         {"qOrig", "Price", "Weight", "Rubbish"}, false},
        {"drawdown", BDXPumpTables,
         common + QStringList{"ITEM", "ITEMHSC", "PUMP", "ADDITION", "PERIOD", "HSCDEF", "HSCLIST"},
         "proID;verID;iteID",
         {"Price", "Weight", "Rubbish", "pumSumQ", "pumSumQPercent", "pumSumPrice", "pumRestQ", "pumRestPrice"},
         true},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto &tables = c.tables.DocumentTables;

        // Names: unique, and in the file's order.
        QStringList order;
        QSet<QString> logical, components;
        for (const TBDXTableDef *table : tables) {
            // mid(4) drops the four characters of the prefix, so BDX_ITEM is listed as ITEM. The
            // next check makes sure that what was dropped really was BDX_.
            order << table->TableName().mid(4);
            EXPECT_TRUE(table->TableName().startsWith(QStringLiteral("BDX_")));
            EXPECT_FALSE(logical.contains(table->TableName().toUpper())) << table->LogicalName;
            EXPECT_FALSE(components.contains(table->Component().toUpper())) << table->ComponentName;
            logical.insert(table->TableName().toUpper());
            components.insert(table->Component().toUpper());
            CheckFields(*table, true);
        }
        EXPECT_EQ(order, c.order);

        // The tree: BDX_DOCUMENT is the root, and walking the links in
        // preorder (details in the order listed) gives the file's order.
        ASSERT_EQ(tables.front()->Master, nullptr);
        std::vector<const TBDXTableDef *> walked;
        // A std::function, because the lambda has to call itself by name. A table whose master is
        // not in the list, or whose links form a circle, is not reached from the root, so the
        // walked list comes out short.
        std::function<void(const TBDXTableDef *)> walk = [&](const TBDXTableDef *AMaster) {
            walked.push_back(AMaster);
            for (const TBDXTableDef *table : tables)
                if (table->Master && table->MasterName().compare(AMaster->TableName(), Qt::CaseInsensitive) == 0)
                    walk(table);
        };
        walk(tables.front());
        // Compares pointers, so the walk must meet the very same definitions in the same places,
        // not just equal names.
        EXPECT_EQ(walked, std::vector<const TBDXTableDef *>(tables.begin(), tables.end()));

        // Links: both sides exist, pairwise, with matching types; a master
        // has a data source; the link fills the detail's required fields.
        for (const TBDXTableDef *detail : tables.subspan(1)) {
            SCOPED_TRACE(detail->LogicalName);
            const TBDXTableDef *master = c.tables.FindTable(detail->MasterName());
            // Asserted rather than expected, since master is dereferenced right below.
            ASSERT_NE(master, nullptr);
            EXPECT_NE(master->SourceName, nullptr);
            const QStringList masterFields = detail->MasterFieldNames(), detailFields = detail->DetailFieldNames();
            ASSERT_FALSE(masterFields.isEmpty());
            ASSERT_EQ(masterFields.size(), detailFields.size());
            // Fields pair up by position: the first master field feeds the first detail field, and
            // so on. The equal sizes asserted above keep both indexes in range.
            for (qsizetype i = 0; i < masterFields.size(); ++i) {
                const TBDXFieldDef *m = master->FindField(masterFields[i]);
                const TBDXFieldDef *d = detail->FindField(detailFields[i]);
                ASSERT_NE(m, nullptr) << masterFields[i].toStdString();
                ASSERT_NE(d, nullptr) << detailFields[i].toStdString();
                EXPECT_EQ(LinkType(m->DataType), LinkType(d->DataType)) << d->Name;
                EXPECT_TRUE(d->IsRequired()) << d->Name;
            }
        }

        // The item key that the view locates items by.
        const TBDXTableDef *item = c.tables.FindTable(u"bdx_item");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->PrimaryKeyFieldNames().join(u';'), c.itemKey);
        for (const QString &key : c.itemKey.split(u';'))
            EXPECT_NE(item->FindField(key), nullptr) << key.toStdString();

        // The view and the period template: never stored, no master.
        ASSERT_NE(c.tables.View, nullptr);
        EXPECT_EQ(c.tables.View->TableName(), QStringLiteral("BDX_VIEW"));
        EXPECT_EQ(c.tables.View->Master, nullptr);
        QStringList viewFields;
        // The view's fields must match the case in number, order and spelling, and each is a
        // datFloat.
        for (const TBDXFieldDef &field : c.tables.View->Fields) {
            viewFields << field.FieldName();
            EXPECT_EQ(field.DataType, datFloat) << field.Name;
        }
        EXPECT_EQ(viewFields, c.viewFields);
        CheckFields(*c.tables.View, false);
        // Holds in both directions: a missing template fails for the drawdown, and a stray one
        // fails for the base and the offer.
        EXPECT_EQ(c.tables.PeriodFields != nullptr, c.periods);
        if (c.tables.PeriodFields) {
            EXPECT_EQ(c.tables.PeriodFields->Master, nullptr);
            CheckFields(*c.tables.PeriodFields, false);
        }
    }
}

} // namespace
