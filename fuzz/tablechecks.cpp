// The whole-table sorts, filters and searches, which work on each column's
// distinct cells, against the simple way: one comparison or test a row at a time.
#include "fuzzchecks.h"

#include "checkexpect.h"
#include "filters.h"
#include "logdate.h"
#include "logloader.h"
#include "logtable.h"
#include "rowops.h"
#include "sortorder.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <fstream>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// Ids in the table's current sort order. The count is totalRowCount, so rows hidden by a filter
// are included, unlike in ShownRows.
std::vector<RowId> PresentOrder(const LogTable &table)
{
    std::vector<RowId> order;
    for (qsizetype i = 0; i < table.totalRowCount(); ++i)
        order.push_back(table.orderedIdAt(i));
    return order;
}

std::vector<RowId> ShownRows(const LogTable &table)
{
    std::vector<RowId> shown;
    for (qsizetype p = 0; p < table.rowCount(); ++p)
        shown.push_back(table.idAt(p));
    return shown;
}

// The simple sort: a stable sort of the present order by the one-pair
// comparison; rows whose date does not read go by their place in the file.
std::vector<RowId> SimpleSort(const LogTable &table, int column, SortKey key, bool ascending)
{
    const RowLess less = [&]() -> RowLess {
        switch (key) {
        case SortKey::Number:
            return NumberSortLess(table, column, ascending);
        case SortKey::Date:
            return DateSortLess(table, column, ascending);
        case SortKey::Address:
            return AddressSortLess(table, column, ascending);
        case SortKey::Text:
            break;
        }
        // Text is handled after the switch. TextSortLess takes its direction the other way round
        // from the three above, hence the negation.
        return TextSortLess(table, column, !ascending);
    }();
    const auto undated = [&](RowId id) { return !ParseLogDate(table.cellBytes(id, column)); };
    std::vector<RowId> order = PresentOrder(table);
    std::stable_sort(order.begin(), order.end(), [&](RowId a, RowId b) {
        // When neither row is less, the answer is false and stable_sort keeps their present order,
        // in both directions.
        if (less(a, b))
            return true;
        // Two undated rows that tie are put in id order whatever the direction: 9 before 4 in the
        // present order comes out as 4, 9. Testing less(b, a) first keeps the comparison from
        // being true both ways round.
        return key == SortKey::Date && !less(b, a) && a < b && undated(a) && undated(b);
    });
    return order;
}

std::string CheckSorts(LogTable &table)
{
    // Starts from an order that is not the file's, so that ties show which order they keep.
    SortRowsByNumber(table, ColPortTo, false);
    for (int column = 0; column < ColumnCount; ++column) {
        std::vector<SortKey> keys = {SortKey::Text, SortKey::Number};
        if (column == ColDate)
            keys.push_back(SortKey::Date);
        if (SortsByAddress(column))
            keys.push_back(SortKey::Address);
        for (SortKey key : keys) {
            for (bool ascending : {true, false}) {
                // SimpleSort below reads the present order again, so ties agree only as long as
                // SortedOrder returns its result without reordering the table.
                const std::optional<std::vector<RowId>> order = SortedOrder(table, column, key, ascending);
                EXPECT(order, "a sort without a cancel stopped");
                EXPECT(*order == SimpleSort(table, column, key, ascending),
                       "a sort differs from the stable sort by its comparison");
            }
        }
    }
    return {};
}

// Filters made of the input: pieces of the cells of a few rows.
std::vector<FilterSpec> FiltersFrom(const LogTable &table, unsigned char seed)
{
    std::vector<FilterSpec> specs;
    for (qsizetype i = 0; i < std::min<qsizetype>(table.totalRowCount(), 3); ++i) {
        // An empty table never enters the loop, so the remainder is not taken by zero. With 10
        // rows and seed 5 the ids are 5, 2 and 9.
        const RowId id = RowId((i * 7 + seed) % table.totalRowCount());
        const int column = (seed + i * 5) % ColumnCount;
        const QString cell = table.cell(id, column);
        // Seed 5 takes two characters from position 2, so "ALLOW" gives "LO". A cell shorter than
        // the start gives an empty piece.
        const QString piece = cell.mid(seed % 3, 1 + seed % 4);
        specs.push_back({column, FilterOperation::Contains, piece});
        specs.push_back({column, FilterOperation::NotContains, piece});
        specs.push_back({column, FilterOperation::Equals, cell});
        specs.push_back({column, FilterOperation::NotEquals, piece});
        // Escaping makes characters such as dots match literally; the second alternative also lets
        // empty cells through.
        specs.push_back({column, FilterOperation::Matches, QRegularExpression::escape(piece) + QStringLiteral("|^$")});
        specs.push_back({ColFrom, FilterOperation::AddressRange, table.cell(id, ColFrom) + QStringLiteral("/20")});
        // The largest seed, 255, gives 25500, so the lower end stays below 65535.
        specs.push_back({ColPortTo, FilterOperation::PortRange, QStringLiteral("%1-65535").arg(seed * 100)});
        specs.push_back({ColDate, FilterOperation::DateRange, table.cell(id, ColDate) + QStringLiteral(" - ")
                                                                  + table.cell(id, ColDate)});
    }
    return specs;
}

