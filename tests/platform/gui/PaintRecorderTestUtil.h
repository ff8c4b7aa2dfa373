#pragma once
// A paint device that records the texts painted on it: each text with its
// painted box (the font's advance and height at the painted position, in
// device coordinates) and its font. Lets a test read what a widget paints
// without looking at pixels.

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTextItem>
#include <QWidget>
#include <climits>
#include <vector>

struct TPaintedText {
    QString Text;
    QRectF Box; // from the pen position: the advance wide, ascent + descent high
    QFont Font;
};

class TTextRecordingEngine : public QPaintEngine {
public:
    TTextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<TPaintedText> Texts;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawTextItem(const QPointF &APos, const QTextItem &AItem) override
    {
        const QFontMetricsF fm(AItem.font(), static_cast<QPaintDevice *>(paintDevice()));
        const QPointF at = painter()->combinedTransform().map(APos);
        Texts.push_back({AItem.text(),
                         QRectF(at.x(), at.y() - fm.ascent(), fm.horizontalAdvance(AItem.text()), fm.ascent() + fm.descent()),
                         AItem.font()});
    }
    Type type() const override { return QPaintEngine::User; }
};

class TTextRecorder : public QPaintDevice {
public:
    // A device of the widget's size and resolution.
    TTextRecorder(const QSize &ASize, int ADpiX, int ADpiY) : FSize(ASize), FDpiX(ADpiX), FDpiY(ADpiY) {}
    ~TTextRecorder() override = default;
    const std::vector<TPaintedText> &Texts() const { return FEngine.Texts; }
    QPaintEngine *paintEngine() const override { return &FEngine; }

protected:
    int metric(PaintDeviceMetric AMetric) const override
    {
        switch (AMetric) {
        case PdmWidth: return FSize.width();
        case PdmHeight: return FSize.height();
        case PdmWidthMM: return FSize.width() * 254 / (10 * FDpiX);
        case PdmHeightMM: return FSize.height() * 254 / (10 * FDpiY);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX: return FDpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY: return FDpiY;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return QPaintDevice::metric(AMetric);
        }
    }

private:
    mutable TTextRecordingEngine FEngine;
    QSize FSize;
    int FDpiX, FDpiY;
};

// What AWidget-like painting puts on a recorder of the site's size.
template <class TSite>
std::vector<TPaintedText> RecordPaintedTexts(TSite *ASite)
{
    QWidget *viewport = ASite->viewport();
    TTextRecorder recorder(viewport->size(), viewport->logicalDpiX(), viewport->logicalDpiY());
    {
        QPainter p(&recorder);
        ASite->PaintTo(p);
    }
    return recorder.Texts();
}
