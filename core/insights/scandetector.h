#pragma once

#include "logdate.h"
#include "stringindex.h"

#include <QtGlobal>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// When a source counts as scanning: its denied lines reach at least minPorts
// distinct destination ports within some span of windowMinutes minutes (the
// span includes both its ends).
struct ScanRule {
    int minPorts = 10;
    int windowMinutes = 60;
};

// A source that scanned: the most distinct ports it reached within one span,
// all its denied lines, and the first and last time among them.
struct ScanFinding {
    std::string source;
    int distinctPorts = 0;
    qint64 deniedLines = 0;
    LogSeconds first = 0;
    LogSeconds last = 0;

    friend bool operator==(const ScanFinding &, const ScanFinding &) = default;
};

// Collects the denied lines of every source, one line at a time; the rule is
// applied afterwards, so changed thresholds need no second read of the lines.
class ScanDetector {
public:
    // `source`, `protocol` and `port` trimmed; a line without a destination
    // port or without a readable date still counts among the source's denied
    // lines, but not towards its ports. Permitted lines are not counted.
    void add(std::string_view source, std::string_view protocol, std::string_view port, bool isDeny,
             std::optional<LogSeconds> when);
    // Groups the hits collected so far by source, which findings() and
    // merge() would do otherwise: a detector filled on a thread of its own
    // does it there, before it is merged.
    void seal();
    // Adds the lines another detector collected, as if they followed the
    // lines collected here.
    void merge(ScanDetector &&later);

    // The sources that the rule flags, the most distinct ports first, then by
    // source in code-point order.
    std::vector<ScanFinding> findings(const ScanRule &rule) const;

private:
    // Twelve bytes, not sixteen: a million of them are kept and copied.
#pragma pack(push, 4)
    struct Hit {
        LogSeconds when;
        quint32 port; // see portId()
    };
#pragma pack(pop)
    struct SourceHit {
        LogSeconds when;
        quint32 port;
        quint32 source; // index into sources_
    };
    // The hits of consecutive lines, grouped by source, each source's in line
    // order: those of source s (in the run's own numbering) are
    // hits[starts[s], starts[s + 1]).
    struct Run {
        std::unique_ptr<Hit[]> hits; // starts.back() of them
        std::vector<quint32> starts;
        std::vector<quint32> sources; // the run's source numbers as sources_ numbers; empty: the same
    };
    struct Source {
        qint64 hits = 0;
        qint64 deniedLines = 0;
        std::optional<LogSeconds> first, last;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    // A number per distinct protocol and port: the protocol's place among
    // those seen times 65536 plus the port for a port written as a plain
    // number, so that most lines need no lookup of the port's text; other
    // ports get numbers from OtherPorts up, by their key: protocol, a line
    // feed (which no cell holds), port. Few protocols are numbered, so that
    // the table of port counts (65536 counters a protocol) stays small
    // whatever protocol cells a log holds.
    static constexpr quint32 OtherPorts = 0x80000000u;
    static constexpr size_t MaxNumberedProtocols = 64;
    quint32 portId(std::string_view protocol, std::string_view port);
    // The protocol's place, given one while there is room.
    std::optional<quint32> protocolPlace(std::string_view protocol);
    quint32 otherPortId(const std::string &key);
    // The place of a port number in a table of all those seen.
    size_t portSlot(quint32 id) const;
    // Collected hits are kept in chunks of this many: a growing vector would
    // copy them over and over, and chunks this small are reused once freed.
    static constexpr size_t UnsealedChunk = 4096;
    using Unsealed = std::vector<std::vector<SourceHit>>;
    static Run groupBySource(const Unsealed &hits, size_t sourceCount);
    // The most distinct ports within one span among hits of one source.
    int widestSpan(std::vector<Hit> &hits, qint64 windowSeconds, std::vector<int> &portUse) const;

    StringIndex sourceNames_;
    std::vector<Source> sources_; // per source number
    // The hits of all sources in the order of the lines: the runs, then the
    // hits collected since the last seal.
    std::vector<Run> runs_;
    Unsealed unsealed_;
    std::vector<std::string> protocols_;
    std::unordered_map<std::string, quint32, Hash, std::equal_to<>> otherPorts_;
    std::string otherKey_; // scratch
};
