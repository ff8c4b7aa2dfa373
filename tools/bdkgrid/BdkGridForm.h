#pragma once
// The main window's stand-in for `bdktool grid --layout` and the tests: a form
// of class "TfrmAdmin" ("frmAdmin") that owns the frame "fraOffer" with the
// document's view "grdView" (BdkCreateViewGrid), and a module state
// "ModuleState" that keeps the view's layout in the styles module's settings:
// storage dtmStyle.CfgStorageIni, Components with NameInSection, one link
// grdView => dtmStyle.ComponentFiler. Create it with JxCreateComponent, so the
// layout is restored; deleting it saves the layout. dtmStyle must exist.

#include "GuiForms.h"

class TdtmBDX;
class TcxGridDBBandedTableView;
class TJxModuleState;

class TBdkLayoutForm : public TForm {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "TfrmAdmin")
public:
    explicit TBdkLayoutForm(TdtmBDX &AModule);
    ~TBdkLayoutForm() override;

    TFrame *fraOffer;
    TcxGridDBBandedTableView *grdView;
    TJxModuleState *ModuleState;
};
