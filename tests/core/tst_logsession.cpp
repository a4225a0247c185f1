// The log session without a window: load, follow, rotation, truncation,
// filters and sorts, on real files in a temporary folder.
#include "follow.h"
#include "logsession.h"
#include "testfiles.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <zlib.h>

namespace {

// "rule+port" of every shown row, in list order.
QStringList Shown(const LogTable &table)
{
    QStringList shown;
    for (qsizetype p = 0; p < table.rowCount(); ++p)
        shown.append(table.cell(table.idAt(p), ColRule) + table.cell(table.idAt(p), ColPortFrom));
    return shown;
}

// Checks what an item model relies on: every change of the rows comes between
// its two signals, never nested, and an append adds exactly the rows announced.
class ChangeChecker {
public:
    explicit ChangeChecker(LogSession &session)
    {
        const LogTable &table = session.table();
        QObject::connect(&session, &LogSession::rowsAboutToBeAppended, [this, &table](qsizetype count) {
            begin("append");
            expectedRows_ = table.rowCount() + count;
        });
        QObject::connect(&session, &LogSession::rowsAppended, [this, &table] {
            end("append");
            if (table.rowCount() != expectedRows_)
                faults.append(QStringLiteral("append announced %1 rows, has %2").arg(expectedRows_).arg(table.rowCount()));
        });
        QObject::connect(&session, &LogSession::rowsAboutToBeRearranged, [this] { begin("rearrange"); });
        QObject::connect(&session, &LogSession::rowsRearranged, [this] { end("rearrange"); });
        QObject::connect(&session, &LogSession::rowsAboutToBeReset, [this] { begin("reset"); });
        QObject::connect(&session, &LogSession::rowsReset, [this] { end("reset"); });
    }
    QStringList faults;

private:
    void begin(const char *what)
    {
        if (!open_.isEmpty())
            faults.append(QStringLiteral("%1 inside %2").arg(QLatin1String(what), open_));
        open_ = QLatin1String(what);
    }
    void end(const char *what)
    {
        if (open_ != QLatin1String(what))
            faults.append(QStringLiteral("end of %1 without its start").arg(QLatin1String(what)));
        open_.clear();
    }
    QString open_;
    qsizetype expectedRows_ = 0;
};

// The bytes in the gzip format, made by zlib here: ThreadSanitizer forbids
// starting the gzip program once threads run.
QByteArray Gzipped(const QByteArray &bytes)
{
    z_stream z{};
    QByteArray out(int(compressBound(uLong(bytes.size()))) + 64, Qt::Uninitialized);
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("deflateInit2 failed");
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        qFatal("deflate failed");
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

bool LoadAndWait(LogSession &session, const QString &path, const QStringList &earlier = {})
{
    QSignalSpy finished(&session, &LogSession::loadFinished);
    session.load(path, earlier);
    return finished.wait(5000) && finished.first().first().value<LoadResult>().ok();
}

} // namespace

class LogSessionTest : public QObject {
    Q_OBJECT

private slots:
    void followedRowsLandInTheSortedFilteredList();
    void followedRowsWaitForABackgroundSort();
    void filtersComeAndGoWithoutAReload();
    void rotationGoesOnInTheNewFile();
    void setLoadsInTheBackgroundAndFollowsItsLiveFile();
    void truncationOfALoadedLogAsksForAReload();
    void earlyShownLineIsTakenBack();
    void exportFollowTakesEachRowOnce();
    void exportFollowKeepsTheLastLineOfARotatedFile();
    void emptyLogTakesTheFormatOfTheFirstLineThatTells_data();
    void emptyLogTakesTheFormatOfTheFirstLineThatTells();
    void failedLoadBesideTheShownRowsChangesNothing();
    void cutLogClearsTheRows();
};

// Rows a followed log appends take the place the active sort and filters give
// them; the counts follow.
void LogSessionTest::followedRowsLandInTheSortedFilteredList()
{
    TestFiles files;
    const QString path =
        files.write(QStringLiteral("fw.log"), FirewallLine("b", "5") + "\n" + FirewallLine("c", "3") + "\n" + FirewallLine("a", "5") + "\n");
    LogSession session;
    ChangeChecker checker(session);
    QVERIFY(LoadAndWait(session, path));
    QCOMPARE(session.counters().NbDeny, 3);
    session.sort({SortRequest::Kind::Numeric, ColPortFrom, true});
    QCOMPARE(Shown(session.table()), (QStringList{"c3", "b5", "a5"}));
    session.addFilter(std::get<RowFilter>(RowFilter::Make({ColRule, FilterOperation::NotEquals, QStringLiteral("c")})));
    QCOMPARE(Shown(session.table()), (QStringList{"b5", "a5"}));

    QSignalSpy arrived(&session, &LogSession::liveRowsArrived);
    session.setFollow(true);
    QVERIFY(session.isFollowing());
    AppendToFile(path, FirewallLine("d", "1") + "\n" + FirewallLine("c", "2") + "\n" + FirewallLine("e", "9", '2') + "\n");
    QTRY_COMPARE(Shown(session.table()), (QStringList{"d1", "b5", "a5", "e9"}));
    QCOMPARE(session.table().totalRowCount(), 6);
    QCOMPARE(session.counters().NbDeny, 5);
    QCOMPARE(session.counters().NbPermit, 1);
    QVERIFY(!arrived.isEmpty());
    QCOMPARE(arrived.first().first().value<RowId>(), RowId(3));

    // Off and on again: reading goes on where it stopped, nothing twice.
    session.setFollow(false);
    AppendToFile(path, FirewallLine("f", "0") + "\n");
    session.setFollow(true);
    QTRY_COMPARE(Shown(session.table()), (QStringList{"f0", "d1", "b5", "a5", "e9"}));
    QCOMPARE(checker.faults, QStringList());
}

// Rows a followed log appends while a sort runs in the background wait for its
// end, then land where the new order puts them; a cancelled sort leaves the
// rows as they were and lets the waiting rows in by the old order.
void LogSessionTest::followedRowsWaitForABackgroundSort()
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), FirewallLine("b", "5") + "\n" + FirewallLine("c", "3")
                                                                   + "\n" + FirewallLine("a", "5") + "\n");
    LogSession session;
    ChangeChecker checker(session);
    QVERIFY(LoadAndWait(session, path));
    session.setFollow(true);
    QSignalSpy finished(&session, &LogSession::sortFinished);

    session.startSort({SortRequest::Kind::Text, ColRule, true});
    QVERIFY(session.isSorting());
    AppendToFile(path, FirewallLine("d", "1") + "\n" + FirewallLine("a", "0") + "\n");
    session.follower()->check();
    QCOMPARE(session.table().totalRowCount(), 3); // held back while the sort reads the rows
    QVERIFY(finished.wait(5000));
    QCOMPARE(Shown(session.table()), (QStringList{"a5", "a0", "b5", "c3", "d1"}));

    session.startSort({SortRequest::Kind::Numeric, ColPortFrom, true});
    AppendToFile(path, FirewallLine("e", "4") + "\n");
    session.follower()->check();
    session.cancelSort();
    QCOMPARE(Shown(session.table()), (QStringList{"a5", "a0", "b5", "c3", "d1", "e4"}));
    QCOMPARE(session.activeSort()->column, int(ColRule));
    QCOMPARE(checker.faults, QStringList());
}

