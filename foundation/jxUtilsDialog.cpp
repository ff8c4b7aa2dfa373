// The one dialog routine for questions and notices (run on the main thread
// from any thread), its replaceable handler and its wrappers.

#include "jxUtilsDialog.h"

#include "RtlScreen.h"
#include "RtlSynchronize.h"
#include "RtlSysUtils.h"

#include <cstdio>

namespace {

// Sends questions and notices through one replaceable handler on the main thread and gives back
// the answer as an mr code. The wrappers fix the dialog type and buttons and end up in
// JxMessageDlg, which calls the function held in JxMessageDlgHandler. That pointer is the shared
// state: it starts with the routine that writes to stderr, and JxMessageBoxDlg has the same
// signature, so it can take its place to show a real box. Called on a worker thread, both dialog
// routines pass themselves to OnMainThread and run again there.
const char *DlgTypeName(TMsgDlgType ADlgType)
{
    switch (ADlgType) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirmation";
    case mtCustom:
        break;
    }
    return "Message";
}

// Runs a dialog call on the main thread; the calling worker blocks until it is answered.
int OnMainThread(const std::function<int()> &ACall)
{
    // The lambda writes into this local by reference, which works because the worker stays in this
    // function until the call has finished.
    int result = mrNone;
    Synchronize([&] { result = ACall(); });
    return result;
}

} // namespace

// Nobody can answer here, so the result is mrNone. JxConfirm and JxConfirmDefYes then return
// false, which means a question counts as declined.
int JxStdErrMessageDlg(const QString &AMsg, TMsgDlgType ADlgType, TMsgDlgButtons, int, int,
                       const TJxShowDetailsProc &)
{
    // The named byte array keeps the UTF-8 text alive for the fprintf call. The message is passed
    // as an argument, so a "%" in it is printed as it stands.
    const QByteArray text = AMsg.toUtf8();
    std::fprintf(stderr, "%s: %s\n", DlgTypeName(ADlgType), text.constData());
    std::fflush(stderr);
    return mrNone;
}

int JxMessageBoxDlg(const QString &AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, int ADefaultButton,
                    int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    // The second call runs on the main thread and skips this branch. Capturing by reference is
    // enough, since the caller's arguments live until the answer arrives.
    if (!IsMainThread())
        return OnMainThread([&] { return JxMessageBoxDlg(AMsg, ADlgType, AButtons, ADefaultButton, AHelpCtx, AShowDetailsProc); });
    // The button set must match one of the combinations exactly. Any other set shows a single OK
    // button, so the answer to it can be mrOk even if mbOK was not asked for.
    TMsgBoxButtons buttons = TMsgBoxButtons::Ok;
    if (AButtons == TMsgDlgButtons{mbOK, mbCancel})
        buttons = TMsgBoxButtons::OkCancel;
    else if (AButtons == TMsgDlgButtons{mbAbort, mbRetry, mbIgnore})
        buttons = TMsgBoxButtons::AbortRetryIgnore;
    else if (AButtons == TMsgDlgButtons{mbYes, mbNo, mbCancel})
        buttons = TMsgBoxButtons::YesNoCancel;
    else if (AButtons == TMsgDlgButtons{mbYes, mbNo})
        buttons = TMsgBoxButtons::YesNo;
    else if (AButtons == TMsgDlgButtons{mbRetry, mbCancel})
        buttons = TMsgBoxButtons::RetryCancel;

    // Values outside 2 to 4 become 1. The 0 passed by JxConfirm and the 1 passed by
    // JxConfirmDefYes therefore select the same default button here.
    const int defaultButton = ADefaultButton >= 2 && ADefaultButton <= 4 ? ADefaultButton : 1;

    TMsgBoxIcon icon = TMsgBoxIcon::None;
    switch (ADlgType) {
    case mtWarning:
        icon = TMsgBoxIcon::Warning;
        break;
    case mtError:
        icon = TMsgBoxIcon::Error;
        break;
    case mtInformation:
        icon = TMsgBoxIcon::Information;
        break;
    case mtConfirmation:
        icon = TMsgBoxIcon::Question;
        break;
    case mtCustom:
        break;
    }

    TScreenService *screen = ScreenService();
    // Without an active form that has a window, the box is shown with no owner.
    QObject *owner = screen->ActiveFormHasWindow() ? screen->ActiveForm() : nullptr;
    // Translates the answer back to the mr codes that the wrappers compare with; no answer becomes
    // mrNone.
    switch (screen->MessageBox(owner, AMsg, TScreenService::ApplicationTitle(), buttons, defaultButton, icon)) {
    case TMsgBoxAnswer::Ok:
        return mrOk;
    case TMsgBoxAnswer::Cancel:
        return mrCancel;
    case TMsgBoxAnswer::Abort:
        return mrAbort;
    case TMsgBoxAnswer::Retry:
        return mrRetry;
    case TMsgBoxAnswer::Ignore:
        return mrIgnore;
    case TMsgBoxAnswer::Yes:
        return mrYes;
    case TMsgBoxAnswer::No:
        return mrNo;
    case TMsgBoxAnswer::None:
        break;
    }
    return mrNone;
}

