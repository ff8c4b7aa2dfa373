#pragma once
// Helpers of the document tests: generated files, modules loaded from bytes,
// table listings and small row lookups.

#include "BDXStreamer.h"
#include "BdkGen.h"
#include "asBildora.dmBDX_Demand.h"
#include "asBildora.dmBDX_Pump.h"
#include "uDABin2DataStreamerDump.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace doctest {

// Generated once per test run.
inline const QByteArray &Sample(const QString &AType)
{
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(AType);
    if (it == cache.end())
        it = cache.insert(AType, BdkGenerateSample(AType));
    return *it;
}

inline const QByteArray &Edge(const QString &AName)
{
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(AName);
    if (it == cache.end())
        it = cache.insert(AName, BdkGenerateEdge(AName));
    return *it;
}

template <class T>
std::unique_ptr<T> Load(const QByteArray &ABytes)
{
    auto module = std::make_unique<T>();
    QBuffer buffer;
    buffer.setData(ABytes);
    buffer.open(QIODevice::ReadOnly);
    module->LoadFromStream(&buffer);
    return module;
}

template <class T>
std::unique_ptr<T> Open(const QByteArray &ABytes)
{
    std::unique_ptr<T> module = Load<T>(ABytes);
    module->OpenView();
    return module;
}

inline QByteArray Save(TdtmBDX &AModule)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    AModule.SaveToStream(&buffer);
    return buffer.data();
}

inline QStringList Dump(const QByteArray &ABytes)
{
    QBuffer buffer;
    buffer.setData(ABytes);
    buffer.open(QIODevice::ReadOnly);
    QStringList lines;
    DumpTableStream(&buffer, [&](const QString &ALine) { lines << ALine; });
    return lines;
}

// The listing of one dataset: its "dataset" line, fields and rows.
inline QStringList DumpDataset(const QByteArray &ABytes, const QString &AName)
{
    QStringList result;
    bool inside = false;
    for (const QString &line : Dump(ABytes)) {
        if (line.startsWith(QLatin1String("dataset\t")) || line == QLatin1String("end"))
            inside = line.section(u'\t', 1, 1).compare(AName, Qt::CaseInsensitive) == 0;
        if (inside)
            result << line;
    }
    return result;
}

inline void WriteFile(const QString &AFileName, const QByteArray &ABytes)
{
    QFile file(AFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(ABytes), ABytes.size());
}

inline QByteArray ReadFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline TDAField *F(TDADataTable *ATable, const char *AName)
{
    return ATable->FieldByName(QString::fromLatin1(AName));
}

// Positions the table on the row whose field holds the value.
inline bool Find(TDADataTable *ATable, const char *AField, const Value &AValue)
{
    return ATable->Locate(QString::fromLatin1(AField), AValue);
}

// Every row of the table (whatever its master row), as one list of values
// in dump form each, in the order the rows were added.
QList<QStringList> AllRows(TDADataTable *ATable);

// The message of the exception ARun raises, or "" when it raises none.
template <class TException, class TRun>
QString MessageOf(TRun ARun)
{
    try {
        ARun();
    } catch (const TException &e) {
        return e.Message();
    }
    return QString();
}

} // namespace doctest
