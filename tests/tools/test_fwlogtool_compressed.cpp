// fwlogtool on compressed logs and rotated sets. The fixtures are made by
// the compressors themselves (gzip, xz, bzip2, zstd) through sh, in a
// temporary folder.

#include "testclasses.h"
#include "toolrun.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a shell script in `dir`; $TOOL is fwlogtool and $EXAMPLES the example logs.
RunResult Sh(const QString &dir, const QString &script)
{
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("TOOL"), QStringLiteral(FWLOGTOOL_PATH));
    variables.insert(QStringLiteral("EXAMPLES"), QStringLiteral(EXAMPLES_DIR));
    return RunShell(dir, script, variables, 180000);
}

// The commands every case runs: each reads the whole log its own way.
const QStringList Commands = {
    QStringLiteral("export --format tsv"), QStringLiteral("stats"),    QStringLiteral("top --by To --limit 0"),
    QStringLiteral("histogram --bucket minute"), QStringLiteral("scans --min-ports 2"),
};

// The example logs of the three formats.
const QStringList Examples = {QStringLiteral("firewall.log"), QStringLiteral("ufw.log"),
                              QStringLiteral("pfirewall.log")};

// "cmd -k" keeps the input; each compressor's command that writes to standard output.
const QStringList Compressors = {QStringLiteral("gzip -c"), QStringLiteral("xz -c"), QStringLiteral("bzip2 -c"),
                                 QStringLiteral("zstd -q -c")};

} // namespace

class TestFwlogtoolCompressed : public QObject {
    Q_OBJECT

private slots:
    void compressedLogsReadAsPlain_data();
    void compressedLogsReadAsPlain();
    void rotatedSetsReadAsOneLog_data();
    void rotatedSetsReadAsOneLog();
    void damagedArchives_data();
    void damagedArchives();
    void zipBombEndsAtTheLineLimit_data();
    void zipBombEndsAtTheLineLimit();
    void truncatedArchiveKeepsTheRowsBefore_data();
    void truncatedArchiveKeepsTheRowsBefore();
};

void TestFwlogtoolCompressed::compressedLogsReadAsPlain_data()
{
    QTest::addColumn<QString>("example");
    QTest::addColumn<QString>("compressor");
    for (const QString &example : Examples) {
        for (const QString &compressor : Compressors)
            QTest::newRow(qPrintable(example + ", " + compressor)) << example << compressor;
    }
}

// Every command gives for the compressed file, named without any ending
// (the bytes tell), what it gives for the plain one. Netfilter's year comes
// from the file's time: both files get the same.
void TestFwlogtoolCompressed::compressedLogsReadAsPlain()
{
    QFETCH(QString, example);
    QFETCH(QString, compressor);
    QTemporaryDir dir;
    const RunResult made = Sh(dir.path(), QStringLiteral("cp \"$EXAMPLES/%1\" plain.log && %2 plain.log > rotated"
                                                         " && touch -r plain.log rotated")
                                              .arg(example, compressor));
    QCOMPARE(made.exitCode, 0);
    for (const QString &command : Commands) {
        const RunResult plain = Sh(dir.path(), QStringLiteral("exec \"$TOOL\" %1 plain.log").arg(command));
        const RunResult packed = Sh(dir.path(), QStringLiteral("exec \"$TOOL\" %1 rotated").arg(command));
        QVERIFY2(plain.exitCode == 0 && !plain.out.isEmpty(), qPrintable(command + ": " + plain.err));
        QCOMPARE(packed.err, QByteArray());
        QCOMPARE(packed.exitCode, 0);
        QVERIFY2(packed.out == plain.out, qPrintable(command));
    }
    // A compressed log never grows: export --follow writes it once and ends.
    const RunResult followed = Sh(dir.path(), QStringLiteral("exec \"$TOOL\" export --follow --format tsv rotated"));
    QCOMPARE(followed.exitCode, 0);
    QVERIFY(followed.out == Sh(dir.path(), QStringLiteral("exec \"$TOOL\" export --format tsv plain.log")).out);
}

