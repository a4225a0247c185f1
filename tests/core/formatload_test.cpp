// Detection, and logs of other formats loaded into the row store: the rows'
// cells, the counts, the skipped lines, and every operation of the list.

#include "filters.h"
#include "formats/logformat.h"
#include "logloader.h"
#include "logtable.h"
#include "rowops.h"
#include "testfiles.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

const QByteArray NativeLine =
    "1,[14/Dec/2026 05:15:56] Rule 'Block all' Blocked:In UDP 192.0.2.1:1027->192.0.2.2:53, Owner: C:\\app.exe";

// Puts the time, log prefix and packet fields into the fixed frame of a kernel message. The space
// after the packet belongs to the line: a test compares a row's stored bytes with the whole of it.
QByteArray UfwLine(const QByteArray &time, const QByteArray &prefix, const QByteArray &packet)
{
    return time + " gw kernel: [86459.201937] " + prefix + " IN=eth0 OUT= MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00 "
           + packet + " ";
}

const QByteArray BlockSsh =
    UfwLine("Dec 14 08:01:02", "[UFW BLOCK]",
            "SRC=203.0.113.45 DST=192.0.2.10 LEN=60 TTL=52 ID=1 DF PROTO=TCP SPT=44321 DPT=22 SYN URGP=0");
const QByteArray AllowWeb =
    UfwLine("Dec 14 08:01:40", "[UFW ALLOW]",
            "SRC=198.51.100.200 DST=192.0.2.10 LEN=60 TTL=53 ID=2 DF PROTO=TCP SPT=60122 DPT=443 SYN URGP=0");
// Without SPT and DPT the destination port cell stays empty, and TYPE=8 becomes the protocol cell
// ICMP Echo. The time lies before AllowWeb's although the tests load this line after it, which
// gives the sort by date something to move.
const QByteArray AuditPing =
    UfwLine("Dec 14 08:01:12", "[UFW AUDIT]", "SRC=203.0.113.9 DST=192.0.2.10 LEN=84 PROTO=ICMP TYPE=8 CODE=0");
const QByteArray BlockNtp6 =
    UfwLine("Dec 14 08:01:52", "[UFW BLOCK]", "SRC=2001:db8::bad DST=2001:db8::10 LEN=20 PROTO=UDP SPT=123 DPT=9");
// LinkUp names eth0 but holds no IN= or SRC= token, and Cron has none either, so neither may
// settle the detection or become a row.
const QByteArray LinkUp = "Dec 14 07:59:58 gw kernel: [86395.1] e1000e eth0: NIC Link is Up 1000 Mbps Full Duplex";
const QByteArray Cron = "Dec 14 08:00:01 gw CRON[20114]: (root) CMD (debian-sa1 1 1)";

// Ends the last line too, so no text made here stops in the middle of a line, and an empty string
// in the list gives an empty line.
QByteArray Lines(std::initializer_list<QByteArray> lines)
{
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + '\n';
    return text;
}

// The name becomes part of the test's name, for which googletest takes letters, digits and
// underscores; it must not repeat within the suite.
struct DetectCase {
    const char *name;
    QByteArray head;
    LogFormat expected;
};

class Detection : public testing::TestWithParam<DetectCase> {};

TEST_P(Detection, DecidesFromTheFirstLinesThatTell)
{
    EXPECT_EQ(DetectLogFormat(GetParam().head.toStdString(), true), GetParam().expected);
}

// Holds IN= and SRC= in the rule as well as in the owner. In its case a real netfilter line
// follows, so the answer Native shows that the first line decided.
const QByteArray NativeWithTokensInRule =
    "1,[14/Dec/2026 05:15:56] Rule 'IN=eth0 SRC=x' Blocked:In UDP 192.0.2.1:1027->192.0.2.2:53, Owner: a IN= SRC=";

