#pragma once

#include "logtable.h"

#include <QString>
#include <optional>

// Operations of the log list on a whole LogTable, widget-free. A column of 0 or
// below means cell 0 (the row's own text).

// The first position at or after `from` whose cell contains `text` (the
// contains-test: case-insensitive substring). `text` is used as given.
std::optional<qsizetype> FindRow(const LogTable &table, int column, const QString &text, qsizetype from);

// The last position at or before `from` whose cell contains `text`.
std::optional<qsizetype> FindRowBackward(const LogTable &table, int column, const QString &text, qsizetype from);

// Keeps the rows whose cell contains `text`, in their order; removes the rest.
// The number of a port cell: at most its first 31 characters, blanks around it
// ignored, empty as 0. A text that is not a whole number within the 32-bit
// signed range also counts as 0, so the comparison never fails.
qint32 ReadCellNumber(QStringView cell);
// The same for a cell's bytes in its encoding.
qint32 ReadCellNumber(std::string_view bytes, LineEncoding encoding);

// The sort that a click on a header of the log list asks for.
struct SortRequest {
    enum class Kind { Numeric, Text };
    Kind kind = Kind::Text;
    int column = 0;      // 0-based, in the order in which the columns were created
    bool ascending = true;
};

// What a sort compares.
enum class SortKey { Number, Text, Date, Address };
// Numeric sorts compare numbers, the Date column times, From and To addresses
// (by value), the other columns texts.
SortKey SortKeyOf(const SortRequest &sort);

// Runs a sort of the log list by the key SortKeyOf gives.
void SortRows(LogTable &table, const SortRequest &sort);
// Its comparison, one pair of rows at a time.
RowLess SortLess(const LogTable &table, const SortRequest &sort);

// The sorts order every row, shown or hidden, so that rows the filters show
// again come back in their sorted place.

// Stable sort by the cells' numbers, smallest first when ascending.
void SortRowsByNumber(LogTable &table, int column, bool ascending);

// Chronological sort by the Date cells ("dd/Mon/yyyy hh:mm:ss"), stable: rows
// of the same second keep their order. Rows whose date does not read are the
// earliest of all, among themselves in file order; so they come first when
// ascending and last when descending.
void SortRowsByDate(LogTable &table, int column, bool ascending);

// Stable alphabetical sort by the cells' texts, ignoring case (case-folded
// texts in code-point order). Rows that compare equal keep their order in both
// directions.
void SortRowsByText(LogTable &table, int column, bool descending);

// Stable sort by the cells' addresses: cells that are no address first, then
// IPv4 addresses by number, then IPv6 addresses by value (ReadAddressSortKey).
// Rows that compare equal keep their order in both directions.
void SortRowsByAddress(LogTable &table, int column, bool ascending);

// The comparisons of the sorts above, one pair of rows at a time: for rows
// that arrive after the sort (a followed log) and must find their place in it.
RowLess NumberSortLess(const LogTable &table, int column, bool ascending);
RowLess DateSortLess(const LogTable &table, int column, bool ascending);
RowLess TextSortLess(const LogTable &table, int column, bool descending);
RowLess AddressSortLess(const LogTable &table, int column, bool ascending);

// The viewer's contains-test on one column, one row at a time.
RowVisible ContainsTest(const LogTable &table, int column, const QString &text);
