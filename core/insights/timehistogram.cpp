/*
 * Keeps permitted and denied counts per minute and sums them into wider bars on demand. add() and
 * merge() fill perMinute_ and widen first_ and last_; barCount() and forEachBar() take their range
 * from these two dates, so quiet stretches get bars as well. Lines without a readable date go to
 * unparsed_ and reach no bar. ChooseBucketSize() compares sizes through barCount() alone, without
 * building bars.
 */
#include "timehistogram.h"

#include <algorithm>
#include <array>

namespace {

// The start of the bucket of `size` seconds that holds `time`.
qint64 BucketStart(qint64 time, qint64 size)
{
    // The remainder takes the sign of `time`, so a time before 1970 needs one more step back: -30
    // with size 60 gives 0 here, then -60.
    qint64 start = time - time % size;
    return time % size < 0 ? start - size : start;
}

} // namespace

void TimeHistogram::add(std::optional<LogSeconds> when, LineType type)
{
    if (type == LineType::Other)
        return;
    const bool isDeny = type == LineType::Deny;
    if (!when) {
        (isDeny ? unparsed_.denied : unparsed_.permitted) += 1;
        return;
    }
    const qint64 minute = BucketStart(*when, 60);
    if (!lastCounts_ || minute != lastMinute_) {
        lastCounts_ = &perMinute_[minute]; // nodes stay in place when the map grows
        lastMinute_ = minute;
    }
    (isDeny ? lastCounts_->denied : lastCounts_->permitted) += 1;
    first_ = first_ ? std::min(*first_, *when) : *when;
    last_ = last_ ? std::max(*last_, *when) : *when;
}

void TimeHistogram::merge(const TimeHistogram &other)
{
    for (const auto &[minute, counts] : other.perMinute_) {
        Counts &into = perMinute_[minute];
        into.permitted += counts.permitted;
        into.denied += counts.denied;
    }
    if (other.first_) {
        first_ = first_ ? std::min(*first_, *other.first_) : *other.first_;
        last_ = last_ ? std::max(*last_, *other.last_) : *other.last_;
    }
    unparsed_.permitted += other.unparsed_.permitted;
    unparsed_.denied += other.unparsed_.denied;
}

qint64 TimeHistogram::barCount(qint64 size) const
{
    if (!first_)
        return 0;
    // Both end buckets count: dates 59 and 60 with size 60 lie in buckets 0 and 60, which makes 2.
    return (BucketStart(*last_, size) - BucketStart(*first_, size)) / size + 1;
}

void TimeHistogram::forEachBar(qint64 size, const std::function<void(const HistogramBar &)> &bar) const
{
    if (!first_)
        return;
    std::vector<std::pair<qint64, Counts>> minutes(perMinute_.begin(), perMinute_.end());
    // The map has no order; once sorted, the minutes are passed over a single time by `next` for
    // all bars together.
    std::sort(minutes.begin(), minutes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    auto next = minutes.begin();
    const qint64 end = BucketStart(*last_, size);
    for (qint64 start = BucketStart(*first_, size);; start += size) {
        HistogramBar current{start, 0, 0};
        // A minute is added whole to one bar, which is right only because `size` is a multiple of
        // 60.
        for (; next != minutes.end() && next->first < start + size; ++next) {
            current.permitted += next->second.permitted;
            current.denied += next->second.denied;
        }
        bar(current);
        if (start >= end)
            break;
    }
}

std::vector<HistogramBar> TimeHistogram::bars(qint64 size) const
{
    std::vector<HistogramBar> result;
    result.reserve(size_t(std::max<qint64>(barCount(size), 0)));
    forEachBar(size, [&](const HistogramBar &bar) { result.push_back(bar); });
    return result;
}

qint64 ChooseBucketSize(const TimeHistogram &histogram, qint64 maxBars)
{
    static constexpr std::array<qint64, 14> sizesInMinutes = {1,   2,   5,   10,   15,   30,   60,
                                                              120, 180, 360, 720, 1440, 2880, 10080};
    // Minutes 0 to 999 with maxBars 200 need 1000 bars at 1 minute, 500 at 2 and 200 at 5, so 300
    // seconds is returned.
    for (qint64 minutes : sizesInMinutes) {
        if (histogram.barCount(minutes * 60) <= maxBars)
            return minutes * 60;
    }
    // Beyond a week, doubling keeps at least half of maxBars.
    qint64 size = sizesInMinutes.back() * 60;
    while (histogram.barCount(size) > maxBars)
        size *= 2;
    return size;
}
