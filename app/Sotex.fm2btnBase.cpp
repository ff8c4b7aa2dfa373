// The OK/Cancel dialog base of the frames' dialogs: the button panel, its
// actions and the dialog's remembered state.

#include "Sotex.fm2btnBase.h"

#include "RtlApplication.h"
#include "Sotex.dmStyle.h"
#include "jxCfgStorage.h"
#include "jxStates.h"
#include "jxUtils.h"
#include "jxUtilsDialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Builds a dialog with a client area above an OK/Storno panel and turns a click, Esc or the
// window's close button into a modal result. Both buttons and reject() go through ButtonClicked,
// which stores the result, runs the action's virtual handler and then closes the dialog unless the
// handler has put mrNone back. ShowModal hands the dialog to the runner kept here if one is set
// and otherwise calls exec(). When the dialog is shown, the focus goes to the first suitable field
// inside pnlClient.
Tfrm2btnBase::TModalRunner &ModalRunner()
{
    // Created on the first call, so a runner can be set regardless of static initialization order.
    // An empty function means exec().
    static Tfrm2btnBase::TModalRunner runner;
    return runner;
}

// A field a user types into, when it takes the text.
bool IsTypedField(const QWidget *AWidget)
{
    if (auto *line = qobject_cast<const QLineEdit *>(AWidget))
        return !line->isReadOnly();
    if (auto *memo = qobject_cast<const QPlainTextEdit *>(AWidget))
        return !memo->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(AWidget))
        return !text->isReadOnly();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(AWidget))
        return !spin->isReadOnly();
    // A plain drop-down list does not count as typed; FirstField can take it only as the fallback.
    if (auto *combo = qobject_cast<const QComboBox *>(AWidget))
        return combo->isEditable();
    return false;
}

// A field of any kind: a text, a number, a list or a choice (not a button
// that runs a command, not a page's tab).
bool IsField(const QWidget *AWidget)
{
    // QPushButton is a QAbstractButton too, so it has to be ruled out before the last test below,
    // which lets check boxes and radio buttons through.
    if (qobject_cast<const QPushButton *>(AWidget))
        return false;
    return qobject_cast<const QLineEdit *>(AWidget) || qobject_cast<const QPlainTextEdit *>(AWidget) ||
           qobject_cast<const QTextEdit *>(AWidget) || qobject_cast<const QAbstractSpinBox *>(AWidget) ||
           qobject_cast<const QComboBox *>(AWidget) || qobject_cast<const QAbstractButton *>(AWidget);
}

void SelectText(QWidget *AField)
{
    if (auto *line = qobject_cast<QLineEdit *>(AField))
        line->selectAll();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(AField))
        memo->selectAll();
    else if (auto *text = qobject_cast<QTextEdit *>(AField))
        text->selectAll();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(AField))
        spin->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(AField); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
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
    // Without auto-default, Storno does not take the default role from OK when it gets the focus.
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addWidget(pnlButtons);
    connect(btnOK, &QPushButton::clicked, this, [this] { ButtonClicked(mrOk, actOK); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { ButtonClicked(mrCancel, actCancel); });
    // The lambdas call the virtual methods, so a derived dialog's override runs. Triggering an
    // action directly runs just the handler; closing is the job of ButtonClicked.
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
    // Clears the answer of an earlier run, since the same dialog can be shown again.
    FModalResult = mrNone;
    if (ModalRunner())
        return ModalRunner()(this);
    // The answer comes from exec(), not from FModalResult: Accepted gives mrOk and everything else
    // mrCancel. A runner's value is passed on as it is.
    const int result = exec();
    return result == QDialog::Accepted ? mrOk : mrCancel;
}

void Tfrm2btnBase::ButtonClicked(int AResult, QAction *AAction)
{
    FModalResult = AResult;
    try {
        AAction->trigger();
    } catch (...) {
        // A handler that throws counts as not finished: the exception is reported and the dialog
        // stays open.
        FModalResult = mrNone;
        ApplicationHandleException();
        return;
    }
    // Reads the result again because the handler may have changed it. After OK it is mrOk and
    // accept() closes the dialog; if the handler set mrNone, neither branch runs.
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

void Tfrm2btnBase::showEvent(QShowEvent *AEvent)
{
    // the dialog's own show handler fills its fields first
    TForm::showEvent(AEvent);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window; the focus must then stay where the user left it.
    if (!AEvent->spontaneous())
        FocusFirstField();
}

QWidget *Tfrm2btnBase::FirstField() const
{
    QWidget *firstField = nullptr;
    // the focus chain runs through the whole window in the order Tab takes
    const QWidget *start = this;
    // The chain is circular, so the walk ends when it is back at the dialog.
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        // isVisibleTo(this) also works before the dialog is on screen, and it leaves out fields on
        // tabs that are not current.
        if (!pnlClient->isAncestorOf(w) || !w->isVisibleTo(this) || !w->isEnabled() ||
            !(w->focusPolicy() & Qt::TabFocus) || !IsField(w))
            continue;
        if (IsTypedField(w))
            return w;
        // Remembers only the first untyped field. With a check box, a read-only edit and a
        // writable edit in Tab order, the check box is remembered and the writable edit returned;
        // without the last one the check box is the result.
        if (!firstField)
            firstField = w;
    }
    return firstField;
}

void Tfrm2btnBase::FocusFirstField()
{
    QWidget *field = FirstField();
    if (!field)
        return;
    // A line edit selects its text by itself on Tab focus but not for this reason, hence the
    // SelectText call.
    field->setFocus(Qt::OtherFocusReason);
    SelectText(field);
}

void Tfrm2btnBase::actOKExecute() {}

void Tfrm2btnBase::actCancelExecute() {}

void Tfrm2btnBase::FitToContents()
{
    adjustSize();
}
