#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// Which systemd journal to read and which part of it. Without files or a
// directory, the local machine's journal.
struct JournalQuery {
    QStringList files;  // journal files copied from another machine
    QString directory;  // a directory of journal files
    // Entry times, microseconds since the epoch, both ends included.
    std::optional<qint64> sinceUsec;
    std::optional<qint64> untilUsec;
    // After the last entry, wait for new ones until stopped.
    bool follow = false;

    // What the user reads as the log's name: "the system journal", or the files.
    QString displayName() const;
};

// An ISO 8601 date ("2026-12-14") or date and time ("2026-12-14T08:00",
// "2026-12-14 08:00:00"), local time unless it names an offset, as
// microseconds since the epoch. A date alone is its first microsecond, or with
// `endOfDay` its last. Nothing when the text is no such date.
std::optional<qint64> JournalTimeArgument(QString text, bool endOfDay);

// What a look at the local journal's files found, for the reason an open
// gave no entries.
struct JournalAccess {
    int openError = 0;          // the error of opening the journal, as errno
    int systemFiles = 0;        // system journal files present
    int readableSystemFiles = 0; // of those, the ones this user may read
};
// The local machine's system journal files: how many there are, how many may
// be read (the directories under /var/log/journal and /run/log/journal).
JournalAccess LookAtLocalJournal();
// What to tell the user when the local journal cannot be read: no journal on
// this machine, not in the systemd-journal or adm group, or the open's error;
// empty when nothing stands in the way.
QString LocalJournalProblem(const JournalAccess &access);

// A journal entry's time and host written as the start of a system log's
// line ("2026-12-14T08:01:02.123456+01:00 host kernel: "): the local time
// with its offset, so that the netfilter reader dates it without guessing a year.
std::string KernelLinePrefix(qint64 realtimeUsec, std::string_view host);

// Reads the kernel's messages (_TRANSPORT=kernel) of a journal in time order,
// each as one line of a system log (KernelLinePrefix and the message, line
// ends in it made spaces). Only messages that may be firewall entries (they
// hold "IN=") are handed out.
class JournalReader {
public:
    JournalReader();
    ~JournalReader();
    JournalReader(const JournalReader &) = delete;
    JournalReader &operator=(const JournalReader &) = delete;

    // Opens the journal and goes to the first entry asked for; false with error().
    bool open(const JournalQuery &query);
    enum class Step { Line, End, Failed };
    // The next line into `line` (without its line end); End after the last
    // entry (or past --until); Failed with error() on a damaged file.
    Step next(std::string &line);
    // Waits up to `timeoutMs` for the journal to change; false on failure.
    bool wait(int timeoutMs);
    // Whether the last End came from an entry later than the query's end.
    bool pastUntil() const { return pastUntil_; }
    const QString &error() const { return error_; }

private:
    bool fail(const QString &what, int error);
    bool reachedTail();

    struct Handle;
    std::unique_ptr<Handle> handle_;
    JournalQuery query_;
    QString error_;
    bool pastUntil_ = false;
    std::optional<qint64> lastUsec_; // of the last entry read
};

// The journal as a byte stream: a thread writes the lines of a JournalReader
// into a pipe whose read end is path() ("/dev/fd/N"), so that everything that
// reads a log from a pipe reads the journal too. With follow it waits for new
// entries, through rotation and vacuuming, until stopped or destroyed.
class JournalFeed {
public:
    explicit JournalFeed(JournalQuery query);
    // Stops the thread and closes the pipe.
    ~JournalFeed();
    JournalFeed(const JournalFeed &) = delete;
    JournalFeed &operator=(const JournalFeed &) = delete;

    // Opens the journal and starts the thread; false with error().
    bool start();
    QString path() const;
    const JournalQuery &query() const { return query_; }
    // Ends the stream after the entries written so far (a follow that is interrupted).
    void stop() { stop_ = true; }
    // Why the stream ended before the journal's end (a damaged file); empty
    // otherwise. Set before the stream's end is seen.
    QString error() const;

private:
    void run();
    bool writeAll(std::string_view bytes);

    JournalQuery query_;
    JournalReader reader_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    QString error_; // written by the thread before failed_ is set
    std::thread thread_;
};
