#pragma once
// Shared pieces of the remembered-state tests: banded views with named
// columns, the program's component filer over the program's class
// repository, a main window of class "TfrmAdmin", and recorders for events
// and unhandled exceptions.

#include "GuiClasses.h"
#include "GuiForms.h"
#include "MemIniFile.h"
#include "RtlApplication.h"
#include "RtlComponent.h"
#include "Sotex.dmStyle.h"
#include "cxGridTableView.h"
#include "jxCfgStorage.h"
#include "jxClassRepository.h"
#include "jxComponentFiler.h"
#include "jxGuiStartup.h"
#include "jxStates.h"
#include "FilerTestUtil.h"

#include <QBuffer>
#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

namespace statetest {

inline void EnsureRegistrations()
{
    RegisterGuiIdentTables();
    RegisterGuiClasses();
}

// Records what happens, in order.
class TRecorder : public QObject {
    Q_OBJECT
public:
    QStringList Events;
    bool CanClose = true;
    void OnCreate(QObject *) { Events.append(QStringLiteral("own create")); }
    void OnShow(QObject *) { Events.append(QStringLiteral("own show")); }
    void OnDestroy(QObject *) { Events.append(QStringLiteral("own destroy")); }
    void OnCloseQuery(QObject *, bool &ACanClose)
    {
        Events.append(QStringLiteral("own close query"));
        ACanClose = CanClose;
    }
    void BeforeRestore(QObject *) { Events.append(QStringLiteral("restore")); }
    void BeforeSave(QObject *) { Events.append(QStringLiteral("save")); }
    void FilerEvent(QObject *, QObject *, QIODevice *) { Events.append(QStringLiteral("after restore")); }
};

// Collects the messages of unhandled exceptions while it lives.
class TExceptionLog {
public:
    TExceptionLog()
    {
        Messages().clear();
        FPrevious = ApplicationExceptionHandler();
        SetApplicationExceptionHandler(&Record);
    }
    ~TExceptionLog() { SetApplicationExceptionHandler(FPrevious); }
    static QStringList &Messages()
    {
        static QStringList messages;
        return messages;
    }

private:
    static void Record(const std::exception &AError)
    {
        const auto *e = dynamic_cast<const Exception *>(&AError);
        Messages().append(e ? e->Message() : QString::fromUtf8(AError.what()));
    }
    TApplicationExceptionHandler FPrevious;
};

// The main window of the tests: "TfrmAdmin" ("frmAdmin") owns the frame
// "fraOffer", which owns the view "grdView" (columns A, B, C), and a module
// state "ModuleState" on the given storage and filer.
class TTestAdmin : public TForm {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "TfrmAdmin")
public:
    TTestAdmin(QObject *AStorage, QObject *AFiler, TRecorder *ARecorder = nullptr)
    {
        setObjectName(QStringLiteral("frmAdmin"));
        fraOffer = new TFrame(this);
        fraOffer->setObjectName(QStringLiteral("fraOffer"));
        grdView = MakeView(fraOffer, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        ModuleState = new TJxModuleState(this);
        ModuleState->setObjectName(QStringLiteral("ModuleState"));
        ModuleState->SetStorage(AStorage);
        if (AFiler)
            ModuleState->ChildStates()->Components()->Links()->AddLink(grdView, AFiler);
        for (TJxCustomChildState *child : {static_cast<TJxCustomChildState *>(ModuleState->ChildStates()->Components()),
                                           static_cast<TJxCustomChildState *>(ModuleState->ChildStates()->Form()),
                                           static_cast<TJxCustomChildState *>(ModuleState->ChildStates()->Properties())})
            child->SetNameInSection(true);
        if (ARecorder) {
            ModuleEvents().OnCreate = TNotifyEvent(ARecorder, &TRecorder::OnCreate);
            ModuleEvents().OnShow = TNotifyEvent(ARecorder, &TRecorder::OnShow);
            ModuleEvents().OnDestroy = TNotifyEvent(ARecorder, &TRecorder::OnDestroy);
            ModuleEvents().OnCloseQuery = TCloseQueryEvent(ARecorder, &TRecorder::OnCloseQuery);
            ModuleState->BeforeRestore = TNotifyEvent(ARecorder, &TRecorder::BeforeRestore);
            ModuleState->BeforeSave = TNotifyEvent(ARecorder, &TRecorder::BeforeSave);
        }
    }
    ~TTestAdmin() override { JxBeforeDestruction(this); }

    TFrame *fraOffer;
    TcxGridDBBandedTableView *grdView;
    TJxModuleState *ModuleState;
};

// A settings file in memory with the program's storage on it.
struct TMemoryStorage {
    TJxMemIniFile Ini;
    TJxCfgStorageIni Storage;
    TMemoryStorage() { Storage.SetIniFile(&Ini); }
    TMemIniFile *File() { return Ini.IniFile(); }
};

} // namespace statetest
