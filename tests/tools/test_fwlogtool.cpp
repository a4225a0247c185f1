// Runs the real fwlogtool binary on small logs in a temporary folder.

#include "testclasses.h"
#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

// One log line with a fixed date; `source` and `destination` are "address" or
// "address:port".
QByteArray Line(const QByteArray &type, const QByteArray &rule, const QByteArray &protocol,
                const QByteArray &source, const QByteArray &destination, const QByteArray &owner)
{
    // No line end is added, so callers append CR LF, LF or a lone CR themselves, or leave the last
    // line open. Action and direction are fixed at Blocked and In even for type "2", which is why
    // expected Permit rows still say Blocked.
    return type + ",[01/Dec/2026 00:00:00] Rule '" + rule + "' Blocked:In " + protocol + " " + source
           + "->" + destination + ", Owner: " + owner;
}

// These three differ in type, protocol and ports, so the stats test can tell its counters apart.
// DenyUdp is also the plain good line that most failure cases build on.
const QByteArray DenyUdp = Line("1", "Block all", "UDP", "192.0.2.1:1027", "198.51.100.2:53", "app.exe");
const QByteArray PermitTcp = Line("2", "Browser", "TCP", "192.0.2.3:4177", "203.0.113.4:443", "C:\\b.exe");
const QByteArray DenyIcmp = Line("1", "Ping", "ICMP Echo", "192.0.2.5", "192.0.2.6", "System");

// Zero-based index into a split TSV row: Type is 0, Rule 2, Protocol 5 and Owner 10, with IsDeny
// last at 11.
constexpr int ColumnOwner = 10;

// CSV records end in CR LF and TSV records in LF. Both headers name two columns Port, so tests
// address cells by position and not by name.
const QByteArray CsvHeader = "Type,Date,Rule,Action,Direction,Protocol,From,Port,To,Port,Owner,IsDeny\r\n";
const QByteArray TsvHeader = "Type\tDate\tRule\tAction\tDirection\tProtocol\tFrom\tPort\tTo\tPort\tOwner\tIsDeny\n";
// The row expected for DenyUdp. The protocol cell is "UDP " with its trailing space, because the
// native format's cells are compared as cut, untrimmed.
const QByteArray DenyUdpCsv =
    "Deny,01/Dec/2026 00:00:00,Block all,Blocked,In,UDP ,192.0.2.1,1027,198.51.100.2,53,app.exe,true\r\n";

} // namespace

// Each test writes a log into the temporary folder, starts the binary on it and compares standard
// output, standard error and exit status. The statuses expected are 0 for success, 1 for a log
// that cannot be read or output that cannot be written, and 2 for wrong arguments.
class TestFwlogtool : public QObject {
    Q_OBJECT

private slots:
    void init();
    void exportRows_data();
    void exportRows();
    void stats_data();
    void stats();
    void failedLoadKeepsEarlierRows_data();
    void failedLoadKeepsEarlierRows();
    void missingOrUnreadableLog_data();
    void missingOrUnreadableLog();
    void usageErrors_data();
    void usageErrors();
    void help();
    void failedWriteIsReported();
    void linesAcrossReadBlocks();
    void statsAgreeWithExportOnExampleLog();
    void otherFormats_data();
    void otherFormats();
    void firewallLinesBeyondTheDetectionWindow_data();
    void firewallLinesBeyondTheDetectionWindow();
    void statsAgreeWithExportOnOtherFormats_data();
    void statsAgreeWithExportOnOtherFormats();
    void exportFollowThroughAppendRotationAndTruncation();
    void exportFollowOfMissingLog();

private:
    // Replaced by init, so a log written for one data row is not reused by the next.
    std::unique_ptr<ToolFolder> tool_;
};

void TestFwlogtool::init()
{
    // Qt Test calls init before each data row as well as before each plain test function, so every
    // row gets its own folder.
    tool_ = std::make_unique<ToolFolder>(QStringLiteral(FWLOGTOOL_PATH));
    QVERIFY(tool_->isValid());
}

