// Owners, class names and the headless screen service.

#include "RtlComponent.h"
#include "RtlScreen.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The JxClassName class info takes precedence over the C++ name, so TdtmNamed is reported. Qt
// looks up class info through base classes too, which is why the derived module below needs its
// own check.
class TNamedModule : public TDataModule {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "TdtmNamed")
public:
    using TDataModule::TDataModule;
};

// Declares no name of its own: reports its C++ name, not its base's.
class TDerivedModule : public TNamedModule {
    Q_OBJECT
public:
    using TNamedModule::TNamedModule;
};

} // namespace

namespace jxtest {
// Qt's meta-object names this class jxtest::TSpaced; the reported class name is expected without
// the namespace.
class TSpaced : public QObject {
    Q_OBJECT
};
} // namespace jxtest

TEST(RtlComponent, OwnerFollowsParentUnlessSet)
{
    QObject form, frame, other;
    auto *control = new QObject(&frame);
    EXPECT_EQ(JxGetOwner(control), &frame);
    EXPECT_EQ(JxGetOwner(nullptr), nullptr);

    JxSetOwner(control, &form);
    EXPECT_EQ(JxGetOwner(control), &form);
    EXPECT_EQ(control->parent(), &frame); // the parent stays

    control->setParent(&other);
    EXPECT_EQ(JxGetOwner(control), &form); // a set owner does not follow the parent

    JxSetOwner(control, &other); // the parent again: follows the parent from now on
    control->setParent(&frame);
    EXPECT_EQ(JxGetOwner(control), &frame);

    // A null owner is a set value too: control still has frame as its parent, yet reports no owner
    // instead of falling back to it.
    JxSetOwner(control, nullptr);
    EXPECT_EQ(JxGetOwner(control), nullptr);
}

TEST(RtlComponent, DeletedOwnerLeavesNoDanglingReference)
{
    QObject parent;
    auto *control = new QObject(&parent);
    auto owner = std::make_unique<QObject>();
    JxSetOwner(control, owner.get());
    // control outlives its set owner here because parent keeps it; the owner then reads as null,
    // not as the parent.
    owner.reset();
    EXPECT_EQ(JxGetOwner(control), nullptr);
}

TEST(RtlComponent, OwnerCycleIsRefused)
{
    QObject a, b;
    // c has no set owner, so its parent b counts as one; the cycle check has to walk parents as
    // well as set owners.
    auto *c = new QObject(&b);
    JxSetOwner(&b, &a);
    EXPECT_THROW(JxSetOwner(&a, c), EComponentError); // a would own itself through b and c
    EXPECT_THROW(JxSetOwner(&a, &a), EComponentError);
    EXPECT_EQ(JxGetOwner(&a), nullptr);
}

TEST(RtlComponent, ClassName)
{
    TNamedModule named;
    TDerivedModule derived;
    jxtest::TSpaced spaced;
    TDataModule plain;
    EXPECT_EQ(JxClassName(&named), "TdtmNamed");
    EXPECT_EQ(JxClassName(&derived), "TDerivedModule");
    EXPECT_EQ(JxClassName(&spaced), "TSpaced");
    EXPECT_EQ(JxClassName(&plain), "TDataModule");
    EXPECT_EQ(JxClassName(static_cast<const QObject *>(nullptr)), "");
    EXPECT_TRUE(named.inherits("TDataModule"));
}

TEST(RtlScreen, HeadlessByDefault)
{
    TScreenService *screen = ScreenService();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->ActiveControl(), nullptr);
    EXPECT_EQ(screen->ActiveForm(), nullptr);
    EXPECT_FALSE(screen->ActiveFormHasWindow());
    // With no user to ask, the answer is None, neither Yes nor No.
    EXPECT_EQ(screen->MessageBox(nullptr, "Pokračovat?", "bdSotex", TMsgBoxButtons::YesNo, 1, TMsgBoxIcon::Question),
              TMsgBoxAnswer::None);
    EXPECT_EQ(screen->MonitorCount(), 1);
    EXPECT_EQ(screen->PrimaryMonitorIndex(), 0);
    EXPECT_EQ(screen->MonitorBounds(0), QRect(0, 0, 1920, 1080));
    EXPECT_TRUE(screen->MonitorBounds(1).isNull());
    EXPECT_EQ(screen->PixelsPerInch(), 96);

    // The same service stays installed after this test, so the cursor is put back for later ones.
    const int cursor = screen->Cursor();
    screen->SetCursor(crHourGlass);
    EXPECT_EQ(screen->Cursor(), crHourGlass);
    screen->SetCursor(cursor);

    QObject parent;
    QObject *made = screen->CreateForm([](QObject *owner) { return new QObject(owner); }, &parent);
    EXPECT_EQ(made->parent(), &parent);
}

TEST(RtlScreen, InstallAndRestore)
{
    // Overrides one answer only and inherits the rest from the base service.
    class TOwn : public TScreenService {
    public:
        int PixelsPerInch() const override { return 144; }
    };
    TScreenService *before = ScreenService();
    {
        TOwn own;
        EXPECT_EQ(SetScreenService(&own), before);
        EXPECT_EQ(ScreenService()->PixelsPerInch(), 144);
    } // a service deleted while installed is no longer reached
    // own was destroyed without being uninstalled, so the 96 has to come from a fallback, not from
    // the dead object with its 144.
    EXPECT_EQ(ScreenService()->PixelsPerInch(), 96);
    SetScreenService(before);
    EXPECT_EQ(ScreenService(), before);
}

TEST(RtlScreen, ApplicationTitle)
{
    // The title is static state that outlives the test, so the saved text is put back at the end.
    const QString saved = TScreenService::ApplicationTitle();
    EXPECT_EQ(saved, "bdSotex");
    TScreenService::SetApplicationTitle("Aktualizace");
    EXPECT_EQ(TScreenService::ApplicationTitle(), "Aktualizace");
    TScreenService::SetApplicationTitle(saved);
}

#include "RtlComponentTest.moc"
