/*
 * Recognises gzip, xz, bzip2 and zstd data by its first bytes and decompresses it from a file
 * descriptor. DecompressingReader::read() pulls blocks into one input buffer through refill() and
 * hands it, with the caller's buffer, to a Decoder that wraps one library. Positions are passed by
 * reference: the decoder moves inputBegin_ past what it consumed and the output count past what it
 * wrote, so the next step resumes where the last one stopped. The returned Step tells read()
 * whether to go on, finish or fail, and a stored error makes later reads return -1.
 */
#include "decompress.h"

#include "nativepath.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Compression CompressionOfHead(std::string_view head)
{
    if (head.starts_with("\x1f\x8b"))
        return Compression::Gzip;
    // The length is given because the magic ends in a NUL, which would otherwise be lost as the
    // terminator. The literal is split since '7' is a hex digit and would be read as part of the
    // \xfd escape.
    if (head.starts_with(std::string_view("\xfd" "7zXZ\0", 6)))
        return Compression::Xz;
    // The fourth byte is bzip2's block size digit; asking for it keeps text that merely begins
    // with "BZh" from matching.
    if (head.size() >= 4 && head.starts_with("BZh") && head[3] >= '1' && head[3] <= '9')
        return Compression::Bzip2;
    if (head.starts_with("\x28\xb5\x2f\xfd"))
        return Compression::Zstd;
    return Compression::None;
}

