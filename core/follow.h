#pragma once

#include "logloader.h"
#include "logtable.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// Follows a growing log by its name, as `tail -F` does: reads only the bytes
// appended since the last look and hands out whole lines. It looks whenever the
// file system reports a change and, for file systems that report nothing, once
// a second. At every look it compares the file under the name with the one it
// reads (device and inode), its length and its first bytes:
// - another file under the name (rotation): the old file is read to its end,
//   then rotated() is emitted and the new file is read from its start;
// - the file got shorter or its first bytes changed (truncation, a rewrite):
//   truncated() is emitted and the file is read again from its start.
// A last line without its line end is held back until the end arrives; when
// the file has not grown for quietTime it is offered as unterminatedLine(), and
// withdrawn again should the line go on after all.
class LogFollower : public QObject {
    Q_OBJECT

public:
    explicit LogFollower(QObject *parent = nullptr);
    ~LogFollower() override;

    // Starts following the file at `path` from byte `offset` (the bytes a load
    // has taken already). With knownHead (the first bytes of the file that was
    // read), a file under the name that starts differently counts as
    // truncated at the first look. A missing file is waited for.
    void start(const QString &path, qint64 offset = 0, const QByteArray &knownHead = {});
    void stop();
    bool isFollowing() const { return following_; }
    QString path() const { return path_; }
    // Where a later start() goes on: the bytes handed out so far, and the file's first bytes.
    qint64 position() const { return readPos_ - pending_.size(); }
    QByteArray head() const { return head_; }

    void setPollInterval(int milliseconds) { poll_.setInterval(milliseconds); }
    void setQuietTime(int milliseconds) { quiet_.setInterval(milliseconds); }

    // Looks at the file now. Called by the watcher and the poll; public for tests.
    void check();

signals:
    // Whole lines, each with its line end except the last line of a file that
    // was rotated away (its writer is done with it).
    void linesAppended(const QByteArray &lines);
    void unterminatedLine(const QByteArray &line);
    void unterminatedLineWithdrawn();
    void rotated();
    void truncated();

private:
    bool openFile();
    void closeFile();
    bool replacedUnderName() const;
    bool shortenedOrRewritten();
    // Reads what is there (at most a few MB per look); true when more is left.
    bool readAppended();
    void deliver(bool fileDone);
    void restartAfterQuiet();
    void watchPath();

    QString path_;
    bool following_ = false;
    int fd_ = -1;
    quint64 device_ = 0;
    quint64 inode_ = 0;
    qint64 readPos_ = 0;    // file bytes read so far
    QByteArray pending_;    // read, but not yet handed out: the start of a line
    QByteArray head_;       // the file's first bytes, to notice a rewrite
    bool dropLineFeed_ = false; // the last line handed out ended in CR: an LF right after belongs to it
    bool tailOffered_ = false;  // pending_ went out as unterminatedLine()
    QFileSystemWatcher watcher_;
    QTimer poll_;
    QTimer soon_;  // gathers a burst of change notices into one look
    QTimer quiet_;
};

// Turns lines handed out by a LogFollower into rows of a LogTable, carrying the
// parser state on from the load and from line to line. The bytes go to the end
// of the table's text; the rows come back as a block, for the caller to append
// inside its insert notifications. A line that does not fit is skipped and
// counted.
class FollowFeed {
public:
    explicit FollowFeed(LogTable &table);
    ~FollowFeed();

    // Carries on after a load (its end state and line count), or starts a new file.
    void restart(const LineParseState &state = {}, qint64 linesBefore = 0);
    // Reads on in the format of a load of another format, where its reader
    // stopped; a restart keeps it. A native load puts back the native parser.
    void continueFormat(const LoadResult &loaded);

    struct Batch {
        RowBlock rows;
        RequestCounters counters; // of these rows
    };
    Batch parse(const QByteArray &lines);
    // A last line shown before its end came: remembered so that it can be taken back.
    Batch parseUnterminated(const QByteArray &line);
    // Takes back the line of parseUnterminated(): its row (when it made one)
    // and the counts to take off. The parser goes back to before the line.
    struct Withdrawn {
        std::optional<RowId> row;
        RequestCounters counters;
    };
    Withdrawn withdraw();

    // The parser's place: lines taken from the present file and the state after them.
    const LoadResult &progress() const;

    // What "now" is (tests). A line that arrives is being written now: its
    // year-less syslog time is dated by the clock, not by when the file was
    // loaded (a follow begun in December goes on into January).
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    // Skipped lines since the follow began, and the line number of the first one
    // within its file.
    qint64 skippedLines() const { return skipped_; }
    qint64 firstSkippedLine() const { return firstSkipped_; }

private:
    class Sink;
    Batch feed(const QByteArray &lines);

    LogTable &table_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<LineFeed> lineFeed_;
    std::optional<LoadResult> beforeUnterminated_;
    std::optional<LoadResult> format_;
    std::optional<RowId> unterminatedRow_;
    RequestCounters unterminatedCounters_;
    qint64 skipped_ = 0;
    qint64 firstSkipped_ = 0;
    std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTime(); };
};
