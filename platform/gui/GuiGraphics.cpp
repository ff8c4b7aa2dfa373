// Colours and cursors as the integers stored layouts write, their identifier
// tables and their Qt counterparts.

#include "GuiGraphics.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>

namespace {

// Translates stored colour and cursor integers into Qt values, and exposes the identifier tables
// that name them. A colour takes one of three paths: the two specials give an invalid QColor, a
// value with a top byte of 0xFF goes through SystemColorRole to the application's palette, and the
// rest are split into red, green and blue. Cursors come from a single table that serves both the
// identifier list and the shape lookup, so the two cannot drift apart. The tables are constant,
// and the palette is read afresh on each conversion of a known system colour.
constexpr TGuiIdent GColorIdents[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clLtGray, "clLtGray"},
    {clDkGray, "clDkGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
};

// One row holds a cursor's value, its name and its Qt shape, so that adding a cursor means adding
// one row.
struct TCursorShape {
    TGuiIdent Ident;
    Qt::CursorShape Shape;
};

// Several cursors share a shape, as crHourGlass and crSQLWait do with Qt::WaitCursor, so a shape
// cannot be turned back into a cursor value.
constexpr TCursorShape GCursors[] = {
    {{crDefault, "crDefault"}, Qt::ArrowCursor},
    {{crNone, "crNone"}, Qt::BlankCursor},
    {{crArrow, "crArrow"}, Qt::ArrowCursor},
    {{crCross, "crCross"}, Qt::CrossCursor},
    {{crIBeam, "crIBeam"}, Qt::IBeamCursor},
    {{crSizeNESW, "crSizeNESW"}, Qt::SizeBDiagCursor},
    {{crSizeNS, "crSizeNS"}, Qt::SizeVerCursor},
    {{crSizeNWSE, "crSizeNWSE"}, Qt::SizeFDiagCursor},
    {{crSizeWE, "crSizeWE"}, Qt::SizeHorCursor},
    {{crUpArrow, "crUpArrow"}, Qt::UpArrowCursor},
    {{crHourGlass, "crHourGlass"}, Qt::WaitCursor},
    {{crDrag, "crDrag"}, Qt::DragMoveCursor},
    {{crNoDrop, "crNoDrop"}, Qt::ForbiddenCursor},
    {{crHSplit, "crHSplit"}, Qt::SplitHCursor},
    {{crVSplit, "crVSplit"}, Qt::SplitVCursor},
    {{crMultiDrag, "crMultiDrag"}, Qt::DragCopyCursor},
    {{crSQLWait, "crSQLWait"}, Qt::WaitCursor},
    {{crNo, "crNo"}, Qt::ForbiddenCursor},
    {{crAppStart, "crAppStart"}, Qt::BusyCursor},
    {{crHelp, "crHelp"}, Qt::WhatsThisCursor},
    {{crHandPoint, "crHandPoint"}, Qt::PointingHandCursor},
    {{crSizeAll, "crSizeAll"}, Qt::SizeAllCursor},
};

// Copies the Ident column into an array of its own at compile time: CursorIdents() returns a span
// of adjacent TGuiIdent entries, and within GCursors a Shape lies between them.
constexpr auto MakeCursorIdents()
{
    std::array<TGuiIdent, std::size(GCursors)> idents{};
    for (size_t i = 0; i < idents.size(); ++i)
        idents[i] = GCursors[i].Ident;
    return idents;
}

// Being at namespace scope, the array lives as long as the program, which keeps the spans handed
// out by CursorIdents() valid.
constexpr auto GCursorIdents = MakeCursorIdents();

// The palette role of a system colour index; false for an index without one.
bool SystemColorRole(int index, QPalette::ColorGroup &group, QPalette::ColorRole &role)
{
    // The active group is the default; cases for inactive or disabled elements replace it. When
    // the result is false, role has not been set and must not be read.
    group = QPalette::Active;
    switch (index) {
    case 0: role = QPalette::Mid; return true;               // scroll bar
    case 1: role = QPalette::Window; return true;            // desktop
    case 2: role = QPalette::Highlight; return true;         // active caption
    case 3: group = QPalette::Inactive; role = QPalette::Highlight; return true;
    case 4: role = QPalette::Window; return true;            // menu
    case 5: role = QPalette::Base; return true;              // window background
    case 6: role = QPalette::Shadow; return true;            // window frame
    case 7: role = QPalette::WindowText; return true;        // menu text
    case 8: role = QPalette::Text; return true;              // window text
    case 9: role = QPalette::HighlightedText; return true;   // caption text
    case 10: role = QPalette::Mid; return true;              // active border
    case 11: group = QPalette::Inactive; role = QPalette::Mid; return true;
    case 12: role = QPalette::Dark; return true;             // application workspace
    case 13: role = QPalette::Highlight; return true;
    case 14: role = QPalette::HighlightedText; return true;
    case 15: role = QPalette::Button; return true;           // button face
    case 16: role = QPalette::Dark; return true;             // button shadow
    // Grey text has no role of its own in Qt: it is the Text role in the Disabled group.
    case 17: group = QPalette::Disabled; role = QPalette::Text; return true;
    case 18: role = QPalette::ButtonText; return true;
    case 19: group = QPalette::Inactive; role = QPalette::HighlightedText; return true;
    case 20: role = QPalette::Light; return true;            // button highlight
    case 21: role = QPalette::Shadow; return true;           // 3D dark shadow
    case 22: role = QPalette::Midlight; return true;         // 3D light
    case 23: role = QPalette::ToolTipText; return true;      // info text
    case 24: role = QPalette::ToolTipBase; return true;      // info background
    case 26: role = QPalette::Link; return true;             // hot light
    case 27: role = QPalette::Highlight; return true;        // gradient of the active caption
    case 28: group = QPalette::Inactive; role = QPalette::Highlight; return true;
    case 29: role = QPalette::Highlight; return true;        // menu highlight
    case 30: role = QPalette::Window; return true;           // menu bar
    // Index 25 and anything above 30 end here, and ColorToQColor turns that into an invalid
    // colour.
    default: return false;
    }
}

} // namespace

// The span refers to the static table without copying it. Order matters for shared values:
// clSilver stands before clLtGray and clGray before clDkGray, so a search from the front finds the
// basic name.
std::span<const TGuiIdent> ColorIdents()
{
    return GColorIdents;
}

std::span<const TGuiIdent> CursorIdents()
{
    return GCursorIdents;
}

QColor ColorToQColor(int color)
{
    // The specials must be caught first. Their top bytes are not 0xFF, so they would otherwise
    // pass for plain colours: clNone as white and clDefault as black.
    if (color == clNone || color == clDefault)
        return {};
    // System colours are negative as int; the unsigned form makes the mask test and the shifts
    // plain bit work. clBtnFace is 0xFF00000F, which gives index 15 and so the Button role.
    const unsigned u = unsigned(color);
    if ((u & 0xFF000000u) == 0xFF000000u) {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        if (!SystemColorRole(int(u & 0x00FFFFFFu), group, role))
            return {};
        // The result is a snapshot: a QColor kept by the caller does not follow a later change of
        // palette.
        return QGuiApplication::palette().color(group, role);
    }
    // Red is in the lowest byte, the reverse of the usual RGB notation: clSkyBlue, 0xF0CAA6, gives
    // red 166, green 202 and blue 240.
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

Qt::CursorShape CursorToQtShape(int cursor)
{
    for (const TCursorShape &c : GCursors)
        if (c.Ident.Value == cursor)
            return c.Shape;
    return Qt::ArrowCursor;
}
