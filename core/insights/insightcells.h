#pragma once

#include "exportformat.h"
#include "tableexport.h"
#include "logdate.h"
#include "logline.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The insights count values as people read them: spaces around a cell do not
// make a different value. Only spaces are removed; a tab stays.
std::string_view TrimmedValue(std::string_view cell);

// One line as every insight reads it: its cells in UTF-8, whether the list
// shows it as denied (red), permitted (blue) or neither (a logged-only entry),
// and the time of its Date cell when that reads.
struct InsightLine {
    const RowCells &cells;
    LineType type;
    std::optional<LogSeconds> when;

    bool isDeny() const { return type == LineType::Deny; }

    std::string_view value(int column) const { return TrimmedValue(cells[size_t(column)]); }
};

// Reads Date cells as ParseLogDate does, remembering the day of the last one
// that read: a log holds many lines of one day, and of those only the time
// of day needs reading.
class LogDateReader {
public:
    std::optional<LogSeconds> read(std::string_view cell);

private:
    static constexpr size_t DayLength = 12; // "dd/Mon/yyyy "
    std::array<char, DayLength> day_{};
    bool hasDay_ = false;
    LogSeconds dayStart_ = 0;
};

// The key of a destination port, "TCP/443": the Protocol and PortTo cells,
// trimmed. Empty when the line has no destination port (ICMP, for one).
void ProtocolPortKey(const RowCells &cells, std::string &key);
