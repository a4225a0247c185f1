/*
 * Keeps each row of a log as a small packed record that points at its line, and cuts the cells out
 * of the line again when they are asked for. The text lies in up to three parts, a mapped file,
 * one buffer and blocks appended later, numbered by one run of offsets. A row's id is its index in
 * the row store; sorting and filtering leave the store alone and work on lists of ids, order_ for
 * every row and shown_ for the visible ones. While the rows stand in load order or nothing is
 * filtered, the matching list is not used. New rows join at the end of the lists in use, and
 * placeNewRows() then moves them to where the sort and the filters want them.
 */
#include "logtable.h"

#include "columndictionary.h"
#include "mappedfile.h"

#include <array>
#include <atomic>
#include <mutex>
#include <numeric>
#include <unordered_map>

namespace {

// Every table state that references can point into gets a number of its own,
// so a reference taken before a clear() never resolves afterwards.
quint64 nextGeneration()
{
    // One counter serves every table, so a reference into one table does not resolve in another
    // either. The first number given is 1.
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
    // The high bits of the id choose the block and the low 16 the place in it: row 70000 is in
    // block 1 at 4464.
    StoredRow &operator[](size_t i) { return blocks_[i >> BlockBits][i & (BlockSize - 1)]; }
    const StoredRow &operator[](size_t i) const { return blocks_[i >> BlockBits][i & (BlockSize - 1)]; }

    void push_back(const StoredRow &row)
    {
        // A block is added when the rows fill those there are. After a pop_back() over a block's
        // edge the emptied block is still there and is used again. If the allocation throws, size_
        // has not changed.
        if ((size_ >> BlockBits) == blocks_.size())
            blocks_.push_back(std::make_unique_for_overwrite<StoredRow[]>(BlockSize));
        (*this)[size_++] = row;
    }

    void pop_back() { --size_; }

    void clear()
    {
        blocks_.clear();
        size_ = 0;
    }

private:
    std::vector<std::unique_ptr<StoredRow[]>> blocks_;
    size_t size_ = 0;
};

// The dictionaries used last, most recent first; each costs 4 bytes a row.
struct LogTable::DictionaryCache {
    static constexpr size_t Kept = 3;
    std::mutex mutex;
    // Shared, so that a caller still using a dictionary keeps it alive after it has been dropped
    // from the list.
    std::vector<std::shared_ptr<ColumnDictionary>> recent;
};

LogTable::LogTable()
    : rows_(std::make_unique<RowStore>()), generation_(nextGeneration()),
      dictionaries_(std::make_unique<DictionaryCache>())
{
}

LogTable::~LogTable() = default;

void LogTable::clear()
{
    mapped_.reset();
    mappedBytes_ = nullptr;
    textBase_ = 0;
    text_ = QByteArray();
    appended_.clear();
    rows_->clear();
    contexts_.clear();
    order_ = {};
    identityOrder_ = true;
    shown_ = {};
    filtered_ = false;
    // References handed out before now stop resolving, even where a new row gets the same id.
    generation_ = nextGeneration();
    dictionaries_->recent.clear();
}

// Exchanges whole tables without copying rows or text. The generation goes with its rows, so
// references follow them to the other table. A new member has to be added here too, or it would
// stay behind with the wrong rows.
void LogTable::swap(LogTable &other) noexcept
{
    mapped_.swap(other.mapped_);
    std::swap(mappedBytes_, other.mappedBytes_);
    std::swap(textBase_, other.textBase_);
    text_.swap(other.text_);
    appended_.swap(other.appended_);
    rows_.swap(other.rows_);
    contexts_.swap(other.contexts_);
    order_.swap(other.order_);
    std::swap(identityOrder_, other.identityOrder_);
    shown_.swap(other.shown_);
    std::swap(filtered_, other.filtered_);
    std::swap(generation_, other.generation_);
    dictionaries_.swap(other.dictionaries_);
}

// Gives a dictionary that is there already and does not build one; null tells the caller to do
// without or to call dictionary(). Negative columns count as column 0, as in cellBytes().
std::shared_ptr<const ColumnDictionary> LogTable::keptDictionary(int column) const
{
    column = std::max(column, 0);
    const std::lock_guard lock(dictionaries_->mutex);
    for (const std::shared_ptr<ColumnDictionary> &kept : dictionaries_->recent) {
        if (kept->column() == column) {
            kept->update(*this);
            return kept;
        }
    }
    return nullptr;
}

std::shared_ptr<const ColumnDictionary> LogTable::dictionary(int column, const std::atomic<bool> *cancel) const
{
    column = std::max(column, 0);
    // Held during the build as well, so a second thread asking for the same column waits and then
    // finds it made instead of building another.
    const std::lock_guard lock(dictionaries_->mutex);
    auto &recent = dictionaries_->recent;
    auto found = std::find_if(recent.begin(), recent.end(), [&](const auto &d) { return d->column() == column; });
    if (found == recent.end()) {
        if (recent.size() == DictionaryCache::Kept)
            recent.pop_back(); // its memory goes before the new one is built
        std::shared_ptr<ColumnDictionary> built = ColumnDictionary::Build(*this, column, cancel);
        if (!built)
            return nullptr;
        recent.insert(recent.begin(), std::move(built));
    } else {
        // Moves the one found to the front and keeps the others in their order: A, B, C with C
        // found becomes C, A, B.
        std::rotate(recent.begin(), found, found + 1);
        recent.front()->update(*this);
    }
    return recent.front();
}

qsizetype LogTable::storedRowCount() const
{
    return qsizetype(rows_->size());
}

std::optional<RowId> LogTable::resolve(const RowRef &ref) const
{
    // The generation comes first, since an id means nothing in another state of the table; the
    // range check must come before the row is read.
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
    // Looks through the list from its start, so the cost grows with the table; positionsOf()
    // answers for many rows in one pass.
    const std::vector<RowId> &positions = filtered_ ? shown_ : order_;
    const auto it = std::find(positions.begin(), positions.end(), *id);
    return it == positions.end() ? std::nullopt : std::optional<qsizetype>(it - positions.begin());
}

std::vector<qsizetype> LogTable::positionsOf(const std::vector<RowId> &ids) const
{
    // Answers stand in the order of `ids`, with -1 for a row that is hidden or does not exist. The
    // multimap lets an id given twice get both its answers.
    std::vector<qsizetype> positions(ids.size(), -1);
    if (identityOrder_ && !filtered_) {
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] < rows_->size())
                positions[i] = qsizetype(ids[i]);
        }
        return positions;
    }
    // Hidden rows have no position; for the others one pass over the
    // positions, where a 64-bit mask of the wanted ids skips nearly every
    // position without a look-up.
    std::unordered_multimap<RowId, size_t> wanted;
    // A clear bit proves that an id is not wanted; a set one does not prove that it is, as ids 5
    // and 69 share bit 5, so the map decides.
    quint64 mask = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] < rows_->size() && isShown(ids[i])) {
            wanted.emplace(ids[i], i);
            mask |= quint64(1) << (ids[i] % 64);
        }
    }
    for (qsizetype p = 0; p < rowCount() && !wanted.empty(); ++p) {
        const RowId id = idAt(p);
        if (!(mask & (quint64(1) << (id % 64))))
            continue;
        auto [first, last] = wanted.equal_range(id);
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
    // With textBase_ 1000 and 200 bytes in text_, offset 900 is read from the mapping, 1100 at
    // byte 100 of text_, and 1200 or more from the appended blocks.
    if (offset < textBase_)
        return std::string_view(mappedBytes_ + offset, row.length);
    if (offset - textBase_ < text_.size())
        return std::string_view(text_.constData() + (offset - textBase_), row.length);
    return appendedBytes(offset, qsizetype(row.length));
}


