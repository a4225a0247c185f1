#include "rowops.h"

#include "textmatch.h"

#include <charconv>
#include <numeric>
#include <string>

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
    const ParsedLine::Range range = table.parse(id).cells[size_t(column)];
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

// The distinct folded texts of a column, each stored once, with a small
// open-addressing index: most columns hold few distinct values, so ranking the
// distinct values and sorting rows by rank is far cheaper than comparing texts.
class DistinctTexts {
public:
    quint32 indexOf(const std::string &text)
    {
        if ((spans_.size() + 1) * 2 > slots_.size())
            grow();
        const size_t mask = slots_.size() - 1;
        for (size_t slot = std::hash<std::string_view>{}(text) & mask;; slot = (slot + 1) & mask) {
            if (slots_[slot] == Empty) {
                slots_[slot] = quint32(spans_.size());
                spans_.push_back({arena_.size(), text.size()});
                arena_ += text;
                return slots_[slot];
            }
            if (view(slots_[slot]) == text)
                return slots_[slot];
        }
    }

    // rank[i] is the place of distinct text i in ascending order.
    std::vector<quint32> ranks() const
    {
        std::vector<quint32> byText(spans_.size());
        std::iota(byText.begin(), byText.end(), 0u);
        std::sort(byText.begin(), byText.end(), [&](quint32 a, quint32 b) { return view(a) < view(b); });
        std::vector<quint32> rank(spans_.size());
        for (size_t place = 0; place < byText.size(); ++place)
            rank[byText[place]] = quint32(place);
        return rank;
    }

private:
    static constexpr quint32 Empty = ~0u;

    std::string_view view(quint32 index) const
    {
        return std::string_view(arena_).substr(spans_[index].first, spans_[index].second);
    }

    void grow()
    {
        slots_.assign(std::max<size_t>(64, slots_.size() * 2), Empty);
        const size_t mask = slots_.size() - 1;
        for (quint32 i = 0; i < spans_.size(); ++i) {
            size_t slot = std::hash<std::string_view>{}(view(i)) & mask;
            while (slots_[slot] != Empty)
                slot = (slot + 1) & mask;
            slots_[slot] = i;
        }
    }

    std::string arena_;
    std::vector<std::pair<size_t, size_t>> spans_;
    std::vector<quint32> slots_;
};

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
    DistinctTexts distinct;
    std::string folded;
    auto keys = keysById<quint32>(table, [&](RowId id) {
        foldInto(cellBytes(table, id, column), folded);
        return distinct.indexOf(folded);
    });
    const std::vector<quint32> rank = distinct.ranks();
    for (quint32 &key : keys)
        key = key < rank.size() ? rank[key] : 0;
    sortByKeys(table, keys, !descending);
}
