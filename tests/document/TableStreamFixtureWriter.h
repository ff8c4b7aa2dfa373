#pragma once
// A small, independent writer of DABIN200 table streams for the tests. It
// shares no code with the streamer under test: its own little-endian and Text
// writers, its own schema layout, values given as literal bytes (single-byte
// text as literal Windows-1250 bytes). The checked-in files in data/ are its
// output; a test regenerates them and compares the bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fixture {

// Type numbers of the stream.
enum Type : uint8_t {
    tUnknown = 0, tString, tDateTime, tFloat, tCurrency, tAutoInc, tInteger, tLargeInt, tBoolean, tMemo,
    tBlob, tWideString, tWideMemo, tLargeAutoInc, tByte, tShortInt, tWord, tSmallInt, tCardinal,
    tLargeUInt, tGuid, tXml, tDecimal, tSingleFloat, tFixedChar, tFixedWideChar, tCursor,
};
const char *TypeName(int type);

// A growing byte string with little-endian writers.
struct Bytes {
    std::string b;
    // Where each kind of count or position was first written ("rows.count"...).
    std::vector<std::pair<std::string, size_t>> Marks;
    void Mark(const std::string &label);
    void MarkAt(const std::string &label, size_t pos);
    size_t Pos() const { return b.size(); }
    Bytes &U8(uint8_t v);
    Bytes &I16(int16_t v);
    Bytes &I32(int32_t v);
    Bytes &I64(int64_t v);
    Bytes &F64(double v);
    Bytes &F32(float v);
    Bytes &Raw(std::string_view s);
    Bytes &Text(std::string_view utf8);  // Int32 count, then the bytes
    void Patch32(size_t at, int32_t v);
};

// Encoded values (without the null-map bit): one row cell each.
std::string VInt32(int32_t v);
std::string VInt64(int64_t v);
std::string VUInt(uint64_t v, int width);
std::string VF64(double v);
std::string VF32(float v);
std::string VBool(uint8_t raw);
std::string VAnsi(std::string_view cp1250);   // Int32 count + the literal bytes
std::string VBlob(std::string_view bytes);
std::string VWide(std::u16string_view utf16); // Int32 byte count + UTF-16LE
std::string VGuid(std::string_view text36);
std::string VDecimal(uint32_t lo, uint32_t mid, uint32_t hi, uint32_t flags);
inline std::string VNothing() { return std::string(); }

struct Field {
    std::string Name;
    int Type = tString;
    int Size = 0;
    // Properties that differ from the defaults, by name (e.g. "DisplayLabel").
    std::vector<std::pair<std::string, std::string>> Props;
    bool Calculated = false;
    bool Lookup = false;
    // Extra property pairs (unknown names) written after property number `at`.
    std::vector<std::pair<std::string, std::string>> ExtraProps;
    int ExtraAfter = 34;
};

inline Field F(std::string name, int type, int size,
               std::vector<std::pair<std::string, std::string>> props = {})
{
    Field f;
    f.Name = std::move(name);
    f.Type = type;
    f.Size = size;
    f.Props = std::move(props);
    return f;
}

struct Param {
    std::string Name;
    int Type = tString;
    std::string AsString;
    std::optional<std::string> Value; // nullopt: the count -1 (null)
};

using Cell = std::optional<std::string>; // nullopt: null
using Row = std::vector<Cell>;

struct Dataset {
    std::string Name;
    bool WithSchema = true;
    std::vector<Field> Fields;
    std::vector<Param> Params;
    bool WithRows = true;
    std::vector<Row> Rows; // one cell per stored field (neither calculated nor lookup)
};

struct DirEntry {
    int32_t Kind;
    std::string Name;
    int32_t Position;
};

struct DeltaChange {
    int32_t Kind = 0;  // 0 insert, 1 update, 2 delete
    int32_t RecID = 0;
    int32_t Status = 0;
    std::string Message;
    Row Old, New;      // one cell per logged field; nullopt: not stored
};

struct Delta {
    std::string Name;
    std::vector<std::pair<std::string, int>> Fields; // logged fields: name, type
    std::vector<std::string> Keys;
    bool Reduced = false;
    std::vector<DeltaChange> Changes;
};

// Writes one delta entry at the end of out; returns its position.
int32_t WriteDelta(Bytes &out, const Delta &delta);
// Writes one dataset entry at the end of out; returns its position.
int32_t WriteDataset(Bytes &out, const Dataset &ds);
// Writes the header at the end of out (directory position 0); returns the
// position of the directory-position field.
size_t WriteHeader(Bytes &out);
// Writes the directory at the end of out and patches its position.
void WriteDirectory(Bytes &out, size_t infoPos, const std::vector<DirEntry> &entries);
// A whole stream of datasets, finalized.
std::string Stream(const std::vector<Dataset> &datasets);

// The checked-in fixtures, by file name.
std::vector<std::string> FixtureNames();
std::string BuildFixture(std::string_view fileName);

} // namespace fixture
