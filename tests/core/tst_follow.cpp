// The follower, the feed of followed lines into the row store, the background
// load and the placement of new rows under a sort or a filter, on real files in
// a temporary folder.
#include "follow.h"
#include "loadworker.h"
#include "logloader.h"
#include "logtable.h"
#include "rowops.h"
#include "testfiles.h"

#include <QFile>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

namespace {

// Everything a follower says, in order: "lines:<bytes>", "tail:<bytes>",
// "withdrawn", "rotated", "truncated".
struct FollowerEvents {
    // The lambdas capture this without a context object, so the recorder must stay at one address
    // and no signal may come after it is destroyed.
    explicit FollowerEvents(LogFollower &follower)
    {
        QObject::connect(&follower, &LogFollower::linesAppended, [this](const QByteArray &b) { add("lines:" + b); });
        QObject::connect(&follower, &LogFollower::unterminatedLine, [this](const QByteArray &b) { add("tail:" + b); });
        QObject::connect(&follower, &LogFollower::unterminatedLineWithdrawn, [this] { add("withdrawn"); });
        QObject::connect(&follower, &LogFollower::rotated, [this] { add("rotated"); });
        QObject::connect(&follower, &LogFollower::truncated, [this] { add("truncated"); });
    }
    // Latin-1 gives one character per byte, so line ends survive and sizes stay comparable with
    // the raw lines.
    void add(const QByteArray &event) { events.append(QString::fromLatin1(event)); }
    // Consecutive "lines:" events joined, as their split depends on timing.
    QStringList joined() const
    {
        // Only neighbours are merged: "lines:a" and "lines:b" become "lines:ab", while a "rotated"
        // or "truncated" between them keeps them apart. The 6 below is the length of "lines:".
        QStringList out;
        for (const QString &event : events) {
            if (event.startsWith(QLatin1String("lines:")) && !out.isEmpty()
                && out.last().startsWith(QLatin1String("lines:")))
                out.last() += event.mid(6);
            else
                out.append(event);
        }
        return out;
    }
    // The unmerged record, for tests where the exact sequence of signals matters.
    QStringList events;
};

// The texts of one column in list order. The loop goes by position and asks for the id at each
// one, since ids and positions differ once the list is sorted or filtered.
QStringList CellTexts(const LogTable &table, int column)
{
    QStringList texts;
    for (qsizetype p = 0; p < table.rowCount(); ++p)
        texts.append(table.cell(table.idAt(p), column));
    return texts;
}

// Every row's line, as stored, in list order.
QList<QByteArray> LinesOf(const LogTable &table)
{
    QList<QByteArray> lines;
    for (qsizetype p = 0; p < table.rowCount(); ++p) {
        // The view points into bytes the table manages; the QByteArray below copies them, so the
        // result does not depend on the table afterwards.
        const std::string_view line = table.lineBytes(table.idAt(p));
        lines.append(QByteArray(line.data(), qsizetype(line.size())));
    }
    return lines;
}

// Lets ReadLog run for its result alone: each line it reports is dropped.
class NoSink : public LogLineSink {
public:
    void addLine(std::string_view, qint64, LineEncoding, int, const ParsedLine &) override {}
    void addEntry(std::string_view, qint64, LineEncoding, const MappedLine &, const EntryContext &) override {}
};

} // namespace

// Each test makes its own folder and objects, so none depends on another's files. The QTRY_ macros
// keep the event loop running while they wait, which a plain QCOMPARE does not.
class FollowTest : public QObject {
    Q_OBJECT

private slots:
    void appendedLinesArrive();
    void halfWrittenLineWaitsForItsEnd();
    void lastLineWithoutEndIsOfferedAfterQuietTime();
    void rotationFinishesTheOldFileFirst();
    void truncationAndRewriteStartAgain_data();
    void truncationAndRewriteStartAgain();
    void feedSkipsBadLinesAndCountsThem();
    void feedTakesBackAnEarlyShownLine();
    void feedDatesSyslogTimesByTheClock_data();
    void feedDatesSyslogTimesByTheClock();
    void loadHoldsBackAHalfWrittenLine();
    void backgroundLoadGivesTheRowsOfAPlainLoad();
    void cancelledBackgroundLoadSaysNothing();
    void followGoesOnAfterAMappedLoad();
    void newRowsFindTheirPlace_data();
    void newRowsFindTheirPlace();
};

