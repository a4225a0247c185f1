// fwlogtool top, histogram and scans, run as a separate process on small logs
// whose expected output was worked out by hand.

#include "testclasses.h"
#include "toolrun.h"

#include <QFile>
#include <QProcess>
#include <QTimeZone>
#include <QTest>

namespace {

// One log line. `date` is the Date cell ("dd/Mon/yyyy hh:mm:ss"); `source`
// and `destination` are "address" or "address:port".
QByteArray Line(const QByteArray &type, const QByteArray &date, const QByteArray &rule, const QByteArray &protocol,
                const QByteArray &source, const QByteArray &destination, const QByteArray &owner = "app.exe")
{
    // The action reads "Blocked:In" whatever the type is, so permitted and denied lines differ in
    // the leading type number and not in this text. The arguments are joined without quoting or
    // checks, which lets the rows below pass impossible dates, blank owners and raw bytes.
    return type + ",[" + date + "] Rule '" + rule + "' Blocked:In " + protocol + " " + source + "->"
           + destination + ", Owner: " + owner + "\r\n";
}

// For rows where time does not matter: lines built with it share one second, so scans sees them as
// simultaneous.
const QByteArray Day = "01/Dec/2026 00:00:00";

QByteArray Deny(const QByteArray &source, const QByteArray &destination = "198.51.100.1:80",
                const QByteArray &owner = "app.exe", const QByteArray &date = Day)
{
    // Type 1 is the one the tool names Deny, as the --by Type row of top() expects.
    return Line("1", date, "Block", "TCP", source, destination, owner);
}

QByteArray Permit(const QByteArray &source, const QByteArray &destination = "198.51.100.1:80",
                  const QByteArray &owner = "app.exe", const QByteArray &date = Day)
{
    // Type 2 counts as permitted in the expected outputs, although Line() writes a Blocked action
    // for it too.
    return Line("2", date, "Allow", "TCP", source, destination, owner);
}

// A denied line at a time of 01/Dec/2026, given as "hh:mm:ss".
QByteArray DenyAt(const QByteArray &time, const QByteArray &source, const QByteArray &protocol, int port)
{
    // The source port is fixed at 1024, so callers pass a bare address. What varies is the time,
    // the protocol and the destination port, the three things the scans rows are about.
    return Line("1", "01/Dec/2026 " + time, "Block", protocol, source + ":1024",
                "198.51.100.1:" + QByteArray::number(port));
}

// Denied lines from `source` to ports first, first+1, ..., one every `stepSeconds` from 00:00:00.
QByteArray PortSweep(const QByteArray &source, int ports, int stepSeconds, int first = 1)
{
    QByteArray log;
    for (int i = 0; i < ports; ++i) {
        // QTime wraps at midnight, so a sweep has to stay shorter than a day. Example: 15 ports
        // with a step of 20 put the last line at 14 * 20 = 280 seconds, which is 00:04:40.
        const QTime time = QTime(0, 0).addSecs(i * stepSeconds);
        log += DenyAt(time.toString(QStringLiteral("hh:mm:ss")).toLatin1(), source, "TCP", first + i);
    }
    return log;
}

// Netfilter kernel lines of 14 Dec 08:01, one per log prefix.
QByteArray KernelLines(std::initializer_list<QByteArray> prefixes)
{
    QByteArray log;
    // The lines are equal but for the prefix, so when two of them are counted differently the
    // prefix is the cause.
    for (const QByteArray &prefix : prefixes)
        log += "2026-12-14T08:01:02+01:00 gw kernel: " + prefix
               + " IN=eth0 OUT= SRC=203.0.113.45 DST=192.0.2.10 LEN=60 PROTO=TCP SPT=44321 DPT=22\n";
    return log;
}

} // namespace

// QtTest calls an X_data() slot to fill a table and then X() once for each row, with init() before
// each of these runs. A new case is therefore a new row, whose values must follow the order and
// the types of the addColumn calls, since QFETCH looks them up by column name and type.
class TestInsightCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void top_data();
    void top();
    void histogram_data();
    void histogram();
    void histogramOfTooManyBuckets_data();
    void histogramOfTooManyBuckets();
    void scans_data();
    void scans();
    void failedLoadCountsEarlierLines_data();
    void failedLoadCountsEarlierLines();
    void usageErrors_data();
    void usageErrors();

