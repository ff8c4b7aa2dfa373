#pragma once
// Reads a table stream every way a reader can: dataset by dataset as the dump
// tool does, into fixed tables named after the stored datasets (so the
// straight read, the copy by name and the stored-field checks all run), and
// every delta. The errors a damaged stream may cause are expected and
// swallowed; any other exception passes on.

#include "jxDAClassesStream.h"
#include "uDABin2DataStreamerDump.h"
#include "uDADelta.h"
#include "uDAExceptions.h"
#include "uDAMemDataTable.h"

#include <QBuffer>
#include <QByteArray>

namespace tstest {

template <typename Fn>
inline bool ExpectedErrorsOnly(Fn fn)
{
    try {
        fn();
        return true;
    } catch (const EDAException &) {
    } catch (const EConvertError &) {
    } catch (const EDatabaseError &) {
    }
    return false;
}

inline void ExerciseTableStream(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    ExpectedErrorsOnly([&] { DumpTableStream(&dev, [](const QString &) {}); });

    dev.seek(0);
    TDABin2DataStreamer s;
    if (!ExpectedErrorsOnly([&] { s.Initialize(&dev, aiRead); }))
        return;
    for (int i = 0; i < s.DatasetCount(); ++i) {
        TDAMemDataTable table;
        table.SetLogicalName(s.GetDatasetNames(i));
        table.Fields().Add(QStringLiteral("id"), datInteger);
        table.Fields().Add(QStringLiteral("name"), datString, 20);
        table.Fields().Add(QStringLiteral("value"), datFloat);
        ExpectedErrorsOnly([&] { TDABin2DataStreamer_Helper::ReadDataTables(s, {&table}); });
    }
    for (int i = 0; i < s.DeltaCount(); ++i)
        ExpectedErrorsOnly([&] { s.ReadDelta(s.GetDeltaNames(i)); });
    s.Finalize();
}

} // namespace tstest
