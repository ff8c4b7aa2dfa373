// Owned components, lookups by name, the two steps of creating a module, the
// class registry and collections.

#include "RtlApplication.h"
#include "RtlClasses.h"
#include "RtlComponent.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One log shared by the parts, the module and the error handler. The tests compare the order of
// its entries, so they clear it before each phase they check.
QStringList &Log()
{
    static QStringList log;
    return log;
}

// A child object that records when loading reaches it. Q_INTERFACES lets qobject_cast find
// IJxLoaded on a plain QObject pointer.
class TLoadedPart : public QObject, public IJxLoaded {
    Q_OBJECT
    Q_INTERFACES(IJxLoaded)
public:
    using QObject::QObject;
    // Has to be set between construction and the loading step to have an effect.
    bool Raise = false;
    void Loaded() override
    {
        Log().append("loaded " + objectName());
        if (Raise)
            throw Exception(QStringLiteral("part failed"));
    }
};

// Builds its parts and hooks its events in the constructor, but logs nothing there: the Loaded and
// OnCreate entries come from the second step, JxCreateComponent or JxAfterConstruction. One part
// sits below another, which shows that loading goes deeper than direct children.
class TSampleModule : public TDataModule {
    Q_OBJECT
public:
    explicit TSampleModule(bool ARaiseOnCreate = false) : FRaise(ARaiseOnCreate)
    {
        setObjectName(QStringLiteral("dtmSample"));
        auto *first = new TLoadedPart(this);
        first->setObjectName(QStringLiteral("first"));
        auto *nested = new TLoadedPart(first);
        nested->setObjectName(QStringLiteral("nested"));
        Second = new TLoadedPart(this);
        Second->setObjectName(QStringLiteral("second"));
        ModuleEvents().OnCreate = TNotifyEvent(this, &TSampleModule::Created);
        ModuleEvents().OnDestroy = TNotifyEvent(this, &TSampleModule::Destroyed);
    }
    // Called from the most derived destructor, while the members that the OnDestroy handler
    // belongs to still exist.
    ~TSampleModule() override { JxBeforeDestruction(this); }
    TLoadedPart *Second;

private:
    // Logs first and throws afterwards, so a failing create leaves both "create" and the error
    // entry.
    void Created(QObject *)
    {
        Log().append("create");
        if (FRaise)
            throw Exception(QStringLiteral("create failed"));
    }
    void Destroyed(QObject *) { Log().append("destroy"); }
    bool FRaise;
};

// Stands in as the application's exception handler and turns each reported exception into a log
// entry.
void RecordError(const std::exception &AError)
{
    Log().append(QStringLiteral("error ") + QString::fromUtf8(AError.what()));
}

// The smallest usable collection: items are plain QObjects parented to it. The class name it
// returns is the one CollectionAddOfClass accepts below; "TOther" gives null.
class TItems : public TJxCollection {
    Q_OBJECT
public:
    using TJxCollection::TJxCollection;
    QString CollectionItemClassName() const override { return QStringLiteral("QObject"); }

protected:
    QObject *CreateItem() override { return new QObject(this); }
};

} // namespace

TEST(RtlModule, OwnedComponentsAndLookups)
{
    TDataModule module;
    module.setObjectName(QStringLiteral("dtmLookup"));
    // Declared after its parent and therefore destroyed first, which detaches it. In the other
    // order the module would try to delete an object on the stack.
    QObject holder(&module);
    holder.setObjectName(QStringLiteral("holder"));
    auto *child = new QObject(&holder);
    child->setObjectName(QStringLiteral("Style1"));
    // Only direct ownership counts: Style1 belongs to holder and is not listed yet.
    EXPECT_EQ(JxComponents(&module), std::vector<QObject *>{&holder});
    // Changing the owner moves the child: the module's list gains it and holder's list loses it.
    JxSetOwner(child, &module);
    EXPECT_EQ(JxComponents(&module), (std::vector<QObject *>{&holder, child}));
    EXPECT_TRUE(JxComponents(&holder).empty());
    EXPECT_EQ(JxFindComponent(&module, QStringLiteral("style1")), child);
    EXPECT_EQ(JxFindGlobalComponent(QStringLiteral("DTMLOOKUP")), &module);
    EXPECT_EQ(JxFindNestedComponent(JxFindGlobalComponent(QStringLiteral("dtmLookup")), QStringLiteral("Style1")), child);
    EXPECT_EQ(JxFindNestedComponent(&module, QStringLiteral("holder.Style1")), nullptr); // Style1 is the module's now
    JxSetOwner(child, &holder);
    EXPECT_EQ(JxFindNestedComponent(&module, QStringLiteral("holder.Style1")), child);
    delete child;
    EXPECT_EQ(JxComponents(&module), std::vector<QObject *>{&holder});
}

