#include "loadworker.h"

#include "logstream.h"

#include "mappedfile.h"
#include "parallelload.h"
#include "processmemory.h"

#include <QElapsedTimer>
#include <QThread>
#include <utility>

struct BackgroundLoad::Job {
    QString path;
    QStringList earlierFiles;
    bool holdBackUnterminated = false;
    std::atomic<bool> cancelled{false};
    // What the mapping does not hold (a last line read after it, a file that
    // cannot be mapped). Reserved for the whole rest before the first byte is
    // read, and never read beyond that, so its bytes never move while the
    // table looks at them.
    QByteArray text;
    std::unique_ptr<QThread> thread;
};

namespace {

// Collects the rows of parsed lines and hands them over in blocks: the first
// as soon as it fills a screen, then by time. The parse's blocks go over as
// they are, never joined into one bigger copy.
class BlockSink : public ParallelLoadSink {
public:
    using SendRows = std::function<void(RowBlocks &blocks, qsizetype textEnd)>;
    using SendMapping = std::function<void(std::shared_ptr<const MappedFile> mapped, qint64 linesEnd)>;
    BlockSink(int intervalMs, SendRows sendRows, SendMapping sendMapping)
        : intervalMs_(intervalMs), sendRows_(std::move(sendRows)), sendMapping_(std::move(sendMapping))
    {
        clock_.start();
    }

    bool wantsRows() const override { return true; }
    void useMapping(std::shared_ptr<const MappedFile> mapped, qint64 linesEnd) override
    {
        mapped_ = true;
        sendMapping_(std::move(mapped), linesEnd);
    }
    bool addBlock(ParsedBlock &&block) override
    {
        if (!mapped_) // the lines of a decompressed log lie in the read buffer
            textEnd_ = block.byteEnd;
        pending_.push_back(std::move(block.rows));
        if (!sentAny_ || clock_.elapsed() >= intervalMs_)
            flush();
        return true;
    }
    void readingFrom(qint64 fileOffset) override { base_ = fileOffset; }
    // A pipe that is quiet for a moment: its rows so far are shown.
    void waitingForInput() override { flush(); }
    void addLine(std::string_view line, qint64 lineOffset, LineEncoding encoding, int protocolWidthBefore,
                 const ParsedLine &parsed) override
    {
        lineRows_.push_back(LogTable::packRow(base_ + lineOffset, qsizetype(line.size()), encoding,
                                              protocolWidthBefore, parsed.isDeny));
        rowAdded(lineOffset + qint64(line.size()));
    }

    void addEntry(std::string_view line, qint64 lineOffset, LineEncoding encoding, const MappedLine &entry,
                  const EntryContext &context) override
    {
        auto &contexts = lineRows_.contexts;
        if (contexts.empty() || !(contexts.back().second == context))
            contexts.emplace_back(lineRows_.size(), context);
        lineRows_.push_back(LogTable::packEntry(base_ + lineOffset, qsizetype(line.size()), encoding, entry));
        rowAdded(lineOffset + qint64(line.size()));
    }

    // `textEnd` counts within the read buffer.
    void rowAdded(qint64 textEnd)
    {
        textEnd_ = textEnd;
        // The first block as soon as it fills a screen; then by time.
        const bool firstScreen = !sentAny_ && lineRows_.size() == FirstBlockRows;
        if (firstScreen || (lineRows_.size() % CheckEvery == 0 && clock_.elapsed() >= intervalMs_))
            flush();
    }

    void flush()
    {
        RowBlocks &blocks = rest();
        if (blocks.empty())
            return;
        sendRows_(blocks, qsizetype(textEnd_));
        pending_ = {};
        sentAny_ = true;
        clock_.restart();
    }

    // What is not handed over yet.
    RowBlocks &rest()
    {
        if (!lineRows_.empty())
            pending_.push_back(std::exchange(lineRows_, {}));
        return pending_;
    }

private:
    static constexpr size_t FirstBlockRows = 256;
    static constexpr size_t CheckEvery = 1024;
    int intervalMs_;
    SendRows sendRows_;
    SendMapping sendMapping_;
    RowBlocks pending_;
    RowBlock lineRows_;  // of lines read after the mapped part
    qint64 base_ = 0;    // the file offset of the read buffer's first byte
    qint64 textEnd_ = 0; // of the read buffer's bytes that rows use
    bool sentAny_ = false;
    bool mapped_ = false;
    QElapsedTimer clock_;
};

} // namespace

BackgroundLoad::BackgroundLoad(LogTable &table, InsertRows insert, QObject *parent)
    : QObject(parent), table_(table), insert_(std::move(insert))
{
}

BackgroundLoad::~BackgroundLoad()
{
    cancel();
    for (const auto &job : retired_)
        job->thread->wait();
    // Letters not delivered go under the lock the workers posted them with
    // (their end, seen through Qt's wait, is invisible to ThreadSanitizer).
    const std::lock_guard lock(mailLock_);
    mail_.clear();
}

