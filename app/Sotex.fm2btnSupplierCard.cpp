// The card of the own firm (the offer's bidder or the drawdown's supplier),
// kept on OK only with a name filled in.

#include "Sotex.fm2btnSupplierCard.h"

#include "Sotex.dmStyle.h"
#include "Sotex.frFirm.h"
#include "asBildora.dmBDX.h"
#include "cxGridTableView.h"
#include "jxCxActions.h"
#include "jxUtilsDialog.h"
#include "uDAFields.h"

#include <QMenu>
#include <QVBoxLayout>

// An editing dialog for the firm a module finds under the role "D". Initialize must come before
// the show, since it supplies the module and the mode that picks the wording. FormShow opens the
// firm in the frame, actOKExecute refuses OK while the name check fails, and FormClose posts or
// cancels the edits by the modal result.
Tfrm2btnSupplierCard::Tfrm2btnSupplierCard(QWidget *AParent) : Tfrm2btnBase(AParent)
{
    setObjectName(QStringLiteral("frm2btnSupplierCard"));
    setWindowTitle(QStringLiteral("Karta uchazeče nebo dodavatele"));
    resize(520, 560);
    fraSupplier = new TfraFirm(pnlClient);
    fraSupplier->setObjectName(QStringLiteral("fraSupplier"));
    fraSupplier->SetEditable(true);
    ClientLayout()->addWidget(fraSupplier);
    pmnPerson = new QMenu(this);
    pmnPerson->setObjectName(QStringLiteral("pmnPerson"));
    // Without the style module the menu is still attached, just empty.
    if (dtmStyle) {
        for (const char *name : {"acxDataInsert", "acxDataDelete"})
            if (QAction *action = dtmStyle->GridAction(QString::fromLatin1(name)))
                pmnPerson->addAction(action);
    }
    fraSupplier->grdPerson->SetPopupMenu(pmnPerson);
    ModuleEvents().OnShow = TNotifyEvent(this, &Tfrm2btnSupplierCard::FormShow);
    ModuleEvents().OnClose = TCloseEvent(this, &Tfrm2btnSupplierCard::FormClose);
}

QString Tfrm2btnSupplierCard::RoleWord() const
{
    // A mode other than 2 counts as the bidder. The word form fits both the caption and the error
    // text.
    return FMode == 2 ? QStringLiteral("dodavatele") : QStringLiteral("uchazeče");
}

void Tfrm2btnSupplierCard::Initialize(TdtmBDX *ABDXModule, int AMode)
{
    FBDXModule = ABDXModule;
    FMode = AMode;
    setWindowTitle(QStringLiteral("Karta ") + RoleWord());
}

void Tfrm2btnSupplierCard::FormShow(QObject *)
{
    if (!FBDXModule || !FBDXModule->FindFirmByRole(QStringLiteral("D")))
        return;
    fraSupplier->OpenData(FBDXModule, FBDXModule->tblFirm_firID->AsInteger(), false);
}

void Tfrm2btnSupplierCard::actOKExecute()
{
    if (fraSupplier->CheckFilledDescr())
        return; // closes with OK
    // Resetting the result keeps the dialog open with the edits intact, so the user can fill in
    // the name.
    SetModalResult(mrNone);
    JxShowError(QStringLiteral("Musíte zadat název ") + RoleWord());
}

void Tfrm2btnSupplierCard::FormClose(QObject *, TCloseAction &)
{
    // The edits are settled before CloseData. A result other than mrOk drops them.
    if (ModalResult() == mrOk)
        fraSupplier->PostUpdates();
    else
        fraSupplier->CancelUpdates();
    fraSupplier->CloseData();
}