private:
    // Replaced by init() before each row, so no ToolFolder object is carried over from one row to
    // the next.
    std::unique_ptr<ToolFolder> tool_;
};

void TestInsightCommands::init()
{
    tool_ = std::make_unique<ToolFolder>(QStringLiteral(FWLOGTOOL_PATH));
    // When this fails, QtTest skips the test function for that row, so the tests use tool_ without
    // checking it again.
    QVERIFY(tool_->isValid());
}

void TestInsightCommands::top_data()
{
    // The options are placed between the command name and the log's path; the expected bytes are
    // the whole standard output.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray a = "192.0.2.1:1024", b = "192.0.2.2:1024", c = "192.0.2.10:1024";
    // c has three lines, a and b two each. b comes first in the log, yet a is written before it,
    // because ties go by value and not by first appearance. One of a's two lines is permitted:
    // without --deny or --permit both kinds count.
    QTest::newRow("From by default; ties by value, most first")
        << QStringList{} << Deny(b) + Deny(c) + Permit(a) + Deny(c) + Deny(a) + Deny(b) + Deny(c)
        << QByteArray("3\t192.0.2.10\n2\t192.0.2.1\n2\t192.0.2.2\n");
    QTest::newRow("--limit keeps the first lines, 0 keeps all")
        << QStringList{"--limit", "1"} << Deny(b) + Deny(a) + Deny(a) << QByteArray("2\t192.0.2.1\n");
    QTest::newRow("--limit=0 writes every value")
        << QStringList{"--limit=0"} << PortSweep("203.0.113.5", 1, 1) + QByteArray(Deny(a)).repeated(12)
               + Deny(c)
        << QByteArray("12\t192.0.2.1\n1\t192.0.2.10\n1\t203.0.113.5\n");
    // Port N is hit N times for N from 1 to 12, so each count equals its port. Twelve values meet
    // a limit of ten, and ports 2 and 1, the rarest, are cut off.
    QTest::newRow("default limit is 10")
        << QStringList{"--by", "PortTo"}
        << [] {
               QByteArray log;
               for (int port = 1; port <= 12; ++port)
                   log += QByteArray(Deny("192.0.2.1:5", "198.51.100.1:" + QByteArray::number(port)))
                              .repeated(port);
               return log;
           }()
        << QByteArray("12\t12\n11\t11\n10\t10\n9\t9\n8\t8\n7\t7\n6\t6\n5\t5\n4\t4\n3\t3\n");
    // The two owners that differ by trailing spaces merge into a count of 2. The one with a
    // trailing tab stays a value of its own, and its tab is written out, which is why that
    // expected line ends in a tab before the newline.
    QTest::newRow("spaces around a value do not make another value; tabs stay")
        << QStringList{"--by", "Owner"}
        << Deny(a, "198.51.100.1:80", "app.exe  ") + Deny(a, "198.51.100.1:80", "app.exe")
               + Deny(a, "198.51.100.1:80", "app.exe\t")
        << QByteArray("2\tapp.exe\n1\tapp.exe\t\n");
    // A ping and a TCP line from one address must give one value with count 2. Were the leading
    // space kept, there would be two values with count 1.
    QTest::newRow("the ICMP source cell starts with a space")
        << QStringList{} << Line("1", Day, "Ping", "ICMP Echo", "192.0.2.1", "198.51.100.1") + Deny(a)
        << QByteArray("2\t192.0.2.1\n");
    // An owner of three spaces is trimmed to the same empty value as a missing one, so they count
    // 2 together. The output line is then the count and a tab with nothing after it.
    QTest::newRow("empty values are counted and written empty")
        << QStringList{"--by=Owner"} << Deny(a, "198.51.100.1:80", "") + Deny(a, "198.51.100.1:80", "   ")
               + Deny(a, "198.51.100.1:80", "x.exe")
        << QByteArray("2\t\n1\tx.exe\n");
    QTest::newRow("empty destination ports of ICMP")
        << QStringList{"--by", "PortTo"}
        << Line("1", Day, "Ping", "ICMP Echo", "192.0.2.1", "198.51.100.1") + Deny(a, "198.51.100.1:443")
               + Line("1", Day, "Ping", "ICMP Echo", "192.0.2.1", "198.51.100.1")
        << QByteArray("2\t\n1\t443\n");
    QTest::newRow("--deny counts only denied lines")
        << QStringList{"--deny"} << Permit(a) + Permit(a) + Permit(a) + Deny(b) + Deny(c) + Deny(c)
        << QByteArray("2\t192.0.2.10\n1\t192.0.2.2\n");
    QTest::newRow("--permit counts only permitted lines")
        << QStringList{"--permit"} << Permit(a) + Deny(b) + Deny(b) + Permit(c)
        << QByteArray("1\t192.0.2.1\n1\t192.0.2.10\n");
    // The two type 3 lines are identical, yet one of them is counted as denied and the other is
    // not. The verdict thus depends on where such a line stands in the log: one follows a denied
    // line, the other a permitted one. A type without a name is written as its number.
    QTest::newRow("a line of another type is denied when the list shows it red")
        << QStringList{"--deny", "--by", "Type"}
        << Deny(a) + Line("3", Day, "x", "TCP", a, "198.51.100.1:1") + Permit(a)
               + Line("3", Day, "x", "TCP", a, "198.51.100.1:1")
        << QByteArray("1\t3\n1\tDeny\n");
    // Two audit lines against one allowed line: if "not denied" were taken for "permitted", UFW
    // AUDIT would come first with 2. The rule is the prefix without its brackets.
    QTest::newRow("a logged-only entry of a kernel log is not permitted")
        << QStringList{"--permit", "--by", "Rule"} << KernelLines({"[UFW AUDIT]", "[UFW ALLOW]", "[UFW AUDIT]"})
        << QByteArray("1\tUFW ALLOW\n");
    // The bytes C3 A9 are UTF-8 and the lone byte E9 is Latin-1 for the same letter, so both
    // decode to one value, written as UTF-8 with count 2. Its count puts it first; the three
    // single values then follow as 9, B, b.
    QTest::newRow("values in code-point order: digits, upper, lower, then UTF-8 and Latin-1 letters")
        << QStringList{"--by", "Rule"}
        << Line("1", Day, "b", "TCP", a, "198.51.100.1:1") + Line("1", Day, "\xc3\xa9", "TCP", a, "198.51.100.1:1")
               + Line("1", Day, "B", "TCP", a, "198.51.100.1:1") + Line("1", Day, "\xe9", "TCP", a, "198.51.100.1:1")
               + Line("1", Day, "9", "TCP", a, "198.51.100.1:1")
        << QByteArray("2\t\xc3\xa9\n1\t9\n1\tB\n1\tb\n");
    QTest::newRow("column names as in the json export, any case")
        << QStringList{"--by", "protocol"}
        << Deny(a) + Line("1", Day, "x", "UDP", a, "198.51.100.1:53") + Line("1", Day, "x", "UDP", a, "198.51.100.1:53")
        << QByteArray("2\tUDP\n1\tTCP\n");
    QTest::newRow("an empty log writes nothing") << QStringList{} << QByteArray() << QByteArray();
}

