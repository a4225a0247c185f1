// Counting a log on several threads, block by block, gives what counting it
// line by line gives: the same tops, histogram and scans, the same failure.
#include "insightload.h"
#include "logtable.h"
#include "summary.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A line without a port is written as an ICMP line is, without the colons.
QByteArray Line(char type, const char *date, const QByteArray &protocol, const char *from, const char *port,
                const char *owner = "C:\\app.exe")
{
    const QByteArray addresses = *port ? QByteArray(from) + ":1027->198.51.100.2:" + port
                                       : QByteArray(from) + "->198.51.100.2";
    // The words Blocked:In are the same for every type, so the digit at the start and the rule's
    // name, such as r3, are what tell the types apart.
    return QByteArray(1, type) + ",[" + date + "] Rule 'r" + type + "' Blocked:In " + protocol + " " + addresses
           + ", Owner: " + owner;
}

// Lines whose cells and colour depend on the lines before them: type "3" keeps
// the deny flag of the line before, "GRE" keeps the protocol width (after
// "ICMP Echo" it takes in part of the source). A block that starts among them
// is parsed from a guessed state and has to be counted again.
std::vector<QByteArray> CarriedState()
{
    // The order is part of the fixture: a GRE line inherits its width from the lines above it, and
    // Cases picks lines by index, 0 to 3 and 5. The dates also step back from 2027 to 2026, so the
    // log is not in time order.
    return {
        Line('1', "14/Dec/2026 05:15:56", "ICMP Echo", "192.0.2.1", ""),
        Line('3', "14/Dec/2026 05:15:57", "GRE", "192.0.2.1", "22"),
        Line('3', "14/Dec/2026 05:16:57", "GRE", "192.0.2.2", "23"),
        Line('2', "14/Dec/2026 05:17:02", "TCP", "192.0.2.1", "443"),
        Line('4', "14/Dec/2026 05:17:02", "GRE", "192.0.2.1", "444"),
        Line('1', "31/Dec/2026 23:59:59", "UDP", "192.0.2.1", "53"),
        Line('3', "01/Jan/2027 00:00:00", "UDP", "192.0.2.1", "54"),
        Line('1', "01/Jan/2027 00:00:30", "TCP", "192.0.2.1", "53"),
        Line('1', "14/Dec/2026 05:17:03", "TCP", "192.0.2.1", "080"),
        Line('2', "14/Dec/2026 05:17:04", "ICMP Echo", "192.0.2.3", ""),
        Line('5', "14/Dec/2026 05:17:04", "GRE", "192.0.2.3", "9"),
        Line('1', "14/Dec/2026 05:17:05", "TCP", "192.0.2.1", "http"),
    };
}

// A source that tries many ports, on two protocols and with repeats, among others.
std::vector<QByteArray> Scan()
{
    std::vector<QByteArray> lines;
    const char *ports[] = {"21", "22", "23", "25", "53", "80", "110", "143", "443", "445", "22", "3389"};
    int second = 0;
    for (const char *port : ports) {
        // Both numbers keep two digits: minutes run from 10 to 16 and seconds stay within 10 to
        // 59. The first dates are 05:10:10, 05:10:47, 05:11:34 and 05:11:21, so time can step back
        // a little.
        const QByteArray date = "14/Dec/2026 05:" + QByteArray::number(10 + second / 60) + ":"
                                + QByteArray::number(10 + second % 50);
        // As 37 leaves 1 when divided by 3, every third port goes over UDP: 21, 25, 110 and 445.
        // Port 22 is TCP both times, so its repeat adds no new port.
        lines.push_back(Line('1', date.constData(), second % 3 ? "TCP" : "UDP", "203.0.113.9", port));
        // A second source asks for the same ports at the same times but with type 2. A detector
        // that ignored the type would find two scans.
        lines.push_back(Line('2', date.constData(), "TCP", "192.0.2.10", port));
        second += 37;
    }
    // The loop's last lines are at 05:16:17, so this one comes more than an hour later and falls
    // outside a window of 60 minutes.
    lines.push_back(Line('1', "14/Dec/2026 07:30:00", "TCP", "203.0.113.9", "8080"));
    return lines;
}

