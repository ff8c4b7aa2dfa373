#include "GuiForms.h"

#include <QKeyEvent>

TForm::TForm(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

TForm::~TForm() = default;

void TForm::keyPressEvent(QKeyEvent *event)
{
    if (!FCloseOnEscape && event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

TFrame::TFrame(QWidget *parent) : QWidget(parent) {}

TFrame::~TFrame() = default;
