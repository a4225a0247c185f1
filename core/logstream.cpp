/*
 * Hands out the bytes of one or more logs as one stream, decompressing a file whose first bytes
 * show that it is compressed. read() takes bytes from the current file and, when that gives none,
 * opens the next one and tries again. Stream offsets count the bytes handed out, file positions
 * the bytes taken from disk, so the two part ways once a file is compressed. Failures go into the
 * caller's LoadResult.
 */
#include "logstream.h"

#include "nativepath.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fileError(LoadResult &result, LoadError::Kind kind, const QString &reason)
{
    result.error.kind = kind;
    result.error.systemError = reason;
    return false;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool OpenLogFile(const QString &path, QFile &file, qint64 &length, LoadResult &result)
{
    const QByteArray native = NativeFromPath(path);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        // Copied at once, because the calls made while building the error may change errno.
        const int error = errno;
        return fileError(result, error == ENOENT ? LoadError::Kind::FileMissing : LoadError::Kind::FileUnreadable,
                         systemReason(error));
    }
    // Opening a directory for reading succeeds and just the later read fails, so it is turned away
    // here with the reason that read would give.
    if (S_ISDIR(status.st_mode))
        return fileError(result, LoadError::Kind::FileUnreadable, systemReason(EISDIR));
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fileError(result, LoadError::Kind::FileUnreadable, systemReason(errno));
    // On success QFile owns the descriptor and closes it; when it refuses, the descriptor is still
    // ours and is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fileError(result, LoadError::Kind::FileUnreadable, file.errorString());
    }
    length = S_ISREG(status.st_mode) ? qint64(status.st_size) : 0;
    return true;
}

qint64 StreamRoom(const QStringList &paths, qint64 maxLineLength)
{
    // 64 MiB and one longest line are the base, and a pipe or a missing file adds nothing to it. A
    // 10 MiB plain file and a 2 MiB compressed one give 64 + 10 + 200 = 274 MiB plus the line.
    qint64 estimate = maxLineLength + (qint64(64) << 20);
    for (const QString &path : paths) {
        struct stat status {};
        if (::stat(NativeFromPath(path).constData(), &status) == 0 && S_ISREG(status.st_mode))
            estimate += qint64(status.st_size) * (CompressionOfFile(path) == Compression::None ? 1 : 100);
    }
    const qint64 page = qint64(sysconf(_SC_PAGESIZE));
    const qint64 available = qint64(sysconf(_SC_AVPHYS_PAGES)) * page;
    const qint64 total = qint64(sysconf(_SC_PHYS_PAGES)) * page;
    // Memory in use as page cache does not count as available, so at least a quarter of the
    // machine's memory is assumed. If that gives 8 GiB, an eighth comes off and 7 GiB is the
    // limit; the limit does not go below 64 MiB.
    const qint64 free = std::max(available, total / 4);
    return std::min(estimate, std::max<qint64>(free - free / 8, qint64(64) << 20));
}

bool IsStreamedInput(const QStringList &paths)
{
    return paths.size() > 1 || (paths.size() == 1 && CompressionOfFile(paths.first()) != Compression::None);
}

QStringList LoadPaths(const QString &path, const ReadOptions &options)
{
    QStringList paths = options.earlierFiles;
    paths.append(path);
    return paths;
}

LogStream::LogStream(QStringList paths) : paths_(std::move(paths)) {}

LogStream::~LogStream() = default;

// Opens just the first file. A later file that is missing adds nothing to the length here and
// fails when read() gets to it.
bool LogStream::open(LoadResult &result)
{
    if (!openNext(result))
        return false;
    // Progress counts through every file of a set.
    for (qsizetype i = 1; i < paths_.size(); ++i) {
        struct stat status {};
        if (::stat(NativeFromPath(paths_[i]).constData(), &status) == 0 && S_ISREG(status.st_mode))
            fileLength_ += qint64(status.st_size);
    }
    return true;
}

