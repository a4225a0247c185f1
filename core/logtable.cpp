#include "logtable.h"

#include <array>
#include <atomic>
#include <numeric>
#include <unordered_map>

namespace {

// Every table state that references can point into gets a number of its own,
// so a reference taken before a clear() never resolves afterwards.
quint64 nextGeneration()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

int widthCode(int protocolWidth)
{
    return protocolWidth == 4 ? 1 : protocolWidth == 9 ? 2 : 0;
}

int widthFromCode(unsigned code)
{
    return code == 1 ? 4 : code == 2 ? 9 : 0;
}

} // namespace


// Rows in fixed-size blocks: appending never moves earlier rows, so a big load
// never holds two copies of the row array at once.
class LogTable::RowStore {
public:
    static constexpr size_t BlockBits = 16;
    static constexpr size_t BlockSize = size_t(1) << BlockBits;

    size_t size() const { return size_; }
    StoredRow &operator[](size_t i) { return blocks_[i >> BlockBits][i & (BlockSize - 1)]; }
    const StoredRow &operator[](size_t i) const { return blocks_[i >> BlockBits][i & (BlockSize - 1)]; }

    void push_back(const StoredRow &row)
    {
        if ((size_ >> BlockBits) == blocks_.size())
            blocks_.push_back(std::make_unique_for_overwrite<StoredRow[]>(BlockSize));
        (*this)[size_++] = row;
    }

    void clear()
    {
        blocks_.clear();
        size_ = 0;
    }

private:
    std::vector<std::unique_ptr<StoredRow[]>> blocks_;
    size_t size_ = 0;
};

LogTable::LogTable() : rows_(std::make_unique<RowStore>()), generation_(nextGeneration()) {}

LogTable::~LogTable() = default;

void LogTable::clear()
{
    text_ = QByteArray();
    appended_.clear();
    rows_->clear();
    contexts_.clear();
    order_ = {};
    identityOrder_ = true;
    generation_ = nextGeneration();
}

qsizetype LogTable::storedRowCount() const
{
    return qsizetype(rows_->size());
}

std::optional<RowId> LogTable::resolve(const RowRef &ref) const
{
    if (ref.generation_ != generation_ || ref.id_ >= rows_->size())
        return std::nullopt;
    if ((*rows_)[ref.id_].flags & StoredRow::RemovedFlag)
        return std::nullopt;
    return ref.id_;
}

std::optional<qsizetype> LogTable::positionOf(const RowRef &ref) const
{
    const std::optional<RowId> id = resolve(ref);
    if (!id)
        return std::nullopt;
    if (identityOrder_)
        return qsizetype(*id);
    const auto it = std::find(order_.begin(), order_.end(), *id);
    return it == order_.end() ? std::nullopt : std::optional<qsizetype>(it - order_.begin());
}

std::vector<qsizetype> LogTable::positionsOf(const std::vector<RowId> &ids) const
{
    std::vector<qsizetype> positions(ids.size(), -1);
    if (identityOrder_) {
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] < rows_->size())
                positions[i] = qsizetype(ids[i]);
        }
        return positions;
    }
    std::unordered_multimap<RowId, size_t> wanted;
    for (size_t i = 0; i < ids.size(); ++i)
        wanted.emplace(ids[i], i);
    for (size_t p = 0; p < order_.size() && !wanted.empty(); ++p) {
        auto [first, last] = wanted.equal_range(order_[p]);
        for (auto it = first; it != last; ++it)
            positions[it->second] = qsizetype(p);
        wanted.erase(first, last);
    }
    return positions;
}

std::string_view LogTable::lineBytes(RowId id) const
{
    const StoredRow &row = (*rows_)[id];
    const qint64 offset = row.offset();
    if (offset < text_.size())
        return std::string_view(text_.constData() + offset, row.length);
    return appendedBytes(offset, qsizetype(row.length));
}

std::string_view LogTable::appendedBytes(qint64 offset, qsizetype length) const
{
    const auto after = std::upper_bound(appended_.begin(), appended_.end(), offset,
                                        [](qint64 wanted, const TextBlock &block) { return wanted < block.offset; });
    const TextBlock &block = *(after - 1);
    return std::string_view(block.bytes.constData() + (offset - block.offset), size_t(length));
}

