// The placement rule of the form state, with invented monitors.

#include "jxStates.h"

#include <gtest/gtest.h>

namespace {

// Replaces the content of the caller's list with the given lines. The returned pointer is that
// same list, not a new one, so there is nothing to free.
TStringList *ListOf(TStringList &AList, std::initializer_list<const char *> ALines)
{
    AList.Clear();
    for (const char *line : ALines)
        AList.Add(QString::fromUtf8(line));
    return &AList;
}

QStringList Lines(const TStringList &AList)
{
    return AList.ToQStringList();
}

TJxPlacementReference FullHd()
{
    return {QPoint(0, 0), QSize(1920, 1080), QStringLiteral("Primary")};
}

// The 96 pixels per inch matter only where sizes are stored in inches: a width of 4 then becomes
// 384 pixels.
TJxFormGeometry Form(QRect ABounds, bool ASizeable = true, bool AMaximized = false)
{
    TJxFormGeometry g;
    g.Bounds = ABounds;
    g.Sizeable = ASizeable;
    g.Maximized = AMaximized;
    g.PixelsPerInch = 96;
    return g;
}

} // namespace

TEST(FormPlacement, RestoredBoundsTable)
{
    struct TCase {
        const char *Name;
        std::initializer_list<const char *> Lines;
        QSize Reference;
        QRect Expected;
    };
    // Fractions are multiplied by the size of the reference, so 0.25 of 1920 x 1080 gives 480 and
    // 270, and 0.5 gives 960 and 540. A key that is missing, or stored as 0, leaves that part of
    // the current bounds (10, 20, 300, 200) alone.
    const TCase cases[] = {
        {"fractions", {"FmsVer=2", "Top=0.25", "Left=0.25", "Height=0.5", "Width=0.5"}, {1920, 1080},
         QRect(480, 270, 960, 540)},
        {"per monitor on the primary",
         {"FmsVer=3", "Top=Primary:0.25", "Left=Primary:0.25", "Height=Primary:0.5", "Width=Primary:0.5"},
         {1920, 1080}, QRect(480, 270, 960, 540)},
        // halves go to the even neighbour: 480.5 -> 480, 1441.5 -> 1442
        {"half down", {"FmsVer=2", "Left=0.25"}, {1922, 1080}, QRect(480, 20, 300, 200)},
        {"half up", {"FmsVer=2", "Left=0.75"}, {1922, 1080}, QRect(1442, 20, 300, 200)},
        {"oldest layout: pixels and inches", {"Top=30", "Left=40", "Height=5", "Width=4"}, {1920, 1080},
         QRect(40, 30, 384, 480)},
        {"a stored 0 keeps the current value", {"FmsVer=2", "Top=0", "Left=0", "Height=0", "Width=0"},
         {1920, 1080}, QRect(10, 20, 300, 200)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TStringList list;
        ListOf(list, c.Lines);
        TJxPlacementReference ref{QPoint(0, 0), c.Reference, QStringLiteral("Primary")};
        // Per-monitor lists have to be reduced to plain values before the bounds are computed.
        // Lists in the older layouts take the same path and must come through it with their values
        // intact.
        JxFormPlacement::ReducePerMonitor(list, ref.MonitorKey);
        EXPECT_EQ(JxFormPlacement::RestoredBounds(list, Form(QRect(10, 20, 300, 200)), ref), c.Expected);
    }
}

TEST(FormPlacement, SizeOnlyForSizeableForms)
{
    TStringList list;
    ListOf(list, {"FmsVer=2", "Top=0.25", "Left=0.25", "Height=0.5", "Width=0.5"});
    // With the sizeable flag off, the stored position still applies but the form keeps its own 300
    // x 200.
    EXPECT_EQ(JxFormPlacement::RestoredBounds(list, Form(QRect(10, 20, 300, 200), false), FullHd()),
              QRect(480, 270, 300, 200));
}

TEST(FormPlacement, PositionsRelativeToTheOrigin)
{
    TStringList list;
    ListOf(list, {"FmsVer=2", "Top=0.25", "Left=0.25", "Height=0.5", "Width=0.5"});
    const TJxPlacementReference ref{QPoint(1920, 0), QSize(1280, 1024), QStringLiteral("1")};
    // The fractions refer to the monitor's own size and its origin is added afterwards: 1920 +
    // 0.25 * 1280 = 2240 across and 0.25 * 1024 = 256 down.
    EXPECT_EQ(JxFormPlacement::RestoredBounds(list, Form(QRect(2000, 20, 300, 200)), ref),
              QRect(1920 + 320, 256, 640, 512));

    TStringList saved;
    // The way back subtracts the origin first, (2240 - 1920) / 1280 = 0.25, so saving the restored
    // bounds yields the fractions they came from.
    JxFormPlacement::BuildList(saved, Form(QRect(1920 + 320, 256, 640, 512)), ref, QStringLiteral("wsNormal"),
                               QStringLiteral("clBtnFace"), QStringLiteral("dmActiveForm"));
    EXPECT_EQ(Lines(saved), (QStringList{"FmsVer=2", "WindowState=wsNormal", "Top=0.25", "Left=0.25", "Height=0.5",
                                         "Width=0.5", "Color=clBtnFace", "DefaultMonitor=dmActiveForm"}));
}

TEST(FormPlacement, PerMonitorMerge)
{
    // A "2" section saved earlier becomes the "Primary" pairs.
    TStringList stored;
    ListOf(stored, {"FmsVer=2", "WindowState=wsNormal", "Top=0.25", "Left=0.25", "Height=0.5", "Width=0.5",
                    "Color=clBtnFace", "DefaultMonitor=dmActiveForm"});
    TStringList list;
    ListOf(list, {"FmsVer=2", "WindowState=wsMaximized", "Top=0.1", "Left=0.2", "Height=0.3", "Width=0.4",
                  "Color=clBtnFace", "DefaultMonitor=dmActiveForm"});
    // The first list holds the new values and receives the merged result; the second holds what
    // was saved before. The pairs are keyed by monitor, and the version rises to 3 to mark that
    // layout.
    JxFormPlacement::MergePerMonitor(list, stored, QStringLiteral("1"));
    EXPECT_EQ(Lines(list), (QStringList{"FmsVer=3", "WindowState=Primary:wsNormal|1:wsMaximized",
                                        "Top=Primary:0.25|1:0.1", "Left=Primary:0.25|1:0.2",
                                        "Height=Primary:0.5|1:0.3", "Width=Primary:0.5|1:0.4",
                                        "Color=Primary:clBtnFace|1:clBtnFace",
                                        "DefaultMonitor=Primary:dmActiveForm|1:dmActiveForm"}));

    // Saving on monitor 1 again replaces its pair only.
    TStringList again;
    ListOf(again, {"FmsVer=2", "Top=0.5"});
    TStringList merged;
    merged.Assign(list);
    // Only Top is newly saved, so its pair for monitor 1 changes from 0.1 to 0.5. Left is absent
    // from the new list and is carried over whole from the stored one.
    JxFormPlacement::MergePerMonitor(again, merged, QStringLiteral("1"));
    EXPECT_EQ(again.Values(QStringLiteral("Top")), QStringLiteral("Primary:0.25|1:0.5"));
    EXPECT_EQ(again.Values(QStringLiteral("Left")), QStringLiteral("Primary:0.25|1:0.2"));

    // Monitor 1 reads its own pairs, monitor 2 the "Primary" ones.
    TStringList one;
    // Reducing rewrites the list in place and drops the pairs of other monitors, so each monitor
    // starts from its own copy of the merged list.
    one.Assign(list);
    JxFormPlacement::ReducePerMonitor(one, QStringLiteral("1"));
    EXPECT_EQ(one.Values(QStringLiteral("FmsVer")), QStringLiteral("2"));
    EXPECT_EQ(one.Values(QStringLiteral("Top")), QStringLiteral("0.1"));
    EXPECT_EQ(one.Values(QStringLiteral("WindowState")), QStringLiteral("wsMaximized"));
    TStringList two;
    two.Assign(list);
    JxFormPlacement::ReducePerMonitor(two, QStringLiteral("2"));
    EXPECT_EQ(two.Values(QStringLiteral("Top")), QStringLiteral("0.25"));
    EXPECT_EQ(JxFormPlacement::RestoredBounds(two, Form(QRect(0, 0, 10, 10)), FullHd()), QRect(480, 270, 960, 540));
}

TEST(FormPlacement, ReduceFallsBackToTheFirstPair)
{
    TStringList list;
    ListOf(list, {"FmsVer=3", "Top=1:0.5|2:0.75", "Left=junk"});
    // There is no "Primary" pair to fall back on, so the first pair, 1:0.5, is used. A value
    // without a monitor key has nothing to offer and its line is removed.
    JxFormPlacement::ReducePerMonitor(list, QStringLiteral("Primary"));
    EXPECT_EQ(Lines(list), (QStringList{"FmsVer=2", "Top=0.5"}));
}

TEST(FormPlacement, NearestMonitor)
{
    const std::vector<QRect> monitors{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    EXPECT_EQ(JxFormPlacement::NearestMonitor(monitors, QRect(100, 100, 300, 300)), 0);
    // The rectangle spans 1800 to 2400, so 120 pixels of its width lie on monitor 0 and 480 on
    // monitor 1. The larger share decides, not the left edge.
    EXPECT_EQ(JxFormPlacement::NearestMonitor(monitors, QRect(1800, 100, 600, 300)), 1); // more of it on 1
    EXPECT_EQ(JxFormPlacement::NearestMonitor(monitors, QRect(5000, 100, 100, 100)), 1);  // off screen, nearer 1
    // With no monitors there is no index to return, so callers must be ready for -1.
    EXPECT_EQ(JxFormPlacement::NearestMonitor({}, QRect(0, 0, 1, 1)), -1);
    // Equal numbers give the key "Primary"; otherwise the key is the first number as text.
    EXPECT_EQ(JxFormPlacement::MonitorKey(0, 0), QStringLiteral("Primary"));
    EXPECT_EQ(JxFormPlacement::MonitorKey(1, 0), QStringLiteral("1"));
}
