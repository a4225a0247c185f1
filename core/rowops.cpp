/*
 * Searches, filters and sorts the rows of a LogTable by the cells of one column, read as bytes
 * with their encoding so that plain ASCII needs no decoding. A whole sort takes a finished order
 * from SortedOrder and sets it on the table, while the RowLess functions compare two cells at a
 * time. Both ways must derive the same keys, or a row placed later by comparison lands in the
 * wrong spot. The returned comparisons and tests hold a reference to the table, which must outlive
 * them.
 */
#include "rowops.h"

#include "columndictionary.h"
#include "logdate.h"
#include "sortorder.h"
#include "textmatch.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <string>

namespace {

// A cell's bytes and how they decode.
struct CellBytes {
    // A view that owns nothing: it must not be kept longer than the bytes it points to.
    std::string_view bytes;
    LineEncoding encoding;
};

CellBytes cellBytes(const LogTable &table, RowId id, int column)
{
    return {table.cellBytes(id, column), table.encoding(id)};
}

// Passes in the present order read lines all over the text: each asks for the
// place of a row some steps ahead, and for its line a few steps later.
constexpr qsizetype PlaceAhead = 24;
constexpr qsizetype LineAhead = 12;

template <class IdAt> void prefetchAhead(const LogTable &table, qsizetype i, qsizetype end, IdAt idAt)
{
    if (i + PlaceAhead < end)
        table.prefetch(idAt(i + PlaceAhead), 0);
    // By now the row's place was asked for 12 steps earlier: at i = 100 this is row 112, whose
    // place was requested at i = 88.
    if (i + LineAhead < end)
        table.prefetch(idAt(i + LineAhead), 1);
}

// The ASCII branch must give what ReadCellNumber gives for decoded text, since one column can mix
// encodings.
qint32 readNumber(CellBytes cell)
{
    if (cell.encoding != LineEncoding::Ascii)
        return ReadCellNumber(DecodeText(cell.bytes, cell.encoding));
    // Cut before trimming, so leading blanks use up the limit: 31 blanks followed by "80" read as
    // 0.
    std::string_view text = cell.bytes.substr(0, 31);
    constexpr std::string_view blanks = " \t\n\v\f\r"; // what QString::trimmed() removes in ASCII
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(blanks)));
    // In "80 \t" the last non-blank is at 1, so 4 - 2 = 2 characters go. In a blank text npos + 1
    // wraps to 0 and nothing is left to remove.
    text.remove_suffix(text.size() - std::min(text.size(), text.find_last_not_of(blanks) + 1));
    // from_chars takes no plus sign, but toInt() does. "+5" loses its sign here; "+-5" keeps it
    // and so fails to 0.
    if (text.starts_with('+') && text.size() > 1 && text[1] != '-')
        text.remove_prefix(1);
    qint32 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "80a" gives 0, and so does 2147483648, which overflows.
    return (error == std::errc() && end == text.data() + text.size()) ? value : 0;
}

// The case-folded form of a cell: what the text sort compares, byte by byte.
void foldInto(CellBytes cell, std::string &out)
{
    out.clear();
    if (cell.encoding == LineEncoding::Ascii) {
        for (char c : cell.bytes)
            out.push_back((c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c);
        return;
    }
    // UTF-8 bytes order like code points, so these compare correctly with the ASCII form above.
    out = DecodeText(cell.bytes, cell.encoding).toCaseFolded().toStdString();
}

// The smallest value, so undated rows come first when ascending and last when descending.
constexpr LogSeconds NoDate = std::numeric_limits<LogSeconds>::min();

} // namespace

namespace {

// A search reads this many rows one by one before it tests the column's kept
// distinct cells instead: a nearby match need not wait for them.
constexpr qsizetype NearbyRows = 4096;

// The positions from `from` on in `step`s (1 or -1) whose cell matches `text`:
// the first of them, or nothing.
std::optional<qsizetype> FindRowStepping(const LogTable &table, int column, const QString &text, qsizetype from,
                                         qsizetype step)
{
    const TextMatcher matcher(text);
    const auto inRange = [&](qsizetype p) { return p >= 0 && p < table.rowCount(); };
    qsizetype p = from;
    // The loops below go on from where p stops: a forward search from 10 tests 10 to 4105 here and
    // resumes at 4106.
    for (qsizetype read = 0; inRange(p) && read < NearbyRows; p += step, ++read) {
        const CellBytes cell = cellBytes(table, table.idAt(p), column);
        if (matcher.matches(cell.bytes, cell.encoding))
            return p;
    }
    // The rest by the column's dictionary when one is kept, else cell by cell.
    const std::shared_ptr<const ColumnDictionary> dictionary = table.keptDictionary(column);
    if (!dictionary) {
        for (; inRange(p); p += step) {
            // Prefetching looks at higher positions only, which a backward search has already
            // passed.
            if (step > 0)
                prefetchAhead(table, p, table.rowCount(), [&](qsizetype k) { return table.idAt(k); });
            const CellBytes cell = cellBytes(table, table.idAt(p), column);
            if (matcher.matches(cell.bytes, cell.encoding))
                return p;
        }
        return std::nullopt;
    }
    const std::vector<char> matches = TestValues(*dictionary, [&](std::string_view bytes, LineEncoding encoding) {
        return matcher.matches(bytes, encoding);
    });
    // A row now costs just a lookup of its value's result, with no text read.
    for (; inRange(p); p += step) {
        if (matches[dictionary->idOf(table.idAt(p))])
            return p;
    }
    return std::nullopt;
}

} // namespace

