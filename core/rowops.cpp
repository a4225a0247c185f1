#include "rowops.h"

#include "logdate.h"
#include "textmatch.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace {

// A cell's bytes and how they decode.
struct CellBytes {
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
    if (i + LineAhead < end)
        table.prefetch(idAt(i + LineAhead), 1);
}

// Per-row keys indexed by RowId, computed in one pass over every row.
template <class Key, class KeyOf> std::vector<Key> keysById(const LogTable &table, KeyOf keyOf)
{
    std::vector<Key> keys(size_t(table.totalRowCount()));
    for (size_t id = 0; id < keys.size(); ++id)
        keys[id] = keyOf(RowId(id));
    return keys;
}

template <class Key> void sortByKeys(LogTable &table, const std::vector<Key> &keys, bool ascending)
{
    if (ascending)
        table.stableSort([&](RowId a, RowId b) { return keys[a] < keys[b]; });
    else
        table.stableSort([&](RowId a, RowId b) { return keys[b] < keys[a]; });
}

qint32 readNumber(CellBytes cell)
{
    if (cell.encoding != LineEncoding::Ascii)
        return ReadCellNumber(DecodeText(cell.bytes, cell.encoding));
    std::string_view text = cell.bytes.substr(0, 31);
    constexpr std::string_view blanks = " \t\n\v\f\r"; // what QString::trimmed() removes in ASCII
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(blanks)));
    text.remove_suffix(text.size() - std::min(text.size(), text.find_last_not_of(blanks) + 1));
    if (text.starts_with('+') && text.size() > 1 && text[1] != '-')
        text.remove_prefix(1);
    qint32 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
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
    out = DecodeText(cell.bytes, cell.encoding).toCaseFolded().toStdString();
}

// One row of a text sort, in 8 bytes: an order key and the row's position
// before the sort, which keeps rows with equal texts in their order. The key
// starts as the first 3 bytes of the folded cell and its length (4 standing
// for any longer one), packed so that keys order like the texts; numberGroups
// then turns it into the number of the row's group of equal texts. Eight
// bytes a row keep the sort's working memory below that of the rows.
struct TextSortEntry {
    quint32 key;
    quint32 position;
};
static_assert(sizeof(TextSortEntry) == 8);

constexpr size_t PrefixBytes = 3;

quint32 prefixKey(std::string_view folded)
{
    quint32 key = quint32(std::min(folded.size(), PrefixBytes + 1));
    for (size_t i = 0; i < std::min(folded.size(), PrefixBytes); ++i)
        key |= quint32(static_cast<unsigned char>(folded[i])) << (24 - 8 * i);
    return key;
}

bool isLongKey(quint32 key)
{
    return (key & 0xFF) > PrefixBytes;
}

void sortEntries(std::vector<TextSortEntry>::iterator begin, std::vector<TextSortEntry>::iterator end)
{
    std::sort(begin, end, [](const TextSortEntry &a, const TextSortEntry &b) {
        return a.key != b.key ? a.key < b.key : a.position < b.position;
    });
}

// Numbers the groups of equal texts in rising order, in the entries' keys.
// A run of long texts that share their prefix is ordered by the whole folded
// texts; such a run holds few distinct texts as a rule (the owners of a log).
void numberGroups(const LogTable &table, int column, std::vector<TextSortEntry> &entries)
{
    // The run's distinct texts, each with the order in which it came.
    std::map<std::string, quint32> textsOfRun;
    std::vector<quint32> groupOfArrival;
    std::string folded;
    quint32 group = 0;
    for (size_t begin = 0, end = 0; begin < entries.size(); begin = end) {
        const quint32 key = entries[begin].key;
        for (end = begin + 1; end < entries.size() && entries[end].key == key;)
            ++end;
        if (!isLongKey(key)) {
            for (size_t i = begin; i < end; ++i)
                entries[i].key = group;
            ++group;
            continue;
        }
        // Until the run's texts are numbered, each key holds its text's arrival.
        textsOfRun.clear();
        for (size_t i = begin; i < end; ++i) {
            prefetchAhead(table, qsizetype(i), qsizetype(end),
                          [&](qsizetype k) { return table.orderedIdAt(entries[size_t(k)].position); });
            foldInto(cellBytes(table, table.orderedIdAt(entries[i].position), column), folded);
            entries[i].key = textsOfRun.try_emplace(folded, quint32(textsOfRun.size())).first->second;
        }
        groupOfArrival.resize(textsOfRun.size());
        for (const auto &[text, arrival] : textsOfRun)
            groupOfArrival[arrival] = group++;
        for (size_t i = begin; i < end; ++i)
            entries[i].key = groupOfArrival[entries[i].key];
        sortEntries(entries.begin() + qsizetype(begin), entries.begin() + qsizetype(end));
    }
}

// Reverses the order of the groups while each group keeps its inner order.
void reverseGroups(std::vector<TextSortEntry> &entries)
{
    std::reverse(entries.begin(), entries.end());
    for (auto begin = entries.begin(); begin != entries.end();) {
        auto end = std::find_if(begin, entries.end(), [&](const TextSortEntry &e) { return e.key != begin->key; });
        std::reverse(begin, end);
        begin = end;
    }
}

constexpr qint64 NoDate = std::numeric_limits<qint64>::min();

