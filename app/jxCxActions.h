#pragma once
// The grid actions: commands that act on the grid control that has the
// keyboard focus. Each family has its header:
//   jxCxCustomAction.h   the base class, the target and the execution events
//   jxCxRecordActions.h  inserting and deleting records
//   jxCxOptionActions.h  switches of the focused view's options
//   jxCxViewActions.h    expanding and collapsing, clearing the column sort
//   jxCxOutputActions.h  export and print
// This header includes them all and creates the styles module's instances.

#include "jxCxCustomAction.h"
#include "jxCxOptionActions.h"
#include "jxCxOutputActions.h"
#include "jxCxRecordActions.h"
#include "jxCxViewActions.h"

#include <vector>

class TSaveDialog;
class TdxComponentPrinter;

// The styles module's 32 grid action instances (acxDataInsert ...), owned by
// AOwner, each with its name, class, shortcut and level. The export and print
// actions get the dialog and printer given.
std::vector<TjxCustomCxAction *> CreateGridActions(QObject *AOwner, TSaveDialog *ASaveDialog = nullptr,
                                                   TdxComponentPrinter *APrinter = nullptr);
