// Styles of the grid components: a style, the banded table view's style
// sheet and the repository that owns styles and sheets.

#include "cxStyles.h"

#include <QApplication>
#include <QPalette>

int QColorToTColor(const QColor &AColor)
{
    // The value is 0x00BBGGRR with red in the low byte, and alpha is dropped: (255, 128, 0) gives
    // 255 + 32768 = 33023, or 0x0080FF.
    return AColor.red() | (AColor.green() << 8) | (AColor.blue() << 16);
}

// Changes only the flags. The colours and the font stay stored, so raising a flag again brings the
// earlier value back.
void TcxStyle::SetAssignedValues(Cx::TcxStyleValues AValues)
{
    if (FAssignedValues == AValues)
        return;
    FAssignedValues = AValues;
    emit Changed();
}

void TcxStyle::SetColor(int AColor)
{
    // There is no test for an equal colour, because setting even the default one must still raise
    // svColor, which HasColor reads.
    FColor = AColor;
    FAssignedValues |= Cx::svColor;
    emit Changed();
}

void TcxStyle::SetTextColor(int AColor)
{
    FTextColor = AColor;
    FAssignedValues |= Cx::svTextColor;
    emit Changed();
}

void TcxStyle::SetFont(const QFont &AFont)
{
    FFont = AFont;
    FAssignedValues |= Cx::svFont;
    emit Changed();
}

void TcxGridTableViewStyles::Set(TElement AElement, TcxStyle *AStyle)
{
    if (FStyles[AElement] == AStyle)
        return;
    FStyles[AElement] = AStyle;
    emit Changed();
}

void TcxGridTableViewStyles::SetStyleSheet(QObject *ASheet)
{
    if (FStyleSheet == ASheet)
        return;
    FStyleSheet = ASheet;
    emit Changed();
}

TcxStyle *TcxGridTableViewStyles::Effective(TElement AElement) const
{
    if (FStyles[AElement])
        return FStyles[AElement];
    // With no sheet, or with another kind of object, the cast gives null. Get reads the sheet's
    // own entries only, so a sheet attached to a sheet is not followed.
    if (const auto *sheet = qobject_cast<const TcxGridBandedTableViewStyleSheet *>(FStyleSheet.data()))
        return sheet->Styles()->Get(AElement);
    return nullptr;
}

TcxGridBandedTableViewStyleSheet::TcxGridBandedTableViewStyleSheet(QObject *AOwner)
    : QObject(AOwner), FStyles(new TcxGridTableViewStyles(this))
{
    FStyles->setObjectName(QStringLiteral("Styles"));
}

TcxStyle *TcxStyleRepository::CreateStyle(const QString &AName)
{
    // The repository is the parent, so deleting it deletes the style too; a QPointer to the style
    // then reads null.
    auto *style = new TcxStyle(this);
    style->setObjectName(AName);
    return style;
}

TcxGridBandedTableViewStyleSheet *TcxStyleRepository::CreateStyleSheet(const QString &AName)
{
    auto *sheet = new TcxGridBandedTableViewStyleSheet(this);
    sheet->setObjectName(AName);
    return sheet;
}
