/*
 * Gives each distinct text a number and finds it again by hash. intern() probes the slots one by
 * one from the low bits of the hash until it meets the text or an empty slot, where it enters the
 * new text. A number is the text's index in texts_, so grow() can place all texts anew without
 * changing any.
 */
#include "stringindex.h"

#include <algorithm>
#include <cstring>

quint64 StringIndex::hashOf(std::string_view text)
{
    // Eight bytes at a time, each step multiplied and folded; a final mix so
    // that the low bits used for slots depend on every byte.
    constexpr quint64 Multiplier = 0xbf58476d1ce4e5b9ull;
    // The length is part of the hash because the tail is padded with zeros: otherwise "a" and "a"
    // plus a zero byte would hash alike.
    quint64 hash = 0x9e3779b97f4a7c15ull ^ text.size();
    const char *bytes = text.data();
    size_t left = text.size();
    for (; left >= 8; bytes += 8, left -= 8) {
        quint64 word;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * Multiplier;
        hash ^= hash >> 31;
    }
    quint64 tail = 0;
    std::memcpy(&tail, bytes, left);
    hash = (hash ^ tail) * 0x94d049bb133111ebull;
    hash ^= hash >> 29;
    hash *= Multiplier;
    return hash ^ (hash >> 32);
}

quint32 StringIndex::intern(std::string_view text)
{
    // Some slots must stay empty, or the probe for a new text would never end: 64 slots hold at
    // most 47 texts.
    if ((texts_.size() + 1) * 4 >= slots_.size() * 3)
        grow();
    const quint64 hash = hashOf(text);
    const quint64 tag = hash & 0xffffffff00000000ull;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint64 entry = slots_[slot];
        if (entry == 0) {
            texts_.emplace_back(text);
            slots_[slot] = tag | quint64(texts_.size());
            return quint32(texts_.size() - 1);
        }
        if ((entry & 0xffffffff00000000ull) == tag && texts_[quint32(entry) - 1] == text)
            return quint32(entry) - 1;
    }
}

void StringIndex::grow()
{
    std::vector<quint64> grown(std::max<size_t>(slots_.size() * 2, 64), 0);
    const size_t mask = grown.size() - 1;
    for (size_t index = 0; index < texts_.size(); ++index) {
        const quint64 hash = hashOf(texts_[index]);
        size_t slot = hash & mask;
        while (grown[slot] != 0)
            slot = (slot + 1) & mask;
        grown[slot] = (hash & 0xffffffff00000000ull) | quint64(index + 1);
    }
    slots_ = std::move(grown);
}
