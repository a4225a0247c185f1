// Compressed logs and rotated sets loaded into the row store: the rows and
// counts against those of the plain text, the read blocks' seams, the files
// a set is found in, and the netfilter year of each file.

#include "logloader.h"
#include "logtable.h"
#include "rotations.h"
#include "testfiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The bytes compressed by the Debian tool `command` ("gzip", "xz", ...).
QByteArray Compressed(const QString &command, const QByteArray &bytes)
{
    QProcess process;
    process.start(command, {QStringLiteral("-c")});
    process.write(bytes);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("%s failed", qPrintable(command));
    return process.readAllStandardOutput();
}

// Every cell and colour of every row, and the counts.
struct Loaded {
    LoadResult result;
    QStringList rows;
};

Loaded Load(const QString &path, const QStringList &earlier = {})
{
    LogTable table;
    Loaded loaded;
    loaded.result = LoadLogInto(table, path, {}, InputFormat::Auto, earlier);
    for (RowId id = 0; id < RowId(table.totalRowCount()); ++id) {
        QStringList cells;
        for (int column = 0; column < ColumnCount; ++column)
            cells << table.cell(id, column);
        loaded.rows << cells.join(QLatin1Char('|')) + (table.isDeny(id) ? "|deny" : "|permit");
    }
    return loaded;
}

// A native log whose line ends fall on the seams of the reads: a CR as the
// last byte of a 64 KiB, 256 KiB or 1 MiB piece, its LF the first of the next.
QByteArray LogWithCrOnSeams()
{
    QByteArray log;
    int rule = 0;
    for (const qsizetype seam : {qsizetype(64) << 10, qsizetype(256) << 10, qsizetype(1) << 20, qsizetype(3) << 20}) {
        while (seam - log.size() > 400)
            log += FirewallLine("r" + QByteArray::number(rule++)) + "\r\n";
        const qsizetype room = seam - log.size() - FirewallLine("").size() - 1; // the CR at seam - 1
        log += FirewallLine(QByteArray(room, 'x')) + "\r\n";
        EXPECT_EQ(log.at(seam - 1), '\r');
    }
    for (int i = 0; i < 100; ++i)
        log += FirewallLine("tail" + QByteArray::number(i), "1", i % 2 ? '1' : '2') + "\n";
    return log;
}

class CompressedLoad : public testing::TestWithParam<const char *> {};

TEST_P(CompressedLoad, GivesThePlainTextsRows)
{
    const TestFiles files;
    const QByteArray log = LogWithCrOnSeams();
    const QString plain = files.write(QStringLiteral("plain.log"), log);
    // Named without an ending: the first bytes tell the compression.
    const QString packed = files.write(QStringLiteral("packed"), Compressed(GetParam(), log));
    const Loaded expected = Load(plain);
    const Loaded loaded = Load(packed);
    ASSERT_TRUE(expected.result.ok());
    ASSERT_TRUE(loaded.result.ok()) << loaded.result.error.describe().toStdString();
    EXPECT_EQ(loaded.rows, expected.rows);
    EXPECT_EQ(loaded.result.counters.total(), expected.result.counters.total());
    EXPECT_EQ(loaded.result.counters.NbDeny, expected.result.counters.NbDeny);
    ASSERT_EQ(loaded.result.sources.size(), 1u);
    EXPECT_NE(loaded.result.sources[0].compression, Compression::None);

    // Progress counts the compressed bytes, up to the file's size, and is
    // told on the loading thread (a window draws it).
    qint64 lastPosition = -1;
    qint64 lastLength = -1;
    bool otherThread = false;
    const std::thread::id loading = std::this_thread::get_id();
    LogTable table;
    ASSERT_TRUE(LoadLogInto(table, packed, [&](qint64 position, qint64 length) {
                    otherThread |= std::this_thread::get_id() != loading;
                    lastPosition = position;
                    lastLength = length;
                }).ok());
    EXPECT_FALSE(otherThread);
    EXPECT_EQ(lastLength, QFileInfo(packed).size());
    EXPECT_EQ(lastPosition, lastLength);

    // Streamed line by line (the export's way) the counts are the same too.
    struct Count : LogLineSink {
        qint64 lines = 0;
        void addLine(std::string_view, qint64, LineEncoding, int, const ParsedLine &) override { ++lines; }
        void addEntry(std::string_view, qint64, LineEncoding, const MappedLine &, const EntryContext &) override {}
    } count;
    QByteArray scratch;
    EXPECT_TRUE(ReadLog(packed, scratch, false, count).ok());
    EXPECT_EQ(count.lines, qint64(expected.rows.size()));
}

INSTANTIATE_TEST_SUITE_P(Compressors, CompressedLoad, testing::Values("gzip", "xz", "bzip2", "zstd"));

