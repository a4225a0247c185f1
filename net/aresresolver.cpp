#include "aresresolver.h"

#include <ares.h>

#include <QByteArray>

#include <arpa/nameser.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace {

ReverseAnswer AnswerOf(int status)
{
    switch (status) {
    case ARES_ETIMEOUT:      // every try of every server went unanswered
    case ARES_ECONNREFUSED:  // no server listens where resolv.conf says
        return {std::nullopt, true};
    default:                 // no name (NXDOMAIN, no PTR record) or a server's refusal
        return {};
    }
}

QByteArray AddressBytes(const HostAddress &address)
{
    return address.IsV6() ? QByteArray(reinterpret_cast<const char *>(address.v6.data()), int(address.v6.size()))
                          : QByteArray(reinterpret_cast<const char *>(&address.v4), int(sizeof address.v4));
}

int FamilyOf(const HostAddress &address)
{
    return address.IsV6() ? AF_INET6 : AF_INET;
}

// The name a PTR query asks for: "4.3.2.1.in-addr.arpa", or the nibbles of an IPv6
// address backwards under ip6.arpa.
QByteArray PtrName(const HostAddress &address)
{
    const QByteArray bytes = AddressBytes(address);
    QByteArray name;
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        const auto byte = uchar(bytes[i]);
        if (address.IsV6())
            name += QByteArray::number(byte & 0x0F, 16) + '.' + QByteArray::number(byte >> 4, 16) + '.';
        else
            name += QByteArray::number(byte) + '.';
    }
    return name + (address.IsV6() ? "ip6.arpa" : "in-addr.arpa");
}

void InitLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

} // namespace

struct AresResolver::Loop {
    struct Query {
        HostAddress address;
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

    // The name from /etc/hosts if it has one, else from a PTR query, which tells a server
    // that said "no such name" from one that said nothing.
    void StartQuery(Command &command)
    {
        auto owned = std::make_unique<Query>();
        Query &query = *owned;
        query.address = command.address;
        query.done = std::move(command.done);
        queries.emplace(command.id, std::move(owned));
        ares_options options{};
        options.timeout = int(TryTimeout.count());
        options.tries = Tries;
        options.lookups = const_cast<char *>("f"); // ares_gethostbyaddr reads the hosts file only
        if (ares_init_options(&query.channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS) !=
            ARES_SUCCESS) {
            query.channel = nullptr;
            Finish(query, ReverseAnswer{std::nullopt, true}); // no server could be asked
            return;
        }
        const QByteArray bytes = AddressBytes(query.address);
        ares_gethostbyaddr(query.channel, bytes.constData(), int(bytes.size()), FamilyOf(query.address),
                           &FromHostsFile, &query);
    }

    static void FromHostsFile(void *arg, int status, int /*timeouts*/, hostent *host)
    {
        auto &query = *static_cast<Query *>(arg);
        if (query.cancelled)
            return;
        if (status == ARES_SUCCESS && host && host->h_name) {
            Finish(query, ReverseAnswer{QString::fromLocal8Bit(host->h_name), false});
            return;
        }
        ares_query(query.channel, PtrName(query.address).constData(), ns_c_in, ns_t_ptr, &FromDns, &query);
    }

    static void FromDns(void *arg, int status, int /*timeouts*/, unsigned char *reply, int length)
    {
        auto &query = *static_cast<Query *>(arg);
        if (query.cancelled)
            return;
        if (status != ARES_SUCCESS) {
            Finish(query, AnswerOf(status));
            return;
        }
        const QByteArray bytes = AddressBytes(query.address);
        hostent *host = nullptr;
        ReverseAnswer answer;
        if (ares_parse_ptr_reply(reply, length, bytes.constData(), int(bytes.size()), FamilyOf(query.address),
                                 &host) == ARES_SUCCESS &&
            host->h_name)
            answer.name = QString::fromLocal8Bit(host->h_name);
        if (host)
            ares_free_hostent(host);
        Finish(query, answer);
    }

    static void Finish(Query &query, const ReverseAnswer &answer)
    {
        query.ended = true;
        if (!query.cancelled)
            query.done(answer);
    }

    // Destroying the channel closes its socket and ends its query (its callback runs and
    // sees it cancelled).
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
