#pragma once
// The bases of forms and frames. The owner chain routines know them by class
// name (QObject::inherits("TForm"), "TFrame").

#include <QDialog>
#include <QWidget>

// Base of every form: dialogs and the main window alike. A main window gives
// itself Qt::Window flags and turns CloseOnEscape off, so Esc does not close it.
class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~TForm() override;

    // Whether Esc rejects (closes) the form; on by default, as for any dialog.
    bool CloseOnEscape() const { return FCloseOnEscape; }
    void SetCloseOnEscape(bool value) { FCloseOnEscape = value; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool FCloseOnEscape = true;
};

// Base of the frames: a panel of controls placed on a form.
class TFrame : public QWidget {
    Q_OBJECT
public:
    explicit TFrame(QWidget *parent = nullptr);
    ~TFrame() override;
};
