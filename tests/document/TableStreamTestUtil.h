#pragma once
// Helpers of the table-stream tests: fixture files, byte buffers, tables.

#include "TableStreamFixtureWriter.h"

#include "uDAMemDataTable.h"
#include "RtlExceptions.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <vector>
#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

// Readable values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral("; ")).toStdString() << ']';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << b.toHex(' ').toStdString();
}

namespace tstest {

inline QString DataDir()
{
#ifdef BDK_TABLESTREAM_DATA_DIR
    // the build names the folder: __FILE__ may be relative (a compiler launcher
    // that rewrites paths)
    return QStringLiteral(BDK_TABLESTREAM_DATA_DIR);
#else
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/data");
#endif
}

inline QByteArray ReadDataFile(const QString &name)
{
    QFile f(DataDir() + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline QByteArray ToQBytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// A read-write buffer over a copy of the bytes, positioned at 0.
struct Buffer {
    QByteArray bytes;
    QBuffer dev;
    explicit Buffer(const QByteArray &b = QByteArray()) : bytes(b)
    {
        dev.setBuffer(&bytes);
        dev.open(QIODevice::ReadWrite);
    }
};

// A random-access device over bytes that refuses every write once
// WriteLimit bytes have been written through it.
class RefusingDevice : public QIODevice {
public:
    explicit RefusingDevice(qint64 writeLimit) : WriteLimit(writeLimit) { open(QIODevice::ReadWrite); }
    QByteArray Data;
    qint64 WriteLimit;
    qint64 Written = 0;
    bool isSequential() const override { return false; }
    qint64 size() const override { return Data.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, Data.size() - pos());
        if (n <= 0)
            return 0;
        std::memcpy(data, Data.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (Written + len > WriteLimit)
            return -1;
        Written += len;
        const qint64 p = pos();
        if (p + len > Data.size())
            Data.resize(p + len);
        std::memcpy(Data.data() + p, data, size_t(len));
        return len;
    }
};

inline std::shared_ptr<TDADataTable> NewTable(const QString &logicalName = QString())
{
    auto t = std::make_shared<TDAMemDataTable>();
    t->SetLogicalName(logicalName);
    return t;
}

struct FieldDef {
    QString Name;
    TDADataType Type;
    int Size = 0;
};

// An open table with the fields and rows (appended and posted one by one).
inline std::shared_ptr<TDADataTable> MakeTable(const QString &logicalName, const std::vector<FieldDef> &fields,
                                               const std::vector<std::vector<Value>> &rows = {})
{
    auto t = NewTable(logicalName);
    for (const FieldDef &f : fields)
        t->Fields().Add(f.Name, f.Type, f.Size);
    t->Open();
    for (const auto &row : rows) {
        t->Append();
        for (size_t i = 0; i < row.size(); ++i)
            t->Field(int(i))->SetAsVariant(row[i]);
        t->Post();
    }
    return t;
}

// The message of the exception fn raises, or "<no error>".
template <typename E = Exception, typename Fn>
QString ErrorOf(Fn fn)
{
    try {
        fn();
    } catch (const E &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// The values of every row, as text, one string per row.
inline QStringList RowsText(TDADataTable &t)
{
    QStringList rows;
    for (int r = 0; r < t.RecordCount(); ++r) {
        TDARowReadGuard at(t, r);
        QStringList cells;
        for (TDAField *f : t.Fields())
            cells.append(f->IsNull() ? QStringLiteral("NULL") : f->AsVariant().ToString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

inline QString Hex(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex(' ')).toUpper();
}

} // namespace tstest
