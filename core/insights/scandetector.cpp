/*
 * Finds sources whose denied lines reach many distinct ports within a time window. add() numbers
 * sources and ports and collects hits in chunks, seal() groups those into a run ordered by source,
 * and merge() takes over another detector's runs after translating its numbers. findings() then
 * joins each source's hits from all runs and slides the window over them. Runs stay in line order
 * throughout, so detectors must be merged in the order of their log parts.
 */
#include "scandetector.h"

#include <algorithm>

namespace {

// The number of a port written as 0 to 65535 without leading zeros.
std::optional<quint32> PlainPortNumber(std::string_view port)
{
    // Five digits at most keep the sum below 100000, so it cannot overflow. "080" is refused and
    // stays a text of its own, distinct from "80".
    if (port.empty() || port.size() > 5 || (port[0] == '0' && port.size() > 1))
        return std::nullopt;
    quint32 number = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + quint32(c - '0');
    }
    return number <= 65535 ? std::optional<quint32>(number) : std::nullopt;
}

} // namespace

// A protocol's place is its index by first appearance and does not change later. Nothing is
// returned for a new protocol once MaxNumberedProtocols are known.
std::optional<quint32> ScanDetector::protocolPlace(std::string_view protocol)
{
    size_t index = 0;
    while (index < protocols_.size() && protocols_[index] != protocol)
        ++index;
    if (index == protocols_.size() && index < MaxNumberedProtocols)
        protocols_.emplace_back(protocol);
    return index < protocols_.size() ? std::optional<quint32>(quint32(index)) : std::nullopt;
}

quint32 ScanDetector::otherPortId(const std::string &key)
{
    auto other = otherPorts_.find(key);
    // The number comes from the map's size before the insertion, so ids run from OtherPorts
    // upwards without gaps; merge() and portSlot() index by them.
    if (other == otherPorts_.end())
        other = otherPorts_.emplace(key, OtherPorts + quint32(otherPorts_.size())).first;
    return other->second;
}

// A plain port gets place * 65536 + number: port 53 of the protocol at place 1 is 65589. Other
// port texts, and ports of a protocol without a place, are numbered by their text.
quint32 ScanDetector::portId(std::string_view protocol, std::string_view port)
{
    if (const std::optional<quint32> number = PlainPortNumber(port)) {
        if (const std::optional<quint32> place = protocolPlace(protocol))
            return *place * 65536 + *number;
    }
    otherKey_.assign(protocol);
    // merge() splits the key again at the first line feed.
    otherKey_.push_back('\n');
    otherKey_.append(port);
    return otherPortId(otherKey_);
}

// Closes the gap between the two kinds of id: with two protocols, OtherPorts + 3 gets slot 131075.
// Slots move when a protocol is added, so they hold only while the detector is unchanged.
size_t ScanDetector::portSlot(quint32 id) const
{
    return id >= OtherPorts ? protocols_.size() * 65536 + (id - OtherPorts) : id;
}

void ScanDetector::add(std::string_view source, std::string_view protocol, std::string_view port, bool isDeny,
                       std::optional<LogSeconds> when)
{
    if (!isDeny)
        return;
    const quint32 index = sourceNames_.intern(source);
    // A new name gets the next index, which keeps sources_ parallel to sourceNames_.
    if (index == sources_.size())
        sources_.emplace_back();
    Source &entry = sources_[index];
    ++entry.deniedLines;
    // A line without a readable date still counts as denied, but cannot take part in a window.
    if (!when)
        return;
    // Lines need not be in time order, hence the minimum and maximum.
    entry.first = entry.first ? std::min(*entry.first, *when) : *when;
    entry.last = entry.last ? std::max(*entry.last, *when) : *when;
    if (!port.empty()) {
        ++entry.hits;
        // A new chunk is started when one is full, so hits already stored are never copied to grow
        // a vector.
        if (unsealed_.empty() || unsealed_.back().size() == UnsealedChunk)
            unsealed_.emplace_back().reserve(UnsealedChunk);
        unsealed_.back().push_back(SourceHit{*when, portId(protocol, port), index});
    }
}