void LogSessionTest::filtersComeAndGoWithoutAReload()
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"),
                                     FirewallLine("a", "1") + "\n" + FirewallLine("b", "2") + "\n" + FirewallLine("a", "3") + "\n");
    LogSession session;
    ChangeChecker checker(session);
    QVERIFY(LoadAndWait(session, path));
    const auto filter = [](int column, const char *value) {
        return std::get<RowFilter>(RowFilter::Make({column, FilterOperation::Contains, QString::fromLatin1(value)}));
    };
    session.addFilter(filter(ColRule, "a"));
    session.addFilter(filter(ColPortFrom, "3"));
    QCOMPARE(Shown(session.table()), QStringList{"a3"});
    session.removeFilter(0); // the port filter alone
    QCOMPARE(Shown(session.table()), QStringList{"a3"});
    session.removeFilter(0);
    QCOMPARE(Shown(session.table()), (QStringList{"a1", "b2", "a3"}));

    // A test outside the stack holds for rows that come back when a filter goes.
    const LogTable &table = session.table();
    const RowVisible notTwo = [&table](RowId id) { return table.cell(id, ColPortFrom) != QLatin1String("2"); };
    session.addRowTest(notTwo, [&](LogTable &rows) { rows.hideFailing(notTwo); });
    session.addFilter(filter(ColRule, "a"));
    session.removeFilter(0);
    QCOMPARE(Shown(session.table()), (QStringList{"a1", "a3"}));
    session.clearFilters();
    QCOMPARE(Shown(session.table()), (QStringList{"a1", "b2", "a3"}));

    // A reload drops filters and sort: the rows in file order.
    session.sort({SortRequest::Kind::Text, ColRule, false});
    session.addFilter(filter(ColRule, "a"));
    QVERIFY(LoadAndWait(session, path));
    QVERIFY(session.filters().isEmpty());
    QVERIFY(!session.activeSort());
    QCOMPARE(Shown(session.table()), (QStringList{"a1", "b2", "a3"}));
    QCOMPARE(checker.faults, QStringList());
}

