// The cell rules shared by the screen, the exports and print.

#include "cxCellText.h"

#include "uDAFields.h"

#include <QRect>
#include <QRectF>
#include <QStringList>

#include <algorithm>
#include <cmath>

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

// Texts up to this length are laid out whole: cutting them saves nothing.
constexpr qsizetype kShortText = 256;
// The most characters measured for a pixel of a line's width.
constexpr qsizetype kCharsPerPixel = 32;

// ALength characters of AText placed as AAlign places a line: its start,
// its end or its middle; a surrogate pair kept whole.
QString Part(const QString &AText, qsizetype ALength, Qt::Alignment AAlign = Qt::AlignLeft)
{
    if (ALength >= AText.size())
        return AText;
    qsizetype from = 0;
    if (AAlign & Qt::AlignRight)
        from = AText.size() - ALength;
    else if (AAlign & Qt::AlignHCenter)
        from = (AText.size() - ALength) / 2;
    qsizetype to = from + ALength;
    if (from > 0 && AText.at(from).isLowSurrogate())
        --from;
    if (to < AText.size() && to > 0 && AText.at(to - 1).isHighSurrogate())
        ++to;
    return AText.mid(from, to - from);
}

// A line as a cell shows it: line breaks and tabs as spaces.
QString AsOneLine(QString AText)
{
    for (QChar &c : AText)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    return AText;
}

qsizetype MeasureBound(double AWidth, int ALines)
{
    const double chars = (std::max(0.0, AWidth) + 1) * double(kCharsPerPixel) * std::max(1, ALines);
    return chars >= 1e15 ? qsizetype(1e15) : std::max(kShortText, qsizetype(chars));
}

// The shortest part of AText (placed as AAlign), its length doubled from
// kShortText characters on, that APast finds past what the cell shows; the
// whole text when none is, or the part of ABound characters when that is
// reached first.
template <class TPast>
QString ShownPart(const QString &AText, qsizetype ABound, Qt::Alignment AAlign, const TPast &APast)
{
    if (AText.size() <= kShortText)
        return AText;
    for (qsizetype n = kShortText;; n *= 2) {
        n = std::min(n, ABound);
        if (n >= AText.size())
            return AText;
        const QString part = Part(AText, n, AAlign);
        if (part.size() >= ABound || APast(part))
            return part;
    }
}

template <class TMetrics, class TWidth>
QString LinePart(const QString &AText, TWidth AWidth, const TMetrics &AMetrics, Qt::Alignment AAlign)
{
    return ShownPart(AText, MeasureBound(double(AWidth), 1), AAlign, [&](const QString &APart) {
        return AMetrics.horizontalAdvance(AsOneLine(APart)) > AWidth;
    });
}

// AText with every run of more than 2 x ARun characters without white space
// cut to its first and its last ARun characters: a line shows no more of a
// run than that at either edge, and the text after the run still starts the
// next line. Read only as far as AEnough characters of the result.
QString WithLongRunsCut(const QString &AText, qsizetype ARun, qsizetype AEnough)
{
    const qsizetype size = AText.size();
    QString result;
    bool cut = false;
    qsizetype i = 0, copied = 0; // AText from copied on is not yet in result
    while (i < size && (cut ? result.size() + (i - copied) : i) < AEnough) {
        if (AText.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && !AText.at(end).isSpace())
            ++end;
        if (end - i > 2 * ARun) {
            qsizetype head = i + ARun, tail = end - ARun;
            if (AText.at(head - 1).isHighSurrogate())
                ++head;
            if (AText.at(tail).isLowSurrogate())
                --tail;
            if (!cut)
                result.reserve(std::min(size, 2 * AEnough));
            cut = true;
            result += QStringView(AText).mid(copied, head - copied);
            result += QStringView(AText).mid(tail, end - tail);
            copied = end;
        }
        i = end;
    }
    if (!cut)
        return AText;
    result += QStringView(AText).mid(copied, std::min(size - copied, AEnough));
    return result;
}

template <class TMetrics, class TWidth>
QString LinesStart(const QString &AText, TWidth AWidth, int ALines, const TMetrics &AMetrics)
{
    if (ALines <= 0)
        return QString();
    // a line of the layout is at most as high as the font's line spacing
    const double spacing = std::max(1.0, double(AMetrics.lineSpacing()));
    const qsizetype bound = MeasureBound(double(AWidth), ALines + 1);
    const QString text = AText.size() <= kShortText
                             ? AText
                             : WithLongRunsCut(AText, MeasureBound(double(AWidth), 1), bound);
    return ShownPart(text, bound, Qt::AlignLeft, [&](const QString &AStart) {
        using TRect = decltype(AMetrics.boundingRect(AStart));
        const double height = AMetrics
                                  .boundingRect(TRect(0, 0, std::max<TWidth>(AWidth, 1), 1 << 30),
                                                int(Qt::TextWordWrap), AStart)
                                  .height();
        return height / spacing > ALines + 1;
    });
}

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

qsizetype LineCharacterBound(qreal AWidth)
{
    return MeasureBound(AWidth, 1);
}

QString ShownLineText(const QString &AText, qreal AWidth, const QFontMetricsF &AMetrics, Qt::Alignment AAlign)
{
    return LinePart(AText, AWidth, AMetrics, AAlign);
}

QString ShownLineText(const QString &AText, int AWidth, const QFontMetrics &AMetrics, Qt::Alignment AAlign)
{
    return LinePart(AText, AWidth, AMetrics, AAlign);
}

QString ShownLinesText(const QString &AText, qreal AWidth, int ALines, const QFontMetricsF &AMetrics)
{
    return LinesStart(AText, AWidth, ALines, AMetrics);
}

QString ShownLinesText(const QString &AText, int AWidth, int ALines, const QFontMetrics &AMetrics)
{
    return LinesStart(AText, AWidth, ALines, AMetrics);
}

QString ShownBlockText(const QString &AText, int AWidth, int ALines, const QFontMetrics &AMetrics)
{
    const qsizetype bound = MeasureBound(AWidth, 1);
    const QString ellipsis(QChar(0x2026));
    QStringList lines;
    const qsizetype size = AText.size();
    qsizetype from = 0;
    while (from <= size) {
        if (lines.size() >= std::max(1, ALines)) {
            lines.last() = ellipsis;
            break;
        }
        qsizetype end = from;
        while (end < size && AText.at(end) != u'\r' && AText.at(end) != u'\n')
            ++end;
        const QString line = AsOneLine(ShownLineText(AText.mid(from, std::min(end - from, bound + 1)), AWidth, AMetrics));
        lines.append(AMetrics.horizontalAdvance(line) > AWidth || end - from > line.size()
                         ? AMetrics.elidedText(line + ellipsis, Qt::ElideRight, AWidth)
                         : line);
        if (end >= size)
            break;
        from = end + (AText.at(end) == u'\r' && end + 1 < size && AText.at(end + 1) == u'\n' ? 2 : 1);
        if (from == size) {
            lines.append(QString());
            break;
        }
    }
    return lines.join(u'\n');
}

int ShownLineCount(qreal AHeight, const QFontMetricsF &AMetrics)
{
    return AHeight <= 0 ? 0 : int(std::ceil(AHeight / std::max(1.0, AMetrics.height())));
}

int ShownLineCount(int AHeight, const QFontMetrics &AMetrics)
{
    return AHeight <= 0 ? 0 : (AHeight + std::max(1, AMetrics.height()) - 1) / std::max(1, AMetrics.height());
}

} // namespace Cx
