// The xml writer:
//   <grid view="…">
//    <columns><column name="…" caption="…" width="64"/>…</columns>
//    <rows><row type="group|data|footer" level="n"><cell align="right" number="1806">1 806,00</cell>…</row>…</rows>
//   </grid>

#include "cxExportWriters.h"

#include <QBuffer>
#include <QLocale>
#include <QXmlStreamWriter>

namespace {

// Writes one export as a stream: Begin opens the grid and rows elements, WriteRow adds one row
// element a call, and End closes what Begin opened, so the calls have to come in that order. FXml
// writes through FBuffer into FBytes, and Pass moves the collected bytes on to FSink.
class TcxXmlExportWriter : public TcxExportWriter {
public:
    explicit TcxXmlExportWriter(TcxExportFile &ATarget) : FSink(ATarget), FFileName(ATarget.FileName())
    {
        FBuffer.setBuffer(&FBytes);
        FBuffer.open(QIODevice::WriteOnly);
        FXml.setDevice(&FBuffer);
    }

    void Begin(const QString &AViewName, const std::vector<TcxExportColumn> &AColumns, int) override
    {
        // Fixes the number of cells written for each row, whatever number the row itself holds.
        FColumns = AColumns.size();
        FXml.writeStartDocument();
        FXml.writeCharacters(QStringLiteral("\n"));
        FXml.writeStartElement(QStringLiteral("grid"));
        FXml.writeAttribute(QStringLiteral("view"), ExportSafeText(AViewName, true));
        FXml.writeCharacters(QStringLiteral("\n"));
        FXml.writeStartElement(QStringLiteral("columns"));
        for (const TcxExportColumn &column : AColumns) {
            FXml.writeCharacters(QStringLiteral("\n"));
            // The attributes that follow still belong to this element; the writer closes it at the
            // next write.
            FXml.writeEmptyElement(QStringLiteral("column"));
            FXml.writeAttribute(QStringLiteral("name"), ExportSafeText(column.Name, true));
            FXml.writeAttribute(QStringLiteral("caption"), ExportSafeText(column.Caption, true));
            FXml.writeAttribute(QStringLiteral("width"), QString::number(column.Width));
        }
        FXml.writeCharacters(QStringLiteral("\n"));
        FXml.writeEndElement();
        FXml.writeCharacters(QStringLiteral("\n"));
        FXml.writeStartElement(QStringLiteral("rows"));
        Pass();
    }

    void WriteRow(const TcxExportRow &ARow) override
    {
        // Picked by the number of the row kind, so the order here has to follow the enum.
        static const QString kinds[] = {QString(), QStringLiteral("group"), QStringLiteral("data"),
                                        QStringLiteral("footer")};
        // Begin has already written the captions as column attributes.
        if (ARow.Kind == TcxExportRowKind::Header)
            return;
        // One row a line; the automatic indenting of the writer costs more
        // than the rest of the writing.
        FXml.writeCharacters(QStringLiteral("\n"));
        FXml.writeStartElement(QStringLiteral("row"));
        FXml.writeAttribute(QStringLiteral("type"), kinds[int(ARow.Kind)]);
        FXml.writeAttribute(QStringLiteral("level"), QString::number(ARow.Level));
        for (size_t i = 0; i < FColumns; ++i)
            WriteCell(ExportCellAt(ARow, i));
        FXml.writeEndElement();
        Pass();
    }

    void End() override
    {
        FXml.writeCharacters(QStringLiteral("\n"));
        FXml.writeEndElement();
        FXml.writeCharacters(QStringLiteral("\n"));
        FXml.writeEndElement();
        FXml.writeEndDocument();
        // The document is ended for FXml, so the last line break goes straight into the buffer.
        FBuffer.write("\n");
        Pass(true);
        FSink.Flush();
    }

private:
    void WriteCell(const TcxExportCell &ACell)
    {
        FXml.writeStartElement(QStringLiteral("cell"));
        // 0 writes no attribute, 1 gives center, another value gives right.
        const int align = ExportHorizontalAlignment(ACell.Align);
        if (align != 0)
            FXml.writeAttribute(QStringLiteral("align"), align == 1 ? QStringLiteral("center") : QStringLiteral("right"));
        // Infinity and NaN get no attribute. The shortest form that reads back as the same double
        // is written, so 0.1 stays 0.1.
        if (ACell.HasNumber && std::isfinite(ACell.Number))
            FXml.writeAttribute(QStringLiteral("number"),
                                QString::number(ACell.Number, 'g', QLocale::FloatingPointShortest));
        const QString text = ExportSafeText(ACell.Text, true);
        if (!text.contains(u'\r')) {
            if (!text.isEmpty())
                FXml.writeCharacters(text);
        } else {
            // A carriage return as a reference, so that readers keep it.
            const QStringList parts = text.split(u'\r');
            // A reference goes between two neighbouring parts: a, return, b becomes a&#13;b.
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i > 0)
                    FXml.writeEntityReference(QStringLiteral("#13"));
                if (!parts[i].isEmpty())
                    FXml.writeCharacters(parts[i]);
            }
        }
        FXml.writeEndElement();
    }

    // Hands what was written to the sink.
    void Pass(bool AAll = false)
    {
        if (FXml.hasError())
            RaiseExportWriteError(FFileName, QStringLiteral("chyba zápisu xml"));
        // Small rows gather until 65536 bytes are there; only End passes a shorter rest.
        if (!AAll && FBytes.size() < 64 * 1024)
            return;
        FSink.Append(QByteArrayView(FBytes));
        // The view given to Append points into FBytes, so emptying comes after it. Without the
        // seek the next write would start at the old position and leave a gap.
        FBytes.resize(0);
        FBuffer.seek(0);
        FSink.Pass();
    }

    TcxExportSink FSink;
    QString FFileName;
    // FXml uses FBuffer and FBuffer uses FBytes; declared in this order, they are destroyed user
    // first.
    QByteArray FBytes;
    QBuffer FBuffer;
    QXmlStreamWriter FXml;
    size_t FColumns = 0;
};

} // namespace

std::unique_ptr<TcxExportWriter> CreateXmlExportWriter(TcxExportFile &ATarget)
{
    return std::make_unique<TcxXmlExportWriter>(ATarget);
}
