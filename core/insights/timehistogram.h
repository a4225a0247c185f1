#pragma once

#include "counters.h"
#include "logdate.h"

#include <QtGlobal>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// Permitted and denied lines of one time bucket, which starts at `start` and
// ends just before the next bucket's start.
struct HistogramBar {
    LogSeconds start = 0;
    qint64 permitted = 0;
    qint64 denied = 0;

    friend bool operator==(const HistogramBar &, const HistogramBar &) = default;
};

// Bucket sizes in seconds. Buckets start at whole multiples of their size
// from 1970-01-01 00:00, so hours and days start where the calendar's do.
namespace BucketSize {
inline constexpr qint64 Minute = 60;
inline constexpr qint64 Hour = 3600;
inline constexpr qint64 Day = 86400;
} // namespace BucketSize

// Counts lines per minute of their date, one line at a time; buckets of any
// whole number of minutes are summed from those counts afterwards, so the
// bucket size can change without reading the lines again. A line that is
// neither permitted nor denied (a logged-only entry) is not counted.
class TimeHistogram {
public:
    void add(std::optional<LogSeconds> when, LineType type);
    // Adds what another histogram counted.
    void merge(const TimeHistogram &other);

    bool hasDates() const { return first_.has_value(); }
    std::optional<LogSeconds> first() const { return first_; }
    std::optional<LogSeconds> last() const { return last_; }
    qint64 unparsedPermitted() const { return unparsed_.permitted; }
    qint64 unparsedDenied() const { return unparsed_.denied; }

    // How many buckets of `size` seconds (a multiple of 60) cover the first to
    // the last date; 0 without dates.
    qint64 barCount(qint64 size) const;
    // Calls `bar` for every bucket from the one holding the first date to the
    // one holding the last, empty buckets included, in time order. Memory does
    // not grow with the number of buckets.
    void forEachBar(qint64 size, const std::function<void(const HistogramBar &)> &bar) const;
    // The same buckets in one vector, for a chart.
    std::vector<HistogramBar> bars(qint64 size) const;

private:
    struct Counts {
        qint64 permitted = 0;
        qint64 denied = 0;
    };

    std::unordered_map<qint64, Counts> perMinute_;
    // Logs are written in time order: most lines fall in the minute of the
    // line before, found without a lookup.
    qint64 lastMinute_ = 0;
    Counts *lastCounts_ = nullptr;
    std::optional<LogSeconds> first_, last_;
    Counts unparsed_;
};

// A bucket size for a chart: the smallest of the usual sizes (1, 2, 5, 10,
// 15, 30 minutes, 1, 2, 3, 6, 12 hours, 1, 2, 7 days, then 14, 28, ... days)
// that gives at most `maxBars` buckets; with the default, a log that spans
// 50 minutes or more gets 50 to 200 bars.
qint64 ChooseBucketSize(const TimeHistogram &histogram, qint64 maxBars = 200);
