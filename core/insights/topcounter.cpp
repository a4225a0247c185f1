/*
 * Tallies lines per distinct value and lists the most frequent values. values_ numbers the texts
 * and tallies_ holds the counts under the same numbers, a pairing that tallyOf() maintains for
 * both add() and merge(). top() sorts numbers rather than texts and builds entries only for the
 * values it returns.
 */
#include "topcounter.h"

#include <algorithm>

TopCounter::Tally &TopCounter::tallyOf(std::string_view value)
{
    const quint32 index = values_.intern(value);
    // Numbers are given out without gaps, so a new value's number equals the count of tallies so
    // far, and one more tally restores the pairing.
    if (index == tallies_.size())
        tallies_.emplace_back();
    return tallies_[index];
}

void TopCounter::add(std::string_view value, LineType type, std::optional<LogSeconds> when)
{
    Tally &tally = tallyOf(value);
    ++tally.count;
    tally.denied += type == LineType::Deny;
    tally.permitted += type == LineType::Permit;
    ++total_;
    if (when) {
        // first and last mean nothing until dated is set, so the first dated line sets them
        // outright instead of comparing.
        tally.first = tally.dated ? std::min(tally.first, *when) : *when;
        tally.last = tally.dated ? std::max(tally.last, *when) : *when;
        tally.dated = true;
    }
}

void TopCounter::merge(const TopCounter &other)
{
    for (size_t index = 0; index < other.tallies_.size(); ++index) {
        const Tally &from = other.tallies_[index];
        // The two counters number their values independently, so tallies are matched by text, not
        // by index.
        Tally &tally = tallyOf(other.values_.text(quint32(index)));
        tally.count += from.count;
        tally.denied += from.denied;
        tally.permitted += from.permitted;
        if (from.dated) {
            tally.first = tally.dated ? std::min(tally.first, from.first) : from.first;
            tally.last = tally.dated ? std::max(tally.last, from.last) : from.last;
            tally.dated = true;
        }
    }
    total_ += other.total_;
}

std::vector<TopEntry> TopCounter::top(size_t limit) const
{
    std::vector<quint32> items(tallies_.size());
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = quint32(i);
    const auto before = [this](quint32 a, quint32 b) {
        // Equal counts are ordered by text, so the result does not depend on the order in which
        // values were first seen or merged: a limit of 2 over b 5, a 5, c 9 gives c, a.
        return tallies_[a].count != tallies_[b].count ? tallies_[a].count > tallies_[b].count
                                                      : values_.text(a) < values_.text(b);
    };
    // A limit of 0 means all values.
    const size_t kept = limit == 0 ? items.size() : std::min(limit, items.size());
    std::partial_sort(items.begin(), items.begin() + qsizetype(kept), items.end(), before);

    std::vector<TopEntry> entries;
    entries.reserve(kept);
    for (size_t i = 0; i < kept; ++i) {
        const Tally &tally = tallies_[items[i]];
        TopEntry entry{values_.text(items[i]), tally.count, tally.denied, tally.permitted, std::nullopt, std::nullopt};
        if (tally.dated) {
            entry.firstSeen = tally.first;
            entry.lastSeen = tally.last;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}
