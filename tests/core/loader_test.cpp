/*
 * Writes small logs to temporary files, loads them with LoadLogInto and checks the rows, counters
 * and error that come out. The cases cover how lines are split, where a load stops, and what the
 * table still holds afterwards. Most tests build their bytes with line(), which adds no line end,
 * and pass them through load(). Tests that need the path during the load, or a second table, call
 * LoadLogInto themselves. Cells are looked up by the RowId that idAt gives for a position, not by
 * the position itself.
 */
#include "logloader.h"
#include "logtable.h"
#include "testfiles.h"

#include <gtest/gtest.h>

namespace {

// Gives one complete line without a terminator, so that each test picks its own line end or leaves
// the last one off. The owner comes last on the line, so whatever is appended lands in that cell.
QByteArray line(char type, const char *protocol = "UDP", const char *from = "10.0.0.1")
{
    return QByteArray(1, type) + ",[14/Dec/2026 05:15:56] Rule 'Block all' Blocked:In " + protocol + " " + from
           + ":1027->10.0.0.2:53, Owner: C:\\app.exe";
}

struct Loaded {
    LogTable table;
    LoadResult result;
};

// The table is filled in place on the heap, so returning it neither copies nor moves it. The
// TestFiles object ends with this function: callers read their cells after it is gone.
std::unique_ptr<Loaded> load(const QByteArray &bytes, const LoadProgress &progress = {})
{
    TestFiles files;
    auto loaded = std::make_unique<Loaded>();
    loaded->result = LoadLogInto(loaded->table, files.write(QStringLiteral("fw.log"), bytes), progress);
    return loaded;
}

TEST(LoadLog, RowsColoursAndCounts)
{
    // Type 3 has no word of its own, so its cell keeps the digit. Each type and each protocol
    // occurs once, which is why every expected counter is 1.
    const auto l = load(line('1') + "\r\n" + line('2', "TCP") + "\r\n" + line('3', "ICMP Echo") + "\r\n");
    ASSERT_TRUE(l->result.ok()) << qPrintable(l->result.error.describe());
    ASSERT_EQ(l->table.rowCount(), 3);
    EXPECT_EQ(l->table.cell(l->table.idAt(0), ColType), QStringLiteral("Deny"));
    EXPECT_EQ(l->table.cell(l->table.idAt(1), ColType), QStringLiteral("Permit"));
    EXPECT_EQ(l->table.cell(l->table.idAt(2), ColType), QStringLiteral("3"));
    EXPECT_TRUE(l->table.isDeny(l->table.idAt(0)));
    EXPECT_FALSE(l->table.isDeny(l->table.idAt(1)));
    EXPECT_FALSE(l->table.isDeny(l->table.idAt(2))); // takes the colour of the line before it
    const RequestCounters expected{1, 1, 1, 1, 1};
    EXPECT_EQ(l->result.counters, expected);
}

// The row store cuts a line again from what it kept: the protocol width carried
// in from the line before must give the same cells as the load did.
TEST(LoadLog, CellsCarryTheProtocolWidthOfTheLineBefore)
{
    const auto l = load(line('1', "ICMP Echo") + "\n" + line('1', "GRE") + "\n");
    ASSERT_TRUE(l->result.ok());
    const LogRecord second = l->table.record(l->table.idAt(1));
    EXPECT_EQ(second.Protocol, QStringLiteral("GRE 10.0."));
    EXPECT_EQ(second.From, QStringLiteral("0.1"));
    EXPECT_EQ(l->table.cell(l->table.idAt(1), ColProtocol), second.Protocol);
}

struct LineEndCase {
    const char *name;
    QByteArray bytes;
    qsizetype rows; // -1: the load fails
};

class LineEnds : public testing::TestWithParam<LineEndCase> {};

// CR LF counts as one terminator, but LF CR as two with an empty line between them. One terminator
// at the end of the file opens no new line, while a second one leaves an empty line, which fails
// as TooShort. An empty file loads with no rows.
TEST_P(LineEnds, SplitLinesAtCrCrLfOrLf)
{
    const auto l = load(GetParam().bytes);
    if (GetParam().rows < 0) {
        EXPECT_EQ(l->result.error.kind, LoadError::Kind::BadLine);
        EXPECT_EQ(l->result.error.failure, ParseFailure::TooShort);
        return;
    }
    ASSERT_TRUE(l->result.ok()) << qPrintable(l->result.error.describe());
    EXPECT_EQ(l->table.rowCount(), GetParam().rows);
    // The owner is the last cell, so a CR or LF left on the line would show up here.
    for (qsizetype p = 0; p < l->table.rowCount(); ++p)
        EXPECT_EQ(l->table.cell(l->table.idAt(p), ColOwner), QStringLiteral("C:\\app.exe"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, LineEnds,
    testing::Values(LineEndCase{"crlf", line('1') + "\r\n" + line('2') + "\r\n", 2},
                    LineEndCase{"lf", line('1') + "\n" + line('2') + "\n", 2},
                    LineEndCase{"cr", line('1') + "\r" + line('2') + "\r", 2},
                    LineEndCase{"no_final_terminator", line('1') + "\r\n" + line('2'), 2},
                    LineEndCase{"utf8_byte_order_mark", "\xEF\xBB\xBF" + line('1') + "\r\n", 1},
                    LineEndCase{"empty_file", "", 0},
                    LineEndCase{"empty_line_inside", line('1') + "\r\n\r\n" + line('2'), -1},
                    LineEndCase{"second_terminator_at_end", line('1') + "\r\n\r\n", -1},
                    LineEndCase{"lf_before_cr_is_an_empty_line", line('1') + "\n\r", -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LoadLog, BadLineKeepsEarlierRowsAndSaysWhere)
{
    const auto l = load(line('1') + "\r\n" + line('2') + "\r\n1,[14/Dec/2026 05:15:56] no rule here\r\n" + line('1'));
    EXPECT_EQ(l->result.error.kind, LoadError::Kind::BadLine);
    EXPECT_EQ(l->result.error.lineNumber, 3);
    EXPECT_EQ(l->result.error.failure, ParseFailure::NoRuleEnd);
    EXPECT_TRUE(l->result.error.describe().contains(QStringLiteral("Line 3")));
    EXPECT_EQ(l->table.rowCount(), 2);
    EXPECT_EQ(l->result.counters.NbDeny, 1);
}

TEST(LoadLog, MissingFileAndDirectory)
{
    TestFiles files;
    LogTable table;
    EXPECT_EQ(LoadLogInto(table, files.path(QStringLiteral("nope.log"))).error.kind, LoadError::Kind::FileMissing);
    // An empty name gives the directory itself, which exists but cannot be read as a log.
    EXPECT_EQ(LoadLogInto(table, files.path(QString())).error.kind, LoadError::Kind::FileUnreadable);
    EXPECT_EQ(table.rowCount(), 0);
}

TEST(LoadLog, BinaryInputFailsCleanly)
{
    QByteArray noise;
    // 7919 is odd, so the product modulo 256 takes all 256 byte values before it repeats, 16 times
    // over in 4096 bytes. NUL, CR and LF are among them, and the input is the same on every run.
    for (int i = 0; i < 4096; ++i)
        noise.append(char((i * 7919) % 256));
    const auto l = load(noise);
    EXPECT_EQ(l->result.error.kind, LoadError::Kind::BadLine);
}

TEST(LoadLog, NulBytesAndHugeLinesAreOrdinaryCharacters)
{
    QByteArray withNul = line('1');
    // The NUL is appended as a single char, because a C string would end at it and lose the tail.
    withNul.append('\0');
    withNul.append("tail");
    QByteArray huge = line('2');
    huge.append(QByteArray(10 * 1024 * 1024, 'x'));
    const auto l = load(withNul + "\n" + huge + "\n" + line('1'));
    ASSERT_TRUE(l->result.ok()) << qPrintable(l->result.error.describe());
    ASSERT_EQ(l->table.rowCount(), 3);
    EXPECT_EQ(l->table.cell(l->table.idAt(0), ColOwner), QStringLiteral("C:\\app.exe") + QChar(0) + QStringLiteral("tail"));
    // The owner "C:\app.exe" has 10 characters, and the 10 MiB of x follow it uncut.
    EXPECT_EQ(l->table.cell(l->table.idAt(1), ColOwner).size(), 10 + 10 * 1024 * 1024);
}

// Lines that another process appends while the load runs are read as well.
TEST(LoadLog, ReadsLinesAppendedDuringTheLoad)
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), line('1') + "\r\n");
    bool appended = false;
    LogTable table;
    const LoadResult result = LoadLogInto(table, path, [&](qint64 position, qint64 length) {
        // The reported length stays the size at the start, one line and its CR LF, even after the
        // file has grown.
        EXPECT_EQ(length, line('1').size() + 2);
        // Waiting for a position above 0 puts the append after the first read. The flag allows one
        // append only, as every further call would add another row.
        if (!appended && position > 0) {
            QFile file(path);
            // A failed ASSERT leaves only the lambda, not the test. The row count below would then
            // be 1 and fail.
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(line('2') + "\r\n");
            appended = true;
        }
    });
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(table.rowCount(), 2);
}

// Opening another log swaps a freshly loaded table in: every part of the text
// goes along (the mapping, the read rest, followed blocks) and so does the
// filter, so that the rows read their own lines after the other table is gone.
TEST(LoadLog, ASwappedTableTakesItsTextAlong)
{
    TestFiles files;
    QByteArray first, second;
    for (int i = 0; i < 300; ++i)
        first += line('1', "UDP", "10.0.0.1") + "\n";
    for (int i = 0; i < 200; ++i)
        second += line('2', "TCP", "10.0.0.9") + "\n";
    second += line('1', "TCP", "10.0.0.8"); // no line end: read after the mapped lines
    LogTable shown;
    ASSERT_TRUE(LoadLogInto(shown, files.write(QStringLiteral("a.log"), first)).ok());
    shown.showOnly([](RowId id) { return id < 3; });
    {
        // The inner scope destroys this table, and the old text it received in the swap, before
        // the cells of shown are read.
        LogTable incoming;
        ASSERT_TRUE(LoadLogInto(incoming, files.write(QStringLiteral("b.log"), second)).ok());
        const QByteArray followed = line('1', "ICMP Echo", "10.0.0.7");
        const qint64 at = incoming.appendText(followed.toStdString() + "\n");
        RowBlock rows;
        // The row points at the offset appendText returned, and its length leaves out the line
        // feed.
        rows.push_back(LogTable::packRow(at, followed.size(), LineEncoding::Ascii, 4, false));
        incoming.appendRows(rows);
        shown.swap(incoming);
        EXPECT_EQ(incoming.rowCount(), 3); // the filtered old rows went the other way
    }
    // 200 lines with a line end, one without and one followed line make 202. Rows 0, 200 and 201
    // below each read from a different one of these parts.
    ASSERT_EQ(shown.rowCount(), 202);
    EXPECT_FALSE(shown.isFiltered());
    EXPECT_EQ(shown.cell(shown.idAt(0), ColFrom), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(shown.cell(shown.idAt(200), ColFrom), QStringLiteral("10.0.0.8"));
    EXPECT_EQ(shown.cell(shown.idAt(201), ColProtocol), QStringLiteral("ICMP Echo"));
}

// A signed 16-bit counter ends at 32767 and would show 40000 as -25536.
TEST(LoadLog, CountsDoNotOverflowSixteenBits)
{
    QByteArray bytes;
    const QByteArray deny = line('1') + "\n";
    for (int i = 0; i < 40000; ++i)
        bytes += deny;
    const auto l = load(bytes);
    ASSERT_TRUE(l->result.ok());
    EXPECT_EQ(l->result.counters.NbDeny, 40000);
    EXPECT_EQ(l->table.rowCount(), 40000);
}

} // namespace
