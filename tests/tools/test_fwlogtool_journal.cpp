// fwlogtool on the systemd journal (files made by systemd-journal-remote in
// the test, no journald), on logs of several hosts (Host, --fields, top --by
// Host) and the ECS export of every format.

#include "journalfixture.h"
#include "testclasses.h"
#include "toolrun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <ctime>

namespace {

// Central European time: the journal's times become local dates, and the
// ECS export's offsets are +01:00 in December.
constexpr char TestZone[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// Drops the one empty piece that split() leaves after a final newline, so empty text gives no
// lines. Empty lines elsewhere stay in the list and make a comparison fail instead of being passed
// over.
QByteArrayList Lines(const QByteArray &text)
{
    QByteArrayList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Three firewall entries of two hosts, and kernel and other lines that are not firewall entries.
QList<JournalEntry> TwoHostEntries()
{
    // The last entry is five seconds into 15 December in local time but still 14 December in UTC,
    // so dates or day buckets taken in UTC would show. Tests count on these figures: two blocked
    // entries of fw-a and one allowed entry of fw-b.
    return {
        {JournalUsec("2026-12-14T08:01:02"), "fw-a", FirewallMessage("[UFW BLOCK]", "203.0.113.1", 22)},
        {JournalUsec("2026-12-14T08:01:03"), "fw-a", "e1000e 0000:00:1f.6 eth0: NIC Link is Up 1000 Mbps"},
        // Not the kernel's: left out although it reads like an entry.
        {JournalUsec("2026-12-14T08:01:04"), "fw-a", FirewallMessage("[UFW BLOCK]", "203.0.113.99", 1), "syslog"},
        {JournalUsec("2026-12-14T09:30:00"), "fw-b", FirewallMessage("[UFW ALLOW]", "203.0.113.2", 443)},
        {JournalUsec("2026-12-15T00:00:05"), "fw-a", FirewallMessage("[UFW BLOCK]", "203.0.113.3", 23)},
    };
}

} // namespace

// One folder and one journal serve the whole class, unlike a setup before each test, and TZ is
// changed for the process while it runs. QtTest runs the slots in the order declared here, and
// that order matters: journalReadByEveryCommand() reads the whole folder as a journal directory,
// so it has to come before the tests that put damaged journals there.
class TestFwlogtoolJournal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void journalReadByEveryCommand();
    void sinceAndUntil_data();
    void sinceAndUntil();
    void badJournals_data();
    void badJournals();
    void damagedJournalKeepsTheRowsBefore();
    void followShowsNewEntries();
    void fieldsPickAndOrder_data();
    void fieldsPickAndOrder();
    void hostsOfACentralLog();
    void ecsOfEveryFormat_data();
    void ecsOfEveryFormat();

private:
    // The value of TZ before the tests; null when it was not set at all.
    QByteArray oldZone_;
    std::unique_ptr<ToolFolder> tool_;
    QString journal_; // TwoHostEntries
};

void TestFwlogtoolJournal::initTestCase()
{
    // The zone is set before the journal is written and before the tool is started, because the
    // tool inherits this environment. tzset() makes the C library of the test process itself take
    // up the change.
    oldZone_ = qgetenv("TZ");
    qputenv("TZ", TestZone);
    tzset();
    tool_ = std::make_unique<ToolFolder>(QStringLiteral(FWLOGTOOL_PATH));
    QVERIFY(tool_->isValid());
    journal_ = tool_->path(QStringLiteral("two.journal"));
    QString error;
    // The error text is passed on, so a failure to make the journal shows its cause. A failure
    // here ends the whole class, as the tests need journal_.
    QVERIFY2(WriteJournal(journal_, TwoHostEntries(), &error), qPrintable(error));
}

void TestFwlogtoolJournal::cleanupTestCase()
{
    // Null and empty are different: an unset TZ means the system's zone, an empty one does not, so
    // the variable is removed instead of being set to nothing.
    if (oldZone_.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone_);
    tzset();
}

// The kernel's firewall entries, each dated by its own time (local, with the
// year) and named by its host; the other entries are not rows.
void TestFwlogtoolJournal::journalReadByEveryCommand()
{
    const RunResult json = tool_->run({"export", "--format", "json", "--fields", "Date,Host,From,IsDeny",
                                       "--journal-file", journal_});
    QCOMPARE(json.err, QByteArray());
    QCOMPARE(json.exitCode, 0);
    // Three of the five entries come out. The network card's message carries no firewall fields,
    // and the syslog entry is not the kernel's. Keys follow the order of --fields, and IsDeny is a
    // JSON boolean, not a string.
    QCOMPARE(Lines(json.out), QByteArrayList({
        R"({"Date":"14/Dec/2026 08:01:02","Host":"fw-a","From":"203.0.113.1","IsDeny":true})",
        R"({"Date":"14/Dec/2026 09:30:00","Host":"fw-b","From":"203.0.113.2","IsDeny":false})",
        R"({"Date":"15/Dec/2026 00:00:05","Host":"fw-a","From":"203.0.113.3","IsDeny":true})",
    }));
    const RunResult stats = tool_->run({"stats", "--journal-file", journal_});
    QCOMPARE(stats.exitCode, 0);
    // Just the first two counts are compared; what stats writes after them is left open.
    QVERIFY2(stats.out.startsWith("Permit 1\nDeny 2\n"), stats.out.constData());
    const RunResult top = tool_->run({"top", "--by", "Host", "--journal-file", journal_});
    QCOMPARE(top.out, QByteArray("2\tfw-a\n1\tfw-b\n"));
    // Reads the folder instead of the file. The totals hold as long as two.journal is the sole
    // journal in it, which is true while this test runs first.
    const RunResult histogram = tool_->run({"histogram", "--bucket", "day", "--journal-dir", tool_->path(".")});
    QCOMPARE(histogram.out, QByteArray("2026-12-14T00:00\t1\t1\n2026-12-15T00:00\t0\t1\n"));
    // Each denied source has a single port here, so the threshold is lowered to 1 to have
    // something reported.
    const RunResult scans = tool_->run({"scans", "--min-ports", "1", "--journal-file", journal_});
    QCOMPARE(scans.exitCode, 0);
    QVERIFY2(scans.out.contains("203.0.113.3"), scans.out.constData());
}

void TestFwlogtoolJournal::sinceAndUntil_data()
{
    QTest::addColumn<QStringList>("span");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("sources"); // the From of the rows, or a part of the message
    QTest::newRow("since a time") << QStringList{"--since", "2026-12-14T09:00"} << 0
                                  << QByteArray("203.0.113.2\n203.0.113.3\n");
    // The time equals that of the second firewall entry, so the start of the span is included. A
    // space is accepted in place of the T.
    QTest::newRow("since, with a space") << QStringList{"--since", "2026-12-14 09:30:00"} << 0
                                         << QByteArray("203.0.113.2\n203.0.113.3\n");
    // A date alone reaches to the end of its day: 09:30 on the 14th is in, and the entry five
    // seconds after midnight is out.
    QTest::newRow("until a date: its whole day") << QStringList{"--until", "2026-12-14"} << 0
                                                 << QByteArray("203.0.113.1\n203.0.113.2\n");
    QTest::newRow("both ends included") << QStringList{"--since", "2026-12-14T08:01:02", "--until",
                                                       "2026-12-14T09:30:00"}
                                        << 0 << QByteArray("203.0.113.1\n203.0.113.2\n");
    // The start of the 15th lies after the end of the 14th, so the span is empty and is refused as
    // a usage error instead of giving no rows.
    QTest::newRow("since after until") << QStringList{"--since", "2026-12-15", "--until", "2026-12-14"} << 2
                                       << QByteArray("is after --until");
    QTest::newRow("not a date") << QStringList{"--since", "yesterday"} << 2 << QByteArray("ISO 8601");
}

void TestFwlogtoolJournal::sinceAndUntil()
{
    QFETCH(QStringList, span);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, sources);
    // With the single field From, each row is one address, so the output shows directly which
    // entries fall in the span.
    const RunResult result = tool_->run(QStringList{"export", "--format", "tsv", "--fields", "From",
                                                    "--journal-file", journal_} + span);
    QCOMPARE(result.exitCode, exitCode);
    if (exitCode == 0)
        QCOMPARE(result.out, "From\n" + sources);
    else
        QVERIFY2(result.err.contains(sources), result.err.constData());
}

