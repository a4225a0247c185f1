// The arithmetic of the statistics chart.

#include "statschart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace StatsChart;

namespace {
// Checks how counts become bars and where the numbers under them go. A bar's height is count *
// FullHeight / total, measured up from BaseLine, with top values growing downwards. BarFor is
// tested alone first, then through ChartRequests, which adds the total as a sixth number and bar;
// NumberLefts is tested separately, on widths alone.
struct BarCase {
    const char *why;
    qint64 count, total;
    qint64 height;
};

class BarForTest : public testing::TestWithParam<BarCase> {};

TEST_P(BarForTest, HeightIsTheWholePartAndTheBottomStaysOnTheBaseLine)
{
    const BarCase &c = GetParam();
    const BarPlace bar = BarFor(c.count, c.total);
    EXPECT_EQ(bar.height, c.height);
    EXPECT_EQ(bar.top + bar.height, BaseLine);
}

// FullHeight is 1065, so 30 of 40 gives 798.75 and is cut to 798, and 1 of 2 gives 532.5, cut to
// 532. A zero total must give height 0, not a division by zero. Counts above the total are not
// held to full height; only the 64-bit limit caps them.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarForTest,
    testing::Values(BarCase{"three quarters", 30, 40, 798}, BarCase{"one quarter", 10, 40, 266},
                    BarCase{"equal to the total is full height", 40, 40, FullHeight},
                    BarCase{"zero lies on the base line", 0, 40, 0},
                    BarCase{"fraction dropped, not rounded", 1, 2, 532},
                    BarCase{"above the total rises higher", 80, 40, 2 * FullHeight},
                    BarCase{"no total", 5, 0, 0}, BarCase{"negative count", -5, 40, 0},
                    BarCase{"product beyond 64 bits", std::numeric_limits<qint64>::max() / 2,
                            std::numeric_limits<qint64>::max(), 532},
                    BarCase{"height beyond 64 bits is capped", std::numeric_limits<qint64>::max(), 1,
                            std::numeric_limits<qint64>::max()}),
    [](const testing::TestParamInfo<BarCase> &info) {
        std::string name = info.param.why;
        // Test names allow only letters, digits and underscores, so a comma followed by a space
        // becomes two underscores.
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ChartRequests, NumbersAndBarsOfThirtyAndTen)
{
    const Chart chart = ChartRequests(30, 10, 25, 10, 5);
    EXPECT_EQ(chart.numbers, (std::array<qint64, BarCount>{30, 10, 25, 10, 5, 40}));
    EXPECT_EQ(chart.bars[0], (BarPlace{642, 798}));
    EXPECT_EQ(chart.bars[1], (BarPlace{1174, 266}));
    EXPECT_EQ(chart.bars[2], (BarPlace{1440 - 665, 665}));
    // The total is measured against itself, so its bar has full height and its top is 1440 - 1065
    // = 375.
    EXPECT_EQ(chart.bars[TotalBar], (BarPlace{375, FullHeight}));
}

TEST(ChartRequests, TotalIsPermittedPlusDeniedInSixtyFourBits)
{
    const Chart chart = ChartRequests(20000, 20000, 0, 0, 0);
    EXPECT_EQ(chart.numbers[TotalBar], 40000);
    EXPECT_EQ(chart.bars[0].height, 532);

    // Widened before the shift, as shifting a 32-bit int by 32 is undefined. The low 32 bits of
    // the sum are zero, so a total narrowed to 32 bits would show 0.
    const qint64 big = qint64(3) << 32;
    EXPECT_EQ(ChartRequests(big, big, 0, 0, 0).numbers[TotalBar], 2 * big);
}

TEST(ChartRequests, TotalZeroShowsEveryNumberAndBarAtZero)
{
    // Lines counted for a protocol but neither permitted nor denied.
    const Chart chart = ChartRequests(0, 0, 7, 3, 1);
    // The protocol counts 7, 3 and 1 must show as 0 too, not just their bars.
    for (int k = 0; k < BarCount; ++k) {
        EXPECT_EQ(chart.numbers[size_t(k)], 0) << k;
        EXPECT_EQ(chart.bars[size_t(k)], (BarPlace{BaseLine, 0})) << k;
    }
}
struct NumbersCase {
    const char *why;
    std::array<int, BarCount> widths;
    // Empty when the numbers cannot fit in the row.
    std::optional<std::array<int, BarCount>> lefts;
};

class NumberLeftsTest : public testing::TestWithParam<NumbersCase> {};

TEST_P(NumberLeftsTest, KeepDesignedEdgesWhileTheyCanAndNumbersApart)
{
    const std::array<int, BarCount> designed = {18, 50, 82, 113, 145, 175};
    EXPECT_EQ(NumberLefts(designed, GetParam().widths, 3, 196), GetParam().lefts);
}

// The gap is 3 and the right limit 196. A first number 35 wide pushes the second to 18 + 35 + 3 =
// 56. A total 40 wide starts at 196 - 40 = 156, which pulls its 30-wide neighbour to 156 - 3 - 30
// = 123. Six numbers of 35 need 225 with gaps, so there is no answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberLeftsTest,
    testing::Values(
        NumbersCase{"one digit each", {7, 7, 7, 7, 7, 7}, std::array<int, BarCount>{18, 50, 82, 113, 145, 175}},
        NumbersCase{"wide total moves left", {7, 7, 7, 7, 7, 28}, std::array<int, BarCount>{18, 50, 82, 113, 145, 168}},
        NumbersCase{"wide first pushes the second right",
                    {35, 7, 7, 7, 7, 7},
                    std::array<int, BarCount>{18, 56, 82, 113, 145, 175}},
        NumbersCase{"wide total pulls its neighbours left",
                    {7, 7, 7, 7, 30, 40},
                    std::array<int, BarCount>{18, 50, 82, 113, 123, 156}},
        NumbersCase{"too wide for the row", {35, 35, 35, 35, 35, 35}, std::nullopt}),
    [](const testing::TestParamInfo<NumbersCase> &info) {
        std::string name = info.param.why;
        // Replaces spaces only, so a case description here must not contain other punctuation.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });
} // namespace
