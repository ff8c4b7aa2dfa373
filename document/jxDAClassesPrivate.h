#pragma once
// Helpers shared by the sources of jxDAClasses (not part of its interface).

#include "jxDAClasses.h"

#include <vector>

// Field names of a ";"-separated list, each trimmed; a trailing ";" ends the
// list, an empty name in the middle stays (and is then not found).
QStringList JxSplitFieldNames(const QString &AFieldList);

// The table, its clone source and its clones, transitively, each once.
std::vector<TDADataTable *> JxCloneFamily(TDADataTable *ATable);

// Moves to the row ARecID unless it is the current row. EDAException
// "Couldn't find record #%s" when the table does not show it.
void JxLocateRecID(TDADataTable *ATable, int ARecID);

// Raises a clear error when a list of names and its values differ in length.
void JxCheckValueCount(qsizetype ANameCount, qsizetype AValueCount);

// The main thread of the data layer: that of the application object, else the
// thread that first used the layer.
bool JxDAIsMainThread();

// Switches a table's change logging for a scope.
namespace JxDAMessages {
inline QString NotEditing() { return QStringLiteral("Dataset not in edit or insert mode"); }
inline QString DatasetClosed() { return QStringLiteral("Cannot perform this operation on a closed dataset"); }
} // namespace JxDAMessages
