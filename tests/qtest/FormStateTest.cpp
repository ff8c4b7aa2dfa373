// A main window keeps its place and size from one run to the next.

#include "GuiForms.h"
#include "GuiScreen.h"
#include "jxCfgStorage.h"
#include "jxGuiStartup.h"
#include "jxStates.h"

#include <QtTest>

namespace {

class TfrmMain : public TForm {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "TfrmMain")
public:
    explicit TfrmMain(QObject *AStorage)
    {
        setObjectName(QStringLiteral("frmMain"));
        SetCloseOnEscape(false);
        ModuleState = new TJxModuleState(this);
        ModuleState->setObjectName(QStringLiteral("ModuleState"));
        ModuleState->SetStorage(AStorage);
        ModuleState->ChildStates()->Form()->SetNameInSection(true);
    }
    TJxModuleState *ModuleState;
};

} // namespace

class FormState : public QObject {
    Q_OBJECT

private:
    // One run: the window is made (restoring), shown as the main window,
    // given AMove when set, then closed and freed (saving). Returns where it was.
    QRect Run(const QRect &AMove = QRect())
    {
        TfrmMain *form = JxCreateComponent<TfrmMain>(&FStorage);
        form->show();
        ScreenService()->SetMainForm(form);
        if (AMove.isValid())
            form->SetPlacementBounds(AMove);
        QCoreApplication::processEvents();
        const QRect where = form->PlacementBounds();
        delete form;
        return where;
    }

    TJxMemIniFile FIni;
    TJxCfgStorageIni FStorage;

private slots:
    void initTestCase()
    {
        InstallQtScreenService();
        RegisterGuiIdentTables();
        FStorage.SetIniFile(&FIni);
    }

    void mainWindowGetsItsPlaceBack()
    {
        const QRect moved(123, 77, 640, 480);
        QCOMPARE(Run(moved), moved);
        QCOMPARE(FIni.IniFile()->ReadString(QStringLiteral("TfrmMain\\Form"), QStringLiteral("FmsVer"), QString()),
                 QStringLiteral("3"));
        QCOMPARE(Run(), moved);
    }

    void threeCyclesKeepTheGeometry()
    {
        const QRect first = Run(QRect(211, 133, 701, 457));
        QCOMPARE(Run(), first);
        QCOMPARE(Run(), first);
        QCOMPARE(Run(), first);
    }
};

QTEST_MAIN(FormState)
#include "FormStateTest.moc"
