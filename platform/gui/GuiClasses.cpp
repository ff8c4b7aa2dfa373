// Start-up registration of the widget layer's classes that stored layouts
// create by name.

#include "GuiClasses.h"

#include "RtlClasses.h"
#include "cxGrid.h"
#include "cxGridTableView.h"

#include <QWidget>

// Each factory gets the would-be owner and returns null when that owner is of the wrong kind, so a
// caller must expect no object.
void RegisterGuiClasses()
{
    JxRegisterClass(QStringLiteral("TcxGrid"), [](QObject *AOwner) -> QObject * {
        // This test is what makes the static_cast below valid. A null owner passes and gives a
        // grid without a parent.
        if (AOwner && !AOwner->isWidgetType())
            return nullptr;
        return new TcxGrid(static_cast<QWidget *>(AOwner));
    });
    JxRegisterClass<TcxGridLevel>();
    JxRegisterClass<TcxGridDBBandedTableView>();
    JxRegisterClass(QStringLiteral("TcxGridDBBandedColumn"), [](QObject *AOwner) -> QObject * {
        auto *view = qobject_cast<TcxCustomGridTableView *>(AOwner);
        return view ? new TcxGridDBBandedColumn(view) : nullptr;
    });
    JxRegisterClass(QStringLiteral("TcxGridBand"), [](QObject *AOwner) -> QObject * {
        // The band is created by the collection's own Add, not constructed here.
        auto *bands = qobject_cast<TcxGridBands *>(AOwner);
        return bands ? bands->Add() : nullptr;
    });
}