void FollowTest::appendedLinesArrive()
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), FirewallLine("a") + "\r\n" + FirewallLine("b") + "\r\n");
    LogFollower follower;
    FollowerEvents events(follower);
    // The start is a byte offset: the + 2 counts the CR LF, so reading begins at the first byte of
    // line b.
    follower.start(path, FirewallLine("a").size() + 2); // the load took the first line
    QTRY_COMPARE(events.joined(), QStringList{"lines:" + FirewallLine("b") + "\r\n"});
    // Line ends are mixed on purpose: c ends in LF and d in a lone CR, which already counts as a
    // complete end.
    AppendToFile(path, FirewallLine("c") + "\n" + FirewallLine("d") + "\r");
    QTRY_COMPARE(events.joined(), QStringList{"lines:" + FirewallLine("b") + "\r\n" + FirewallLine("c") + "\n" + FirewallLine("d") + "\r"});
    // The LF of a CR LF split over two writes joins the line before: no empty line.
    AppendToFile(path, "\n" + FirewallLine("e") + "\n");
    // Waits for e by its count, because the text before it has been checked and only the join is
    // in question.
    QTRY_COMPARE(events.joined().join(QString()).count(QLatin1String("Rule 'e'")), 1);
    QCOMPARE(events.joined().last(),
             "lines:" + FirewallLine("b") + "\r\n" + FirewallLine("c") + "\n" + FirewallLine("d") + "\r" + FirewallLine("e") + "\n");
    // The LF that was dropped from the output still counts as read, so the position reaches the
    // full file size.
    QCOMPARE(follower.position(), QFileInfo(path).size());
}

void FollowTest::halfWrittenLineWaitsForItsEnd()
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), QByteArray());
    LogFollower follower;
    follower.setPollInterval(20);
    FollowerEvents events(follower);
    follower.start(path);
    const QByteArray line = FirewallLine("half");
    // The first 30 bytes stop just before the quote that opens the rule's name, so the piece could
    // not pass for a whole line.
    AppendToFile(path, FirewallLine("whole") + "\n" + line.left(30));
    QTRY_COMPARE(events.joined(), QStringList{"lines:" + FirewallLine("whole") + "\n"});
    // The position stays behind the last complete line. The 30 waiting bytes lie after it, and the
    // line later comes out in one piece instead of as two fragments.
    QCOMPARE(follower.position(), FirewallLine("whole").size() + 1); // the half line is not taken
    AppendToFile(path, line.mid(30) + "\n");
    QTRY_COMPARE(events.joined(), QStringList{"lines:" + FirewallLine("whole") + "\n" + line + "\n"});
}

void FollowTest::lastLineWithoutEndIsOfferedAfterQuietTime()
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), FirewallLine("end"));
    LogFollower follower;
    follower.setPollInterval(20);
    follower.setQuietTime(100);
    FollowerEvents events(follower);
    follower.start(path);
    // Compares the raw events, since the order of offer, withdrawal and final line is the point
    // here.
    QTRY_COMPARE(events.events, QStringList{"tail:" + FirewallLine("end")});
    // The line goes on after all: withdrawn, then handed out whole.
    AppendToFile(path, "X\n");
    // The final event repeats the bytes already offered as the tail. A listener that ignored
    // "withdrawn" would hold the line twice.
    QTRY_COMPARE(events.events, (QStringList{"tail:" + FirewallLine("end"), "withdrawn", "lines:" + FirewallLine("end") + "X\n"}));
}

