#pragma once

#include "addressfacts.h"
#include "columns.h"
#include "outputbuffer.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Appends the UTF-8 form of Latin-1 bytes.
void AppendLatin1AsUtf8(std::string &utf8, std::string_view latin1);

enum class ExportFormat { Csv, Tsv, Json };

// "csv", "tsv" or "json"; nothing for any other name.
std::optional<ExportFormat> ExportFormatNamed(std::string_view name);

// The eleven cells of one row as UTF-8, in column order.
using RowCells = std::array<std::string_view, ColumnCount>;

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

// Appends the eleven cells as one tsv line: fields separated by tabs, LF at the end.
template <class Out> void AppendTsvCells(Out &out, const RowCells &cells)
{
    for (int column = 0; column < ColumnCount; ++column) {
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
// - json: JSON Lines, one object per row, keys named after the record fields.
// csv and tsv start with a header row: the eleven column headers and "IsDeny".
// IsDeny is written as true or false. An enriched export adds the country,
// network and scope of the From and To addresses after IsDeny, under the keys
// of AddressFieldKeys.
class RowWriter {
public:
    // The six address fields of a row, in AddressField order, as UTF-8.
    using AddressCells = std::array<std::string_view, AddressFieldCount>;

    RowWriter(ExportFormat format, OutputBuffer &out) : format_(format), out_(out) {}

    void writeHeader(bool enriched = false);
    void writeRow(const RowCells &cells, bool isDeny, const AddressCells *address = nullptr);

private:
    void writeField(std::string_view field);
    void writeCsvField(std::string_view field);
    void writeJsonString(std::string_view text);
    void endRecord();

    ExportFormat format_;
    OutputBuffer &out_;
};