qint64 LogTable::appendText(std::string_view bytes)
{
    constexpr qsizetype MinimumBlock = 4 << 20;
    const qsizetype size = qsizetype(bytes.size());
    if (appended_.empty() || appended_.back().bytes.capacity() - appended_.back().bytes.size() < size) {
        const qint64 offset = appended_.empty() ? text_.size()
                                                : appended_.back().offset + appended_.back().bytes.size();
        // Blocks grow with the text, so that a long follow makes few of them.
        const qsizetype capacity = std::max({MinimumBlock, size, qsizetype((offset) / 8)});
        appended_.push_back({offset, QByteArray()});
        appended_.back().bytes.reserve(capacity);
    }
    TextBlock &block = appended_.back();
    const qint64 offset = block.offset + block.bytes.size();
    block.bytes.append(bytes.data(), size);
    return offset;
}

LineEncoding LogTable::encoding(RowId id) const
{
    return LineEncoding((*rows_)[id].flags & StoredRow::EncodingMask);
}

bool LogTable::isDeny(RowId id) const
{
    return (*rows_)[id].flags & StoredRow::DenyFlag;
}

bool LogTable::isMapped(RowId id) const
{
    return (*rows_)[id].flags & StoredRow::MappedFlag;
}

bool LogTable::isLogOnly(RowId id) const
{
    const quint16 flags = (*rows_)[id].flags;
    return (flags & StoredRow::MappedFlag)
           && LineType((flags & StoredRow::WidthMask) >> StoredRow::WidthShift) == LineType::Other;
}

const MappedLine &LogTable::recut(RowId id) const
{
    // Several slots, so that a caller may hold the cells of a few rows at once.
    thread_local std::array<MappedLine, 8> recutLines;
    thread_local size_t next = 0;
    MappedLine &out = recutLines[next++ % recutLines.size()];
    const auto after = std::upper_bound(contexts_.begin(), contexts_.end(), id,
                                        [](RowId row, const auto &context) { return row < context.first; });
    RecutEntry(lineBytes(id), std::prev(after)->second, out); // it was read as an entry when it was loaded
    return out;
}

ParsedLine LogTable::parse(RowId id, int lastColumn) const
{
    const StoredRow &row = (*rows_)[id];
    LineParseState state;
    state.IsDeny = row.flags & StoredRow::DenyFlag;
    state.ProtocolWidth = widthFromCode((row.flags & StoredRow::WidthMask) >> StoredRow::WidthShift);
    ParsedLine parsed;
    ParseLogLine(lineBytes(id), encoding(id), state, parsed, lastColumn); // it parsed when it was loaded
    return parsed;
}

std::string_view LogTable::cellBytes(RowId id, int column) const
{
    if (isMapped(id)) {
        const auto type = LineType(((*rows_)[id].flags & StoredRow::WidthMask) >> StoredRow::WidthShift);
        if (column <= ColType)
            return MappedTypeText(type);
        if (column == ColAction)
            return MappedActionText(type);
        return recut(id).cells[size_t(std::min(column, ColumnCount - 1))];
    }
    const std::string_view line = lineBytes(id);
    if (column <= 0)
        return TypeBytes(line, encoding(id), TypeOfLine(line)); // no need to cut the line
    const ParsedLine::Range range = parse(id, column).cells[size_t(column)];
    return line.substr(range.begin, range.end - range.begin);
}

QString LogTable::cell(RowId id, int column) const
{
    return DecodeText(cellBytes(id, column), encoding(id));
}

std::array<std::string_view, ColumnCount> LogTable::cellsBytes(RowId id) const
{
    if (isMapped(id))
        return recut(id).cells;
    const std::string_view line = lineBytes(id);
    const ParsedLine parsed = parse(id);
    std::array<std::string_view, ColumnCount> cells;
    cells[ColType] = TypeBytes(line, encoding(id), parsed.type);
    for (int column = ColDate; column < ColumnCount; ++column) {
        const ParsedLine::Range range = parsed.cells[size_t(column)];
        cells[size_t(column)] = line.substr(range.begin, range.end - range.begin);
    }
    return cells;
}

LogRecord LogTable::record(RowId id) const
{
    if (isMapped(id)) {
        const MappedLine &entry = recut(id);
        LogRecord record;
        for (int column = 0; column < ColumnCount; ++column)
            record.cell(column) = DecodeText(entry.cells[size_t(column)], encoding(id));
        record.IsDeny = entry.isDeny();
        return record;
    }
    return MakeRecord(lineBytes(id), encoding(id), parse(id));
}

