/*
 * Numbers the distinct cells of a column so that a row needs only a small id. Build gives each
 * slice of rows its own index and value list, so the threads share no table, then joins the lists
 * into the first slice's and rewrites the other slices' ids. The index is kept for update, which
 * goes on numbering rows added later. From then on values are only appended, never removed or
 * reordered, so an id stays valid even when other rows are dropped.
 */
#include "columndictionary.h"

#include "parallelfor.h"

#include <functional>
#include <limits>

namespace {

constexpr size_t CancelCheckRows = 1 << 14;

size_t HashOf(std::string_view bytes, LineEncoding encoding)
{
    // The encoding takes part, as equal bytes in two encodings are two distinct values.
    return std::hash<std::string_view>()(bytes) ^ (size_t(encoding) * 0x9E3779B97F4A7C15ULL);
}

} // namespace

// From a cell to its id: open addressing over the values, which hold the texts.
// A slot holds the id plus one (0 for an empty slot) and the hash's high bits.
struct ColumnDictionary::Index {
    struct Slot {
        quint32 hash = 0;
        quint32 idPlusOne = 0;
    };
    std::vector<Slot> cells = std::vector<Slot>(1024);

    // The id of a cell, which joins `values` when it is not there yet.
    quint32 idOf(std::string_view bytes, LineEncoding encoding, std::vector<Value> &values)
    {
        // Keeps the table at most half full (1024 slots grow to 2048 once 512 values are in), so
        // the probe below always meets an empty slot and ends. Sizes stay powers of two, as the
        // mask requires.
        if (values.size() * 2 >= cells.size())
            grow(values);
        const size_t hash = HashOf(bytes, encoding);
        const quint32 high = quint32(hash >> 32);
        const size_t mask = cells.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = cells[i];
            if (slot.idPlusOne == 0) {
                values.push_back({std::string(bytes), encoding});
                slot = {high, quint32(values.size())};
                return slot.idPlusOne - 1;
            }
            const Value &value = values[slot.idPlusOne - 1];
            if (slot.hash == high && value.encoding == encoding && value.bytes == bytes)
                return slot.idPlusOne - 1;
        }
    }

    void grow(const std::vector<Value> &values)
    {
        // Slots keep only the hash's upper bits while positions come from the lower ones, so each
        // hash is computed anew. The values are distinct, so the first free slot will do without
        // comparing.
        cells.assign(cells.size() * 2, Slot{});
        const size_t mask = cells.size() - 1;
        for (size_t id = 0; id < values.size(); ++id) {
            const size_t hash = HashOf(values[id].bytes, values[id].encoding);
            size_t i = hash & mask;
            while (cells[i].idPlusOne != 0)
                i = (i + 1) & mask;
            cells[i] = {quint32(hash >> 32), quint32(id + 1)};
        }
    }
};

namespace {

// Numbers the distinct cells of rows [begin, end) from 0, into `ids`.
template <class Cancelled>
bool NumberCells(const LogTable &table, int column, size_t begin, size_t end, std::vector<quint32> &ids,
                 ColumnDictionary::Index &index, std::vector<ColumnDictionary::Value> &values, Cancelled cancelled)
{
    std::string_view previous;
    LineEncoding previousEncoding = LineEncoding::Ascii;
    quint32 previousId = 0;
    for (size_t id = begin; id < end; ++id) {
        if (id % CancelCheckRows == 0 && cancelled())
            return false;
        const std::string_view cell = table.cellBytes(RowId(id), column);
        const LineEncoding encoding = table.encoding(RowId(id));
        // Neighbouring rows often hold the same cell.
        if (id == begin || cell != previous || encoding != previousEncoding)
            previousId = index.idOf(cell, encoding, values);
        ids[id] = previousId;
        // Set again on each row because idOf may append to `values` and move the strings that an
        // earlier view pointed at.
        previous = values[previousId].bytes; // the cell's own bytes may not outlive the next cut
        previousEncoding = encoding;
    }
    return true;
}

} // namespace

std::shared_ptr<ColumnDictionary> ColumnDictionary::Build(const LogTable &table, int column,
                                                          const std::atomic<bool> *cancel)
{
    auto dictionary = std::make_shared<ColumnDictionary>();
    dictionary->column_ = column;
    std::vector<quint32> &ids = dictionary->ids_;
    ids.resize(size_t(table.totalRowCount()));
    const int parts = WorkerCount();
    // Each slice numbers its own distinct cells; the slices are joined after.
    std::vector<Index> indexes(static_cast<size_t>(parts));
    std::vector<std::vector<Value>> values(static_cast<size_t>(parts));
    std::atomic<bool> stopped = false;
    const auto cancelled = [&] { return stopped || (cancel && cancel->load(std::memory_order_relaxed)); };
    ParallelSlices(ids.size(), parts, [&](int part, size_t begin, size_t end) {
        if (!NumberCells(table, column, begin, end, ids, indexes[size_t(part)], values[size_t(part)], cancelled))
            stopped = true;
    });
    if (stopped)
        return nullptr;
    auto index = std::make_shared<Index>(std::move(indexes[0]));
    dictionary->values_ = std::move(values[0]);
    // Slice 0 with cells A, B and slice 1 with B, C give joined = {1, 2}: id 0 in slice 1 becomes
    // 1, and C enters the list as id 2.
    for (int part = 1; part < parts; ++part) {
        std::vector<quint32> joined;
        joined.reserve(values[size_t(part)].size());
        for (const Value &value : values[size_t(part)])
            joined.push_back(index->idOf(value.bytes, value.encoding, dictionary->values_));
        // These bounds must equal those ParallelSlices gave this part, or ids would be translated
        // through another slice's list.
        const size_t begin = ids.size() * size_t(part) / size_t(parts);
        const size_t end = ids.size() * size_t(part + 1) / size_t(parts);
        for (size_t id = begin; id < end; ++id)
            ids[id] = joined[ids[id]];
    }
    dictionary->index_ = std::move(index);
    dictionary->narrow();
    return dictionary;
}

void ColumnDictionary::narrow()
{
    // Ids start at 0, so 65536 values still fit in 16 bits. An empty ids_ is the sign by which
    // idOf and rowCount read narrowIds_ instead.
    if (values_.size() > size_t(std::numeric_limits<quint16>::max()) + 1 || ids_.empty())
        return;
    narrowIds_.assign(ids_.begin(), ids_.end());
    ids_ = {};
}

void ColumnDictionary::widen()
{
    if (narrowIds_.empty())
        return;
    ids_.assign(narrowIds_.begin(), narrowIds_.end());
    narrowIds_ = {};
}

void ColumnDictionary::update(const LogTable &table)
{
    const size_t rows = size_t(table.totalRowCount());
    if (rows == rowCount())
        return;
    // The steps below work on ids_ alone, and new cells may push the count past 16 bits.
    widen();
    if (rows < ids_.size()) {
        ids_.resize(rows);
    } else {
        const size_t begin = ids_.size();
        ids_.resize(rows);
        NumberCells(table, column_, begin, rows, ids_, *index_, values_, [] { return false; });
    }
    narrow();
}
