#pragma once
// The bases of forms and frames. The owner chain routines know them by class
// name (QObject::inherits("TForm"), "TFrame").
//
// A form is a module (RtlComponent.h): it registers itself for lookups by
// name while it lives and offers the five life-cycle events. OnShow fires
// when the form is shown; OnCloseQuery and OnClose when it is to close
// (close(), accept(), reject(), done()): a CanClose of false, an Action of
// caNone or an exception in either handler keeps it open. No exception of a
// handler reaches Qt's event loop: it goes to the application's exception
// handler.

#include "RtlComponent.h"
#include "RtlScreen.h"

#include <QDialog>
#include <QWidget>

// The width a window needs to show its whole title in a title bar: the title
// in a bold, somewhat larger form of the window's font, with room for the
// bar's icon and buttons; 0 without a title.
int WindowTitleWidth(const QWidget *AWindow);

// Base of every form: dialogs and the main window alike. A main window gives
// itself Qt::Window flags and turns CloseOnEscape off, so Esc does not close it.
// A form that is shown is made wide enough for its whole title (TitleWidth),
// up to the screen's width, also after its OnShow handler sized it.
class TForm : public QDialog, public IJxModule, public IJxFormPlacement {
    Q_OBJECT
    Q_INTERFACES(IJxModule IJxFormPlacement)
    Q_CLASSINFO("JxIdents:Color", "TColor")
    Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(TDefaultMonitor DefaultMonitor READ DefaultMonitor WRITE SetDefaultMonitor)
    Q_PROPERTY(int PixelsPerInch READ PixelsPerInch WRITE SetPixelsPerInch)
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(TWindowState WindowState READ WindowState WRITE SetWindowState)

public:
    enum TWindowState { wsNormal, wsMinimized, wsMaximized };
    Q_ENUM(TWindowState)
    enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
    Q_ENUM(TFormBorderStyle)
    // Kept with the form's state; the placement rule does not read it.
    enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
    Q_ENUM(TDefaultMonitor)
    // Where the form goes when first shown: poDesigned keeps its geometry,
    // poScreenCenter centres it on the primary monitor, poMainFormCenter
    // over the main form; the others behave as poDesigned.
    enum TPosition {
        poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
        poMainFormCenter, poOwnerFormCenter
    };
    Q_ENUM(TPosition)

    explicit TForm(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~TForm() override;

    // Whether Esc rejects (closes) the form; on by default, as for any dialog.
    bool CloseOnEscape() const { return FCloseOnEscape; }
    void SetCloseOnEscape(bool value) { FCloseOnEscape = value; }

    // Whether the user may size the form; the placement rule reads it.
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle AValue);
    // The background (TColor); clBtnFace by default, the palette's window colour.
    int Color() const { return FColor; }
    void SetColor(int AValue);
    TDefaultMonitor DefaultMonitor() const { return FDefaultMonitor; }
    void SetDefaultMonitor(TDefaultMonitor AValue) { FDefaultMonitor = AValue; }
    // The dots per inch the form was laid out for: the primary monitor's
    // when the form is made.
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int AValue);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition AValue) { FPosition = AValue; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState AValue);

    // Asks OnCloseQuery; false when it refuses or raises.
    bool CloseQuery();
    // The width the form needs to show its whole title (WindowTitleWidth).
    int TitleWidth() const { return WindowTitleWidth(this); }

    // --- IJxModule -------------------------------------------------------------
    TJxModuleEvents &ModuleEvents() override { return FEvents; }
    bool ModuleHasFormEvents() const override { return true; }

    // --- IJxFormPlacement ---------------------------------------------------------
    QRect PlacementBounds() const override;
    void SetPlacementBounds(const QRect &ABounds) override;
    bool PlacementMaximized() const override;
    bool PlacementSizeable() const override;
    int PlacementPixelsPerInch() const override { return FPixelsPerInch; }
    QPoint PlacementClientOrigin() const override;
    void SetPlacementDesigned() override { FPosition = poDesigned; }

public slots:
    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Widens the form to TitleWidth (not when maximized); true when it did.
    bool FitTitle();
    bool FCloseOnEscape = true;
    bool FShownOnce = false;
    TFormBorderStyle FBorderStyle = bsSizeable;
    int FColor;
    TDefaultMonitor FDefaultMonitor = dmActiveForm;
    int FPixelsPerInch;
    TPosition FPosition = poDesigned;
    TJxModuleEvents FEvents;
};

// Base of the frames: a panel of controls placed on a form.
class TFrame : public QWidget {
    Q_OBJECT
public:
    explicit TFrame(QWidget *parent = nullptr);
    ~TFrame() override;
};