void TestFwlogtool::exportRows_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("csv is the default, records end in CR LF")
        << QStringList{} << DenyUdp + "\r\n" << CsvHeader + DenyUdpCsv;
    // The rule holds both a comma and quotes, the owner a comma alone. Either is enough to have
    // the cell quoted, while the cells without them stay bare.
    QTest::newRow("csv: comma and quote quoted, quotes doubled")
        << QStringList{"--format", "csv"}
        << Line("2", "Allow \"web\", mail", "TCP", "192.0.2.3:80", "192.0.2.4:81", "a,b.exe")
        << CsvHeader
               + "Permit,01/Dec/2026 00:00:00,\"Allow \"\"web\"\", mail\",Blocked,In,TCP ,192.0.2.3,80,"
                 "192.0.2.4,81,\"a,b.exe\",false\r\n";
    // The space between protocol and source lands in different cells: "UDP " keeps it, but after
    // the longer "ICMP Echo" it goes to the start of the From cell. An empty rule and an empty
    // owner are valid and give empty cells.
    QTest::newRow("csv: empty port cells, ICMP, lines ending in LF")
        << QStringList{"--format=csv"} << DenyIcmp + "\n" + Line("2", "", "UDP", "192.0.2.1", "192.0.2.2", "") + "\n"
        << CsvHeader + "Deny,01/Dec/2026 00:00:00,Ping,Blocked,In,ICMP Echo, 192.0.2.5,,192.0.2.6,,System,true\r\n"
               "Permit,01/Dec/2026 00:00:00,,Blocked,In,UDP ,192.0.2.1,,192.0.2.2,,,false\r\n";
    // Type 3 is neither Deny nor Permit, so its Type cell shows the raw "3" and IsDeny stays true
    // from the Deny line above it. The row also covers a lone CR as line end.
    QTest::newRow("csv: other type keeps the colour of the line before it")
        << QStringList{} << DenyUdp + "\r" + Line("3", "x", "TCP", "192.0.2.1:1", "192.0.2.2:2", "o") + "\r"
        << CsvHeader + DenyUdpCsv
               + "3,01/Dec/2026 00:00:00,x,Blocked,In,TCP ,192.0.2.1,1,192.0.2.2,2,o,true\r\n";
    // The literals are split before "ck" because c is a hex digit and would be taken into the
    // escape in front of it. The second line's bytes are not valid UTF-8 and are read as Latin-1,
    // so both lines must give the same record, hence repeated(2).
    QTest::newRow("csv: UTF-8 and Latin-1 lines both come out as UTF-8")
        << QStringList{} << Line("1", "Bl\xc3\xb6" "ck", "TCP", "192.0.2.1:1", "192.0.2.2:2", "M\xc3\xbcller") + "\r\n"
               + Line("1", "Bl\xf6" "ck", "TCP", "192.0.2.1:1", "192.0.2.2:2", "M\xfcller") + "\r\n"
        << CsvHeader
               + QByteArray("Deny,01/Dec/2026 00:00:00,Bl\xc3\xb6" "ck,Blocked,In,TCP ,192.0.2.1,1,192.0.2.2,2,"
                            "M\xc3\xbcller,true\r\n").repeated(2);
    // A raw tab in the rule would shift the later cells, so it comes out as backslash and t.
    // Backslashes are doubled to keep the two apart.
    QTest::newRow("tsv: backslash and tab escaped, records end in LF")
        << QStringList{"--format", "tsv"}
        << Line("2", "Tab\there", "TCP", "192.0.2.3:80", "192.0.2.4:81", "C:\\Apps\\a b.exe")
        << TsvHeader
               + "Permit\t01/Dec/2026 00:00:00\tTab\\there\tBlocked\tIn\tTCP \t192.0.2.3\t80\t192.0.2.4\t81\t"
                 "C:\\\\Apps\\\\a b.exe\tfalse\n";
    // JSON has no header, one object per line, and separate keys PortFrom and PortTo where CSV
    // repeats Port. It also carries a Host key, empty here, that the CSV and TSV headers lack.
    QTest::newRow("json: keys, strings as cut, boolean IsDeny")
        << QStringList{"--format", "json"} << DenyUdp + "\r\n" + DenyIcmp
        << QByteArray("{\"Type\":\"Deny\",\"Date\":\"01/Dec/2026 00:00:00\",\"Rule\":\"Block all\","
                      "\"Action\":\"Blocked\",\"Direction\":\"In\",\"Protocol\":\"UDP \",\"From\":\"192.0.2.1\","
                      "\"PortFrom\":\"1027\",\"To\":\"198.51.100.2\",\"PortTo\":\"53\",\"Owner\":\"app.exe\",\"Host\":\"\","
                      "\"IsDeny\":true}\n"
                      "{\"Type\":\"Deny\",\"Date\":\"01/Dec/2026 00:00:00\",\"Rule\":\"Ping\","
                      "\"Action\":\"Blocked\",\"Direction\":\"In\",\"Protocol\":\"ICMP Echo\",\"From\":\" 192.0.2.5\","
                      "\"PortFrom\":\"\",\"To\":\"192.0.2.6\",\"PortTo\":\"\",\"Owner\":\"System\",\"Host\":\"\","
                      "\"IsDeny\":true}\n");
    QTest::newRow("json: quotes, backslashes, control characters, NUL, Latin-1")
        << QStringList{"--format", "json"}
        << Line("2", "say \"hi\"\t\x01", "TCP", "192.0.2.3:80", "192.0.2.4:81", QByteArray("C:\\x\0y\x1f\xe9", 8))
        << QByteArray("{\"Type\":\"Permit\",\"Date\":\"01/Dec/2026 00:00:00\",\"Rule\":\"say \\\"hi\\\"\\t\\u0001\","
                      "\"Action\":\"Blocked\",\"Direction\":\"In\",\"Protocol\":\"TCP \",\"From\":\"192.0.2.3\","
                      "\"PortFrom\":\"80\",\"To\":\"192.0.2.4\",\"PortTo\":\"81\","
                      "\"Owner\":\"C:\\\\x\\u0000y\\u001f\xc3\xa9\",\"Host\":\"\",\"IsDeny\":false}\n");
    // An empty log is not an error: exportRows demands status 0 and nothing on standard error for
    // it too.
    QTest::newRow("csv: empty log gives the header alone") << QStringList{} << QByteArray() << CsvHeader;
    QTest::newRow("json: empty log gives nothing") << QStringList{"--format", "json"} << QByteArray()
                                                   << QByteArray();
    // If the mark were kept, its three bytes would stand in front of the type digit and the Type
    // cell would no longer be Deny.
    QTest::newRow("byte-order mark skipped") << QStringList{} << "\xef\xbb\xbf" + DenyUdp
                                             << CsvHeader + DenyUdpCsv;
}

