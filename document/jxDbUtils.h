#pragma once
// Small dataset utilities of the in-house data layer.

#include "uDATypes.h"

#include <vector>

// One data event held back instead of being sent to the data links: its kind
// and its info argument.
struct TJxDataEventRecord {
    TDataEvent Event;
    TDADataEventInfo Info;
};
using TJxDataEventRecordList = std::vector<TJxDataEventRecord>;

// A dataset whose data events can be collected instead of dispatched. While a
// list is installed every data event of the dataset is appended to it and no
// data link sees it; whoever installs a list owns it and decides what happens
// to the collected events.
class IJxDataEventControl {
public:
    virtual ~IJxDataEventControl() = default;
    // Installs AList (nullptr dispatches again) and returns the list that was
    // installed before.
    virtual TJxDataEventRecordList *SetPostponeDataEventList(TJxDataEventRecordList *AList) = 0;
};