// Constant-initialised: no start-up code is needed (or can be dropped by the linker).
TJxMessageDlgHandler JxMessageDlgHandler = &JxStdErrMessageDlg;

int JxMessageDlg(const QString &AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, int ADefaultButton,
                 int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    // Switching threads before the pointer is read means the handler is both looked up and run on
    // the main thread.
    if (!IsMainThread())
        return OnMainThread([&] { return JxMessageDlg(AMsg, ADlgType, AButtons, ADefaultButton, AHelpCtx, AShowDetailsProc); });
    // A null pointer falls back to stderr output, so assigning nullptr brings back the initial
    // behaviour.
    const TJxMessageDlgHandler handler = JxMessageDlgHandler ? JxMessageDlgHandler : &JxStdErrMessageDlg;
    return handler(AMsg, ADlgType, AButtons, ADefaultButton, AHelpCtx, AShowDetailsProc);
}

// Notices offer only OK and discard the result, so callers cannot tell whether a user saw the
// message.
void JxShowInfo(const QString &AMsg, int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    JxMessageDlg(AMsg, mtInformation, {mbOK}, 0, AHelpCtx, AShowDetailsProc);
}

void JxShowWarning(const QString &AMsg, int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    JxMessageDlg(AMsg, mtWarning, {mbOK}, 0, AHelpCtx, AShowDetailsProc);
}

void JxShowError(const QString &AMsg, int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    JxMessageDlg(AMsg, mtError, {mbOK}, 0, AHelpCtx, AShowDetailsProc);
}

void JxShowErrorFmt(QStringView AFmt, const std::vector<Value> &AArgs, int AHelpCtx,
                    const TJxShowDetailsProc &AShowDetailsProc)
{
    // The text is formatted on the calling thread, before any switch to the main one.
    JxShowError(FormatV(AFmt, AArgs), AHelpCtx, AShowDetailsProc);
}

bool JxConfirm(const QString &AMsg, int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    // Only mrYes counts as consent; mrNo and mrNone both give false.
    return JxMessageDlg(AMsg, mtConfirmation, {mbYes, mbNo}, 0, AHelpCtx, AShowDetailsProc) == mrYes;
}

bool JxConfirmFmt(QStringView AFmt, const std::vector<Value> &AArgs, int AHelpCtx,
                  const TJxShowDetailsProc &AShowDetailsProc)
{
    return JxConfirm(FormatV(AFmt, AArgs), AHelpCtx, AShowDetailsProc);
}

bool JxConfirmDefYes(const QString &AMsg, int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    // Differs from JxConfirm only in the 1 for the default button, which a handler may treat
    // differently from 0.
    return JxMessageDlg(AMsg, mtConfirmation, {mbYes, mbNo}, 1, AHelpCtx, AShowDetailsProc) == mrYes;
}

int JxAskYesNoCancel(const QString &AMsg, int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    // Returns the handler's code unchanged, so callers have to expect mrNone besides the three
    // buttons.
    return JxMessageDlg(AMsg, mtConfirmation, {mbYes, mbNo, mbCancel}, 0, AHelpCtx, AShowDetailsProc);
}
