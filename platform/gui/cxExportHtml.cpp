// The html writer: one UTF-8 page holding one <table>.

#include "cxExportWriters.h"

namespace {

// The text escaped for html, line breaks as <br>.
void AppendHtmlText(QString &AOut, const QString &AText)
{
    // With true, characters XML forbids are replaced too, but tab, CR and LF survive, so the line
    // breaks still reach the switch below.
    const QString text = ExportSafeText(AText, true);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'&':
            AOut += u"&amp;";
            break;
        case u'<':
            AOut += u"&lt;";
            break;
        case u'>':
            AOut += u"&gt;";
            break;
        case u'"':
            AOut += u"&quot;";
            break;
        case u'\r':
            // A CR LF pair is one break: "a\r\nb" gives a<br>b. Without the skip the LF would add
            // a second <br>; a lone CR still gives one.
            if (i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            AOut += u"<br>";
            break;
        case u'\n':
            AOut += u"<br>";
            break;
        default:
            AOut += c;
        }
    }
}

// Begin must come first, since it sets the column count that WriteRow loops over; End closes the
// table and writes out what is still buffered. The target is held by reference through the sink,
// so it must outlive the writer.
class TcxHtmlExportWriter : public TcxExportWriter {
public:
    TcxHtmlExportWriter(TcxExportFile &ATarget, const QString &ATitle) : FSink(ATarget), FTitle(ATitle) {}

    void Begin(const QString &AViewName, const std::vector<TcxExportColumn> &AColumns, int) override
    {
        FColumns = AColumns.size();
        FLine = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
        AppendHtmlText(FLine, FTitle.isEmpty() ? AViewName : FTitle);
        FLine += QStringLiteral(
            "</title>\n<style>\n"
            "table { border-collapse: collapse; }\n"
            "th, td { border: 1px solid #c0c0c0; padding: 1px 4px; vertical-align: top; }\n"
            "th { background: #e0e0e0; }\n"
            "tr.group { font-weight: bold; }\n"
            "</style>\n</head>\n<body>\n<table>\n<colgroup>");
        for (const TcxExportColumn &column : AColumns)
            FLine += QStringLiteral("<col style=\"width:%1px\">").arg(column.Width);
        FLine += u"</colgroup>\n";
        FSink.Append(FLine);
    }

    void WriteRow(const TcxExportRow &ARow) override
    {
        const bool header = ARow.Kind == TcxExportRowKind::Header;
        // Emptying by resize keeps the allocated capacity, so rows reuse one buffer.
        FLine.resize(0);
        switch (ARow.Kind) {
        case TcxExportRowKind::Header:
            FLine += u"<tr>";
            break;
        case TcxExportRowKind::Group:
            FLine += QStringLiteral("<tr class=\"group\" data-level=\"%1\">").arg(ARow.Level);
            break;
        case TcxExportRowKind::Data:
            FLine += u"<tr>";
            break;
        case TcxExportRowKind::Footer:
            FLine += u"<tr class=\"footer\">";
            break;
        }
        // The loop follows the column count, not the row's own cells: a short row is filled with
        // empty cells and the columns stay aligned.
        for (size_t i = 0; i < FColumns; ++i) {
            const TcxExportCell &cell = ExportCellAt(ARow, i);
            FLine += header ? u"<th" : u"<td";
            const int align = ExportHorizontalAlignment(cell.Align);
            // Header and group cells are already bold through th and the tr.group rule, so only
            // data and footer cells need it inline.
            const bool bold = cell.Bold && !header && ARow.Kind != TcxExportRowKind::Group;
            // Both properties share one style attribute: a bold data cell with alignment 2 gets
            // "text-align:right;font-weight:bold;".
            if (align != 0 || bold) {
                FLine += u" style=\"";
                if (align != 0)
                    FLine += align == 1 ? u"text-align:center;" : u"text-align:right;";
                if (bold)
                    FLine += u"font-weight:bold;";
                FLine += u'"';
            }
            FLine += u'>';
            AppendHtmlText(FLine, cell.Text);
            FLine += header ? u"</th>" : u"</td>";
        }
        FLine += u"</tr>\n";
        FSink.Append(FLine);
        // Writes only once 256 KiB have gathered, which bounds the memory used however many rows
        // follow.
        FSink.Pass();
    }

    void End() override
    {
        FSink.Append(QByteArrayView("</table>\n</body>\n</html>\n"));
        // The sink has no destructor that flushes, so without this call the last piece would be
        // lost.
        FSink.Flush();
    }

private:
    TcxExportSink FSink;
    QString FTitle;
    size_t FColumns = 0;
    QString FLine;
};

} // namespace

std::unique_ptr<TcxExportWriter> CreateHtmlExportWriter(TcxExportFile &ATarget, const QString &ATitle)
{
    return std::make_unique<TcxHtmlExportWriter>(ATarget, ATitle);
}
