// tablerules_gen: writes the typed table-rules interfaces and classes of the
// two schema modules from their catalogues.
//
//   tablerules_gen --out DIR --reference FILE --project FILE --config FILE [--parts N]
//
// A catalogue has one line per table, in ascending ordinal order of the table
// names, with five tab-separated columns:
//
//   table  letters  members  rules-ID  interface-GUID
//
// letters: one of I S D F W M B per field, in position order; members: the
// memo and blob fields as NAME@position joined by ",", or "-" for none. An
// optional first line starting with "#" names the columns.
//
// The reference and project catalogues make up the data module
// (asBildora.SchemaClient_Data), the config catalogue the configuration module
// (asCommon.SchemaClient_Config). All three are checked before anything is
// written; every fault is reported as "<file>:<line>: <what>" and the run
// fails, leaving none of its outputs behind. Each output is written through a
// temporary file and a rename, and a file whose content would not change is
// left untouched, so an unchanged catalogue recompiles nothing.
//
// Outputs in DIR:
//   asBildora.SchemaClient_Data.h               interfaces and class descriptors
//   asBildora.SchemaClient_Data.Reference<i>.cpp  classes of the reference catalogue
//   asBildora.SchemaClient_Data.Project<i>.cpp    classes of the project catalogue
//   asBildora.SchemaClient_Data.Registration.cpp
//   asCommon.SchemaClient_Config.h
//   asCommon.SchemaClient_Config.Tables<i>.cpp
//   asCommon.SchemaClient_Config.Registration.cpp
// with i = 1..N (N = --parts, default 2): each catalogue's classes are split
// into N sources of about equal size so that they compile in parallel.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Member {
    std::string Name;
    int Pos = 0;
};

struct Row {
    std::string Table;
    std::string Letters;
    std::string MembersText; // as written in the catalogue
    std::vector<Member> Members;
    std::string RulesID;
    std::string InterfaceGUID;
    int Line = 0;
};

struct Catalogue {
    std::string Path;
    std::vector<Row> Rows;
};

std::vector<std::string> g_errors;

void Fault(const std::string &path, int line, const std::string &what)
{
    g_errors.push_back(path + ":" + std::to_string(line) + ": " + what);
}

// A letter, then letters, digits and single underscores: every name built from
// it (I<TABLE>, f_<FIELD>, Get<FIELD>...) is then a valid, unreserved C++ name.
bool IsIdentifier(const std::string &s)
{
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])) || s.find("__") != std::string::npos)
        return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// "{8-4-4-4-12}" in upper-case hexadecimal, 38 characters.
