/*
 * Keeps the look of grid elements in shared style objects and finds the one that applies to an
 * element. The repository creates styles and sheets as its children, while the style tables only
 * point to styles and never own them. A lookup goes to the table's own entry, then to the sheet
 * attached to the table, and may end with null. The flags of the style found tell which of its
 * values count, since an unset colour still returns a default. Changed on a style reports its
 * contents; Changed on a table reports a replaced style or sheet.
 */
#pragma once
// Styles of the grid components: a style (background colour, text colour,
// font, and which of them are set), the style sheet of a banded table view,
// the repository that owns styles and sheets, and the TColor values that
// stored layouts and forms use.

#include "RtlPersistent.h"
#include "GuiGraphics.h"
#include "cxGridCommon.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>

// The TColor of an RGB colour.
int QColorToTColor(const QColor &AColor);

// Setting a value also raises its flag, while writing AssignedValues replaces all flags, so the
// order counts: svFont written first and a colour after it leaves both flags set, but the other
// way round only svFont remains.
class TcxStyle : public QObject {
    Q_OBJECT
    Q_CLASSINFO("JxIdents:Color", "TColor")
    Q_CLASSINFO("JxIdents:TextColor", "TColor")
    Q_PROPERTY(Cx::TcxStyleValues AssignedValues READ AssignedValues WRITE SetAssignedValues)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int TextColor READ TextColor WRITE SetTextColor)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
public:
    explicit TcxStyle(QObject *AOwner = nullptr) : QObject(AOwner) {}

    Cx::TcxStyleValues AssignedValues() const { return FAssignedValues; }
    void SetAssignedValues(Cx::TcxStyleValues AValues);
    int Color() const { return FColor; }
    void SetColor(int AColor);
    int TextColor() const { return FTextColor; }
    void SetTextColor(int AColor);
    QFont Font() const { return FFont; }
    void SetFont(const QFont &AFont);

    // Test this before using Color, which returns clWindow on a style that never had a colour set.
    bool HasColor() const { return FAssignedValues.testFlag(Cx::svColor); }
    bool HasTextColor() const { return FAssignedValues.testFlag(Cx::svTextColor); }
    bool HasFont() const { return FAssignedValues.testFlag(Cx::svFont); }

signals:
    // The value setters send this even for an equal value; SetAssignedValues stays silent when the
    // flags are the same.
    void Changed();

private:
    Cx::TcxStyleValues FAssignedValues;
    int FColor = clWindow;
    int FTextColor = clWindowText;
    QFont FFont;
};

// The styles of a table view's elements; an element without a style of its
// own takes the style sheet's.
class TcxGridTableViewStyles : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TcxStyle *Background READ Background WRITE SetBackground)
    Q_PROPERTY(TcxStyle *BandBackground READ BandBackground WRITE SetBandBackground)
    Q_PROPERTY(TcxStyle *BandHeader READ BandHeader WRITE SetBandHeader)
    Q_PROPERTY(TcxStyle *Content READ Content WRITE SetContent)
    Q_PROPERTY(TcxStyle *ContentEven READ ContentEven WRITE SetContentEven)
    Q_PROPERTY(TcxStyle *ContentOdd READ ContentOdd WRITE SetContentOdd)
    Q_PROPERTY(TcxStyle *FilterBox READ FilterBox WRITE SetFilterBox)
    Q_PROPERTY(TcxStyle *FilterRowInfoText READ FilterRowInfoText WRITE SetFilterRowInfoText)
    Q_PROPERTY(TcxStyle *Footer READ Footer WRITE SetFooter)
    Q_PROPERTY(TcxStyle *Group READ Group WRITE SetGroup)
    Q_PROPERTY(TcxStyle *GroupByBox READ GroupByBox WRITE SetGroupByBox)
    Q_PROPERTY(TcxStyle *GroupFooterSortedSummary READ GroupFooterSortedSummary WRITE SetGroupFooterSortedSummary)
    Q_PROPERTY(TcxStyle *GroupSortedSummary READ GroupSortedSummary WRITE SetGroupSortedSummary)
    Q_PROPERTY(TcxStyle *GroupSummary READ GroupSummary WRITE SetGroupSummary)
    Q_PROPERTY(TcxStyle *Header READ Header WRITE SetHeader)
    Q_PROPERTY(TcxStyle *Inactive READ Inactive WRITE SetInactive)
    Q_PROPERTY(TcxStyle *IncSearch READ IncSearch WRITE SetIncSearch)
    Q_PROPERTY(TcxStyle *Indicator READ Indicator WRITE SetIndicator)
    Q_PROPERTY(TcxStyle *NewItemRowInfoText READ NewItemRowInfoText WRITE SetNewItemRowInfoText)
    Q_PROPERTY(TcxStyle *Preview READ Preview WRITE SetPreview)
    Q_PROPERTY(TcxStyle *Selection READ Selection WRITE SetSelection)
    Q_PROPERTY(QObject *StyleSheet READ StyleSheet WRITE SetStyleSheet)