void TestFwlogtoolJournal::badJournals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    // Exit code 1 stands for a journal that cannot be read, 2 for arguments that do not go
    // together. The file names are relative, so they count on the tool being run inside its
    // folder.
    QTest::newRow("not a journal") << QStringList{"--journal-file", "text.journal"} << 1
                                   << QByteArray("it is not a journal");
    QTest::newRow("cut short") << QStringList{"--journal-file", "cut.journal"} << 1
                               << QByteArray("it is not a journal, or it is damaged or cut short");
    QTest::newRow("missing") << QStringList{"--journal-file", "none.journal"} << 1
                             << QByteArray("none.journal: No such file");
    QTest::newRow("journal and a log") << QStringList{"--journal", "fw.log"} << 2 << QByteArray("name no LOGFILE");
    QTest::newRow("--since without the journal") << QStringList{"--since", "2026-12-14", "fw.log"} << 2
                                                  << QByteArray("add --journal");
    QTest::newRow("file and directory") << QStringList{"--journal-file", "a.journal", "--journal-dir", "."} << 2
                                        << QByteArray("do not go together");
}

// A clear message, the exit status, and no output.
void TestFwlogtoolJournal::badJournals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    tool_->writeLog("Dec 14 08:01:02 gw kernel: not a journal at all\n", QStringLiteral("text.journal"));
    QFile whole(journal_);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // The first third keeps the start of the file and loses the rest, so it begins like a journal
    // but cannot be read as one.
    tool_->writeLog(whole.read(whole.size() / 3), QStringLiteral("cut.journal"));
    // Three commands are run to show that they report a bad journal alike. For export this
    // includes writing no heading line before the failure.
    for (const QString &command : {QStringLiteral("export"), QStringLiteral("stats"), QStringLiteral("top")}) {
        const RunResult result = tool_->run(QStringList{command} + arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.contains(message), result.err.constData());
        QCOMPARE(result.out, QByteArray());
    }
}

