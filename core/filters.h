#pragma once

#include "logdate.h"
#include "logtable.h"

#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The tests a filter can run on one cell of every row.
enum class FilterOperation {
    Contains,     // the viewer's contains-test: a substring, ignoring case
    NotContains,
    Equals,       // the whole cell, ignoring case and the spaces around it
    NotEquals,
    Matches,      // a regular expression found in the cell, ignoring case
    AddressRange, // From and To: an address within a CIDR range, IPv4 or IPv6
    PortRange,    // the two port columns: a number within "low-high"
    DateRange,    // Date: a time within "from - to", both ends included
};
inline constexpr int FilterOperationCount = 8;

// The words of an operation, as menus and the filter bar show them.
QString FilterOperationName(FilterOperation operation);

// What the user asked for. A column of 0 or below reads cell 0.
struct FilterSpec {
    int column = 0;
    FilterOperation operation = FilterOperation::Contains;
    QString value;
    friend bool operator==(const FilterSpec &, const FilterSpec &) = default;
};

// The value of a date-range filter from its first and last second.
QString DateRangeValue(LogSeconds first, LogSeconds last);

// One filter, ready to test rows. Copies share the prepared test.
class RowFilter {
public:
    class Test;

    // The filter for `spec`, or a sentence for the user saying what is wrong
    // with it (a regular expression that does not compile, a range that does
    // not read, an operation that does not apply to the column).
    static std::variant<RowFilter, QString> Make(const FilterSpec &spec);

    const FilterSpec &spec() const { return spec_; }
    // The cell that the filter reads (0 for cell 0).
    int column() const { return column_; }
    // "From in 192.0.2.0/24", "Rule contains Block".
    QString describe() const;

    bool passesCell(std::string_view cell, LineEncoding encoding) const;
    bool passes(const LogTable &table, RowId id) const;

private:
    RowFilter(const FilterSpec &spec, int column, std::shared_ptr<const Test> test);

    FilterSpec spec_;
    int column_ = 0;
    std::shared_ptr<const Test> test_;
};

// Filters combined with AND, in the order they were added.
class FilterStack {
public:
    bool isEmpty() const { return filters_.empty(); }
    qsizetype size() const { return qsizetype(filters_.size()); }
    const RowFilter &at(qsizetype index) const { return filters_[size_t(index)]; }

    void push(const RowFilter &filter) { filters_.push_back(filter); }
    void removeAt(qsizetype index) { filters_.erase(filters_.begin() + index); }
    void insert(qsizetype index, const RowFilter &filter) { filters_.insert(filters_.begin() + index, filter); }
    void clear() { filters_.clear(); }

    // Whether a row passes every filter; the one place that decides which rows
    // the list shows. Each row's line is cut once for all filters.
    bool passes(const LogTable &table, RowId id) const;

private:
    std::vector<RowFilter> filters_;
};

// Shows the rows that pass every filter of `stack`, testing every row (after
// a filter was taken out of the stack); an empty stack shows every row.
void ApplyFilterStack(LogTable &table, const FilterStack &stack);
// Hides the shown rows that fail `filter`, newly added to the stack.
void NarrowByFilter(LogTable &table, const RowFilter &filter);
// Whether each row (by RowId) passes every filter of `stack`, worked out on
// all processors without changing the table; nothing when `cancel` was set.
std::optional<std::vector<char>> PassingRows(const LogTable &table, const FilterStack &stack,
                                             const std::atomic<bool> *cancel = nullptr);
