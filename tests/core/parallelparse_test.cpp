/*
 * Holds the parallel log parse to the result of the sequential load: ReadLog gives the reference,
 * and ParseLinesInParallel and LoadLogParallel must reproduce its rows, line count, counters and
 * failure for various thread counts and block sizes. Each run is brought into an Outcome, through
 * RecordingSink for the two loaders and through the block callback for the direct parse, and
 * expectSame compares them. The logs come from Cases and are built so that a line's meaning
 * depends on lines before it, which is what cutting into blocks puts at risk. Separate tests cover
 * the length limit, the end of the complete lines and a receiver that stops early.
 */
#include "logloader.h"
#include "lineends.h"
#include "parallelload.h"
#include "parallelparse.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// GoogleTest finds this by the namespace of StoredRow, so it has to stand outside the unnamed
// namespace below. Without it a failed comparison of rows would print their raw bytes.
void PrintTo(const StoredRow &row, std::ostream *out)
{
    *out << "{offset " << row.offset() << ", length " << row.length << ", flags " << row.flags << "}";
}

namespace {

// Builds a line up to the direction and leaves the rest to the caller, so a test can spoil exactly
// the part whose reading depends on the carried width. No terminator is added; the callers choose
// it.
QByteArray withRest(char type, const QByteArray &rest)
{
    // The byte array has to come first: a char plus a string literal would be pointer arithmetic,
    // not text.
    return QByteArray(1, type) + ",[14/Dec/2026 05:15:56] Rule 'r' Blocked:In " + rest;
}

// A complete line that parses. The type and the protocol word are the two parts that matter for
// the state handed from line to line.
QByteArray line(char type, const QByteArray &protocol = "UDP")
{
    return withRest(type, protocol + " 192.0.2.1:1027->198.51.100.2:53, Owner: C:\\app.exe");
}

// Parses under width 4 and fails under width 9 (and the other way round): a
// block that starts with it parses from a guessed width and must be cut again.
const QByteArray FailsAfterIcmp = withRest('1', "GRE a:1->b:2, Owner: o");
// The reverse of the line above: under a guessed width of 4 it would report a failure that the
// sequential load does not have.
const QByteArray ParsesOnlyAfterIcmp = withRest('1', ">:>:, ab:->,b: a");

// Parses a single line from a chosen start state and keeps only whether it failed.
ParseFailure parseWithWidth(const QByteArray &text, int width)
{
    // A fresh state for each call, so nothing carries over between checks and the width is the
    // only thing that differs.
    LineParseState state{false, width};
    ParsedLine parsed;
    return ParseLogLine(std::string_view(text.constData(), size_t(text.size())), LineEncoding::Ascii, state, parsed);
}

// What a whole load gives: every row and how it ended.
struct Outcome {
    RowBlock rows;
    qint64 lineCount = 0;
    RequestCounters counters;
    ParseFailure failure = ParseFailure::None;
    // Lines are counted from 1, so 0 stands for no failed line.
    qint64 failedLine = 0;
};

// Every field is checked even after a mismatch, since a wrong line count beside correct rows tells
// more than either alone. The text in where names the threads and the block size.
void expectSame(const Outcome &expected, const Outcome &got, const std::string &where)
{
    EXPECT_EQ(got.rows, expected.rows) << where;
    EXPECT_EQ(got.lineCount, expected.lineCount) << where;
    EXPECT_EQ(got.counters, expected.counters) << where;
    EXPECT_EQ(got.failure, expected.failure) << where;
    EXPECT_EQ(got.failedLine, expected.failedLine) << where;
}

// Rows from both kinds of hand-over, at their offsets in the file.
class RecordingSink : public ParallelLoadSink {
public:
    RowBlock rows;

