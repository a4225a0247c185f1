// The insights' building blocks where the command-line tests cannot reach:
// the chart's bucket choice, first and last seen, and rules changed after
// counting.
#include "insightcells.h"
#include "scandetector.h"
#include "stringindex.h"
#include "timehistogram.h"
#include "topcounter.h"

#include <gtest/gtest.h>

namespace {

LogSeconds At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return JoinLogDate(LogDateParts{year, month, day, hour, minute, second});
}

} // namespace

TEST(ChooseBucketSize, GivesTheSmallestUsualSizeWithAtMost200Bars)
{
    struct Case {
        const char *name;
        LogSeconds first, last;
        qint64 expected;
    };
    const Case cases[] = {
        {"one date: one bar of a minute", At(2026, 12, 1, 3), At(2026, 12, 1, 3), 60},
        {"two and a half hours: minutes", At(2026, 12, 1), At(2026, 12, 1, 2, 29, 59), 60},
        {"ten hours: 5 minutes", At(2026, 12, 1), At(2026, 12, 1, 9, 59), 300},
        {"57 days: 12 hours", At(2026, 12, 1), At(2027, 1, 26, 14, 28), 43200},
        {"ten years: 28 days", At(2020, 1, 1), At(2029, 12, 31), 28 * 86400},
        // One corrupt date far in the past still gives a chart of at most 200 bars.
        {"a date in year 0000: 7168 days", At(0, 1, 1), At(2026, 12, 1), qint64(7168) * 86400},
    };
    for (const Case &c : cases) {
        TimeHistogram histogram;
        histogram.add(c.first, LineType::Deny);
        histogram.add(c.last, LineType::Permit);
        EXPECT_EQ(ChooseBucketSize(histogram), c.expected) << c.name;
    }
}

TEST(ChooseBucketSize, SpansOf50MinutesOrMoreGet50To200Bars)
{
    const LogSeconds start = At(2026, 12, 1, 0, 0, 7);
    for (qint64 span = 50 * 60; span < qint64(200) * 365 * 86400; span = span * 11 / 10 + 37) {
        TimeHistogram histogram;
        histogram.add(start, LineType::Permit);
        histogram.add(start + span, LineType::Deny);
        const qint64 bars = histogram.barCount(ChooseBucketSize(histogram));
        EXPECT_GE(bars, 50) << "span " << span << " s";
        EXPECT_LE(bars, 200) << "span " << span << " s";
    }
}

// A logged-only line is neither permitted nor denied: it is no part of a bar,
// nor of the span the bars cover, nor of the undated lines.
TEST(TimeHistogram, BarsOfAnyBucketSumTheMinutes)
{
    TimeHistogram histogram;
    histogram.add(At(2026, 12, 31, 23, 59, 59), LineType::Deny);
    histogram.add(At(2027, 1, 1, 0, 0, 0), LineType::Permit);
    histogram.add(At(2027, 1, 1, 0, 0, 1), LineType::Other);
    histogram.add(At(2027, 1, 1, 0, 14, 59), LineType::Deny);
    histogram.add(At(2027, 1, 1, 0, 30, 0), LineType::Other);
    histogram.add(std::nullopt, LineType::Deny);
    histogram.add(std::nullopt, LineType::Other);
    const std::vector<HistogramBar> quarterHours = histogram.bars(15 * 60);
    const std::vector<HistogramBar> expected = {{At(2026, 12, 31, 23, 45), 0, 1}, {At(2027, 1, 1), 1, 1}};
    EXPECT_EQ(quarterHours, expected);
    EXPECT_EQ(histogram.unparsedDenied(), 1);
    EXPECT_EQ(histogram.unparsedPermitted(), 0);
}

TEST(TopCounter, FirstAndLastSeenAreTheEarliestAndLatestDates)
{
    TopCounter counter;
    counter.add("192.0.2.1", LineType::Deny, At(2026, 12, 2));
    counter.add("192.0.2.1", LineType::Permit, At(2026, 11, 30));
    counter.add("192.0.2.1", LineType::Deny, std::nullopt);
    counter.add("192.0.2.1", LineType::Deny, At(2026, 12, 1));
    counter.add("192.0.2.2", LineType::Permit, std::nullopt);
    counter.add("192.0.2.2", LineType::Other, std::nullopt); // logged only: neither
    const std::vector<TopEntry> top = counter.top(0);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0], (TopEntry{"192.0.2.1", 4, 3, 1, At(2026, 11, 30), At(2026, 12, 2)}));
    EXPECT_EQ(top[1], (TopEntry{"192.0.2.2", 2, 0, 1, std::nullopt, std::nullopt}));
    EXPECT_EQ(counter.total(), 6);
}

TEST(StringIndex, KeepsEveryTextApartWhileGrowing)
{
    StringIndex index;
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(index.intern("198.51.100." + std::to_string(i)), quint32(i));
    for (int i = 4999; i >= 0; --i)
        ASSERT_EQ(index.intern("198.51.100." + std::to_string(i)), quint32(i));
    EXPECT_EQ(index.intern(""), 5000u);
    EXPECT_EQ(index.size(), 5001u);
    EXPECT_EQ(index.text(17), "198.51.100.17");
}

