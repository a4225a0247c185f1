#include "mappedfile.h"
#include "parallelload.h"
#include "testfiles.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray line(char type)
{
    return QByteArray(1, type)
           + ",[14/Dec/2026 05:15:56] Rule 'r' Blocked:In UDP 192.0.2.1:1027->198.51.100.2:53, Owner: C:\\app.exe";
}

QByteArray manyLines(int count)
{
    QByteArray log;
    for (int i = 0; i < count; ++i)
        log += line(i % 3 ? '1' : '2') + "\r\n";
    return log;
}

std::shared_ptr<MappedFile> mapPath(const QString &path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat status{};
    fstat(fd, &status);
    auto mapped = MappedFile::map(fd, status.st_size);
    close(fd);
    return mapped;
}

// The resident size of the mappings of `path`, from /proc/self/smaps.
qint64 residentKilobytes(const QString &path)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray file = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    qint64 kilobytes = 0;
    bool inFile = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':'))
            inFile = fields.size() >= 6 && fields[5] == file;
        else if (inFile && fields[0] == "Rss:")
            kilobytes += fields.value(1).toLongLong();
    }
    return kilobytes;
}

int sumOf(std::string_view bytes)
{
    int sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 512)
        sum += static_cast<const volatile char &>(bytes[i]);
    return sum;
}

TEST(MappedFile, AFileCutShortUnderTheMappingReadsAsZerosAndIsReported)
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), QByteArray(64 * 1024, 'x'));
    const auto mapped = mapPath(path);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(sumOf(mapped->bytes()), 128 * 'x');
    EXPECT_FALSE(mapped->shrank());
    EXPECT_FALSE(mapped->damaged());

    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), 100), 0);
    // Pages past the new end would end the process with SIGBUS; they read as zeros.
    EXPECT_EQ(sumOf(mapped->bytes().substr(8192)), 0);
    EXPECT_TRUE(mapped->damaged());
}

TEST(MappedFile, TheSizeCheckSeesTheShrinkBeforeAnyPageIsTouched)
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), QByteArray(64 * 1024, 'x'));
    const auto mapped = mapPath(path);
    ASSERT_TRUE(mapped);
    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), 100), 0);
    EXPECT_TRUE(mapped->shrank());
    EXPECT_TRUE(mapped->damaged());
}

// Dropping the pages hands them back to the page cache without losing a byte.
TEST(MappedFile, DroppedPagesLeaveTheProcessAndReadTheSameAgain)
{
    TestFiles files;
    const QByteArray text = manyLines(4000);
    const QString path = files.write(QStringLiteral("fw.log"), text);
    const auto mapped = mapPath(path);
    ASSERT_TRUE(mapped);
    sumOf(mapped->bytes());
    const qint64 resident = residentKilobytes(path);
    EXPECT_GE(resident, text.size() / 1024 - 4);

    mapped->dropResidentPages(1000, mapped->size());
    EXPECT_LE(residentKilobytes(path), 8); // the first page, partly outside the range, stays
    EXPECT_EQ(QByteArray::fromRawData(mapped->bytes().data(), qsizetype(mapped->bytes().size())), text);
}

class CountingSink : public ParallelLoadSink {
public:
    bool wantsRows() const override { return true; }
    bool addBlock(ParsedBlock &&block) override
    {
        rows += qint64(block.rows.size());
        return true;
    }
    void addLine(std::string_view, qint64, LineEncoding, int, const ParsedLine &) override { ++rows; }
    qint64 rows = 0;
};

// A sink that keeps the rows keeps the mapping: the load hands each parsed
// block's pages back, so that the log's pages do not stay with the process.
TEST(ParallelLoad, ALoadThatKeepsTheRowsHandsTheParsedPagesBack)
{
    struct KeepingSink : CountingSink {
        void useMapping(std::shared_ptr<const MappedFile> mapped, qint64) override { kept = std::move(mapped); }
        std::shared_ptr<const MappedFile> kept;
    };
    struct CountOnlySink : KeepingSink {
        bool wantsRows() const override { return false; }
    };
    TestFiles files;
    const QByteArray text = manyLines(6000);
    const QString path = files.write(QStringLiteral("fw.log"), text);
    ParallelLoadOptions options;
    options.blockBytes = 64 * 1024;
    QByteArray buffer;

    KeepingSink rows;
    ASSERT_TRUE(LoadLogParallel(path, rows, buffer, options).ok());
    ASSERT_TRUE(rows.kept);
    EXPECT_EQ(rows.rows, 6000);
    EXPECT_LT(residentKilobytes(path), text.size() / 1024 / 4);
    rows.kept.reset();

    CountOnlySink counts;
    ASSERT_TRUE(LoadLogParallel(path, counts, buffer, options).ok());
    ASSERT_TRUE(counts.kept);
    EXPECT_GT(residentKilobytes(path), text.size() / 1024 / 2);
}