    bool wantsRows() const override { return true; }
    bool addBlock(ParsedBlock &&block) override
    {
        // Blocks must arrive in the order of the file and without gaps. firstLine counts from 0,
        // so after blocks of 3 and 4 lines the next one has to begin at 7.
        EXPECT_EQ(block.firstLine, qint64(rows.size()));
        // One row for each line; otherwise the row index could not serve as the line number in the
        // check above.
        EXPECT_EQ(block.lineCount, qint64(block.rows.size()));
        rows.insert(rows.end(), block.rows.begin(), block.rows.end());
        return true;
    }
    // Sets the base for the line offsets that follow, so it has to come before the lines it
    // applies to.
    void readingFrom(qint64 fileOffset) override { readFrom_ = fileOffset; }
    void addLine(std::string_view line, qint64 lineOffset, LineEncoding encoding, int protocolWidthBefore,
                 const ParsedLine &parsed) override
    {
        // lineOffset counts from the last readingFrom: with a base of 500, a line at 20 is stored
        // at 520. Packing it the way the log table does makes it comparable with the rows that
        // come in blocks.
        rows.push_back(
            LogTable::packRow(readFrom_ + lineOffset, qsizetype(line.size()), encoding, protocolWidthBefore, parsed.isDeny));
    }

private:
    qint64 readFrom_ = 0;
};

// Brings a loader's result into the common form. Only a bad line is an expected way to fail here.
Outcome outcomeOf(const LoadResult &result, RowBlock rows)
{
    Outcome outcome;
    outcome.rows = std::move(rows);
    outcome.lineCount = result.lineCount;
    outcome.counters = result.counters;
    if (result.error.kind == LoadError::Kind::BadLine) {
        outcome.failure = result.error.failure;
        outcome.failedLine = result.error.lineNumber;
    }
    // Any other error, such as a file that cannot be read, would leave failure at None and look
    // like a good load, so it is reported here with its description.
    EXPECT_TRUE(result.ok() || result.error.kind == LoadError::Kind::BadLine) << qPrintable(result.error.describe());
    return outcome;
}

// The reference: the loader that reads and parses one line after the other.
Outcome readOneByOne(const QString &path)
{
    RecordingSink sink;
    QByteArray text;
    const LoadResult result = ReadLog(path, text, true, sink);
    return outcomeOf(result, sink.rows);
}

Outcome parseInParallel(const QByteArray &log, int threads, size_t blockBytes)
{
    std::string_view text(log.constData(), size_t(log.size()));
    // The byte order mark is not part of the first line, so the parse starts after it. Its size is
    // passed on as the file offset, which keeps the rows at their places in the file: the first
    // one at 3, not 0.
    const size_t first = text.starts_with(Utf8ByteOrderMark) ? Utf8ByteOrderMark.size() : 0;
    ParallelParseOptions options;
    options.threads = threads;
    options.blockBytes = blockBytes;
    options.collectRows = true;
    Outcome outcome;
    const ParallelParseResult result =
        ParseLinesInParallel(text.substr(first), qint64(first), {}, options, [&](ParsedBlock &&block) {
            EXPECT_EQ(block.firstLine, qint64(outcome.rows.size()));
            outcome.rows.insert(outcome.rows.end(), block.rows.begin(), block.rows.end());
            return true;
        });
    outcome.lineCount = result.lineCount;
    outcome.counters = result.counters;
    outcome.failure = result.failure;
    // lineCount covers the lines before the failing one. With two good lines and a bad third it is
    // 2, and the failed line is 3.
    outcome.failedLine = result.failure == ParseFailure::None ? 0 : result.lineCount + 1;
    return outcome;
}

// Goes through a file and the sink, so it also covers the hand-over from blocks to single lines,
// which parseInParallel does not reach.
Outcome loadInParallel(const QString &path, int threads, size_t blockBytes)
{
    RecordingSink sink;
    QByteArray buffer;
    ParallelLoadOptions options;
    options.threads = threads;
    options.blockBytes = blockBytes;
    options.read.keepText = true;
    const LoadResult result = LoadLogParallel(path, sink, buffer, options);
    return outcomeOf(result, sink.rows);
}

struct LogCase {
    const char *name;
    QByteArray log;
};

// Logs built to break a parse that guesses each block's start state: the state
// changes at every line, lines of type "3" carry the deny flag on, lines with
// an unknown protocol word carry the width on, CR LF split at every place.
std::vector<LogCase> Cases()
{
    // The two "GRE" lines after "ICMP Echo" take over its width, and those of type "3" its deny
    // flag as well. A block that begins at one of them can only be right if the state of the lines
    // before it reaches it.
    const std::vector<QByteArray> carried = {
        line('1', "ICMP Echo"), line('3', "GRE"), line('3', "GRE"), line('2', "TCP"), line('4', "ESP"),
        line('1', "GRE"),       line('3', "UDP"), line('2', "ICMP Echo"), line('5', "AH"), line('1'),
    };
    // With blocks of 4096 bytes the added 204800 bytes span 50 blocks, so many blocks in a row
    // hold no start of a line.
    const QByteArray huge = line('2', "GRE") + QByteArray(200 * 1024, 'x');
    // In "width_makes_a_line_fail" the width of "ICMP Echo" passes over the "GRE" line to the
    // third line, which then fails although it parses under width 4. The logs with a bad line also
    // check that no row after it is handed over.
    return {
        {"state_changes_at_every_line_crlf", JoinedLines(carried, "\r\n")},
        {"state_changes_at_every_line_lf", JoinedLines(carried, "\n")},
        {"state_changes_at_every_line_cr", JoinedLines(carried, "\r")},
        {"mixed_terminators_and_no_final_one", line('1', "ICMP Echo") + "\r" + line('3', "GRE") + "\n"
                                                   + line('4', "GRE") + "\r\n" + line('6', "GRE")},
        {"final_cr", line('1', "ICMP Echo") + "\r\n" + line('3', "GRE") + "\r"},
        {"byte_order_mark", "\xEF\xBB\xBF" + JoinedLines(carried, "\r\n")},
        {"one_huge_line", line('1', "ICMP Echo") + "\r\n" + huge + "\r\n" + line('3', "GRE") + "\r\n"},
        {"bad_line_then_more",
         JoinedLines({line('1'), line('2'), "1,[14/Dec/2026 05:15:56] no rule", line('1')}, "\r\n")},
        {"empty_line_inside", line('1') + "\r\n\r\n" + line('2') + "\r\n"},
        {"bad_first_line", "short\r\n" + line('1') + "\r\n"},
        {"width_makes_a_line_fail",
         JoinedLines({line('1', "ICMP Echo"), line('1', "GRE"), FailsAfterIcmp, line('2')}, "\n")},
        {"width_makes_a_line_parse", JoinedLines({line('1', "ICMP Echo"), line('1', "GRE"), ParsesOnlyAfterIcmp,
                                                  line('3', "GRE"), line('2')}, "\n")},
        {"latin1_and_utf8_lines", JoinedLines({line('1', "ICMP Echo"), line('3', "GR\xC9"), line('2', "\xC3\x89SP"),
                                               line('3', "GRE")}, "\r\n")},
        {"no_line_sets_the_width", JoinedLines({line('3', "GRE"), line('4', "GRE"), line('5', "GRE")}, "\r\n")},
    };
}

class ParallelParse : public testing::TestWithParam<LogCase> {};

// Guards the test data: if both widths gave the same answer, the two width logs would still pass
// but would no longer test a wrong guess.
TEST(ParallelParseFixtures, WidthDecidesWhetherTheLinesParse)
{
    EXPECT_EQ(parseWithWidth(FailsAfterIcmp, 4), ParseFailure::None);
    EXPECT_NE(parseWithWidth(FailsAfterIcmp, 9), ParseFailure::None);
    EXPECT_NE(parseWithWidth(ParsesOnlyAfterIcmp, 4), ParseFailure::None);
    EXPECT_EQ(parseWithWidth(ParsesOnlyAfterIcmp, 9), ParseFailure::None);
}

// Every block size up to the log's size puts a block edge at every byte: after
// a CR, between CR and LF, inside a line; the result never changes.
TEST_P(ParallelParse, EqualsTheSequentialLoadForEveryBlockSize)
{
    TestFiles files;
    const QByteArray &log = GetParam().log;
    const Outcome expected = readOneByOne(files.write(QStringLiteral("fw.log"), log));
    // Two empty results would be equal and prove nothing. A log whose first line is bad has no
    // rows either, but it has a failure and may go on.
    ASSERT_FALSE(expected.rows.empty() && expected.failure == ParseFailure::None);
    // The cap keeps the log with the huge line from being parsed once for nearly every one of its
    // bytes.
    const size_t small = std::min<size_t>(size_t(log.size()), 3000);
    // Sizes from 1 to 400 are all tried, then every 37th: 437, 474 and so on.
    for (size_t blockBytes = 1; blockBytes <= small; blockBytes += blockBytes < 400 ? 1 : 37)
        expectSame(expected, parseInParallel(log, 2, blockBytes), "2 threads, block " + std::to_string(blockBytes));
    for (int threads : {1, 3}) {
        // The last size is at least as long as the text, so it covers the case without any block
        // edge inside.
        for (size_t blockBytes : {size_t(1), size_t(97), size_t(4096), size_t(log.size())})
            expectSame(expected, parseInParallel(log, threads, blockBytes),
                       std::to_string(threads) + " threads, block " + std::to_string(blockBytes));
    }
}

// The same through the file: the mapped part in blocks, the bytes after its
// last complete line read one by one with the state the blocks ended in.
TEST_P(ParallelParse, LoadingTheMappedFileEqualsTheSequentialLoad)
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), GetParam().log);
    const Outcome expected = readOneByOne(path);
    for (size_t blockBytes : {size_t(1), size_t(50), size_t(0)})
        expectSame(expected, loadInParallel(path, 2, blockBytes), "block " + std::to_string(blockBytes));
}