// Damage in the middle of the entries: the rows before it are written, then
// the cause, exit 1.
void TestFwlogtoolJournal::damagedJournalKeepsTheRowsBefore()
{
    QList<JournalEntry> entries;
    // Entry i is one second after the one before and has port 1000 + i, so a port identifies its
    // entry. The addresses repeat after 200 entries and do not.
    for (int i = 0; i < 2000; ++i)
        entries.append({JournalUsec("2026-12-14T08:00:00") + i * 1000000LL, "fw-a",
                        FirewallMessage("[UFW BLOCK]", "198.51.100." + QByteArray::number(i % 200 + 1), 1000 + i)});
    const QString path = tool_->path(QStringLiteral("damaged.journal"));
    QVERIFY(WriteJournal(path, entries));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Port 2000 belongs to entry 1000, halfway through. The search finds it if the message is
    // stored as plain text, and the next line stops the test when it is not. readAll() has moved
    // the position to the end, hence the seek before writing.
    const qsizetype middle = file.readAll().indexOf("DPT=2000 ");
    QVERIFY(middle > 0);
    QVERIFY(file.seek(middle));
    // 4,000 bytes are far longer than one message, so the damage also hits the journal's own
    // structures around it and not just the text of one entry.
    file.write(QByteArray(4000, '\xff'));
    // Closing writes out what QFile still buffers, so the tool, a separate process, sees the
    // damage.
    file.close();

    const RunResult result = tool_->run({"export", "--format", "tsv", "--journal-file", path});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("damaged") && result.err.contains("entries before the damage were read"),
             result.err.constData());
    // The heading line is not a row.
    const qsizetype rows = Lines(result.out).size() - 1;
    // Which entry is the last readable one depends on how the journal is laid out, so the number
    // is bounded and not fixed: over 100 shows that earlier rows were kept, under 2000 that
    // reading stopped.
    QVERIFY2(rows > 100 && rows < 2000, qPrintable(QString::number(rows)));
    // Port 1000 is the very first entry. The tabs make it match a whole cell, not digits inside
    // another value.
    QVERIFY(result.out.contains("\t1000\t"));
}