INSTANTIATE_TEST_SUITE_P(
    Heads, Detection,
    testing::Values(
        DetectCase{"native", Lines({NativeLine, NativeLine}), LogFormat::Native},
        // The personal firewall's lines may hold the netfilter tokens in their rule or owner.
        DetectCase{"native_with_netfilter_tokens", Lines({NativeWithTokensInRule, BlockSsh}), LogFormat::Native},
        DetectCase{"native_after_bad_lines", Lines({"garbage", "#Fields in a comment", NativeLine}),
                   LogFormat::Native},
        DetectCase{"nothing_matches", Lines({"garbage", "more garbage"}), LogFormat::Native},
        DetectCase{"empty", "", LogFormat::Native},
        DetectCase{"ufw_after_other_messages", Lines({LinkUp, Cron, BlockSsh}), LogFormat::Netfilter},
        DetectCase{"prefix_glued_to_in",
                   Lines({"Dec 14 08:01:02 gw kernel: IPTABLES-DROPIN=eth0 OUT= SRC=192.0.2.1 DST=192.0.2.2 LEN=40"}),
                   LogFormat::Netfilter},
        DetectCase{"tokens_without_a_syslog_time", Lines({"[12.5] DROP IN=eth0 OUT= SRC=192.0.2.1 DST=192.0.2.2"}),
                   LogFormat::Netfilter},
        DetectCase{"windows_version_first", Lines({"#Version: 1.5", "#Software: x"}), LogFormat::WindowsFirewall},
        DetectCase{"windows_fields_first", Lines({"#Fields: date time action"}), LogFormat::WindowsFirewall},
        DetectCase{"windows_fields_after_blank_line", Lines({"", "#Fields: date time action"}),
                   LogFormat::WindowsFirewall},
        DetectCase{"version_not_first_is_no_header", Lines({"x", "#Version: 1.5", NativeLine}), LogFormat::Native},
        DetectCase{"crlf_ends", "#Version: 1.5\r\n#Fields: date time action\r\n", LogFormat::WindowsFirewall}),
    [](const testing::TestParamInfo<DetectCase> &info) { return std::string(info.param.name); });

TEST(Detection, LooksOnlyAtTheWindow)
{
    QByteArray head;
    // Stops at the first size not below DetectionWindow, so the netfilter line added next starts
    // at or after the window's end. Cron lines decide nothing, which leaves the fallback, Native.
    while (head.size() < DetectionWindow)
        head += Cron + '\n';
    head += BlockSsh + '\n';
    EXPECT_EQ(DetectLogFormat(head.toStdString(), true), LogFormat::Native);
    // A line cut off by the end of what was read is not looked at.
    EXPECT_EQ(DetectLogFormat(BlockSsh.toStdString(), false), LogFormat::Native);
    // The same bytes as above, without a line end: the flag alone turns the answer from Native to
    // Netfilter.
    EXPECT_EQ(DetectLogFormat(BlockSsh.toStdString(), true), LogFormat::Netfilter);
}

// Keeps the files, the table and the outcome of one load together. Members are destroyed in
// reverse order, so the table and the result go before the files they were read from.
struct Loaded {
    TestFiles files;
    LogTable table;
    LoadResult result;
};

// Writes the bytes to a file and loads it into a fresh table. A failed load is returned and not
// asserted on, because some tests look at the error and at the rows read before it.
std::unique_ptr<Loaded> Load(const QByteArray &bytes, InputFormat input = InputFormat::Auto,
                             const QDateTime &modified = {})
{
    auto loaded = std::make_unique<Loaded>();
    const QString path = loaded->files.write(QStringLiteral("kern.log"), bytes);
    if (modified.isValid()) {
        // ReadWrite opens the file without emptying it, as WriteOnly alone would, and setFileTime
        // needs it open. qFatal ends the whole run, since a test of dates would otherwise go on
        // with the wrong time.
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(modified, QFileDevice::FileModificationTime))
            qFatal("cannot set the time of %s", qPrintable(path));
    }
    loaded->result = LoadLogInto(loaded->table, path, {}, input);
    return loaded;
}

