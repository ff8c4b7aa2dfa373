// Start-up registrations of the user interface: the colour and cursor
// identifier tables, the error handler that shows messages, the print hooks.

#include "jxGuiStartup.h"

#include "GuiDialogs.h"
#include "cxPrinting.h"
#include "jxCxPSDrawCell.h"

#include "GuiGraphics.h"
#include "RtlApplication.h"
#include "jxClassesPersistent.h"
#include "jxUtilsDialog.h"

#include <mutex>

namespace {

TJxIntIdents ToIntIdents(std::span<const TGuiIdent> idents)
{
    TJxIntIdents out;
    out.reserve(idents.size());
    for (const TGuiIdent &i : idents)
        out.emplace_back(i.Value, QString::fromLatin1(i.Name));
    return out;
}

} // namespace

void RegisterGuiIdentTables()
{
    // Once only: a table registered again would replace one that a reader may hold.
    static std::once_flag once;
    std::call_once(once, [] {
        JxRegisterIntIdents(QStringLiteral("TColor"), ToIntIdents(ColorIdents()));
        JxRegisterIntIdents(QStringLiteral("TCursor"), ToIntIdents(CursorIdents()));
    });
}

namespace {

void ShowUnhandledException(const std::exception &AError)
{
    const auto *error = dynamic_cast<const Exception *>(&AError);
    JxShowError(error ? error->Message() : QString::fromUtf8(AError.what()));
}

} // namespace

void InstallGuiExceptionHandler()
{
    SetApplicationExceptionHandler(&ShowUnhandledException);
}

void InstallPrintHooks()
{
    SetJxPSWarningProc([](const QString &AMessage) { JxShowWarning(AMessage); });
    SetdxPSPdfFileNameQuery([](QWidget *AParent, QString &AFileName) {
        TSaveDialog dialog;
        dialog.SetFilter(QStringLiteral("Dokument PDF|*.pdf"));
        dialog.SetDefaultExt(QStringLiteral("pdf"));
        dialog.SetOptions(TSaveDialog::ofOverwritePrompt | TSaveDialog::ofHideReadOnly | TSaveDialog::ofEnableSizing);
        dialog.SetFileName(AFileName);
        if (!dialog.Execute(AParent))
            return false;
        AFileName = dialog.FileName();
        return true;
    });
}
