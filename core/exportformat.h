#pragma once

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

// Writes exported rows in one format:
// - csv: quoted as RFC 4180 (a field holding a comma, a quote, CR or LF is put
//   in quotes, quotes inside doubled), records end in CR LF;
// - tsv: fields separated by tabs, records end in LF; a backslash, tab, LF or
//   CR inside a field is written as \\, \t, \n or \r;
// - json: JSON Lines, one object per row, keys named after the record fields.
// csv and tsv start with a header row: the eleven column headers and "IsDeny".
// IsDeny is written as true or false.
class RowWriter {
public:
    RowWriter(ExportFormat format, OutputBuffer &out) : format_(format), out_(out) {}

    void writeHeader();
    void writeRow(const RowCells &cells, bool isDeny);

private:
    void writeField(std::string_view field);
    void writeCsvField(std::string_view field);
    void writeTsvField(std::string_view field);
    void writeJsonString(std::string_view text);
    void endRecord();

    ExportFormat format_;
    OutputBuffer &out_;
};