void TestFwlogtool::exportRows()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, expected);

    // The path goes last, after the options. Standard error is compared before the exit code, so a
    // failing run shows its own message in the test report.
    const RunResult result = tool_->run(QStringList{"export"} + options + QStringList{tool_->writeLog(log)});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, expected);
}

void TestFwlogtool::stats_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("expected");

    // Total is the sum of Permit and Deny, not the number of lines: the five lines below give 2 +
    // 2 = 4. The "udp" line adds to neither Total nor UDP, as its type is 3 and protocol names are
    // matched by case.
    const QByteArray other = Line("3", "x", "udp", "192.0.2.1:1", "192.0.2.2:2", "o");
    QTest::newRow("mixed log, other type and lower-case protocol count in neither")
        << DenyUdp + "\r\n" + PermitTcp + "\r\n" + DenyIcmp + "\r\n" + other + "\r\n" + PermitTcp + "\r\n"
        << QByteArray("Permit 2\nDeny 2\nTCP 2\nUDP 1\nICMP 1\nTotal 4\n");
    // The zero counters are printed too, so a reader of the output finds the same six lines
    // whatever such a log holds.
    QTest::newRow("empty log") << QByteArray() << QByteArray("Permit 0\nDeny 0\nTCP 0\nUDP 0\nICMP 0\nTotal 0\n");
}

void TestFwlogtool::stats()
{
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, expected);

    const RunResult result = tool_->run({"stats", tool_->writeLog(log)});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, expected);
}

void TestFwlogtool::failedLoadKeepsEarlierRows_data()
{
    // badLine counts from 1, and every line before it is well formed. failedLoadKeepsEarlierRows
    // relies on that to work out how many rows survive.
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("badLine");

    QTest::newRow("short line") << DenyUdp + "\r\n" + DenyUdp + "\r\n1,[01/Dec/2026]\r\n" + DenyUdp << 3;
    QTest::newRow("empty line") << DenyUdp + "\r\n" + DenyUdp + "\r\n\r\n" + DenyUdp << 3;
    // One terminator after the last line is fine, as other rows show. The second one makes an
    // empty third line, which fails like the empty line in the row above.
    QTest::newRow("second terminator at the end") << DenyUdp + "\r\n" + DenyUdp + "\n\n" << 3;
    // The copy is needed because replace changes the array in place and DenyUdp is const and
    // shared by the other tests.
    QTest::newRow("no arrow") << DenyUdp + "\n" + DenyUdp + "\n" + QByteArray(DenyUdp).replace("->", "=>") << 3;
    QTest::newRow("bad first line") << "garbage\r\n" + DenyUdp << 1;
}

void TestFwlogtool::failedLoadKeepsEarlierRows()
{
    QFETCH(QByteArray, log);
    QFETCH(int, badLine);
    const QString path = tool_->writeLog(log);
    // The rows before the bad line are still written: two for badLine 3, and for badLine 1
    // repeated(0) is empty, leaving the header alone. A good line after the bad one must not
    // appear.
    const QByteArray keptRows = CsvHeader + DenyUdpCsv.repeated(badLine - 1);

    const RunResult exported = tool_->run({"export", path});
    QCOMPARE(exported.exitCode, 1);
    QCOMPARE(exported.out, keptRows);
    // Exactly one line of message, even though further good lines follow the bad one. The next
    // checks want the log's path and the line number in it.
    QCOMPARE(exported.err.count('\n'), 1);
    QVERIFY2(exported.err.endsWith('\n'), exported.err.constData());
    QVERIFY2(exported.err.contains(path.toUtf8()), exported.err.constData());
    QVERIFY2(exported.err.contains(QByteArray::number(badLine)), exported.err.constData());

    // Unlike export, stats has no partial result: on a bad line it prints no counts at all, so
    // they cannot be taken for the whole log's. The message must be the same as export's.
    const RunResult stats = tool_->run({"stats", path});
    QCOMPARE(stats.exitCode, 1);
    QCOMPARE(stats.out, QByteArray());
    QCOMPARE(stats.err, exported.err);
}

void TestFwlogtool::missingOrUnreadableLog_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");

    QTest::newRow("export, missing file") << "export" << "missing.log";
    QTest::newRow("stats, missing file") << "stats" << "missing.log";
    // The folder itself exists, so this case gets past a plain check for existence and has to fail
    // on reading.
    QTest::newRow("export, a folder") << "export" << ".";
}

void TestFwlogtool::missingOrUnreadableLog()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    const QString path = tool_->path(name);

    const RunResult result = tool_->run({command, path});
    QCOMPARE(result.exitCode, 1);
    // Not even the CSV header may be written when the log cannot be read. This differs from an
    // empty log, which does give the header.
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.err.count('\n'), 1);
    // Either spelling of the path is accepted, since the "." case gives a path that cleanPath
    // shortens and the message may show it in either form.
    QVERIFY2(result.err.contains(QDir::cleanPath(path).toUtf8()) || result.err.contains(path.toUtf8()),
             result.err.constData());
}