std::string_view LogTable::appendedBytes(qint64 offset, qsizetype length) const
{
    // Finds the first block that begins after the offset; the one before it holds the line. With
    // blocks at 1200 and 5200, offset 5000 belongs to the first. An offset before the first block
    // must not come here.
    const auto after = std::upper_bound(appended_.begin(), appended_.end(), offset,
                                        [](qint64 wanted, const TextBlock &block) { return wanted < block.offset; });
    const TextBlock &block = *(after - 1);
    return std::string_view(block.bytes.constData() + (offset - block.offset), size_t(length));
}

qint64 LogTable::appendText(std::string_view bytes)
{
    constexpr qsizetype MinimumBlock = 4 << 20;
    const qsizetype size = qsizetype(bytes.size());
    // A block is not filled past its reserved capacity: growing it would move its bytes and break
    // the views that callers hold into earlier lines. The space left over gets no offsets, so the
    // next block goes on where the bytes end.
    if (appended_.empty() || appended_.back().bytes.capacity() - appended_.back().bytes.size() < size) {
        const qint64 offset = appended_.empty() ? textBase_ + text_.size()
                                                : appended_.back().offset + appended_.back().bytes.size();
        // Blocks grow with the text, so that a long follow makes few of them.
        const qsizetype capacity = std::max({MinimumBlock, size, qsizetype((offset) / 8)});
        appended_.push_back({offset, QByteArray()});
        appended_.back().bytes.reserve(capacity);
    }
    TextBlock &block = appended_.back();
    // Counts from the start of the whole text, mapped part included, so it fits packRow() and
    // appendRows(); appendRow() would add textBase_ once more.
    const qint64 offset = block.offset + block.bytes.size();
    block.bytes.append(bytes.data(), size);
    return offset;
}