Compression CompressionOfFile(const QString &path)
{
    // Only a regular file is opened: opening a FIFO would let its writer go
    // on, and what it writes would be lost when this look closes it again.
    const QByteArray native = NativeFromPath(path);
    struct stat status{};
    if (::stat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return Compression::None;
    // The path may by now name something else than stat() saw. With O_NONBLOCK, opening a FIFO for
    // reading returns at once instead of waiting for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Compression::None;
    char head[6] = {};
    const ssize_t got = pread(fd, head, sizeof head, 0);
    ::close(fd);
    // A failed pread() gives -1, which becomes a length of 0, so an unreadable file counts as
    // None.
    return CompressionOfHead(std::string_view(head, size_t(std::max<ssize_t>(got, 0))));
}

QString CompressionName(Compression compression)
{
    switch (compression) {
    case Compression::Gzip:
        return QStringLiteral("gzip");
    case Compression::Xz:
        return QStringLiteral("xz");
    case Compression::Bzip2:
        return QStringLiteral("bzip2");
    case Compression::Zstd:
        return QStringLiteral("zstd");
    case Compression::None:
        break;
    }
    return QStringLiteral("plain");
}

// One library's decoder: decodes in[inPos, inLen) into out[outPos, outLen)
// and moves both positions on.
class DecompressingReader::Decoder {
public:
    // Progress makes read() call again while it has room, End stops it for good, and Damaged and
    // OutOfMemory make it fail. NeedInput is a failure too once the file has no more bytes.
    enum class Step { Progress, NeedInput, End, Damaged, OutOfMemory };
    virtual ~Decoder() = default;
    // `inputEnded`: no bytes follow those of `in`.
    virtual Step decode(const char *in, size_t &inPos, size_t inLen, char *out, size_t &outPos, size_t outLen,
                        bool inputEnded) = 0;
    QString message; // for Damaged

protected:
    // What the step achieved, when the library raised no error.
    static Step progressOrInput(size_t inPos, size_t inLen, size_t outPos, size_t outLen)
    {
        // A full output or leftover input means that another call can get further. With inPos at
        // 100 of 100 and outPos at 40 of 64, the decoder stopped for want of bytes: NeedInput.
        return outPos == outLen || inPos < inLen ? Step::Progress : Step::NeedInput;
    }
    Step damaged(const char *what)
    {
        // zlib may leave its message null. The text must not be empty, since read() takes an empty
        // one for no problem.
        message = QString::fromUtf8(what ? what : "the compressed data is corrupt");
        return Step::Damaged;
    }
    // Between two streams: zero padding is skipped (tape blocks), anything but
    // the next stream's magic is damage.
    Step nextStream(const char *in, size_t &inPos, size_t inLen, bool inputEnded, std::string_view magic)
    {
        while (inPos < inLen && in[inPos] == '\0')
            ++inPos;
        // Only padding, or nothing, was left. That is a proper end only when the file has ended
        // too; otherwise the next block may hold more padding or another stream.
        if (inPos == inLen)
            return inputEnded ? Step::End : Step::NeedInput;
        if (inLen - inPos < magic.size() && !inputEnded)
            return Step::NeedInput;
        if (!std::string_view(in + inPos, inLen - inPos).starts_with(magic))
            return damaged("data that is not compressed follows the compressed data");
        return Step::Progress;
    }
};

namespace {

constexpr size_t InputBlock = 256 << 10;

uInt chunk(size_t from, size_t to)
{
    // zlib and bzip2 count in unsigned int, so a longer range is cut to UINT_MAX. The positions
    // then stop short of the end and later calls take the rest.
    return uInt(std::min<size_t>(to - from, UINT_MAX));
}

class GzipDecoder : public DecompressingReader::Decoder {
public:
    // MAX_WBITS allows the largest window, and the added 16 makes zlib expect a gzip header and
    // trailer instead of its own. z_ is already zeroed here, which selects zlib's default
    // allocator.
    GzipDecoder() { ready_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK; }
    ~GzipDecoder() override { inflateEnd(&z_); }

    Step decode(const char *in, size_t &inPos, size_t inLen, char *out, size_t &outPos, size_t outLen,
                bool inputEnded) override
    {
        if (!ready_)
            return Step::OutOfMemory;
        if (betweenMembers_) {
            if (const Step step = nextStream(in, inPos, inLen, inputEnded, "\x1f\x8b"); step != Step::Progress)
                return step;
            inflateReset(&z_);
            betweenMembers_ = false;
        }
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in + inPos));
        z_.avail_in = chunk(inPos, inLen);
        z_.next_out = reinterpret_cast<Bytef *>(out + outPos);
        z_.avail_out = chunk(outPos, outLen);
        const uInt inBefore = z_.avail_in;
        const uInt outBefore = z_.avail_out;
        const int status = inflate(&z_, Z_NO_FLUSH);
        inPos += inBefore - z_.avail_in;
        outPos += outBefore - z_.avail_out;
        switch (status) {
        case Z_STREAM_END:
            // Not End: another member or padding may follow, which nextStream() finds out on the
            // next call.
            betweenMembers_ = true;
            return Step::Progress;
        case Z_OK:
        case Z_BUF_ERROR: // no progress possible without more input or room
            return progressOrInput(inPos, inLen, outPos, outLen);
        case Z_MEM_ERROR:
            return Step::OutOfMemory;
        default:
            return damaged(z_.msg);
        }
    }

private:
    z_stream z_{};
    bool ready_ = false;
    bool betweenMembers_ = false;
};

