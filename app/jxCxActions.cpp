// The styles module's grid action instances: their names, shortcuts, help
// contexts and categories.

#include "jxCxActions.h"

#include <QKeySequence>

// Builds the grid commands that ribbon, menus and shortcuts share, and returns them in creation
// order. The local helper names each action, gives it a shortcut, category and help context and
// appends it to the result, while printer, save dialog and level are set on the action around that
// call. AOwner owns the actions, so the returned pointers are valid only while it lives. A last
// pass sets their first enabled state.
std::vector<TjxCustomCxAction *> CreateGridActions(QObject *AOwner, TSaveDialog *ASaveDialog,
                                                   TdxComponentPrinter *APrinter)
{
    std::vector<TjxCustomCxAction *> actions;
    auto add = [&](TjxCustomCxAction *AAction, const char *AName, const QKeySequence &AShortcut = QKeySequence(),
                   int AHelp = 0) {
        AAction->setObjectName(QString::fromLatin1(AName));
        // Without a key the shortcut is left as the action's constructor set it, rather than
        // cleared.
        if (!AShortcut.isEmpty())
            AAction->setShortcut(AShortcut);
        // A category the action's own constructor chose wins; the common one only fills a gap.
        if (AAction->Category().isEmpty())
            AAction->SetCategory(QStringLiteral("cxActions"));
        AAction->SetHelpContext(AHelp);
        actions.push_back(AAction);
        return AAction;
    };
    add(new TcxDataInsert(AOwner), "acxDataInsert", QKeySequence(Qt::Key_Insert));
    add(new TcxDataEdit(AOwner), "acxDataEdit", QKeySequence(Qt::SHIFT | Qt::Key_F2));
    add(new TcxDataDelete(AOwner), "acxDataDelete", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    auto *preview = new TcxPrintPreview(AOwner);
    preview->SetComponentPrinter(APrinter);
    add(preview, "acxPrintPreview", QKeySequence(Qt::CTRL | Qt::Key_T), 123);
    add(new TcxDataDeleteAll(AOwner), "acxDataDeleteAll", QKeySequence(Qt::ALT | Qt::Key_Delete));
    auto *print = new TcxPrint(AOwner);
    print->SetComponentPrinter(APrinter);
    add(print, "acxPrint", QKeySequence(Qt::CTRL | Qt::Key_P), 1060);
    auto *pdf = new TcxPrintToPDF(AOwner);
    pdf->SetComponentPrinter(APrinter);
    add(pdf, "acxPrintToPDF");
    add(new TcxShowIndicator(AOwner), "acxShowIndicator");
    auto *exportAction = new TcxExport(AOwner);
    exportAction->SetSaveDialog(ASaveDialog);
    add(exportAction, "acxExport", QKeySequence(Qt::CTRL | Qt::Key_E), 1058);
    add(new TcxShowFooter(AOwner), "acxShowFooter");
    add(new TcxShowHeader(AOwner), "acxShowHeader");
    add(new TcxSetCellAutoHeight(AOwner), "acxSetCellAutoHeight");
    add(new TcxSetColumnAutoWidth(AOwner), "acxSetColumnAutoWidth");
    add(new TcxShowGridLines(AOwner), "acxShowGridLines");
    add(new TcxShowBandHeaders(AOwner), "acxShowBandHeaders");
    add(new TcxShowGroupByBox(AOwner), "acxShowGroupByBox");
    add(new TcxShowPreview(AOwner), "acxShowPreview");
    add(new TcxSetColumnFiltering(AOwner), "acxSetColumnFiltering");
    add(new TcxSetColumnHidingOnGrouping(AOwner), "acxSetColumnHidingOnGrouping");
    add(new TcxClearColumnSort(AOwner), "acxClearColumnSort");
    add(new TcxExpandAll(AOwner), "acxExpandAll", QKeySequence(Qt::CTRL | Qt::Key_9));
    // Level 3 becomes acxExpandLevel3 on Ctrl+3, since Qt's digit keys are consecutive from Key_0.
    // Ctrl+0 and Ctrl+9 belong to collapsing and expanding everything, so a loop running up to
    // level 9 would make two actions compete for Ctrl+9.
    for (int level = 1; level <= 5; ++level) {
        auto *a = new TcxExpandLevel(AOwner);
        a->SetLevel(level);
        add(a, QStringLiteral("acxExpandLevel%1").arg(level).toLatin1().constData(),
            QKeySequence(Qt::CTRL | (Qt::Key_0 + level)));
    }
    add(new TcxCollapseAll(AOwner), "acxCollapseAll", QKeySequence(Qt::CTRL | Qt::Key_0));
    add(new TcxCollapseDetails(AOwner), "acxCollapseDetails");
    add(new TcxExpandDetails(AOwner), "acxExpandDetails");
    add(new TcxShowFilterRow(AOwner), "acxShowFilterRow");
    add(new TcxShowFindPanel(AOwner), "acxShowFindPanel");
    add(new TcxLayoutViewShowRecordCaption(AOwner), "acxLayoutViewShowRecordCaption");
    // The timer that normally updates the actions needs a turn of the event loop; this pass gives
    // them a correct state before that, for instance disabled while no grid is there to act on.
    for (TjxCustomCxAction *a : actions)
        a->UpdateTarget(nullptr);
    return actions;
}

