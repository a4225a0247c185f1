#pragma once

#include "logloader.h"
#include "logtable.h"

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Loads a log into a LogTable without blocking the thread that owns the table:
// a worker thread maps the file and parses its lines on every processor (what
// cannot be mapped, it reads into a buffer of its own), and hands the rows
// over in blocks (the first one at once, then a few per second); the owner's
// thread appends each block to the table. Only the owner's thread ever
// touches the table.
class BackgroundLoad : public QObject {
    Q_OBJECT

public:
    // Announces `count` rows at the end of the table and runs `append`, which
    // adds them (an item model wraps it in its insert notifications).
    using InsertRows = std::function<void(qsizetype count, const std::function<void()> &append)>;

    // The table must outlive every load started on it.
    BackgroundLoad(LogTable &table, InsertRows insert, QObject *parent = nullptr);
    // Cancels a running load and waits for its thread.
    ~BackgroundLoad() override;

    // Loads `path` into the (empty) table, after `earlierFiles` (a rotated
    // set, oldest first, read as one log). With holdBackUnterminated, a last
    // line without a line end is left for a follower to read when it is done.
    void start(const QString &path, bool holdBackUnterminated = false, const QStringList &earlierFiles = {});
    // Stops the running load: no more rows and no finished() from it. The
    // rows already handed over stay; the caller clears the table before the
    // next start.
    void cancel();
    bool isRunning() const { return bool(current_); }

    // The longest time between two blocks, in milliseconds (the first block
    // goes as soon as it holds a screen of rows). For benchmarks and tests.
    void setBlockInterval(int milliseconds) { blockInterval_ = milliseconds; }

signals:
    void progress(qint64 position, qint64 length);
    // After the last block; the table then owns the text. The result is that of
    // ReadLog: on failure the rows before the bad line are in the table.
    void finished(const LoadResult &result);

private:
    struct Job;
    // The workers hand their results to the owner's thread through a queue of
    // our own under a std::mutex, so that ThreadSanitizer sees the hand-over
    // (Qt's lock is not instrumented); Qt's queued call only wakes the owner.
    void post(std::function<void()> letter);
    Q_INVOKABLE void deliverMail();
    void takeBlocks(const std::shared_ptr<Job> &job, RowBlocks &blocks, const char *bytes, qsizetype textEnd);
    void finish(const std::shared_ptr<Job> &job, RowBlocks &blocks, const LoadResult &result);
    void reapStoppedJobs();

    LogTable &table_;
    InsertRows insert_;
    int blockInterval_ = 100;
    std::shared_ptr<Job> current_;
    // Cancelled jobs whose threads may still run; their buffers stay alive
    // until the threads end, in case the table still looked at one.
    std::vector<std::shared_ptr<Job>> retired_;
    std::mutex mailLock_;
    std::vector<std::function<void()>> mail_; // delivered in the order posted
};
