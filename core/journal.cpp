/*
 * Turns the kernel messages of a systemd journal into log-file text that a pipe can carry. A query
 * picks a directory, named files or the local journal. The reader opens it, then hands out one
 * formatted line per matching entry. The feed opens the reader on the caller's thread, so that
 * open errors come back at once. After that its own thread alone drives the reader: it gathers
 * lines, writes them to the pipe and, when following, waits for more at the journal's end. The two
 * threads share only a stop flag, a failure flag, and an error text written before the failure
 * flag is set.
 */
#include "journal.h"

#include "nativepath.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The fields of the current entry that a line needs.
std::string_view FieldValue(sd_journal *journal, const char *field)
{
    const void *data = nullptr;
    size_t length = 0;
    // A field the entry lacks gives an empty view, the same as an empty value.
    if (sd_journal_get_data(journal, field, &data, &length) < 0)
        return {};
    const std::string_view assignment(static_cast<const char *>(data), length);
    // The data comes as NAME=value. Cutting at the first equals sign keeps later ones:
    // "MESSAGE=IN=eth0 OUT=" gives "IN=eth0 OUT=".
    const size_t equals = assignment.find('=');
    return equals == std::string_view::npos ? std::string_view() : assignment.substr(equals + 1);
}

// A netfilter entry's packet part starts at "IN=": other kernel messages
// (drivers, the boot) are not handed out at all.
bool MayBeFirewallEntry(std::string_view message)
{
    return message.find("IN=") != std::string_view::npos;
}

} // namespace

QString JournalQuery::displayName() const
{
    // The same precedence as in JournalReader::open: a directory wins over files, so messages name
    // the source that was really opened.
    if (!directory.isEmpty())
        return QStringLiteral("the journal in %1").arg(directory);
    if (!files.isEmpty())
        return QStringLiteral("the journal file %1").arg(files.join(QStringLiteral(", ")));
    return QStringLiteral("the system journal");
}

std::optional<qint64> JournalTimeArgument(QString text, bool endOfDay)
{
    text = text.trimmed();
    // Ten characters are a bare date; anything longer goes on to the parse with a time below.
    if (const QDate date = QDate::fromString(text, Qt::ISODate); date.isValid() && text.size() == 10) {
        const QDateTime start = date.startOfDay();
        // endOfDay() stops at the last millisecond, so 999 microseconds are added to include the
        // rest of it. In UTC, 1970-01-01 ends at 86399999 ms, which gives 86399999999.
        return endOfDay ? date.endOfDay().toMSecsSinceEpoch() * 1000 + 999 : start.toMSecsSinceEpoch() * 1000;
    }
    if (text.size() > 10 && text[10] == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toMSecsSinceEpoch() * 1000;
}

JournalAccess LookAtLocalJournal()
{
    JournalAccess access;
    for (const QString &root : {QStringLiteral("/var/log/journal"), QStringLiteral("/run/log/journal")}) {
        const QFileInfoList machines = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo &machine : machines) {
            // A directory this user may not list still holds the system's files.
            if (!machine.isReadable() || !machine.isExecutable()) {
                // Counted as one present but unreadable file, however many it holds. That is
                // enough to make LocalJournalProblem report missing rights and not a missing
                // journal.
                ++access.systemFiles;
                continue;
            }
            const QFileInfoList files =
                QDir(machine.filePath()).entryInfoList({QStringLiteral("system*.journal")}, QDir::Files);
            for (const QFileInfo &file : files) {
                ++access.systemFiles;
                if (::access(NativeFromPath(file.filePath()).constData(), R_OK) == 0)
                    ++access.readableSystemFiles;
            }
        }
    }
    return access;
}

QString LocalJournalProblem(const JournalAccess &access)
{
    const QString groups = QStringLiteral(
        "you are not in the systemd-journal or adm group. Add yourself to one "
        "(sudo usermod -aG systemd-journal $USER) and log in again, or run as root");
    // The open's own error is judged before the counts. The counts matter when the open succeeded,
    // because sd-journal can open without an error and still have no system file to read.
    if (access.openError == EACCES || access.openError == EPERM)
        return QStringLiteral("cannot read the system journal: %1.").arg(groups);
    if (access.openError != 0)
        return QStringLiteral("cannot open the system journal: %1.").arg(SystemReason(access.openError));
    if (access.systemFiles == 0)
        return QStringLiteral("there is no system journal on this machine (nothing in /var/log/journal or "
                              "/run/log/journal): open the kernel's log file instead, e.g. /var/log/kern.log.");
    if (access.readableSystemFiles == 0)
        return QStringLiteral("cannot read the system journal: %1.").arg(groups);
    return {};
}

