/*
 * Writes and flushes the collected bytes; after a failure later bytes are discarded unwritten, so
 * writeError_ keeps the first error.
 */
#include "outputbuffer.h"

#include <cerrno>

bool OutputBuffer::flush()
{
    if (!buffer_.empty() && !failed_) {
        errno = 0;
        const bool written = std::fwrite(buffer_.data(), 1, buffer_.size(), stream_) == buffer_.size();
        failed_ = !written || std::fflush(stream_) != 0;
        if (failed_)
            writeError_ = errno;
    }
    buffer_.clear();
    return !failed_;
}
