#include "mappedfile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The live mappings, read by the fault handler without locks: a slot is
// claimed by setting its end, then its begin; released begin first.
struct Slot {
    std::atomic<quintptr> begin{0};
    std::atomic<quintptr> end{0}; // page-rounded
    std::atomic<bool> damaged{false};
};
constexpr size_t SlotCount = 64;
std::array<Slot, SlotCount> liveMappings;
std::mutex slotMutex; // claiming and releasing, never in the handler
quintptr pageSize = 0;
struct sigaction previousAction;

void forwardToPrevious(int signal, siginfo_t *info, void *context)
{
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // The default action: returning makes the same access fault again, now fatal.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

// A fault inside a mapping: the file lost the page. Zero-filled pages from the
// faulting one to the mapping's end let the read go on; the owner sees the
// damage and fails.
void onBusError(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    const auto address = quintptr(info->si_addr);
    for (Slot &slot : liveMappings) {
        const quintptr begin = slot.begin.load(std::memory_order_acquire);
        const quintptr end = slot.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        const quintptr page = address & ~(pageSize - 1);
        void *replaced = mmap(reinterpret_cast<void *>(page), end - page, PROT_READ,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (replaced != MAP_FAILED) {
            slot.damaged.store(true, std::memory_order_release);
            errno = savedErrno;
            return;
        }
    }
    errno = savedErrno;
    forwardToPrevious(signal, info, context);
}

void installHandlerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pageSize = quintptr(sysconf(_SC_PAGESIZE));
        struct sigaction action{};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previousAction);
    });
}

int claimSlot(quintptr begin, quintptr end)
{
    const std::lock_guard lock(slotMutex);
    for (size_t i = 0; i < SlotCount; ++i) {
        if (liveMappings[i].begin.load() == 0) {
            liveMappings[i].damaged.store(false);
            liveMappings[i].end.store(end, std::memory_order_release);
            liveMappings[i].begin.store(begin, std::memory_order_release);
            return int(i);
        }
    }
    return -1;
}

void releaseSlot(int slot)
{
    const std::lock_guard lock(slotMutex);
    liveMappings[size_t(slot)].begin.store(0, std::memory_order_release);
    liveMappings[size_t(slot)].end.store(0, std::memory_order_release);
}

} // namespace

std::shared_ptr<MappedFile> MappedFile::map(int fd, qint64 length, QString *error)
{
    const auto fail = [&](const char *reason) {
        if (error)
            *error = QString::fromLocal8Bit(reason);
        return std::shared_ptr<MappedFile>();
    };
    if (length <= 0)
        return fail("nothing to map");
    installHandlerOnce();
    void *data = mmap(nullptr, size_t(length), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
        return fail(std::strerror(errno));
    const int ownFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const auto begin = quintptr(data);
    const int slot = ownFd < 0 ? -1 : claimSlot(begin, (begin + quintptr(length) + pageSize - 1) & ~(pageSize - 1));
    if (slot < 0) {
        // Without a slot a shrinking file could not be survived: no mapping then.
        munmap(data, size_t(length));
        if (ownFd >= 0)
            close(ownFd);
        return fail("too many mapped files");
    }
    return std::shared_ptr<MappedFile>(new MappedFile(static_cast<const char *>(data), length, ownFd, slot));
}

MappedFile::MappedFile(const char *data, qint64 length, int fd, int slot)
    : data_(data), length_(length), fd_(fd), slot_(slot)
{
}

MappedFile::~MappedFile()
{
    releaseSlot(slot_);
    munmap(const_cast<char *>(data_), size_t(length_));
    close(fd_);
}

bool MappedFile::damaged() const
{
    return liveMappings[size_t(slot_)].damaged.load(std::memory_order_acquire);
}

bool MappedFile::shrank() const
{
    struct stat status{};
    if (fstat(fd_, &status) != 0 || status.st_size < length_) {
        liveMappings[size_t(slot_)].damaged.store(true, std::memory_order_release);
        return true;
    }
    return damaged();
}

void MappedFile::dropResidentPages(qint64 from, qint64 to) const
{
    const qint64 page = sysconf(_SC_PAGESIZE);
    const qint64 begin = (std::max<qint64>(from, 0) + page - 1) / page * page;
    const qint64 end = std::min(to, length_) / page * page;
    // The pages are the file's and never written, so none of their bytes is lost.
    if (end > begin)
        madvise(const_cast<char *>(data_) + begin, size_t(end - begin), MADV_DONTNEED);
}
