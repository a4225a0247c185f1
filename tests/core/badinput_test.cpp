// Inputs that once crashed, hung or were misreported: over-long lines, memory
// running out, files that are not regular files, file names that are not
// UTF-8, and the system's reasons for a file that cannot be opened.

#include "config.h"
#include "logloader.h"
#include "logtable.h"
#include "nativepath.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray line(char type, const QByteArray &owner = "C:\\app.exe")
{
    return QByteArray(1, type) + ",[14/Dec/2026 05:15:56] Rule 'Block all' Blocked:In UDP 192.0.2.1:1027->"
           + "198.51.100.2:53, Owner: " + owner;
}

// Keeps the Owner lengths of the lines it gets; throws bad_alloc at line `failAt`.
class RecordingSink : public LogLineSink {
public:
    explicit RecordingSink(qint64 failAt = 0) : failAt_(failAt) {}
    void addLine(std::string_view line, qint64, LineEncoding, int, const ParsedLine &parsed) override
    {
        if (++lines_ == failAt_)
            throw std::bad_alloc();
        const auto owner = parsed.cells[ColOwner];
        ownerLengths.push_back(qint64(owner.end - owner.begin));
        Q_UNUSED(line);
    }
    void addEntry(std::string_view, qint64, LineEncoding, const MappedLine &, const EntryContext &) override {}
    std::vector<qint64> ownerLengths;

private:
    qint64 failAt_;
    qint64 lines_ = 0;
};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// --- The line-length limit: a line over it fails the load, with the line's
// number; the lines before it stay. Nothing is cut to fit.
struct LimitCase {
    const char *name;
    QByteArray log;
    qint64 limit;
    bool keepText;
    LoadError::Kind kind;
    qint64 lineNumber;              // of the failure, 0 when the load succeeds
    std::vector<qint64> ownerLengths; // of the lines that reached the sink
};

class LineLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(LineLimit, LongerLineFailsWithItsNumber)
{
    const LimitCase &c = GetParam();
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), c.log);
    QByteArray buffer;
    RecordingSink sink;
    const LoadResult result = ReadLog(path, buffer, c.keepText, sink, {}, c.limit);
    EXPECT_EQ(result.error.kind, c.kind);
    EXPECT_EQ(result.error.lineNumber, c.lineNumber);
    EXPECT_EQ(sink.ownerLengths, c.ownerLengths);
    if (c.kind == LoadError::Kind::LineTooLong) {
        EXPECT_EQ(result.error.lineLimit, c.limit);
        EXPECT_TRUE(result.error.describe().contains(QStringLiteral("Line %1 of %2 is longer than %3 bytes")
                                                         .arg(c.lineNumber)
                                                         .arg(path)
                                                         .arg(c.limit)))
            << qPrintable(result.error.describe());
    }
}

const qint64 ShortLine = line('1', "").size(); // a line with an empty Owner

