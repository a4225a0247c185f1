// fwlogtool on inputs that once crashed, hung or were misreported, run as a
// separate process through sh (for pipes, FIFOs, memory caps and file names
// that are not UTF-8); and the viewer's cells against fwlogtool's on the
// same lines.

#include "logloader.h"
#include "logtable.h"
#include "testclasses.h"
#include "toolrun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// Only the rule and the owner vary. The result has no line end: callers add \n or \r\n, or leave
// the last line open.
QByteArray Line(const QByteArray &rule, const QByteArray &owner)
{
    return "1,[01/Dec/2026 00:00:00] Rule '" + rule + "' Blocked:In UDP 192.0.2.1:1027->198.51.100.2:53, Owner: "
           + owner;
}

const QByteArray DenyUdp = Line("Block all", "app.exe");
// What stats prints for DenyUdp alone: one denied UDP line, so Deny, UDP and Total are 1 and the
// rest 0.
const QByteArray DenyStats = "Permit 0\nDeny 1\nTCP 0\nUDP 1\nICMP 0\nTotal 1\n";

// Runs a shell script in `dir`; $TOOL is fwlogtool and $LINE one good log line.
RunResult RunShell(const QString &dir, const QString &script)
{
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("TOOL"), QStringLiteral(FWLOGTOOL_PATH));
    variables.insert(QStringLiteral("LINE"), QString::fromLatin1(DenyUdp));
    // Calls the overload with four parameters, not this function again.
    return RunShell(dir, script, variables, 120000);
}

} // namespace

class TestFwlogtoolBadInput : public QObject {
    Q_OBJECT

private slots:
    void badInputs_data();
    void badInputs();
    void viewerAndToolGiveTheSameCells_data();
    void viewerAndToolGiveTheSameCells();
};

void TestFwlogtoolBadInput::badInputs_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err"); // a part of standard error; empty: nothing at all

    // ulimit -v counts in KiB, so this caps the address space at about 3 GB. AddressSanitizer
    // reserves far more than that for its shadow memory, so its build runs the scripts without the
    // cap.
    const QString cap = UnderAddressSanitizer ? QString() : QStringLiteral("ulimit -v 3000000; ");
    const QByteArray tooLong = "is longer than 1073741824 bytes, the longest line that can be loaded.";
    // /dev/zero never gives a line end or an end of file, so only the line limit can stop the
    // read. exec puts the tool in the shell's place, which makes its exit status the script's.
    QTest::newRow("no line end: /dev/zero fails at the limit, no abort")
        << cap + QStringLiteral("exec \"$TOOL\" stats /dev/zero") << 1 << QByteArray()
        << "fwlogtool: Line 1 of /dev/zero " + tooLong;
    // A line of 5 GiB once came out 4 GiB short with exit status 0.
    QTest::newRow("a line beyond 4 GiB fails, never cut")
        << cap + QStringLiteral("printf '%s\\n' \"$LINE\" > big.log; printf '%s' \"$LINE\" >> big.log;"
                                "truncate -s 5G big.log && exec \"$TOOL\" export big.log")
        << 1
        << QByteArray("Type,Date,Rule,Action,Direction,Protocol,From,Port,To,Port,Owner,IsDeny\r\n"
                      "Deny,01/Dec/2026 00:00:00,Block all,Blocked,In,UDP ,192.0.2.1,1027,198.51.100.2,53,app.exe,true\r\n")
        << "Line 2 of big.log " + tooLong;
    QTest::newRow("a pipe on standard input, named -")
        << QStringLiteral("printf '%s\\r\\n' \"$LINE\" | exec \"$TOOL\" stats -") << 0 << DenyStats << QByteArray();
    // If the tool kept waiting after the pipe closed, timeout would end it after 20 seconds with
    // status 124, and the expected 0 would not match.
    QTest::newRow("export --follow of a pipe ends with the pipe")
        << QStringLiteral("printf '%s\\r\\n' \"$LINE\" | exec timeout 20 \"$TOOL\" export --follow -") << 0
        << QByteArray("Type,Date,Rule,Action,Direction,Protocol,From,Port,To,Port,Owner,IsDeny\r\n"
                      "Deny,01/Dec/2026 00:00:00,Block all,Blocked,In,UDP ,192.0.2.1,1027,198.51.100.2,53,app.exe,true\r\n")
        << QByteArray();
    // Opening a FIFO for writing blocks until a reader opens it, so the writer runs in the
    // background; in the foreground the script would never reach the tool.
    QTest::newRow("a FIFO is read like a pipe")
        << QStringLiteral("mkfifo f && { printf '%s\\r\\n' \"$LINE\" > f & } ; exec \"$TOOL\" stats f") << 0
        << DenyStats << QByteArray();
    // \351 is the single byte E9, which is not valid UTF-8 before a dot. The tool's status is kept
    // in s because rm would overwrite $?.
    QTest::newRow("a file name that is not UTF-8")
        << QStringLiteral("n=$(printf 'latin1\\351.log'); printf '%s\\r\\n' \"$LINE\" > \"$n\";"
                          "\"$TOOL\" stats \"$n\"; s=$?; rm \"$n\"; exit $s")
        << 0 << DenyStats << QByteArray();
    // The link points to itself, so opening it fails with ELOOP. strerror supplies the expected
    // text, which keeps the test free of one C library's wording.
    QTest::newRow("a symlink loop says so")
        << QStringLiteral("ln -s loop loop; exec \"$TOOL\" stats loop") << 1 << QByteArray()
        << "cannot be read: " + QByteArray(std::strerror(ELOOP));
    if (::geteuid() != 0) { // root enters any folder
        // Mode 0 also keeps the owner out, so the script restores 700 before it ends; otherwise
        // the temporary folder could not be emptied.
        QTest::newRow("a folder that may not be entered says so")
            << QStringLiteral("mkdir closed; printf '%s' \"$LINE\" > closed/fw.log; chmod 0 closed;"
                              "\"$TOOL\" stats closed/fw.log; s=$?; chmod 700 closed; exit $s")
            << 1 << QByteArray() << "cannot be read: " + QByteArray(std::strerror(EACCES));
    }
    // The output fails at once; the bad last line is never reached, so the
    // write error is what is reported.
    QTest::newRow("export stops reading at the first failed write")
        << QStringLiteral("yes \"$LINE\" | head -n 20000 > fw.log; echo garbage >> fw.log;"
                          "exec \"$TOOL\" export fw.log > /dev/full")
        << 1 << QByteArray() << QByteArray("fwlogtool: cannot write the output: ") + std::strerror(ENOSPC);
}

