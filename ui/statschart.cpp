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

} // namespace StatsChart
