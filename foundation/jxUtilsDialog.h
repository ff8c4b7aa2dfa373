#pragma once
// The one dialog routine for questions and notices, and its wrappers.
//
// JxMessageDlg may be called from any thread: the dialog itself always runs on
// the main thread (a worker hands the call over and blocks until it has been
// answered). What shows the dialog is the replaceable JxMessageDlgHandler; the
// handler it starts with has no user interface: it writes the kind and the text
// to standard error and answers mrNone, so no question ever answers itself with
// "yes". The application installs its message box handler at start.

#include "Value.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

// The kind of a message, values 0-4.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// A dialog button; its value is its bit in TMsgDlgButtons.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };

// A set of dialog buttons, kept as 16 bits.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() noexcept = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> AButtons) noexcept
    {
        for (TMsgDlgBtn b : AButtons)
            FBits = static_cast<uint16_t>(FBits | Bit(b));
    }
    static constexpr TMsgDlgButtons FromBits(uint16_t ABits) noexcept
    {
        TMsgDlgButtons r;
        r.FBits = ABits;
        return r;
    }

    constexpr bool Contains(TMsgDlgBtn AButton) const noexcept { return (FBits & Bit(AButton)) != 0; }
    constexpr bool IsEmpty() const noexcept { return FBits == 0; }
    constexpr uint16_t Bits() const noexcept { return FBits; }

    friend constexpr bool operator==(TMsgDlgButtons A, TMsgDlgButtons B) noexcept { return A.FBits == B.FBits; }

private:
    static constexpr uint16_t Bit(TMsgDlgBtn AButton) noexcept { return static_cast<uint16_t>(1u << AButton); }
    uint16_t FBits = 0;
};

// Modal results.
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// Shows more detail on request; may be empty.
using TJxShowDetailsProc = std::function<void()>;

// AMsg, ADlgType, AButtons, ADefaultButton (1-based number of the default
// button; 0 and 1 both mean the first), AHelpCtx, AShowDetailsProc -> modal result.
using TJxMessageDlgHandler = int (*)(const QString &AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
                                     int ADefaultButton, int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc);

// The handler without user interface: writes the kind and the text to standard
// error and returns mrNone.
int JxStdErrMessageDlg(const QString &AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, int ADefaultButton,
                       int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc);

// The message box handler: a message box of the screen service (see
// RtlScreen.h), captioned with the application title and owned by the active
// form when that form has its window. The button sets {OK}, {OK, Cancel},
// {Abort, Retry, Ignore}, {Yes, No, Cancel}, {Yes, No} and {Retry, Cancel}
// show their buttons, any other set one OK button; ADefaultButton 2, 3 or 4
// makes that button the default, any other number the first; mtCustom shows
// no icon. Returns the modal result of the button pressed, mrNone when the box
// closed otherwise. AHelpCtx and AShowDetailsProc are not used.
int JxMessageBoxDlg(const QString &AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, int ADefaultButton,
                    int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc);

// What JxMessageDlg calls on the main thread. Starts as JxStdErrMessageDlg;
// nullptr also means JxStdErrMessageDlg. Assign it on the main thread only.
extern TJxMessageDlgHandler JxMessageDlgHandler;

// Asks or tells the user and returns the modal result. From a worker thread the
// call runs on the main thread and the worker blocks until it is answered; an
// exception raised there is raised again in the worker.
int JxMessageDlg(const QString &AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, int ADefaultButton = 0,
                 int AHelpCtx = 0, const TJxShowDetailsProc &AShowDetailsProc = {});

// Notices with an OK button.
void JxShowInfo(const QString &AMsg, int AHelpCtx = 0, const TJxShowDetailsProc &AShowDetailsProc = {});
void JxShowWarning(const QString &AMsg, int AHelpCtx = 0, const TJxShowDetailsProc &AShowDetailsProc = {});
void JxShowError(const QString &AMsg, int AHelpCtx = 0, const TJxShowDetailsProc &AShowDetailsProc = {});
// JxShowError of Format(AFmt, AArgs).
void JxShowErrorFmt(QStringView AFmt, const std::vector<Value> &AArgs, int AHelpCtx = 0,
                    const TJxShowDetailsProc &AShowDetailsProc = {});

// Yes/No questions: True when the answer is mrYes. JxConfirm passes default
// button 0 and JxConfirmDefYes passes 1; a handler treats both as the first.
bool JxConfirm(const QString &AMsg, int AHelpCtx = 0, const TJxShowDetailsProc &AShowDetailsProc = {});
bool JxConfirmFmt(QStringView AFmt, const std::vector<Value> &AArgs, int AHelpCtx = 0,
                  const TJxShowDetailsProc &AShowDetailsProc = {});
bool JxConfirmDefYes(const QString &AMsg, int AHelpCtx = 0, const TJxShowDetailsProc &AShowDetailsProc = {});

// Yes/No/Cancel question: the modal result as it is.
int JxAskYesNoCancel(const QString &AMsg, int AHelpCtx = 0, const TJxShowDetailsProc &AShowDetailsProc = {});