// New entries of a followed journal come out while it runs; SIGINT ends the
// export with exit 0.
void TestFwlogtoolJournal::followShowsNewEntries()
{
    // A folder of its own keeps the journals of the other tests out of the followed directory.
    const QString dir = tool_->path(QStringLiteral("followed"));
    QVERIFY(QDir().mkpath(dir));
    const QString file = dir + QStringLiteral("/system.journal");
    QVERIFY(WriteJournal(file, {{JournalUsec("2026-12-14T08:00:00"), "fw-a",
                                 FirewallMessage("[UFW BLOCK]", "203.0.113.10", 22)}}));
    // Started directly with QProcess, because tool_->run() returns the result of a finished run
    // and this one must still be running when the second entry is written.
    QProcess follow;
    follow.start(QStringLiteral(FWLOGTOOL_PATH), {"export", "--follow", "--format", "tsv", "--fields", "From",
                                                  "--journal-dir", dir});
    QByteArray out;
    // Each poll takes the output read so far out of the process, so it has to be added to out;
    // otherwise a row split over two polls would be missed. Waiting for the first row also makes
    // sure that the second entry is written while the tool is already following.
    QTRY_VERIFY_WITH_TIMEOUT((out += follow.readAllStandardOutput()).contains("203.0.113.10\n"), 10000);
    QVERIFY(WriteJournal(file, {{JournalUsec("2026-12-14T08:00:01"), "fw-b",
                                 FirewallMessage("[UFW BLOCK]", "203.0.113.11", 22)}}));
    QTRY_VERIFY_WITH_TIMEOUT((out += follow.readAllStandardOutput()).contains("203.0.113.11\n"), 10000);
    ::kill(pid_t(follow.processId()), SIGINT);
    // Waits for the end after the signal and returns what was still unread, which is joined to out
    // below.
    const RunResult result = FinishProcess(follow, 10000);
    QCOMPARE(result.exitCode, 0);
    // The complete output: one heading, and both rows once each, so the new entry does not cause
    // the earlier one to be written again.
    QCOMPARE(out + result.out, QByteArray("From\n203.0.113.10\n203.0.113.11\n"));
}

void TestFwlogtoolJournal::fieldsPickAndOrder_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QByteArray>("out");
    // PortTo is requested by its field name but headed Port, and csv lines end in CRLF.
    QTest::newRow("csv") << "csv" << "Date,Host,From,PortTo"
                         << QByteArray("Date,Host,From,Port\r\n14/Dec/2026 08:01:02,fw-a,192.0.2.1,22\r\n");
    // The columns follow the request, not the usual order, and the names match in any case while
    // the heading keeps its normal spelling.
    QTest::newRow("tsv, any case, IsDeny first") << "tsv" << "isdeny,host,portfrom"
                                                 << QByteArray("IsDeny\tHost\tPort\ntrue\tfw-a\t4000\n");
    QTest::newRow("json") << "json" << "Host,To"
                          << QByteArray(R"({"Host":"fw-a","To":"192.0.2.9"})" "\n");
    // The default columns leave Host out, though the line has one. Both port columns are headed
    // Port, and the empty cell before true is the owner, which a kernel line does not give.
    QTest::newRow("csv without --fields: no Host")
        << "csv" << "" << QByteArray("Type,Date,Rule,Action,Direction,Protocol,From,Port,To,Port,Owner,IsDeny\r\n"
                                     "Deny,14/Dec/2026 08:01:02,UFW BLOCK,Blocked,In,TCP,192.0.2.1,4000,192.0.2.9,"
                                     "22,,true\r\n");
}