void FollowTest::rotationFinishesTheOldFileFirst()
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), FirewallLine("old1") + "\n");
    LogFollower follower;
    follower.setPollInterval(20);
    FollowerEvents events(follower);
    follower.start(path, FirewallLine("old1").size() + 1);
    // The follower was given only the name fw.log, yet must still deliver what is written to
    // fw.log.1 below, so it has to keep hold of the old file across the rename.
    QVERIFY(QFile::rename(path, files.path(QStringLiteral("fw.log.1"))));
    // The writer ends the old file with a line that has no line end, then starts the new one.
    AppendToFile(files.path(QStringLiteral("fw.log.1")), FirewallLine("old2") + "\n" + FirewallLine("old3"));
    files.write(QStringLiteral("fw.log"), FirewallLine("new1") + "\n");
    // Once the file is rotated away no line end can come, so old3 is handed out as a line, not as
    // a tail. "rotated" comes after it and before the first byte of the new file.
    QTRY_COMPARE(events.joined(),
                 (QStringList{"lines:" + FirewallLine("old2") + "\n" + FirewallLine("old3"), "rotated", "lines:" + FirewallLine("new1") + "\n"}));
    AppendToFile(path, FirewallLine("new2") + "\n");
    // With no "rotated" between them, new1 and new2 merge into the last entry.
    QTRY_COMPARE(events.joined().last(), "lines:" + FirewallLine("new1") + "\n" + FirewallLine("new2") + "\n");
}

void FollowTest::truncationAndRewriteStartAgain_data()
{
    // The complete new content of the file. Before the rewrite it holds two lines of 95 bytes
    // each, 190 in all.
    QTest::addColumn<QByteArray>("rewritten");
    // 95 bytes against 190: the size alone gives the rewrite away.
    QTest::newRow("shorter") << FirewallLine("z") + "\n";
    QTest::newRow("emptied") << QByteArray();
    // Longer than before, but its first bytes differ: written anew, not appended to.
    QTest::newRow("first bytes differ") << FirewallLine("x", "99", '2') + "\n" + FirewallLine("y") + "\n" + FirewallLine("w") + "\n";
}

void FollowTest::truncationAndRewriteStartAgain()
{
    QFETCH(QByteArray, rewritten);
    TestFiles files;
    const QByteArray before = FirewallLine("a") + "\n" + FirewallLine("b") + "\n";
    const QString path = files.write(QStringLiteral("fw.log"), before);
    LogFollower follower;
    follower.setPollInterval(20);
    FollowerEvents events(follower);
    follower.start(path, before.size());
    files.write(QStringLiteral("fw.log"), rewritten); // the same file, truncated and written again
    // An emptied file gives "truncated" and no "lines:" event, as there is nothing to read yet.
    QStringList expected{"truncated"};
    if (!rewritten.isEmpty())
        expected.append("lines:" + rewritten);
    QTRY_COMPARE(events.joined(), expected);
    AppendToFile(path, FirewallLine("after") + "\n");
    QTRY_VERIFY(events.joined().last().endsWith(QString::fromLatin1(FirewallLine("after") + "\n")));
    // The later append must be read as growth; a second "truncated" would make a listener start
    // over without need.
    QCOMPARE(events.events.count(QStringLiteral("truncated")), 1);
}

