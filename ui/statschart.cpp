#include "statschart.h"

#include <algorithm>
#include <limits>

namespace StatsChart {

BarPlace BarFor(qint64 count, qint64 total)
{
    if (total <= 0 || count <= 0)
        return {};
    // In 128 bits, FullHeight × count cannot overflow for any 64-bit count.
    const __int128 height =
        std::min<__int128>(__int128(FullHeight) * count / total, std::numeric_limits<qint64>::max());
    return {BaseLine - qint64(height), qint64(height)};
}

Chart ChartRequests(qint64 NbPermit, qint64 NbDeny, qint64 NbTCP, qint64 NbUDP, qint64 NbICMP)
{
    Chart chart;
    const qint64 total = NbPermit + NbDeny;
    if (total <= 0)
        return chart;
    chart.numbers = {NbPermit, NbDeny, NbTCP, NbUDP, NbICMP, total};
    for (int k = 0; k < TotalBar; ++k)
        chart.bars[size_t(k)] = BarFor(chart.numbers[size_t(k)], total);
    chart.bars[TotalBar] = {BaseLine - FullHeight, FullHeight};
    return chart;
}

std::optional<std::array<int, BarCount>> NumberLefts(const std::array<int, BarCount> &designedLefts,
                                                     const std::array<int, BarCount> &widths, int gap,
                                                     int rightEdge)
{
    // Push numbers right off the ones before them, then pull them back left of
    // the ones after them and of the right edge.
    std::array<int, BarCount> lefts = designedLefts;
    for (size_t k = 1; k < lefts.size(); ++k)
        lefts[k] = std::max(lefts[k], lefts[k - 1] + widths[k - 1] + gap);
    int limit = rightEdge;
    for (size_t k = lefts.size(); k-- > 0;) {
        lefts[k] = std::min(lefts[k], limit - widths[k]);
        limit = lefts[k] - gap;
    }
    if (lefts[0] < 0)
        return std::nullopt;
    return lefts;
}

} // namespace StatsChart