void TestFwlogtool::usageErrors_data()
{
    // Each row is a whole argument list, run as it stands without a log path added. The cases
    // cover missing, unknown and misplaced arguments, including options that one command takes and
    // the other refuses.
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"show", "fw.log"};
    QTest::newRow("export without a file") << QStringList{"export"};
    QTest::newRow("stats without a file") << QStringList{"stats"};
    QTest::newRow("unknown format") << QStringList{"export", "--format", "xml", "fw.log"};
    QTest::newRow("format without a value") << QStringList{"export", "fw.log", "--format"};
    QTest::newRow("rotations of two files") << QStringList{"stats", "--rotations", "fw.log", "fw.log"};
    QTest::newRow("unknown option") << QStringList{"export", "-x", "fw.log"};
    QTest::newRow("format is no stats option") << QStringList{"stats", "--format", "csv", "fw.log"};
    QTest::newRow("unknown input format") << QStringList{"stats", "--input-format", "syslog", "fw.log"};
    QTest::newRow("input format without a value") << QStringList{"export", "fw.log", "--input-format"};
    // The value is given here but empty. It must be refused as well and not be read as leaving the
    // option out, which would turn detection on.
    QTest::newRow("input format, empty value") << QStringList{"export", "--input-format=", "fw.log"};
}

void TestFwlogtool::usageErrors()
{
    QFETCH(QStringList, arguments);
    tool_->writeLog(DenyUdp);

    const RunResult result = tool_->run(arguments);
    // Status 2 sets wrong arguments apart from status 1 for a log that fails to load, so a script
    // can tell them apart. The usage text goes to standard error, leaving standard output empty.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.contains("usage: fwlogtool export"), result.err.constData());
}

void TestFwlogtool::help()
{
    // Help that was asked for is a success: status 0 and text on standard output, where
    // usageErrors expects status 2 and standard error. The missing INPUT is no error beside
    // --help.
    const RunResult result = tool_->run({"export", "--help"});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.startsWith("usage: fwlogtool export [--follow] [--input-format FORMAT] [--format csv|tsv|json|ecs] [--fields LIST] INPUT\n"));
    QVERIFY(result.out.contains("netfilter"));
    QVERIFY(result.out.contains("CR LF"));
    QCOMPARE(result.err, QByteArray());
}

void TestFwlogtool::failedWriteIsReported()
{
    // On Linux /dev/full can be opened but refuses every write as if the disk were full, so the
    // failure comes from writing and not from opening.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this system");
    // The process is set up by hand because its standard output has to go to the device. The log
    // itself is valid, so status 1 can only come from the output side.
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(FWLOGTOOL_PATH), {"export", tool_->writeLog(DenyUdp)});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.startsWith("fwlogtool: cannot write the output"), err.constData());
}

// The log is read in blocks whose size is a power of two of at least 64 KiB.
// At every multiple of 64 KiB this log puts a line end or a character where a
// block boundary splits it; every row must still come out whole.
void TestFwlogtool::linesAcrossReadBlocks()
{
    QByteArray log;
    QList<QByteArray> expectedOwners; // as UTF-8
    // Appends one line and notes the owner expected for it. Export writes UTF-8, so an owner given
    // as Latin-1 is converted for the comparison while the log keeps the raw byte.
    const auto add = [&](const QByteArray &owner, const char *end, bool latin1 = false) {
        log += Line("1", "x", "UDP", "192.0.2.1:1", "192.0.2.2:2", owner) + end;
        expectedOwners << (latin1 ? QString::fromLatin1(owner).toUtf8() : owner);
    };
    // With an empty owner the line has 82 bytes. All lines here share these other fields, so the
    // owner's length alone decides where a line ends.
    const qsizetype lineWithoutOwner = Line("1", "x", "UDP", "192.0.2.1:1", "192.0.2.2:2", "").size();
    for (int k = 1; k <= 40; ++k) {
        const qsizetype boundary = qsizetype(k) * 65536;
        // Filler lines of 82 + 100 + 2 = 184 bytes are added until at most 382 bytes are left
        // before the boundary. More than 198 are then still left, so room below lies between 117
        // and 300 and room - 1 cannot go negative.
        while (boundary - log.size() > lineWithoutOwner + 300)
            add(QByteArray(100, 'p'), "\r\n");
        // For the first boundary, 355 filler lines take 65320 bytes and leave 216, so room is 216
        // - 82 = 134. Case 1 then writes 133 letters, which puts C3 at offset 65535 and A9 at
        // 65536, on either side of the boundary.
        const qsizetype room = boundary - log.size() - lineWithoutOwner; // owner bytes up to the boundary
        // Five is coprime to any power of two, so larger blocks meet all the cases too: with 512
        // KiB blocks the boundaries are k = 8, 16, 24, 32 and 40, which give cases 3, 1, 4, 2 and
        // 0.
        switch (k % 5) {
        case 0: add(QByteArray(room - 1, 'a'), "\r\n"); break;           // CR | LF
        case 1: add(QByteArray(room - 1, 'b') + "\xc3\xa9" "b", "\r"); break; // UTF-8 character split
        case 2: add(QByteArray(room, 'c') + "\xe9", "\n", true); break;    // | Latin-1 byte
        case 3: add(QByteArray(room, 'd'), "\r\n"); break;               // | CR LF
        case 4: add(QByteArray(room - 1, 'e'), "\r"); break;              // lone CR | next line
        }
    }

    // TSV is split with plain split calls below. That works because these owners hold no tab,
    // backslash or line end, so nothing in them is escaped.
    const RunResult result = tool_->run({"export", "--format", "tsv", tool_->writeLog(log)});
    QCOMPARE(result.exitCode, 0);
    QList<QByteArray> rows = result.out.split('\n');
    // The last record ends in LF too, so split leaves one empty piece after it. Taking it off here
    // also proves that the output was not cut short.
    QCOMPARE(rows.takeLast(), QByteArray());
    rows.removeFirst(); // header
    QList<QByteArray> owners;
    // value gives an empty array for a row that is too short, so a damaged row shows up as a
    // mismatch and does not stop the test program.
    for (const QByteArray &row : rows)
        owners << row.split('\t').value(ColumnOwner);
    QCOMPARE(owners.size(), expectedOwners.size());
    QCOMPARE(owners, expectedOwners);
}