void FollowTest::feedSkipsBadLinesAndCountsThem()
{
    LogTable table;
    FollowFeed feed(table);
    feed.restart({}, 4); // the load took four lines
    FollowFeed::Batch batch = feed.parse(FirewallLine("a") + "\n" + "not a log line\n" + FirewallLine("b", "80", '2') + "\n"
                                         + "short\n");
    // Parsing only makes the rows; they enter the table when the caller appends them.
    table.appendRows(batch.rows);
    QCOMPARE(CellTexts(table, ColRule), (QStringList{"a", "b"}));
    QCOMPARE(feed.skippedLines(), 2);
    QCOMPARE(feed.firstSkippedLine(), 6); // after the load's 4 lines and "a"
    // A batch counts only the rows of its own piece: a is type '1' and denied, b is type '2' and
    // permitted.
    QCOMPARE(batch.counters.NbDeny, 1);
    QCOMPARE(batch.counters.NbPermit, 1);
    QCOMPARE(batch.counters.NbUDP, 2);
    // The count and the first number go on over later pieces.
    batch = feed.parse("bad again\n" + FirewallLine("c") + "\n");
    table.appendRows(batch.rows);
    QCOMPARE(feed.skippedLines(), 3);
    QCOMPARE(feed.firstSkippedLine(), 6);
    QCOMPARE(CellTexts(table, ColRule), (QStringList{"a", "b", "c"}));
    // Skipped lines are left out here: 4 loaded plus a, b and c make 7, while the 3 bad lines are
    // counted apart. Both together give the 10 lines of the file.
    QCOMPARE(feed.progress().lineCount, 4 + 3);
}

void FollowTest::feedTakesBackAnEarlyShownLine()
{
    LogTable table;
    FollowFeed feed(table);
    FollowFeed::Batch batch = feed.parseUnterminated(FirewallLine("early"));
    QCOMPARE(batch.rows.size(), size_t(1));
    table.appendRows(batch.rows);
    // Withdrawing names the row and returns its counters, so the caller can take both back. The
    // line count drops to 0 again, so the finished line will not be counted twice.
    const FollowFeed::Withdrawn withdrawn = feed.withdraw();
    QCOMPARE(withdrawn.row, std::optional<RowId>(0));
    QCOMPARE(withdrawn.counters, batch.counters);
    QCOMPARE(feed.progress().lineCount, 0);
    // A line still being written that does not fit yet is neither shown nor counted.
    batch = feed.parseUnterminated("1,[01/Dec/2026 00:00:00] Rule 'x");
    QVERIFY(batch.rows.empty());
    QCOMPARE(feed.skippedLines(), 0);
    // With no early row shown there is nothing to take back, and the result names no row.
    QCOMPARE(feed.withdraw().row, std::nullopt);
}

// A kernel log loaded in December and followed on: the year of each new line
// comes from the clock when it arrives and the line's month.
void FollowTest::feedDatesSyslogTimesByTheClock_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArray>("time");
    QTest::addColumn<QString>("date");
    // Five seconds into the new year, so lines from both sides of midnight can still arrive.
    const QDateTime newYear(QDate(2027, 1, 1), QTime(0, 0, 5));
    QTest::newRow("January line after New Year") << newYear << QByteArray("Jan  1 00:00:03") << "01/Jan/2027 00:00:03";
    // December is later than the clock's month, January, so the line belongs to the year before.
    QTest::newRow("late December line after New Year")
        << newYear << QByteArray("Dec 31 23:59:58") << "31/Dec/2026 23:59:58";
    QTest::newRow("still December") << QDateTime(QDate(2026, 12, 31), QTime(23, 0)) << QByteArray("Dec 31 22:59:59")
                                    << "31/Dec/2026 22:59:59";
    // The load ended in 2026, but the clock now says December 2027: the year must come from the
    // clock, not from what the load left.
    QTest::newRow("a year later") << QDateTime(QDate(2027, 12, 14), QTime(8, 0)) << QByteArray("Dec 14 07:59:00")
                                  << "14/Dec/2027 07:59:00";
}

void FollowTest::feedDatesSyslogTimesByTheClock()
{
    QFETCH(QDateTime, now);
    QFETCH(QByteArray, time);
    QFETCH(QString, date);
    LogTable table;
    FollowFeed feed(table);
    LoadResult loaded; // what a load of the file modified in December 2026 leaves
    loaded.format = LogFormat::Netfilter;
    loaded.entryReader = EntryReader(LogFormat::Netfilter, NetfilterClock{2026, 12});
    // Hands over the format and reader of the load, so the feed reads kernel lines from the first
    // one on.
    feed.continueFormat(loaded);
    // A fixed clock makes the expected year independent of the day the test runs.
    feed.setClock([now] { return now; });
    const FollowFeed::Batch batch =
        feed.parse(time + " gw kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.45 DST=192.0.2.10 PROTO=UDP\n");
    table.appendRows(batch.rows);
    QCOMPARE(CellTexts(table, ColDate), QStringList{date});
}

