#include "stringindex.h"

#include <algorithm>

quint64 StringIndex::hashOf(std::string_view text)
{
    // FNV-1a, then a final mix so that the low bits used for slots depend on every byte.
    quint64 hash = 1469598103934665603ull;
    for (char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    hash ^= hash >> 29;
    hash *= 0xbf58476d1ce4e5b9ull;
    return hash ^ (hash >> 32);
}

quint32 StringIndex::intern(std::string_view text)
{
    if ((texts_.size() + 1) * 4 >= slots_.size() * 3)
        grow();
    const quint64 hash = hashOf(text);
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint32 entry = slots_[slot];
        if (entry == 0) {
            texts_.emplace_back(text);
            hashes_.push_back(hash);
            slots_[slot] = quint32(texts_.size());
            return quint32(texts_.size() - 1);
        }
        if (hashes_[entry - 1] == hash && texts_[entry - 1] == text)
            return entry - 1;
    }
}

void StringIndex::grow()
{
    std::vector<quint32> slots(std::max<size_t>(slots_.size() * 2, 64), 0);
    const size_t mask = slots.size() - 1;
    for (size_t index = 0; index < texts_.size(); ++index) {
        size_t slot = hashes_[index] & mask;
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
        slots[slot] = quint32(index + 1);
    }
    slots_ = std::move(slots);
}