INSTANTIATE_TEST_SUITE_P(
    Logs, LineLimit,
    testing::Values(
        LimitCase{"line_exactly_at_the_limit_loads", line('1', QByteArray(100, 'a')) + "\r\n", ShortLine + 100, false,
                  LoadError::Kind::None, 0, {100}},
        LimitCase{"one_byte_over_at_the_end_without_terminator", line('1') + "\n" + line('1', QByteArray(101, 'a')),
                  ShortLine + 100, true, LoadError::Kind::LineTooLong, 2, {10}},
        LimitCase{"over_the_limit_in_the_middle_keeps_the_lines_before",
                  line('1') + "\r\n" + line('2') + "\r\n" + line('1', QByteArray(500, 'b')) + "\r\n" + line('1'),
                  ShortLine + 100, false, LoadError::Kind::LineTooLong, 3, {10, 10}},
        // Longer than several read blocks, with no line end at all: it fails
        // once the limit is passed instead of being held whole.
        LimitCase{"no_line_end_over_many_blocks", QByteArray(3 << 20, '\0'), 1 << 20, false,
                  LoadError::Kind::LineTooLong, 1, {}},
        LimitCase{"no_line_end_over_many_blocks_kept", QByteArray(3 << 20, 'x'), 1 << 20, true,
                  LoadError::Kind::LineTooLong, 1, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A sparse file states a length far beyond memory: the load must not try to
// hold it up front, only fail at the over-long line of zeros it really reads.
TEST(LineLimit, HugeSparseFileFailsAtTheLimit)
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("sparse.log"), QByteArray());
    QFile file(path);
    if (!file.resize(qint64(100) << 30))
        GTEST_SKIP() << "this file system holds no 100 GiB sparse file";
    QByteArray buffer;
    RecordingSink sink;
    const LoadResult result = ReadLog(path, buffer, true, sink, {}, 1 << 20);
    EXPECT_EQ(result.error.kind, LoadError::Kind::LineTooLong);
    EXPECT_EQ(result.error.lineNumber, 1);
}

TEST(LineLimit, DefaultFitsTheThirtyTwoBitCellPositions)
{
    // Cell positions and stored lengths are 32-bit: a longer line must fail
    // the load, never wrap around.
    static_assert(MaxLineLength < (qint64(1) << 32));
    EXPECT_EQ(MaxLineLength, qint64(1) << 30);
}

// Memory that runs out while the rows are stored fails the load at that line;
// the rows before it stay and nothing escapes as an exception.
TEST(OutOfMemory, FailsTheLoadAtTheLineAndKeepsTheRowsBefore)
{
    TestFiles files;
    const QString path =
        files.write(QStringLiteral("fw.log"), line('1') + "\n" + line('2') + "\n" + line('1') + "\n" + line('2'));
    for (const bool keepText : {false, true}) {
        QByteArray buffer;
        RecordingSink sink(3);
        const LoadResult result = ReadLog(path, buffer, keepText, sink);
        EXPECT_EQ(result.error.kind, LoadError::Kind::OutOfMemory);
        EXPECT_EQ(result.error.lineNumber, 3);
        EXPECT_EQ(result.lineCount, 2);
        EXPECT_EQ(sink.ownerLengths.size(), 2u);
        EXPECT_TRUE(result.error.describe().contains(QStringLiteral("Line 3 of ")));
        EXPECT_TRUE(result.error.describe().contains(QStringLiteral("not enough memory")));
    }
}

// --- The viewer loads regular files only: a FIFO would block it in open()
// for ever and a device may never end.
TEST(NotARegularFile, FailsAtOnceInTheViewer)
{
    TestFiles files;
    const QString fifo = files.path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        LogTable table;
        const LoadResult result = LoadLogInto(table, path); // a hang here is the fault
        EXPECT_EQ(result.error.kind, LoadError::Kind::FileUnreadable) << qPrintable(path);
        EXPECT_EQ(result.error.systemError, QStringLiteral("not a regular file"));
        EXPECT_TRUE(result.error.describe().contains(path));
        EXPECT_EQ(table.rowCount(), 0);
    }
}

// A stream (a pipe, /dev/null) is still read by the command-line reader.
TEST(NotARegularFile, StreamsAreStillReadByReadLog)
{
    QByteArray buffer;
    RecordingSink sink;
    const LoadResult result = ReadLog(QStringLiteral("/dev/null"), buffer, false, sink);
    EXPECT_TRUE(result.ok()) << qPrintable(result.error.describe());
}