void FollowTest::loadHoldsBackAHalfWrittenLine()
{
    TestFiles files;
    const QByteArray whole = FirewallLine("a") + "\r\n" + FirewallLine("b") + "\r\n";
    const QString path = files.write(QStringLiteral("fw.log"), whole + "1,[01/Dec/2026 00:00:00] Rule 'half");
    LogTable table;
    NoSink sink;
    ReadOptions options;
    options.holdBackUnterminated = true;
    QByteArray scratch;
    LoadResult result = ReadLog(path, scratch, options, sink);
    QVERIFY(result.ok());
    QCOMPARE(result.lineCount, 2);
    // The offset ends after the last complete line, which is where a follower has to start to get
    // the half line whole.
    QCOMPARE(result.consumed, whole.size());
    // Without holding back, the same half line fails the load, as a start-up load does.
    result = ReadLog(path, scratch, false, sink);
    QCOMPARE(result.error.kind, LoadError::Kind::BadLine);
    // Line numbers count from 1: two good lines, then the broken third.
    QCOMPARE(result.error.lineNumber, 3);
}

void FollowTest::backgroundLoadGivesTheRowsOfAPlainLoad()
{
    TestFiles files;
    // A UTF-8 byte order mark. It must not spoil the first line, yet the leading bytes compared at
    // the end include it.
    QByteArray log = "\xEF\xBB\xBF";
    // Types alternate so that both counters matter: the 1667 multiples of 3 below 5000 are
    // permitted, the other 3333 denied.
    for (int i = 0; i < 5000; ++i)
        log += FirewallLine("r" + QByteArray::number(i), QByteArray::number(i % 700), i % 3 ? '1' : '2') + "\r\n";
    log += FirewallLine("last"); // no line end: read after the mapped lines
    const QString path = files.write(QStringLiteral("fw.log"), log);

    LogTable expected;
    const LoadResult plain = LoadLogInto(expected, path);
    LogTable table;
    int inserts = 0;
    // The load hands over each block as a count and a function that puts it in. The rows enter the
    // table only when append() is called, which leaves room to announce them first.
    BackgroundLoad load(table, [&](qsizetype count, const std::function<void()> &append) {
        const qsizetype before = table.rowCount();
        append();
        QCOMPARE(table.rowCount(), before + count);
        ++inserts;
    });
    load.setBlockInterval(0); // as many blocks as it can make
    QSignalSpy finished(&load, &BackgroundLoad::finished);
    load.start(path);
    QVERIFY(load.isRunning());
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!load.isRunning());
    // The first argument of the first signal, unpacked from its QVariant.
    const LoadResult result = finished.first().first().value<LoadResult>();
    QVERIFY(result.ok());
    QCOMPARE(result.counters, plain.counters);
    // One single insert would mean the rows never came in blocks, and the checks in the callback
    // would have proved little.
    QVERIFY(inserts > 1);
    QCOMPARE(CellTexts(table, ColRule), CellTexts(expected, ColRule));
    QCOMPARE(CellTexts(table, ColOwner), CellTexts(expected, ColOwner));
    QCOMPARE(table.rowCount(), 5001);
    QCOMPARE(LinesOf(table), LinesOf(expected));
    QCOMPARE(table.leadingBytes(8), log.first(8));
}

