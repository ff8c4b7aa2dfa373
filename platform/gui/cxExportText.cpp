// The text writer: UTF-8 with a byte-order mark, one line per row ending in
// CR LF, cells separated by the separator.

#include "cxExportWriters.h"

namespace {

class TcxTextExportWriter : public TcxExportWriter {
public:
    TcxTextExportWriter(TcxExportFile &ATarget, const TcxExportTextOptions &AOptions)
        : FSink(ATarget), FOptions(AOptions)
    {
    }

    void Begin(const QString &, const std::vector<TcxExportColumn> &AColumns, int) override
    {
        FColumns = AColumns.size();
        FSink.Append(QByteArrayView("\xEF\xBB\xBF"));
    }

    void WriteRow(const TcxExportRow &ARow) override
    {
        FLine.resize(0);
        for (size_t i = 0; i < FColumns; ++i) {
            if (i > 0)
                FLine += FOptions.Separator;
            FLine += FOptions.BeginString;
            AppendCell(ExportSafeText(ExportCellAt(ARow, i).Text, false));
            FLine += FOptions.EndString;
        }
        FLine += u"\r\n";
        FSink.Append(FLine);
        FSink.Pass();
    }

    void End() override { FSink.Flush(); }

private:
    // The text, quoted with its quotes doubled when it holds the separator,
    // a quote or a line break.
    void AppendCell(const QString &AText)
    {
        const bool quote = AText.contains(u'"') || AText.contains(u'\n') || AText.contains(u'\r') ||
                           (!FOptions.Separator.isEmpty() && AText.contains(FOptions.Separator));
        if (!quote) {
            FLine += AText;
            return;
        }
        FLine += u'"';
        for (QChar c : AText) {
            if (c == u'"')
                FLine += u'"';
            FLine += c;
        }
        FLine += u'"';
    }

    TcxExportSink FSink;
    TcxExportTextOptions FOptions;
    size_t FColumns = 0;
    QString FLine;
};

} // namespace

std::unique_ptr<TcxExportWriter> CreateTextExportWriter(TcxExportFile &ATarget, const TcxExportTextOptions &AOptions)
{
    return std::make_unique<TcxTextExportWriter>(ATarget, AOptions);
}
