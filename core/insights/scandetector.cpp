#include "scandetector.h"

#include <algorithm>

namespace {

// The number of a port written as 0 to 65535 without leading zeros.
std::optional<quint32> PlainPortNumber(std::string_view port)
{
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

quint32 ScanDetector::portId(std::string_view protocol, std::string_view port)
{
    if (const std::optional<quint32> number = PlainPortNumber(port)) {
        size_t index = 0;
        while (index < protocols_.size() && protocols_[index] != protocol)
            ++index;
        if (index == protocols_.size() && index < MaxNumberedProtocols)
            protocols_.emplace_back(protocol);
        if (index < protocols_.size())
            return quint32(index) * 65536 + *number;
    }
    otherKey_.assign(protocol);
    otherKey_.push_back('/');
    otherKey_.append(port);
    auto other = otherPorts_.find(otherKey_);
    if (other == otherPorts_.end())
        other = otherPorts_.emplace(otherKey_, OtherPorts + quint32(otherPorts_.size())).first;
    return other->second;
}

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
    if (index == sources_.size())
        sources_.emplace_back();
    Source &entry = sources_[index];
    ++entry.deniedLines;
    if (!when)
        return;
    entry.first = entry.first ? std::min(*entry.first, *when) : *when;
    entry.last = entry.last ? std::max(*entry.last, *when) : *when;
    if (!port.empty()) {
        ++entry.hits;
        hits_.push_back(Hit{*when, portId(protocol, port), index});
    }
}

// The most distinct ports among the hits of any span of windowSeconds, by a
// window sliding over the hits in time order. portUse counts each port's hits
// within the window; it is all zeros before and after.
int ScanDetector::widestSpan(std::vector<Hit>::iterator begin, std::vector<Hit>::iterator end,
                             qint64 windowSeconds, std::vector<int> &portUse) const
{
    const auto earlier = [](const Hit &a, const Hit &b) { return a.when < b.when; };
    if (!std::is_sorted(begin, end, earlier))
        std::stable_sort(begin, end, earlier);
    int distinct = 0;
    int widest = 0;
    auto first = begin;
    for (auto hit = begin; hit != end; ++hit) {
        distinct += portUse[portSlot(hit->port)]++ == 0;
        while (hit->when - first->when > windowSeconds)
            distinct -= --portUse[portSlot((first++)->port)] == 0;
        widest = std::max(widest, distinct);
    }
    for (; first != end; ++first)
        --portUse[portSlot(first->port)];
    return widest;
}

std::vector<ScanFinding> ScanDetector::findings(const ScanRule &rule) const
{
    // The hits of the sources that have enough of them, grouped by source
    // (a counting sort, which keeps each source's hits in line order).
    const size_t least = size_t(std::max(rule.minPorts, 1));
    std::vector<size_t> groupStart(sources_.size() + 1, 0);
    for (size_t index = 0; index < sources_.size(); ++index)
        groupStart[index + 1] = groupStart[index] + (size_t(sources_[index].hits) >= least ? sources_[index].hits : 0);
    std::vector<Hit> grouped(groupStart.back());
    std::vector<size_t> next(groupStart.begin(), groupStart.end() - 1);
    for (const Hit &hit : hits_) {
        if (size_t(sources_[hit.source].hits) >= least)
            grouped[next[hit.source]++] = hit;
    }

    std::vector<ScanFinding> found;
    std::vector<int> portUse(protocols_.size() * 65536 + otherPorts_.size(), 0);
    const qint64 windowSeconds = qint64(rule.windowMinutes) * 60;
    for (size_t index = 0; index < sources_.size(); ++index) {
        if (groupStart[index] == groupStart[index + 1])
            continue;
        const int widest = widestSpan(grouped.begin() + qsizetype(groupStart[index]),
                                      grouped.begin() + qsizetype(groupStart[index + 1]), windowSeconds, portUse);
        const Source &source = sources_[index];
        if (widest >= rule.minPorts)
            found.push_back(ScanFinding{sourceNames_.text(quint32(index)), widest, source.deniedLines,
                                        *source.first, *source.last});
    }
    std::sort(found.begin(), found.end(), [](const ScanFinding &a, const ScanFinding &b) {
        return a.distinctPorts != b.distinctPorts ? a.distinctPorts > b.distinctPorts : a.source < b.source;
    });
    return found;
}