// Goes by position through idAt, so the cells come in the order now shown, and rows hidden by a
// filter are absent.
QStringList Column(const LogTable &table, int column)
{
    QStringList cells;
    for (qsizetype p = 0; p < table.rowCount(); ++p)
        cells << table.cell(table.idAt(p), column);
    return cells;
}

TEST(LoadNetfilter, RowsCountsAndSkippedLines)
{
    const auto l = Load(Lines({LinkUp, BlockSsh, Cron, AllowWeb, AuditPing, "", BlockNtp6}));
    ASSERT_TRUE(l->result.ok()) << qPrintable(l->result.error.describe());
    EXPECT_EQ(l->result.format, LogFormat::Netfilter);
    EXPECT_EQ(l->result.lineCount, 4);
    EXPECT_EQ(l->result.skippedCount, 3); // the link message, cron and the empty line
    // BlockSsh and BlockNtp6 are the two denied, AllowWeb the one permitted. The audit line adds
    // to ICMP but to neither verdict, so the protocols sum to 4 and the verdicts to 3.
    const RequestCounters expected{/*Permit*/ 1, /*Deny*/ 2, /*TCP*/ 2, /*UDP*/ 1, /*ICMP*/ 1};
    EXPECT_EQ(l->result.counters, expected);
    EXPECT_EQ(l->result.counters.total(), 3); // the Log line counts as neither

    const LogTable &t = l->table;
    // Has to stop the test when it fails, as the lines below ask for positions 0 to 2.
    ASSERT_EQ(t.rowCount(), 4);
    EXPECT_EQ(Column(t, ColType), QStringList({"Deny", "Permit", "Log", "Deny"}));
    EXPECT_EQ(Column(t, ColAction), QStringList({"Blocked", "Permitted", "Logged", "Blocked"}));
    EXPECT_EQ(Column(t, ColProtocol), QStringList({"TCP", "TCP", "ICMP Echo", "UDP"}));
    EXPECT_EQ(Column(t, ColFrom), QStringList({"203.0.113.45", "198.51.100.200", "203.0.113.9", "2001:db8::bad"}));
    EXPECT_EQ(Column(t, ColPortTo), QStringList({"22", "443", "", "9"}));
    EXPECT_EQ(t.lineBytes(t.idAt(0)), BlockSsh.toStdString()); // the row keeps its original line
    EXPECT_TRUE(t.isDeny(t.idAt(0)));
    EXPECT_FALSE(t.isDeny(t.idAt(2)));
    EXPECT_TRUE(t.isLogOnly(t.idAt(2)));
    EXPECT_FALSE(t.isLogOnly(t.idAt(1)));

    // The whole record, the single cells and their bytes agree.
    for (qsizetype p = 0; p < t.rowCount(); ++p) {
        const RowId id = t.idAt(p);
        const LogRecord record = t.record(id);
        EXPECT_EQ(record.IsDeny, t.isDeny(id));
        for (int column = 0; column < ColumnCount; ++column) {
            EXPECT_EQ(record.cell(column), t.cell(id, column)) << p << ' ' << column;
            // toStdString encodes as UTF-8, so this holds only if cellBytes gives the cell in
            // UTF-8 too.
            EXPECT_EQ(record.cell(column).toStdString(), std::string(t.cellBytes(id, column)));
        }
    }
}

