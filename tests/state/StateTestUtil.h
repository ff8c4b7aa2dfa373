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

#include <QBuffer>
#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &AText, std::ostream *AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace statetest {

inline void EnsureRegistrations()
{
    RegisterGuiIdentTables();
    RegisterGuiClasses();
}

// A banded view "grdView" owned by AOwner, with columns "grdView" + each name
// (created in the order given) and ABands bands.
inline TcxGridDBBandedTableView *MakeView(QObject *AOwner, const QStringList &AColumns, int ABands = 1)
{
    auto *view = new TcxGridDBBandedTableView(AOwner);
    view->setObjectName(QStringLiteral("grdView"));
    for (int i = 0; i < ABands; ++i)
        view->Bands()->Add();
    for (const QString &name : AColumns) {
        auto *c = new TcxGridDBBandedColumn(view);
        c->setObjectName(QStringLiteral("grdView") + name);
        c->DataBinding()->SetFieldName(name);
    }
    return view;
}

inline QStringList ColumnNames(const TcxCustomGridTableView *AView)
{
    QStringList names;
    for (int i = 0; i < AView->ColumnCount(); ++i)
        names.append(AView->Columns(i)->objectName());
    return names;
}

inline TcxGridDBBandedColumn *Column(const TcxCustomGridTableView *AView, const QString &AName)
{
    return qobject_cast<TcxGridDBBandedColumn *>(AView->ColumnByName(QStringLiteral("grdView") + AName));
}

// The program's filer: the program's class repository, children created
// again, children after properties.
struct TProgramFiler {
    TJxClassRepository Repository;
    TJxComponentFiler Filer;
    TProgramFiler()
    {
        Repository.SetItems(StyleClassRepositoryItems());
        Repository.SetStoreItems(true);
        Repository.loaded();
        Filer.SetClassRepository(&Repository);
        Filer.OptionsRestore()->SetCreateChilds(true);
        Filer.OptionsRestore()->SetChildsBeforeProps(false);
    }
    QByteArray Save(QObject *AComponent)
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        Filer.SaveComponent(AComponent, &buffer);
        return buffer.data();
    }
    void Restore(QObject *AComponent, const QByteArray &AText)
    {
        QBuffer buffer;
        buffer.setData(AText);
        buffer.open(QIODevice::ReadOnly);
        Filer.RestoreComponent(AComponent, &buffer);
    }
};

// The sections of a saved text, in order, and one section's lines.
inline QStringList SectionNames(const QByteArray &AText)
{
    QStringList names;
    for (const QString &line : QString::fromUtf8(AText).split(QStringLiteral("\r\n")))
        if (line.startsWith(u'[') && line.endsWith(u']'))
            names.append(line.mid(1, line.size() - 2));
    return names;
}

inline QStringList SectionLines(const QByteArray &AText, const QString &ASection)
{
    QStringList lines;
    bool inside = false;
    for (const QString &line : QString::fromUtf8(AText).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(u'[')) {
            inside = line == u'[' + ASection + u']';
            continue;
        }
        if (inside && !line.isEmpty())
            lines.append(line);
    }
    return lines;
}

inline QStringList Keys(const QStringList &ALines)
{
    QStringList keys;
    for (const QString &line : ALines)
        keys.append(line.section(u'=', 0, 0));
    return keys;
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