void TestFwlogtoolJournal::fieldsPickAndOrder()
{
    QFETCH(QString, format);
    QFETCH(QString, fields);
    QFETCH(QByteArray, out);
    const QString log = tool_->writeLog("2026-12-14T08:01:02+01:00 fw-a kernel: [UFW BLOCK] IN=eth0 OUT= "
                                        "SRC=192.0.2.1 DST=192.0.2.9 PROTO=TCP SPT=4000 DPT=22\n");
    QStringList arguments{"export", "--format", format};
    // An empty --fields is an error in itself, as the loop below checks, so the option is left out
    // to get the default columns.
    if (!fields.isEmpty())
        arguments << "--fields" << fields;
    const RunResult result = tool_->run(arguments << log);
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, out);

    // A name that merely begins like a field, an empty name after a trailing comma, and an empty
    // list: each is refused with exit code 2.
    for (const QString &bad : {QStringLiteral("Date,Hostname"), QStringLiteral("Date,"), QStringLiteral("")}) {
        const RunResult refused = tool_->run({"export", "--fields", bad, log});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains("unknown field"), refused.err.constData());
    }
}

// A central syslog server's file: each line keeps its firewall's name.
void TestFwlogtoolJournal::hostsOfACentralLog()
{
    const QString log = tool_->writeLog(
        "2026-12-14T08:01:02+01:00 fw-a kernel: DROP IN=eth0 OUT= SRC=192.0.2.1 DST=192.0.2.9 PROTO=UDP SPT=1 DPT=2\n"
        "2026-12-14T08:01:03+01:00 fw-b kernel: DROP IN=eth0 OUT= SRC=192.0.2.1 DST=192.0.2.9 PROTO=UDP SPT=1 DPT=2\n"
        "2026-12-14T08:01:04+01:00 fw-b kernel: ACCEPT IN=eth0 OUT= SRC=192.0.2.1 DST=192.0.2.9 PROTO=UDP SPT=1 DPT=2\n",
        QStringLiteral("central.log"));
    // The lines differ in host and verdict, not in source, so the counts can come from the host
    // name alone. fw-b has two lines, one of them accepted.
    QCOMPARE(tool_->run({"top", "--by", "host", log}).out, QByteArray("2\tfw-b\n1\tfw-a\n"));
    // Without the accepted line both hosts have one, and the tie is ordered by name.
    QCOMPARE(tool_->run({"top", "--by", "Host", "--deny", log}).out, QByteArray("1\tfw-a\n1\tfw-b\n"));
    QCOMPARE(tool_->run({"top", "--by", "Hosts", log}).exitCode, 2);
}

void TestFwlogtoolJournal::ecsOfEveryFormat_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QString>("original");   // the file whose lines event.original holds; empty: the journal
    QTest::addColumn<QString>("timestamp");  // of the first row
    QTest::addColumn<QString>("host");       // host.name of the first row, or none
    QTest::addColumn<QString>("ownerKey");   // the field the first row's owner gives, or none
    const QString examples = QStringLiteral(EXAMPLES_DIR "/");
    // The log's dates carry no zone, so +01:00 comes from TestZone. It names no host either, and
    // its owner is a program, not a process number.
    QTest::newRow("personal firewall") << QStringList{examples + "firewall.log"} << examples + "firewall.log"
                                       << "2026-12-01T00:00:00+01:00" << "" << "process.executable";
    QTest::newRow("ufw") << QStringList{examples + "ufw.log"} << examples + "ufw.log"
                         << "2026-12-14T08:01:02+01:00" << "gateway" << "";
    // The line's own offset counts, not this machine's.
    QTest::newRow("nftables, rfc 3339 with offset") << QStringList{examples + "nftables.log"}
                                                    << examples + "nftables.log" << "2026-12-14T09:15:00+01:00"
                                                    << "router" << "";
    QTest::newRow("windows firewall") << QStringList{examples + "pfirewall.log"} << examples + "pfirewall.log"
                                      << "2026-12-14T08:01:02+01:00" << "" << "process.pid";
    // The original column is empty because a journal has no text lines to compare with; the test
    // then checks the form of event.original instead.
    QTest::newRow("journal") << QStringList{"--journal-file", "two.journal"} << QString()
                             << "2026-12-14T08:01:02+01:00" << "fw-a" << "";
}