// Made cells (dates, "ICMP Echo", ...) must survive the neighbouring rows' cuts
// that searches, filters and sorts do one after the other.
TEST(LoadNetfilter, ListOperationsOnMadeCells)
{
    const auto l = Load(Lines({BlockSsh, AllowWeb, AuditPing, BlockNtp6}));
    ASSERT_EQ(l->table.rowCount(), 4);
    LogTable &t = l->table;

    // Both searches are in lower case and hit ICMP Echo and Log, so case is ignored. The audit
    // line was loaded third, hence position 2.
    EXPECT_EQ(FindRow(t, ColProtocol, QStringLiteral("echo"), 0), std::optional<qsizetype>(2));
    EXPECT_EQ(FindRow(t, ColType, QStringLiteral("log"), 0), std::optional<qsizetype>(2));

    // As text the dates sort in time order here because the day is the same and the clock times
    // have a fixed width. AuditPing moves from third to second place.
    SortRowsByText(t, ColDate, false);
    EXPECT_EQ(Column(t, ColDate), QStringList({"14/Dec/2026 08:01:02", "14/Dec/2026 08:01:12",
                                               "14/Dec/2026 08:01:40", "14/Dec/2026 08:01:52"}));
    // As numbers 443 comes before 22 and 9; as text in the same descending order, 9 would lead.
    // The empty port of the ICMP row ends up last.
    SortRowsByNumber(t, ColPortTo, false);
    EXPECT_EQ(Column(t, ColPortTo), QStringList({"443", "22", "9", ""}));

    // One filter reads one made cell; two read the cells of one cut of each entry.
    const auto filter = [](int column, FilterOperation operation, const char *value) {
        // std::get throws if Make gave back something other than a RowFilter, so a refused
        // condition fails the test here.
        return std::get<RowFilter>(RowFilter::Make({column, operation, QString::fromLatin1(value)}));
    };
    FilterStack stack;
    stack.push(filter(ColAction, FilterOperation::Contains, "blocked"));
    ApplyFilterStack(t, stack);
    EXPECT_EQ(Column(t, ColFrom), QStringList({"203.0.113.45", "2001:db8::bad"}));
    stack.push(filter(ColFrom, FilterOperation::AddressRange, "2001:db8::/32"));
    ApplyFilterStack(t, stack);
    EXPECT_EQ(Column(t, ColFrom), QStringList({"2001:db8::bad"}));
}

// A shown log swapped for a newly loaded one, as File > Open does: each table
// takes its text, rows, entry contexts and filter along.
TEST(LoadNetfilter, SwapTakesEveryPartOfTheTableAlong)
{
    // Filtered to two of its four rows before the swap, while the native table shows three. The
    // sizes differ, so rows or a filter left behind would show in the counts.
    const auto netfilter = Load(Lines({BlockSsh, AllowWeb, AuditPing, BlockNtp6}));
    FilterStack stack;
    stack.push(std::get<RowFilter>(RowFilter::Make({ColAction, FilterOperation::Contains, QStringLiteral("blocked")})));
    ApplyFilterStack(netfilter->table, stack);
    ASSERT_EQ(netfilter->table.rowCount(), 2);
    const auto native = Load(Lines({NativeLine, NativeLine, NativeLine}));
    ASSERT_EQ(native->table.rowCount(), 3);

    netfilter->table.swap(native->table);
    EXPECT_EQ(Column(netfilter->table, ColFrom), QStringList({"192.0.2.1", "192.0.2.1", "192.0.2.1"}));
    EXPECT_EQ(netfilter->table.totalRowCount(), 3);
    EXPECT_EQ(Column(native->table, ColFrom), QStringList({"203.0.113.45", "2001:db8::bad"}));
    EXPECT_EQ(Column(native->table, ColProtocol), QStringList({"TCP", "UDP"}));
}

TEST(LoadNetfilter, YearFromTheFilesModificationTime)
{
    const QByteArray december = UfwLine("Dec 31 23:59:58", "[UFW BLOCK]", "SRC=192.0.2.1 DST=192.0.2.2 PROTO=UDP");
    // Syslog pads a day of one digit with a space, hence the two spaces after Jan.
    const QByteArray january = UfwLine("Jan  1 00:00:03", "[UFW BLOCK]", "SRC=192.0.2.1 DST=192.0.2.2 PROTO=UDP");
    // Neither line names a year. The file was last changed on 1 January 2027 at 00:05, so the
    // January line fits 2027, while 31 December 2027 would lie after that moment and the line gets
    // 2026.
    const auto l = Load(Lines({december, january}), InputFormat::Auto,
                        QDateTime(QDate(2027, 1, 1), QTime(0, 5), Qt::LocalTime));
    EXPECT_EQ(Column(l->table, ColDate), QStringList({"31/Dec/2026 23:59:58", "01/Jan/2027 00:00:03"}));
}