bool LogStream::openNext(LoadResult &result)
{
    reader_.reset();
    file_.close();
    doneFilesPosition_ = filePosition_;
    const QString path = paths_[next_++];
    result.error.path = path;
    qint64 length = 0;
    if (!OpenLogFile(path, file_, length, result))
        return false;
    if (files_.empty())
        fileLength_ = length;
    // Asked of the open descriptor, not the path, so the type and time belong to the file opened
    // even if it was renamed meanwhile.
    struct stat status {};
    const QDateTime modified = ::fstat(file_.handle(), &status) == 0
                                   ? QDateTime::fromSecsSinceEpoch(qint64(status.st_mtime))
                                   : QDateTime::currentDateTime();
    if (files_.empty())
        firstModified_ = modified;
    // Only a regular file is looked at for a magic number: a pipe's bytes are read once.
    char head[6] = {};
    const ssize_t got = S_ISREG(status.st_mode) ? ::pread(file_.handle(), head, sizeof head, 0) : 0;
    const Compression compression = CompressionOfHead(std::string_view(head, size_t(std::max<ssize_t>(got, 0))));
    if (compression != Compression::None)
        reader_ = std::make_unique<DecompressingReader>(file_.handle(), compression);
    regular_ = S_ISREG(status.st_mode);
    files_.push_back(SourceFile{path, streamPosition_, modified, compression});
    return true;
}

bool LogStream::isPlainFile() const
{
    return paths_.size() == 1 && !reader_ && regular_;
}

bool LogStream::waitReadable(int timeoutMs) const
{
    if (regular_ || !file_.isOpen())
        return true;
    // A hang-up or an error also ends the wait with true, so that the read that follows can report
    // it.
    pollfd ready{file_.handle(), POLLIN, 0};
    return ::poll(&ready, 1, timeoutMs) != 0;
}

bool IsOpenStreamPath(const QString &path)
{
    return path == QLatin1String("/dev/stdin") || path.startsWith(QLatin1String("/dev/fd/"))
           || path.startsWith(QLatin1String("/proc/self/fd/"));
}

bool LogStream::seek(qint64 offset, LoadResult &result)
{
    if (offset == 0)
        return true;
    if (!isPlainFile() || !file_.seek(offset))
        return fileError(result, LoadError::Kind::FileUnreadable,
                         isPlainFile() ? file_.errorString() : QStringLiteral("a compressed log cannot be read from the middle"));
    streamPosition_ = filePosition_ = offset;
    return true;
}

qint64 LogStream::read(char *into, qint64 max, LoadResult &result, qint64 linesTaken)
{
    // Loops because the next file may be empty too. `max` must be above 0: a read of no bytes is
    // taken as the end of the file.
    while (true) {
        const qint64 got = readCurrent(into, max, result, linesTaken);
        if (got != 0 || next_ >= paths_.size())
            return got;
        if (!openNext(result))
            return -1;
    }
}

qint64 LogStream::readCurrent(char *into, qint64 max, LoadResult &result, qint64 linesTaken)
{
    if (!file_.isOpen())
        return 0;
    result.error.path = files_.back().path;
    qint64 got = 0;
    if (reader_) {
        got = reader_->read(into, max);
        // Counted in compressed bytes on top of the earlier files', to match fileLength_, which
        // adds up sizes on disk.
        filePosition_ = doneFilesPosition_ + reader_->compressedPosition();
        if (got < 0) {
            const LoadError::Kind kind = reader_->outOfMemory() ? LoadError::Kind::OutOfMemory
                                         : reader_->damaged()   ? LoadError::Kind::DamagedArchive
                                                                : LoadError::Kind::FileUnreadable;
            fileError(result, kind, reader_->error());
            result.error.lineNumber = linesTaken + 1;
            return -1;
        }
    } else if (!regular_) {
        // A pipe's bytes as they come: QFile would wait until `max` of them are there.
        do
            got = ::read(file_.handle(), into, size_t(max));
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            fileError(result, LoadError::Kind::FileUnreadable, systemReason(errno));
            return -1;
        }
        filePosition_ += got;
    } else {
        got = file_.read(into, max);
        if (got < 0) {
            fileError(result, LoadError::Kind::FileUnreadable, file_.errorString());
            return -1;
        }
        filePosition_ += got;
    }
    streamPosition_ += got;
    return got;
}