INSTANTIATE_TEST_SUITE_P(Logs, ParallelParse, testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A line over the limit fails the load at that line, before it is parsed,
// as the sequential load does; the rows before it stay.
TEST(ParallelParse, ALineOverTheLimitStopsTheLoadWhereTheSequentialLoadStops)
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"),
                                     JoinedLines({line('1', "ICMP Echo"), line('3', "GRE"), line('2') + QByteArray(1000, 'x'),
                                             line('1')}, "\r\n"));
    constexpr qint64 limit = 300;
    // The sink is used directly, because outcomeOf accepts no error but a bad line.
    RecordingSink reference;
    QByteArray text;
    const LoadResult expected = ReadLog(path, text, true, reference, {}, limit);
    // Without this the comparisons below could pass for a limit that never took effect.
    ASSERT_EQ(expected.error.kind, LoadError::Kind::LineTooLong);
    for (int threads : {1, 2}) {
        // Blocks of 1 and 50 bytes are far shorter than the limit, so the long line is spread over
        // many of them and its length has to be judged across their edges.
        for (size_t blockBytes : {size_t(1), size_t(50), size_t(0)}) {
            RecordingSink sink;
            QByteArray buffer;
            ParallelLoadOptions options;
            options.threads = threads;
            options.blockBytes = blockBytes;
            options.read.maxLineLength = limit;
            options.read.keepText = true;
    const LoadResult result = LoadLogParallel(path, sink, buffer, options);
            EXPECT_EQ(result.error.kind, LoadError::Kind::LineTooLong);
            // The third line is the only one over 300 bytes; the others are about 100 long.
            EXPECT_EQ(result.error.lineNumber, 3);
            EXPECT_EQ(result.error.lineLimit, limit);
            EXPECT_EQ(result.counters, expected.counters);
            EXPECT_EQ(sink.rows, reference.rows) << threads << " threads, block " << blockBytes;
        }
    }
}