void LogSessionTest::rotationGoesOnInTheNewFile()
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), FirewallLine("old", "1") + "\n");
    LogSession session;
    QVERIFY(LoadAndWait(session, path));
    session.setFollow(true);
    QSignalSpy rotated(&session, &LogSession::followedLogRotated);
    AppendToFile(path, FirewallLine("last", "2") + "\n");
    QVERIFY(QFile::rename(path, files.path(QStringLiteral("fw.log.1"))));
    files.write(QStringLiteral("fw.log"), FirewallLine("new", "3") + "\n");
    session.follower()->check();
    QTRY_COMPARE(Shown(session.table()), (QStringList{"old1", "last2", "new3"}));
    QCOMPARE(rotated.size(), 1);
}

// A set of a gzip file, a plain rotation and the live file loads as one list
// in the background; each row knows its file; follow mode reads on in the
// live file, from where the load stopped in it.
void LogSessionTest::setLoadsInTheBackgroundAndFollowsItsLiveFile()
{
    TestFiles files;
    const QString oldest =
        files.write(QStringLiteral("fw.log.2.gz"), Gzipped(FirewallLine("a", "1") + "\n" + FirewallLine("b", "2") + "\n"));
    const QString older = files.write(QStringLiteral("fw.log.1"), FirewallLine("c", "3") + "\n");
    const QString live = files.write(QStringLiteral("fw.log"), FirewallLine("d", "4") + "\n");
    LogSession session;
    ChangeChecker checker(session);
    QVERIFY(LoadAndWait(session, live, {oldest, older}));
    QCOMPARE(Shown(session.table()), (QStringList{"a1", "b2", "c3", "d4"}));
    const QStringList expectedSources = {oldest, oldest, older, live};
    for (RowId id = 0; id < 4; ++id)
        QCOMPARE(session.sourceOf(id), expectedSources[int(id)]);
    QCOMPARE(session.counters().total(), 4);

    session.setFollow(true);
    QVERIFY(session.isFollowing());
    AppendToFile(live, FirewallLine("e", "5") + "\n");
    session.follower()->check();
    QTRY_COMPARE(Shown(session.table()), (QStringList{"a1", "b2", "c3", "d4", "e5"}));
    QCOMPARE(session.sourceOf(4), live);
    QCOMPARE(checker.faults, QStringList());

    // A compressed log alone loads, and is not followed: it never grows.
    session.setFollow(false);
    QVERIFY(LoadAndWait(session, oldest));
    QCOMPARE(Shown(session.table()), (QStringList{"a1", "b2"}));
    QCOMPARE(session.sourceOf(1), oldest);
    session.setFollow(true);
    QVERIFY(!session.isFollowing());
}

void LogSessionTest::truncationOfALoadedLogAsksForAReload()
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), FirewallLine("a") + "\n" + FirewallLine("b") + "\n");
    LogSession session;
    QVERIFY(LoadAndWait(session, path));
    session.setFollow(true);
    QSignalSpy truncated(&session, &LogSession::followedLogTruncated);
    files.write(QStringLiteral("fw.log"), FirewallLine("c") + "\n");
    session.follower()->check();
    QTRY_COMPARE(truncated.size(), 1);
    // The listener reloads; following goes on from the new end.
    QVERIFY(LoadAndWait(session, path));
    QCOMPARE(Shown(session.table()), QStringList{"c53"});
    QVERIFY(session.isFollowing());
    AppendToFile(path, FirewallLine("d") + "\n");
    QTRY_COMPARE(Shown(session.table()), (QStringList{"c53", "d53"}));
}

