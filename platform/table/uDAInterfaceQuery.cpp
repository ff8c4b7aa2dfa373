// Interface requests by GUID, answered by a table's rules object.

#include "uDAInterfaceQuery.h"

IDAStronglyTypedDataTable *QueryInterfaceByGuid(const TDADataTable &table, QStringView iid)
{
    if (auto *provider = dynamic_cast<IDAInterfaceProvider *>(table.BusinessRules()))
        return provider->GetInterface(iid);
    return nullptr;
}