// A set loads as its concatenated text, every file's rows in order, and
// tells where each file begins; a bad line is reported in its own file.
TEST(RotatedSetLoad, ReadsAsTheConcatenatedText)
{
    const TestFiles files;
    const QByteArray log = LogWithCrOnSeams();
    // Cut mid-line between CR and LF, and elsewhere, so a line's end crosses files.
    const qsizetype cuts[] = {0, (qsizetype(64) << 10), (qsizetype(1) << 20) + 7, log.size() - 500, log.size()};
    const QStringList names = {"fw.log.3.gz", "fw.log.2.xz", "fw.log.1", "fw.log"};
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        const QByteArray part = log.mid(cuts[i], cuts[i + 1] - cuts[i]);
        const QString tool = names[i].endsWith(".gz") ? "gzip" : names[i].endsWith(".xz") ? "xz" : QString();
        paths << files.write(names[i], tool.isEmpty() ? part : Compressed(tool, part));
    }
    const Loaded whole = Load(files.write(QStringLiteral("whole.log"), log));
    const Loaded set = Load(paths.last(), paths.first(3));
    ASSERT_TRUE(set.result.ok()) << set.result.error.describe().toStdString();
    EXPECT_EQ(set.rows, whole.rows);
    ASSERT_EQ(set.result.sources.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(set.result.sources[size_t(i)].path, paths[i]);
        EXPECT_EQ(set.result.sources[size_t(i)].start, cuts[i]);
    }
    EXPECT_EQ(RotatedSet(paths.last()), paths);
}

TEST(RotatedSetLoad, NamesTheFileAndLineOfABadLine)
{
    const TestFiles files;
    const QByteArray good = FirewallLine("a") + "\n";
    const QString older = files.write(QStringLiteral("fw.log.2.gz"), Compressed("gzip", good + good));
    const QString bad = files.write(QStringLiteral("fw.log.1"), good + good + good + "garbage\n" + good);
    const QString live = files.write(QStringLiteral("fw.log"), good);
    LogTable table;
    const LoadResult result = LoadLogInto(table, live, {}, InputFormat::Auto, {older, bad});
    EXPECT_EQ(result.error.kind, LoadError::Kind::BadLine);
    EXPECT_EQ(result.error.path, bad);
    EXPECT_EQ(result.error.lineNumber, 4);
    EXPECT_EQ(table.totalRowCount(), 5); // the rows before it stay
}

// Each file's classic syslog times take the year of that file's own time.
// The format is the one the set's joined text shows: an empty oldest
// rotation tells nothing.
TEST(RotatedSetLoad, NetfilterYearComesFromEachFile)
{
    const TestFiles files;
    const QString empty = files.write(QStringLiteral("ufw.log.2"), QByteArray());
    const QByteArray line = "Dec 14 08:01:02 gw kernel: [1.2] [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.45 "
                            "DST=192.0.2.10 LEN=60 TTL=52 PROTO=TCP SPT=44321 DPT=22 SYN URGP=0\n";
    const QString older = files.write(QStringLiteral("ufw.log.1.gz"), Compressed("gzip", line));
    const QString live = files.write(QStringLiteral("ufw.log"), line);
    for (const auto &[path, modified] : {std::pair{older, QDateTime(QDate(2025, 3, 1), QTime(12, 0))},
                                         std::pair{live, QDateTime(QDate(2026, 6, 1), QTime(12, 0))}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const Loaded set = Load(live, {empty, older});
    ASSERT_TRUE(set.result.ok()) << set.result.error.describe().toStdString();
    EXPECT_EQ(set.result.format, LogFormat::Netfilter);
    ASSERT_EQ(set.rows.size(), 2);
    // Modified in March 2025, a December line is of 2024; June 2026 gives 2025.
    EXPECT_TRUE(set.rows[0].contains("2024")) << set.rows[0].toStdString();
    EXPECT_TRUE(set.rows[1].contains("2025")) << set.rows[1].toStdString();
}

TEST(RotatedSet, FindsTheRotationsOldestFirst)
{
    const TestFiles files;
    for (const char *name : {"ufw.log", "ufw.log.1", "ufw.log.2.gz", "ufw.log.10.zst", "ufw.log.3.bz2",
                             "ufw.log-20261201", "ufw.log-20261130.xz", "ufw.log.old", "ufw.logx.1", "xufw.log.1",
                             "ufw.log.1.tmp", "ufw.log-2026.gz", "kern.log.1"})
        files.write(QString::fromLatin1(name), "x\n");
    QStringList expected;
    for (const char *name : {"ufw.log-20261130.xz", "ufw.log-20261201", "ufw.log.10.zst", "ufw.log.3.bz2",
                             "ufw.log.2.gz", "ufw.log.1", "ufw.log"})
        expected << files.path(QString::fromLatin1(name));
    EXPECT_EQ(RotatedSet(files.path(QStringLiteral("ufw.log"))), expected);
    EXPECT_EQ(RotatedSet(files.path(QStringLiteral("kern.log"))).size(), 2);
    EXPECT_EQ(SetTitle({"/a/ufw.log"}), "ufw.log");
    EXPECT_EQ(SetTitle({"/a/ufw.log.1", "/a/ufw.log"}), "ufw.log and 1 older log");
    EXPECT_EQ(SetTitle(RotatedSet(files.path(QStringLiteral("ufw.log")))), "ufw.log and 6 older logs");
}

} // namespace