// A last line without its end is shown after a quiet time and taken back when
// it goes on; the counts follow.
void LogSessionTest::earlyShownLineIsTakenBack()
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), FirewallLine("a") + "\n");
    LogSession session;
    ChangeChecker checker(session);
    QVERIFY(LoadAndWait(session, path));
    session.follower()->setQuietTime(50);
    session.setFollow(true);
    AppendToFile(path, FirewallLine("b", "1"));
    QTRY_COMPARE(Shown(session.table()), (QStringList{"a53", "b1"}));
    QCOMPARE(session.counters().NbDeny, 2);
    AppendToFile(path, "0\n");
    session.follower()->check();
    const LogTable &table = session.table();
    QTRY_COMPARE(table.cell(table.idAt(table.rowCount() - 1), ColOwner), QStringLiteral("app.exe0"));
    QCOMPARE(Shown(table), (QStringList{"a53", "b1"}));
    QCOMPARE(session.counters().NbDeny, 2);
    QCOMPARE(session.table().totalRowCount(), 2);
    QCOMPARE(checker.faults, QStringList());
}

// The export's way: from the first byte, each row heard once, none kept; lines
// that do not fit are told with their line number; a truncated log is read again.
void LogSessionTest::exportFollowTakesEachRowOnce()
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), FirewallLine("a") + "\nnot a line\n" + FirewallLine("b") + "\n");
    LogSession session;
    session.setKeepRows(false);
    QStringList taken;
    QList<qint64> skipped;
    connect(&session, &LogSession::liveRowsArrived, this, [&](RowId firstNew) {
        for (RowId id = firstNew; id < session.table().nextRowId(); ++id)
            taken.append(session.table().cell(id, ColRule));
    });
    connect(&session, &LogSession::linesSkipped, this,
            [&](qint64 count, qint64 firstLine) { skipped << count << firstLine; });
    session.followFromStart(path, InputFormat::Auto);
    QTRY_COMPARE(taken, (QStringList{"a", "b"}));
    QCOMPARE(skipped, (QList<qint64>{1, 2}));
    QCOMPARE(session.table().totalRowCount(), 0);

    AppendToFile(path, "bad\n" + FirewallLine("c") + "\n");
    QTRY_COMPARE(taken, (QStringList{"a", "b", "c"}));
    QCOMPARE(skipped, (QList<qint64>{1, 2, 1, 4}));

    QSignalSpy truncated(&session, &LogSession::followedLogTruncated);
    files.write(QStringLiteral("fw.log"), FirewallLine("d") + "\n");
    session.follower()->check();
    QTRY_COMPARE(taken, (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(truncated.size(), 1);
}

// A reader that cannot take a row back waits for a last line's end; when the
// file is rotated away before the end comes, the line is its last and is taken.
void LogSessionTest::exportFollowKeepsTheLastLineOfARotatedFile()
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), FirewallLine("a") + "\n" + FirewallLine("last"));
    LogSession session;
    session.setKeepRows(false);
    session.follower()->setQuietTime(30);
    QStringList taken;
    connect(&session, &LogSession::liveRowsArrived, this, [&](RowId firstNew) {
        for (RowId id = firstNew; id < session.table().nextRowId(); ++id)
            taken.append(session.table().cell(id, ColRule));
    });
    session.followFromStart(path, InputFormat::Auto);
    QTRY_COMPARE(taken, QStringList{"a"});
    QTest::qWait(150); // the quiet time passes: the line is offered, and held back
    QCOMPARE(taken, QStringList{"a"});
    QVERIFY(QFile::rename(path, files.path(QStringLiteral("fw.log.1"))));
    files.write(QStringLiteral("fw.log"), FirewallLine("new") + "\n");
    session.follower()->check();
    QTRY_COMPARE(taken, (QStringList{"a", "last", "new"}));
}