struct LogCase {
    const char *name;
    QByteArray log;
};

// googletest finds this function through the argument's type, so it has to stay in LogCase's
// namespace. Without it a failure would print the struct's raw bytes.
void PrintTo(const LogCase &c, std::ostream *out)
{
    *out << c.name;
}

// The order matters to InsightCountParallelFixtures, which takes bad_line_midway by its index, 7,
// and the netfilter log as the last case. Add a new case between these two.
std::vector<LogCase> Cases()
{
    const std::vector<QByteArray> carried = CarriedState();
    const QByteArray badLine = "1,[14/Dec/2026 05:15:56] no rule";
    // Some cases hang on exact bytes. The two spellings of caf\xE9 are one letter in Latin-1 and
    // in UTF-8. In width_makes_a_line_fail the nine characters of ICMP Echo, kept for the GRE
    // line, cover "GRE a:1->" and so take in the arrow between the addresses.
    return {
        {"carried_state_crlf", JoinedLines(carried, "\r\n")},
        {"carried_state_lf", JoinedLines(carried, "\n")},
        {"carried_state_cr_and_no_final_terminator", JoinedLines(carried, "\r").chopped(1)},
        {"byte_order_mark", "\xEF\xBB\xBF" + JoinedLines(carried, "\r\n")},
        {"scan", JoinedLines(Scan(), "\r\n")},
        {"dates_that_do_not_read",
         JoinedLines({Line('1', "32/Dec/2026 05:15:56", "TCP", "192.0.2.1", "1"),
                      Line('2', "14/Foo/2026 05:15:56", "TCP", "192.0.2.1", "2"),
                      Line('1', "14/dec/2026 05:15:56", "TCP", "192.0.2.1", "3"),
                      Line('1', "14/Dec/2026 24:00:00", "TCP", "192.0.2.1", "4"),
                      Line('1', "14/Dec/2026 23:59:59", "TCP", "192.0.2.1", "5")},
                     "\n")},
        {"latin1_and_utf8_cells",
         JoinedLines({Line('1', "14/Dec/2026 05:15:56", "TCP", "192.0.2.1", "1", "C:\\caf\xE9.exe"),
                      Line('1', "14/Dec/2026 05:15:57", "TCP", "192.0.2.1", "1", "C:\\caf\xC3\xA9.exe"),
                      Line('3', "14/Dec/2026 05:15:58", "GR\xC9", "192.0.2.1", "2")},
                     "\r\n")},
        {"bad_line_midway",
         JoinedLines({carried[0], carried[1], carried[2], carried[3], badLine, carried[5]}, "\r\n")},
        {"bad_first_line", JoinedLines({badLine, carried[3]}, "\r\n")},
        {"width_makes_a_line_fail",
         JoinedLines({carried[0], carried[1], "1,[14/Dec/2026 05:15:56] Rule 'r' Blocked:In GRE a:1->b:2, Owner: o",
                      carried[3]},
                     "\n")},
        {"netfilter",
         "Dec 14 08:01:02 gw kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.45 DST=192.0.2.10 PROTO=TCP SPT=44321 "
         "DPT=22\n"
         "Dec 14 08:01:07 gw kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.45 DST=192.0.2.10 PROTO=TCP SPT=44322 "
         "DPT=23\n"
         "Dec 14 08:01:09 gw kernel: [UFW ALLOW] IN= OUT=eth0 SRC=192.0.2.10 DST=198.51.100.53 PROTO=UDP SPT=41872 "
         "DPT=53\n"},
    };
}

// What a count gives, in a form that compares.
struct Counted {
    bool ok = false;
    LoadError::Kind error = LoadError::Kind::None;
    qint64 failedLine = 0;
    qint64 lineCount = 0;
    QString message;
    // One list for each pair of column and line choice, in the order of CountAll's loops: seven
    // columns by three choices give 21.
    std::vector<std::vector<TopEntry>> tops;
    std::vector<HistogramBar> bars;
    qint64 unparsedPermitted = 0, unparsedDenied = 0;
    std::vector<std::vector<ScanFinding>> scans;
};