// The two commands read the log along separate paths; on the example log the
// counts must match the rows exported.
void TestFwlogtool::statsAgreeWithExportOnExampleLog()
{
    const QString log = QStringLiteral(EXAMPLES_DIR "/firewall.log");
    const RunResult stats = tool_->run({"stats", log});
    const RunResult exported = tool_->run({"export", "--format", "tsv", log});
    QCOMPARE(stats.exitCode, 0);
    QCOMPARE(exported.exitCode, 0);

    QList<QByteArray> rows = exported.out.split('\n');
    QCOMPARE(rows.takeLast(), QByteArray());
    rows.removeFirst(); // header
    QMap<QByteArray, int> counts;
    for (const QByteArray &row : rows) {
        const QList<QByteArray> cells = row.split('\t');
        // Checked before cells 0 and 5 are read by index, and it also catches a tab that was left
        // unescaped in a cell.
        QCOMPARE(cells.size(), 12);
        ++counts[cells[0]];
        // Native protocol cells come as "TCP ", "UDP " or "ICMP Echo", while stats prints the bare
        // names, so the space and the "Echo" are dropped before counting.
        ++counts[cells[5].trimmed().replace("ICMP Echo", "ICMP")];
    }
    QByteArray expected;
    // The names stand in the order stats prints them, since the text is compared whole. value
    // gives 0 for a name that no row had, matching the zero lines that stats prints.
    for (const char *name : {"Permit", "Deny", "TCP", "UDP", "ICMP"})
        expected += name + (" " + QByteArray::number(counts.value(name))) + "\n";
    expected += "Total " + QByteArray::number(counts.value("Permit") + counts.value("Deny")) + "\n";
    QCOMPARE(stats.out, expected);
    // Pins the size of the example log, so the two commands cannot agree merely because both read
    // nothing or stopped early.
    QCOMPARE(rows.size(), 2000);
}

namespace {

// A kernel line with no packet fields. It belongs in such a log but is no firewall entry, so it
// must be counted as skipped and not fail the load.
const QByteArray KernelMessage = "Dec 14 07:59:58 gw kernel: [86395.112233] e1000e eth0: NIC Link is Up 1000 Mbps\n";
// IN is set and OUT is empty, which makes the direction In. The text in brackets becomes the Rule
// cell, and its BLOCK makes the row a Deny.
const QByteArray UfwBlock = "Dec 14 08:01:02 gw kernel: [86459.201937] [UFW BLOCK] IN=eth0 OUT= MAC=52:54:00:12:34:56 "
                            "SRC=203.0.113.45 DST=192.0.2.10 LEN=60 TTL=52 ID=1 DF PROTO=TCP SPT=44321 DPT=22 "
                            "WINDOW=64240 RES=0x00 SYN URGP=0 \n";
// The reverse case: only OUT is set, so the direction is Out. UID and GID fill the Owner cell,
// which stays empty for the blocked packet above.
const QByteArray UfwAllowOut = "Dec 14 08:01:09 gw kernel: [86466.004512] [UFW ALLOW] IN= OUT=eth0 SRC=192.0.2.10 "
                               "DST=198.51.100.53 LEN=73 PROTO=UDP SPT=41872 DPT=53 LEN=53 UID=105 GID=110 \n";
// The prefix says neither allow nor block, so the row gets Type Log and Action Logged. It also
// brings an ISO time, IPv6 addresses and ICMPv6 type 128, which is shown as ICMP Echo with empty
// ports.
const QByteArray NftLogPing = "2026-12-14T08:01:12.104233+01:00 gw kernel: nft log: IN=eth0 OUT= SRC=2001:db8::1 "
                              "DST=2001:db8::10 LEN=104 PROTO=ICMPv6 TYPE=128 CODE=0 ID=7 SEQ=1\n";
// The #Fields line names the columns, pid last among them. The blank line that closes the header
// must not count as a skipped line.
const QByteArray WfwHeader = "#Version: 1.5\r\n#Software: Microsoft Windows Firewall\r\n#Time Format: Local\r\n"
                             "#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags tcpsyn "
                             "tcpack tcpwin icmptype icmpcode info path pid\r\n\r\n";
// The info columns decide the direction: RECEIVE gives In here and SEND gives Out in the next
// line. A "-" stands for no value and becomes an empty cell, as with the ports of the ping.
const QByteArray WfwDrop = "2026-12-14 08:01:02 DROP TCP 203.0.113.45 192.0.2.20 44321 3389 52 S 1 0 64240 - - - RECEIVE 4\r\n";
const QByteArray WfwAllowPing = "2026-12-14 08:01:12 ALLOW ICMP 192.0.2.20 198.51.100.23 - - 60 - - - - 0 0 - SEND 0\r\n";
// An event record without addresses, so it gives no row and counts as skipped.
const QByteArray WfwLost = "2026-12-14 08:01:25 INFO-EVENTS-LOST - - - - - - - - - - - - 3 - -\r\n";

} // namespace