TEST(ScanDetector, RulesCanChangeAfterCounting)
{
    ScanDetector detector;
    const LogSeconds start = At(2026, 12, 1);
    // 203.0.113.7: 6 ports, one a minute; ports written other than as plain numbers count too.
    const char *ports[] = {"1", "2", "03", "http", "65536", "2"};
    for (int i = 0; i < 6; ++i)
        detector.add("203.0.113.7", "TCP", ports[i], true, start + i * 60);
    detector.add("203.0.113.7", "UDP", "2", true, start + 6 * 60);

    const ScanFinding all{"203.0.113.7", 6, 7, start, start + 6 * 60};
    EXPECT_EQ(detector.findings(ScanRule{6, 6}), std::vector<ScanFinding>{all});
    EXPECT_EQ(detector.findings(ScanRule{7, 60}), std::vector<ScanFinding>{});
    // Within 2 minutes at most 3 hits, all on distinct ports.
    const ScanFinding three{"203.0.113.7", 3, 7, start, start + 6 * 60};
    EXPECT_EQ(detector.findings(ScanRule{3, 2}), std::vector<ScanFinding>{three});
    EXPECT_EQ(detector.findings(ScanRule{4, 2}), std::vector<ScanFinding>{});
    // The same rule twice gives the same answer: nothing is left over from a run.
    EXPECT_EQ(detector.findings(ScanRule{6, 6}), std::vector<ScanFinding>{all});
}

// Only the first protocols seen get port numbers of their own; the others'
// ports are told apart by their text. Merging detectors that numbered other
// protocols (one in the other's order, past the limit of each) counts the
// same distinct ports as one detector that saw all the lines.
TEST(ScanDetector, MergingDetectorsWithManyProtocolsCountsTheSamePorts)
{
    constexpr int Protocols = 70; // more than get numbers
    const LogSeconds start = At(2026, 12, 1);
    const auto protocol = [](int i) { return "P" + std::to_string(i); };
    const auto fillFirst = [&](ScanDetector &detector) {
        for (int i = 0; i < Protocols; ++i)
            detector.add("203.0.113.7", protocol(i), "80", true, start + i);
        detector.add("203.0.113.7", "P0", "81", true, start + Protocols);
    };
    const auto fillSecond = [&](ScanDetector &detector) {
        for (int i = Protocols - 1; i >= 0; --i) {
            for (const char *port : {"80", "081", "http"})
                detector.add("203.0.113.7", protocol(i), port, true, start + 100 + i);
        }
    };
    ScanDetector whole;
    fillFirst(whole);
    fillSecond(whole);
    ScanDetector first;
    ScanDetector second;
    fillFirst(first);
    fillSecond(second);
    first.merge(std::move(second));

    // Each protocol with 80, 081 and http, and P0 with 81 too.
    const ScanFinding all{"203.0.113.7", 3 * Protocols + 1, 4 * Protocols + 1, start, start + 100 + Protocols - 1};
    EXPECT_EQ(whole.findings(ScanRule{1, 60}), std::vector<ScanFinding>{all});
    for (const ScanRule rule : {ScanRule{1, 60}, ScanRule{1, 0}, ScanRule{50, 1}, ScanRule{3 * Protocols + 2, 60}})
        EXPECT_EQ(first.findings(rule), whole.findings(rule)) << rule.minPorts << " ports in " << rule.windowMinutes;
}

// The reader remembers the last day that read and reads only the time of the
// cells of that day: in any sequence, each cell still reads as ParseLogDate
// reads it.
TEST(LogDateReader, ReadsEveryCellAsParseLogDateDoes)
{
    const char *cells[] = {
        "14/Dec/2026 05:15:56", "14/Dec/2026 05:15:57", "14/Dec/2026 24:00:00", "14/Dec/2026 23:60:00",
        "14/Dec/2026 23:59:60", "14/Dec/2026 2:15:56 ",  "14/Dec/2026 05-15-56", "14/Dec/2026 05:15:5x",
        " 14/Dec/2026 05:15:58 ", "14/dec/2026 05:15:59", "14/Dec/2026 00:00:00", "15/Dec/2026 00:00:00",
        "14/Dec/2026 23:59:59", "31/Dec/2026 23:59:59", "01/Jan/2027 00:00:00", "29/Feb/2027 00:00:00",
        "29/Feb/2028 12:00:00", "29/Feb/2028 12:00:01", "", "14/Dec/2026",
    };
    LogDateReader reader;
    for (const char *cell : cells)
        EXPECT_EQ(reader.read(cell), ParseLogDate(cell)) << '"' << cell << '"';
    EXPECT_TRUE(ParseLogDate("29/Feb/2028 12:00:01").has_value());
    EXPECT_FALSE(ParseLogDate("14/Dec/2026 24:00:00").has_value());
}