// A date sort's key for every row, by RowId: the seconds after the log's first
// readable date, or the lowest Key for a date that does not read. False when a
// date lies too far from the first for Key (32 bits hold 68 years either way).
template <class Key> bool readDateKeys(const LogTable &table, int column, std::vector<Key> &keys)
{
    constexpr Key noDate = std::numeric_limits<Key>::min();
    std::optional<LogSeconds> first;
    keys.resize(size_t(table.totalRowCount()));
    for (size_t id = 0; id < keys.size(); ++id) {
        const std::optional<LogSeconds> seconds = ParseLogDate(table.cellBytes(RowId(id), column));
        if (!seconds) {
            keys[id] = noDate;
            continue;
        }
        if (!first)
            first = seconds;
        const LogSeconds offset = *seconds - *first;
        if (offset <= LogSeconds(noDate) || offset > LogSeconds(std::numeric_limits<Key>::max()))
            return false;
        keys[id] = Key(offset);
    }
    return true;
}

// Rows without a date go by their RowId, which is their place in the file.
template <class Key> void sortByDateKeys(LogTable &table, const std::vector<Key> &keys, bool ascending)
{
    constexpr Key noDate = std::numeric_limits<Key>::min();
    table.stableSort([&](RowId a, RowId b) {
        if (keys[a] != keys[b])
            return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
        return keys[a] == noDate && a < b;
    });
}

} // namespace

std::optional<qsizetype> FindRow(const LogTable &table, int column, const QString &text, qsizetype from)
{
    const TextMatcher matcher(text);
    for (qsizetype p = std::max<qsizetype>(from, 0); p < table.rowCount(); ++p) {
        prefetchAhead(table, p, table.rowCount(), [&](qsizetype k) { return table.idAt(k); });
        const CellBytes cell = cellBytes(table, table.idAt(p), column);
        if (matcher.matches(cell.bytes, cell.encoding))
            return p;
    }
    return std::nullopt;
}

std::optional<qsizetype> FindRowBackward(const LogTable &table, int column, const QString &text, qsizetype from)
{
    const TextMatcher matcher(text);
    for (qsizetype p = std::min(from, table.rowCount() - 1); p >= 0; --p) {
        const CellBytes cell = cellBytes(table, table.idAt(p), column);
        if (matcher.matches(cell.bytes, cell.encoding))
            return p;
    }
    return std::nullopt;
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

void SortRowsByNumber(LogTable &table, int column, bool ascending)
{
    const auto keys = keysById<qint32>(table, [&](RowId id) { return readNumber(cellBytes(table, id, column)); });
    sortByKeys(table, keys, ascending);
}

void SortRowsByText(LogTable &table, int column, bool descending)
{
    std::vector<TextSortEntry> entries(size_t(table.totalRowCount()));
    std::string folded;
    for (size_t p = 0; p < entries.size(); ++p) {
        prefetchAhead(table, qsizetype(p), qsizetype(entries.size()),
                      [&](qsizetype k) { return table.orderedIdAt(k); });
        foldInto(cellBytes(table, table.orderedIdAt(qsizetype(p)), column), folded);
        entries[p] = {prefixKey(folded), quint32(p)};
    }
    sortEntries(entries.begin(), entries.end());
    numberGroups(table, column, entries);
    if (descending)
        reverseGroups(entries);
    for (TextSortEntry &entry : entries)
        entry.position = table.orderedIdAt(entry.position); // from here on: the row itself
    table.setOrder([&](qsizetype p) { return RowId(entries[size_t(p)].position); });
}

void SortRowsByDate(LogTable &table, int column, bool ascending)
{
    if (std::vector<qint32> keys; readDateKeys(table, column, keys)) {
        sortByDateKeys(table, keys, ascending);
        return;
    }
    std::vector<qint64> keys;
    readDateKeys(table, column, keys);
    sortByDateKeys(table, keys, ascending);
}

RowLess NumberSortLess(const LogTable &table, int column, bool ascending)
{
    return [&table, column, ascending](RowId a, RowId b) {
        const qint32 x = readNumber(cellBytes(table, a, column));
        const qint32 y = readNumber(cellBytes(table, b, column));
        return ascending ? x < y : y < x;
    };
}

RowLess DateSortLess(const LogTable &table, int column, bool ascending)
{
    return [&table, column, ascending](RowId a, RowId b) {
        const LogSeconds x = ParseLogDate(table.cellBytes(a, column)).value_or(NoDate);
        const LogSeconds y = ParseLogDate(table.cellBytes(b, column)).value_or(NoDate);
        return ascending ? x < y : y < x;
    };
}

RowLess TextSortLess(const LogTable &table, int column, bool descending)
{
    return [&table, column, descending](RowId a, RowId b) {
        thread_local std::string x, y;
        foldInto(cellBytes(table, a, column), x);
        foldInto(cellBytes(table, b, column), y);
        return descending ? y < x : x < y;
    };
}

RowVisible ContainsTest(const LogTable &table, int column, const QString &text)
{
    auto matcher = std::make_shared<const TextMatcher>(text);
    return [&table, column, matcher](RowId id) {
        const CellBytes cell = cellBytes(table, id, column);
        return matcher->matches(cell.bytes, cell.encoding);
    };
}

void SortRows(LogTable &table, const SortRequest &sort)
{
    if (sort.kind == SortRequest::Kind::Numeric)
        SortRowsByNumber(table, sort.column, sort.ascending);
    else if (sort.column == ColDate)
        SortRowsByDate(table, sort.column, sort.ascending);
    else
        SortRowsByText(table, sort.column, !sort.ascending);
}

RowLess SortLess(const LogTable &table, const SortRequest &sort)
{
    if (sort.kind == SortRequest::Kind::Numeric)
        return NumberSortLess(table, sort.column, sort.ascending);
    if (sort.column == ColDate)
        return DateSortLess(table, sort.column, sort.ascending);
    return TextSortLess(table, sort.column, !sort.ascending);
}