using Counter = std::function<LoadResult(const QString &path, InsightCount &count)>;

constexpr int TopColumns[] = {ColType, ColDate, ColRule, ColProtocol, ColFrom, ColPortTo, ColOwner};
// A number of ports and a window in minutes. The scan fixture reaches eleven ports within an hour,
// so {12, 60} asks for one more than it has.
constexpr ScanRule Rules[] = {{1, 0}, {2, 1}, {3, 60}, {10, 5}, {12, 60}};

// Reads the file 23 times through the given counter: 21 tops, one histogram and one set of scans,
// each into a fresh object. Run with two counters on one file, it gives two values that ExpectSame
// compares.
Counted CountAll(const QString &path, const Counter &count)
{
    Counted counted;
    // Each pass for a top overwrites the outcome of the one before, so that of the last stays. The
    // histogram and scan passes do not store theirs.
    const auto keepResult = [&](const LoadResult &result) {
        counted.ok = result.ok();
        counted.error = result.error.kind;
        counted.failedLine = result.error.lineNumber;
        counted.lineCount = result.lineCount;
        counted.message = result.error.describe();
    };
    for (int column : TopColumns) {
        for (TopCount::Lines lines : {TopCount::Lines::All, TopCount::Lines::Denied, TopCount::Lines::Permitted}) {
            TopCount top(column, lines);
            keepResult(count(path, top));
            // Here 0 does not ask for an empty list: other tests get their entries from top(0) as
            // well.
            counted.tops.push_back(top.counter().top(0));
        }
    }
    HistogramCount histogram;
    count(path, histogram);
    counted.bars = histogram.histogram().bars(BucketSize::Minute);
    counted.unparsedPermitted = histogram.histogram().unparsedPermitted();
    counted.unparsedDenied = histogram.histogram().unparsedDenied();
    // One pass serves the five rules, because findings applies a rule after the counting is done.
    ScanCount scans;
    count(path, scans);
    for (const ScanRule &rule : Rules)
        counted.scans.push_back(scans.detector().findings(rule));
    return counted;
}

// Uses EXPECT throughout, so one run shows each field that differs; the text in where tells the
// thread count and block size.
void ExpectSame(const Counted &expected, const Counted &got, const std::string &where)
{
    EXPECT_EQ(got.ok, expected.ok) << where;
    EXPECT_EQ(got.error, expected.error) << where;
    EXPECT_EQ(got.failedLine, expected.failedLine) << where;
    EXPECT_EQ(got.lineCount, expected.lineCount) << where;
    EXPECT_EQ(got.message, expected.message) << where;
    EXPECT_EQ(got.tops, expected.tops) << where;
    EXPECT_EQ(got.bars, expected.bars) << where;
    EXPECT_EQ(got.unparsedPermitted, expected.unparsedPermitted) << where;
    EXPECT_EQ(got.unparsedDenied, expected.unparsedDenied) << where;
    EXPECT_EQ(got.scans, expected.scans) << where;
}

class InsightCountParallel : public testing::TestWithParam<LogCase> {};