void TestInsightCommands::top()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, expected);
    // The log's path goes last, after the command and its options. writeLog() creates the log and
    // returns that path.
    const RunResult result = tool_->run(QStringList{QStringLiteral("top")} + options + QStringList{tool_->writeLog(log)});
    // Standard error is compared before the exit code, so a failing run reports the tool's own
    // message first.
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, expected);
}

void TestInsightCommands::histogram_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray a = "192.0.2.1:1024";
    // Rule, protocol and addresses are fixed here because the histogram rows vary nothing but type
    // and date.
    const auto at = [&](const QByteArray &type, const QByteArray &date) {
        return Line(type, date, "r", "TCP", a, "198.51.100.1:80");
    };
    // The columns are bucket start, permitted, denied. Hour 00 holds one permitted line (00:59:59)
    // and two denied (00:10 and 00:20), the latter of which comes last in the log. Hours 01 and 02
    // have no lines but are written with zeros.
    QTest::newRow("hour by default; empty hours in between are written")
        << QStringList{}
        << at("1", "01/Dec/2026 00:10:00") + at("2", "01/Dec/2026 00:59:59") + at("1", "01/Dec/2026 03:00:00")
               + at("1", "01/Dec/2026 00:20:00")
        << QByteArray("2026-12-01T00:00\t1\t2\n2026-12-01T01:00\t0\t0\n2026-12-01T02:00\t0\t0\n"
                      "2026-12-01T03:00\t0\t1\n");
    QTest::newRow("minute: second 59 and second 0 fall in two minutes")
        << QStringList{"--bucket", "minute"}
        << at("2", "01/Dec/2026 10:00:59") + at("2", "01/Dec/2026 10:01:00") + at("1", "01/Dec/2026 10:03:30")
        << QByteArray("2026-12-01T10:00\t1\t0\n2026-12-01T10:01\t1\t0\n2026-12-01T10:02\t0\t0\n"
                      "2026-12-01T10:03\t0\t1\n");
    // The earliest day is in the third line of the log, so the first bucket comes from the
    // smallest date and not from the first line. 1 December takes both its first and its last
    // second.
    QTest::newRow("day across the end of a month, out of order")
        << QStringList{"--bucket=day"}
        << at("1", "01/Dec/2026 00:00:00") + at("2", "30/Nov/2026 23:59:59") + at("1", "29/Nov/2026 12:00:00")
               + at("2", "01/Dec/2026 23:59:59")
        << QByteArray("2026-11-29T00:00\t0\t1\n2026-11-30T00:00\t1\t0\n2026-12-01T00:00\t1\t1\n");
    QTest::newRow("hour across the end of a year")
        << QStringList{"--bucket", "hour"}
        << at("1", "31/Dec/2026 22:30:00") + at("1", "01/Jan/2027 00:00:00") + at("2", "31/Dec/2026 23:59:59")
        << QByteArray("2026-12-31T22:00\t0\t1\n2026-12-31T23:00\t1\t0\n2027-01-01T00:00\t0\t1\n");
    // 2028 is a leap year, so 29 February must appear as an empty day between the two lines.
    QTest::newRow("day across a leap day")
        << QStringList{"--bucket", "day"} << at("2", "28/Feb/2028 08:00:00") + at("2", "01/Mar/2028 08:00:00")
        << QByteArray("2028-02-28T00:00\t1\t0\n2028-02-29T00:00\t0\t0\n2028-03-01T00:00\t1\t0\n");
    // An unknown month, a 31st of November and an hour 25 are well formed as text but name no
    // moment. Two of these lines are denied and one permitted, hence 1 and 2 in the last line,
    // whose columns are those of a bucket.
    QTest::newRow("dates that do not read go to a last line")
        << QStringList{}
        << at("1", "01/Dec/2026 05:00:00") + at("1", "01/Xyz/2026 05:00:00") + at("2", "31/Nov/2026 05:00:00")
               + at("1", "01/Dec/2026 25:00:00")
        << QByteArray("2026-12-01T05:00\t0\t1\nunparsed\t1\t2\n");
    QTest::newRow("month names in any case")
        << QStringList{} << at("1", "01/DEC/2026 05:00:00") + at("2", "01/dec/2026 05:59:00")
        << QByteArray("2026-12-01T05:00\t1\t1\n");
    QTest::newRow("no date reads: only the unparsed line")
        << QStringList{"--bucket", "day"} << at("1", "yesterday evening!!!") << QByteArray("unparsed\t0\t1\n");
    // Two audit lines share the hour with one blocked and one allowed line, and neither column
    // includes them.
    QTest::newRow("logged-only entries of a kernel log are neither permitted nor denied")
        << QStringList{} << KernelLines({"[UFW AUDIT]", "[UFW BLOCK]", "[UFW AUDIT]", "[UFW ALLOW]"})
        << QByteArray("2026-12-14T08:00\t1\t1\n");
    QTest::newRow("an empty log writes nothing") << QStringList{} << QByteArray() << QByteArray();
}

