// The dialog asking for the index by which the prices of the marked offer
// items change.

#include "Sotex.fm2btnOfferPriceIndex.h"

#include "cxEdit.h"
#include "jxStates.h"

#include <QFormLayout>
#include <QLabel>

// Adds a single calculator edit with its label to the OK/Storno base; the number entered stays in
// edtPriceIndex, and the dialog itself neither checks nor applies it.
Tfrm2btnOfferPriceIndex::Tfrm2btnOfferPriceIndex(QWidget *AParent) : Tfrm2btnBase(AParent)
{
    setObjectName(QStringLiteral("frm2btnOfferPriceIndex"));
    SetBorderStyle(bsDialog);
    // The base constructor has already created ModuleState, so it can be switched off here.
    ModuleState->SetActive(false);
    auto *form = new QFormLayout;
    edtPriceIndex = new TcxCalcEdit(pnlClient);
    edtPriceIndex->setObjectName(QStringLiteral("edtPriceIndex"));
    edtPriceIndex->setFixedWidth(104);
    edtPriceIndex->SetValue(0);
    lblPriceIndex = new QLabel(QStringLiteral("Index na úpravu ceny"), pnlClient);
    lblPriceIndex->setObjectName(QStringLiteral("lblPriceIndex"));
    lblPriceIndex->setBuddy(edtPriceIndex);
    form->addRow(lblPriceIndex, edtPriceIndex);
    ClientLayout()->addLayout(form);
    resize(244, 91);
}
