#pragma once
// The card of the own firm: the bidder of an offer (mode 1) or the supplier
// of a drawdown (mode 2). The user edits the firm's data; OK keeps them only
// with a name filled in, Storno drops them.

#include "RtlComponent.h"
#include "Sotex.fm2btnBase.h"

class QMenu;
class TdtmBDX;
class TfraFirm;

class Tfrm2btnSupplierCard : public Tfrm2btnBase {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "Tfrm2btnSupplierCard")
public:
    Q_INVOKABLE explicit Tfrm2btnSupplierCard(QWidget *AParent = nullptr);

    void Initialize(TdtmBDX *ABDXModule, int AMode);
    int Mode() const { return FMode; }

    TfraFirm *fraSupplier = nullptr;
    QMenu *pmnPerson = nullptr;

    void FormShow(QObject *Sender);
    void FormClose(QObject *Sender, TCloseAction &Action);
    void actOKExecute() override;

private:
    QString RoleWord() const;
    TdtmBDX *FBDXModule = nullptr;
    int FMode = 1;
};
