// Export and print actions until their engines are in place.

#include "jxCxActions.h"

// Gives the export and print actions captions and neutral bodies, so that they can be created and
// placed like the other grid actions. Executing one does nothing, and the dialog and printer
// setters drop their argument, which is why the getters answer nullptr. The print actions refuse
// each target in HandlesTarget, so the base's UpdateTarget keeps them disabled. Export instead
// answers by the kind of control and view it is asked about.
TcxExport::TcxExport(QObject *AOwner) : TjxCustomCxAction(AOwner) { InitializeCaption(); }
bool TcxExport::SupportsTarget(QObject *, int AKind, int AViewKind) { return AKind == 6 && AViewKind == 5; }
void TcxExport::ExecuteOnTarget(QObject *, int, int) {}
TSaveDialog *TcxExport::SaveDialog() const { return nullptr; }
void TcxExport::SetSaveDialog(TSaveDialog *) {}

TdxComponentPrinter *TjxCustomCxPrintAction::ComponentPrinter() const { return nullptr; }
void TjxCustomCxPrintAction::SetComponentPrinter(TdxComponentPrinter *) {}
bool TjxCustomCxPrintAction::HandlesTarget(QObject *) { return false; }
QObject *TjxCustomCxPrintAction::GetTargetControl(int &AKind, int &AViewKind)
{
    return TjxCustomCxAction::GetTargetControl(AKind, AViewKind);
}
QObject *TjxCustomCxPrintAction::CheckTargetControl(QObject *AControl, int, int) { return AControl; }
bool TjxCustomCxPrintAction::SupportsTarget(QObject *, int, int) { return false; }
bool TjxCustomCxPrintAction::PrepareLink(QObject *) { return false; }
TcxPrint::TcxPrint(QObject *AOwner) : TjxCustomCxPrintAction(AOwner) { InitializeCaption(); }
void TcxPrint::ExecuteOnTarget(QObject *, int, int) {}
TcxPrintPreview::TcxPrintPreview(QObject *AOwner) : TjxCustomCxPrintAction(AOwner) { InitializeCaption(); }
void TcxPrintPreview::ExecuteOnTarget(QObject *, int, int) {}
TcxPrintToPDF::TcxPrintToPDF(QObject *AOwner) : TjxCustomCxPrintAction(AOwner) { InitializeCaption(); }
void TcxPrintToPDF::ExecuteOnTarget(QObject *, int, int) {}
