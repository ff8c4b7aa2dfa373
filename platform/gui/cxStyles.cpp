#include "cxStyles.h"

#include <QApplication>
#include <QPalette>

QColor TColorToQColor(int AColor)
{
    if (AColor == TColorValues::clDefault || AColor == TColorValues::clNone)
        return QColor();
    if (AColor < 0) {
        const QPalette pal = QApplication::palette();
        switch (AColor & 0xFF) {
        case 0x05: return pal.color(QPalette::Base);
        case 0x08: return pal.color(QPalette::Text);
        case 0x0D: return pal.color(QPalette::Highlight);
        case 0x0E: return pal.color(QPalette::HighlightedText);
        case 0x0F: return pal.color(QPalette::Button);
        case 0x10: return pal.color(QPalette::Mid);
        case 0x12: return pal.color(QPalette::ButtonText);
        case 0x18: return pal.color(QPalette::ToolTipBase);
        default: return pal.color(QPalette::Window);
        }
    }
    return QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF);
}

int QColorToTColor(const QColor &AColor)
{
    return AColor.red() | (AColor.green() << 8) | (AColor.blue() << 16);
}

void TcxStyle::SetAssignedValues(Cx::TcxStyleValues AValues)
{
    if (FAssignedValues == AValues)
        return;
    FAssignedValues = AValues;
    emit Changed();
}

void TcxStyle::SetColor(int AColor)
{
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