// What dmesg prints is detected and read as entries; only -T gives a date.
TEST(LoadNetfilter, DmesgOutput)
{
    const QByteArray packet = " IN=eth0 OUT= SRC=203.0.113.45 DST=192.0.2.10 LEN=60 PROTO=TCP SPT=44321 DPT=22";
    // The first two lines carry bare seconds, which name no calendar date, so the blocked packet's
    // date cell is empty while its other cells are read. The link message is the skipped line.
    const auto l = Load(Lines({"[    5.000001] e1000e: eth0 NIC Link is Up", "[ 3086.658443] [UFW BLOCK]" + packet,
                               "[Mon Dec 14 22:45:01 2026] [UFW ALLOW]" + packet}));
    ASSERT_TRUE(l->result.ok());
    EXPECT_EQ(l->result.format, LogFormat::Netfilter);
    EXPECT_EQ(l->result.skippedCount, 1);
    EXPECT_EQ(Column(l->table, ColDate), QStringList({"", "14/Dec/2026 22:45:01"}));
    EXPECT_EQ(Column(l->table, ColType), QStringList({"Deny", "Permit"}));
    EXPECT_EQ(l->result.counters.total(), 2);
}

// Two layouts in one log: path is the seventeenth field in the first, and in the second the ninth,
// with pid after it. An entry cut by the other layout would get a wrong direction or owner.
const QByteArray WindowsLog = "#Version: 1.5\r\n"
                              "#Software: Microsoft Windows Firewall\r\n"
                              "#Time Format: Local\r\n"
                              "#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags "
                              "tcpsyn tcpack tcpwin icmptype icmpcode info path\r\n"
                              "\r\n"
                              "2026-12-14 08:01:02 DROP TCP 203.0.113.45 192.0.2.20 44321 3389 52 S 1 0 64240 - - - "
                              "RECEIVE\r\n"
                              "2026-12-14 08:01:25 INFO-EVENTS-LOST - - - - - - - - - - - - 3 - -\r\n"
                              "#Fields: date time action protocol src-ip dst-ip src-port dst-port path pid\r\n"
                              "2026-12-14 08:02:00 ALLOW UDP 192.0.2.20 198.51.100.53 55012 53 SEND 2512\r\n"
                              "2026-12-14 08:02:01 DROP ICMP 198.51.100.23 192.0.2.20 - - RECEIVE 0\r\n";

// The rows are cut again later with the layout they were read in, also after
// the layout changed.
TEST(LoadWindowsFirewall, FieldsChangeInTheMiddle)
{
    const auto l = Load(WindowsLog);
    ASSERT_TRUE(l->result.ok());
    EXPECT_EQ(l->result.format, LogFormat::WindowsFirewall);
    // The header lines, the blank line and the INFO-EVENTS-LOST line give no rows, yet just one of
    // them counts as skipped.
    EXPECT_EQ(l->result.skippedCount, 1);
    const LogTable &t = l->table;
    ASSERT_EQ(t.rowCount(), 3);
    // The direction comes from the path field: RECEIVE reads as In and SEND as Out.
    EXPECT_EQ(Column(t, ColDirection), QStringList({"In", "Out", "In"}));
    EXPECT_EQ(Column(t, ColPortFrom), QStringList({"44321", "55012", ""}));
    // A process number of 0 is a value and is shown. The first row's cell is empty because its
    // layout has no pid field.
    EXPECT_EQ(Column(t, ColOwner), QStringList({"", "PID 2512", "PID 0"}));
    EXPECT_EQ(Column(t, ColProtocol), QStringList({"TCP", "UDP", "ICMP"}));
    const RequestCounters expected{1, 2, 1, 1, 1};
    EXPECT_EQ(l->result.counters, expected);
    // The reader's state carries the last layout, for lines appended later.
    ASSERT_TRUE(l->result.entryReader.context().layout);
    // Positions count from zero, so pid, the tenth field of the second header, is 9. The first
    // header names no pid, so the number can come from the second alone.
    EXPECT_EQ(l->result.entryReader.context().layout->position[WfwLayout::Pid], 9);
}