// Block sizes of one byte and of about one line put block edges at every
// change of the carried state; the counts never change.
TEST_P(InsightCountParallel, CountingInBlocksEqualsCountingLineByLine)
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), GetParam().log);
    // Counting in order never starts in the middle of the log and so has no state to guess, which
    // makes it the measure for the runs below.
    const Counted expected =
        CountAll(path, [](const QString &file, InsightCount &count) { return CountLogLinesInOrder(file, count); });
    // Two empty counts would agree whatever the code did. A log with a bad first line may count
    // nothing, so a failure is accepted instead.
    ASSERT_TRUE(expected.lineCount > 0 || !expected.ok) << "the fixture counts nothing";
    for (int threads : {1, 2, 3}) {
        // The casts give the braced list one element type, which a range loop needs. Three thread
        // counts by five sizes make 15 runs of 23 passes for each log, so large fixtures would
        // cost much time.
        for (size_t blockBytes : {size_t(1), size_t(60), size_t(95), size_t(200), size_t(0)}) {
            ParallelLoadOptions options;
            options.threads = threads;
            options.blockBytes = blockBytes;
            const Counted got = CountAll(path, [&](const QString &file, InsightCount &count) {
                return CountLogLines(file, count, options);
            });
            ExpectSame(expected, got, std::to_string(threads) + " threads, block " + std::to_string(blockBytes));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Logs, InsightCountParallel, testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The Summary splits the rows as the list shows them into consecutive parts,
// one per thread: in the file's order, in a sorted order and after a filter,
// its numbers equal those counted on one thread.
TEST(SummaryParallel, EqualsTheCountOnOneThread)
{
    TestFiles files;
    // Twelve carried lines and 25 of the scan give 37 rows, which 2, 3 or 7 threads cannot share
    // equally.
    std::vector<QByteArray> lines = CarriedState();
    for (const QByteArray &line : Scan())
        lines.push_back(line);
    LogTable table;
    ASSERT_TRUE(LoadLogInto(table, files.write(QStringLiteral("fw.log"), JoinedLines(lines, "\r\n"))).ok());
    const std::atomic<bool> cancelled{false};
    const auto summarize = [&](int threads) {
        // Takes the ids in the order now shown, without the hidden rows, so a call after a sort or
        // filter summarizes a different input.
        std::vector<RowId> ids(size_t(table.rowCount()));
        for (size_t p = 0; p < ids.size(); ++p)
            ids[p] = table.idAt(qsizetype(p));
        return SummarizeRows(table, ids, ScanRule{3, 5}, cancelled, threads);
    };
    // The steps build on each other, as the table is not reset: the filter works on rows already
    // sorted by port. It tests the id, not the position, and hides ids 1, 4, 7 and so on, which
    // leaves 25 of the 37 rows.
    const std::function<void()> orders[] = {
        [] {},
        [&] { table.stableSort([&](RowId a, RowId b) { return table.cellBytes(a, ColPortTo) < table.cellBytes(b, ColPortTo); }); },
        [&] { table.hideFailing([&](RowId id) { return id % 3 != 1; }); },
    };
    for (size_t order = 0; order < std::size(orders); ++order) {
        orders[order]();
        // Counted anew after each step, because the filter takes rows away and the earlier numbers
        // no longer hold.
        const std::optional<Summary> expected = summarize(1);
        ASSERT_TRUE(expected);
        ASSERT_FALSE(expected->findings.empty()) << "the fixture finds no scan";
        for (int threads : {2, 3, 7}) {
            const std::optional<Summary> got = summarize(threads);
            ASSERT_TRUE(got);
            const std::string where = "order " + std::to_string(order) + ", " + std::to_string(threads) + " threads";
            for (size_t top = 0; top < TopTableCount; ++top)
                EXPECT_EQ(got->tops[top].top(0), expected->tops[top].top(0)) << where << ", table " << top;
            EXPECT_EQ(got->histogram.bars(BucketSize::Minute), expected->histogram.bars(BucketSize::Minute)) << where;
            EXPECT_EQ(got->histogram.unparsedDenied(), expected->histogram.unparsedDenied()) << where;
            EXPECT_EQ(got->findings, expected->findings) << where;
            // Asks with a rule other than the one given to SummarizeRows, so the collected data
            // must agree and not just the findings already worked out.
            EXPECT_EQ(got->scans.findings({1, 0}), expected->scans.findings({1, 0})) << where;
            EXPECT_EQ(got->lines, expected->lines) << where;
            EXPECT_EQ(got->denied, expected->denied) << where;
            EXPECT_EQ(got->permitted, expected->permitted) << where;
        }
    }
}

// The summary counts a kernel log's logged-only rows as neither permitted
// nor denied, as the list shows them, in every table and in the chart.
TEST(SummaryOfKernelLog, LoggedOnlyRowsAreNeitherPermittedNorDenied)
{
    TestFiles files;
    QByteArray log;
    // The four lines share time, source and destination, so they fall into one source entry and
    // one bar, and the prefix alone tells them apart.
    for (const char *prefix : {"[UFW AUDIT]", "[UFW BLOCK]", "[UFW AUDIT]", "[UFW ALLOW]"})
        log += "2026-12-14T08:01:02+01:00 gw kernel: " + QByteArray(prefix)
               + " IN=eth0 OUT= SRC=203.0.113.45 DST=192.0.2.10 LEN=60 PROTO=TCP SPT=44321 DPT=22\n";
    LogTable table;
    ASSERT_TRUE(LoadLogInto(table, files.write(QStringLiteral("kern.log"), log)).ok());
    // Ids count from 0 in the order of loading, so these are the four lines just written.
    std::vector<RowId> ids{0, 1, 2, 3};
    const std::atomic<bool> cancelled = false;
    const std::optional<Summary> summary = SummarizeRows(table, ids, ScanRule{3, 5}, cancelled, 1);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->lines, 4);
    EXPECT_EQ(summary->denied, 1);
    EXPECT_EQ(summary->permitted, 1);
    const std::vector<TopEntry> sources = summary->top(TopTable::Sources).top(0);
    ASSERT_EQ(sources.size(), 1u);
    // The two audit lines are in the count but in neither verdict. Taking permitted as count minus
    // denied would give 3 here.
    EXPECT_EQ(sources[0].count, 4);
    EXPECT_EQ(sources[0].denied, 1);
    EXPECT_EQ(sources[0].permitted, 1);
    const std::vector<HistogramBar> bars = summary->histogram.bars(BucketSize::Hour);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].permitted, 1);
    EXPECT_EQ(bars[0].denied, 1);
}

