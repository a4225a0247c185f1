#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Collects output bytes and hands them to a stream in large blocks, so that a
// million rows cost a few hundred writes rather than one per row.
class OutputBuffer {
public:
    explicit OutputBuffer(std::FILE *stream) : stream_(stream) { buffer_.reserve(BlockSize); }
    ~OutputBuffer() { flush(); }
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    void append(std::string_view bytes)
    {
        buffer_.append(bytes);
        if (buffer_.size() >= BlockSize)
            flush();
    }
    void append(char c)
    {
        buffer_.push_back(c);
        if (buffer_.size() >= BlockSize)
            flush();
    }

    // Writes what is buffered. Returns false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }
    // The system's error number of the first failed write.
    int writeError() const { return writeError_; }

private:
    static constexpr size_t BlockSize = 256 * 1024;
    std::FILE *stream_;
    std::string buffer_;
    bool failed_ = false;
    int writeError_ = 0;
};
