#include "logtable.h"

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
    order_ = {};
    identityOrder_ = true;
    generation_ = nextGeneration();
}

void LogTable::swap(LogTable &other) noexcept
{
    text_.swap(other.text_);
    rows_.swap(other.rows_);
    order_.swap(other.order_);
    std::swap(identityOrder_, other.identityOrder_);
    std::swap(generation_, other.generation_);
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
