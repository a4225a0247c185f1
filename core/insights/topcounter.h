#pragma once

#include "counters.h"
#include "logdate.h"
#include "stringindex.h"

#include <QtGlobal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How often one value occurs, how many of its lines are denied and how many
// permitted (a logged-only entry is neither), and the earliest and latest time
// among its lines whose date reads.
struct TopEntry {
    std::string value;
    qint64 count = 0;
    qint64 denied = 0;
    qint64 permitted = 0;
    std::optional<LogSeconds> firstSeen;
    std::optional<LogSeconds> lastSeen;

    friend bool operator==(const TopEntry &, const TopEntry &) = default;
};

// Counts the lines per value, one line at a time.
class TopCounter {
public:
    void add(std::string_view value, LineType type, std::optional<LogSeconds> when = std::nullopt);
    // Adds what another counter counted.
    void merge(const TopCounter &other);

    // The values with the most lines, most first; equal counts in code-point
    // order of the value (byte order of UTF-8). At most `limit`, 0 for all.
    std::vector<TopEntry> top(size_t limit) const;
    // Lines counted, over all values.
    qint64 total() const { return total_; }

private:
    struct Tally {
        qint64 count = 0;
        qint64 denied = 0;
        qint64 permitted = 0;
        LogSeconds first = 0;
        LogSeconds last = 0;
        bool dated = false;
    };
    Tally &tallyOf(std::string_view value);

    StringIndex values_;
    std::vector<Tally> tallies_; // per value number
    qint64 total_ = 0;
};