void TestFwlogtoolCompressed::rotatedSetsReadAsOneLog_data()
{
    QTest::addColumn<QString>("example");
    QTest::addColumn<QString>("arguments"); // after the command
    // The example is cut into four parts: part 1 oldest ... part 4 the live file.
    const QString numbered = QStringLiteral("mv p1 x.log.3.gz; mv p2 x.log.2.xz; mv p3 x.log.1; mv p4 x.log;"
                                            "gzip -c x.log.3.gz > t && mv t x.log.3.gz; xz -c x.log.2.xz > t && mv t x.log.2.xz;");
    const QString dated = QStringLiteral("zstd -q p1 -o x.log-20261207.zst; bzip2 -c p2 > x.log-20261208.bz2;"
                                         "mv p3 x.log-20261209; mv p4 x.log;");
    for (const QString &example : Examples) {
        QTest::newRow(qPrintable(example + ", --rotations, numbered"))
            << example << numbered + QStringLiteral("set -- --rotations x.log");
        QTest::newRow(qPrintable(example + ", --rotations, dated"))
            << example << dated + QStringLiteral("set -- --rotations x.log");
        QTest::newRow(qPrintable(example + ", files named in order"))
            << example << numbered + QStringLiteral("set -- x.log.3.gz x.log.2.xz x.log.1 x.log");
    }
}

// A set reads as the concatenation of its files' text, oldest first: the
// parts are cut mid-way so that what a line hands the next crosses a file.
// A file that does not belong to the set (x.log.old) stays out.
void TestFwlogtoolCompressed::rotatedSetsReadAsOneLog()
{
    QFETCH(QString, example);
    QFETCH(QString, arguments);
    QTemporaryDir dir;
    const QString cut = QStringLiteral("cp \"$EXAMPLES/%1\" whole.log && n=$(wc -l < whole.log) && q=$((n / 4 + 1)) &&"
                                       "split -l $q whole.log p && mv paa p1 && mv pab p2 && mv pac p3 && mv pad p4 &&"
                                       "echo garbage > x.log.old && touch -r whole.log p1 p2 p3 p4 && ")
                            .arg(example);
    QCOMPARE(Sh(dir.path(), cut + arguments).exitCode, 0);
    for (const QString &command : Commands) {
        const RunResult whole = Sh(dir.path(), QStringLiteral("exec \"$TOOL\" %1 whole.log").arg(command));
        const RunResult set = Sh(dir.path(), QStringLiteral("%1; exec \"$TOOL\" %2 \"$@\"")
                                                 .arg(arguments.section(QLatin1Char(';'), -1), command));
        QVERIFY2(whole.exitCode == 0 && !whole.out.isEmpty(), qPrintable(command + ": " + whole.err));
        QVERIFY2(set.exitCode == 0, set.err.constData());
        QVERIFY2(set.out == whole.out, qPrintable(command));
    }
}

void TestFwlogtoolCompressed::damagedArchives_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("err"); // a regular expression for the one line on standard error

    const QString line = QStringLiteral("1,[01/Dec/2026 00:00:00] Rule 'r' Blocked:In UDP 192.0.2.1:1027->198.51.100.2:53, Owner: a");
    const QString log = QStringLiteral("yes \"%1\" | head -n 3000 > fw.log; ").arg(line);
    // The last bytes of a gzip member are the text's CRC and length.
    QTest::newRow("a gzip file whose check fails")
        << log + QStringLiteral("gzip -c fw.log > fw.log.1.gz; s=$(stat -c %s fw.log.1.gz);"
                                "printf '\\377\\377' | dd of=fw.log.1.gz bs=1 seek=$((s - 8)) conv=notrunc 2>/dev/null;"
                                "exec \"$TOOL\" stats fw.log.1.gz")
        << QStringLiteral("^fwlogtool: Line 3001 of fw.log.1.gz cannot be read: the compressed file is damaged: "
                          "incorrect data check.\n$");
    QTest::newRow("an xz file cut short")
        << log + QStringLiteral("xz -c fw.log | head -c 100 > fw.log.1.xz; exec \"$TOOL\" stats fw.log.1.xz")
        << QStringLiteral("^fwlogtool: Line \\d+ of fw.log.1.xz cannot be read: the compressed file is damaged: "
                          "the compressed data ends early \\(the file is truncated\\).\n$");
    QTest::newRow("garbage after the compressed data")
        << log + QStringLiteral("zstd -q -c fw.log > fw.log.1.zst; echo garbage >> fw.log.1.zst;"
                                "exec \"$TOOL\" export fw.log.1.zst > /dev/null")
        << QStringLiteral("^fwlogtool: Line 3001 of fw.log.1.zst cannot be read: the compressed file is damaged: .+\n$");
    QTest::newRow("a damaged older file of a set is named, with its line")
        << log + QStringLiteral("cp fw.log fw.log.1; gzip -c fw.log | head -c 600 > fw.log.2.gz;"
                                "gzip -c fw.log > fw.log.3.gz; exec \"$TOOL\" top --rotations fw.log")
        << QStringLiteral("^fwlogtool: Line \\d+ of fw.log.2.gz cannot be read: the compressed file is damaged: "
                          "the compressed data ends early \\(the file is truncated\\).\n$");
    QTest::newRow("a bad line in an older file of a set: its own line number")
        << log + QStringLiteral("cp fw.log fw.log.1; { head -n 10 fw.log; echo garbage; } | bzip2 -c > fw.log.2.bz2;"
                                "exec \"$TOOL\" histogram fw.log.2.bz2 fw.log.1 fw.log")
        << QStringLiteral("^fwlogtool: Line 11 of fw.log.2.bz2 does not fit the log format: .+\n$");
    QTest::newRow("a missing file of a set is named")
        << log + QStringLiteral("exec \"$TOOL\" stats fw.log.9.gz fw.log")
        << QStringLiteral("^fwlogtool: The log file fw.log.9.gz does not exist.\n$");
}

