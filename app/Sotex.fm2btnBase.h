#pragma once
// The OK/Cancel dialog from which the frames' dialogs derive: a button panel
// at the bottom with "&OK" (the default button) and "&Storno" (Esc), their
// actions and a module state kept in the styles module's settings.
//
// A button sets the dialog's result before its action runs: an OK handler
// that finds the input invalid sets the result back to mrNone, and the
// dialog stays open.
//
// A dialog opens with the keyboard in its first field (after its own show
// handler has filled it) and that field's text selected, so what the user
// types replaces it: the first field the user can type into, in the order
// Tab goes through them; a dialog with none (a choice, read-only cards)
// starts in its first field of any kind.

#include "GuiForms.h"
#include "jxUtils.h"

#include <functional>

class QAction;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;
class TJxModuleState;

class Tfrm2btnBase : public TForm {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "Tfrm2btnBase")
public:
    Q_INVOKABLE explicit Tfrm2btnBase(QWidget *AParent = nullptr);
    ~Tfrm2btnBase() override;

    // Shows the dialog modally and returns mrOk or mrCancel (through the modal runner).
    int ShowModal();
    // The result the buttons set; mrNone keeps the dialog open.
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int AResult) { FModalResult = AResult; }

    // How dialogs are run modally; tests may replace it. Resets to exec() with nullptr.
    using TModalRunner = std::function<int(Tfrm2btnBase *)>;
    static void SetModalRunner(TModalRunner ARunner);

    QWidget *pnlClient = nullptr;
    QWidget *pnlButtons = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QAction *actOK = nullptr;
    QAction *actCancel = nullptr;
    TJxModuleState *ModuleState = nullptr;

public slots:
    virtual void actOKExecute();
    virtual void actCancelExecute();

protected:
    // The layout of the client area above the buttons.
    QVBoxLayout *ClientLayout() const { return FClientLayout; }
    // Sizes the dialog around its client area and buttons.
    void FitToContents();
    void reject() override;
    void showEvent(QShowEvent *AEvent) override;

private:
    void ButtonClicked(int AResult, QAction *AAction);
    // The field the keyboard starts in (see above), or nullptr.
    QWidget *FirstField() const;
    void FocusFirstField();
    QVBoxLayout *FClientLayout = nullptr;
    int FModalResult = 0;
};

// Creates a dialog of class F, lets AInit prepare it, shows it modally,
// runs AOnOk on it when it closed with OK, and frees it; returns the modal
// result (mrNone when it could not be created).
template <class F, class Init, class OnOk>
int JxRunDialog(Init &&AInit, OnOk &&AOnOk)
{
    F *form = nullptr;
    if (!JxCreateForm(form))
        return 0;
    struct TFree {
        F *Form;
        ~TFree() { delete Form; }
    } free{form};
    AInit(form);
    const int result = form->ShowModal();
    if (result == 1) // mrOk
        AOnOk(form);
    return result;
}

template <class F, class Init>
int JxRunDialog(Init &&AInit)
{
    return JxRunDialog<F>(std::forward<Init>(AInit), [](F *) {});
}
