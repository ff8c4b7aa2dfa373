/*
 * Builds small binary table streams byte by byte, as test data for code that reads the format. A
 * stream starts with a signature and a zero placeholder, continues with dataset and delta blocks,
 * and ends with a directory whose offset is patched back into the placeholder. The block writers
 * therefore append to one shared buffer and return their start offsets, which the caller collects
 * as directory entries before the directory is written. Cell values are encoded in advance as byte
 * strings, so the row writers only add null maps and concatenate. Labelled positions are recorded
 * along the way, and the fixtures at the end are picked by file name.
 */
#include "TableStreamFixtureWriter.h"

#include <cstring>
#include <stdexcept>

namespace fixture {

namespace {

// Indexed by the numeric type code, which is also the byte stored in row and delta blocks. The
// order is therefore part of the format: moving an entry would make the schema text disagree with
// the stored code.
const char *const kTypeNames[27] = {
    "datUnknown", "datString", "datDateTime", "datFloat", "datCurrency", "datAutoInc", "datInteger",
    "datLargeInt", "datBoolean", "datMemo", "datBlob", "datWideString", "datWideMemo", "datLargeAutoInc",
    "datByte", "datShortInt", "datWord", "datSmallInt", "datCardinal", "datLargeUInt", "datGuid", "datXml",
    "datDecimal", "datSingleFloat", "datFixedChar", "datFixedWideChar", "datCursor",
};

// The 34 field properties in stored order.
const char *const kFieldProps[34] = {
    "Alignment", "BlobType", "BusinessClassID", "Calculated", "CustomAttributes", "DataType",
    "DecimalPrecision", "DecimalScale", "DefaultValue", "Description", "DictionaryEntry", "DisplayFormat",
    "DisplayLabel", "DisplayWidth", "EditFormat", "EditMask", "Expression", "GeneratorName", "InPrimaryKey",
    "KeyFields", "LogChanges", "Lookup", "LookupCache", "LookupKeyFields", "LookupResultField", "LookupSource",
    "Name", "ReadOnly", "RegExpression", "Required", "ServerAutoRefresh", "ServerCalculated", "Size", "Visible",
};

// Supplies the text for a property the field does not override. Calculated and Lookup follow the
// flags that also decide whether the column gets row data, so overriding them through Props would
// change the schema text but not the row layout.
std::string FieldPropDefault(const Field &f, const std::string &prop)
{
    if (prop == "Alignment") return "taLeftJustify";
    if (prop == "BlobType") return "dabtUnknown";
    if (prop == "Calculated") return f.Calculated ? "True" : "False";
    if (prop == "Lookup") return f.Lookup ? "True" : "False";
    if (prop == "DataType") return kTypeNames[f.Type];
    if (prop == "DecimalPrecision" || prop == "DecimalScale" || prop == "DisplayWidth") return "0";
    if (prop == "InPrimaryKey" || prop == "LookupCache" || prop == "ReadOnly" || prop == "Required" ||
        prop == "ServerAutoRefresh" || prop == "ServerCalculated")
        return "False";
    if (prop == "LogChanges" || prop == "Visible") return "True";
    if (prop == "Name") return f.Name;
    if (prop == "Size") return std::to_string(f.Size);
    // The remaining properties, such as DisplayLabel or KeyFields, are still written, as empty
    // text, because a fixed number of pairs is announced per field.
    return std::string();
}

// Emits the low byte first, so Le(0x1234, 2) gives 34 12. Working by shifts makes the result
// independent of the host's byte order. The width may be at most 8, since a larger shift of a
// 64-bit value is undefined.
std::string Le(uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

// Literal bytes: plain characters stand for themselves, {HH} for one byte.
std::string B(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The closing brace must sit exactly three places on, otherwise the opening brace is
        // copied as plain text. For "{8A}" the byte 0x8A is pushed and i moves by 3, with the
        // loop's own step passing the closing brace.
        if (s[i] == '{' && i + 3 < s.size() && s[i + 3] == '}') {
            out.push_back(char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

} // namespace

// The code must lie between 0 and 26, as there is no range check.
const char *TypeName(int type) { return kTypeNames[type]; }

void Bytes::Mark(const std::string &label)
{
    MarkAt(label, b.size());
}

// The first position recorded for a label wins and later calls are ignored. Labels marked inside
// loops therefore point to the first field, row or entry that used them.
void Bytes::MarkAt(const std::string &label, size_t pos)
{
    for (const auto &m : Marks)
        if (m.first == label)
            return;
    Marks.emplace_back(label, pos);
}

// The writers return the buffer so that calls can be chained in stream order. Signed values are
// cast to the unsigned type of the same width before being split into bytes.
Bytes &Bytes::U8(uint8_t v) { b.push_back(char(v)); return *this; }
Bytes &Bytes::I16(int16_t v) { b += Le(uint16_t(v), 2); return *this; }
Bytes &Bytes::I32(int32_t v) { b += Le(uint32_t(v), 4); return *this; }
Bytes &Bytes::I64(int64_t v) { b += Le(uint64_t(v), 8); return *this; }
// Copies the bit pattern instead of converting the number, which keeps details such as the sign of
// -0.0.
Bytes &Bytes::F64(double v) { uint64_t u; std::memcpy(&u, &v, 8); b += Le(u, 8); return *this; }
Bytes &Bytes::F32(float v) { uint32_t u; std::memcpy(&u, &v, 4); b += Le(u, 4); return *this; }
Bytes &Bytes::Raw(std::string_view s) { b.append(s); return *this; }
// The length prefix counts UTF-8 bytes, not characters: "Výměra" has six letters but a prefix of
// 8.
Bytes &Bytes::Text(std::string_view utf8) { I32(int32_t(utf8.size())); b.append(utf8); return *this; }
// Overwrites four bytes already in the buffer. The length stays the same, so earlier marks and
// offsets remain valid.
void Bytes::Patch32(size_t at, int32_t v)
{
    const std::string le = Le(uint32_t(v), 4);
    b.replace(at, 4, le);
}

// The V functions return the bytes of one cell. A null cell is an empty optional in the row and
// has no bytes at all, which differs from an encoded empty value.
std::string VInt32(int32_t v) { return Le(uint32_t(v), 4); }
std::string VInt64(int64_t v) { return Le(uint64_t(v), 8); }
std::string VUInt(uint64_t v, int width) { return Le(v, width); }
std::string VF64(double v) { uint64_t u; std::memcpy(&u, &v, 8); return Le(u, 8); }
std::string VF32(float v) { uint32_t u; std::memcpy(&u, &v, 4); return Le(u, 4); }
// Takes the raw byte instead of a bool, so fixtures can store nonzero values other than 0xFF, such
// as 0x01 or 0x80.
std::string VBool(uint8_t raw) { return std::string(1, char(raw)); }
// An empty string still yields four zero length bytes, which keeps it distinct from null.
std::string VAnsi(std::string_view cp1250) { return Le(uint32_t(cp1250.size()), 4) + std::string(cp1250); }
std::string VBlob(std::string_view bytes) { return VAnsi(bytes); }
// The prefix is a byte count, twice the number of UTF-16 units. Units are written one by one
// without checking pairs, so a lone surrogate passes through unchanged.
std::string VWide(std::u16string_view utf16)
{
    std::string s = Le(uint32_t(utf16.size() * 2), 4);
    for (char16_t c : utf16)
        s += Le(c, 2);
    return s;
}
std::string VGuid(std::string_view text36)
{
    // The text is stored without a length prefix, so a different length would shift every cell
    // that follows it.
    if (text36.size() != 36)
        throw std::logic_error("GUID text must be 36 characters");
    return std::string(text36);
}
// Three words hold the 96-bit integer, lowest first. The flags word carries the scale from bit 16
// and the sign in the top bit: 1234500 with 4 << 16 means 123.4500.
std::string VDecimal(uint32_t lo, uint32_t mid, uint32_t hi, uint32_t flags)
{
    return Le(lo, 4) + Le(mid, 4) + Le(hi, 4) + Le(flags, 4);
}

// Appends one dataset and returns its start offset for the directory. The block is a schema flag,
// the row block position, an optional schema and then the row block.
int32_t WriteDataset(Bytes &out, const Dataset &ds)
{
    const int32_t start = int32_t(out.Pos());
    out.U8(ds.WithSchema ? 0xFF : 0x00);
    const size_t rowBlockPosAt = out.Pos();
    out.Mark("entry.rowBlockPosition");
    // Placeholder, filled in once the schema's length is known. Without a schema it stays 0 and
    // the row block follows directly.
    out.I32(0);
    if (ds.WithSchema) {
        out.Mark("schema.fieldCount");
        out.I32(int32_t(ds.Fields.size()));
        int perField = 34;
        // One count covers all fields and is taken from the first, so every field must carry the
        // same number of extra properties and have an ExtraAfter between 1 and 34 if there are
        // any. Six extras give 40.
        if (!ds.Fields.empty())
            perField += int(ds.Fields.front().ExtraProps.size());
        out.Mark("schema.perField");
        out.I32(perField);
        for (const Field &f : ds.Fields) {
            for (int i = 0; i < 34; ++i) {
                const std::string prop = kFieldProps[i];
                std::string value = FieldPropDefault(f, prop);
                // The last matching override wins. Names outside the fixed list are ignored here
                // and have to go through ExtraProps.
                for (const auto &[name, v] : f.Props)
                    if (name == prop)
                        value = v;
                out.Mark("schema.propertyName");
                out.Text(prop);
                out.Mark("schema.propertyValue");
                out.Text(value);
                // ExtraAfter counts from 1: a value of 13 puts the extra pairs right after
                // DisplayLabel, the 13th property.
                if (i + 1 == f.ExtraAfter)
                    for (const auto &[name, v] : f.ExtraProps)
                        out.Text(name).Text(v);
            }
        }
        out.Mark("schema.paramCount");
        out.I32(int32_t(ds.Params.size()));
        out.Mark("schema.perParam");
        // Must equal the number of name and value pairs written for each parameter below.
        out.I32(11);
        for (const Param &p : ds.Params) {
            out.Text("AsString").Text(p.AsString);
            out.Text("BlobType").Text("dabtUnknown");
            out.Text("DataType").Text(kTypeNames[p.Type]);
            out.Text("DecimalPrecision").Text("0");
            out.Text("DecimalScale").Text("0");
            out.Text("Description").Text("");
            out.Text("GeneratorName").Text("");
            out.Text("Name").Text(p.Name);
            out.Text("ParamType").Text("daptInput");
            out.Text("Size").Text("0");
            out.Text("Value");
            out.Mark(p.Type == tBlob ? "param.blobValue" : "param.value");
            // A length of -1 marks a null value, while an empty string would be written with
            // length 0.
            if (p.Value)
                out.Text(*p.Value);
            else
                out.I32(-1);
        }
        // The offset counts from the start of the whole stream and points at the row count.
        out.Patch32(rowBlockPosAt, int32_t(out.Pos()));
    }
    out.Mark("rows.count");
    if (!ds.WithRows) {
        // A count of -1 ends the block with no field list. This differs from an empty Rows list,
        // which writes 0 and still lists the fields.
        out.I32(-1);
        return start;
    }
    // Calculated and lookup fields appear in the schema but have no column in the row block. Rows
    // must hold cells for the remaining fields only, in field order.
    std::vector<const Field *> stored;
    for (const Field &f : ds.Fields)
        if (!f.Calculated && !f.Lookup)
            stored.push_back(&f);
    out.I32(int32_t(ds.Rows.size()));
    out.Mark("rows.fieldCount");
    out.I32(int32_t(stored.size()));
    for (const Field *f : stored) {
        out.Mark("rows.fieldName");
        out.Text(f->Name);
        out.Mark("rows.fieldType");
        out.U8(uint8_t(f->Type));
        out.I32(f->Size);
    }
    // One bit per stored column, rounded up to whole bytes: 8 columns need 1 byte, 9 need 2, and
    // no columns need none.
    const size_t mapSize = (stored.size() + 7) / 8;
    for (const Row &row : ds.Rows) {
        // The map and the cells are matched by position alone, so a row of the wrong width could
        // not be read back. The throw leaves the buffer partly written.
        if (row.size() != stored.size())
            throw std::logic_error("row width differs from the stored field count in " + ds.Name);
        std::string map(mapSize, '\0');
        std::string values;
        for (size_t j = 0; j < row.size(); ++j) {
            if (!row[j]) {
                // A set bit means null, lowest bit first: the ninth column (j = 8) is bit 0 of the
                // second byte. The uint8_t cast avoids sign extension when char is signed.
                map[j / 8] = char(uint8_t(map[j / 8]) | (1u << (j % 8)));
            } else {
                // The row is not in the buffer yet, so the cell's future offset is computed from
                // the current end, the map that will precede the values and the values gathered so
                // far. Null cells get no mark.
                out.MarkAt(std::string("value.") + kTypeNames[stored[j]->Type], out.Pos() + map.size() + values.size());
                values += *row[j];
            }
        }
        out.Raw(map).Raw(values);
    }
    return start;
}

// Appends one delta and returns its start offset. The null map sense is the opposite of a dataset
// row: here a set bit means that the value is present.
int32_t WriteDelta(Bytes &out, const Delta &delta)
{
    const int32_t start = int32_t(out.Pos());
    const int32_t count = int32_t(delta.Changes.size());
    out.Mark("delta.changeCount");
    out.I32(count);
    out.Mark("delta.fieldCount");
    out.I32(int32_t(delta.Fields.size()));
    for (const auto &[name, type] : delta.Fields) {
        out.Mark("delta.fieldName");
        out.Text(name);
        out.Mark("delta.fieldType");
        out.U8(uint8_t(type));
    }
    out.Mark("delta.keyCount");
    out.I32(int32_t(delta.Keys.size()));
    for (const std::string &k : delta.Keys)
        out.Text(k);
    // The Reduced flag byte exists only when there are changes, so an empty delta goes straight
    // from the keys to the repeated count.
    if (count != 0)
        out.U8(delta.Reduced ? 0xFF : 0x00);
    out.Mark("delta.changeCountAgain");
    out.I32(count);
    const size_t mapSize = (delta.Fields.size() + 7) / 8;
    for (const DeltaChange &c : delta.Changes) {
        out.Mark("delta.kind");
        out.I32(c.Kind);
        out.I32(c.RecID);
        out.Mark("delta.status");
        out.I32(c.Status);
        out.Mark("delta.message");
        out.Text(c.Message);
        // Old and new values each get their own map followed by their bytes. A row may be shorter
        // than the field list, even empty, which leaves the missing bits clear, but it must not be
        // longer because the map is sized from the fields.
        for (const Row *values : {&c.Old, &c.New}) {
            std::string map(mapSize, '\0');
            std::string bytes;
            for (size_t i = 0; i < values->size(); ++i) {
                if ((*values)[i]) {
                    map[i / 8] = char(uint8_t(map[i / 8]) | (1u << (i % 8)));
                    bytes += *(*values)[i];
                }
            }
            out.Raw(map).Raw(bytes);
        }
    }
    return start;
}

// Writes the 8-byte signature and a zero directory position, and returns the offset of that
// position, 8 in a fresh buffer. WriteDirectory needs it later.
size_t WriteHeader(Bytes &out)
{
    out.Raw("DABIN200");
    const size_t at = out.Pos();
    out.Mark("header.directoryPosition");
    out.I32(0);
    return at;
}

// Must run after all blocks are written, since it needs their offsets. Patching the header last is
// what makes the directory reachable.
void WriteDirectory(Bytes &out, size_t infoPos, const std::vector<DirEntry> &entries)
{
    const int32_t d = int32_t(out.Pos());
    out.Mark("directory.count");
    out.I32(int32_t(entries.size()));
    for (const DirEntry &e : entries) {
        out.Mark("directory.kind");
        out.I32(e.Kind);
        out.Mark("directory.name");
        out.Text(e.Name);
        out.Mark("directory.position");
        out.I32(e.Position);
    }
    out.Patch32(infoPos, d);
}

// An empty list still gives a complete stream of 16 bytes: the header with directory position 12,
// then an entry count of 0.
std::string Stream(const std::vector<Dataset> &datasets)
{
    Bytes out;
    const size_t info = WriteHeader(out);
    std::vector<DirEntry> dir;
    for (const Dataset &ds : datasets)
        dir.push_back({0, ds.Name, WriteDataset(out, ds)});
    WriteDirectory(out, info, dir);
    return out.b;
}

// ---------------------------------------------------------------------------
// The fixtures

namespace {

// One field for each type code, in code order. The field indexes used for Props below and the cell
// order of each row depend on this order.
Dataset AllTypes()
{
    Dataset ds;
    ds.Name = "AllTypes";
    const std::pair<int, int> types[27] = {
        {tUnknown, 0}, {tString, 20}, {tDateTime, 0}, {tFloat, 0}, {tCurrency, 0}, {tAutoInc, 0},
        {tInteger, 0}, {tLargeInt, 0}, {tBoolean, 0}, {tMemo, 0}, {tBlob, 0}, {tWideString, 20},
        {tWideMemo, 0}, {tLargeAutoInc, 0}, {tByte, 0}, {tShortInt, 0}, {tWord, 0}, {tSmallInt, 0},
        {tCardinal, 0}, {tLargeUInt, 0}, {tGuid, 38}, {tXml, 0}, {tDecimal, 0}, {tSingleFloat, 0},
        {tFixedChar, 10}, {tFixedWideChar, 10}, {tCursor, 0},
    };
    for (const auto &[type, size] : types) {
        Field f;
        // Adding 3 skips the "dat" prefix of the type name.
        f.Name = std::string("f") + (kTypeNames[type] + 3); // fUnknown, fString ...
        f.Type = type;
        f.Size = size;
        ds.Fields.push_back(f);
    }
    ds.Fields[3].Props = {{"Alignment", "taRightJustify"}, {"DisplayFormat", ",0.000"}, {"DecimalPrecision", "15"}};
    ds.Fields[6].Props = {{"InPrimaryKey", "True"}, {"Required", "True"}};
    ds.Fields[22].Props = {{"DecimalPrecision", "29"}, {"DecimalScale", "4"}};

    // typical values
    ds.Rows.push_back({
        VNothing(),                                   // unknown: not null, no bytes
        VAnsi(B("{8A}{9D}astn{FD}")),                 // "Šťastný"
        VF64(36526.5),                                // 2000-01-01 12:00
        VF64(1.5),
        VInt64(123400),                               // 12.34
        VInt32(1),
        VInt32(-42),
        VInt64(1234567890123LL),
        VBool(0xFF),
        VAnsi(B("{D8}{E1}dek 1{0D}{0A}{D8}{E1}dek 2")), // "Řádek 1\r\nŘádek 2"
        VBlob(B("{00}{01}{FE}{FF}")),
        VWide(u"\u03A9"),                             // "Ω"
        VWide(u"\u017Dlu\u0165ou\u010Dk\u00FD k\u016F\u0148"),
        VInt64(5000000000LL),
        VUInt(200, 1),
        VUInt(uint8_t(127), 1),
        VUInt(60000, 2),
        VUInt(uint16_t(32767), 2),
        VUInt(4000000000u, 4),
        VUInt(18000000000000000000ull, 8),
        VGuid("3F2504E0-4F89-11D3-9A0C-0305E82C3301"),
        VWide(u"<a>\u017E</a>"),
        VDecimal(1234500, 0, 0, 4u << 16),            // 123.4500
        VF32(0.1f),
        VAnsi("ABC"),
        VWide(u"\u03A9mega"),
        VNothing(),
    });
    // all null
    ds.Rows.push_back(Row(27));
    // limits
    ds.Rows.push_back({
        VNothing(),
        VAnsi(""),
        VF64(-1.25),
        VF64(-0.0),
        VInt64(INT64_MIN),
        VInt32(INT32_MAX),
        VInt32(INT32_MIN),
        VInt64(INT64_MIN),
        VBool(0x00),
        VAnsi(""),
        VBlob(""),
        VWide(u"\U0001F600"),                          // surrogate pair
        VWide(std::u16string(1, char16_t(0xD800))),    // lone surrogate
        VInt64(INT64_MAX),
        VUInt(255, 1),
        VUInt(uint8_t(int8_t(-128)), 1),
        VUInt(65535, 2),
        VUInt(uint16_t(int16_t(-32768)), 2),
        VUInt(UINT32_MAX, 4),
        VUInt(UINT64_MAX, 8),
        VGuid("3f2504e0-4f89-11d3-9a0c-0305e82c3301"),
        VWide(u""),
        VDecimal(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x80000000u | (28u << 16)),
        VF32(3.40282347e38f),
        VAnsi(""),
        VWide(u""),
        std::nullopt,
    });
    return ds;
}

// Gives 128 bytes, the declared size of the column that uses them. The counter is an int because
// an 8-bit one would wrap after 0xFF and never end the loop.
std::string AllBytesHigh()
{
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b)
        s.push_back(char(b));
    return s;
}

// Mixes three encodings on purpose: names and properties are UTF-8, string and memo cells are
// single-byte code page 1250, and wide cells are UTF-16. A reader that applies one decoding to all
// of them gives wrong text.
Dataset CzechText()
{
    Dataset ds;
    ds.Name = "Česká_tabulka";
    Field surname = F("Příjmení", tString, 50, {{"DisplayLabel", "Příjmení"}});
    Field note = F("Poznámka", tMemo, 0, {{"DisplayLabel", "Poznámka k položce"}, {"BlobType", "dabtMemo"}});
    Field bytes = F("Bajty", tString, 128, {{"DisplayLabel", "Všechny bajty ≥ 0x80"}});
    Field area = F("Výměra", tFloat, 0,
               {{"Alignment", "taRightJustify"}, {"DisplayLabel", "Výměra"}, {"DisplayFormat", ",0.000 m²"},
                {"Description", "Plocha \"hrubá\"\tv m²"}, {"CustomAttributes", "Jednotka=m²\r\nPřesnost=3\r\n"}});
    Field wide = F("Jméno_w", tWideString, 30, {{"DisplayLabel", "Jméno (UTF-16)"}});
    ds.Fields = {surname, note, bytes, area, wide};
    ds.Rows.push_back({VAnsi(B("P{F8}{ED}jmen{ED}")), VAnsi(B("{D8}{E1}dek 1{0D}{0A}{D8}{E1}dek 2")),
                       VAnsi(AllBytesHigh()), VF64(12.5), VWide(u"P\u0159\u00EDjmen\u00ED")});
    ds.Rows.push_back({VAnsi(B("{8A}{9D}astn{FD} {8E}lu{9D}ou{E8}k{FD}")),
                       VAnsi(B("k{F9}{F2} {FA}p{EC}l {EF}{E1}belsk{E9} {F3}dy{0D}{0A}")), VAnsi(""), VF64(0.0),
                       VWide(u"\u0160\u0165astn\u00FD")});
    // The third cell holds the five byte values that code page 1250 leaves unassigned, next to
    // nulls in the other optional columns.
    ds.Rows.push_back({VAnsi(B("{EC}{9A}{E8}{F8}{9E}{FD}{E1}{ED}{E9} {CC}{8A}{C8}{D8}{8E}{DD}{C1}{CD}{C9} "
                               "{F9}{FA} {D9}{DA} {EF}{9D}{F2} {CF}{8D}{D2}")),
                       std::nullopt, VAnsi(B("{81}{83}{88}{90}{98}")), std::nullopt, std::nullopt});
    return ds;
}

// Alternates string and integer columns and writes five rows with different null patterns. With 9
// columns, the row whose last field is null has the map bytes 00 01, so the bit falls in the
// second byte.
Dataset NullMapTable(int fieldCount)
{
    Dataset ds;
    ds.Name = "N" + std::to_string(fieldCount);
    for (int i = 0; i < fieldCount; ++i) {
        Field f;
        f.Name = "c" + std::to_string(i + 1);
        f.Type = i % 2 == 0 ? tString : tInteger;
        f.Size = i % 2 == 0 ? 10 : 0;
        ds.Fields.push_back(f);
    }
    auto value = [](int i, int row) -> std::string {
        // Values encode their own place, so a shifted read shows up: row 2 holds "r2c1" in its
        // first column and 202 in its second.
        return i % 2 == 0 ? VAnsi("r" + std::to_string(row) + "c" + std::to_string(i + 1)) : VInt32(row * 100 + i + 1);
    };
    auto empty = [](int i) -> std::string { return i % 2 == 0 ? VAnsi("") : VInt32(0); };
    for (int row = 0; row < 5; ++row) {
        Row r;
        for (int i = 0; i < fieldCount; ++i) {
            bool null = false;
            switch (row) {
            case 0: null = false; break;                  // no field null
            case 1: null = i == 0; break;                 // first
            // With a single column the first and last field are the same, so rows 1, 2 and 3 all
            // come out as null.
            case 2: null = i == fieldCount - 1; break;    // last
            case 3: null = true; break;                   // all
            case 4: null = false; break;                  // "" and 0, not null
            }
            if (null)
                r.push_back(std::nullopt);
            else
                r.push_back(row == 4 ? empty(i) : value(i, row));
        }
        ds.Rows.push_back(r);
    }
    return ds;
}

// Collects unusual but complete block layouts in one stream. It builds the directory by hand
// instead of calling Stream, because it also needs delta entries and bytes after the directory.
std::string LayoutEdges()
{
    Bytes out;
    const size_t info = WriteHeader(out);
    std::vector<DirEntry> dir;

    Dataset noSchema;
    noSchema.Name = "NoSchema";
    // The field names, types and sizes are then found only in the row block.
    noSchema.WithSchema = false;
    noSchema.Fields = {F("id", tInteger, 0), F("name", tString, 20)};
    noSchema.Rows = {{VInt32(1), VAnsi("one")}, {VInt32(2), std::nullopt}};
    dir.push_back({0, noSchema.Name, WriteDataset(out, noSchema)});

    Dataset noRows;
    noRows.Name = "NoRows";
    noRows.Fields = {F("id", tInteger, 0), F("name", tString, 20)};
    noRows.WithRows = false;
    dir.push_back({0, noRows.Name, WriteDataset(out, noRows)});

    Dataset props40;
    props40.Name = "Props40";
    Field id = F("id", tInteger, 0);
    Field flag = F("flag", tBoolean, 0, {{"DisplayLabel", "Příznak"}});
    // Both fields get the same six extras, because the per-field count comes from the first one.
    // This has to happen before they are copied into Fields.
    for (Field *f : {&id, &flag}) {
        f->ExtraProps = {{"FutureA", "1"}, {"FutureB", "x"}, {"FutureC", ""},
                         {"FutureD", "True"}, {"FutureE", "Příští"}, {"FutureF", "{}"}};
        f->ExtraAfter = 13;
    }
    props40.Fields = {id, flag};
    props40.Rows = {{VInt32(7), VBool(0x01)}, {VInt32(8), VBool(0x00)}, {VInt32(9), VBool(0x80)}};
    dir.push_back({0, props40.Name, WriteDataset(out, props40)});

    Dataset calc;
    calc.Name = "CalcLookup";
    Field cid = F("id", tInteger, 0);
    Field ctotal = F("total", tFloat, 0);
    ctotal.Calculated = true;
    Field clk = F("kind", tString, 20, {{"KeyFields", "kindID"}, {"LookupKeyFields", "id"}, {"LookupResultField", "name"}});
    clk.Lookup = true;
    Field cname = F("name", tString, 10);
    calc.Fields = {cid, ctotal, clk, cname};
    // Two cells per row for four fields: the calculated total and the lookup kind are not stored.
    calc.Rows = {{VInt32(1), VAnsi("a")}, {VInt32(2), VAnsi("b")}};
    dir.push_back({0, calc.Name, WriteDataset(out, calc)});

    Dataset onlyCalc;
    onlyCalc.Name = "OnlyCalc";
    Field only = F("total", tFloat, 0);
    only.Calculated = true;
    onlyCalc.Fields = {only};
    // Three rows without stored columns have neither map nor values, so the block holds just a row
    // count of 3 and a field count of 0.
    onlyCalc.Rows = {{}, {}, {}};
    dir.push_back({0, onlyCalc.Name, WriteDataset(out, onlyCalc)});

    Dataset params;
    params.Name = "Params";
    params.Fields = {F("id", tInteger, 0)};
    params.Params = {{"pBlob", tBlob, "", std::string("\x01\x02\x03", 3)},
                     {"pNull", tInteger, "", std::nullopt},
                     {"pText", tString, "Výměra", std::string("Výměra")}};
    params.Rows = {{VInt32(1)}};
    dir.push_back({0, params.Name, WriteDataset(out, params)});

    // Two delta entries (kinds 1 and 2) with empty bodies: no changes, no
    // logged fields, no keys.
    const int32_t deltaPos = int32_t(out.Pos());
    // The four zeros are the change count, field count, key count and repeated change count, the
    // same bytes WriteDelta gives for an empty delta. Both directory entries share this one body.
    out.I32(0).I32(0).I32(0).I32(0);
    dir.push_back({1, "DeltaOne", deltaPos});
    dir.push_back({2, "DeltaTwo", deltaPos});

    WriteDirectory(out, info, dir);
    // Added after the directory and covered by no entry, so the stream does not end where the
    // directory does.
    out.Raw("OLD TAIL: stale prices 123,45 and comments");
    return out.b;
}

// Stops before the directory: the row data is present, but the position in the header stays 0. The
// offset returned by WriteHeader is not needed.
std::string Unfinalized()
{
    Bytes out;
    WriteHeader(out);
    Dataset ds;
    ds.Name = "Pending";
    ds.Fields = {F("id", tInteger, 0)};
    ds.Rows = {{VInt32(1)}};
    WriteDataset(out, ds);
    return out.b;
}

// The two datasets have equal contents and names that differ only in letter case, each with its
// own block and directory entry.
std::string DupNames()
{
    Dataset a;
    a.Name = "Tab";
    a.Fields = {F("id", tInteger, 0)};
    a.Rows = {{VInt32(1)}};
    Dataset b = a;
    b.Name = "TAB";
    return Stream({a, b});
}

} // namespace

// Keep this list in step with BuildFixture, which throws for a name it does not know.
std::vector<std::string> FixtureNames()
{
    return {"all-types.bdk", "czech-text.bdk", "null-maps.bdk", "layout-edges.bdk",
            "empty.bdk",     "unfinalized.bdk", "dup-names.bdk", "bad-signature.bdk"};
}

std::string BuildFixture(std::string_view fileName)
{
    if (fileName == "all-types.bdk")
        return Stream({AllTypes()});
    if (fileName == "czech-text.bdk")
        return Stream({CzechText()});
    if (fileName == "null-maps.bdk")
        return Stream({NullMapTable(1), NullMapTable(8), NullMapTable(9), NullMapTable(16), NullMapTable(17)});
    if (fileName == "layout-edges.bdk")
        return LayoutEdges();
    if (fileName == "empty.bdk")
        return Stream({});
    if (fileName == "unfinalized.bdk")
        return Unfinalized();
    if (fileName == "dup-names.bdk")
        return DupNames();
    if (fileName == "bad-signature.bdk") {
        Bytes out;
        // Apart from the signature these are the bytes of the empty fixture: directory position 12
        // and an entry count of 0. The signature is thus the only reason to reject it.
        out.Raw("DABIN100").I32(12).I32(0);
        return out.b;
    }
    throw std::invalid_argument("unknown fixture");
}

} // namespace fixture
