#pragma once
// Interface requests by GUID. A table implements no interface by GUID itself,
// so a request goes to its rules object, which answers when it implements
// IDAInterfaceProvider. The typed request is TDADataTable::QueryInterface<I>().

#include "uDATableRules.h"

#include <QStringView>

class IDAInterfaceProvider {
public:
    // The interface whose GUID is iid (letter case ignored), or nullptr.
    virtual IDAStronglyTypedDataTable *GetInterface(QStringView iid) = 0;

protected:
    ~IDAInterfaceProvider() = default;
};

// The interface with GUID iid of the table's rules object; nullptr when the
// table has no rules object or the object does not implement it.
IDAStronglyTypedDataTable *QueryInterfaceByGuid(const TDADataTable &table, QStringView iid);
