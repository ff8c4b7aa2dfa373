// The OK/Cancel dialog base of the frames' dialogs: the button panel, its
// actions and the dialog's remembered state.

#include "Sotex.fm2btnBase.h"

#include "RtlApplication.h"
#include "Sotex.dmStyle.h"
#include "jxCfgStorage.h"
#include "jxStates.h"
#include "jxUtils.h"
#include "jxUtilsDialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

Tfrm2btnBase::TModalRunner &ModalRunner()
{
    static Tfrm2btnBase::TModalRunner runner;
    return runner;
}

} // namespace

Tfrm2btnBase::Tfrm2btnBase(QWidget *AParent) : TForm(AParent)
{
    setObjectName(QStringLiteral("frm2btnBase"));
    SetPosition(poScreenCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    FClientLayout = new QVBoxLayout(pnlClient);
    FClientLayout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(pnlClient, 1);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(6, 6, 6, 6);
    buttons->addStretch(1);
    actOK = new QAction(QStringLiteral("&OK"), this);
    actOK->setObjectName(QStringLiteral("actOK"));
    actCancel = new QAction(QStringLiteral("&Storno"), this);
    actCancel->setObjectName(QStringLiteral("actCancel"));
    btnOK = new QPushButton(actOK->text(), pnlButtons);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnCancel = new QPushButton(actCancel->text(), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addWidget(pnlButtons);
    connect(btnOK, &QPushButton::clicked, this, [this] { ButtonClicked(mrOk, actOK); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { ButtonClicked(mrCancel, actCancel); });
    connect(actOK, &QAction::triggered, this, [this] { actOKExecute(); });
    connect(actCancel, &QAction::triggered, this, [this] { actCancelExecute(); });

    ModuleState = new TJxModuleState(this);
    ModuleState->setObjectName(QStringLiteral("ModuleState"));
    if (dtmStyle)
        ModuleState->SetStorage(dtmStyle->CfgStorageIni);
}

Tfrm2btnBase::~Tfrm2btnBase()
{
    JxBeforeDestruction(this);
}

void Tfrm2btnBase::SetModalRunner(TModalRunner ARunner)
{
    ModalRunner() = std::move(ARunner);
}

int Tfrm2btnBase::ShowModal()
{
    FModalResult = mrNone;
    if (ModalRunner())
        return ModalRunner()(this);
    const int result = exec();
    return result == QDialog::Accepted ? mrOk : mrCancel;
}

void Tfrm2btnBase::ButtonClicked(int AResult, QAction *AAction)
{
    FModalResult = AResult;
    try {
        AAction->trigger();
    } catch (...) {
        FModalResult = mrNone;
        ApplicationHandleException();
        return;
    }
    if (FModalResult == mrOk)
        accept();
    else if (FModalResult != mrNone)
        QDialog::reject();
}

void Tfrm2btnBase::reject()
{
    // Esc and the window's close button answer as Storno does
    ButtonClicked(mrCancel, actCancel);
}

void Tfrm2btnBase::actOKExecute() {}

void Tfrm2btnBase::actCancelExecute() {}

void Tfrm2btnBase::FitToContents()
{
    adjustSize();
}
