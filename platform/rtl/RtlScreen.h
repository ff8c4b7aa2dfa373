#pragma once
// The screen service: what the program's routines need of the user interface
// (the focused control, the mouse cursor, the active form, the application
// title, message boxes, form creation, monitors), behind one process-wide
// object.
//
// Until a user interface installs its own service (the Qt one of the GUI
// platform), a headless service answers: no control, no form, message boxes
// answered with "none", the cursor only remembered, one 1920x1080 monitor at
// (0,0) with 96 dpi. Use it from the main thread only.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

// Mouse cursors (TCursor).
enum : int {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crDrag = -12,
    crNoDrop = -13,
    crHSplit = -14,
    crVSplit = -15,
    crMultiDrag = -16,
    crSQLWait = -17,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};

// The buttons of a message box, in the order shown.
enum class TMsgBoxButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
// Its icon.
enum class TMsgBoxIcon { None, Warning, Error, Information, Question };
// The button that closed it; None when it closed otherwise (or nobody can answer).
enum class TMsgBoxAnswer { None, Ok, Cancel, Abort, Retry, Ignore, Yes, No };

// Makes a form with the given owner (nullptr: no owner).
using TFormFactory = std::function<QObject *(QObject *owner)>;

class TScreenService {
public:
    TScreenService() = default;
    virtual ~TScreenService();
    TScreenService(const TScreenService &) = delete;
    TScreenService &operator=(const TScreenService &) = delete;

    // The control that has the keyboard focus, or nullptr.
    virtual QObject *ActiveControl() const;

    // The cursor shown over the whole application; crDefault lets each
    // control show its own.
    virtual int Cursor() const;
    virtual void SetCursor(int cursor);

    // The active form (a TForm), or nullptr; whether it has its window already.
    virtual QObject *ActiveForm() const;
    virtual bool ActiveFormHasWindow() const;

    // Shows a modal message box owned by `owner`'s window (nullptr: the
    // application's) and returns the button pressed. defaultButton is the
    // 1-based number of the default button; one the box lacks makes the first
    // the default.
    virtual TMsgBoxAnswer MessageBox(QObject *owner, const QString &text, const QString &caption,
                                     TMsgBoxButtons buttons, int defaultButton, TMsgBoxIcon icon);

    // Creates a form through the factory. The base calls the factory.
    virtual QObject *CreateForm(const TFormFactory &factory, QObject *owner);

    // Monitors: their number, the primary one's index, a monitor's bounds
    // (an empty rectangle for an index out of range).
    virtual int MonitorCount() const;
    virtual int PrimaryMonitorIndex() const;
    virtual QRect MonitorBounds(int index) const;
    // Logical pixels per inch of the primary monitor.
    virtual int PixelsPerInch() const;

    // The application's main form, as the application sets it; nullptr once it is deleted.
    QObject *MainForm() const { return FMainForm.data(); }
    void SetMainForm(QObject *form) { FMainForm = form; }

    // The application's title (captions of message boxes); "bdSotex" until
    // set. One value for the process, whichever service is installed.
    static QString ApplicationTitle();
    static void SetApplicationTitle(const QString &title);

private:
    int FCursor = crDefault;
    QPointer<QObject> FMainForm;
};

// The installed service; the headless one when none is installed.
TScreenService *ScreenService();
// Installs a service (nullptr: the headless one again) and returns the one
// installed before (the headless one included). The caller keeps the service
// alive while it is installed.
TScreenService *SetScreenService(TScreenService *service);

// What the remembered window placement reads and sets on a form. Positions
// are the window's frame position (QWidget::pos()/move()) and sizes its
// client size (size()/resize()), in screen coordinates, so what is read is
// exactly what is set again and a window never creeps.
class IJxFormPlacement {
public:
    virtual QRect PlacementBounds() const = 0;
    virtual void SetPlacementBounds(const QRect &ABounds) = 0;
    virtual bool PlacementMaximized() const = 0;
    // Whether the user may size the form (BorderStyle bsSizeable or bsSizeToolWin).
    virtual bool PlacementSizeable() const = 0;
    virtual int PlacementPixelsPerInch() const = 0;
    // The origin of the client area, in screen coordinates.
    virtual QPoint PlacementClientOrigin() const = 0;
    // The form keeps the placement it is given (Position poDesigned).
    virtual void SetPlacementDesigned() = 0;

protected:
    ~IJxFormPlacement() = default;
};
#define IJxFormPlacement_iid "bdsotex.IJxFormPlacement"
Q_DECLARE_INTERFACE(IJxFormPlacement, IJxFormPlacement_iid)
