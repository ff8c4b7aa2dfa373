#pragma once
// Helpers of the typed table-rules tests: start-up, class lookup, and tables
// shaped like a catalogue row.

#include "asBildora.SchemaClient_Data.h"
#include "asCommon.SchemaClient_Config.h"
#include "uDAMemDataTable.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace Data = asBildora::SchemaClient_Data;
namespace Config = asCommon::SchemaClient_Config;

// Both start-up steps, as the program runs them.
inline void StartSchemas()
{
    Data::RegisterDataSchemaTableRules();
    Config::RegisterConfigSchemaTableRules();
}

inline const TSchemaRulesClass *FindSchemaClass(const QString &rulesId)
{
    TDADataTableRulesClass cls = nullptr;
    if (!FindTableRulesClass(rulesId, cls))
        return nullptr;
    return SchemaRulesClass(cls);
}

inline TDADataType DataTypeOfLetter(char letter)
{
    switch (letter) {
    case 'I': return datInteger;
    case 'S': return datString;
    case 'D': return datDateTime;
    case 'F': return datFloat;
    case 'W': return datSmallInt;
    case 'M': return datMemo;
    default: return datBlob;
    }
}

// A distinct non-null value for field k of the letter.
inline Value SampleValue(char letter, int k)
{
    switch (letter) {
    case 'I': return Value(1000 + k);
    case 'S': return Value(QStringLiteral("s%1").arg(k));
    case 'D': return Value::FromDate(40000.25 + k);
    case 'F': return Value(0.5 + k);
    case 'W': return Value::Int(Value::Kind::Int16, 100 + k);
    case 'M': return Value(QStringLiteral("m%1\r\nline\r\n").arg(k));
    default: return Value::FromBytes(QByteArray("b") + QByteArray::number(k));
    }
}

// An open table with the row's fields ("F0", "F1"...; only the first `count`
// when count >= 0) and one posted row, filled with SampleValue or left null.
inline std::unique_ptr<TDAMemDataTable> MakeRowTable(const TSchemaTableRow &row, int count = -1, bool fill = true)
{
    auto t = std::make_unique<TDAMemDataTable>();
    t->setObjectName(QString::fromLatin1(row.Table));
    const QByteArray letters(row.Letters);
    const int n = count >= 0 ? count : int(letters.size());
    for (int k = 0; k < n; ++k)
        t->Fields().Add(QStringLiteral("F%1").arg(k), DataTypeOfLetter(letters[k]));
    t->Open();
    t->Append();
    if (fill)
        for (int k = 0; k < n; ++k)
            t->Fields().Fields(k)->SetAsVariant(SampleValue(letters[k], k));
    t->Post();
    return t;
}

// A row table with the rules object of the class registered under rulesId.
inline std::unique_ptr<TDAMemDataTable> MakeRulesTable(const QString &rulesId, int count = -1, bool fill = true)
{
    StartSchemas();
    const TSchemaRulesClass *cls = FindSchemaClass(rulesId);
    if (!cls)
        throw std::runtime_error("no schema class under " + rulesId.toStdString());
    auto t = MakeRowTable(cls->Row, count, fill);
    t->SetBusinessRulesID(rulesId);
    return t;
}

// The typed interface of the table's rules object; fails the test when absent.
template <class I>
I *Typed(TDADataTable &t)
{
    I *intf = t.QueryInterface<I>();
    if (!intf)
        throw std::runtime_error("the table does not answer the interface");
    return intf;
}

// Every field's value, for "nothing else changed" checks.
inline std::vector<Value> RowValues(TDADataTable &t)
{
    std::vector<Value> out;
    for (int k = 0; k < t.FieldCount(); ++k)
        out.push_back(t.Fields().Fields(k)->AsVariant());
    return out;
}

// Rules IDs used by several suites.
namespace Ids {
inline const QString ProItem = QStringLiteral("{B269ACA8-681A-4C3A-9B6A-36BD5F34F322}");
inline const QString ProEvent = QStringLiteral("{9EC171AD-AFBD-4E5E-A4E9-08836194D9AC}");
inline const QString ViewStyleScript = QStringLiteral("{314CBDC7-CF94-4538-A6EC-10BA3B8DBD12}");
inline const QString ConfigGJournal = QStringLiteral("{E644CAE8-94AC-4101-8C07-CD3B7E119026}");
inline const QString ConfigGLock = QStringLiteral("{A94267BB-3E6B-48C6-835E-1343FFF8A71E}");
inline const QString ConfigGUdvNumber = QStringLiteral("{9074871A-9ECF-4012-B26C-49AAAAE2426C}");
inline const QString DataGUdvNumber = QStringLiteral("{1262D97D-12C2-4213-807F-8E57E10B4B43}");
inline const QString DataSysCommandGuid = QStringLiteral("{E2743014-D5D6-49D0-B8EC-AA8879E9CCBA}");
inline const QString ConfigSysCommandGuid = QStringLiteral("{3169F0CF-B979-4AA7-BD28-2EABEF862860}");
inline const QString DataGFile = QStringLiteral("{733ECDAD-6B9F-4E08-B26C-2576CB7334C4}");
inline const QString ConfigGFile = QStringLiteral("{5EFBD394-85BF-423B-84A5-2396C60B2F44}");
inline const QString ViewUserGrid = QStringLiteral("{55744680-7CC7-49B9-B7CA-A45FB6B5DA9C}");
} // namespace Ids
