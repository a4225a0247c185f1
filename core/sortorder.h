#pragma once

#include "logtable.h"
#include "rowops.h"

#include <array>
#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

// What the address sort compares: cells that do not read as an address come
// first, then IPv4 addresses by number, then IPv6 addresses by value.
struct AddressSortKey {
    quint8 family = 0; // 0: no address, 1: IPv4, 2: IPv6
    std::array<quint8, 16> bytes{};
    friend auto operator<=>(const AddressSortKey &, const AddressSortKey &) = default;
};
AddressSortKey ReadAddressSortKey(std::string_view cell, LineEncoding encoding);

// Whether a text sort of `column` orders addresses by value (From and To).
bool SortsByAddress(int column);

// The order of every row, shown or hidden, that a sort of `column` by `key`
// gives (SortRowsByText and the others say how each key orders), worked out
// without changing the table (so it may run on another thread while the table
// is only read); nothing when `cancel` was set meanwhile. Rows with equal keys
// keep their present order. The column's distinct cells are ranked once, then
// the rows are placed by a counting pass over their ranks.
std::optional<std::vector<RowId>> SortedOrder(const LogTable &table, int column, SortKey key, bool ascending,
                                              const std::atomic<bool> *cancel = nullptr);