std::optional<qsizetype> FindRow(const LogTable &table, int column, const QString &text, qsizetype from)
{
    // A negative start means the first row; one past the end finds nothing.
    return FindRowStepping(table, column, text, std::max<qsizetype>(from, 0), 1);
}

std::optional<qsizetype> FindRowBackward(const LogTable &table, int column, const QString &text, qsizetype from)
{
    // A start past the end means the last row. In an empty table it becomes -1, which is out of
    // range.
    return FindRowStepping(table, column, text, std::min(from, table.rowCount() - 1), -1);
}

qint32 ReadCellNumber(QStringView cell)
{
    // toInt() would stop at a NUL and read "80\0" as 80; the ASCII scan
    // reads it as not a number, and so must every encoding.
    const QStringView text = cell.left(31);
    if (text.contains(QChar(0)))
        return 0;
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

qint32 ReadCellNumber(std::string_view bytes, LineEncoding encoding)
{
    return readNumber({bytes, encoding});
}

namespace {

void SortRowsBy(LogTable &table, int column, SortKey key, bool ascending)
{
    // Built in full before the table changes, because equal rows are placed by the present order.
    const std::vector<RowId> order = *SortedOrder(table, column, key, ascending);
    table.setOrder([&](qsizetype i) { return order[size_t(i)]; });
}

} // namespace

void SortRowsByNumber(LogTable &table, int column, bool ascending)
{
    SortRowsBy(table, column, SortKey::Number, ascending);
}

void SortRowsByText(LogTable &table, int column, bool descending)
{
    // The flag is turned round: this function takes descending, SortRowsBy takes ascending.
    SortRowsBy(table, column, SortKey::Text, !descending);
}

void SortRowsByDate(LogTable &table, int column, bool ascending)
{
    SortRowsBy(table, column, SortKey::Date, ascending);
}

void SortRowsByAddress(LogTable &table, int column, bool ascending)
{
    SortRowsBy(table, column, SortKey::Address, ascending);
}

RowLess NumberSortLess(const LogTable &table, int column, bool ascending)
{
    return [&table, column, ascending](RowId a, RowId b) {
        const qint32 x = readNumber(cellBytes(table, a, column));
        const qint32 y = readNumber(cellBytes(table, b, column));
        // The operands are swapped rather than the result negated, so equal cells give false in
        // both directions, as a strict ordering needs.
        return ascending ? x < y : y < x;
    };
}

RowLess DateSortLess(const LogTable &table, int column, bool ascending)
{
    return [&table, column, ascending](RowId a, RowId b) {
        // Two undated rows tie here, while the whole sort puts them in order of their row ids.
        const LogSeconds x = ParseLogDate(table.cellBytes(a, column)).value_or(NoDate);
        const LogSeconds y = ParseLogDate(table.cellBytes(b, column)).value_or(NoDate);
        return ascending ? x < y : y < x;
    };
}

RowLess TextSortLess(const LogTable &table, int column, bool descending)
{
    return [&table, column, descending](RowId a, RowId b) {
        // Kept per thread so that repeated comparisons reuse their storage; two are needed because
        // both texts must exist at once.
        thread_local std::string x, y;
        foldInto(cellBytes(table, a, column), x);
        foldInto(cellBytes(table, b, column), y);
        return descending ? y < x : x < y;
    };
}

RowLess AddressSortLess(const LogTable &table, int column, bool ascending)
{
    return [&table, column, ascending](RowId a, RowId b) {
        // Cells that are no address all get the same empty key and tie.
        const AddressSortKey x = ReadAddressSortKey(table.cellBytes(a, column), table.encoding(a));
        const AddressSortKey y = ReadAddressSortKey(table.cellBytes(b, column), table.encoding(b));
        return ascending ? x < y : y < x;
    };
}

RowVisible ContainsTest(const LogTable &table, int column, const QString &text)
{
    // Copies of the returned test share this one matcher instead of building it again.
    auto matcher = std::make_shared<const TextMatcher>(text);
    return [&table, column, matcher](RowId id) {
        const CellBytes cell = cellBytes(table, id, column);
        return matcher->matches(cell.bytes, cell.encoding);
    };
}

SortKey SortKeyOf(const SortRequest &sort)
{
    // The kind is checked before the column, so a numeric request on the Date column compares
    // numbers.
    if (sort.kind == SortRequest::Kind::Numeric)
        return SortKey::Number;
    if (sort.column == ColDate)
        return SortKey::Date;
    return SortsByAddress(sort.column) ? SortKey::Address : SortKey::Text;
}

void SortRows(LogTable &table, const SortRequest &sort)
{
    SortRowsBy(table, sort.column, SortKeyOf(sort), sort.ascending);
}

RowLess SortLess(const LogTable &table, const SortRequest &sort)
{
    switch (SortKeyOf(sort)) {
    case SortKey::Number:
        return NumberSortLess(table, sort.column, sort.ascending);
    case SortKey::Date:
        return DateSortLess(table, sort.column, sort.ascending);
    case SortKey::Address:
        return AddressSortLess(table, sort.column, sort.ascending);
    case SortKey::Text:
        break;
    }
    // An ascending request passes false here, as TextSortLess expects descending.
    return TextSortLess(table, sort.column, !sort.ascending);
}
