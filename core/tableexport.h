#pragma once

#include "exportformat.h"
#include "logtable.h"

#include <functional>
#include <string>

// The eleven cells of a parsed line as RowWriter takes them, in UTF-8: ASCII
// and UTF-8 cells straight from the line's bytes, Latin-1 cells converted.
// fwlogtool and the viewer's export both go through it, so they write the
// same bytes for the same line.
class ExportCells {
public:
    // The cells stay valid until the next call, and while `line` does.
    const RowCells &cut(std::string_view line, LineEncoding encoding, const ParsedLine &parsed);

private:
    std::string_view utf8(int column, std::string_view bytes, LineEncoding encoding);

    RowCells cells_{};
    std::array<std::string, ColumnCount> converted_;
};

// Called now and then with the rows written so far and the rows to write;
// returning false stops the export.
using ExportProgress = std::function<bool(qsizetype written, qsizetype total)>;

// Writes the header and the shown rows of `table`, in their present order.
// Returns false when `progress` stopped it.
bool ExportShownRows(const LogTable &table, RowWriter &writer, const ExportProgress &progress = {});