void TestFwlogtool::otherFormats_data()
{
    QTest::addColumn<QStringList>("arguments"); // the log's path goes last
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("expected");

    // One line to skip and three entries, with the skipped line first. No input format is named in
    // the first two rows, so the format has to be found from the content.
    const QByteArray ufwLog = KernelMessage + UfwBlock + UfwAllowOut + NftLogPing;
    QTest::newRow("netfilter export: only the entries")
        << QStringList{"export"} << ufwLog << 0
        << CsvHeader
               + "Deny,14/Dec/2026 08:01:02,UFW BLOCK,Blocked,In,TCP,203.0.113.45,44321,192.0.2.10,22,,true\r\n"
                 "Permit,14/Dec/2026 08:01:09,UFW ALLOW,Permitted,Out,UDP,192.0.2.10,41872,198.51.100.53,53,"
                 "UID=105 GID=110,false\r\n"
                 "Log,14/Dec/2026 08:01:12,nft log,Logged,In,ICMP Echo,2001:db8::1,,2001:db8::10,,,false\r\n";
    // The Log entry counts under its protocol but not in Total: ICMP is 1, while Total is 1 Permit
    // + 1 Deny = 2. The kernel message is the one skipped line.
    QTest::newRow("netfilter stats: Skipped last")
        << QStringList{"stats"} << ufwLog << 0
        << QByteArray("Permit 1\nDeny 1\nTCP 1\nUDP 1\nICMP 1\nTotal 2\nSkipped 1\n");
    QTest::newRow("netfilter stats: nothing skipped, no Skipped line")
        << QStringList{"stats"} << UfwBlock + UfwBlock << 0
        << QByteArray("Permit 0\nDeny 2\nTCP 2\nUDP 0\nICMP 0\nTotal 2\n");
    // A format asked for by name switches detection off, so the kernel message is held to the
    // native format and fails at once.
    QTest::newRow("netfilter read as native fails at its first line")
        << QStringList{"stats", "--input-format", "native"} << ufwLog << 1 << QByteArray();
    // The opposite mismatch is no failure: in a system log foreign lines are normal, so both are
    // skipped, the counts stay 0 and the status is 0.
    QTest::newRow("native read as netfilter: every line skipped")
        << QStringList{"stats", "--input-format=netfilter"} << DenyUdp + "\n" + PermitTcp + "\n" << 0
        << QByteArray("Permit 0\nDeny 0\nTCP 0\nUDP 0\nICMP 0\nTotal 0\nSkipped 2\n");
    QTest::newRow("native asked for by name") << QStringList{"stats", "--input-format", "native"}
                                              << DenyUdp + "\n" << 0
                                              << QByteArray("Permit 0\nDeny 1\nTCP 0\nUDP 1\nICMP 0\nTotal 1\n");

    const QByteArray wfwLog = WfwHeader + WfwDrop + WfwLost + WfwAllowPing;
    // With the header in front, the pid column fills Owner as "PID 4" and "PID 0". ICMP type 0 is
    // an echo reply, and the lost-events record leaves no row between the two.
    QTest::newRow("wfw export, tsv")
        << QStringList{"export", "--format", "tsv"} << wfwLog << 0
        << TsvHeader
               + "Deny\t14/Dec/2026 08:01:02\t\tBlocked\tIn\tTCP\t203.0.113.45\t44321\t192.0.2.20\t3389\tPID 4\ttrue\n"
                 "Permit\t14/Dec/2026 08:01:12\t\tPermitted\tOut\tICMP Echo Reply\t192.0.2.20\t\t198.51.100.23\t\t"
                 "PID 0\tfalse\n";
    // Skipped is 1 for the lost-events record alone; the four # lines and the blank line are left
    // out of it. The echo reply still counts as ICMP.
    QTest::newRow("wfw stats: headers are not skipped lines")
        << QStringList{"stats"} << wfwLog << 0
        << QByteArray("Permit 1\nDeny 1\nTCP 1\nUDP 0\nICMP 1\nTotal 2\nSkipped 1\n");
    // Without a #Fields line the trailing 4 is not taken as a process id, so Owner is empty here
    // where the row with headers has "PID 4".
    QTest::newRow("wfw without headers, asked for")
        << QStringList{"export", "--input-format", "wfw", "--format", "json"} << WfwDrop << 0
        << QByteArray("{\"Type\":\"Deny\",\"Date\":\"14/Dec/2026 08:01:02\",\"Rule\":\"\",\"Action\":\"Blocked\","
                      "\"Direction\":\"In\",\"Protocol\":\"TCP\",\"From\":\"203.0.113.45\",\"PortFrom\":\"44321\","
                      "\"To\":\"192.0.2.20\",\"PortTo\":\"3389\",\"Owner\":\"\",\"Host\":\"\",\"IsDeny\":true}\n");
}

