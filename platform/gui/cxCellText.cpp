// The cell rules shared by the screen, the exports and print.

#include "cxCellText.h"

#include "uDAFields.h"

namespace Cx {

bool IsNumericField(const TDAField *AField)
{
    return AField && IsNumericType(AField->DataType());
}

TcxEditKind EditKindOf(TcxEditKind AKind, bool AFromRepository, const TDAField *AField, const QString &AValueType)
{
    if (AFromRepository || AKind != ekText)
        return AKind;
    if (AField) {
        if (AField->DataType() == datBoolean)
            return ekCheckBox;
        if (AField->DataType() == datMemo || AField->DataType() == datWideMemo)
            return ekMemo;
        if (IsNumericField(AField))
            return ekCalc;
        return ekText;
    }
    return AValueType == QLatin1String("Boolean") ? ekCheckBox : ekText;
}

TAlignment FieldAlignment(const TDAField *AField)
{
    if (!AField)
        return taLeftJustify;
    if (AField->Alignment() == ::taRightJustify)
        return taRightJustify;
    if (AField->Alignment() == ::taCenter)
        return taCenter;
    return IsNumericField(AField) ? taRightJustify : taLeftJustify;
}

Qt::Alignment HorzAlignment(TAlignment AAlignment)
{
    switch (AAlignment) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

Qt::Alignment FieldHorzAlignment(const TDAField *AField)
{
    return HorzAlignment(FieldAlignment(AField));
}

QString NumberOverflowMark()
{
    return QStringLiteral("###");
}

namespace {

template <class TMetrics, class TWidth>
QString Fit(const QString &AText, TWidth AWidth, const TMetrics &AMetrics)
{
    if (AMetrics.horizontalAdvance(AText) <= AWidth)
        return AText;
    QString mark = NumberOverflowMark();
    while (!mark.isEmpty() && AMetrics.horizontalAdvance(mark) > AWidth)
        mark.chop(1);
    return mark;
}

} // namespace

QString FitNumberText(const QString &AText, qreal AWidth, const QFontMetricsF &AMetrics)
{
    return Fit(AText, AWidth, AMetrics);
}

QString FitNumberText(const QString &AText, int AWidth, const QFontMetrics &AMetrics)
{
    return Fit(AText, AWidth, AMetrics);
}

} // namespace Cx
