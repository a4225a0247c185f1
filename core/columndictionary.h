#pragma once

#include "logtable.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The distinct cells of one column and, for every row, which of them it holds.
// Most columns of a firewall log repeat a few values, so a whole-table sort,
// filter or search tests each distinct cell once and then makes one pass over
// the small ids.
class ColumnDictionary {
public:
    // A distinct cell: its bytes in the rows' encoding.
    struct Value {
        std::string bytes;
        LineEncoding encoding;
    };

    // Reads the cell of every row of `table` on all processors; nothing when
    // `cancel` was set meanwhile. The column as the table's cells count it.
    static std::shared_ptr<ColumnDictionary> Build(const LogTable &table, int column,
                                                   const std::atomic<bool> *cancel = nullptr);

    int column() const { return column_; }
    // The rows it covers: the first rowCount() rows of the table.
    size_t rowCount() const { return ids_.empty() ? narrowIds_.size() : ids_.size(); }
    quint32 idOf(RowId id) const { return ids_.empty() ? narrowIds_[id] : ids_[id]; }
    const std::vector<Value> &values() const { return values_; }

    // Takes the rows the table has gained since (a followed log), and lets go
    // of rows it lost (a withdrawn last line).
    void update(const LogTable &table);

    struct Index;

private:
    // Keeps the ids in 2 bytes a row when they fit (most columns), else in 4.
    void narrow();
    void widen();

    int column_ = 0;
    std::vector<quint32> ids_;
    std::vector<quint16> narrowIds_; // instead of ids_ while every id fits
    std::vector<Value> values_;
    std::shared_ptr<Index> index_; // from a cell to its id, for update()
};

// Per distinct value, whether `test(bytes, encoding)` holds (as 0 or 1).
template <class Test> std::vector<char> TestValues(const ColumnDictionary &dictionary, Test test)
{
    std::vector<char> passes(dictionary.values().size());
    for (size_t i = 0; i < passes.size(); ++i)
        passes[i] = test(std::string_view(dictionary.values()[i].bytes), dictionary.values()[i].encoding) ? 1 : 0;
    return passes;
}