void TestInsightCommands::histogram()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, expected);
    const RunResult result = tool_->run(QStringList{QStringLiteral("histogram")} + options + QStringList{tool_->writeLog(log)});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, expected);
}

// A span of more than 100,000 buckets (a corrupt date far in the past) is
// refused with the count and a --bucket that fits; 100,000 are written.
void TestInsightCommands::histogramOfTooManyBuckets_data()
{
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<QByteArray>("message"); // empty: accepted
    // Built in UTC, so that addSecs() lands on the written clock time without a daylight saving
    // shift.
    const QDateTime start(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC);
    const auto date = [](const QDateTime &time) { return time.toString(QStringLiteral("dd/MMM/yyyy hh:mm:ss")).toLatin1(); };
    // Both end buckets count: 99,999 minutes after the start is bucket number 100,000, the last
    // one accepted.
    QTest::newRow("100,000 minutes are written") << "minute" << date(start) << date(start.addSecs(99'999 * 60))
                                                  << QByteArray();
    // 100,000 minutes are 69 days, 10 hours and 40 minutes, which gives the end time in the
    // message. In hours the span needs 1,667 buckets, so the next larger size is proposed.
    QTest::newRow("100,001 minutes: hours fit")
        << "minute" << date(start) << date(start.addSecs(100'000 * 60))
        << QByteArray("to 2027-02-08T10:40 make 100001 minute buckets, more than 100000: use --bucket hour");
    // From 1 January 2000 to 1 December 2026 are 9,831 days, and 9,831 * 24 + 1 = 235,945 buckets.
    QTest::newRow("26 years of hours: days fit")
        << "hour" << QByteArray("01/Jan/2000 00:00:00") << date(start)
        << QByteArray("make 235945 hour buckets, more than 100000: use --bucket day");
    // 740,316 days make 740,316 * 24 + 1 = 17,767,585 hours, and as days still 740,317 buckets. No
    // size fits, so the message names a corrupt date instead of proposing one. The date is given
    // as text because QDate has no year 0.
    QTest::newRow("year 0000: not even days fit")
        << "hour" << QByteArray("01/Jan/0000 00:00:00") << date(start)
        << QByteArray("from 0000-01-01T00:00 to 2026-12-01T00:00 make 17767585 hour buckets, more than 100000: "
                      "even --bucket day gives 740317; a date may be corrupt");
}

void TestInsightCommands::histogramOfTooManyBuckets()
{
    QFETCH(QString, bucket);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, last);
    QFETCH(QByteArray, message);
    // Two lines are enough, since the number of buckets follows from the earliest and the latest
    // date.
    const QByteArray log = Line("1", first, "r", "TCP", "192.0.2.1:1024", "198.51.100.1:80")
                           + Line("2", last, "r", "TCP", "192.0.2.1:1024", "198.51.100.1:80");
    const RunResult result = tool_->run({QStringLiteral("histogram"), QStringLiteral("--bucket"), bucket, tool_->writeLog(log)});
    if (message.isEmpty()) {
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
        // Each bucket is one line and both dates are readable, so no unparsed line adds to the
        // count.
        QCOMPARE(result.out.count('\n'), 100'000);
        return;
    }
    // The refusal comes before any bucket is written: no partial output, and one line on standard
    // error.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.contains(message), result.err.constData());
    QCOMPARE(result.err.count('\n'), 1);
}

void TestInsightCommands::scans_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("expected");

    // The columns are source, ports, denied lines, first and last time. The second sweep has a
    // port every 20 minutes, so an hour with both its ends holds 4 of its 15 ports, too few for a
    // scan.
    QTest::newRow("15 ports within 5 minutes is a scan; 15 over 5 hours is not")
        << QStringList{} << PortSweep("203.0.113.7", 15, 20) + PortSweep("203.0.113.8", 15, 20 * 60)
        << QByteArray("203.0.113.7\t15\t15\t2026-12-01T00:00:00\t2026-12-01T00:04:40\n");
    // Nine steps of 400 seconds are 3,600 seconds. With the next row this pins the defaults: 10
    // ports within 60 minutes.
    QTest::newRow("a span includes both its ends: 10 ports in exactly 60 minutes")
        << QStringList{} << PortSweep("203.0.113.7", 10, 400)
        << QByteArray("203.0.113.7\t10\t10\t2026-12-01T00:00:00\t2026-12-01T01:00:00\n");
    // Port 99 comes 3,601 seconds after the first line. An hour from the first line holds the 9
    // swept ports; an hour from the second holds 8 of them and port 99, again 9.
    QTest::newRow("one second more and the span holds only 9")
        << QStringList{} << PortSweep("203.0.113.7", 9, 400) + DenyAt("01:00:01", "203.0.113.7", "TCP", 99)
        << QByteArray();
    // Ports at 0, 60 and 120 seconds fit in two minutes and the fourth does not, hence 3 ports,
    // while the 4 lines and the end time cover the whole source. At a step of 61 seconds three
    // ports span 122 seconds, and that source is left out.
    QTest::newRow("--min-ports and --window")
        << QStringList{"--min-ports", "3", "--window=2"}
        << PortSweep("203.0.113.7", 4, 60) + PortSweep("203.0.113.8", 3, 61)
        << QByteArray("203.0.113.7\t3\t4\t2026-12-01T00:00:00\t2026-12-01T00:03:00\n");
    QTest::newRow("the same port on two protocols counts twice, on one protocol once")
        << QStringList{}
        << PortSweep("203.0.113.7", 5, 10) + [] {
               QByteArray log;
               for (int port = 1; port <= 5; ++port)
                   log += DenyAt("00:02:00", "203.0.113.7", "UDP", port) + DenyAt("00:02:00", "203.0.113.9", "TCP", 1);
               return log;
           }()
        << QByteArray("203.0.113.7\t10\t10\t2026-12-01T00:00:00\t2026-12-01T00:02:00\n");
    // The countable ports are 1 and 4, one short of the limit. Port 2 is permitted, the ping has
    // no port and port 3 has no readable date; counting one of these would already report the
    // source.
    QTest::newRow("permitted lines, empty ports and unreadable dates do not count as ports")
        << QStringList{"--min-ports", "3"}
        << DenyAt("00:00:00", "192.0.2.1", "TCP", 1) + Permit("192.0.2.1:5", "198.51.100.1:2")
               + Line("1", "01/Dec/2026 00:00:01", "Ping", "ICMP Echo", "192.0.2.1", "198.51.100.1")
               + Line("1", "01/Abc/2026 00:00:01", "Block", "TCP", "192.0.2.1:5", "198.51.100.1:3")
               + DenyAt("00:00:02", "192.0.2.1", "TCP", 4)
        << QByteArray();
    QTest::newRow("denied lines count all of the source's, ordered by ports then source")
        << QStringList{"--min-ports", "2"}
        << DenyAt("00:00:00", "192.0.2.20", "TCP", 1) + DenyAt("00:00:05", "192.0.2.20", "TCP", 2)
               + DenyAt("00:00:00", "192.0.2.3", "TCP", 1) + DenyAt("00:00:01", "192.0.2.3", "TCP", 2)
               + Line("1", "01/Dec/2026 00:10:00", "Ping", "ICMP Echo", "192.0.2.3", "198.51.100.1")
               + PortSweep("192.0.2.9", 3, 1)
        << QByteArray("192.0.2.9\t3\t3\t2026-12-01T00:00:00\t2026-12-01T00:00:02\n"
                      "192.0.2.20\t2\t2\t2026-12-01T00:00:00\t2026-12-01T00:00:05\n"
                      "192.0.2.3\t2\t3\t2026-12-01T00:00:00\t2026-12-01T00:10:00\n");
    // By time the ports are 2 and 4 around 00:00, then 1, 3 and 5 from 00:05:00 to 00:05:59. The
    // second group fits in one minute, but just if the lines are put in time order first.
    QTest::newRow("lines out of time order")
        << QStringList{"--min-ports", "3", "--window", "1"}
        << DenyAt("00:05:00", "192.0.2.1", "TCP", 1) + DenyAt("00:00:00", "192.0.2.1", "TCP", 2)
               + DenyAt("00:05:30", "192.0.2.1", "TCP", 3) + DenyAt("00:00:30", "192.0.2.1", "TCP", 4)
               + DenyAt("00:05:59", "192.0.2.1", "TCP", 5)
        << QByteArray("192.0.2.1\t3\t5\t2026-12-01T00:00:00\t2026-12-01T00:05:59\n");
}

void TestInsightCommands::scans()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, expected);
    const RunResult result = tool_->run(QStringList{QStringLiteral("scans")} + options + QStringList{tool_->writeLog(log)});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, expected);
}

