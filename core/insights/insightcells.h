#pragma once

#include "exportformat.h"
#include "logdate.h"
#include "logline.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The insights count values as people read them: spaces around a cell do not
// make a different value. Only spaces are removed; a tab stays.
std::string_view TrimmedValue(std::string_view cell);

// A row's eleven cells as UTF-8, for counting. ASCII and UTF-8 cells are views
// of the line itself; the cells of a Latin-1 line are converted into buffers of
// the reader, so the cells stay valid until the next read.
class Utf8CellReader {
public:
    using CellBytes = std::array<std::string_view, ColumnCount>;

    const RowCells &read(const CellBytes &cells, LineEncoding encoding);
    // The cells of a line as the loader cut it (cell 0 from the line's type).
    const RowCells &read(std::string_view line, LineEncoding encoding, const ParsedLine &parsed);

private:
    RowCells cells_{};
    std::array<std::string, ColumnCount> converted_;
};

// One line as every insight reads it: its cells in UTF-8, whether the list
// shows it as denied (red), and the time of its Date cell when that reads.
struct InsightLine {
    const RowCells &cells;
    bool isDeny;
    std::optional<LogSeconds> when;

    std::string_view value(int column) const { return TrimmedValue(cells[size_t(column)]); }
};

// Reads Date cells through ParseLogDate, remembering the last one: lines
// written within the same second share their Date cell, and a log holds many.
class LogDateReader {
public:
    std::optional<LogSeconds> read(std::string_view cell)
    {
        if (cell != lastCell_) {
            lastCell_.assign(cell);
            last_ = ParseLogDate(cell);
        }
        return last_;
    }

private:
    std::string lastCell_;
    std::optional<LogSeconds> last_;
};

// The key of a destination port, "TCP/443": the Protocol and PortTo cells,
// trimmed. Empty when the line has no destination port (ICMP, for one).
void ProtocolPortKey(const RowCells &cells, std::string &key);
