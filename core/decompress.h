#pragma once

#include <QString>
#include <memory>
#include <string_view>

// The compressions a rotated log comes in, told by the file's first bytes
// (its magic number), never by its name.
enum class Compression { None, Gzip, Xz, Bzip2, Zstd };

// The compression that a file starting with `head` (at least its first six
// bytes, when it has them) is in.
Compression CompressionOfHead(std::string_view head);
// The compression of the file at `path` (see PathFromNative); None when it
// cannot be read or is not a regular file.
Compression CompressionOfFile(const QString &path);
// "gzip", "xz", "bzip2", "zstd".
QString CompressionName(Compression compression);

// Reads the decompressed bytes of an open compressed file. Concatenated
// streams (gzip members, xz streams, bzip2 streams, zstd frames) read as one,
// as the compressors' own tools read them. The file descriptor stays the
// caller's.
class DecompressingReader {
public:
    DecompressingReader(int fd, Compression compression);
    ~DecompressingReader();
    DecompressingReader(const DecompressingReader &) = delete;
    DecompressingReader &operator=(const DecompressingReader &) = delete;

    // Up to `max` decompressed bytes into `into`: how many, 0 at the end of
    // the data, -1 on failure (error() tells why, damaged() whether the data
    // itself is bad rather than the file unreadable or memory short).
    qint64 read(char *into, qint64 max);
    const QString &error() const { return error_; }
    bool damaged() const { return damaged_; }
    bool outOfMemory() const { return outOfMemory_; }
    // Compressed bytes taken from the file so far.
    qint64 compressedPosition() const { return compressedPosition_; }

    class Decoder;

private:
    bool refill();
    qint64 fail(const QString &cause, bool damaged);

    int fd_;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<char[]> input_;
    size_t inputBegin_ = 0;
    size_t inputEnd_ = 0;
    bool inputEnded_ = false;
    bool ended_ = false;
    bool damaged_ = false;
    bool outOfMemory_ = false;
    qint64 compressedPosition_ = 0;
    QString error_;
};