void FollowTest::cancelledBackgroundLoadSaysNothing()
{
    TestFiles files;
    QByteArray first, second;
    // A long file makes it likely that the load is still at work when it is cancelled.
    for (int i = 0; i < 20000; ++i)
        first += FirewallLine("first") + "\n";
    for (int i = 0; i < 3; ++i)
        second += FirewallLine("second") + "\n";
    const QString firstPath = files.write(QStringLiteral("a.log"), first);
    const QString secondPath = files.write(QStringLiteral("b.log"), second);
    // Declared before the loads, so it is destroyed after them: their threads must not outlive the
    // table they fill.
    LogTable table;
    BackgroundLoad load(table, [](qsizetype, const std::function<void()> &append) { append(); });
    QSignalSpy finished(&load, &BackgroundLoad::finished);
    load.start(firstPath);
    load.cancel();
    QVERIFY(!load.isRunning());
    table.clear(); // as a reload does before the next load
    load.start(secondPath);
    // One signal for two starts: the cancelled load stays silent. A late block of it would show up
    // as "first" among the rules below.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(CellTexts(table, ColRule), QStringList(3, QStringLiteral("second")));
    QCOMPARE(table.rowCount(), 3);
    // Cancelled while it runs, and destroyed: the thread is waited for.
    {
        BackgroundLoad running(table, [](qsizetype, const std::function<void()> &append) { append(); });
        running.start(firstPath);
    }
}

// The load maps the file's complete lines and leaves a half-written last line
// to the follower; the followed lines land after the mapped ones, and every
// row reads its own line, wherever its bytes are kept.
void FollowTest::followGoesOnAfterAMappedLoad()
{
    TestFiles files;
    QByteArray loaded;
    for (int i = 0; i < 3000; ++i)
        loaded += FirewallLine("m" + QByteArray::number(i), "53", i % 2 ? '1' : '2') + "\n";
    const QByteArray half = FirewallLine("half").first(30);
    const QString path = files.write(QStringLiteral("fw.log"), loaded + half);
    LogTable table;
    BackgroundLoad load(table, [](qsizetype, const std::function<void()> &append) { append(); });
    QSignalSpy finished(&load, &BackgroundLoad::finished);
    // The second argument holds back the unterminated line; without it the half line would count
    // as a bad one.
    load.start(path, true);
    QTRY_COMPARE(finished.size(), 1);
    const LoadResult result = finished.first().first().value<LoadResult>();
    QVERIFY(result.ok());
    QCOMPARE(result.lineCount, 3000);
    QCOMPARE(result.consumed, loaded.size());
    QCOMPARE(table.leadingBytes(64), loaded.first(64));

    FollowFeed feed(table);
    // The feed takes up the reader's state and line count where the load ended, so later line
    // numbers continue those of the file.
    feed.restart(result.endState, result.lineCount);
    LogFollower follower;
    // The lambda refers to the feed and the table. The follower is declared after both and so is
    // destroyed before them.
    QObject::connect(&follower, &LogFollower::linesAppended, [&](const QByteArray &lines) {
        table.appendRows(feed.parse(lines).rows);
    });
    // The offset says where to read on, and the leading bytes tell the follower how the file began
    // when it was loaded.
    follower.start(path, result.consumed, table.leadingBytes(64));
    // Completes the half line from its byte 30 on. Its CR LF differs from the LF of the loaded
    // lines, and the stored line must contain neither.
    AppendToFile(path, FirewallLine("half").mid(30) + "\r\n" + FirewallLine("next") + "\n");
    QTRY_COMPARE(table.rowCount(), 3002);
    QList<QByteArray> expected = loaded.split('\n');
    // The text ends in LF, so the split yields 3001 parts, the last one empty.
    expected.removeLast();
    expected << FirewallLine("half") << FirewallLine("next");
    QCOMPARE(LinesOf(table), expected);
    // Ids run on across the load: 0 to 2999 are mapped, 3000 is the completed half line and 3001
    // the next one.
    QCOMPARE(table.cell(table.idAt(3001), ColRule), QStringLiteral("next"));
    QVERIFY(table.textIntact());
}

