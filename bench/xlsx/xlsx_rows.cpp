// Writes the rows of `bdktool view` (read from standard input) as an .xlsx
// sheet, for comparing a spreadsheet's load of the same rows with ours:
//
//   bdktool view offer.bdk | xlsx_rows OUT.xlsx COLUMN...
//
// The named view columns, in the order given: quoted values become text
// cells, numbers number cells, NULL an empty cell.

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitTabs(const std::string &line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return parts;
        start = tab + 1;
    }
}

// A quoted view value without its quotes and escapes.
std::string Unquote(const std::string &value)
{
    std::string text;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 2 < value.size()) {
            c = value[++i];
            c = c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        text += c;
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: xlsx_rows OUT.xlsx COLUMN...\n");
        return 2;
    }
    std::string line;
    std::vector<size_t> columns;
    while (std::getline(std::cin, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> names = SplitTabs(line);
        for (int a = 2; a < argc; ++a) {
            size_t i = 0;
            while (i < names.size() && names[i] != argv[a])
                ++i;
            if (i == names.size()) {
                std::fprintf(stderr, "xlsx_rows: no column %s\n", argv[a]);
                return 1;
            }
            columns.push_back(i);
        }
        break;
    }
    if (columns.empty()) {
        std::fprintf(stderr, "xlsx_rows: no header line\n");
        return 1;
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(argv[1], &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    for (size_t c = 0; c < columns.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), argv[c + 2], nullptr);
    lxw_row_t row = 0;
    while (std::getline(std::cin, line)) {
        const std::vector<std::string> values = SplitTabs(line);
        ++row;
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string &v = columns[c] < values.size() ? values[columns[c]] : std::string("NULL");
            if (v == "NULL")
                continue;
            if (v.size() >= 2 && v.front() == '"')
                worksheet_write_string(sheet, row, lxw_col_t(c), Unquote(v).c_str(), nullptr);
            else
                worksheet_write_number(sheet, row, lxw_col_t(c), std::strtod(v.c_str(), nullptr), nullptr);
        }
    }
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) {
        std::fprintf(stderr, "xlsx_rows: %s\n", lxw_strerror(error));
        return 1;
    }
    return 0;
}
