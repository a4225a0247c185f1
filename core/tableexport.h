#pragma once

#include "exportformat.h"
#include "logtable.h"

#include <functional>
#include <string>

// A row's cells in UTF-8, as RowWriter and the insights take them.
// ASCII and UTF-8 cells are views of the line itself; the cells of a Latin-1
// line are converted into buffers of the reader, so the cells stay valid until
// the next read (and while the line does). fwlogtool and the viewer's export
// both go through it, so they write the same bytes for the same line.
class Utf8CellReader {
public:
    using CellBytes = std::array<std::string_view, ColumnCount>;

    const RowCells &read(const CellBytes &cells, LineEncoding encoding);
    // The cells of a line as the loader cut it (cell 0 from the line's type).
    const RowCells &read(std::string_view line, LineEncoding encoding, const ParsedLine &parsed);
    // The whole line in UTF-8 (the ecs export's event.original), valid as the cells are.
    std::string_view line(std::string_view bytes, LineEncoding encoding);

private:
    RowCells cells_{};
    std::array<std::string, ColumnCount> converted_;
    std::string convertedLine_;
};

// Called now and then with the rows written so far and the rows to write;
// returning false stops the export.
using ExportProgress = std::function<bool(qsizetype written, qsizetype total)>;

// Writes the header and the shown rows of `table`, in their present order.
// Returns false when `progress` stopped it.
bool ExportShownRows(const LogTable &table, RowWriter &writer, const ExportProgress &progress = {});