class XzDecoder : public DecompressingReader::Decoder {
public:
    // UINT64_MAX sets no memory limit. With LZMA_CONCATENATED the library itself goes on to the
    // next stream and skips the padding, so nextStream() is not needed here.
    XzDecoder() { ready_ = lzma_stream_decoder(&s_, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK; }
    ~XzDecoder() override { lzma_end(&s_); }

    Step decode(const char *in, size_t &inPos, size_t inLen, char *out, size_t &outPos, size_t outLen,
                bool inputEnded) override
    {
        if (!ready_)
            return Step::OutOfMemory;
        s_.next_in = reinterpret_cast<const uint8_t *>(in + inPos);
        s_.avail_in = inLen - inPos;
        s_.next_out = reinterpret_cast<uint8_t *>(out + outPos);
        s_.avail_out = outLen - outPos;
        // With LZMA_CONCATENATED, LZMA_STREAM_END comes only under LZMA_FINISH, since only then
        // can no further stream follow. Once given, LZMA_FINISH must be repeated on later calls;
        // it is, because inputEnded_ stays true once a read has returned 0.
        const lzma_ret status = lzma_code(&s_, inputEnded ? LZMA_FINISH : LZMA_RUN);
        inPos = inLen - s_.avail_in;
        outPos = outLen - s_.avail_out;
        switch (status) {
        case LZMA_STREAM_END:
            return Step::End;
        case LZMA_OK:
            return progressOrInput(inPos, inLen, outPos, outLen);
        case LZMA_BUF_ERROR:
            return inputEnded && outPos < outLen ? damaged("the compressed data ends early")
                                                 : progressOrInput(inPos, inLen, outPos, outLen);
        case LZMA_MEM_ERROR:
            return Step::OutOfMemory;
        case LZMA_FORMAT_ERROR:
            return damaged("not in the xz format");
        default:
            return damaged("the compressed data is corrupt");
        }
    }

private:
    lzma_stream s_ = LZMA_STREAM_INIT;
    bool ready_ = false;
};

class Bzip2Decoder : public DecompressingReader::Decoder {
public:
    Bzip2Decoder() { start(); }
    ~Bzip2Decoder() override { stop(); }

    Step decode(const char *in, size_t &inPos, size_t inLen, char *out, size_t &outPos, size_t outLen,
                bool inputEnded) override
    {
        // ready_ is false between two streams, and also when start() failed in the constructor. In
        // both cases the magic must be at inPos before a decoder is set up.
        if (!ready_) {
            if (const Step step = nextStream(in, inPos, inLen, inputEnded, "BZh"); step != Step::Progress)
                return step;
            if (!start())
                return Step::OutOfMemory;
        }
        b_.next_in = const_cast<char *>(in + inPos);
        b_.avail_in = chunk(inPos, inLen);
        b_.next_out = out + outPos;
        b_.avail_out = chunk(outPos, outLen);
        const unsigned inBefore = b_.avail_in;
        const unsigned outBefore = b_.avail_out;
        const int status = BZ2_bzDecompress(&b_);
        inPos += inBefore - b_.avail_in;
        outPos += outBefore - b_.avail_out;
        switch (status) {
        case BZ_STREAM_END:
            stop(); // the next stream, if any, needs a fresh decoder
            return Step::Progress;
        case BZ_OK:
            return progressOrInput(inPos, inLen, outPos, outLen);
        case BZ_MEM_ERROR:
            return Step::OutOfMemory;
        case BZ_DATA_ERROR_MAGIC:
            return damaged("not in the bzip2 format");
        default:
            return damaged("the compressed data is corrupt");
        }
    }

private:
    bool start()
    {
        b_ = bz_stream{};
        ready_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK;
        return ready_;
    }
    void stop()
    {
        // The check lets the destructor call stop() again after the end of a stream has already
        // done so.
        if (ready_)
            BZ2_bzDecompressEnd(&b_);
        ready_ = false;
    }

    bz_stream b_{};
    bool ready_ = false;
};

class ZstdDecoder : public DecompressingReader::Decoder {
public:
    ZstdDecoder() : d_(ZSTD_createDStream()) {}
    ~ZstdDecoder() override { ZSTD_freeDStream(d_); }