// A log that is empty when following starts (just rotated in) is not taken
// for the personal firewall's: the first line that tells decides, both for
// the export (from the first byte) and for the viewer (after a load).
void LogSessionTest::emptyLogTakesTheFormatOfTheFirstLineThatTells_data()
{
    QTest::addColumn<bool>("afterLoad");
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<QStringList>("rules");
    const QByteArray packet = " IN=eth0 OUT= SRC=203.0.113.45 DST=192.0.2.10 LEN=60 PROTO=TCP SPT=44321 DPT=22\n";
    const QByteArray kernel = "Dec 14 07:59:58 gw kernel: e1000e eth0: NIC Link is Up\n"
                              "Dec 14 08:01:02 gw kernel: [UFW BLOCK]" + packet
                              + "Dec 14 08:01:03 gw kernel: [UFW ALLOW]" + packet;
    const QByteArray windows = "#Version: 1.5\n#Fields: date time action protocol src-ip dst-ip src-port dst-port\n"
                               "2026-12-14 08:01:02 DROP TCP 203.0.113.45 192.0.2.20 44321 3389\n";
    const QByteArray native = FirewallLine("a") + "\n" + FirewallLine("b") + "\n";
    for (const bool afterLoad : {false, true}) {
        const char *how = afterLoad ? "viewer" : "export";
        QTest::addRow("%s netfilter", how) << afterLoad << kernel << QStringList{"UFW BLOCK", "UFW ALLOW"};
        QTest::addRow("%s windows", how) << afterLoad << windows << QStringList{""};
        QTest::addRow("%s native", how) << afterLoad << native << QStringList{"a", "b"};
    }
}

void LogSessionTest::emptyLogTakesTheFormatOfTheFirstLineThatTells()
{
    QFETCH(bool, afterLoad);
    QFETCH(QByteArray, appended);
    QFETCH(QStringList, rules);
    TestFiles files;
    const QString path = files.write(QStringLiteral("ufw.log"), QByteArray());
    LogSession session;
    QStringList taken;
    connect(&session, &LogSession::liveRowsArrived, this, [&](RowId firstNew) {
        for (RowId id = firstNew; id < session.table().nextRowId(); ++id)
            taken.append(session.table().cell(id, ColRule));
    });
    if (afterLoad) {
        session.setFollow(true);
        QVERIFY(LoadAndWait(session, path));
    } else {
        session.followFromStart(path, InputFormat::Auto);
    }
    QTRY_VERIFY(session.isFollowing());
    AppendToFile(path, appended);
    session.follower()->check();
    QTRY_COMPARE(taken, rules);
    QCOMPARE(session.skippedLines(), 0);
}

void LogSessionTest::failedLoadBesideTheShownRowsChangesNothing()
{
    TestFiles files;
    const QString good = files.write(QStringLiteral("good.log"), FirewallLine("a") + "\n" + FirewallLine("b") + "\n");
    const QString bad = files.write(QStringLiteral("bad.log"), FirewallLine("x") + "\nbroken\n");
    LogSession session;
    QVERIFY(LoadAndWait(session, good));
    session.addFilter(std::get<RowFilter>(RowFilter::Make({ColRule, FilterOperation::Equals, QStringLiteral("a")})));
    QSignalSpy finished(&session, &LogSession::loadFinished);
    QVERIFY(!session.loadKeepingShown(bad).ok());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(session.path(), good);
    QCOMPARE(Shown(session.table()), QStringList{"a53"});
    QCOMPARE(session.filters().size(), 1);

    const QString other = files.write(QStringLiteral("other.log"), FirewallLine("c") + "\n");
    QVERIFY(session.loadKeepingShown(other).ok());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(session.path(), other);
    QVERIFY(session.filters().isEmpty());
    QCOMPARE(Shown(session.table()), QStringList{"c53"});
}

// Another process cuts the mapped log short: the rows would read lost lines,
// so they go, and the caller is told.
void LogSessionTest::cutLogClearsTheRows()
{
    TestFiles files;
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += FirewallLine("r" + QByteArray::number(i)) + "\n";
    const QString path = files.write(QStringLiteral("fw.log"), text);
    LogSession session;
    QVERIFY(LoadAndWait(session, path));
    QCOMPARE(session.checkText(), LogSession::TextState::Intact);
    QVERIFY(QFile::resize(path, 100));
    QSignalSpy reset(&session, &LogSession::rowsReset);
    QCOMPARE(session.checkText(), LogSession::TextState::Cut);
    QCOMPARE(session.table().totalRowCount(), 0);
    QCOMPARE(reset.size(), 1);
}

QTEST_GUILESS_MAIN(LogSessionTest)
#include "tst_logsession.moc"
