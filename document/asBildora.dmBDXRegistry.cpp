// The start-up registration of the document classes.

#include "asBildora.dmBDX.h"
#include "asBildora.dmBDX_Demand.h"
#include "asBildora.dmBDX_Pump.h"

// The base class is registered before its two subclasses, and UnRegisterBDXDocumentClasses takes
// them out in exactly the reverse order.
void RegisterBDXDocumentClasses()
{
    TdtmBDX::RegisterBDXModuleClass(TdtmBDX::StaticClass());
    TdtmBDX::RegisterBDXModuleClass(TdtmBDX_Pump::StaticClass());
    TdtmBDX::RegisterBDXModuleClass(TdtmBDX_Demand::StaticClass());
}

// A class added to RegisterBDXDocumentClasses needs its mirror call here.
void UnRegisterBDXDocumentClasses()
{
    TdtmBDX::UnRegisterBDXModuleClass(TdtmBDX_Demand::StaticClass());
    TdtmBDX::UnRegisterBDXModuleClass(TdtmBDX_Pump::StaticClass());
    TdtmBDX::UnRegisterBDXModuleClass(TdtmBDX::StaticClass());
}