void LogTable::prefetch(RowId id, int stage) const
{
    // Stage 0 fetches the packed row, later stages the line it points at. Finding the line reads
    // the row, so stage 0 should run some rows ahead to be of use.
    const StoredRow &row = (*rows_)[id];
    if (stage == 0) {
        __builtin_prefetch(&row);
        return;
    }
    const char *line = lineBytes(id).data();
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

bool LogTable::isMapped(RowId id) const
{
    return (*rows_)[id].flags & StoredRow::MappedFlag;
}

bool LogTable::isLogOnly(RowId id) const
{
    const quint16 flags = (*rows_)[id].flags;
    // The same bits hold the line type in a mapped row and the protocol width code in any other,
    // so the mapped flag must be tested before they are read as a type.
    return (flags & StoredRow::MappedFlag)
           && LineType((flags & StoredRow::WidthMask) >> StoredRow::WidthShift) == LineType::Other;
}

LineType LogTable::verdict(RowId id) const
{
    return isLogOnly(id) ? LineType::Other : isDeny(id) ? LineType::Deny : LineType::Permit;
}

const MappedLine &LogTable::recut(RowId id) const
{
    // Several slots, so that a caller may hold the cells of a few rows at once.
    thread_local std::array<MappedLine, 8> recutLines;
    thread_local size_t next = 0;
    // The ninth call on a thread writes over what the first one returned, whichever table it was
    // for, so a reference must not be kept longer than that.
    MappedLine &out = recutLines[next++ % recutLines.size()];
    // Each context holds from its row id up to the next one's. With contexts at rows 0 and 500,
    // row 499 takes the first and row 500 the second.
    const auto after = std::upper_bound(contexts_.begin(), contexts_.end(), id,
                                        [](RowId row, const auto &context) { return row < context.first; });
    RecutEntry(lineBytes(id), std::prev(after)->second, out); // it was read as an entry when it was loaded
    return out;
}

ParsedLine LogTable::parse(RowId id, int lastColumn) const
{
    const StoredRow &row = (*rows_)[id];
    // The state that the parser needs is rebuilt from the row's flags, so a line can be cut again
    // without reading the lines before it.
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
        // Type and action follow from the type bits alone, which saves cutting the entry again.
        if (column <= ColType)
            return MappedTypeText(type);
        if (column == ColAction)
            return MappedActionText(type);
        return recut(id).cells[size_t(std::min(column, ColumnCount - 1))];
    }
    const std::string_view line = lineBytes(id);
    if (column <= 0)
        return TypeBytes(line, encoding(id), TypeOfLine(line)); // no need to cut the line
    if (column >= ColHost)
        return {}; // the personal firewall's lines name no host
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
    // The type's text comes from TypeBytes() rather than from a parsed range, so the loop starts
    // at the date. The line is parsed once for all its cells.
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
    // The offset is split into 32 low and 16 high bits, enough for 256 TiB: 5 GiB is stored as
    // high 1 and low 1073741824.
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
    // `lineOffset` counts within text_, so the mapped part is added here. That is why
    // adoptMapping() has to set textBase_ before such rows are appended.
    pushRow(packRow(textBase_ + lineOffset, lineLength, encoding, protocolWidthBefore, parsed.isDeny));
}

