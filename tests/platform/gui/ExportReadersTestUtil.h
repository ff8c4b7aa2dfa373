#pragma once
// Real readers of exported files, for the export tests: Python under
// /usr/bin/python3 (xlrd with formatting info, openpyxl, html.parser,
// xml.etree, csv) and LibreOffice converting spreadsheets to csv. A missing
// reader fails the test that asks for it.
//
// Every spreadsheet reader answers JSON {"sheet", "rows", "widths"}: rows of
// cells, a cell {} when empty, {"n": number} or {"s": text}, with "b" (bold)
// and "f" (number format) when the reader knows them; openpyxl marks a
// formula cell "formula" (its "s" is the formula).

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace ExportReaders {

inline const char *const XlrdScript = R"PY(
import sys, json, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
rows = []
for r in range(sh.nrows):
    row = []
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        item = {}
        if cell.ctype == xlrd.XL_CELL_NUMBER:
            item["n"] = cell.value
        elif cell.ctype == xlrd.XL_CELL_TEXT:
            item["s"] = cell.value
        if item and cell.xf_index is not None:
            xf = book.xf_list[cell.xf_index]
            item["b"] = bool(book.font_list[xf.font_index].bold)
            item["f"] = book.format_map[xf.format_key].format_str
        row.append(item)
    rows.append(row)
widths = [sh.colinfo_map[c].width if c in sh.colinfo_map else None for c in range(sh.ncols)]
print(json.dumps({"sheet": sh.name, "rows": rows, "widths": widths}))
)PY";

inline const char *const OpenpyxlScript = R"PY(
import sys, json, openpyxl
from openpyxl.utils import get_column_letter
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = []
for r in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
    row = []
    for cell in r:
        item = {}
        if isinstance(cell.value, (int, float)) and not isinstance(cell.value, bool):
            item["n"] = cell.value
        elif cell.value is not None:
            item["s"] = str(cell.value)
        if item:
            item["b"] = bool(cell.font.b)
            item["f"] = cell.number_format
            if cell.data_type == 'f':
                item["formula"] = True
        row.append(item)
    rows.append(row)
widths = [ws.column_dimensions[get_column_letter(c)].width for c in range(1, ws.max_column + 1)]
print(json.dumps({"sheet": ws.title, "rows": rows, "widths": widths}))
)PY";

// {"bom": bool, "rows": [[text...]]}; argv: file, delimiter, encoding.
inline const char *const CsvScript = R"PY(
import sys, json, csv
raw = open(sys.argv[1], 'rb').read()
with open(sys.argv[1], encoding=sys.argv[3], newline='') as f:
    rows = list(csv.reader(f, delimiter=sys.argv[2]))
print(json.dumps({"bom": raw.startswith(b'\xef\xbb\xbf'), "rows": rows}))
)PY";

// {"tables", "charset", "rows": [{"class", "cells": [{"tag", "s", "style"}]}]};
// <br> reads as a line feed.
inline const char *const HtmlScript = R"PY(
import sys, json
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables = 0; self.rows = []; self.cell = None; self.charset = None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'table': self.tables += 1
        elif tag == 'meta' and 'charset' in a: self.charset = a['charset']
        elif tag == 'tr': self.rows.append({"class": a.get("class", ""), "cells": []})
        elif tag in ('td', 'th'): self.cell = {"tag": tag, "s": "", "style": a.get("style", "")}
        elif tag == 'br' and self.cell is not None: self.cell["s"] += "\n"
    def handle_endtag(self, tag):
        if tag in ('td', 'th') and self.cell is not None:
            self.rows[-1]["cells"].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell["s"] += data
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()
print(json.dumps({"tables": p.tables, "charset": p.charset, "rows": p.rows}))
)PY";

// {"tag", "view", "columns": [attributes], "rows": [{"type", "level", "cells": [attributes + "s"]}]}
inline const char *const XmlScript = R"PY(
import sys, json
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
out = {"tag": root.tag, "view": root.get("view"),
       "columns": [dict(c.attrib) for c in root.find("columns")], "rows": []}
for row in root.find("rows"):
    out["rows"].append({"type": row.get("type"), "level": row.get("level"),
                        "cells": [dict(c.attrib, s=(c.text or "")) for c in row]})
print(json.dumps(out))
)PY";

// Runs the script under /usr/bin/python3 and parses what it prints; fails
// the test (and returns an empty object) when it does not run.
inline QJsonObject RunPython(const char *AScript, const QStringList &AArgs)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python)) {
        ADD_FAILURE() << "no reader: /usr/bin/python3 is missing";
        return {};
    }
    QProcess p;
    p.start(python, QStringList{QStringLiteral("-c"), QString::fromUtf8(AScript)} + AArgs);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "the reader failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    if (error.error != QJsonParseError::NoError)
        ADD_FAILURE() << "the reader's answer is no JSON: " << error.errorString().toStdString();
    return doc.object();
}

// Converts the files to csv (UTF-8, ',' and '"', values as stored, not as
// shown) in one LibreOffice run with a profile of its own under AWorkDir;
// returns the csv files' paths (name.csv in AWorkDir/csv).
// With AAsShown the cells are written as LibreOffice shows them (their
// number format applied), else as their values.
inline QStringList ConvertToCsvWithLibreOffice(const QStringList &AFiles, const QString &AWorkDir,
                                               bool AAsShown = false)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        ADD_FAILURE() << "no reader: LibreOffice (soffice) is missing";
        return {};
    }
    const QString outDir = AWorkDir + QStringLiteral("/csv");
    QDir().mkpath(outDir);
    QProcess p;
    QStringList args{QStringLiteral("-env:UserInstallation=file://") + AWorkDir + QStringLiteral("/lo-profile"),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,") +
                         (AAsShown ? QStringLiteral("true") : QStringLiteral("false")),
                     QStringLiteral("--outdir"), outDir};
    p.start(soffice, args + AFiles);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        ADD_FAILURE() << "LibreOffice failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    QStringList result;
    for (const QString &file : AFiles)
        result << outDir + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".csv");
    return result;
}

// Opens a text export as a user opens it in LibreOffice Calc: ";" separated,
// '"' quoted, UTF-8, Czech numbers, formulas evaluated (the import's
// "Evaluate formulas"); saves what it read as xlsx in AWorkDir/opened and
// returns that file's path (empty when LibreOffice failed).
inline QString OpenTextWithLibreOffice(const QString &AFile, const QString &AWorkDir)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        ADD_FAILURE() << "no reader: LibreOffice (soffice) is missing";
        return {};
    }
    const QString outDir = AWorkDir + QStringLiteral("/opened");
    QDir().mkpath(outDir);
    QProcess p;
    p.start(soffice,
            {QStringLiteral("-env:UserInstallation=file://") + AWorkDir + QStringLiteral("/lo-profile"),
             QStringLiteral("--headless"), QStringLiteral("--norestore"),
             QStringLiteral("--infilter=Text - txt - csv (StarCalc):59,34,76,1,,1029,false,true,false,false,false,"
                            "false,true"),
             QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"), outDir, AFile});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        ADD_FAILURE() << "LibreOffice failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    const QString result = outDir + u'/' + QFileInfo(AFile).completeBaseName() + QStringLiteral(".xlsx");
    if (!QFile::exists(result))
        ADD_FAILURE() << "LibreOffice wrote no " << result.toStdString();
    return result;
}

} // namespace ExportReaders
