#include "topcounter.h"

#include <algorithm>

void TopCounter::add(std::string_view value, bool isDeny, std::optional<LogSeconds> when)
{
    auto it = tallies_.find(value);
    if (it == tallies_.end())
        it = tallies_.emplace(std::string(value), Tally()).first;
    Tally &tally = it->second;
    ++tally.count;
    tally.denied += isDeny;
    ++total_;
    if (when) {
        tally.first = tally.dated ? std::min(tally.first, *when) : *when;
        tally.last = tally.dated ? std::max(tally.last, *when) : *when;
        tally.dated = true;
    }
}

std::vector<TopEntry> TopCounter::top(size_t limit) const
{
    using Item = const std::pair<const std::string, Tally> *;
    std::vector<Item> items;
    items.reserve(tallies_.size());
    for (const auto &item : tallies_)
        items.push_back(&item);
    const auto before = [](Item a, Item b) {
        return a->second.count != b->second.count ? a->second.count > b->second.count : a->first < b->first;
    };
    const size_t kept = limit == 0 ? items.size() : std::min(limit, items.size());
    std::partial_sort(items.begin(), items.begin() + qsizetype(kept), items.end(), before);

    std::vector<TopEntry> entries;
    entries.reserve(kept);
    for (size_t i = 0; i < kept; ++i) {
        const Tally &tally = items[i]->second;
        TopEntry entry{items[i]->first, tally.count, tally.denied, std::nullopt, std::nullopt};
        if (tally.dated) {
            entry.firstSeen = tally.first;
            entry.lastSeen = tally.last;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}