StoredRow LogTable::packRow(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding, int protocolWidthBefore,
                           bool isDeny)
{
    StoredRow row{};
    row.offsetLow = quint32(lineOffset);
    row.offsetHigh = quint16(lineOffset >> 32);
    row.length = quint32(lineLength);
    row.flags = quint16(quint16(encoding) | (widthCode(protocolWidthBefore) << StoredRow::WidthShift)
                        | (isDeny ? StoredRow::DenyFlag : 0));
    return row;
}

void LogTable::appendRow(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding, int protocolWidthBefore,
                         const ParsedLine &parsed)
{
    pushRow(packRow(lineOffset, lineLength, encoding, protocolWidthBefore, parsed.isDeny));
}

void LogTable::appendRows(const RowBlock &rows)
{
    auto context = rows.contexts.begin();
    for (size_t i = 0; i < rows.size(); ++i) {
        for (; context != rows.contexts.end() && context->first == i; ++context)
            noteContext(nextRowId(), context->second);
        pushRow(rows[i]);
    }
}

void LogTable::pushRow(const StoredRow &row)
{
    // Both containers grow or neither does, also when memory runs out.
    if (!identityOrder_)
        order_.push_back(RowId(rows_->size()));
    try {
        rows_->push_back(row);
    } catch (...) {
        if (!identityOrder_)
            order_.pop_back();
        throw;
    }
}

StoredRow LogTable::packEntry(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding, const MappedLine &entry)
{
    StoredRow row{};
    row.offsetLow = quint32(lineOffset);
    row.offsetHigh = quint16(lineOffset >> 32);
    row.length = quint32(lineLength);
    row.flags = quint16(quint16(encoding) | (quint16(entry.type) << StoredRow::WidthShift) | StoredRow::MappedFlag
                        | (entry.isDeny() ? StoredRow::DenyFlag : 0));
    return row;
}

void LogTable::noteContext(RowId id, const EntryContext &context)
{
    if (contexts_.empty() || !(contexts_.back().second == context))
        contexts_.emplace_back(id, context);
}

void LogTable::appendEntry(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding, const MappedLine &entry,
                           const EntryContext &context)
{
    noteContext(nextRowId(), context);
    pushRow(packEntry(lineOffset, lineLength, encoding, entry));
}

void LogTable::viewText(const char *bytes, qsizetype size)
{
    text_ = QByteArray::fromRawData(bytes, size);
}

void LogTable::adoptText(QByteArray &&text)
{
    text_ = std::move(text);
}

void LogTable::placeNewRows(RowId firstNew, const RowLess &less, const RowVisible &visible)
{
    if (!less && !visible)
        return;
    materializeOrder();
    const auto firstNewAt = std::find_if(order_.begin(), order_.end(), [&](RowId id) { return id >= firstNew; });
    std::vector<RowId> fresh(firstNewAt, order_.end());
    order_.erase(firstNewAt, order_.end());
    if (visible) {
        const auto hidden = std::stable_partition(fresh.begin(), fresh.end(), visible);
        std::for_each(hidden, fresh.end(), [this](RowId id) { markRemoved(id); });
        fresh.erase(hidden, fresh.end());
    }
    if (!less) {
        order_.insert(order_.end(), fresh.begin(), fresh.end());
        return;
    }
    // Few new rows among many: each finds its place by a binary search, then
    // the order is spread out in place, from its end.
    std::stable_sort(fresh.begin(), fresh.end(), less);
    std::vector<size_t> places(fresh.size());
    auto searchFrom = order_.begin();
    for (size_t i = 0; i < fresh.size(); ++i) {
        searchFrom = std::upper_bound(searchFrom, order_.end(), fresh[i], less);
        places[i] = size_t(searchFrom - order_.begin());
    }
    size_t oldEnd = order_.size();
    order_.resize(order_.size() + fresh.size());
    for (size_t i = fresh.size(); i-- > 0;) {
        const size_t moved = oldEnd - places[i];
        std::move_backward(order_.begin() + qsizetype(places[i]), order_.begin() + qsizetype(oldEnd),
                           order_.begin() + qsizetype(places[i] + i + 1 + moved));
        order_[places[i] + i] = fresh[i];
        oldEnd = places[i];
    }
}

void LogTable::materializeOrder()
{
    if (!identityOrder_)
        return;
    order_.resize(rows_->size());
    std::iota(order_.begin(), order_.end(), RowId(0));
    identityOrder_ = false;
}

void LogTable::markRemoved(RowId id)
{
    (*rows_)[id].flags |= StoredRow::RemovedFlag;
}
