#include "aresresolver.h"

#include <ares.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace {

ReverseAnswer AnswerOf(int status, const char *node)
{
    switch (status) {
    case ARES_SUCCESS:
        return {QString::fromLocal8Bit(node), false};
    case ARES_ETIMEOUT:      // every try of every server went unanswered
    case ARES_ECONNREFUSED:  // no server listens where resolv.conf says
        return {std::nullopt, true};
    default:                 // no name (NXDOMAIN, no PTR record) or a server's refusal
        return {};
    }
}

void InitLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

} // namespace

struct AresResolver::Loop {
    struct Query {
        ares_channel channel = nullptr;
        Done done;
        bool ended = false;
        bool cancelled = false;
    };
    struct Command {
        enum class Kind { Start, Cancel, Stop } kind;
        quint64 id = 0;
        HostAddress address;
        Done done;
    };

    // Shared with the threads that call Start and Cancel.
    std::mutex mutex;
    std::deque<Command> commands;
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<int> running{0};

    // The loop thread's own.
    std::map<quint64, std::unique_ptr<Query>> queries;

    ~Loop() { ::close(wakeFd); }

    void Post(Command command)
    {
        {
            const std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    }

    void Run()
    {
        while (TakeCommands()) {
            Wait();
            ProcessTimeouts();
            Reap();
        }
        for (auto &entry : queries)
            Drop(*entry.second);
        queries.clear();
    }

    // Carries out the commands posted so far; false once the resolver is being destroyed.
    bool TakeCommands()
    {
        std::deque<Command> taken;
        {
            const std::lock_guard lock(mutex);
            taken.swap(commands);
        }
        for (Command &command : taken) {
            switch (command.kind) {
            case Command::Kind::Stop:
                return false;
            case Command::Kind::Start:
                StartQuery(command);
                break;
            case Command::Kind::Cancel:
                if (const auto it = queries.find(command.id); it != queries.end())
                    Drop(*it->second);
                break;
            }
        }
        Reap();
        return true;
    }

    void StartQuery(Command &command)
    {
        auto query = std::make_unique<Query>();
        query->done = std::move(command.done);
        ares_options options{};
        options.timeout = int(TryTimeout.count());
        options.tries = Tries;
        if (ares_init_options(&query->channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS) {
            query->channel = nullptr;
            query->ended = true;
            query->done(ReverseAnswer{std::nullopt, true}); // no server could be asked
        } else {
            sockaddr_storage host{};
            const socklen_t length = command.address.ToSockaddr(host);
            // NAMEREQD: without it an address that has no name "resolves" to itself. The
            // callback may run before ares_getnameinfo returns (a name from /etc/hosts).
            ares_getnameinfo(query->channel, reinterpret_cast<const sockaddr *>(&host), length,
                             ARES_NI_LOOKUPHOST | ARES_NI_NAMEREQD, &Answered, query.get());
        }
        queries.emplace(command.id, std::move(query));
    }

    static void Answered(void *arg, int status, int /*timeouts*/, char *node, char * /*service*/)
    {
        auto *query = static_cast<Query *>(arg);
        query->ended = true;
        if (!query->cancelled)
            query->done(AnswerOf(status, node));
    }

    // Destroying the channel closes its socket and ends its query (the callback runs,
    // with nothing to report).
    static void Drop(Query &query)
    {
        query.cancelled = true;
        if (query.channel)
            ares_destroy(std::exchange(query.channel, nullptr));
        query.ended = true;
    }

    // Forgets the queries that have ended. A channel is never destroyed inside its own
    // callback, so that happens here.
    void Reap()
    {
        for (auto it = queries.begin(); it != queries.end();) {
            if (!it->second->ended) {
                ++it;
                continue;
            }
            Drop(*it->second);
            it = queries.erase(it);
            --running;
        }
    }

    // Waits for the first of: a socket ready, the next query's time-out, a new command.
    void Wait()
    {
        std::vector<pollfd> fds{{wakeFd, POLLIN, 0}};
        std::vector<ares_channel> owners{nullptr};
        timeval longest{3600, 0};
        timeval soonest = longest;
        for (const auto &entry : queries) {
            ares_channel channel = entry.second->channel;
            ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
            const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
            for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
                const short events = short((ARES_GETSOCK_READABLE(bits, i) ? POLLIN : 0) |
                                           (ARES_GETSOCK_WRITABLE(bits, i) ? POLLOUT : 0));
                if (events) {
                    fds.push_back({sockets[i], events, 0});
                    owners.push_back(channel);
                }
            }
            timeval next{};
            soonest = *ares_timeout(channel, &soonest, &next);
        }
        const int timeoutMs = int(soonest.tv_sec * 1000 + (soonest.tv_usec + 999) / 1000);
        if (::poll(fds.data(), fds.size(), timeoutMs) <= 0)
            return;
        uint64_t wakes = 0;
        [[maybe_unused]] const auto read = ::read(wakeFd, &wakes, sizeof wakes);
        for (size_t i = 1; i < fds.size(); ++i) {
            const short ready = fds[i].revents;
            if (!ready)
                continue;
            const bool readable = ready & (POLLIN | POLLERR | POLLHUP);
            ares_process_fd(owners[i], readable ? fds[i].fd : ARES_SOCKET_BAD,
                            (ready & POLLOUT) ? fds[i].fd : ARES_SOCKET_BAD);
        }
    }

    // Sends again or gives up the queries whose try has run out.
    void ProcessTimeouts()
    {
        for (const auto &entry : queries) {
            if (!entry.second->ended)
                ares_process_fd(entry.second->channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
        }
    }
};

AresResolver::AresResolver() : loop_(std::make_unique<Loop>())
{
    InitLibraryOnce();
    thread_ = std::thread([loop = loop_.get()] { loop->Run(); });
}

AresResolver::~AresResolver()
{
    loop_->Post({Loop::Command::Kind::Stop, 0, {}, {}});
    thread_.join();
}

void AresResolver::Start(quint64 id, const HostAddress &address, Done done)
{
    ++loop_->running;
    loop_->Post({Loop::Command::Kind::Start, id, address, std::move(done)});
}

void AresResolver::Cancel(quint64 id)
{
    loop_->Post({Loop::Command::Kind::Cancel, id, {}, {}});
}

int AresResolver::Running() const
{
    return loop_->running;
}
