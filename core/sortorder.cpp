#include "sortorder.h"

#include "columndictionary.h"
#include "logdate.h"
#include "parallelfor.h"
#include "rowops.h"

#include <QString>
#include <algorithm>
#include <array>
#include <arpa/inet.h>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

bool Cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Ranks the distinct values by key(value): equal keys share a rank, ranks
// count from 0 in rising order of the keys. Returns the number of ranks.
template <class KeyOf>
size_t RankValues(const ColumnDictionary &dictionary, KeyOf keyOf, std::vector<quint32> &ranks)
{
    const auto &values = dictionary.values();
    using Key = decltype(keyOf(values.front()));
    std::vector<Key> keys;
    keys.reserve(values.size());
    for (const ColumnDictionary::Value &value : values)
        keys.push_back(keyOf(value));
    std::vector<quint32> byKey(values.size());
    std::iota(byKey.begin(), byKey.end(), quint32(0));
    std::sort(byKey.begin(), byKey.end(), [&](quint32 a, quint32 b) { return keys[a] < keys[b]; });
    ranks.assign(values.size(), 0);
    size_t rank = 0;
    for (size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && keys[byKey[i - 1]] < keys[byKey[i]])
            ++rank;
        ranks[byKey[i]] = quint32(rank);
    }
    return values.empty() ? 0 : rank + 1;
}

// The case-folded text of a cell, compared byte by byte.
std::string FoldedText(const ColumnDictionary::Value &value)
{
    if (value.encoding != LineEncoding::Ascii)
        return DecodeText(value.bytes, value.encoding).toCaseFolded().toStdString();
    std::string folded = value.bytes;
    for (char &c : folded)
        c = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
    return folded;
}

constexpr LogSeconds NoDate = std::numeric_limits<LogSeconds>::min();

