// The stand-in for the main window that keeps a document view's layout in
// the styles module's settings, for bdktool grid --layout and the tests.

#include "BdkGridForm.h"

#include "BdkGrid.h"
#include "Sotex.dmStyle.h"
#include "cxGridTableView.h"
#include "jxCfgStorage.h"
#include "jxComponentFiler.h"
#include "jxStates.h"

TBdkLayoutForm::TBdkLayoutForm(TdtmBDX &AModule)
{
    setObjectName(QStringLiteral("frmAdmin"));
    fraOffer = new TFrame(this);
    fraOffer->setObjectName(QStringLiteral("fraOffer"));
    grdView = BdkCreateViewGrid(fraOffer, AModule);
    ModuleState = new TJxModuleState(this);
    ModuleState->setObjectName(QStringLiteral("ModuleState"));
    if (dtmStyle) {
        ModuleState->SetStorage(dtmStyle->CfgStorageIni);
        ModuleState->ChildStates()->Components()->Links()->AddLink(grdView, dtmStyle->ComponentFiler);
    }
    ModuleState->ChildStates()->Components()->SetNameInSection(true);
}

TBdkLayoutForm::~TBdkLayoutForm()
{
    JxBeforeDestruction(this);
}