TEST(RtlModule, CreatedInTwoStepsAndDestroyedOnce)
{
    Log().clear();
    // The handler outlives this test, so the previous one is kept and put back at the end.
    const TApplicationExceptionHandler previous = ApplicationExceptionHandler();
    SetApplicationExceptionHandler(&RecordError);
    std::unique_ptr<TSampleModule> module(JxCreateComponent<TSampleModule>());
    // A parent comes before its own children and these before the next sibling; OnCreate follows
    // once all the parts are loaded.
    EXPECT_EQ(Log(), (QStringList{"loaded first", "loaded nested", "loaded second", "create"}));
    Log().clear();
    module.reset();
    EXPECT_EQ(Log(), QStringList{"destroy"});
    EXPECT_EQ(JxFindGlobalComponent(QStringLiteral("dtmSample")), nullptr);

    // A failing part or OnCreate is reported, and the module comes up.
    Log().clear();
    // Plain new performs only the first step, which leaves room to set Raise before the second.
    module.reset(new TSampleModule(true));
    module->Second->Raise = true;
    JxAfterConstruction(module.get());
    // Each failure is caught on its own: the exception from "second" does not keep OnCreate from
    // running, and neither exception leaves JxAfterConstruction.
    EXPECT_EQ(Log(), (QStringList{"loaded first", "loaded nested", "loaded second", "error part failed", "create",
                                  "error create failed"}));
    SetApplicationExceptionHandler(previous);
}

TEST(RtlModule, ClassRegistry)
{
    // The factory may refuse an owner by returning null. The caller then gets null, while an
    // unknown name raises EClassNotFound.
    JxRegisterClass(QStringLiteral("TOnlyForModules"), [](QObject *AOwner) -> QObject * {
        return qobject_cast<TDataModule *>(AOwner) ? new QObject(AOwner) : nullptr;
    });
    TDataModule module;
    QObject *made = JxCreateObject(QStringLiteral("TOnlyForModules"), &module);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), &module);
    EXPECT_EQ(JxCreateObject(QStringLiteral("TOnlyForModules"), nullptr), nullptr);
    try {
        JxCreateObject(QStringLiteral("tonlyformodules"), &module);
        FAIL() << "names compare exactly";
    } catch (const EClassNotFound &e) {
        EXPECT_EQ(e.Message(), "Class tonlyformodules not found");
    }
    // The registry is not tied to this test's objects, so the entry is taken out by hand.
    JxUnRegisterClass(QStringLiteral("TOnlyForModules"));
    EXPECT_FALSE(JxIsClassRegistered(QStringLiteral("TOnlyForModules")));
}

TEST(RtlModule, CollectionNotifiesOncePerBracket)
{
    TItems items;
    int changes = 0;
    QObject::connect(&items, &TJxCollection::Changed, [&changes] { ++changes; });
    // Three additions and one deletion inside the bracket raise no signal; closing it raises one,
    // and 3 - 1 = 2 items remain.
    items.BeginUpdate();
    items.Add();
    items.Add();
    items.Add();
    items.Delete(1);
    EXPECT_EQ(changes, 0);
    items.EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(items.Count(), 2);
    delete items.Item(0); // an item that goes leaves the list
    EXPECT_EQ(items.Count(), 1);
    EXPECT_EQ(items.CollectionAddOfClass(QStringLiteral("QObject")) != nullptr, true);
    EXPECT_EQ(items.CollectionAddOfClass(QStringLiteral("TOther")), nullptr);
}

#include "RtlModuleTest.moc"