// One object a line; the fields every row has, the ones of its format, and
// the row's own line in event.original.
void TestFwlogtoolJournal::ecsOfEveryFormat()
{
    QFETCH(QStringList, input);
    QFETCH(QString, original);
    QFETCH(QString, timestamp);
    QFETCH(QString, host);
    QFETCH(QString, ownerKey);
    if (input.first().endsWith(QStringLiteral("ufw.log"))) // the year comes from the file's time
        input.prepend(QStringLiteral("--input-format=netfilter"));
    const RunResult result = tool_->run(QStringList{"export", "--format", "ecs"} + input);
    QCOMPARE(result.exitCode, 0);
    const QByteArrayList rows = Lines(result.out);
    QVERIFY(!rows.isEmpty());
    QByteArrayList lines;
    if (!original.isEmpty()) {
        QFile file(original);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Logs with CRLF are brought to plain newlines, since event.original is compared without
        // its line ending.
        lines = Lines(file.readAll().replace("\r\n", "\n"));
    }
    for (const QByteArray &row : rows) {
        QJsonParseError error;
        // A row that does not parse gives an empty object, so the parse error is checked before
        // the fields.
        const QJsonObject object = QJsonDocument::fromJson(row, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, row.constData());
        // The dotted names are single flat keys, not nested objects; value() looks up the whole
        // name.
        QCOMPARE(object.value("observer.type").toString(), QStringLiteral("firewall"));
        const QString outcome = object.value("event.outcome").toString();
        const QJsonArray type = object.value("event.type").toArray();
        // Comparing two truth values checks both directions: "failure" without "denied" fails, and
        // so does "denied" without "failure". An entry that was merely logged passes with neither
        // outcome and neither type.
        QVERIFY2((outcome == "failure") == type.contains(QStringLiteral("denied")), row.constData());
        QVERIFY2((outcome == "success") == type.contains(QStringLiteral("allowed")), row.constData());
        QVERIFY2(!object.value("event.action").toString().isEmpty(), row.constData());
        QVERIFY2(!object.value("source.ip").toString().isEmpty(), row.constData());
        QVERIFY2(!object.value("destination.ip").toString().isEmpty(), row.constData());
        const QString transport = object.value("network.transport").toString();
        QVERIFY2(!transport.isEmpty() && transport == transport.toLower(), row.constData());
        // Holds for each row because the inputs are dated in winter; a summer date would have
        // +02:00 in TestZone.
        QVERIFY2(object.value("@timestamp").toString().endsWith(QStringLiteral("+01:00")), row.constData());
        const QString line = object.value("event.original").toString();
        if (!original.isEmpty())
            QVERIFY2(lines.contains(line.toUtf8()), row.constData());
        else
            QVERIFY2(line.contains(QStringLiteral(" kernel: [UFW ")), row.constData());
    }
    const QJsonObject first = QJsonDocument::fromJson(rows.first()).object();
    QCOMPARE(first.value("@timestamp").toString(), timestamp);
    // A missing key also reads as an empty string, so this passes for a log without hosts. The
    // contains() check below tells an absent host.name from an empty one.
    QCOMPARE(first.value("host.name").toString(), host);
    QVERIFY2(QStringList({"tcp", "udp"}).contains(first.value("network.transport").toString()), rows.first().constData());
    QCOMPARE(first.contains("host.name"), !host.isEmpty());
    if (!ownerKey.isEmpty())
        QVERIFY2(first.contains(ownerKey), rows.first().constData());
    // The process number must be a JSON number; quoted digits would satisfy contains() but not
    // this.
    if (ownerKey == "process.pid")
        QVERIFY(first.value("process.pid").isDouble());
    // A protocol without ports may leave the key out, but when it is there it has to be a number.
    if (!first.value("destination.port").isUndefined())
        QVERIFY(first.value("destination.port").isDouble());
}

FWLOG_TEST_CLASS(TestFwlogtoolJournal)
#include "test_fwlogtool_journal.moc"