ScanDetector::Run ScanDetector::groupBySource(const Unsealed &hits, size_t sourceCount)
{
    // A counting sort, which keeps each source's hits in line order.
    Run run;
    // Counts go one place to the right, so that the sums become start positions. Hits of sources
    // 1, 0, 1 give 0, 1, 2 and then 0, 1, 3: source 0 has hit 0, source 1 has hits 1 and 2.
    run.starts.assign(sourceCount + 1, 0);
    for (const std::vector<SourceHit> &chunk : hits) {
        for (const SourceHit &hit : chunk)
            ++run.starts[hit.source + 1];
    }
    for (size_t source = 0; source < sourceCount; ++source)
        run.starts[source + 1] += run.starts[source];
    // A copy to advance while writing, as starts must keep the bounds of each source.
    std::vector<quint32> next(run.starts.begin(), run.starts.end() - 1);
    run.hits.reset(new Hit[run.starts.back()]); // not zeroed: every one is written below
    for (const std::vector<SourceHit> &chunk : hits) {
        for (const SourceHit &hit : chunk)
            run.hits[next[hit.source]++] = Hit{hit.when, hit.port};
    }
    return run;
}

void ScanDetector::seal()
{
    if (unsealed_.empty())
        return;
    // The run's `sources` stays empty, which means that it uses this detector's own source
    // numbers. Sources added later do not disturb them.
    runs_.push_back(groupBySource(unsealed_, sources_.size()));
    unsealed_ = {};
}

void ScanDetector::merge(ScanDetector &&later)
{
    later.seal();
    if (sources_.empty()) {
        *this = std::move(later);
        return;
    }
    // Hits still in chunks here are earlier than all of the other's, so they must become a run
    // before its runs are appended.
    seal();
    std::vector<quint32> sourceIds(later.sources_.size());
    for (size_t index = 0; index < later.sources_.size(); ++index) {
        sourceIds[index] = sourceNames_.intern(later.sourceNames_.text(quint32(index)));
        if (sourceIds[index] == sources_.size())
            sources_.emplace_back();
        Source &into = sources_[sourceIds[index]];
        const Source &from = later.sources_[index];
        into.hits += from.hits;
        into.deniedLines += from.deniedLines;
        // first and last are set together, so one test covers both.
        if (from.first) {
            into.first = into.first ? std::min(*into.first, *from.first) : *from.first;
            into.last = into.last ? std::max(*into.last, *from.last) : *from.last;
        }
    }
    // The other detector's port numbers in this one's numbering.
    std::vector<std::optional<quint32>> places(later.protocols_.size());
    // This may add protocols here; a place stays empty when the table is full.
    for (size_t index = 0; index < later.protocols_.size(); ++index)
        places[index] = protocolPlace(later.protocols_[index]);
    std::vector<quint32> otherIds(later.otherPorts_.size());
    for (const auto &[key, id] : later.otherPorts_) {
        // A plain port number of a protocol that found no place there may find one here.
        const size_t feed = key.find('\n');
        otherIds[id - OtherPorts] = portId(std::string_view(key).substr(0, feed), std::string_view(key).substr(feed + 1));
    }
    const auto portIdHere = [&](quint32 id) {
        if (id >= OtherPorts)
            return otherIds[id - OtherPorts];
        // If a protocol is at place 0 there and 1 here, its port 53 changes from 53 to 65589.
        if (const std::optional<quint32> place = places[id / 65536])
            return *place * 65536 + id % 65536;
        return portId(later.protocols_[id / 65536], std::to_string(id % 65536)); // no room for its protocol
    };
    // The other's runs are renumbered where they are: copying their hits
    // would cost more than counting them did.
    for (Run &run : later.runs_) {
        for (Hit *hit = run.hits.get(); hit != run.hits.get() + run.starts.back(); ++hit)
            hit->port = portIdHere(hit->port);
        // A run without a source list takes the new numbers directly; one that came from an
        // earlier merge has its list translated once more.
        if (run.sources.empty())
            run.sources = sourceIds;
        else
            for (quint32 &source : run.sources)
                source = sourceIds[source];
        runs_.push_back(std::move(run));
    }
}

