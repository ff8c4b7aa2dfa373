#include "jxUtilsDialog.h"

#include "RtlSynchronize.h"
#include "RtlSysUtils.h"

#include <cstdio>

namespace {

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

} // namespace

int JxStdErrMessageDlg(const QString &AMsg, TMsgDlgType ADlgType, TMsgDlgButtons, int, int,
                       const TJxShowDetailsProc &)
{
    const QByteArray text = AMsg.toUtf8();
    std::fprintf(stderr, "%s: %s\n", DlgTypeName(ADlgType), text.constData());
    std::fflush(stderr);
    return mrNone;
}

// Constant-initialised: no start-up code is needed (or can be dropped by the linker).
TJxMessageDlgHandler JxMessageDlgHandler = &JxStdErrMessageDlg;

int JxMessageDlg(const QString &AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, int ADefaultButton,
                 int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    if (!IsMainThread()) {
        int result = mrNone;
        Synchronize([&] { result = JxMessageDlg(AMsg, ADlgType, AButtons, ADefaultButton, AHelpCtx, AShowDetailsProc); });
        return result;
    }
    const TJxMessageDlgHandler handler = JxMessageDlgHandler ? JxMessageDlgHandler : &JxStdErrMessageDlg;
    return handler(AMsg, ADlgType, AButtons, ADefaultButton, AHelpCtx, AShowDetailsProc);
}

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
    JxShowError(FormatV(AFmt, AArgs), AHelpCtx, AShowDetailsProc);
}

bool JxConfirm(const QString &AMsg, int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    return JxMessageDlg(AMsg, mtConfirmation, {mbYes, mbNo}, 0, AHelpCtx, AShowDetailsProc) == mrYes;
}

bool JxConfirmFmt(QStringView AFmt, const std::vector<Value> &AArgs, int AHelpCtx,
                  const TJxShowDetailsProc &AShowDetailsProc)
{
    return JxConfirm(FormatV(AFmt, AArgs), AHelpCtx, AShowDetailsProc);
}

bool JxConfirmDefYes(const QString &AMsg, int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    return JxMessageDlg(AMsg, mtConfirmation, {mbYes, mbNo}, 1, AHelpCtx, AShowDetailsProc) == mrYes;
}

int JxAskYesNoCancel(const QString &AMsg, int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    return JxMessageDlg(AMsg, mtConfirmation, {mbYes, mbNo, mbCancel}, 0, AHelpCtx, AShowDetailsProc);
}