std::string KernelLinePrefix(qint64 realtimeUsec, std::string_view host)
{
    const time_t seconds = time_t(realtimeUsec / 1000000);
    struct tm local {};
    localtime_r(&seconds, &local);
    // Whole minutes east of UTC. The sign is printed on its own and the parts from the absolute
    // value: -210 becomes "-03:30", and an offset of -30 keeps its minus although its hours are 0.
    const long offset = local.tm_gmtoff / 60;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld%c%02ld:%02ld ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>(realtimeUsec % 1000000), offset < 0 ? '-' : '+', std::labs(offset) / 60,
                  std::labs(offset) % 60);
    std::string prefix(text);
    // The host is one word of the line: a missing one is written "-".
    std::string word(host.empty() ? std::string_view("-") : host);
    // White space within the host would split it into several words and shift the fields after it.
    for (char &c : word) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = '_';
    }
    prefix += word;
    prefix += " kernel: ";
    return prefix;
}

struct JournalReader::Handle {
    sd_journal *journal = nullptr;
    ~Handle()
    {
        if (journal)
            sd_journal_close(journal);
    }
};

JournalReader::JournalReader() : handle_(std::make_unique<Handle>()) {}

// Defined here, where Handle is complete: unique_ptr needs its destructor, and the header only
// declares the type.
JournalReader::~JournalReader() = default;

// Takes a positive errno value, so sd-journal's negative results are negated by the callers. It
// returns false so that a caller can report and leave in one statement.
bool JournalReader::fail(const QString &what, int error)
{
    error_ = QStringLiteral("%1: %2").arg(what, SystemReason(error));
    return false;
}

bool JournalReader::open(const JournalQuery &query)
{
    query_ = query;
    // A reference into the handle: whatever the open calls store there is closed by Handle's
    // destructor, also when a later step fails.
    sd_journal *&journal = handle_->journal;
    int result = 0;
    if (!query.directory.isEmpty()) {
        result = sd_journal_open_directory(&journal, NativeFromPath(query.directory).constData(), 0);
    } else if (!query.files.isEmpty()) {
        for (const QString &file : query.files) {
            // sd-journal skips a file it cannot read; a missing one is named here.
            if (!QFileInfo::exists(file))
                return fail(QStringLiteral("cannot open the journal file %1").arg(file), ENOENT);
        }
        // `native` owns the bytes that `paths` points to, so it must live until the open call
        // returns. The list ends with a null pointer, as sd-journal expects.
        std::vector<QByteArray> native;
        std::vector<const char *> paths;
        for (const QString &file : query.files)
            native.push_back(NativeFromPath(file));
        for (const QByteArray &path : native)
            paths.push_back(path.constData());
        paths.push_back(nullptr);
        result = sd_journal_open_files(&journal, paths.data(), 0);
    } else {
        result = sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY);
        JournalAccess access = LookAtLocalJournal();
        access.openError = result < 0 ? -result : 0;
        if (const QString problem = LocalJournalProblem(access); !problem.isEmpty()) {
            error_ = problem;
            return false;
        }
    }
    // A file that is no journal, or one cut short, is refused as a whole.
    if (result == -EBADMSG || result == -ENODATA || result == -EPROTONOSUPPORT)
        return fail(QStringLiteral("cannot read %1: it is not a journal, or it is damaged or cut short")
                        .arg(query.displayName()), -result);
    if (result < 0)
        return fail(QStringLiteral("cannot open %1").arg(query.displayName()), -result);
    // Set before any reading, so that stepping forward, and stepping back from the tail in
    // reachedTail(), both see kernel entries only.
    sd_journal_add_match(journal, "_TRANSPORT=kernel", 0);
    // Seeking only sets a position; no entry is current until sd_journal_next() or
    // sd_journal_previous() is called.
    result = query.sinceUsec ? sd_journal_seek_realtime_usec(journal, quint64(*query.sinceUsec))
                             : sd_journal_seek_head(journal);
    if (result < 0)
        return fail(QStringLiteral("cannot read %1").arg(query.displayName()), -result);
    return true;
}

JournalReader::Step JournalReader::next(std::string &line)
{
    sd_journal *journal = handle_->journal;
    while (true) {
        const int moved = sd_journal_next(journal);
        // reachedTail() moves the read position. A follow must keep its place to pick up entries
        // added later, so the check is left out there.
        if (moved == 0 && !query_.follow && !query_.untilUsec && !reachedTail()) {
            error_ = QStringLiteral("%1 is damaged: reading stopped before its last entry; the entries before the "
                                    "damage were read").arg(query_.displayName());
            return Step::Failed;
        }
        if (moved == 0)
            return Step::End;
        if (moved < 0) {
            error_ = QStringLiteral("%1 is damaged (%2): the entries before the damage were read")
                         .arg(query_.displayName(), SystemReason(-moved));
            return Step::Failed;
        }
        uint64_t usec = 0;
        if (sd_journal_get_realtime_usec(journal, &usec) < 0)
            continue;
        // Noted before the filters below, because reachedTail() compares it with the last kernel
        // entry of any kind, firewall or not.
        lastUsec_ = qint64(usec);
        if (query_.sinceUsec && qint64(usec) < *query_.sinceUsec)
            continue;
        if (query_.untilUsec && qint64(usec) > *query_.untilUsec) {
            // Entries of several files interleave by time: past the end is past them all.
            pastUntil_ = true;
            return Step::End;
        }
        const std::string_view message = FieldValue(journal, "MESSAGE");
        if (!MayBeFirewallEntry(message))
            continue;
        line = KernelLinePrefix(qint64(usec), FieldValue(journal, "_HOSTNAME"));
        const size_t start = line.size();
        line.append(message);
        // One entry must stay one line, since JournalFeed ends each with a line feed. The prefix
        // needs no pass: its host was treated already.
        for (size_t i = start; i < line.size(); ++i) {
            if (line[i] == '\n' || line[i] == '\r')
                line[i] = ' ';
        }
        return Step::Line;
    }
}