// Another process cuts the log short in the middle of the load: on one thread
// the next block faults, on two the workers may fault at any time.
TEST(ParallelLoad, ALogCutShortWhileLoadingFailsTheLoadCleanly)
{
    for (int threads : {1, 2}) {
        TestFiles files;
        const QString path = files.write(QStringLiteral("fw.log"), manyLines(2000));
        CountingSink sink;
        QByteArray buffer;
        ParallelLoadOptions options;
        options.threads = threads;
        options.blockBytes = 8192;
        bool cut = false;
        options.progress = [&](qint64, qint64) {
            if (!cut)
                cut = truncate(QFile::encodeName(path).constData(), 0) == 0;
        };
        const LoadResult result = LoadLogParallel(path, sink, buffer, options);
        ASSERT_TRUE(cut);
        EXPECT_EQ(result.error.kind, LoadError::Kind::FileUnreadable) << threads << " threads";
        EXPECT_TRUE(result.error.describe().contains(QStringLiteral("shorter"))) << qPrintable(result.error.describe());
    }
}

TEST(ParallelLoad, LinesAppendedWhileLoadingAreRead)
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), manyLines(500));
    CountingSink sink;
    QByteArray buffer;
    ParallelLoadOptions options;
    options.blockBytes = 4096;
    bool appended = false;
    options.progress = [&](qint64, qint64 length) {
        EXPECT_EQ(length, manyLines(500).size());
        if (!appended) {
            QFile file(path);
            appended = file.open(QIODevice::Append) && file.write(manyLines(3)) > 0;
        }
    };
    const LoadResult result = LoadLogParallel(path, sink, buffer, options);
    ASSERT_TRUE(appended);
    ASSERT_TRUE(result.ok()) << qPrintable(result.error.describe());
    EXPECT_EQ(result.lineCount, 503);
    EXPECT_EQ(sink.rows, 503);
}

// What cannot be mapped is read as before.
TEST(ParallelLoad, APipeIsRead)
{
    TestFiles files;
    const QString path = files.path(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    std::jthread writer([&] {
        QFile fifo(path);
        if (fifo.open(QIODevice::WriteOnly))
            fifo.write(manyLines(300));
    });
    CountingSink sink;
    QByteArray buffer;
    const LoadResult result = LoadLogParallel(path, sink, buffer);
    ASSERT_TRUE(result.ok()) << qPrintable(result.error.describe());
    EXPECT_EQ(result.lineCount, 300);
    EXPECT_EQ(result.counters.NbPermit, 100);
    EXPECT_EQ(sink.rows, 300);
}

// A table that cannot take a block's rows (memory ran out) fails the load at
// the block's first line; the rows handed over before it stay.
TEST(ParallelLoad, RunningOutOfMemoryFailsTheLoadAndKeepsTheRowsBefore)
{
    class FullAfterOneBlock : public CountingSink {
    public:
        bool addBlock(ParsedBlock &&block) override
        {
            if (rows > 0)
                throw std::bad_alloc();
            return CountingSink::addBlock(std::move(block));
        }
    };
    TestFiles files;
    const QString path = files.write(QStringLiteral("fw.log"), manyLines(2000));
    for (int threads : {1, 2}) {
        FullAfterOneBlock sink;
        QByteArray buffer;
        ParallelLoadOptions options;
        options.threads = threads;
        options.blockBytes = 8192;
        const LoadResult result = LoadLogParallel(path, sink, buffer, options);
        EXPECT_EQ(result.error.kind, LoadError::Kind::OutOfMemory) << threads << " threads";
        EXPECT_GT(sink.rows, 0);
        EXPECT_LT(sink.rows, 2000);
        EXPECT_EQ(result.lineCount, sink.rows);
        EXPECT_EQ(result.error.lineNumber, sink.rows + 1);
    }
}

// A file of zeros far larger than memory has no line end to find: the load
// fails at its first line once the limit is passed, without first searching
// the whole file backwards for the last line end.
TEST(ParallelLoad, AHugeSparseFileFailsAtTheLimit)
{
    TestFiles files;
    const QString path = files.write(QStringLiteral("sparse.log"), QByteArray());
    QFile file(path);
    if (!file.resize(qint64(100) << 30))
        GTEST_SKIP() << "this file system holds no 100 GiB sparse file";
    CountingSink sink;
    QByteArray buffer;
    ParallelLoadOptions options;
    options.read.maxLineLength = 1 << 20;
    const LoadResult result = LoadLogParallel(path, sink, buffer, options); // a hang here is the fault
    EXPECT_EQ(result.error.kind, LoadError::Kind::LineTooLong);
    EXPECT_EQ(result.error.lineNumber, 1);
}

TEST(ParallelLoad, MissingFileAndDirectoryFailAsBefore)
{
    TestFiles files;
    CountingSink sink;
    QByteArray buffer;
    EXPECT_EQ(LoadLogParallel(files.path(QStringLiteral("nope.log")), sink, buffer).error.kind,
              LoadError::Kind::FileMissing);
    EXPECT_EQ(LoadLogParallel(files.path(QString()), sink, buffer).error.kind,
              LoadError::Kind::FileUnreadable);
}

} // namespace
