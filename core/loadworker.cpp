#include "loadworker.h"

#include <QElapsedTimer>
#include <QThread>

struct BackgroundLoad::Job {
    QString path;
    bool holdBackUnterminated = false;
    std::atomic<bool> cancelled{false};
    // Reserved for the whole file before the first byte is read, and never
    // read beyond that, so its bytes never move while the table looks at them.
    QByteArray text;
    std::unique_ptr<QThread> thread;
};

namespace {

// Collects the rows of parsed lines and hands them over in blocks.
class BlockSink : public LogLineSink {
public:
    using Send = std::function<void(RowBlock &rows, qsizetype textEnd)>;
    BlockSink(int intervalMs, Send send) : intervalMs_(intervalMs), send_(std::move(send)) { clock_.start(); }

    void addLine(std::string_view line, qint64 lineOffset, LineEncoding encoding, int protocolWidthBefore,
                 const ParsedLine &parsed) override
    {
        rows_.push_back(LogTable::packRow(lineOffset, qsizetype(line.size()), encoding, protocolWidthBefore,
                                          parsed.isDeny));
        rowAdded(lineOffset + qint64(line.size()));
    }

    void addEntry(std::string_view line, qint64 lineOffset, LineEncoding encoding, const MappedLine &entry,
                  const EntryContext &context) override
    {
        if (rows_.contexts.empty() || !(rows_.contexts.back().second == context))
            rows_.contexts.emplace_back(rows_.size(), context);
        rows_.push_back(LogTable::packEntry(lineOffset, qsizetype(line.size()), encoding, entry));
        rowAdded(lineOffset + qint64(line.size()));
    }

    void rowAdded(qint64 textEnd)
    {
        textEnd_ = textEnd;
        // The first block as soon as it fills a screen; then by time.
        const bool firstScreen = !sentAny_ && rows_.size() == FirstBlockRows;
        if (firstScreen || (rows_.size() % CheckEvery == 0 && clock_.elapsed() >= intervalMs_))
            flush();
    }

    void flush()
    {
        if (rows_.empty())
            return;
        send_(rows_, qsizetype(textEnd_));
        rows_ = {};
        sentAny_ = true;
        clock_.restart();
    }

    RowBlock &rest() { return rows_; }

private:
    static constexpr size_t FirstBlockRows = 256;
    static constexpr size_t CheckEvery = 1024;
    int intervalMs_;
    Send send_;
    RowBlock rows_;
    qint64 textEnd_ = 0;
    bool sentAny_ = false;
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
}

void BackgroundLoad::start(const QString &path, bool holdBackUnterminated)
{
    cancel();
    reapStoppedJobs();
    auto job = std::make_shared<Job>();
    job->path = path;
    job->holdBackUnterminated = holdBackUnterminated;
    current_ = job;
    const int interval = blockInterval_;
    // The thread holds its job only while it runs (the job owns the thread).
    // Calls queued to a destroyed BackgroundLoad are dropped by Qt.
    job->thread.reset(QThread::create([this, weakJob = std::weak_ptr<Job>(job), interval] {
        const std::shared_ptr<Job> job = weakJob.lock();
        if (!job)
            return;
        BlockSink sink(interval, [this, job](RowBlock &rows, qsizetype textEnd) {
            const char *bytes = job->text.constData(); // read here: only this thread changes the buffer
            QMetaObject::invokeMethod(
                this,
                [this, job, rows = std::move(rows), bytes, textEnd]() mutable { takeBlock(job, rows, bytes, textEnd); },
                Qt::QueuedConnection);
        });
        ReadOptions options;
        options.keepText = true;
        options.regularFileOnly = true;
        options.stopAtOpenLength = true;
        options.holdBackUnterminated = job->holdBackUnterminated;
        options.cancel = &job->cancelled;
        int lastStep = -1;
        const LoadResult result = ReadLog(job->path, job->text, options, sink, [&](qint64 position, qint64 length) {
            const int step = length > 0 ? int(std::min(position, length) * 1000 / length) : 1000;
            if (step == lastStep)
                return;
            lastStep = step;
            QMetaObject::invokeMethod(
                this, [this, job, position, length] { if (job == current_) emit progress(position, length); },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            this, [this, job, rows = std::move(sink.rest()), result]() mutable { finish(job, rows, result); },
            Qt::QueuedConnection);
    }));
    job->thread->start();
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

void BackgroundLoad::takeBlock(const std::shared_ptr<Job> &job, RowBlock &rows, const char *bytes,
                               qsizetype textEnd)
{
    if (job != current_)
        return; // cancelled meanwhile
    // The worker writes only beyond textEnd; what lies before it stays put.
    insert_(qsizetype(rows.size()), [&] {
        table_.viewText(bytes, textEnd);
        table_.appendRows(rows);
    });
}

void BackgroundLoad::finish(const std::shared_ptr<Job> &job, RowBlock &rows, const LoadResult &result)
{
    if (job != current_)
        return;
    job->thread->wait(); // the worker has nothing left to do but return
    insert_(qsizetype(rows.size()), [&] {
        table_.adoptText(std::move(job->text));
        table_.appendRows(rows);
    });
    current_.reset();
    reapStoppedJobs();
    emit finished(result);
}
