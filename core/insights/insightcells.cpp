/*
 * Trims cells, reads their dates and builds port keys for the insights. LogDateReader depends on
 * its earlier calls only for speed.
 */
#include "insightcells.h"

#include <algorithm>

std::string_view TrimmedValue(std::string_view cell)
{
    while (!cell.empty() && cell.front() == ' ')
        cell.remove_prefix(1);
    while (!cell.empty() && cell.back() == ' ')
        cell.remove_suffix(1);
    return cell;
}

std::optional<LogSeconds> LogDateReader::read(std::string_view cell)
{
    const std::string_view date = TrimmedValue(cell);
    // 20 characters are the 12 of the day and 8 of the time. Only a date that read in full sets
    // day_, so a match needs no second check of the day.
    if (hasDay_ && date.size() == 20 && std::equal(day_.begin(), day_.end(), date.begin())) {
        const std::optional<int> time = ParseLogTimeOfDay(date.substr(DayLength));
        return time ? std::optional<LogSeconds>(dayStart_ + *time) : std::nullopt;
    }
    const std::optional<LogSeconds> when = ParseLogDate(date);
    if (when) {
        std::copy_n(date.begin(), DayLength, day_.begin());
        hasDay_ = true;
        // For a time of 08:01:02 this takes off 28862 seconds, leaving midnight.
        dayStart_ = *when - *ParseLogTimeOfDay(date.substr(DayLength));
    }
    return when;
}

void ProtocolPortKey(const RowCells &cells, std::string &key)
{
    key.clear();
    const std::string_view port = TrimmedValue(cells[ColPortTo]);
    if (port.empty())
        return;
    key.append(TrimmedValue(cells[ColProtocol]));
    key.push_back('/');
    key.append(port);
}
