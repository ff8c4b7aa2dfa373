// bdktool rules: the table-rules registry after both schema start-up steps.
//
//   rules        one line per registry entry, in registry order:
//                n, rules ID, class, interface GUID, type letters, members
//   rules ID...  per argument: the argument and the class found, or "-"

#include "bdktool.h"

#include "asBildora.SchemaClient_Data.h"
#include "asCommon.SchemaClient_Config.h"

int RunRules(const QStringList &args)
{
    asBildora::SchemaClient_Data::RegisterDataSchemaTableRules();
    asCommon::SchemaClient_Config::RegisterConfigSchemaTableRules();

    if (args.isEmpty()) {
        int n = 0;
        for (const auto &[id, cls] : TableRulesRegistry().Entries()) {
            const TSchemaRulesClass *schema = SchemaRulesClass(cls);
            const QString dash = QStringLiteral("-");
            BdkOut(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                       .arg(++n)
                       .arg(id, cls ? cls->ClassName : dash,
                            schema ? QString::fromLatin1(schema->Row.InterfaceGUID) : dash,
                            schema ? QString::fromLatin1(schema->Row.Letters) : dash,
                            schema ? QString::fromLatin1(schema->Row.Members) : dash));
        }
    } else {
        for (const QString &id : args) {
            TDADataTableRulesClass cls = nullptr;
            const bool found = FindTableRulesClass(id, cls) && cls;
            BdkOut(QStringLiteral("%1\t%2\n").arg(id, found ? cls->ClassName : QStringLiteral("-")));
        }
    }

    // Shutdown in reverse order.
    asCommon::SchemaClient_Config::FinalizeConfigSchemaTableRules();
    asBildora::SchemaClient_Data::FinalizeDataSchemaTableRules();
    return 0;
}
