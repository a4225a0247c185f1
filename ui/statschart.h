#pragma once

#include <QtGlobal>
#include <array>
#include <optional>

// The chart of the statistics dialog, without widgets: six bars on a common
// base line, scaled against the total of permitted and denied requests.
// Places are in twips within the dialog's frame.
namespace StatsChart {

inline constexpr int BarCount = 6;
inline constexpr int TotalBar = 5;
inline constexpr qint64 BaseLine = 1440;
inline constexpr qint64 FullHeight = 1065;

// A bar's top and height; its bottom is always the base line.
struct BarPlace {
    qint64 top = BaseLine;
    qint64 height = 0;
    friend bool operator==(const BarPlace &, const BarPlace &) = default;
};

// What the dialog shows, by index: permitted, denied, TCP, UDP, ICMP, total.
struct Chart {
    std::array<qint64, BarCount> numbers{};
    std::array<BarPlace, BarCount> bars{};
};

// The bar of a count: the whole part of FullHeight × count ÷ total. A count
// above the total rises above the total's bar. With no total (0) the bar has
// height 0; so does a negative count.
BarPlace BarFor(qint64 count, qint64 total);

// Numbers and bars for the five counters. The total bar always stands at full
// height, except with a total of 0, where every number and every bar is 0.
Chart ChartRequests(qint64 NbPermit, qint64 NbDeny, qint64 NbTCP, qint64 NbUDP, qint64 NbICMP);

// Left edges of the numbers under the bars, in pixels within their row of
// width `rightEdge`. Each number keeps its designed left edge while it can;
// one that would come closer than `gap` to the number before it moves right,
// one that would run into the next number or past the edge moves left, just
// enough. Nothing when the numbers do not fit into the row at all.
std::optional<std::array<int, BarCount>> NumberLefts(const std::array<int, BarCount> &designedLefts,
                                                     const std::array<int, BarCount> &widths, int gap,
                                                     int rightEdge);

} // namespace StatsChart