void BackgroundLoad::start(const QString &path, bool holdBackUnterminated, const QStringList &earlierFiles)
{
    cancel();
    reapStoppedJobs();
    auto job = std::make_shared<Job>();
    job->path = path;
    job->earlierFiles = earlierFiles;
    job->holdBackUnterminated = holdBackUnterminated;
    current_ = job;
    const int interval = blockInterval_;
    // The thread holds its job only while it runs (the job owns the thread).
    // Calls queued to a destroyed BackgroundLoad are dropped by Qt.
    job->thread.reset(QThread::create([this, weakJob = std::weak_ptr<Job>(job), interval] {
        const std::shared_ptr<Job> job = weakJob.lock();
        if (!job)
            return;
        BlockSink sink(
            interval,
            [this, job](RowBlocks &blocks, qsizetype textEnd) {
                const char *bytes = job->text.constData(); // read here: only this thread changes the buffer
                post([this, job, blocks = std::move(blocks), bytes, textEnd]() mutable {
                    takeBlocks(job, blocks, bytes, textEnd);
                });
            },
            [this, job](std::shared_ptr<const MappedFile> mapped, qint64 linesEnd) {
                post([this, job, mapped = std::move(mapped), linesEnd]() mutable {
                    if (job == current_)
                        table_.adoptMapping(std::move(mapped), linesEnd);
                });
            });
        ParallelLoadOptions options;
        options.read.keepText = true;
        // A pipe we hold open (standard input, the journal) is read to its end,
        // however long that takes; nothing else that is not a regular file is.
        const bool stream = IsOpenStreamPath(job->path);
        options.read.regularFileOnly = !stream;
        options.read.stopAtOpenLength = true;
        options.read.holdBackUnterminated = job->holdBackUnterminated && !stream;
        options.read.cancel = &job->cancelled;
        options.read.earlierFiles = job->earlierFiles;
        int lastStep = -1;
        options.progress = [&](qint64 position, qint64 length) {
            const int step = length > 0 ? int(std::min(position, length) * 1000 / length) : 1000;
            if (step == lastStep)
                return;
            lastStep = step;
            post([this, job, position, length] {
                if (job == current_)
                    emit progress(position, length);
            });
        };
        const LoadResult result = LoadLogParallel(job->path, sink, job->text, options);
        post([this, job, blocks = std::move(sink.rest()), result]() mutable { finish(job, blocks, result); });
    }));
    job->thread->start();
}

void BackgroundLoad::post(std::function<void()> letter)
{
    bool wake = false;
    {
        const std::lock_guard lock(mailLock_);
        wake = mail_.empty();
        mail_.push_back(std::move(letter));
    }
    // By name: Qt carries no closure of ours, only the wake-up.
    if (wake)
        QMetaObject::invokeMethod(this, "deliverMail", Qt::QueuedConnection);
}

void BackgroundLoad::deliverMail()
{
    std::vector<std::function<void()>> letters;
    {
        const std::lock_guard lock(mailLock_);
        letters.swap(mail_);
    }
    for (auto &letter : letters)
        letter();
}

void BackgroundLoad::cancel()
{
    if (!current_)
        return;
    current_->cancelled = true;
    retired_.push_back(std::move(current_));
    current_.reset();
}

void BackgroundLoad::reapStoppedJobs()
{
    std::erase_if(retired_, [](const std::shared_ptr<Job> &job) { return job->thread->isFinished(); });
}

namespace {

qsizetype rowCount(const RowBlocks &blocks)
{
    qsizetype count = 0;
    for (const RowBlock &rows : blocks)
        count += qsizetype(rows.size());
    return count;
}

} // namespace

void BackgroundLoad::takeBlocks(const std::shared_ptr<Job> &job, RowBlocks &blocks, const char *bytes,
                                qsizetype textEnd)
{
    if (job != current_)
        return; // cancelled meanwhile
    // The worker writes only beyond textEnd; what lies before it stays put.
    insert_(rowCount(blocks), [&] {
        if (textEnd > 0)
            table_.viewText(bytes, textEnd);
        for (RowBlock &rows : blocks)
            table_.appendRows(std::exchange(rows, {})); // each block freed once it is in
    });
}

void BackgroundLoad::finish(const std::shared_ptr<Job> &job, RowBlocks &blocks, const LoadResult &result)
{
    if (job != current_)
        return;
    job->thread->wait(); // the worker has nothing left to do but return
    insert_(rowCount(blocks), [&] {
        table_.adoptText(std::move(job->text));
        for (RowBlock &rows : blocks)
            table_.appendRows(std::exchange(rows, {}));
    });
    current_.reset();
    reapStoppedJobs();
    ReturnFreedMemory();
    emit finished(result);
}