    Step decode(const char *in, size_t &inPos, size_t inLen, char *out, size_t &outPos, size_t outLen,
                bool inputEnded) override
    {
        if (!d_)
            return Step::OutOfMemory;
        // Without this, a call with no input would make the library wait for another frame header
        // and return nonzero. frameDone_ would be cleared and a complete file would look
        // truncated.
        if (frameDone_ && inPos == inLen)
            return inputEnded ? Step::End : Step::NeedInput;
        ZSTD_inBuffer input{in, inLen, inPos};
        ZSTD_outBuffer output{out, outLen, outPos};
        const size_t status = ZSTD_decompressStream(d_, &output, &input);
        inPos = input.pos;
        outPos = output.pos;
        if (ZSTD_isError(status)) {
            if (ZSTD_getErrorCode(status) == ZSTD_error_memory_allocation)
                return Step::OutOfMemory;
            return damaged(ZSTD_getErrorName(status));
        }
        // 0: a frame ended and every byte of it is out.
        frameDone_ = status == 0;
        if (frameDone_)
            return Step::Progress;
        return progressOrInput(inPos, inLen, outPos, outLen);
    }

private:
    ZSTD_DStream *d_;
    bool frameDone_ = false;
};

std::unique_ptr<DecompressingReader::Decoder> MakeDecoder(Compression compression)
{
    switch (compression) {
    case Compression::Gzip:
        return std::make_unique<GzipDecoder>();
    case Compression::Xz:
        return std::make_unique<XzDecoder>();
    case Compression::Bzip2:
        return std::make_unique<Bzip2Decoder>();
    case Compression::Zstd:
        return std::make_unique<ZstdDecoder>();
    case Compression::None:
        break;
    }
    return {};
}

} // namespace

DecompressingReader::DecompressingReader(int fd, Compression compression)
    : fd_(fd), decoder_(MakeDecoder(compression)), input_(new char[InputBlock])
{
}

// Defined here, where Decoder is a complete type, as unique_ptr needs in order to delete it.
DecompressingReader::~DecompressingReader() = default;

// Overwrites the block from its start, so it may be called only when inputBegin_ has reached
// inputEnd_. On false, errno still holds the reason for read() to report.
bool DecompressingReader::refill()
{
    ssize_t got = 0;
    do
        got = ::read(fd_, input_.get(), InputBlock);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    inputBegin_ = 0;
    inputEnd_ = size_t(got);
    inputEnded_ = got == 0;
    // Counts bytes when they are read, so it can run ahead of what has been decoded by up to
    // InputBlock.
    compressedPosition_ += got;
    return true;
}

qint64 DecompressingReader::fail(const QString &cause, bool damaged)
{
    error_ = cause;
    damaged_ = damaged;
    ended_ = true;
    return -1;
}

qint64 DecompressingReader::read(char *into, qint64 max)
{
    if (!error_.isEmpty())
        return -1;
    if (!decoder_)
        return fail(QStringLiteral("not a compressed file"), true);
    size_t got = 0;
    while (got < size_t(max) && !ended_) {
        // Once inputEnded_ is set nothing more is read, but decode() still runs on empty input, so
        // that it can put out what it holds and tell a proper end from a truncated one.
        if (inputBegin_ == inputEnd_ && !inputEnded_ && !refill()) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            // Bytes already decoded are returned first, and the stored error makes the next call
            // give -1. damaged_ stays false, as the fault lies in reading the file.
            return got > 0 ? (error_ = reason, qint64(got)) : fail(reason, false);
        }
        using Step = Decoder::Step;
        const Step step = decoder_->decode(input_.get(), inputBegin_, inputEnd_, into, got, size_t(max), inputEnded_);
        QString problem;
        if (step == Step::End)
            ended_ = true;
        else if (step == Step::Damaged)
            problem = decoder_->message;
        else if (step == Step::OutOfMemory)
            outOfMemory_ = true, problem = QStringLiteral("there is not enough memory to decompress it");
        else if (step == Step::NeedInput && inputEnded_ && inputBegin_ == inputEnd_)
            problem = QStringLiteral("the compressed data ends early (the file is truncated)");
        if (!problem.isEmpty()) {
            damaged_ = !outOfMemory_;
            ended_ = true;
            // The bytes before the damage go out first; the next read fails.
            if (got > 0) {
                error_ = problem;
                return qint64(got);
            }
            return fail(problem, damaged_);
        }
    }
    return qint64(got);
}