public:
    // The values index FStyles, so they run from 0 without gaps. A new element needs an enumerator
    // before sElementCount, a line in the accessor list and a property.
    enum TElement {
        sBackground, sBandBackground, sBandHeader, sContent, sContentEven, sContentOdd, sFilterBox,
        sFilterRowInfoText, sFooter, sGroup, sGroupByBox, sGroupFooterSortedSummary, sGroupSortedSummary,
        sGroupSummary, sHeader, sInactive, sIncSearch, sIndicator, sNewItemRowInfoText, sPreview, sSelection,
        // Being last, it equals the number of elements, now 21, and sizes FStyles. It is not an
        // element and must not be passed to Get or Set, which do not check the index.
        sElementCount
    };

    explicit TcxGridTableViewStyles(QObject *AOwner = nullptr) : TPersistent(AOwner) {}

    // Returns only the element's own entry; Effective adds the fallback to the sheet.
    TcxStyle *Get(TElement AElement) const { return FStyles[AElement]; }
    void Set(TElement AElement, TcxStyle *AStyle);
    // The element's own style, else the style sheet's, else nullptr.
    TcxStyle *Effective(TElement AElement) const;

// Builds the getter and setter that a property names: Footer gives Footer() and SetFooter(), both
// working on sFooter. The name must match an enumerator without its leading s, or the line does
// not compile.
#define CX_STYLE_ACCESSORS(Name)                                                                                \
    TcxStyle *Name() const { return Get(s##Name); }                                                             \
    void Set##Name(TcxStyle *AStyle) { Set(s##Name, AStyle); }
    CX_STYLE_ACCESSORS(Background)
    CX_STYLE_ACCESSORS(BandBackground)
    CX_STYLE_ACCESSORS(BandHeader)
    CX_STYLE_ACCESSORS(Content)
    CX_STYLE_ACCESSORS(ContentEven)
    CX_STYLE_ACCESSORS(ContentOdd)
    CX_STYLE_ACCESSORS(FilterBox)
    CX_STYLE_ACCESSORS(FilterRowInfoText)
    CX_STYLE_ACCESSORS(Footer)
    CX_STYLE_ACCESSORS(Group)
    CX_STYLE_ACCESSORS(GroupByBox)
    CX_STYLE_ACCESSORS(GroupFooterSortedSummary)
    CX_STYLE_ACCESSORS(GroupSortedSummary)
    CX_STYLE_ACCESSORS(GroupSummary)
    CX_STYLE_ACCESSORS(Header)
    CX_STYLE_ACCESSORS(Inactive)
    CX_STYLE_ACCESSORS(IncSearch)
    CX_STYLE_ACCESSORS(Indicator)
    CX_STYLE_ACCESSORS(NewItemRowInfoText)
    CX_STYLE_ACCESSORS(Preview)
    CX_STYLE_ACCESSORS(Selection)
#undef CX_STYLE_ACCESSORS

    QObject *StyleSheet() const { return FStyleSheet; }
    void SetStyleSheet(QObject *ASheet);

signals:
    void Changed();

private:
    // Weak pointers: a style deleted elsewhere reads as null here, so the element falls back to
    // the sheet. No Changed goes out in that case.
    QPointer<TcxStyle> FStyles[sElementCount];
    QPointer<QObject> FStyleSheet;
};

// A style sheet: a named set of element styles that views share.
class TcxGridBandedTableViewStyleSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TcxGridTableViewStyles *Styles READ Styles CONSTANT)
public:
    explicit TcxGridBandedTableViewStyleSheet(QObject *AOwner = nullptr);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &ACaption) { FCaption = ACaption; }
    // The table is made with the sheet and stays the same object, which is why the property is
    // CONSTANT; only its entries change.
    TcxGridTableViewStyles *Styles() const { return FStyles; }

private:
    QString FCaption;
    TcxGridTableViewStyles *FStyles;
};

// Owns styles and style sheets (its children).
class TcxStyleRepository : public QObject {
    Q_OBJECT
public:
    explicit TcxStyleRepository(QObject *AOwner = nullptr) : QObject(AOwner) {}
    // A new style owned by the repository, named AName.
    TcxStyle *CreateStyle(const QString &AName);
    // The sheet belongs to the repository and starts without element styles. A name already in use
    // is not refused.
    TcxGridBandedTableViewStyleSheet *CreateStyleSheet(const QString &AName);
};
