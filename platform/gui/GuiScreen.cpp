// The screen service over Qt Widgets: focus, the cursor stack, the active
// form, message boxes and monitors, installed once a QApplication exists.

#include "GuiScreen.h"

#include "GuiForms.h"
#include "GuiGraphics.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <vector>

// Answers the application's questions about focus, forms, monitors and message boxes from Qt's
// global state, and holds little itself: the current cursor value and the replacement button
// captions. FCursor must mirror the override cursor stack, since SetCursor and the destructor
// decide from it whether an entry of this service is there to change or remove. Captions set
// beforehand are applied as each message box is built. InstallQtScreenService creates the one
// shared instance and registers it.
TQtScreenService::TQtScreenService() = default;

TQtScreenService::~TQtScreenService()
{
    // The static instance can outlive the application object; qApp is then null and there is no
    // cursor stack left to restore.
    if (FCursor != crDefault && qApp)
        QApplication::restoreOverrideCursor();
}

QObject *TQtScreenService::ActiveControl() const
{
    return QApplication::focusWidget();
}

int TQtScreenService::Cursor() const
{
    return FCursor;
}

void TQtScreenService::SetCursor(int cursor)
{
    if (cursor == FCursor)
        return;
    const QCursor shape(CursorToQtShape(cursor));
    // Changing replaces the service's entry, while setting would push a second one that a single
    // restore could not undo. From crDefault to crHourGlass pushes, on to crHandPoint changes, and
    // back to crDefault pops.
    if (FCursor != crDefault && cursor != crDefault)
        QApplication::changeOverrideCursor(shape);
    else if (cursor != crDefault)
        QApplication::setOverrideCursor(shape);
    else
        QApplication::restoreOverrideCursor();
    FCursor = cursor;
}

QObject *TQtScreenService::ActiveForm() const
{
    QWidget *w = QApplication::activeWindow();
    return w && w->inherits("TForm") ? w : nullptr;
}

bool TQtScreenService::ActiveFormHasWindow() const
{
    const QObject *form = ActiveForm();
    // The cast is valid because ActiveForm() returns only widgets. The attribute tells whether the
    // native window has been created.
    return form && static_cast<const QWidget *>(form)->testAttribute(Qt::WA_WState_Created);
}

// Builds the box from a layout of Qt buttons and their answers, runs it modally and maps the
// clicked button back. The vectors layout and added stay parallel: the same index means the same
// button in both.
TMsgBoxAnswer TQtScreenService::MessageBox(QObject *owner, const QString &text, const QString &caption,
                                           TMsgBoxButtons buttons, int defaultButton, TMsgBoxIcon icon)
{
    struct TButton {
        QMessageBox::StandardButton Qt;
        TMsgBoxAnswer Answer;
    };
    std::vector<TButton> layout;
    switch (buttons) {
    case TMsgBoxButtons::Ok:
        layout = {{QMessageBox::Ok, TMsgBoxAnswer::Ok}};
        break;
    case TMsgBoxButtons::OkCancel:
        layout = {{QMessageBox::Ok, TMsgBoxAnswer::Ok}, {QMessageBox::Cancel, TMsgBoxAnswer::Cancel}};
        break;
    case TMsgBoxButtons::AbortRetryIgnore:
        layout = {{QMessageBox::Abort, TMsgBoxAnswer::Abort},
                  {QMessageBox::Retry, TMsgBoxAnswer::Retry},
                  {QMessageBox::Ignore, TMsgBoxAnswer::Ignore}};
        break;
    case TMsgBoxButtons::YesNoCancel:
        layout = {{QMessageBox::Yes, TMsgBoxAnswer::Yes},
                  {QMessageBox::No, TMsgBoxAnswer::No},
                  {QMessageBox::Cancel, TMsgBoxAnswer::Cancel}};
        break;
    case TMsgBoxButtons::YesNo:
        layout = {{QMessageBox::Yes, TMsgBoxAnswer::Yes}, {QMessageBox::No, TMsgBoxAnswer::No}};
        break;
    case TMsgBoxButtons::RetryCancel:
        layout = {{QMessageBox::Retry, TMsgBoxAnswer::Retry}, {QMessageBox::Cancel, TMsgBoxAnswer::Cancel}};
        break;
    }

    // An owner that is null or not a widget leaves the box without a parent; a control is replaced
    // by its top-level window.
    QWidget *parent = nullptr;
    if (owner && owner->isWidgetType())
        parent = static_cast<QWidget *>(owner)->window();
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case TMsgBoxIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case TMsgBoxIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgBoxIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgBoxIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgBoxIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    std::vector<QPushButton *> added;
    for (const TButton &b : layout) {
        added.push_back(box.addButton(b.Qt));
        const QString caption = FButtonCaptions.value(int(b.Answer));
        if (!caption.isEmpty())
            added.back()->setText(caption);
    }
    // defaultButton counts from 1: with YesNo, 2 selects No, while 0 or 3 is out of range and
    // falls back to the first button.
    const size_t def = defaultButton >= 1 && size_t(defaultButton) <= added.size() ? size_t(defaultButton - 1) : 0;
    box.setDefaultButton(added[def]);
    box.exec();
    const QAbstractButton *clicked = box.clickedButton();
    for (size_t i = 0; i < added.size(); ++i)
        if (added[i] == clicked)
            return layout[i].Answer;
    // Reached when the box ends with none of the added buttons as its clicked one.
    return TMsgBoxAnswer::None;
}

void TQtScreenService::SetButtonCaption(TMsgBoxAnswer AButton, const QString &ACaption)
{
    if (ACaption.isEmpty())
        FButtonCaptions.remove(int(AButton));
    else
        FButtonCaptions.insert(int(AButton), ACaption);
}

int TQtScreenService::MonitorCount() const
{
    return int(QGuiApplication::screens().size());
}

int TQtScreenService::PrimaryMonitorIndex() const
{
    // indexOf() gives -1 when there is no primary screen; index 0 is returned then, and
    // MonitorBounds answers a null rectangle if the list is empty.
    const qsizetype i = QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen());
    return i < 0 ? 0 : int(i);
}

QRect TQtScreenService::MonitorBounds(int index) const
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return index >= 0 && index < screens.size() ? screens[index]->geometry() : QRect();
}

int TQtScreenService::PixelsPerInch() const
{
    const QScreen *s = QGuiApplication::primaryScreen();
    // Qt's value may be fractional and is rounded to the nearest integer, 95.8 to 96; without a
    // screen the base class decides.
    return s ? int(std::lround(s->logicalDotsPerInch())) : TScreenService::PixelsPerInch();
}

TQtScreenService *InstallQtScreenService()
{
    // Constructed on the first call and destroyed at program exit; later calls register the same
    // instance again, with its cursor and captions kept.
    static TQtScreenService service;
    SetScreenService(&service);
    return &service;
}
