#pragma once

#include "addressfacts.h"
#include "columns.h"
#include "outputbuffer.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Appends the UTF-8 form of Latin-1 bytes.
void AppendLatin1AsUtf8(std::string &utf8, std::string_view latin1);

enum class ExportFormat { Csv, Tsv, Json, Ecs };

// "csv", "tsv", "json" or "ecs"; nothing for any other name.
std::optional<ExportFormat> ExportFormatNamed(std::string_view name);

// The cells of one row as UTF-8, in column order.
using RowCells = std::array<std::string_view, ColumnCount>;

// The fields an export writes, in order: column numbers, and IsDenyField for
// the IsDeny flag.
inline constexpr int IsDenyField = ColumnCount;
using ExportFields = std::vector<int>;
// The JSON key of a field: "Type" ... "Owner", "Host", "IsDeny" (the port
// columns are "PortFrom" and "PortTo").
std::string_view ExportFieldKey(int field);
// What a format writes unless asked: csv and tsv the columns before Host, json
// every column; then IsDeny.
ExportFields DefaultExportFields(ExportFormat format);
// A comma-separated list of JSON keys, any letter case ("Date,Host,From");
// nothing when a name is unknown or the list is empty (the first bad name in
// `bad`).
std::optional<ExportFields> ExportFieldsNamed(std::string_view list, std::string &bad);

// Appends one tsv field to `out` (anything with append(std::string_view) and
// append(char)): a backslash, tab, LF or CR inside it is written as \\, \t, \n
// or \r, so that the tabs and line ends of the output stay separators.
template <class Out> void AppendTsvField(Out &out, std::string_view field)
{
    if (field.find_first_of("\\\t\n\r") == std::string_view::npos) {
        out.append(field);
        return;
    }
    for (char c : field) {
        switch (c) {
        case '\\': out.append(std::string_view("\\\\")); break;
        case '\t': out.append(std::string_view("\\t")); break;
        case '\n': out.append(std::string_view("\\n")); break;
        case '\r': out.append(std::string_view("\\r")); break;
        default: out.append(c);
        }
    }
}

// Appends `text` to `out` as a JSON string: quoted, with quotes, backslashes
// and control characters escaped (UTF-8 stays as it is).
template <class Out> void AppendJsonString(Out &out, std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    out.append('"');
    size_t plainStart = 0; // the run of bytes that need no escape starts here
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(text.substr(plainStart, i - plainStart));
        plainStart = i + 1;
        switch (byte) {
        case '"': out.append(std::string_view("\\\"")); break;
        case '\\': out.append(std::string_view("\\\\")); break;
        case '\b': out.append(std::string_view("\\b")); break;
        case '\f': out.append(std::string_view("\\f")); break;
        case '\n': out.append(std::string_view("\\n")); break;
        case '\r': out.append(std::string_view("\\r")); break;
        case '\t': out.append(std::string_view("\\t")); break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', Hex[byte >> 4], Hex[byte & 0xf]};
            out.append(std::string_view(escaped, sizeof escaped));
        }
        }
    }
    out.append(text.substr(plainStart));
    out.append('"');
}

// Appends the cells of the columns before Host as one tsv line: fields
// separated by tabs, LF at the end.
template <class Out> void AppendTsvCells(Out &out, const RowCells &cells)
{
    for (int column = 0; column < BaseColumnCount; ++column) {
        if (column > 0)
            out.append('\t');
        AppendTsvField(out, cells[size_t(column)]);
    }
    out.append('\n');
}

// Writes exported rows in one format:
// - csv: quoted as RFC 4180 (a field holding a comma, a quote, CR or LF is put
//   in quotes, quotes inside doubled), records end in CR LF;
// - tsv: fields separated by tabs, records end in LF; a backslash, tab, LF or
//   CR inside a field is written as \\, \t, \n or \r;
// - json: JSON Lines, one object per row, keys named after the record fields;
// - ecs: JSON Lines with the field names of the Elastic Common Schema (see
//   ecsexport.h), which need the row's line (UTF-8) as well.
// csv and tsv start with a header row: the column headers of the fields
// ("IsDeny" for the flag). IsDeny is written as true or false. The fields are
// the format's default ones unless others are given (not for ecs). An
// enriched export adds the country, network and scope of the From and To
// addresses after the fields, under the keys of AddressFieldKeys (not ecs).
class RowWriter {
public:
    // The six address fields of a row, in AddressField order, as UTF-8.
    using AddressCells = std::array<std::string_view, AddressFieldCount>;

    RowWriter(ExportFormat format, OutputBuffer &out, ExportFields fields = {})
        : format_(format), out_(out), fields_(fields.empty() ? DefaultExportFields(format) : std::move(fields))
    {
    }

    void writeHeader(bool enriched = false);
    void writeRow(const RowCells &cells, bool isDeny, std::string_view line = {},
                  const AddressCells *address = nullptr);
    // Whether writeRow needs the line (ecs); others skip converting it.
    bool wantsLine() const { return format_ == ExportFormat::Ecs; }

private:
    void writeField(std::string_view field);
    void writeCsvField(std::string_view field);
    void writeJsonString(std::string_view text);
    void endRecord();

    ExportFormat format_;
    OutputBuffer &out_;
    ExportFields fields_;
    std::string scratch_;
};