void TestFwlogtool::otherFormats()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, log);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, expected);

    const RunResult result = tool_->run(arguments + QStringList{tool_->writeLog(log)});
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, expected);
    if (exitCode == 0)
        QCOMPARE(result.err, QByteArray());
    else
        QVERIFY2(result.err.contains("Line 1 of"), result.err.constData());
}

// A system log whose first 64 KiB hold no firewall line is taken for the
// personal firewall's and fails at line 1: the message says what to try, but
// only for a log of system log lines read by detection.
void TestFwlogtool::firewallLinesBeyondTheDetectionWindow_data()
{
    QTest::addColumn<QStringList>("arguments"); // the log's path goes last
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("hint");

    // Filler is added until the log is longer than 65536 bytes, so the one firewall line starts
    // beyond the first 64 KiB. Whole lines are added, so the filler ends at a line end and
    // UfwBlock stays a line of its own.
    const auto pastTheWindow = [](const QByteArray &filler) {
        QByteArray log;
        while (log.size() <= 64 * 1024)
            log += filler;
        return log + UfwBlock;
    };
    const QByteArray syslog = pastTheWindow(KernelMessage);
    QTest::newRow("syslog") << QStringList{"stats"} << syslog << 1 << true;
    // The hint has to recognise both kinds of system log time: "Dec 14 07:59:58" in the row above
    // and the ISO form with fraction and zone here.
    QTest::newRow("syslog of ISO times") << QStringList{"export"}
                                         << pastTheWindow("2026-12-14T08:00:01.5+01:00 gw CRON[7]: (root) CMD (x)\n")
                                         << 1 << true;
    // Follows the advice of the hint on the same log: named as netfilter, it loads with status 0
    // and nothing on standard error.
    QTest::newRow("syslog read as netfilter, as the message says") << QStringList{"stats", "--input-format", "netfilter"}
                                                                 << syslog << 0 << false;
    // The same failure as under detection, but the user chose the format, so no other one is
    // suggested.
    QTest::newRow("syslog read as native by name") << QStringList{"stats", "--input-format", "native"} << syslog << 1
                                                   << false;
    QTest::newRow("no system log") << QStringList{"stats"} << pastTheWindow("just some text\n") << 1 << false;
}

void TestFwlogtool::firewallLinesBeyondTheDetectionWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, log);
    QFETCH(int, exitCode);
    QFETCH(bool, hint);
    const RunResult result = tool_->run(arguments + QStringList{tool_->writeLog(log)});
    QCOMPARE(result.exitCode, exitCode);
    // The hint has to share the one line of the failure message, so there is never a second line
    // to expect.
    QCOMPARE(result.err.count('\n'), exitCode == 0 ? 0 : 1);
    QCOMPARE(result.err.contains("may be a netfilter kernel log"), hint);
    QCOMPARE(result.err.contains("--input-format netfilter"), hint);
}

void TestFwlogtool::statsAgreeWithExportOnOtherFormats_data()
{
    // rows is the number of records export has to write, without the header, and skipped the
    // number that stats reports. Both are tied to the example files and change with them.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("skipped");

    QTest::newRow("ufw") << "ufw.log" << 17 << 4;
    QTest::newRow("nftables") << "nftables.log" << 9 << 1;
    QTest::newRow("Windows Firewall") << "pfirewall.log" << 12 << 1;
}

// The examples: stats counts the rows that export writes, by their Type and the
// start of their Protocol cell; lines that export leaves out are the skipped ones.
void TestFwlogtool::statsAgreeWithExportOnOtherFormats()
{
    QFETCH(QString, name);
    QFETCH(int, rows);
    QFETCH(int, skipped);
    const QString log = QStringLiteral(EXAMPLES_DIR "/") + name;
    const RunResult stats = tool_->run({"stats", log});
    const RunResult exported = tool_->run({"export", "--format", "tsv", log});
    QCOMPARE(stats.exitCode, 0);
    QCOMPARE(exported.exitCode, 0);

    QList<QByteArray> lines = exported.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    lines.removeFirst(); // header
    // Fixes the row count first, so the comparison below cannot succeed on an example that was
    // only partly read.
    QCOMPARE(lines.size(), rows);
    QMap<QByteArray, int> counts;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> cells = line.split('\t');
        QCOMPARE(cells.size(), 12);
        ++counts[cells[0]];
        // A prefix match, because the cell may say "ICMP Echo" or "ICMP Echo Reply" where stats
        // counts plain ICMP. The comparison adds 0 or 1.
        for (const char *protocol : {"TCP", "UDP", "ICMP"})
            counts[protocol] += cells[5].startsWith(protocol);
    }
    // No other Type may occur: a raw number like the "3" of the native format would make this sum
    // fall short of rows.
    QVERIFY(counts.value("Log") + counts.value("Permit") + counts.value("Deny") == rows);
    QByteArray expected;
    for (const char *count : {"Permit", "Deny", "TCP", "UDP", "ICMP"})
        expected += count + (" " + QByteArray::number(counts.value(count))) + "\n";
    // Log rows are left out of Total, though their protocols are counted above, so Total can be
    // smaller than rows.
    expected += "Total " + QByteArray::number(counts.value("Permit") + counts.value("Deny")) + "\n";
    // Written without a condition because each example has at least one skipped line. For a count
    // of 0 stats leaves the line out, so an example without skipped lines would need a check here.
    expected += "Skipped " + QByteArray::number(skipped) + "\n";
    QCOMPARE(stats.out, expected);
}

