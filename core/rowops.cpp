#include "rowops.h"

#include "textmatch.h"

#include <charconv>
#include <numeric>
#include <map>
#include <string>
#include <tuple>

namespace {

// A cell's bytes and how they decode. Cell 0 needs no parse: it follows from
// the line's first character.
struct CellBytes {
    std::string_view bytes;
    LineEncoding encoding;
};

CellBytes cellBytes(const LogTable &table, RowId id, int column)
{
    const std::string_view line = table.lineBytes(id);
    const LineEncoding encoding = table.encoding(id);
    if (column <= 0) {
        if (line.starts_with('1'))
            return {"Deny", LineEncoding::Ascii};
        if (line.starts_with('2'))
            return {"Permit", LineEncoding::Ascii};
        if (encoding != LineEncoding::Utf8 || line.empty())
            return {line.substr(0, 1), encoding};
        size_t end = 1;
        while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
            ++end;
        return {line.substr(0, end), encoding};
    }
    const ParsedLine::Range range = table.parse(id, column).cells[size_t(column)];
    return {line.substr(range.begin, range.end - range.begin), encoding};
}

// Per-row keys indexed by RowId, computed in one pass over the present rows.
template <class Key, class KeyOf> std::vector<Key> keysById(const LogTable &table, KeyOf keyOf)
{
    RowId highest = 0;
    for (qsizetype p = 0; p < table.rowCount(); ++p)
        highest = std::max(highest, table.idAt(p));
    std::vector<Key> keys(table.rowCount() ? size_t(highest) + 1 : 0);
    for (qsizetype p = 0; p < table.rowCount(); ++p) {
        const RowId id = table.idAt(p);
        keys[id] = keyOf(id);
    }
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

// One row of a text sort: the first 16 bytes of its folded cell as two
// integers that order like the bytes, the cell's length (17 standing for any
// longer one), and the row's position before the sort, which keeps equal rows
// in their order.
struct TextSortEntry {
    quint64 high = 0;
    quint64 low = 0;
    quint32 position = 0;
    quint16 length = 0;
    quint16 sameAsPrevious = 0; // the folded text equals the one before it
};
constexpr size_t PrefixBytes = 16;

TextSortEntry makeEntry(std::string_view folded, quint32 position)
{
    TextSortEntry entry;
    entry.position = position;
    entry.length = quint16(std::min(folded.size(), PrefixBytes + 1));
    for (size_t i = 0; i < std::min(folded.size(), PrefixBytes); ++i) {
        quint64 &word = i < 8 ? entry.high : entry.low;
        word |= quint64(static_cast<unsigned char>(folded[i])) << (56 - 8 * (i % 8));
    }
    return entry;
}

bool samePrefix(const TextSortEntry &a, const TextSortEntry &b)
{
    return a.high == b.high && a.low == b.low && a.length == b.length;
}

// Texts longer than the prefix that share it are ordered by their whole folded
// text, run by run. A run holds few distinct texts as a rule (the owners of a
// log), so its rows are gathered per distinct text, in their order.
void orderLongTexts(const LogTable &table, int column, std::vector<TextSortEntry> &entries)
{
    std::map<std::string, std::vector<TextSortEntry>, std::less<>> byText;
    std::string folded;
    for (size_t begin = 0, end = 0; begin < entries.size(); begin = end) {
        end = begin + 1;
        while (end < entries.size() && samePrefix(entries[begin], entries[end]))
            ++end;
        if (entries[begin].length <= PrefixBytes || end - begin == 1)
            continue;
        byText.clear();
        for (size_t i = begin; i < end; ++i) {
            foldInto(cellBytes(table, table.idAt(entries[i].position), column), folded);
            auto group = byText.find(folded);
            if (group == byText.end())
                group = byText.emplace(folded, std::vector<TextSortEntry>()).first;
            group->second.push_back(entries[i]);
        }
        size_t next = begin;
        for (const auto &[text, group] : byText) {
            for (size_t i = 0; i < group.size(); ++i) {
                entries[next] = group[i];
                entries[next++].sameAsPrevious = i > 0;
            }
        }
    }
}

} // namespace

std::optional<qsizetype> FindRow(const LogTable &table, int column, const QString &text, qsizetype from)
{
    const TextMatcher matcher(text);
    for (qsizetype p = std::max<qsizetype>(from, 0); p < table.rowCount(); ++p) {
        const CellBytes cell = cellBytes(table, table.idAt(p), column);
        if (matcher.matches(cell.bytes, cell.encoding))
            return p;
    }
    return std::nullopt;
}

void KeepRowsContaining(LogTable &table, int column, const QString &text)
{
    const TextMatcher matcher(text);
    table.keepRows([&](RowId id) {
        const CellBytes cell = cellBytes(table, id, column);
        return matcher.matches(cell.bytes, cell.encoding);
    });
}

qint32 ReadCellNumber(QStringView cell)
{
    bool ok = false;
    const qint32 value = cell.left(31).trimmed().toInt(&ok);
    return ok ? value : 0;
}

void SortRowsByNumber(LogTable &table, int column, bool ascending)
{
    const auto keys = keysById<qint32>(table, [&](RowId id) { return readNumber(cellBytes(table, id, column)); });
    sortByKeys(table, keys, ascending);
}

void SortRowsByText(LogTable &table, int column, bool descending)
{
    std::vector<TextSortEntry> entries(size_t(table.rowCount()));
    std::string folded;
    for (size_t p = 0; p < entries.size(); ++p) {
        foldInto(cellBytes(table, table.idAt(qsizetype(p)), column), folded);
        entries[p] = makeEntry(folded, quint32(p));
    }
    std::sort(entries.begin(), entries.end(), [](const TextSortEntry &a, const TextSortEntry &b) {
        return std::tie(a.high, a.low, a.length, a.position) < std::tie(b.high, b.low, b.length, b.position);
    });
    for (size_t i = 1; i < entries.size(); ++i)
        entries[i].sameAsPrevious = entries[i].length <= PrefixBytes && samePrefix(entries[i - 1], entries[i]);
    orderLongTexts(table, column, entries);

    std::vector<RowId> order;
    order.reserve(entries.size());
    const auto append = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            order.push_back(table.idAt(entries[i].position));
    };
    if (!descending) {
        append(0, entries.size());
    } else {
        // The groups of equal texts from the last to the first, each group
        // still in its previous order.
        for (size_t end = entries.size(); end > 0;) {
            size_t begin = end - 1;
            while (begin > 0 && entries[begin].sameAsPrevious)
                --begin;
            append(begin, end);
            end = begin;
        }
    }
    table.setOrder(std::move(order));
}