void TestFwlogtoolBadInput::badInputs()
{
    QFETCH(QString, script);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QTemporaryDir dir;
    const RunResult result = RunShell(dir.path(), script);
    // An empty `err` demands complete silence, while any other value need only occur in the
    // message. Checked first, so that a failing case shows what the tool said.
    QVERIFY2(err.isEmpty() ? result.err.isEmpty() : result.err.contains(err), result.err.constData());
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, out);
    // One line end means one message: a failure must not be followed by further complaints.
    if (!err.isEmpty())
        QCOMPARE(result.err.count('\n'), 1);
}

// Only the mark at the very start of the file is skipped; elsewhere U+FEFF is
// an ordinary character, in the viewer as in fwlogtool.
void TestFwlogtoolBadInput::viewerAndToolGiveTheSameCells_data()
{
    QTest::addColumn<QByteArray>("log");
    // U+FEFF in UTF-8.
    const QByteArray mark = "\xEF\xBB\xBF";
    QTest::newRow("mark at the start of the file") << mark + DenyUdp;
    QTest::newRow("mark at the start of line 2") << DenyUdp + "\r\n" + mark + DenyUdp;
    QTest::newRow("two marks at the start of the file") << mark + mark + DenyUdp;
    QTest::newRow("mark at the start of the Owner") << Line("r", mark + "app.exe");
    QTest::newRow("the Owner is a mark alone") << Line("r", mark);
    QTest::newRow("two marks at the start of the Owner") << Line("r", mark + mark + "app.exe");
    QTest::newRow("the Rule is three marks") << Line(mark + mark + mark, "x");
    QTest::newRow("mark at the start of the Rule") << Line(mark + "Block", "x");
    // The literal is split because c is a hex digit: unsplit, the escape would run on into "ck".
    // F6 followed by c is not valid UTF-8.
    QTest::newRow("mark in a Latin-1 line") << Line(mark + "Bl\xF6" "ck", mark);
}

void TestFwlogtoolBadInput::viewerAndToolGiveTheSameCells()
{
    QFETCH(QByteArray, log);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fw.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(log);
    // Closing flushes the bytes to disk before the viewer's loader and the tool read the same
    // file.
    file.close();

    LogTable table;
    const LoadResult loaded = LoadLogInto(table, path);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error.describe()));

    QProcess tool;
    tool.start(QStringLiteral(FWLOGTOOL_PATH), {QStringLiteral("export"), QStringLiteral("--format=tsv"), path});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QList<QByteArray> rows = tool.readAllStandardOutput().split('\n');
    // The output ends in \n, so the split leaves an empty last piece; this checks it and removes
    // it in one step.
    QCOMPARE(rows.takeLast(), QByteArray());
    rows.removeFirst(); // header
    // Must hold before the loop, which uses one position for both the tool's rows and the table's.
    QCOMPARE(rows.size(), table.rowCount());
    for (qsizetype p = 0; p < table.rowCount(); ++p) {
        const QList<QByteArray> toolCells = rows[p].split('\t');
        QCOMPARE(toolCells.size(), 12);
        // The twelfth column, IsDeny, is left out: only the eleven from Type to Owner are compared
        // with the table's cells.
        for (int column = 0; column < 11; ++column)
            QCOMPARE(table.cell(table.idAt(p), column).toUtf8(), toolCells[column]);
    }
}

FWLOG_TEST_CLASS(TestFwlogtoolBadInput)
#include "test_fwlogtool_badinput.moc"