// A pipe reader sees each batch at once; a line still being written waits for
// its end; the old file is finished before the new one; a truncated file is
// read again from its start; SIGTERM ends it with status 0.
void TestFwlogtool::exportFollowThroughAppendRotationAndTruncation()
{
    const auto rule = [](const QByteArray &name) {
        return Line("1", name, "UDP", "192.0.2.1:1027", "198.51.100.2:53", "app.exe");
    };
    // The file is closed when the lambda returns, which hands the bytes to the system for the
    // running tool to see. A failed check in here records the failure but leaves only the lambda,
    // not the test.
    const auto append = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    const QString path = tool_->writeLog(rule("first") + "\r\n");
    const QString rotated = tool_->path(QStringLiteral("fw.log.1"));
    // Started by hand because a following export does not end by itself, and the test has to
    // change the log while it runs.
    QProcess tool;
    tool.start(QStringLiteral(FWLOGTOOL_PATH), {"export", "--follow", "--format", "tsv", path});
    QVERIFY(tool.waitForStarted());
    QByteArray out;
    // Gathers what has arrived in out, which grows over the calls, and splits all of it again each
    // time. A row may have arrived only in part, so a single call can see a cut name; the QTRY
    // checks ask again until the list fits.
    const auto rules = [&] {
        out += tool.readAllStandardOutput();
        QList<QByteArray> names;
        for (const QByteArray &row : out.split('\n').mid(1)) // after the header
            if (!row.isEmpty())
                names.append(row.split('\t').value(2));
        return names;
    };
    QTRY_COMPARE(rules(), QList<QByteArray>{"first"});

    // The first 40 bytes end inside the word Blocked, after "Blo". Taken as a full line they would
    // not fit the format, so "half" may appear only once the rest is appended.
    append(path, rule("second") + "\r\n" + rule("half").left(40));
    QTRY_COMPARE(rules(), (QList<QByteArray>{"first", "second"}));
    append(path, rule("half").mid(40) + "\r\n");
    QTRY_COMPARE(rules(), (QList<QByteArray>{"first", "second", "half"}));

    // Renaming leaves the open file as it is, so a reader that holds it can still get "last of
    // old". That line is written before a new file takes the old name, and it has to come out
    // before "new".
    QVERIFY(QFile::rename(path, rotated));
    append(rotated, rule("last of old") + "\r\n");
    // Creates the log again and checks that it has the very path being followed; under another
    // name the tool would have nothing to switch to.
    QVERIFY(tool_->writeLog(rule("new") + "\r\n") == path);
    QTRY_COMPARE(rules(), (QList<QByteArray>{"first", "second", "half", "last of old", "new"}));

    QVERIFY(tool_->writeLog(rule("rewritten") + "\r\n") == path); // shorter than what was read: truncated
    // Five names were seen so far and this adds one. Rows already written stay in the output, so
    // reading the file again adds to the list and does not replace it.
    QTRY_COMPARE(rules().size(), 6);
    QCOMPARE(rules().last(), QByteArray("rewritten"));
    // When following, a line that does not fit is passed over, where a plain export stops with
    // status 1. The count therefore goes from 6 to 7 and not to 8, and "after" still arrives.
    append(path, "no log line\r\n" + rule("after") + "\r\n");
    QTRY_COMPARE(rules().size(), 7);
    QCOMPARE(rules().last(), QByteArray("after"));

    ::kill(pid_t(tool.processId()), SIGTERM);
    QVERIFY(tool.waitForFinished(10000));
    // NormalExit means the tool caught the signal and left by itself; a process ended by the
    // signal would be reported as CrashExit.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
    const QByteArray err = tool.readAllStandardError();
    // The notices go to standard error, so standard output holds nothing but the header and rows
    // that rules() splits.
    QVERIFY2(err.contains("rotated"), err.constData());
    QVERIFY2(err.contains("truncated"), err.constData());
    QVERIFY2(err.contains("1 line(s) of " + path.toUtf8() + " did not fit the log format (first at line 2)"),
             err.constData());
}

void TestFwlogtool::exportFollowOfMissingLog()
{
    // Following does not wait for a log to appear: a missing one ends the tool at once with status
    // 1, and not even the header is written.
    const RunResult result = tool_->run({"export", "--follow", tool_->path(QStringLiteral("none.log"))});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.contains("does not exist"), result.err.constData());
}

FWLOG_TEST_CLASS(TestFwlogtool)
#include "test_fwlogtool.moc"