// sd-journal ends a file's entries quietly where the file is damaged: an end
// that is not the journal's last entry is such a place.
bool JournalReader::reachedTail()
{
    if (!lastUsec_)
        return true; // no entry read at all: nothing was lost before it
    sd_journal *journal = handle_->journal;
    // Entries were read, so the journal has a last one; not finding it from
    // the end means the way there is broken too.
    uint64_t tailUsec = 0;
    if (sd_journal_seek_tail(journal) < 0 || sd_journal_previous(journal) <= 0
        || sd_journal_get_realtime_usec(journal, &tailUsec) < 0)
        return false;
    return qint64(tailUsec) == *lastUsec_;
}

bool JournalReader::wait(int timeoutMs)
{
    // sd-journal takes microseconds. A timeout without any change is no failure: the caller simply
    // tries next() again.
    const int result = sd_journal_wait(handle_->journal, uint64_t(timeoutMs) * 1000);
    // Files named one by one are watched by no notification: look again after the time.
    if (result == -EDESTADDRREQ || result == -EMEDIUMTYPE) {
        ::usleep(useconds_t(timeoutMs) * 1000);
        return true;
    }
    if (result < 0)
        return fail(QStringLiteral("cannot wait for %1").arg(query_.displayName()), -result);
    return true;
}

JournalFeed::JournalFeed(JournalQuery query) : query_(std::move(query)) {}

JournalFeed::~JournalFeed()
{
    // The order matters: the flag lets the thread leave its loops, and only after the join may
    // writeEnd_ be read here and the descriptors closed.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (writeEnd_ >= 0)
        ::close(writeEnd_);
    if (readEnd_ >= 0)
        ::close(readEnd_);
}

bool JournalFeed::start()
{
    if (!reader_.open(query_)) {
        error_ = reader_.error();
        failed_ = true;
        return false;
    }
    int ends[2];
    // Close-on-exec keeps child programs from inheriting the write end; a copy held there would
    // stop the reader from ever seeing the stream's end.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("cannot make a pipe: %1").arg(SystemReason(errno));
        failed_ = true;
        return false;
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    // Writes wait in poll, so that a stop is seen while the reader is away.
    ::fcntl(writeEnd_, F_SETFL, O_NONBLOCK);
    // Started last, when the reader and both pipe ends are ready. From here on the reader belongs
    // to the thread.
    thread_ = std::thread([this] { run(); });
    return true;
}

QString JournalFeed::path() const
{
    return QStringLiteral("/dev/fd/%1").arg(readEnd_);
}

QString JournalFeed::error() const
{
    // The flag is read first: once it is set, the text is complete and no longer changes.
    return failed_ ? error_ : QString();
}

bool JournalFeed::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(writeEnd_, bytes.data(), bytes.size());
        if (written > 0) {
            // A pipe may take only part of the bytes; the rest goes round again.
            bytes.remove_prefix(size_t(written));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false; // the reader has gone
        pollfd ready{writeEnd_, POLLOUT, 0};
        do {
            // Looked at before each wait of up to 200 ms, so a full pipe that nobody reads cannot
            // hold up the destructor for good.
            if (stop_)
                return false;
        } while (::poll(&ready, 1, 200) == 0);
    }
    return true;
}

void JournalFeed::run()
{
    // A reader that has gone makes a write fail with EPIPE; the signal would end the program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::string line;
    std::string batch;
    bool going = true;
    while (going && !stop_) {
        const JournalReader::Step step = reader_.next(line);
        if (step == JournalReader::Step::Line) {
            batch += line;
            batch += '\n';
            // Lines are gathered up to 64 KiB to save system calls. A stop seen at this point
            // drops the lines gathered but not yet written.
            if (batch.size() < (64 << 10))
                continue;
        }
        // Any step other than a line also flushes, so a follow shows its lines before it waits,
        // and the lines before a damaged place go out before the failure is recorded.
        going = writeAll(batch);
        batch.clear();
        if (step == JournalReader::Step::Failed) {
            error_ = reader_.error();
            failed_ = true;
            break;
        }
        if (step == JournalReader::Step::End) {
            if (!query_.follow || reader_.pastUntil())
                break;
            if (!reader_.wait(250)) {
                error_ = reader_.error();
                failed_ = true;
                break;
            }
        }
    }
    // The stream's end: the reader sees it once every line has been read.
    ::close(writeEnd_);
    // Keeps the destructor from closing the number again, which by then may belong to another open
    // file.
    writeEnd_ = -1;
}