void FollowTest::newRowsFindTheirPlace_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("filter"); // rows of which the Rule contains this; empty: no filter
    QTest::addColumn<QStringList>("expected");
    // Old rows: rule/port b/5 c/3 a/5 (file order); new rows: b/1 a/9 c/5 e/5.
    QTest::newRow("file order") << "" << "" << QStringList{"b5", "c3", "a5", "b1", "a9", "c5", "e5"};
    // The new c5 and e5 go behind the old b5 and a5, so equal ports keep file order.
    QTest::newRow("port up: after equal ports") << "port up" << "" << QStringList{"b1", "c3", "b5", "a5", "c5", "e5", "a9"};
    // Going down reverses the ports but not the ties: b5, a5, c5, e5 stand in the same order as
    // above.
    QTest::newRow("port down") << "port down" << "" << QStringList{"a9", "b5", "a5", "c5", "e5", "c3", "b1"};
    QTest::newRow("rule up") << "rule up" << "" << QStringList{"a5", "a9", "b5", "b1", "c3", "c5", "e5"};
    QTest::newRow("rule down: equal rules keep file order") << "rule down" << ""
                                                            << QStringList{"e5", "c3", "c5", "b5", "b1", "a5", "a9"};
    QTest::newRow("filter only") << "" << "b" << QStringList{"b5", "b1"};
    QTest::newRow("port up and filter") << "port up" << "c" << QStringList{"c3", "c5"};
}

void FollowTest::newRowsFindTheirPlace()
{
    QFETCH(QString, order);
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"),
                                     FirewallLine("b", "5") + "\n" + FirewallLine("c", "3") + "\n" + FirewallLine("a", "5") + "\n");
    LogTable table;
    QVERIFY(LoadLogInto(table, path).ok());
    // Left empty, it means file order; an empty visible below likewise means no filter.
    RowLess less;
    if (order == QLatin1String("port up") || order == QLatin1String("port down")) {
        // The old rows are sorted by the same column and direction as the comparison made next.
        // Placing new rows relies on the list already being in that order.
        SortRowsByNumber(table, ColPortFrom, order == QLatin1String("port up"));
        less = NumberSortLess(table, ColPortFrom, order == QLatin1String("port up"));
    } else if (!order.isEmpty()) {
        // The flag has the opposite sense of the numeric one: here true means down, there true
        // means up.
        SortRowsByText(table, ColRule, order == QLatin1String("rule down"));
        less = TextSortLess(table, ColRule, order == QLatin1String("rule down"));
    }
    RowVisible visible;
    if (!filter.isEmpty()) {
        visible = ContainsTest(table, ColRule, filter);
        // The same test hides the old rows here and judges the new ones later, so both follow one
        // rule.
        table.hideFailing(visible);
    }
    FollowFeed feed(table);
    // Must be read before the append: it marks where the new rows begin, here id 3 after the old
    // rows 0 to 2.
    const RowId firstNew = table.nextRowId();
    // The capital E checks that case is ignored: by byte value it would sort before a, but it is
    // expected after c. The shown texts are lowered for the comparison.
    table.appendRows(
        feed.parse(FirewallLine("b", "1") + "\n" + FirewallLine("a", "9") + "\n" + FirewallLine("c", "5") + "\n" + FirewallLine("E", "5") + "\n").rows);
    table.placeNewRows(firstNew, less, visible);
    QStringList shown;
    for (qsizetype p = 0; p < table.rowCount(); ++p)
        shown.append(table.cell(table.idAt(p), ColRule).toLower() + table.cell(table.idAt(p), ColPortFrom));
    QCOMPARE(shown, expected);
    // A row that a filter kept out is not shown, as the rows the filter hid are not.
    if (!filter.isEmpty())
        QCOMPARE(table.positionsOf({firstNew + 1}), std::vector<qsizetype>{-1}); // "a9"
}

// Runs the tests under a QCoreApplication: the event loop is there, but no display is needed.
QTEST_GUILESS_MAIN(FollowTest)
#include "tst_follow.moc"
