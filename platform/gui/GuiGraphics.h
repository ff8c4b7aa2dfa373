#pragma once
// Colours (TColor) and cursors (TCursor) as integers, as stored layouts and
// form descriptions write them, with their identifier tables and their Qt
// counterparts.
//
// A colour is 0x00BBGGRR, or a system colour 0xFF000000 + index (as int, so
// negative), or one of the two specials clNone and clDefault.

#include "RtlScreen.h"

#include <QColor>
#include <QCursor>

#include <span>

enum : int {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clOlive = 0x008080,
    clNavy = 0x800000,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clGray = 0x808080,
    clSilver = 0xC0C0C0,
    clRed = 0x0000FF,
    clLime = 0x00FF00,
    clYellow = 0x00FFFF,
    clBlue = 0xFF0000,
    clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00,
    clWhite = 0xFFFFFF,
    clLtGray = clSilver,
    clDkGray = clGray,
    clMoneyGreen = 0xC0DCC0,
    clSkyBlue = 0xF0CAA6,
    clCream = 0xF0FBFF,
    clMedGray = 0xA4A0A0,

    clNone = 0x1FFFFFFF,
    clDefault = 0x20000000,
};

// System colours: 0xFF000000 + the system colour index.
constexpr int SystemColor(int index) { return int(0xFF000000u | unsigned(index)); }
enum : int {
    clScrollBar = SystemColor(0),
    clBackground = SystemColor(1),
    clActiveCaption = SystemColor(2),
    clInactiveCaption = SystemColor(3),
    clMenu = SystemColor(4),
    clWindow = SystemColor(5),
    clWindowFrame = SystemColor(6),
    clMenuText = SystemColor(7),
    clWindowText = SystemColor(8),
    clCaptionText = SystemColor(9),
    clActiveBorder = SystemColor(10),
    clInactiveBorder = SystemColor(11),
    clAppWorkSpace = SystemColor(12),
    clHighlight = SystemColor(13),
    clHighlightText = SystemColor(14),
    clBtnFace = SystemColor(15),
    clBtnShadow = SystemColor(16),
    clGrayText = SystemColor(17),
    clBtnText = SystemColor(18),
    clInactiveCaptionText = SystemColor(19),
    clBtnHighlight = SystemColor(20),
    cl3DDkShadow = SystemColor(21),
    cl3DLight = SystemColor(22),
    clInfoText = SystemColor(23),
    clInfoBk = SystemColor(24),
    clHotLight = SystemColor(26),
    clGradientActiveCaption = SystemColor(27),
    clGradientInactiveCaption = SystemColor(28),
    clMenuHighlight = SystemColor(29),
    clMenuBar = SystemColor(30),
};

// One identifier of an integer table.
struct TGuiIdent {
    int Value;
    const char *Name;
};

// The identifier tables "TColor" and "TCursor". Where two names share a value
// the first one listed is the one a value is written as.
std::span<const TGuiIdent> ColorIdents();
std::span<const TGuiIdent> CursorIdents();

// The colour as Qt draws it: system colours from the application's palette;
// an invalid QColor for clNone and clDefault (the caller's own colour applies)
// and for an unknown system colour.
QColor ColorToQColor(int color);

// The Qt cursor shape of a cursor value; crDefault and unknown values give the arrow.
Qt::CursorShape CursorToQtShape(int cursor);
