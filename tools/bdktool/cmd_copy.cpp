// bdktool copy IN OUT: reads every dataset of a table stream as it is stored
// and writes them again as a new stream (OUT may be IN).

#include "bdktool.h"

#include "jxDAClassesStream.h"
#include "uDAMemDataTable.h"

#include <QFile>

int RunCopy(const QStringList &args)
{
    if (args.size() != 2)
        return BdkUsageError();
    TDASharedTableArray tables;
    {
        QFile in(args[0]);
        if (!BdkOpenForReading(in))
            return 1;
        TDABin2DataStreamer streamer;
        streamer.Initialize(&in, aiRead);
        for (int i = 0; i < streamer.DatasetCount(); ++i)
            tables.push_back(ReadStoredDataset(streamer, streamer.GetDatasetNames(i)));
        streamer.Finalize();
    }
    TDADataTableArray list;
    for (const auto &t : tables)
        list.push_back(t.get());
    SaveDataTablesToFile(args[1], list, true);
    return 0;
}