TEST(ParallelParse, CompleteLinesEndLeavesAFinalCrAndAPartialLine)
{
    // A final CR may be the first half of a CR LF whose LF has not been seen, so its line is not
    // complete yet: "a\nb\r" ends at 2, after the LF, while "ab\r\n" ends at 4.
    const struct {
        std::string_view text;
        size_t end;
    } cases[] = {{"", 0}, {"abc", 0}, {"ab\n", 3}, {"ab\r", 0}, {"ab\r\n", 4}, {"a\nb\r", 2}, {"a\r\nbc", 3}};
    for (const auto &c : cases)
        EXPECT_EQ(CompleteLinesEnd(c.text), c.end) << c.text;
}

TEST(ParallelParse, TheReceiverCanStopTheParse)
{
    QByteArray log;
    for (int i = 0; i < 200; ++i)
        log += line(i % 2 ? '1' : '2') + "\r\n";
    ParallelParseOptions options;
    options.threads = 2;
    // The 200 lines have 101 bytes each with their terminator, 20200 in all, which makes about
    // twenty blocks. Stopping at the third leaves plenty unread.
    options.blockBytes = 1000;
    int blocks = 0;
    // The receiver returns true for the first two blocks and false for the third.
    const ParallelParseResult result = ParseLinesInParallel(std::string_view(log.constData(), size_t(log.size())), 0,
                                                            {}, options, [&](ParsedBlock &&) { return ++blocks < 3; });
    EXPECT_TRUE(result.stopped);
    // No further block may be delivered after the refusal, even if another thread has already
    // parsed one.
    EXPECT_EQ(blocks, 3);
    // Only the range is checked, since the exact count depends on where the block edges fall among
    // the lines.
    EXPECT_GT(result.lineCount, 0);
    EXPECT_LT(result.lineCount, 200);
}

} // namespace