// Places every row by the rank of its value, in the present order within a
// rank (a stable counting sort); ranks reversed when descending.
std::optional<std::vector<RowId>> PlaceByRank(const LogTable &table, const ColumnDictionary &dictionary,
                                              const std::vector<quint32> &ranks, size_t rankCount, bool descending,
                                              const std::atomic<bool> *cancel)
{
    const auto rankOf = [&](RowId id) {
        const quint32 rank = ranks[dictionary.idOf(id)];
        return descending ? quint32(rankCount - 1 - rank) : rank;
    };
    const size_t rows = size_t(table.totalRowCount());
    std::vector<size_t> starts(rankCount + 1, 0);
    for (size_t id = 0; id < rows; ++id)
        ++starts[rankOf(RowId(id)) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    if (Cancelled(cancel))
        return std::nullopt;
    std::vector<RowId> order(rows);
    for (size_t i = 0; i < rows; ++i) {
        const RowId id = table.orderedIdAt(qsizetype(i));
        order[starts[rankOf(id)]++] = id;
    }
    return order;
}

// Orders `order` by keyOf(RowId) (unsigned, below 2^32), keeping the order of
// equal keys: a radix sort, 11 bits of the key at a time.
template <class KeyOf>
bool RadixSort(std::vector<RowId> &order, KeyOf keyOf, const std::atomic<bool> *cancel)
{
    if (order.empty())
        return true;
    quint32 low = UINT32_MAX, high = 0;
    for (RowId id : order) {
        low = std::min(low, keyOf(id));
        high = std::max(high, keyOf(id));
    }
    constexpr int DigitBits = 11;
    std::vector<RowId> placed(order.size());
    for (int shift = 0; shift < 32 && ((high - low) >> shift) != 0; shift += DigitBits) {
        if (Cancelled(cancel))
            return false;
        std::array<size_t, (1 << DigitBits) + 1> starts{};
        const auto digit = [&](RowId id) { return ((keyOf(id) - low) >> shift) & ((1 << DigitBits) - 1); };
        for (RowId id : order)
            ++starts[digit(id) + 1];
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        for (RowId id : order)
            placed[starts[digit(id)]++] = id;
        order.swap(placed);
    }
    return true;
}

std::vector<RowId> PresentOrder(const LogTable &table)
{
    std::vector<RowId> order(size_t(table.totalRowCount()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = table.orderedIdAt(qsizetype(i));
    return order;
}

// Dates as 32-bit keys that order like the times: 0 for a date that does not
// read, else the seconds from the first readable date moved up by 2^31.
// False when a date lies further from the first than 68 years.
bool ReadDateKeys(const LogTable &table, int column, std::vector<quint32> &keys, const std::atomic<bool> *cancel)
{
    const size_t rows = size_t(table.totalRowCount());
    std::optional<LogSeconds> first;
    for (size_t id = 0; id < rows && !first; ++id)
        first = ParseLogDate(table.cellBytes(RowId(id), column));
    keys.assign(rows, 0);
    if (!first)
        return true;
    std::atomic<bool> outOfRange = false;
    constexpr LogSeconds Middle = LogSeconds(1) << 31;
    ParallelSlices(rows, WorkerCount(), [&](int, size_t begin, size_t end) {
        for (size_t id = begin; id < end; ++id) {
            if (id % (1 << 16) == 0 && (Cancelled(cancel) || outOfRange))
                return;
            if (const std::optional<LogSeconds> seconds = ParseLogDate(table.cellBytes(RowId(id), column))) {
                const LogSeconds key = *seconds - *first + Middle;
                if (key < 1 || key > LogSeconds(UINT32_MAX))
                    outOfRange = true;
                keys[id] = quint32(key);
            }
        }
    });
    return !outOfRange;
}

// The date sort: rows whose date does not read are the earliest of all, among
// themselves in file order; rows of the same second keep their order.
std::optional<std::vector<RowId>> SortedByDate(const LogTable &table, int column, bool ascending,
                                               const std::atomic<bool> *cancel)
{
    std::vector<RowId> order = PresentOrder(table);
    std::vector<quint32> keys;
    const auto undated = [&](RowId id) { return keys[id] == 0; };
    if (ReadDateKeys(table, column, keys, cancel)) {
        const auto keyOf = [&](RowId id) { return ascending ? keys[id] : UINT32_MAX - keys[id]; };
        if (!RadixSort(order, keyOf, cancel))
            return std::nullopt;
        const auto first = std::find_if(order.begin(), order.end(), undated);
        std::sort(first, std::find_if_not(first, order.end(), undated));
        return order;
    }
    if (Cancelled(cancel))
        return std::nullopt;
    // Dates too far apart for 32 bits: the plain stable sort.
    const auto secondsOf = [&](RowId id) { return ParseLogDate(table.cellBytes(id, column)).value_or(NoDate); };
    std::vector<LogSeconds> seconds(keys.size());
    for (size_t id = 0; id < seconds.size(); ++id)
        seconds[id] = secondsOf(RowId(id));
    std::stable_sort(order.begin(), order.end(), [&](RowId a, RowId b) {
        if (seconds[a] != seconds[b])
            return ascending ? seconds[a] < seconds[b] : seconds[b] < seconds[a];
        return seconds[a] == NoDate && a < b;
    });
    return order;
}

} // namespace

AddressSortKey ReadAddressSortKey(std::string_view cell, LineEncoding encoding)
{
    std::string text = encoding == LineEncoding::Ascii ? std::string(cell)
                                                       : DecodeText(cell, encoding).toStdString();
    AddressSortKey key;
    if (text.empty() || text.size() >= 64 || text.find('\0') != std::string::npos)
        return key;
    if (inet_pton(AF_INET, text.c_str(), key.bytes.data()) == 1)
        key.family = 1;
    else if (inet_pton(AF_INET6, text.c_str(), key.bytes.data()) == 1)
        key.family = 2;
    else
        key.bytes = {};
    return key;
}

bool SortsByAddress(int column)
{
    return column == ColFrom || column == ColTo;
}

std::optional<std::vector<RowId>> SortedOrder(const LogTable &table, int column, SortKey key, bool ascending,
                                              const std::atomic<bool> *cancel)
{
    if (key == SortKey::Date)
        return SortedByDate(table, column, ascending, cancel); // nearly every cell differs
    const std::shared_ptr<const ColumnDictionary> dictionary = table.dictionary(column, cancel);
    if (!dictionary)
        return std::nullopt;
    std::vector<quint32> ranks;
    size_t rankCount = 0;
    if (key == SortKey::Number) {
        rankCount = RankValues(*dictionary, [](const auto &value) {
            return ReadCellNumber(value.bytes, value.encoding);
        }, ranks);
    } else if (key == SortKey::Address) {
        rankCount = RankValues(*dictionary, [](const auto &value) {
            return ReadAddressSortKey(value.bytes, value.encoding);
        }, ranks);
    } else {
        rankCount = RankValues(*dictionary, FoldedText, ranks);
    }
    if (Cancelled(cancel))
        return std::nullopt;
    return PlaceByRank(table, *dictionary, ranks, rankCount, !ascending, cancel);
}
