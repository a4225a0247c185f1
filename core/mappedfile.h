#pragma once

#include <QString>
#include <memory>
#include <string_view>

// The bytes a file held when it was mapped, read-only and private: they stay
// the page cache's, the process adds none of its own.
//
// Another process may shrink the file while it is mapped; touching a page past
// the new end would then end the program with SIGBUS. A handler catches that
// fault on any live mapping, puts zero-filled pages in place of the lost ones
// and marks the mapping damaged, so that its owner can fail cleanly. Owners
// also compare the size (shrank()) before passes over the whole text.
class MappedFile {
public:
    // Maps the first `length` bytes of the open file `fd` (length > 0).
    // Nothing, with the system's reason in `error`, when it cannot be mapped.
    static std::shared_ptr<MappedFile> map(int fd, qint64 length, QString *error = nullptr);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    std::string_view bytes() const { return {data_, size_t(length_)}; }
    qint64 size() const { return length_; }

    // True once a page of the mapping was found gone and replaced by zeros:
    // the bytes can no longer be trusted.
    bool damaged() const;
    // True when the file is now shorter than the mapping (or gone): checked
    // before a pass that reads every line. Marks the mapping damaged.
    bool shrank() const;

    // Hands the pages wholly within bytes [from, to) back to the page cache:
    // they stop counting as the process's, and a byte read later maps its page
    // again (from the page cache while it holds the file, else from the disk).
    void dropResidentPages(qint64 from, qint64 to) const;

private:
    MappedFile(const char *data, qint64 length, int fd, int slot);

    const char *data_;
    qint64 length_;
    int fd_;   // a duplicate, for the size checks
    int slot_; // in the table of live mappings the fault handler reads
};