TEST(LoadFormats, AskedFormatOverridesDetection)
{
    // A kernel log read as the personal firewall's fails at its first line, as before.
    const auto native = Load(Lines({BlockSsh, AllowWeb}), InputFormat::Native);
    EXPECT_EQ(native->result.error.kind, LoadError::Kind::BadLine);
    EXPECT_EQ(native->result.error.lineNumber, 1);

    // The personal firewall's log read as netfilter: every line skipped, no failure.
    const auto netfilter = Load(Lines({NativeLine, NativeLine}), InputFormat::Netfilter);
    // Success says nothing about rows: here it goes with an empty table, and the skipped count
    // alone tells that the format did not fit.
    EXPECT_TRUE(netfilter->result.ok());
    EXPECT_EQ(netfilter->result.format, LogFormat::Netfilter);
    EXPECT_EQ(netfilter->result.skippedCount, 2);
    EXPECT_EQ(netfilter->table.rowCount(), 0);

    // Without its headers a Windows log is read with the usual fields.
    const auto windows =
        Load("2026-12-14 08:01:02 DROP TCP 192.0.2.1 192.0.2.2 1 2 52 S 1 0 64240 - - - RECEIVE\n",
             InputFormat::WindowsFirewall);
    // The line has seventeen fields, as many as the first header of WindowsLog names. The
    // direction In shows that the last one, RECEIVE, was taken as the path.
    ASSERT_EQ(windows->table.rowCount(), 1);
    EXPECT_EQ(windows->table.cell(windows->table.idAt(0), ColDirection), QStringLiteral("In"));
}

// A native log keeps its own failure rule and message.
TEST(LoadFormats, NativeLogFailsAsBefore)
{
    const auto l = Load(Lines({NativeLine, "1,[14/Dec/2026 05:15:56] no rule here at all"}));
    EXPECT_EQ(l->result.format, LogFormat::Native);
    EXPECT_EQ(l->result.error.kind, LoadError::Kind::BadLine);
    EXPECT_EQ(l->result.error.lineNumber, 2);
    EXPECT_EQ(l->result.skippedCount, 0);
    // The row read before the bad line stays in the table; the bad line ends the load and is not
    // counted as skipped.
    EXPECT_EQ(l->table.rowCount(), 1);
}

// Mixed formats in one table: each row is cut by its own format.
TEST(LoadFormats, SecondLoadOfAnotherFormatIntoTheSameTable)
{
    // Load makes a new table at each call, so this test keeps its own and lets three loads append
    // to it.
    TestFiles files;
    LogTable table;
    ASSERT_TRUE(LoadLogInto(table, files.write(QStringLiteral("a.log"), Lines({NativeLine}))).ok());
    ASSERT_TRUE(LoadLogInto(table, files.write(QStringLiteral("b.log"), Lines({BlockSsh}))).ok());
    ASSERT_TRUE(LoadLogInto(table, files.write(QStringLiteral("c.log"), WindowsLog)).ok());
    // One native row, one netfilter row and three Windows rows. The netfilter prefix serves as the
    // rule without its brackets, and the Windows entries name none.
    EXPECT_EQ(Column(table, ColRule), QStringList({"Block all", "UFW BLOCK", "", "", ""}));
    EXPECT_EQ(Column(table, ColPortTo), QStringList({"53", "22", "3389", "53", ""}));
}

TEST(SkippedLinesText, OneAndMany)
{
    // The noun, the verb and the ending all change with the number, so the plural is a sentence of
    // its own.
    EXPECT_EQ(SkippedLinesText(1), QStringLiteral("1 line was not a firewall entry"));
    EXPECT_EQ(SkippedLinesText(37), QStringLiteral("37 lines were not firewall entries"));
}

} // namespace