void TestInsightCommands::failedLoadCountsEarlierLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("top") << QStringList{"top"} << QByteArray("2\t192.0.2.1\n");
    QTest::newRow("histogram") << QStringList{"histogram"} << QByteArray("2026-12-01T00:00\t0\t2\n");
    // Two lines load before the bad one, so the default number of ports would report nothing here.
    QTest::newRow("scans") << QStringList{"scans", "--min-ports", "2"}
                           << QByteArray("192.0.2.1\t2\t2\t2026-12-01T00:00:00\t2026-12-01T00:00:00\n");
}

void TestInsightCommands::failedLoadCountsEarlierLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);
    // The third line breaks off after its date. The fourth is valid again and must not be counted,
    // so loading ends at the bad line instead of skipping it.
    const QByteArray log = Deny("192.0.2.1:5", "198.51.100.1:1") + Deny("192.0.2.1:5", "198.51.100.1:2")
                           + "1,[01/Dec/2026]\r\n" + Deny("192.0.2.1:5", "198.51.100.1:3");
    const RunResult result = tool_->run(arguments + QStringList{tool_->writeLog(log)});
    // The result of the lines already loaded is still written; exit code 1 tells a script that it
    // is incomplete.
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, expected);
    QVERIFY2(result.err.contains("Line 3 of"), result.err.constData());

    // With a file that cannot be opened there are no earlier lines, so nothing is written, not
    // even an empty result.
    const RunResult missing = tool_->run(arguments + QStringList{tool_->path(QStringLiteral("none.log"))});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.out, QByteArray());
    QVERIFY(!missing.err.isEmpty());
}