// The most distinct ports among the hits of any span of windowSeconds, by a
// window sliding over the hits in time order. portUse counts each port's hits
// within the window; it is all zeros before and after.
int ScanDetector::widestSpan(std::vector<Hit> &hits, qint64 windowSeconds, std::vector<int> &portUse) const
{
    const auto earlier = [](const Hit &a, const Hit &b) { return a.when < b.when; };
    if (!std::is_sorted(hits.begin(), hits.end(), earlier))
        std::stable_sort(hits.begin(), hits.end(), earlier);
    int distinct = 0;
    int widest = 0;
    auto first = hits.begin();
    for (auto hit = hits.begin(); hit != hits.end(); ++hit) {
        // The port is new to the window if its count was zero before this hit.
        distinct += portUse[portSlot(hit->port)]++ == 0;
        // Hits exactly windowSeconds apart still share a window. With a window that is not
        // negative, `first` stops at `hit` at the latest.
        while (hit->when - first->when > windowSeconds)
            distinct -= --portUse[portSlot((first++)->port)] == 0;
        widest = std::max(widest, distinct);
    }
    // Takes back only the hits left in the window, which is cheaper than clearing 65536 counts per
    // protocol for each source.
    for (; first != hits.end(); ++first)
        --portUse[portSlot(first->port)];
    return widest;
}

std::vector<ScanFinding> ScanDetector::findings(const ScanRule &rule) const
{
    // This method is const, so hits not yet sealed are grouped into a local run. It goes last in
    // the list because they are the latest lines.
    const Run unsealed = groupBySource(unsealed_, sources_.size());
    std::vector<const Run *> runs;
    for (const Run &run : runs_)
        runs.push_back(&run);
    runs.push_back(&unsealed);
    // Where each source's hits lie in each run.
    std::vector<std::vector<quint32>> runSource(runs.size());
    constexpr quint32 Absent = ~quint32(0);
    for (size_t r = 0; r < runs.size(); ++r) {
        const Run &run = *runs[r];
        runSource[r].assign(sources_.size(), Absent);
        // Turns each run's numbering around, from the detector's source to the run's own; Absent
        // marks a source the run does not know.
        for (size_t own = 0; own + 1 < run.starts.size(); ++own)
            runSource[r][run.sources.empty() ? own : run.sources[own]] = quint32(own);
    }

    // At least 1, so a source without dated hits is passed over even if minPorts is 0 or less;
    // first and last are therefore set where they are read below. Fewer hits than minPorts can
    // never give enough distinct ports.
    const size_t least = size_t(std::max(rule.minPorts, 1));
    std::vector<ScanFinding> found;
    std::vector<int> portUse(protocols_.size() * 65536 + otherPorts_.size(), 0);
    std::vector<Hit> hits; // of one source, in line order
    // Widened before multiplying, so that a large number of minutes does not overflow int.
    const qint64 windowSeconds = qint64(rule.windowMinutes) * 60;
    for (size_t index = 0; index < sources_.size(); ++index) {
        const Source &source = sources_[index];
        if (size_t(source.hits) < least)
            continue;
        hits.clear();
        for (size_t r = 0; r < runs.size(); ++r) {
            if (const quint32 own = runSource[r][index]; own != Absent)
                hits.insert(hits.end(), runs[r]->hits.get() + runs[r]->starts[own],
                            runs[r]->hits.get() + runs[r]->starts[own + 1]);
        }
        const int widest = widestSpan(hits, windowSeconds, portUse);
        if (widest >= rule.minPorts)
            found.push_back(ScanFinding{sourceNames_.text(quint32(index)), widest, source.deniedLines,
                                        *source.first, *source.last});
    }
    // Most ports first; equal counts are ordered by source, so the result does not depend on the
    // order of the lines.
    std::sort(found.begin(), found.end(), [](const ScanFinding &a, const ScanFinding &b) {
        return a.distinctPorts != b.distinctPorts ? a.distinctPorts > b.distinctPorts : a.source < b.source;
    });
    return found;
}
