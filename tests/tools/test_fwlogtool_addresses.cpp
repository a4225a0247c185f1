// fwlogtool export --enrich, --geoip-db and top --by an address fact, run as
// a separate process on kernel lines and on databases the test writes.

#include "testaddressdb.h"
#include "testclasses.h"
#include "toolrun.h"

#include <QTest>

namespace {

// A kernel line of netfilter: from `source` to `destination`, denied or accepted.
QByteArray KernelLine(const QByteArray &source, const QByteArray &destination, bool denied = true)
{
    // The line ends in \n, so calls can be joined with + into one log. `denied` only chooses BLOCK
    // or ALLOW, which the tests see again in IsDeny and through --deny.
    return "2026-12-14T08:01:02+01:00 gw kernel: [UFW " + QByteArray(denied ? "BLOCK" : "ALLOW")
           + "] IN=eth0 OUT= SRC=" + source + " DST=" + destination + " LEN=60 PROTO=TCP SPT=44321 DPT=22\n";
}

} // namespace

// QtTest calls init() before each data row, so every row runs the tool on a new folder with its
// own two databases and four-line log.
class TestFwlogtoolAddresses : public QObject {
    Q_OBJECT

private slots:
    void init();
    void enrichedExport_data();
    void enrichedExport();
    void topByAddressFact_data();
    void topByAddressFact();
    void unreadableDatabaseExits1_data();
    void unreadableDatabaseExits1();

private:
    QStringList databaseOptions() const;

    // Replaced by each init(), which destroys the folder object of the row before; paths taken
    // from it belong to that row only.
    std::unique_ptr<ToolFolder> tool_;
    QString log_;
};

void TestFwlogtoolAddresses::init()
{
    tool_ = std::make_unique<ToolFolder>(QStringLiteral(FWLOGTOOL_PATH));
    QVERIFY(tool_->isValid());
    QVERIFY(WriteTestMmdb(tool_->path(QStringLiteral("country.mmdb")), QStringLiteral("country")));
    QVERIFY(WriteTestMmdb(tool_->path(QStringLiteral("asn.mmdb")), QStringLiteral("asn")));
    log_ = tool_->writeLog(KernelLine("192.0.2.7", "10.0.0.1")
                               + KernelLine("2001:0db8:0000:0000:0000:0000:0000:0001", "ff02:0000:0000:0000:0000:0000:0000:00fb")
                               + KernelLine("198.51.100.9", "100.64.0.1", false) + KernelLine("192.0.2.8", "127.0.0.1"),
                           QStringLiteral("kern.log"));
}

QStringList TestFwlogtoolAddresses::databaseOptions() const
{
    // Gives the option twice and in both spellings, with the value as its own argument and after
    // =. The tests expect countries and networks together, so they fail if the second database
    // replaces the first.
    return {QStringLiteral("--geoip-db"), tool_->path(QStringLiteral("country.mmdb")),
            QStringLiteral("--geoip-db=") + tool_->path(QStringLiteral("asn.mmdb"))};
}

void TestFwlogtoolAddresses::enrichedExport_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("expectedEnd");

    QTest::newRow("json, IPv4")
        << "json" << 0
        << QByteArray(R"("IsDeny":true,"FromCountry":"XA","ToCountry":"","FromNetwork":"AS64500 Example Transit",)"
                      R"("ToNetwork":"","FromScope":"documentation","ToScope":"private"})");
    QTest::newRow("json, IPv6 in the kernel's long form")
        << "json" << 1
        << QByteArray(R"("FromCountry":"XA","ToCountry":"","FromNetwork":"AS64502 Doc Six Networks",)"
                      R"("ToNetwork":"","FromScope":"documentation","ToScope":"multicast"})");
    // enrichedExport() splits at \n only, so the \r of a CSV line end stays in the expected text;
    // TSV rows have none.
    QTest::newRow("csv header") << "csv" << 0
                                << QByteArray("IsDeny,FromCountry,ToCountry,FromNetwork,ToNetwork,FromScope,ToScope\r");
    QTest::newRow("csv row, permitted")
        << "csv" << 3 << QByteArray("false,XB,,AS64501 Sample Hosting,,documentation,shared\r");
    QTest::newRow("tsv row") << "tsv" << 4
                             << QByteArray("true\tXA\t\tAS64500 Example Transit\t\tdocumentation\tloopback");
}

void TestFwlogtoolAddresses::enrichedExport()
{
    QFETCH(QString, format);
    QFETCH(int, line);
    QFETCH(QByteArray, expectedEnd);
    const RunResult result =
        tool_->run(QStringList{"export", "--enrich", "--format", format} + databaseOptions() + QStringList{log_});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    const QList<QByteArray> lines = result.out.split('\n');
    QVERIFY2(lines.size() > line, result.out.constData());
    QVERIFY2(lines[line].endsWith(expectedEnd), lines[line].constData());

    // Without --enrich, the rows end at IsDeny.
    const RunResult plain = tool_->run(QStringList{"export", "--format", format} + databaseOptions() + QStringList{log_});
    QCOMPARE(plain.exitCode, 0);
    // The databases are still passed in this run: naming them must not add columns by itself.
    QVERIFY(!plain.out.contains("FromCountry"));
    QVERIFY(!plain.out.contains("documentation"));
}

void TestFwlogtoolAddresses::topByAddressFact_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("FromCountry") << QStringList{"--by", "FromCountry"} << QByteArray("3\tXA\n1\tXB\n");
    QTest::newRow("key case does not matter, denied only")
        << QStringList{"--by", "fromnetwork", "--deny"}
        << QByteArray("2\tAS64500 Example Transit\n1\tAS64502 Doc Six Networks\n");
    // All four counts are 1, so this fixes the order of ties: by value, not by place in the log,
    // where private comes first.
    QTest::newRow("ToScope") << QStringList{"--by=ToScope"}
                             << QByteArray("1\tloopback\n1\tmulticast\n1\tprivate\n1\tshared\n");
    QTest::newRow("unknown countries are counted empty") << QStringList{"--by", "ToCountry"} << QByteArray("4\t\n");
}

void TestFwlogtoolAddresses::topByAddressFact()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    const RunResult result = tool_->run(QStringList{"top"} + options + databaseOptions() + QStringList{log_});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, expected);
}

void TestFwlogtoolAddresses::unreadableDatabaseExits1_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("missing") << "export" << "missing.mmdb" << QByteArray();
    QTest::newRow("not a database") << "export" << "text.mmdb" << QByteArray("hello\n");
    // These 14 bytes are the marker that precedes the metadata in an .mmdb file, with no metadata
    // after it.
    QTest::newRow("cut short, top") << "top" << "cut.mmdb" << QByteArray("\xab\xcd\xefMaxMind.com", 14);
    QTest::newRow("legacy file cut short") << "export" << "GeoIP.dat" << QByteArray(300, '\x07');
}

void TestFwlogtoolAddresses::unreadableDatabaseExits1()
{
    QFETCH(QString, command);
    QFETCH(QString, database);
    QFETCH(QByteArray, bytes);
    const QString path = tool_->path(database);
    // Empty bytes mean that no file is written, so in the "missing" case `path` names nothing.
    if (!bytes.isEmpty())
        tool_->writeLog(bytes, database);
    const RunResult result = tool_->run({command, "--geoip-db", path, log_});
    QCOMPARE(result.exitCode, 1);
    // The database must be refused before a header or row is written, so standard output stays
    // empty.
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.contains(path.toUtf8()), result.err.constData());
}

FWLOG_TEST_CLASS(TestFwlogtoolAddresses)
#include "test_fwlogtool_addresses.moc"
