#pragma once
// The rules every cell of a grid follows on screen, in an export and in
// print alike: which values are numbers, where a value without an alignment
// of its own stands, and how a number fits its cell.
//
// A number is shown whole or, when its cell is too narrow, as the overflow
// mark "###" (as few '#' as fit a narrower cell): never with digits cut off.

#include "cxGridCommon.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

class TDAField;

namespace Cx {

// Whether a field's values are numbers (integers, floats, currency, decimals).
bool IsNumericField(const TDAField *AField);

// The editor of a cell whose properties ask for AKind. A repository item's
// kind (AFromRepository) and any kind but text stand; a text cell takes its
// field's: a check box for a boolean, a memo for a memo, the calculator for
// a number. Without a field, an unbound cell of AValueType "Boolean" gets a
// check box.
TcxEditKind EditKindOf(TcxEditKind AKind, bool AFromRepository, const TDAField *AField,
                       const QString &AValueType = QString());

// The horizontal alignment of a field's values: the field's own right or
// centre alignment, else right for numbers and left for the rest (also
// without a field).
TAlignment FieldAlignment(const TDAField *AField);

// The Qt flag of an alignment.
Qt::Alignment HorzAlignment(TAlignment AAlignment);
// The Qt flag of a field's alignment (FieldAlignment).
Qt::Alignment FieldHorzAlignment(const TDAField *AField);

// What a number too wide for its cell is shown as.
QString NumberOverflowMark();

// A number's text as it fits AWidth in the font of AMetrics: the text itself
// when it fits, else the overflow mark (cut to the '#' that fit; empty when
// none does).
QString FitNumberText(const QString &AText, qreal AWidth, const QFontMetricsF &AMetrics);
QString FitNumberText(const QString &AText, int AWidth, const QFontMetrics &AMetrics);

} // namespace Cx