// Each fails with exit status 1 and one line naming the file, the line and the cause.
void TestFwlogtoolCompressed::damagedArchives()
{
    QFETCH(QString, script);
    QFETCH(QString, err);
    QTemporaryDir dir;
    const RunResult result = Sh(dir.path(), script);
    QVERIFY2(QRegularExpression(err).match(QString::fromUtf8(result.err)).hasMatch(), result.err.constData());
    QCOMPARE(result.exitCode, 1);
}

void TestFwlogtoolCompressed::zipBombEndsAtTheLineLimit_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("stats") << QStringLiteral("stats");
    QTest::newRow("export") << QStringLiteral("export");
}

// 10 MB of gzip that expands to 10 GiB of zeros: 640 members of 16 MiB each
// (gzip reads concatenated members as one stream). The one endless line fails
// at the line limit, within a memory cap of 3 GB. The cap is what this checks,
// and AddressSanitizer's shadow memory does not fit under it: its build leaves
// the case to the normal one.
void TestFwlogtoolCompressed::zipBombEndsAtTheLineLimit()
{
    if (UnderAddressSanitizer)
        QSKIP("the memory cap does not fit AddressSanitizer; the normal build runs this");
    QFETCH(QString, command);
    QTemporaryDir dir;
    const RunResult result = Sh(dir.path(), QStringLiteral(
        "head -c 16M /dev/zero | gzip -9 -c > m.gz; i=0;"
        "while [ $i -lt 10 ]; do cat m.gz m.gz m.gz m.gz m.gz m.gz m.gz m.gz >> m8.gz; i=$((i + 1)); done;"
        "for j in 1 2 3 4 5 6 7 8; do cat m8.gz >> bomb.gz; done;"
        "[ $(stat -c %s bomb.gz) -lt 12000000 ] || exit 9;"
        "ulimit -v 3000000; exec \"$TOOL\" %1 bomb.gz").arg(command));
    QCOMPARE(result.err, QByteArray("fwlogtool: Line 1 of bomb.gz is longer than 1073741824 bytes, the longest "
                                    "line that can be loaded.\n"));
    QCOMPARE(result.exitCode, 1);
}

void TestFwlogtoolCompressed::truncatedArchiveKeepsTheRowsBefore_data()
{
    QTest::addColumn<QString>("compressor");
    QTest::addColumn<QString>("name");
    QTest::newRow("gzip") << Compressors[0] << QStringLiteral("fw.log.1.gz");
    QTest::newRow("xz") << Compressors[1] << QStringLiteral("fw.log.1.xz");
    QTest::newRow("zstd") << Compressors[3] << QStringLiteral("fw.log.1.zst");
}

// The rows before the damage are exported; the message names the line after them.
void TestFwlogtoolCompressed::truncatedArchiveKeepsTheRowsBefore()
{
    QFETCH(QString, compressor);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const RunResult result = Sh(dir.path(), QStringLiteral("cp \"$EXAMPLES/firewall.log\" fw.log; %1 fw.log > full;"
                                                           "head -c $(($(stat -c %s full) * 2 / 3)) full > %2;"
                                                           "exec \"$TOOL\" export --format json %2")
                                                .arg(compressor, name));
    QCOMPARE(result.exitCode, 1);
    const qsizetype rows = result.out.count('\n');
    QVERIFY2(rows > 100, result.out.right(200).constData());
    const QByteArray expected = "fwlogtool: Line " + QByteArray::number(rows + 1) + " of " + name.toUtf8()
                                + " cannot be read: the compressed file is damaged: the compressed data ends early";
    QVERIFY2(result.err.startsWith(expected), result.err.constData());
    // The rows are those of the plain log's first lines.
    const RunResult plain = Sh(dir.path(), QStringLiteral("exec \"$TOOL\" export --format json fw.log"));
    QVERIFY(plain.out.startsWith(result.out));
}

FWLOG_TEST_CLASS(TestFwlogtoolCompressed)

#include "test_fwlogtool_compressed.moc"
