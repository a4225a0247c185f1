#include "scandetector.h"

#include <algorithm>

void ScanDetector::add(std::string_view source, std::string_view portKey, bool isDeny,
                       std::optional<LogSeconds> when)
{
    if (!isDeny)
        return;
    auto it = sources_.find(source);
    if (it == sources_.end())
        it = sources_.emplace(std::string(source), Source()).first;
    Source &entry = it->second;
    ++entry.deniedLines;
    if (!when)
        return;
    entry.first = entry.first ? std::min(*entry.first, *when) : *when;
    entry.last = entry.last ? std::max(*entry.last, *when) : *when;
    if (portKey.empty())
        return;
    auto port = portKeys_.find(portKey);
    if (port == portKeys_.end())
        port = portKeys_.emplace(std::string(portKey), quint32(portKeys_.size())).first;
    entry.hits.push_back(Hit{*when, port->second});
}

// The most distinct ports among the hits of any span of windowSeconds, by a
// window sliding over the hits in time order. portUse counts each port's hits
// within the window; it is all zeros before and after.
int ScanDetector::widestSpan(const Source &source, qint64 windowSeconds, std::vector<int> &portUse) const
{
    std::vector<Hit> hits = source.hits;
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.when < b.when; });
    int distinct = 0;
    int widest = 0;
    size_t begin = 0;
    for (const Hit &hit : hits) {
        distinct += portUse[hit.port]++ == 0;
        while (hit.when - hits[begin].when > windowSeconds)
            distinct -= --portUse[hits[begin++].port] == 0;
        widest = std::max(widest, distinct);
    }
    for (; begin < hits.size(); ++begin)
        --portUse[hits[begin].port];
    return widest;
}

std::vector<ScanFinding> ScanDetector::findings(const ScanRule &rule) const
{
    std::vector<ScanFinding> found;
    std::vector<int> portUse(portKeys_.size(), 0);
    const qint64 windowSeconds = qint64(rule.windowMinutes) * 60;
    for (const auto &[name, source] : sources_) {
        if (source.hits.size() < size_t(std::max(rule.minPorts, 1)))
            continue; // too few hits for that many ports
        const int widest = widestSpan(source, windowSeconds, portUse);
        if (widest >= rule.minPorts)
            found.push_back(ScanFinding{name, widest, source.deniedLines, *source.first, *source.last});
    }
    std::sort(found.begin(), found.end(), [](const ScanFinding &a, const ScanFinding &b) {
        return a.distinctPorts != b.distinctPorts ? a.distinctPorts > b.distinctPorts : a.source < b.source;
    });
    return found;
}