// --- The system's own reason for a file that cannot be opened.
TEST(SystemReason, SaysWhyTheFileCannotBeOpened)
{
    TestFiles files;
    const QString regular = files.write(QStringLiteral("fw.log"), line('1'));
    const QString loop = files.path(QStringLiteral("loop"));
    ASSERT_EQ(::symlink("loop", QFile::encodeName(loop).constData()), 0);
    struct Case {
        QString path;
        LoadError::Kind kind;
        QString reason;
    };
    std::vector<Case> cases = {
        {files.path(QStringLiteral("nope.log")), LoadError::Kind::FileMissing, systemReason(ENOENT)},
        {loop, LoadError::Kind::FileUnreadable, systemReason(ELOOP)},
        {regular + QStringLiteral("/below"), LoadError::Kind::FileUnreadable, systemReason(ENOTDIR)},
        {files.path(QString()), LoadError::Kind::FileUnreadable, systemReason(EISDIR)},
    };
    // Root may enter any folder; the permission case means something only for others.
    if (::geteuid() != 0) {
        const QString closed = files.path(QStringLiteral("closed"));
        ASSERT_TRUE(QDir().mkdir(closed));
        files.write(QStringLiteral("closed/fw.log"), line('1'));
        ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0), 0);
        cases.push_back({closed + QStringLiteral("/fw.log"), LoadError::Kind::FileUnreadable, systemReason(EACCES)});
        const QString unreadable = files.write(QStringLiteral("unreadable.log"), line('1'));
        ASSERT_EQ(::chmod(QFile::encodeName(unreadable).constData(), 0), 0);
        cases.push_back({unreadable, LoadError::Kind::FileUnreadable, systemReason(EACCES)});
    }
    for (const Case &c : cases) {
        LogTable table;
        const LoadResult result = LoadLogInto(table, c.path);
        EXPECT_EQ(result.error.kind, c.kind) << qPrintable(c.path);
        EXPECT_EQ(result.error.systemError, c.reason) << qPrintable(c.path);
    }
    if (::geteuid() != 0)
        ::chmod(QFile::encodeName(files.path(QStringLiteral("closed"))).constData(), 0700);
}

// --- File names are bytes: a name that is not UTF-8 opens the file it names,
// from config.ini as from the command line.
struct NameCase {
    const char *name;
    QByteArray bytes;
};

class NativeName : public testing::TestWithParam<NameCase> {};

TEST_P(NativeName, RoundTripsAndOpensTheFile)
{
    const QByteArray &bytes = GetParam().bytes;
    const QString path = PathFromNative(bytes);
    EXPECT_EQ(NativeFromPath(path), bytes);
    if (bytes.isValidUtf8()) {
        EXPECT_EQ(path, QString::fromUtf8(bytes)); // plain names stay plain
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, NativeName,
    testing::Values(NameCase{"ascii", "fw.log"}, NameCase{"utf8", "j\xC3\xBCrnal.log"},
                    NameCase{"latin1", "latin1\xE9.log"}, NameCase{"lone_continuation", "a\x80" "b"},
                    NameCase{"cut_sequence_at_end", "x\xE2\x82"}, NameCase{"utf8_then_invalid", "\xE2\x82\xAC\xFF"},
                    NameCase{"four_byte_utf8", "\xF0\x9F\x94\xA5.log"},
                    NameCase{"encoded_surrogate_is_not_utf8", "\xED\xB3\xA9"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NativeName, LogNamedInConfigIniLoads)
{
    TestFiles files;
    const QByteArray folder = QFile::encodeName(files.path(QString()));
    const QByteArray logBytes = folder + "/latin1\xE9.log";
    const int fd = ::open(logBytes.constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray log = line('1') + "\r\n";
    ASSERT_EQ(::write(fd, log.constData(), size_t(log.size())), log.size());
    ::close(fd);

    const std::optional<AppConfig> config =
        ReadConfig(files.write(QStringLiteral("config.ini"), "x\r\n" + logBytes + "\r\n#\r\n"));
    ASSERT_TRUE(config.has_value());
    LogTable table;
    const LoadResult result = LoadLogInto(table, config->LogPath);
    EXPECT_TRUE(result.ok()) << qPrintable(result.error.describe());
    EXPECT_EQ(table.rowCount(), 1);
}

} // namespace
