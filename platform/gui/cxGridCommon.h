/*
 * Gives the grid components one shared set of choices, from sort order and alignment to summaries,
 * editors and styles. Settings with one value at a time are plain enums; those that combine have
 * one-bit values and a QFlags type. As layouts hold the names, the spelling of an enumerator is
 * part of the stored format, and a rename makes older layouts unreadable at that place. CX_OPTION
 * ends in a private section, so members declared after it need their own access label.
 */
#pragma once
// Enumerations of the grid components, published (Q_ENUM_NS) so that stored
// layouts read and write them by name ("soAscending", "gsebNever"...), and
// the option-property helper of the grid's option objects.

#include <QObject>

namespace Cx {
// Declares the meta object that the Q_ENUM_NS and Q_FLAG_NS lines below register in; without it
// they have nothing to attach the names to.
Q_NAMESPACE

enum TcxDataSortOrder { soNone, soAscending, soDescending };
Q_ENUM_NS(TcxDataSortOrder)

// Grid lines: 0 both, 1 none, 2 horizontal, 3 vertical.
enum TcxGridLines { glBoth, glNone, glHorizontal, glVertical };
Q_ENUM_NS(TcxGridLines)

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// Centre is 2 here, while the XML export's alignment code has 1 for centre, so the two numberings
// cannot be exchanged by a cast.
Q_ENUM_NS(TAlignment)

enum TcxAlignmentVert { vaTop, vaBottom, vaCenter };
Q_ENUM_NS(TcxAlignmentVert)

enum TcxSummaryKind { skNone, skSum, skMin, skMax, skCount, skAverage };
Q_ENUM_NS(TcxSummaryKind)

enum TcxSummaryPosition { spGroup, spFooter };
Q_ENUM_NS(TcxSummaryPosition)

enum TcxGridGroupFootersMode { gfInvisible, gfVisibleWhenExpanded, gfAlwaysVisible };
Q_ENUM_NS(TcxGridGroupFootersMode)

enum TcxGridPreviewPlace { ppBottom, ppTop };
Q_ENUM_NS(TcxGridPreviewPlace)

enum TcxGridBandFixedKind { fkNone, fkLeft, fkRight };
Q_ENUM_NS(TcxGridBandFixedKind)

enum TcxGridShowEditButtons { gsebNever, gsebForFocusedRecord, gsebAlways };
Q_ENUM_NS(TcxGridShowEditButtons)

enum TcxScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
// Counting from 0 makes ssBoth 3, which equals ssHorizontal | ssVertical (1 | 2); inserting a
// value before it would break that.
Q_ENUM_NS(TcxScrollStyle)

enum TcxGridDragFocusing { dfNone, dfDragOver, dfDragDrop };
Q_ENUM_NS(TcxGridDragFocusing)

enum TcxGridEditAutoHeight { eahNone, eahEditor, eahRow };
Q_ENUM_NS(TcxGridEditAutoHeight)

enum TcxGridItemFilterVisible { fvNever, fvNonEmpty, fvAlways };
Q_ENUM_NS(TcxGridItemFilterVisible)

enum TcxGridGroupByHeaderLayout { ghlVerticallyShifted, ghlHorizontal };
Q_ENUM_NS(TcxGridGroupByHeaderLayout)

enum TcxDataControllerOption {
    // Each option has a bit of its own so that a set fits one number: dcoAnsiSort with
    // dcoSaveExpanding is 0x11. A new option needs the next free bit.
    dcoAnsiSort = 0x1,
    dcoCaseInsensitive = 0x2,
    dcoAssignGroupingValues = 0x4,
    dcoAssignMasterDetailKeys = 0x8,
    dcoSaveExpanding = 0x10,
    dcoSortByDisplayText = 0x20,
    dcoFocusTopRowAfterSorting = 0x40,
    dcoGroupsAlwaysExpanded = 0x80,
    dcoImmediatePost = 0x100,
    dcoInsertOnNewItemRowFocusing = 0x200,
};
Q_DECLARE_FLAGS(TcxDataControllerOptions, TcxDataControllerOption)
Q_FLAG_NS(TcxDataControllerOptions)

enum TcxFilterCriteriaOption {
    // One bit each again: fcoCaseInsensitive with fcoSoftNull is 0x5.
    fcoCaseInsensitive = 0x1,
    fcoShowOperatorDescription = 0x2,
    fcoSoftNull = 0x4,
    fcoSoftCompare = 0x8,
};
Q_DECLARE_FLAGS(TcxFilterCriteriaOptions, TcxFilterCriteriaOption)
Q_FLAG_NS(TcxFilterCriteriaOptions)

// The kinds of editors of cells and layout items.
enum TcxEditKind { ekText, ekCalc, ekCheckBox, ekMemo, ekHyperLink, ekDate };
Q_ENUM_NS(TcxEditKind)

enum TcxStyleValue { svBitmap = 0x1, svColor = 0x2, svFont = 0x4, svTextColor = 0x8 };
Q_DECLARE_FLAGS(TcxStyleValues, TcxStyleValue)
Q_FLAG_NS(TcxStyleValues)

} // namespace Cx

// Lets two enumerators joined with | give the flags type; without these lines the result is an
// int, which does not convert to it by itself.
Q_DECLARE_OPERATORS_FOR_FLAGS(Cx::TcxDataControllerOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(Cx::TcxFilterCriteriaOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(Cx::TcxStyleValues)

// Getter, setter and field of one published option. The class declares the
// Q_PROPERTY and a Changed() signal; a setter that changes the value emits it.
#define CX_OPTION(Type, Name, Default)                                                                          \
public:                                                                                                         \
    Type Name() const { return F##Name; }                                                                       \
    void Set##Name(Type AValue)                                                                                 \
    {                                                                                                           \
        if (F##Name == AValue)                                                                                  \
            return;                                                                                             \
        F##Name = AValue;                                                                                       \
        emit Changed();                                                                                         \
    }                                                                                                           \
                                                                                                                \
private:                                                                                                        \
    Type F##Name = Default;