bool IsGuidText(const std::string &s)
{
    if (s.size() != 38 || s.front() != '{' || s.back() != '}')
        return false;
    for (size_t i = 1; i < 37; ++i) {
        const char c = s[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> Split(const std::string &s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

bool ParsePosition(const std::string &s, int &pos)
{
    if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (s.size() > 1 && s[0] == '0')
        return false;
    pos = std::stoi(s);
    return true;
}

void ParseMembers(const std::string &path, Row &row)
{
    const int line = row.Line;
    if (row.MembersText != "-") {
        for (const std::string &item : Split(row.MembersText, ',')) {
            const size_t at = item.find('@');
            Member m;
            if (at == std::string::npos || !IsIdentifier(item.substr(0, at)) ||
                !ParsePosition(item.substr(at + 1), m.Pos)) {
                Fault(path, line, "member \"" + item + "\" is not NAME@position");
                continue;
            }
            m.Name = item.substr(0, at);
            row.Members.push_back(m);
        }
    }
    // Members stand exactly at the M and B positions, in position order.
    std::vector<int> expected;
    for (size_t k = 0; k < row.Letters.size(); ++k)
        if (row.Letters[k] == 'M' || row.Letters[k] == 'B')
            expected.push_back(int(k));
    std::vector<int> given;
    for (const Member &m : row.Members)
        given.push_back(m.Pos);
    if (given != expected) {
        std::string want;
        for (int k : expected)
            want += (want.empty() ? "" : ",") + std::to_string(k);
        Fault(path, line, "members must stand at the M and B positions in order (" +
                              (want.empty() ? std::string("none") : want) + ")");
    }
    // Every name of the row (Field<k> for a scalar field, the member's own
    // name otherwise) names its accessors, so the names must be unique.
    std::map<std::string, int> names;
    for (size_t k = 0; k < row.Letters.size(); ++k)
        if (row.Letters[k] != 'M' && row.Letters[k] != 'B')
            names["Field" + std::to_string(k)] = int(k);
    for (const Member &m : row.Members) {
        if (!names.emplace(m.Name, m.Pos).second)
            Fault(path, line, "field name " + m.Name + " is not unique in the row");
    }
}

bool ReadCatalogue(Catalogue &cat)
{
    std::ifstream in(cat.Path, std::ios::binary);
    if (!in) {
        Fault(cat.Path, 0, "cannot read the file");
        return false;
    }
    std::string text;
    int lineNo = 0;
    while (std::getline(in, text)) {
        ++lineNo;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (lineNo == 1 && !text.empty() && text[0] == '#')
            continue;
        if (text.empty()) {
            Fault(cat.Path, lineNo, "empty line");
            continue;
        }
        const std::vector<std::string> cols = Split(text, '\t');
        if (cols.size() != 5) {
            Fault(cat.Path, lineNo, "expected 5 tab-separated columns, found " + std::to_string(cols.size()));
            continue;
        }
        Row row;
        row.Line = lineNo;
        row.Table = cols[0];
        row.Letters = cols[1];
        row.MembersText = cols[2];
        row.RulesID = cols[3];
        row.InterfaceGUID = cols[4];
        const size_t errorsBefore = g_errors.size();
        if (!IsIdentifier(row.Table))
            Fault(cat.Path, lineNo, "table name \"" + row.Table + "\" is not an identifier");
        if (row.Letters.empty())
            Fault(cat.Path, lineNo, "no type letters");
        for (size_t k = 0; k < row.Letters.size(); ++k) {
            if (std::string("ISDFWMB").find(row.Letters[k]) == std::string::npos) {
                Fault(cat.Path, lineNo, std::string("type letter '") + row.Letters[k] + "' at position " +
                                            std::to_string(k) + " is not one of ISDFWMB");
            }
        }
        ParseMembers(cat.Path, row);
        if (!IsGuidText(row.RulesID))
            Fault(cat.Path, lineNo, "rules ID \"" + row.RulesID + "\" is not a GUID {8-4-4-4-12} in upper-case hex");
        if (!IsGuidText(row.InterfaceGUID))
            Fault(cat.Path, lineNo,
                  "interface GUID \"" + row.InterfaceGUID + "\" is not a GUID {8-4-4-4-12} in upper-case hex");
        if (g_errors.size() == errorsBefore)
            cat.Rows.push_back(row);
    }
    return true;
}

// Table names unique and ascending (ordinal) across the catalogues of one module.
void CheckModuleOrder(const std::vector<const Catalogue *> &cats)
{
    std::map<std::string, std::string> seen; // table -> where
    const Row *prev = nullptr;
    for (const Catalogue *cat : cats) {
        for (const Row &row : cat->Rows) {
            const auto it = seen.find(row.Table);
            if (it != seen.end())
                Fault(cat->Path, row.Line, "table " + row.Table + " repeats the table of " + it->second);
            else if (prev && !(prev->Table < row.Table))
                Fault(cat->Path, row.Line, "table " + row.Table + " is out of order: it must follow " + prev->Table);
            seen.emplace(row.Table, cat->Path + ":" + std::to_string(row.Line));
            prev = &row;
        }
    }
}

// Rules IDs and interface GUIDs of all catalogues are distinct, letter case ignored.
void CheckIdsDistinct(const std::vector<const Catalogue *> &cats)
{
    std::map<std::string, std::string> seen;
    for (const Catalogue *cat : cats) {
        for (const Row &row : cat->Rows) {
            for (const std::string *id : {&row.RulesID, &row.InterfaceGUID}) {
                std::string key = *id;
                std::transform(key.begin(), key.end(), key.begin(),
                               [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
                const std::string where = cat->Path + ":" + std::to_string(row.Line);
                const auto [it, added] = seen.emplace(key, where);
                if (!added)
                    Fault(cat->Path, row.Line, "ID " + *id + " is already used at " + it->second);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Code

struct Module {
    std::string Prefix;    // "asBildora.SchemaClient_Data"
    std::string Namespace; // "asBildora::SchemaClient_Data"
    std::string RegisterFn;
    std::string FinalizeFn;
    std::vector<const Catalogue *> Cats;
};

std::string FileName(const std::string &path)
{
    return fs::path(path).filename().string();
}

// The opening lines of a generated file: what it holds, then where it comes from.
std::string GeneratedBanner(const Module &mod, const std::string &purpose)
{
    std::string from;
    for (const Catalogue *cat : mod.Cats)
        from += (from.empty() ? "" : ", ") + FileName(cat->Path);
    return "// " + purpose + "\n// Generated by tablerules_gen from " + from + ". Do not edit.\n";
}

const char *ValueType(char letter)
{
    switch (letter) {
    case 'I': return "qint32";
    case 'S': return "QString";
    case 'D': return "TDateTime";
    case 'F': return "double";
    case 'W': return "qint16";
    case 'M': return "std::shared_ptr<IROStrings>";
    default: return "std::shared_ptr<IROStream>";
    }
}

// The setter's parameter type, ready to take the parameter name.
std::string ParamType(char letter)
{
    return letter == 'S' ? std::string("const QString &") : std::string(ValueType(letter)) + " ";
}

const char *Accessor(char letter)
{
    switch (letter) {
    case 'I': return "integer";
    case 'S': return "string";
    case 'D': return "dateTime";
    case 'F': return "float";
    default: return "smallInt";
    }
}

const char *SetAccessor(char letter)
{
    switch (letter) {
    case 'I': return "setInteger";
    case 'S': return "setString";
    case 'D': return "setDateTime";
    case 'F': return "setFloat";
    default: return "setSmallInt";
    }
}

std::string FieldName(const Row &row, int k)
{
    for (const Member &m : row.Members)
        if (m.Pos == k)
            return m.Name;
    return "Field" + std::to_string(k);
}

std::string WriteHeader(const Module &mod)
{
    std::ostringstream o;
    o << GeneratedBanner(mod, "The typed table interfaces and table-rules classes of " + mod.Namespace + ".")
      << "#pragma once\n\n#include \"uSchemaTableRules.h\"\n\nnamespace " << mod.Namespace
      << " {\n";
    for (const Catalogue *cat : mod.Cats) {
        for (const Row &row : cat->Rows) {
            o << "\n// " << row.Table << ": " << row.Letters << "\n";
            o << "class I" << row.Table << " : public IDAStronglyTypedDataTable {\npublic:\n";
            o << "    static constexpr TGuidLiteral IID{\"" << row.InterfaceGUID << "\"};\n";
            for (size_t k = 0; k < row.Letters.size(); ++k) {
                const char c = row.Letters[k];
                const std::string f = FieldName(row, int(k));
                o << "    virtual " << ValueType(c) << " Get" << f << "() = 0;\n";
                if (c != 'M' && c != 'B')
                    o << "    virtual void Set" << f << "(" << ParamType(c) << "Value) = 0;\n";
                o << "    virtual bool Is" << f << "Null() = 0;\n";
                o << "    virtual void Set" << f << "Null(bool Value) = 0;\n";
            }
            o << "\nprotected:\n    ~I" << row.Table << "() = default;\n};\n";
            o << "class T" << row.Table << "DataTableRules;\n";
            o << "extern const TSchemaRulesClass T" << row.Table << "DataTableRulesClass;\n";
        }
    }
    o << "\n// Start-up step of the module: enters every class of the module into the\n"
         "// table-rules registry, once (later calls register nothing).\n";
    o << "void " << mod.RegisterFn << "();\n";
    o << "// Shutdown step of the module: unregisters nothing.\n";
    o << "void " << mod.FinalizeFn << "();\n";
    o << "\n} // namespace " << mod.Namespace << "\n";
    return o.str();
}

void WriteClass(std::ostringstream &o, const Module &mod, const Row &row)
{
    const std::string cls = "T" + row.Table + "DataTableRules";
    o << "\nclass " << cls << " final : public TSchemaTableRulesOf<I" << row.Table << "> {\npublic:\n";
    o << "    explicit " << cls << "(TDADataTable *aDataTable) : TSchemaTableRulesOf(aDataTable) {}\n\n";
    for (size_t k = 0; k < row.Letters.size(); ++k) {
        const char c = row.Letters[k];
        const std::string f = FieldName(row, int(k));
        const std::string ks = std::to_string(k);
        if (c == 'M' || c == 'B') {
            o << "    " << ValueType(c) << " Get" << f << "() override { return " << (c == 'M' ? "memoAt" : "blobAt")
              << "(" << ks << ", f_" << f << "); }\n";
        } else {
            o << "    " << ValueType(c) << " Get" << f << "() override { return " << Accessor(c) << "At(" << ks
              << "); }\n";
            o << "    void Set" << f << "(" << ParamType(c) << "Value) override { " << SetAccessor(c) << "At(" << ks
              << ", Value); }\n";
        }
        o << "    bool Is" << f << "Null() override { return isNullAt(" << ks << "); }\n";
        o << "    void Set" << f << "Null(bool Value) override { setNullAt(" << ks << ", Value); }\n";
    }
    if (!row.Members.empty()) {
        o << "\nprivate:\n";
        for (const Member &m : row.Members) {
            const bool memo = row.Letters[size_t(m.Pos)] == 'M';
            o << "    void Handle" << m.Name << "Change(" << (memo ? "TStringList" : "IROStream") << " *Sender) { "
              << (memo ? "memoChanged" : "blobChanged") << "(" << m.Pos << ", Sender); }\n";
        }
        for (const Member &m : row.Members) {
            const bool memo = row.Letters[size_t(m.Pos)] == 'M';
            o << "    const " << ValueType(memo ? 'M' : 'B') << " f_" << m.Name << " = "
              << (memo ? "newStrings" : "newStream") << "(this, &" << cls << "::Handle" << m.Name << "Change);\n";
        }
    }
    o << "};\n";
    o << "const TSchemaRulesClass " << cls << "Class{\"" << mod.Prefix << "." << cls << "\", {\"" << row.Table
      << "\", \"" << row.Letters << "\", \"" << row.MembersText << "\", \"" << row.RulesID << "\", \""
      << row.InterfaceGUID << "\"}, &CreateSchemaTableRules<" << cls << ">};\n";
}

// Splits rows into `parts` consecutive runs of about equal accessor count.
std::vector<std::vector<const Row *>> SplitRows(const Catalogue &cat, int parts)
{
    std::vector<std::vector<const Row *>> out(static_cast<size_t>(parts));
    size_t total = 0;
    for (const Row &row : cat.Rows)
        total += 4 * row.Letters.size();
    size_t done = 0;
    for (const Row &row : cat.Rows) {
        size_t part = total ? (done * size_t(parts)) / total : 0;
        out[std::min(part, size_t(parts) - 1)].push_back(&row);
        done += 4 * row.Letters.size();
    }
    return out;
}

std::string WriteSource(const Module &mod, const std::string &part, const std::vector<const Row *> &rows)
{
    std::ostringstream o;
    o << GeneratedBanner(mod, "The table-rules classes of " + mod.Namespace + ", " + part + ".") << "\n#include \"" << mod.Prefix << ".h\"\n\nnamespace " << mod.Namespace << " {\n";
    for (const Row *row : rows)
        WriteClass(o, mod, *row);
    o << "\n} // namespace " << mod.Namespace << "\n";
    return o.str();
}

std::string WriteRegistration(const Module &mod)
{
    std::ostringstream o;
    o << GeneratedBanner(mod, "The registration of the " + mod.Namespace + " table-rules classes by rules ID.")
      << "\n#include \"" << mod.Prefix << ".h\"\n\nnamespace " << mod.Namespace << " {\n\n";
    o << "namespace {\n\n// In ascending order of the table names.\nconstexpr TSchemaRulesEntry Entries[] = {\n";
    for (const Catalogue *cat : mod.Cats)
        for (const Row &row : cat->Rows)
            o << "    {\"" << row.RulesID << "\", &T" << row.Table << "DataTableRulesClass},\n";
    o << "};\n\n// 0 at load; every start-up call decrements it, every shutdown call\n"
         "// increments it. Only a call that finds it at 0 registers.\nint Counter = 0;\n\n} // namespace\n\n";
    o << "void " << mod.RegisterFn << "()\n{\n    if (Counter-- != 0)\n        return;\n"
         "    for (const TSchemaRulesEntry &e : Entries)\n        RegisterSchemaRulesClass(e);\n}\n\n";
    o << "void " << mod.FinalizeFn << "()\n{\n    ++Counter;\n}\n";
    o << "\n} // namespace " << mod.Namespace << "\n";
    return o.str();
}

// ---------------------------------------------------------------------------
// Output

struct Output {
    fs::path Path;
    std::string Text;
};

bool WriteIfChanged(const Output &out, std::string &error)
{
    {
        std::ifstream in(out.Path, std::ios::binary);
        if (in) {
            std::ostringstream current;
            current << in.rdbuf();
            if (current.str() == out.Text)
                return true;
        }
    }
    fs::path tmp = out.Path;
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(out.Text.data(), std::streamsize(out.Text.size()));
        f.close();
        if (!f) {
            error = tmp.string() + ": cannot write";
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, out.Path, ec);
    if (ec) {
        error = out.Path.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

void RemoveOutputs(const std::vector<fs::path> &paths)
{
    for (const fs::path &p : paths) {
        std::error_code ec;
        fs::remove(p, ec);
        fs::path tmp = p;
        tmp += ".tmp";
        fs::remove(tmp, ec);
    }
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: tablerules_gen --out DIR --reference FILE --project FILE --config FILE [--parts N]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string outDir;
    Catalogue reference, project, config;
    int parts = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string val = argv[++i];
        if (arg == "--out")
            outDir = val;
        else if (arg == "--reference")
            reference.Path = val;
        else if (arg == "--project")
            project.Path = val;
        else if (arg == "--config")
            config.Path = val;
        else if (arg == "--parts" && ParsePosition(val, parts) && parts >= 1 && parts <= 64)
            continue;
        else
            return Usage();
    }
    if (outDir.empty() || reference.Path.empty() || project.Path.empty() || config.Path.empty())
        return Usage();

    const Module data{"asBildora.SchemaClient_Data", "asBildora::SchemaClient_Data", "RegisterDataSchemaTableRules",
                      "FinalizeDataSchemaTableRules", {&reference, &project}};
    const Module conf{"asCommon.SchemaClient_Config", "asCommon::SchemaClient_Config",
                      "RegisterConfigSchemaTableRules", "FinalizeConfigSchemaTableRules", {&config}};

    const fs::path dir(outDir);
    auto sourceName = [&](const Module &mod, const std::string &kind, int i) {
        return dir / (mod.Prefix + "." + kind + std::to_string(i) + ".cpp");
    };
    std::vector<fs::path> paths{dir / (data.Prefix + ".h"), dir / (data.Prefix + ".Registration.cpp"),
                                dir / (conf.Prefix + ".h"), dir / (conf.Prefix + ".Registration.cpp")};
    for (int i = 1; i <= parts; ++i) {
        paths.push_back(sourceName(data, "Reference", i));
        paths.push_back(sourceName(data, "Project", i));
        paths.push_back(sourceName(conf, "Tables", i));
    }

    for (Catalogue *cat : {&reference, &project, &config})
        ReadCatalogue(*cat);
    CheckModuleOrder(data.Cats);
    CheckModuleOrder(conf.Cats);
    CheckIdsDistinct({&reference, &project, &config});
    if (!g_errors.empty()) {
        for (const std::string &e : g_errors)
            std::fprintf(stderr, "%s\n", e.c_str());
        RemoveOutputs(paths);
        return 1;
    }

    std::vector<Output> outputs{{paths[0], WriteHeader(data)},
                                {paths[1], WriteRegistration(data)},
                                {paths[2], WriteHeader(conf)},
                                {paths[3], WriteRegistration(conf)}};
    const auto refParts = SplitRows(reference, parts);
    const auto proParts = SplitRows(project, parts);
    const auto confParts = SplitRows(config, parts);
    for (int i = 1; i <= parts; ++i) {
        const std::string part = " part " + std::to_string(i) + " of " + std::to_string(parts);
        outputs.push_back({sourceName(data, "Reference", i),
                           WriteSource(data, "reference tables" + part, refParts[size_t(i - 1)])});
        outputs.push_back({sourceName(data, "Project", i),
                           WriteSource(data, "project tables" + part, proParts[size_t(i - 1)])});
        outputs.push_back({sourceName(conf, "Tables", i),
                           WriteSource(conf, "configuration tables" + part, confParts[size_t(i - 1)])});
    }

    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const Output &out : outputs) {
        std::string error;
        if (!WriteIfChanged(out, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            RemoveOutputs(paths);
            return 1;
        }
    }
    return 0;
}