// The fixtures reach what they are meant to: the carried state changes the
// cells that are counted, the scan is found, a bad line stops the count.
TEST(InsightCountParallelFixtures, ShowTheCasesTheyAreMadeFor)
{
    TestFiles files;
    const QString carried = files.write(QStringLiteral("carried.log"), JoinedLines(CarriedState(), "\r\n"));
    TopCount protocols(ColProtocol, TopCount::Lines::All);
    const LoadResult carriedResult = CountLogLinesInOrder(carried, protocols);
    ASSERT_TRUE(carriedResult.ok()) << qPrintable(carriedResult.error.describe());
    const std::vector<TopEntry> top = protocols.counter().top(0);
    const bool gotWideGre = std::any_of(top.begin(), top.end(), [](const TopEntry &e) { return e.value == "GRE 192.0"; });
    EXPECT_TRUE(gotWideGre) << "no GRE line is cut with the width of ICMP Echo";

    const QString scan = files.write(QStringLiteral("scan.log"), JoinedLines(Scan(), "\r\n"));
    ScanCount scans;
    ASSERT_TRUE(CountLogLinesInOrder(scan, scans).ok());
    const std::vector<ScanFinding> found = scans.detector().findings({10, 60});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].source, "203.0.113.9");
    EXPECT_EQ(found[0].distinctPorts, 11); // twelve lines, TCP/22 twice; 8080 comes too late

    const QString bad = files.write(QStringLiteral("bad.log"), Cases()[7].log);
    TopCount sources(ColFrom, TopCount::Lines::All);
    const LoadResult result = CountLogLinesInOrder(bad, sources);
    EXPECT_EQ(result.error.kind, LoadError::Kind::BadLine);
    EXPECT_EQ(result.error.lineNumber, 5);
    // The four lines before the bad one stay counted, so a caller who must not show partial
    // numbers has to look at the result first.
    EXPECT_EQ(sources.counter().total(), 4);

    const QString netfilter = files.write(QStringLiteral("ufw.log"), Cases().back().log);
    TopCount destinations(ColTo, TopCount::Lines::All);
    ASSERT_TRUE(CountLogLinesInOrder(netfilter, destinations).ok());
    // The total counts lines and not distinct destinations, of which the log has two.
    EXPECT_EQ(destinations.counter().total(), 3);
}

} // namespace
