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

// One row in 12 bytes: where its line lies in the text (48-bit offset), its
// length, and what the parser needs to cut the line again exactly as the
// load did (the protocol width carried in from the line before, the colour).
struct StoredRow {
    quint32 offsetLow;
    quint16 offsetHigh;
    quint16 flags;
    quint32 length;

    enum : quint16 {
        EncodingMask = 0x3,      // LineEncoding
        WidthShift = 2,          // protocol width before the line: 0, 4 or 9
        WidthMask = 0x3 << WidthShift,
        DenyFlag = 1 << 4,       // cell 0 drawn red
        RemovedFlag = 1 << 5,    // taken out by a filter
        MappedFlag = 1 << 6,     // an entry of another format; the width bits hold its LineType
    };

    qint64 offset() const { return qint64(offsetLow) | (qint64(offsetHigh) << 32); }
};
static_assert(sizeof(StoredRow) == 12);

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
    return std::string_view(text_.constData() + row.offset(), row.length);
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

void LogTable::appendRow(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding, int protocolWidthBefore,
                         const ParsedLine &parsed)
{
    StoredRow row{};
    row.offsetLow = quint32(lineOffset);
    row.offsetHigh = quint16(lineOffset >> 32);
    row.length = quint32(lineLength);
    row.flags = quint16(quint16(encoding) | (widthCode(protocolWidthBefore) << StoredRow::WidthShift)
                        | (parsed.isDeny ? StoredRow::DenyFlag : 0));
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

void LogTable::appendEntry(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding, const MappedLine &entry,
                           const EntryContext &context)
{
    const auto id = RowId(rows_->size());
    if (contexts_.empty() || !(contexts_.back().second == context))
        contexts_.emplace_back(id, context);
    StoredRow row{};
    row.offsetLow = quint32(lineOffset);
    row.offsetHigh = quint16(lineOffset >> 32);
    row.length = quint32(lineLength);
    row.flags = quint16(quint16(encoding) | (quint16(entry.type) << StoredRow::WidthShift) | StoredRow::MappedFlag
                        | (entry.isDeny() ? StoredRow::DenyFlag : 0));
    if (!identityOrder_)
        order_.push_back(id);
    rows_->push_back(row);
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