// The shown rows that the simple way gives: every row in the present order
// that passes every filter, tested one at a time.
std::vector<RowId> SimpleShown(const LogTable &table, const FilterStack &stack)
{
    std::vector<RowId> shown;
    for (RowId id : PresentOrder(table)) {
        if (stack.passes(table, id))
            shown.push_back(id);
    }
    return shown;
}

std::string CheckFilters(LogTable &table, unsigned char seed)
{
    // The stack starts empty, so the table must come in unfiltered; rows already hidden would
    // count as a difference.
    FilterStack stack;
    for (const FilterSpec &spec : FiltersFrom(table, seed)) {
        const auto made = RowFilter::Make(spec);
        if (!std::holds_alternative<RowFilter>(made))
            continue; // not a valid filter for this column
        const RowFilter &filter = std::get<RowFilter>(made);
        stack.push(filter);
        NarrowByFilter(table, filter);
        EXPECT(ShownRows(table) == SimpleShown(table, stack), "a filter added shows other rows than its test");
        // Dropping the oldest filter when no row is left gives later filters rows to work on
        // again. Otherwise the third filter triggers it, so two remain and each later one is
        // checked on top of them.
        if (table.rowCount() == 0 || stack.size() > 2) {
            stack.removeAt(0);
            // Taking a filter away can bring rows back, so the shown rows are worked out again
            // from the filters that remain.
            ApplyFilterStack(table, stack);
            EXPECT(ShownRows(table) == SimpleShown(table, stack), "a filter removed shows other rows than the tests");
        }
    }
    return {};
}

std::string CheckSearch(const LogTable &table, unsigned char seed)
{
    // Without a shown row there is no cell to take the text from, and the last start position
    // would be -1.
    if (table.rowCount() == 0)
        return {};
    const int column = seed % ColumnCount;
    // The text comes from the middle shown row, so the scans have something to find.
    const QString text = table.cell(table.idAt(table.rowCount() / 2), column).left(1 + seed % 3);
    const RowVisible contains = ContainsTest(table, column, text);
    // With 11 rows the starts are 0, 3 and 10. Both directions test the start row itself and do
    // not wrap around, so no hit leaves the result empty.
    for (qsizetype from : {qsizetype(0), table.rowCount() / 3, table.rowCount() - 1}) {
        std::optional<qsizetype> forward, backward;
        for (qsizetype p = from; p < table.rowCount() && !forward; ++p)
            forward = contains(table.idAt(p)) ? std::optional(p) : std::nullopt;
        for (qsizetype p = from; p >= 0 && !backward; --p)
            backward = contains(table.idAt(p)) ? std::optional(p) : std::nullopt;
        EXPECT(FindRow(table, column, text, from) == forward, "a search finds another row than a scan");
        EXPECT(FindRowBackward(table, column, text, from) == backward, "a backward search finds another row");
    }
    return {};
}

} // namespace

std::string CheckSortsAndFilters(const uint8_t *data, size_t size)
{
    // The seed needs one byte, and size - 1 would wrap around at zero. A single byte gives an
    // empty log.
    if (size == 0)
        return {};
    const unsigned char seed = data[0];
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    const std::string path = "/tmp/fwlog-fuzz-" + std::to_string(getpid()) + "-table.log";
    // The temporary stream is closed at the end of this statement, so the data is in the file
    // before it is loaded.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data + 1), std::streamsize(size - 1));
    LogTable table;
    LoadLogInto(table, QString::fromStdString(path)); // the rows before a line that does not fit stay
    unlink(path.c_str());
    // The filters go last because they hide rows; the search before them still sees all loaded
    // rows, in the order the sort check left.
    if (std::string problem = CheckSorts(table); !problem.empty())
        return problem;
    if (std::string problem = CheckSearch(table, seed); !problem.empty())
        return problem;
    return CheckFilters(table, seed);
}