void TestInsightCommands::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("unknown column") << QStringList{"top", "--by", "Port"} << QByteArray("--by needs a column");
    // usageErrors() appends the log's path, which --by then takes as its column name and refuses.
    QTest::newRow("--by takes the next argument as its value") << QStringList{"top", "--by"} << QByteArray("--by needs a");
    QTest::newRow("negative limit") << QStringList{"top", "--limit", "-1"} << QByteArray("--limit needs");
    QTest::newRow("limit not a number") << QStringList{"top", "--limit=ten"} << QByteArray("--limit needs");
    QTest::newRow("--deny takes no value") << QStringList{"top", "--deny=yes"} << QByteArray("unknown option");
    QTest::newRow("--deny with --permit") << QStringList{"top", "--deny", "--permit"}
                                          << QByteArray("--deny and --permit exclude each other");
    // The reverse order, with another option in between, so the check cannot depend on which of
    // the two comes first.
    QTest::newRow("--permit with --deny") << QStringList{"top", "--permit", "--by", "To", "--deny"}
                                          << QByteArray("--deny and --permit exclude each other");
    QTest::newRow("bucket week") << QStringList{"histogram", "--bucket", "week"} << QByteArray("minute, hour or day");
    QTest::newRow("option of another command") << QStringList{"histogram", "--limit", "3"}
                                               << QByteArray("unknown option '--limit'");
    // Zero is refused here, unlike for --limit, where it means no limit.
    QTest::newRow("min-ports 0") << QStringList{"scans", "--min-ports", "0"} << QByteArray("--min-ports needs");
    QTest::newRow("negative window") << QStringList{"scans", "--window", "-5"} << QByteArray("--window needs");
    QTest::newRow("no LOGFILE") << QStringList{"scans"} << QByteArray("no LOGFILE");
}

void TestInsightCommands::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    // The row with a bare command is the one that tests a missing LOGFILE. The others get a valid
    // log, so that their error can come from nothing but the options.
    const RunResult result = tool_->run(arguments + (arguments.size() > 1 ? QStringList{tool_->writeLog(Deny("192.0.2.1:5"))}
                                                                     : QStringList{}));
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.contains(message), result.err.constData());
}

// The class is declared in a source file with Q_OBJECT, so the moc output has to be included after
// it, as done below.
FWLOG_TEST_CLASS(TestInsightCommands)
#include "test_fwlogtool_insights.moc"