void LogTable::appendRows(const RowBlock &rows)
{
    auto context = rows.contexts.begin();
    for (size_t i = 0; i < rows.size(); ++i) {
        // A block's contexts are numbered by their place in the block. Each is noted just before
        // its row is pushed, while nextRowId() is still that row's id.
        for (; context != rows.contexts.end() && context->first == i; ++context)
            noteContext(nextRowId(), context->second);
        pushRow(rows[i]);
    }
}

void LogTable::pushRow(const StoredRow &row)
{
    // The containers grow together or not at all, also when memory runs out.
    const RowId id = RowId(rows_->size());
    // Stands outside the try because a failure here has changed nothing yet. In the handler order_
    // has therefore grown for certain, while shown_ may not have, so its last id is checked before
    // it is removed.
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

void LogTable::adoptMapping(std::shared_ptr<const MappedFile> mapped, qint64 textBase)
{
    // Read before the move below, which leaves `mapped` empty. The table's share of the mapping
    // keeps these bytes in place.
    mappedBytes_ = mapped->bytes().data();
    textBase_ = textBase;
    mapped_ = std::move(mapped);
}

QByteArray LogTable::leadingBytes(qsizetype count) const
{
    if (mapped_)
        return QByteArray(mappedBytes_, std::min<qsizetype>(count, qsizetype(mapped_->size())));
    return text_.first(std::min(count, text_.size()));
}

bool LogTable::textIntact() const
{
    return !mapped_ || !mapped_->shrank();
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
    // Stored when it differs from the last one, so a thousand entries in a row with the same
    // context cost one pair. Ids must come in rising order, since recut() searches them by halves.
    if (contexts_.empty() || !(contexts_.back().second == context))
        contexts_.emplace_back(id, context);
}

void LogTable::appendEntry(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding, const MappedLine &entry,
                           const EntryContext &context)
{
    noteContext(nextRowId(), context);
    pushRow(packEntry(textBase_ + lineOffset, lineLength, encoding, entry));
}

bool LogTable::withdrawLastRow(RowId id)
{
    // Just the last row can go: taking out an earlier one would shift the ids of the rows after
    // it.
    if (rows_->size() == 0 || id != RowId(rows_->size() - 1))
        return false;
    // A sort may have put the row anywhere in the order. In shown_ it may be missing, when a
    // filter hides it.
    if (!identityOrder_)
        order_.erase(std::find(order_.begin(), order_.end(), id));
    if (filtered_)
        std::erase(shown_, id);
    if (!contexts_.empty() && contexts_.back().first == id)
        contexts_.pop_back();
    rows_->pop_back();
    // The next row takes the id with another line.
    const std::lock_guard lock(dictionaries_->mutex);
    dictionaries_->recent.clear();
    return true;
}

void LogTable::viewText(const char *bytes, qsizetype size)
{
    // Does not copy: the caller must keep the bytes alive and in place for as long as the table
    // reads them.
    text_ = QByteArray::fromRawData(bytes, size);
}

void LogTable::adoptText(QByteArray &&text)
{
    // Rows hold offsets, not pointers, so a view can be replaced by an owned buffer with the same
    // bytes without touching any row.
    text_ = std::move(text);
}

namespace {

// Puts `fresh` (already in the order of `less`) into `into` (also in that
// order), each after the rows it compares equal to: a binary search for each
// place, then the rows are spread out in place, from the end.
void insertPlaced(std::vector<RowId> &into, const std::vector<RowId> &fresh, const RowLess &less)
{
    std::vector<size_t> places(fresh.size());
    auto searchFrom = into.begin();
    for (size_t i = 0; i < fresh.size(); ++i) {
        // upper_bound puts a new row after its equals. As `fresh` is sorted, each search can start
        // where the last one ended. Places are kept as indexes because the resize below may
        // invalidate iterators.
        searchFrom = std::upper_bound(searchFrom, into.end(), fresh[i], less);
        places[i] = size_t(searchFrom - into.begin());
    }
    size_t oldEnd = into.size();
    into.resize(into.size() + fresh.size());
    // Putting 15 and 25 into 10, 20, 30 gives places 1 and 2. First 30 moves to index 4 and 25
    // goes to 3, then 20 moves to 2 and 15 goes to 1. Working from the end moves each old row at
    // most once and overwrites none still needed.
    for (size_t i = fresh.size(); i-- > 0;) {
        const size_t moved = oldEnd - places[i];
        std::move_backward(into.begin() + qsizetype(places[i]), into.begin() + qsizetype(oldEnd),
                           into.begin() + qsizetype(places[i] + i + 1 + moved));
        into[places[i] + i] = fresh[i];
        oldEnd = places[i];
    }
}

} // namespace

void LogTable::placeNewRows(RowId firstNew, const RowLess &less, const RowVisible &visible)
{
    // With neither a sort nor a test, the places that pushRow() gave the rows are already right.
    if (!less && !visible)
        return;
    const RowId end = RowId(rows_->size());
    if (firstNew >= end)
        return;
    std::vector<RowId> fresh;
    fresh.reserve(size_t(end - firstNew));
    for (RowId id = firstNew; id < end; ++id)
        fresh.push_back(id);
    if (less) {
        std::stable_sort(fresh.begin(), fresh.end(), less);
        // Must come before the cut below: it fills the order with all rows, new ones included.
        // With 100 rows of which 5 are new, 95 stay, and these must already be in the order of
        // `less`.
        materializeOrder();
        // The new rows stand at the end of the order, as they were appended.
        order_.resize(order_.size() - fresh.size());
        insertPlaced(order_, fresh, less);
    }
    // Every new row stays in the order; those the filters reject are hidden.
    if (visible) {
        if (!filtered_) {
            // Nothing hidden yet: the shown rows are all the older ones.
            shown_.clear();
            for (qsizetype i = 0; i < totalRowCount(); ++i) {
                if (const RowId id = orderedIdAt(i); id < firstNew)
                    shown_.push_back(id);
            }
            filtered_ = true;
        } else {
            // pushRow() put the new rows at the end of shown_ untested; they are taken out and
            // those that pass are put back.
            std::erase_if(shown_, [&](RowId id) { return id >= firstNew; });
        }
        std::vector<RowId> passing;
        for (RowId id : fresh) {
            const bool passes = visible(id);
            // The flag and shown_ must agree, since resolve() and isShown() go by the flag and
            // positions by the list.
            setHidden(id, !passes);
            if (passes)
                passing.push_back(id);
        }
        fresh = std::move(passing);
    } else if (filtered_) {
        // Sorted but without a test: every new row stays visible, and just its place in shown_ has
        // to change.
        std::erase_if(shown_, [&](RowId id) { return id >= firstNew; });
    } else {
        return;
    }
    if (less)
        insertPlaced(shown_, fresh, less);
    else
        shown_.insert(shown_.end(), fresh.begin(), fresh.end());
}

void LogTable::materializeOrder()
{
    if (!identityOrder_)
        return;
    order_.resize(rows_->size());
    std::iota(order_.begin(), order_.end(), RowId(0));
    // From now on pushRow() adds each new row to order_ as well.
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
    // Clears the flags before the list is given up; otherwise resolve() would go on refusing rows
    // that are on view again. The sort order stays.
    for (size_t i = 0; i < rows_->size(); ++i)
        setHidden(RowId(i), false);
    shown_ = {};
    filtered_ = false;
}

void LogTable::collectShown()
{
    if (!filtered_)
        return;
    // Rewrites shown_ in the order of order_, which must be filled: with order 3, 1, 2, 0 and row
    // 1 hidden it becomes 3, 2, 0. The hidden flags must not have changed since shown_ was made,
    // or its size would no longer fit.
    size_t next = 0;
    for (RowId id : order_) {
        if (isShown(id))
            shown_[next++] = id; // as many shown rows as before, so shown_ keeps its size
    }
}
