#pragma once

#include "addressfacts.h"
#include "insightcells.h"
#include "logtable.h"
#include "scandetector.h"
#include "timehistogram.h"
#include "topcounter.h"

#include <array>
#include <atomic>
#include <optional>
#include <vector>

// The tables of top values that the summary shows; the countries and networks
// are those of the sources, the hosts those of the system log.
enum class TopTable { Sources, Destinations, Ports, Owners, Rules, Countries, Networks, Hosts };
inline constexpr int TopTableCount = 8;

// Everything the summary shows, counted over a set of lines.
struct Summary {
    std::array<TopCounter, TopTableCount> tops;
    TimeHistogram histogram;
    ScanDetector scans;
    qint64 lines = 0;
    qint64 denied = 0;
    qint64 permitted = 0; // a logged-only line is neither
    // The scans under `rule`, found once the lines are counted.
    ScanRule rule;
    std::vector<ScanFinding> findings;

    const TopCounter &top(TopTable table) const { return tops[size_t(table)]; }
    void add(const InsightLine &line);
    // Counts the country and network of the line's source.
    void addSourceFacts(const AddressFacts &facts, const AddressNames &names, const InsightLine &line);
    // Adds the counts of the lines that follow those counted here.
    void merge(Summary &&later);

private:
    std::string portKey_; // scratch
};

// Counts the rows `ids` of `table` and finds the scans under `rule`. Gives nothing when `cancelled` turns true
// before the end; the table must not change meanwhile. The rows are split
// into consecutive parts counted on `threads` threads (0: one per processor
// for a large count), whose counts are merged in order. The countries and
// networks are counted from `facts`, when given.
std::optional<Summary> SummarizeRows(const LogTable &table, const std::vector<RowId> &ids, const ScanRule &rule,
                                     const std::atomic<bool> &cancelled, int threads = 0,
                                     const TableAddressFacts *facts = nullptr);

// The name that the system's services database gives a port ("https" for TCP
// 443), or empty when it has none or the key is not "protocol/number".
std::string ServiceName(std::string_view portKey);
