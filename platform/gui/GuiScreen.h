#pragma once
// The screen service over Qt Widgets. The application, the GUI test mains and
// the developer tool's widget commands call InstallQtScreenService() once a
// QApplication exists.
//
// - Active control: QApplication::focusWidget().
// - Cursor: one entry of our own on QApplication's override cursor stack while
//   the cursor is not crDefault (crHourGlass is Qt::WaitCursor).
// - Active form: the active window when it is a TForm.
// - Message box: a QMessageBox parented to the owner's window.
// - Monitors and DPI: QGuiApplication's screens.

#include "RtlScreen.h"

#include <QHash>

class TQtScreenService : public TScreenService {
public:
    TQtScreenService();
    ~TQtScreenService() override;

    QObject *ActiveControl() const override;
    int Cursor() const override;
    void SetCursor(int cursor) override;
    QObject *ActiveForm() const override;
    bool ActiveFormHasWindow() const override;
    TMsgBoxAnswer MessageBox(QObject *owner, const QString &text, const QString &caption,
                             TMsgBoxButtons buttons, int defaultButton, TMsgBoxIcon icon) override;
    int MonitorCount() const override;
    int PrimaryMonitorIndex() const override;
    QRect MonitorBounds(int index) const override;
    int PixelsPerInch() const override;

    // A caption of a message box button in place of Qt's own (translated)
    // one; an empty caption gives Qt's back.
    void SetButtonCaption(TMsgBoxAnswer AButton, const QString &ACaption);

private:
    int FCursor = crDefault;
    QHash<int, QString> FButtonCaptions;
};

// Installs the process's Qt screen service (created on the first call) and
// returns it.
TQtScreenService *InstallQtScreenService();
