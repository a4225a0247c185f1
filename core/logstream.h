#pragma once

#include "decompress.h"
#include "logloader.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <memory>
#include <vector>

// Opens the log at `path` for reading and tells its length (0 for what is not
// a regular file); on failure fills in the error of `result` with the
// system's own reason for the call that failed.
bool OpenLogFile(const QString &path, QFile &file, qint64 &length, LoadResult &result);

// The bytes of one or more logs read one after the other as one stream, each
// decompressed when it is compressed: a rotated set (oldest first) reads as if
// its files were one. Each file is opened when the one before it ends.
class LogStream {
public:
    // `paths`: oldest first; at least one.
    explicit LogStream(QStringList paths);
    ~LogStream();

    // Opens the first file; false with the error filled in.
    bool open(LoadResult &result);
    // Up to `max` bytes of the stream: how many, 0 at its end, -1 on failure
    // (the error in `result`; the path names the file). `linesTaken` is the
    // number of the lines before the bytes read, for the line of a damaged file.
    qint64 read(char *into, qint64 max, LoadResult &result, qint64 linesTaken);
    // Goes to `offset` of a single plain file (a read that goes on).
    bool seek(qint64 offset, LoadResult &result);

    // Whether every byte comes straight from a single uncompressed regular
    // file, so that its length bounds the stream.
    bool isPlainFile() const;
    // Whether the file open now is a regular one (not a pipe or a device).
    bool isRegular() const { return regular_; }
    // Waits up to `timeoutMs` for a pipe to have bytes (or its end); true at
    // once for a regular file. False when the time ran out.
    bool waitReadable(int timeoutMs) const;
    // Bytes taken from the files so far and their sizes, for progress.
    qint64 filePosition() const { return filePosition_; }
    qint64 fileLength() const { return fileLength_; }
    // The files opened so far, with the stream offsets where each begins.
    const std::vector<SourceFile> &files() const { return files_; }
    // The modification time of the first file.
    QDateTime firstModified() const { return firstModified_; }
    const QStringList &paths() const { return paths_; }

private:
    bool openNext(LoadResult &result);
    qint64 readCurrent(char *into, qint64 max, LoadResult &result, qint64 linesTaken);

    QStringList paths_;
    int next_ = 0; // the next path to open
    QFile file_;
    std::unique_ptr<DecompressingReader> reader_;
    bool regular_ = true; // the file open now; a pipe or device is read as its bytes come
    std::vector<SourceFile> files_;
    QDateTime firstModified_;
    qint64 streamPosition_ = 0;
    qint64 filePosition_ = 0;
    qint64 fileLength_ = 0;
    qint64 doneFilesPosition_ = 0; // the sizes of the files already read
};

// Whether `path` names a pipe that this process holds open already (standard
// input, a journal's stream): opening it again waits for no writer, so it may
// be read although it is no regular file.
bool IsOpenStreamPath(const QString &path);

// The memory the text of a stream of `paths` may fill: the plain files'
// sizes, a hundred times the compressed ones' (logs shrink ten to twenty
// times), and one line of the longest allowed; never more than the machine
// has free now, less a margin. A log that expands past it fails as out of
// memory instead of making the system swap or kill us.
qint64 StreamRoom(const QStringList &paths, qint64 maxLineLength);

// The stream of the logs at `paths` starts compressed or is a set: it is read
// as a whole into memory rather than mapped.
bool IsStreamedInput(const QStringList &paths);

// The files that a load reads: the earlier ones of the options, then `path`.
QStringList LoadPaths(const QString &path, const ReadOptions &options);
