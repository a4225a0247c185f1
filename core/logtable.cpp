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
        HiddenFlag = 1 << 5,     // hidden by the filters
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
    shown_ = {};
    filtered_ = false;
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
    if ((*rows_)[ref.id_].flags & StoredRow::HiddenFlag)
        return std::nullopt;
    return ref.id_;
}

bool LogTable::isShown(RowId id) const
{
    return !((*rows_)[id].flags & StoredRow::HiddenFlag);
}

std::optional<qsizetype> LogTable::positionOf(const RowRef &ref) const
{
    const std::optional<RowId> id = resolve(ref);
    if (!id)
        return std::nullopt;
    if (identityOrder_ && !filtered_)
        return qsizetype(*id);
    const std::vector<RowId> &positions = filtered_ ? shown_ : order_;
    const auto it = std::find(positions.begin(), positions.end(), *id);
    return it == positions.end() ? std::nullopt : std::optional<qsizetype>(it - positions.begin());
}

std::vector<qsizetype> LogTable::positionsOf(const std::vector<RowId> &ids) const
{
    std::vector<qsizetype> positions(ids.size(), -1);
    if (identityOrder_ && !filtered_) {
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] < rows_->size())
                positions[i] = qsizetype(ids[i]);
        }
        return positions;
    }
    std::unordered_multimap<RowId, size_t> wanted;
    for (size_t i = 0; i < ids.size(); ++i)
        wanted.emplace(ids[i], i);
    for (qsizetype p = 0; p < rowCount() && !wanted.empty(); ++p) {
        auto [first, last] = wanted.equal_range(idAt(p));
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

void LogTable::prefetch(RowId id, int stage) const
{
    const StoredRow &row = (*rows_)[id];
    if (stage == 0) {
        __builtin_prefetch(&row);
        return;
    }
    const char *line = text_.constData() + row.offset();
    for (quint32 at = 0; at < row.length; at += 64)
        __builtin_prefetch(line + at);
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
    // The containers grow together or not at all, also when memory runs out.
    const RowId id = RowId(rows_->size());
    if (!identityOrder_)
        order_.push_back(id);
    try {
        if (filtered_)
            shown_.push_back(id);
        rows_->push_back(row);
    } catch (...) {
        if (!identityOrder_)
            order_.pop_back();
        if (filtered_ && !shown_.empty() && shown_.back() == id)
            shown_.pop_back();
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

void LogTable::setHidden(RowId id, bool hidden)
{
    quint16 &flags = (*rows_)[id].flags;
    flags = hidden ? quint16(flags | StoredRow::HiddenFlag) : quint16(flags & ~StoredRow::HiddenFlag);
}

void LogTable::showAll()
{
    if (!filtered_)
        return;
    for (size_t i = 0; i < rows_->size(); ++i)
        setHidden(RowId(i), false);
    shown_ = {};
    filtered_ = false;
}

void LogTable::collectShown()
{
    if (!filtered_)
        return;
    size_t next = 0;
    for (RowId id : order_) {
        if (isShown(id))
            shown_[next++] = id; // as many shown rows as before, so shown_ keeps its size
    }
}
