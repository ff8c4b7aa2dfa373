#pragma once
// The rules every cell of a grid follows on screen, in an export and in
// print alike: which values are numbers, where a value without an alignment
// of its own stands, and how a number fits its cell.
//
// A number is shown whole or, when its cell is too narrow, as the overflow
// mark "###" (as few '#' as fit a narrower cell): never with digits cut off.
//
// A text is laid out only as far as its cell can show it: before any layout
// it is cut to a start that reaches past the cell's width (one line) or past
// its lines (a wrapped text), so an ellipsis, the cell's edge or its last
// line cut it exactly as they would cut the whole text, whatever its length.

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

// The most characters a line AWidth wide is measured for (ShownLineText):
// no line of that width shows more.
qsizetype LineCharacterBound(qreal AWidth);

// The part of AText that one line AWidth wide shows in the font of AMetrics:
// the whole text when it fits, else a part wider than AWidth (line breaks
// and tabs measured as the spaces a line shows them as) placed as AAlign
// places the line: its start for a left-aligned line (and for any line that
// an ellipsis ends), its end for a right-aligned one, its middle for a
// centred one. At most a bounded number of characters is measured (about 32
// a pixel of AWidth: only invisible characters run longer).
QString ShownLineText(const QString &AText, qreal AWidth, const QFontMetricsF &AMetrics,
                      Qt::Alignment AAlign = Qt::AlignLeft);
QString ShownLineText(const QString &AText, int AWidth, const QFontMetrics &AMetrics,
                      Qt::Alignment AAlign = Qt::AlignLeft);

// What of AText ALines lines AWidth wide show when the text wraps at words
// (Qt::TextWordWrap) in the font of AMetrics: the whole text when it takes
// no more lines, else a start that takes more (a bounded number of
// characters a line is measured, as above). A run without white space too
// long for any line keeps only its start and its end (what an edge of the
// cell shows of it), so the text after it still takes its lines.
QString ShownLinesText(const QString &AText, qreal AWidth, int ALines, const QFontMetricsF &AMetrics);
QString ShownLinesText(const QString &AText, int AWidth, int ALines, const QFontMetrics &AMetrics);

// AText as a window of AWidth and ALines lines that does not wrap shows it
// (a hint): its lines (at CR LF, LF or CR), each cut to what AWidth shows and
// then ending with an ellipsis, as many as ALines, the last an ellipsis when
// more lines follow.
QString ShownBlockText(const QString &AText, int AWidth, int ALines, const QFontMetrics &AMetrics);

// The lines a height of AHeight shows at most in the font of AMetrics (a
// part of a line counted as one).
int ShownLineCount(qreal AHeight, const QFontMetricsF &AMetrics);
int ShownLineCount(int AHeight, const QFontMetrics &AMetrics);

} // namespace Cx
