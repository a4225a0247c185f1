#pragma once

#include "columns.h"
#include "formats/entryreader.h"
#include "logline.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// A row's identity within one LogTable: it does not change when sorts move the
// row or filters hide other rows.
using RowId = quint32;

// A reference to one row that can tell when its row has gone (dropped by
// clearing the table) or is hidden by the filters, which reads as gone until
// they show it again. The default value refers to none.
class RowRef {
public:
    RowRef() = default;
    bool isNone() const { return generation_ == 0; }
    friend bool operator==(const RowRef &, const RowRef &) = default;

private:
    friend class LogTable;
    RowRef(quint64 generation, RowId id) : generation_(generation), id_(id) {}
    quint64 generation_ = 0;
    RowId id_ = 0;
};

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
        MappedFlag = 1 << 6,     // an entry of another format; the width bits hold its LineType
    };

    qint64 offset() const { return qint64(offsetLow) | (qint64(offsetHigh) << 32); }

    friend bool operator==(const StoredRow &, const StoredRow &) = default;
};
static_assert(sizeof(StoredRow) == 12);

// Rows made away from the table (by a loader thread), appended as one block;
// for entries of another format, the context each holds from (its index in
// the block on).
struct RowBlock : std::vector<StoredRow> {
    std::vector<std::pair<size_t, EntryContext>> contexts;
};
using RowBlocks = std::vector<RowBlock>;

// Orders rows by the active sort: less(a, b) is true when a goes before b.
using RowLess = std::function<bool(RowId, RowId)>;
// Tells whether a row passes the active filters.
using RowVisible = std::function<bool(RowId)>;

class ColumnDictionary;
class MappedFile;

// The rows of the log list. The bytes of every loaded line are kept once,
// mostly in a read-only mapping of the log file (the page cache's memory, not
// the process's); a row keeps only where its line lies, how it is decoded and
// the parser state it started with, so any cell can be cut again on demand.
// Every loaded row stays; filters only hide rows. Positions are 0-based places
// of the shown rows in the present order (the list shows position p as row
// p + 1); sorts order every row, shown or hidden.
class LogTable {
public:
    LogTable();
    ~LogTable();
    LogTable(const LogTable &) = delete;
    LogTable &operator=(const LogTable &) = delete;

    // Removes every row and the text; references to old rows read as gone.
    void clear();
    // Exchanges the rows and the text of two tables; references to the rows
    // go with them, so references into this table read as gone afterwards.
    void swap(LogTable &other) noexcept;

    // The shown rows.
    qsizetype rowCount() const { return filtered_ ? qsizetype(shown_.size()) : storedRowCount(); }
    RowId idAt(qsizetype position) const { return filtered_ ? shown_[size_t(position)] : orderedIdAt(position); }
    // Every row, shown or hidden, in the present order.
    qsizetype totalRowCount() const { return storedRowCount(); }
    RowId orderedIdAt(qsizetype index) const { return identityOrder_ ? RowId(index) : order_[size_t(index)]; }

    RowRef refAt(qsizetype position) const { return RowRef(generation_, idAt(position)); }
    // The row a reference designates, or nothing when it has gone.
    std::optional<RowId> resolve(const RowRef &ref) const;
    // The present position of a row, or nothing when it has gone (one pass).
    std::optional<qsizetype> positionOf(const RowRef &ref) const;
    // Present positions of several rows in one pass; -1 for a row that has gone.
    std::vector<qsizetype> positionsOf(const std::vector<RowId> &ids) const;

    // Cell texts. Column 0 (or below) is "Deny", "Permit" or the line's first
    // character; "Log" for a logged-only entry of another format.
    QString cell(RowId id, int column) const;
    // A cell's bytes in the row's encoding; for fast scans. They lie within the
    // text, except for cells that an entry of another format makes (a
    // reformatted date, "ICMP Echo", ...): those stay valid only until a few
    // more cells are asked for on the same thread, so read them at once.
    std::string_view cellBytes(RowId id, int column) const;
    // All cells of a row at once (one cut of its line).
    LogRecord record(RowId id) const;
    // The bytes of all cells at once, in the row's encoding; for fast scans.
    std::array<std::string_view, ColumnCount> cellsBytes(RowId id) const;
    bool isDeny(RowId id) const;
    // An entry of another format that neither permits nor denies (Type "Log").
    bool isLogOnly(RowId id) const;
    // How the list shows the row: denied (red), permitted (blue) or neither
    // (a logged-only entry, not coloured).
    LineType verdict(RowId id) const;
    // The raw bytes of a row's line and how they decode; for fast scans.
    std::string_view lineBytes(RowId id) const;
    LineEncoding encoding(RowId id) const;
    // Asks the processor for a row's place (stage 0) or its line (stage 1)
    // ahead of use, for scans in the present order, which jump around the text.
    void prefetch(RowId id, int stage) const;

    // --- Loading. A row's offset counts through three parts of the text, one
    // after the other: the mapped log file (below textBase()), the text buffer
    // (from textBase() on: what was not mapped, read by the loader), and the
    // blocks that a followed log appends after that. An empty table takes the
    // mapping (whose first `textBase` bytes hold the rows' lines) before any row.
    void adoptMapping(std::shared_ptr<const MappedFile> mapped, qint64 textBase);
    bool hasText() const { return mapped_ || !text_.isEmpty(); }
    QByteArray &text() { return text_; }
    const QByteArray &text() const { return text_; }
    // The log's first bytes, at most `count` of them, wherever they are kept.
    QByteArray leadingBytes(qsizetype count) const;
    // A parsed line at `lineOffset` within the text buffer.
    void appendRow(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding,
                   int protocolWidthBefore, const ParsedLine &parsed);
    // An entry of another format at `lineOffset` within the text buffer, read in `context`.
    void appendEntry(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding, const MappedLine &entry,
                     const EntryContext &context);
    // A row whose line lies at `lineOffset` in the row offsets' count.
    static StoredRow packRow(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding,
                             int protocolWidthBefore, bool isDeny);
    static StoredRow packEntry(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding, const MappedLine &entry);
    // Appends rows at the end of the present order, in one go.
    void appendRows(const RowBlock &rows);
    // While another thread still reads the log into its own buffer, the table
    // looks at the part read so far without owning it; at the end it takes the
    // buffer over (the same bytes at the same place, so every row stays valid).
    void viewText(const char *bytes, qsizetype size);
    void adoptText(QByteArray &&text);
    // Bytes that arrive after the load (a followed log): kept in blocks of their
    // own, so the loaded text is never copied to grow. Returns the offset of the
    // first byte, for the rows of lines within them.
    qint64 appendText(std::string_view bytes);

    // Rows appended after a sort or a filter: takes the rows from `firstNew` on
    // out of the end of the present order and puts them where `less` places
    // them, each after the rows it compares equal to; hides those that
    // `visible` rejects and shows the others. Empty functions leave the order
    // or the shown rows as they are.
    void placeNewRows(RowId firstNew, const RowLess &less, const RowVisible &visible);
    // Takes the last stored row away for good (a followed line that went on
    // after all); false, and nothing done, when `id` is not the last row.
    bool withdrawLastRow(RowId id);
    // The number of rows stored, shown or not; new rows get ids from here on.
    RowId nextRowId() const { return RowId(storedRowCount()); }

    // False once the mapped log file became shorter than when it was mapped
    // (another process cut it): its lines can no longer be read. Checks the
    // file's size; call it before a pass over every row.
    bool textIntact() const;

    // The distinct cells of a column and which one each row holds: built on
    // first use on all processors, then kept (for the few columns used last)
    // and brought up to date with the rows. Nothing when `cancel` was set
    // while it was built. One thread at a time may ask.
    std::shared_ptr<const ColumnDictionary> dictionary(int column, const std::atomic<bool> *cancel = nullptr) const;
    // The column's dictionary when one is kept, else nothing (none is built).
    std::shared_ptr<const ColumnDictionary> keptDictionary(int column) const;

    // --- Whole-table operations, each one pass over the rows.
    // Shows exactly the rows for which shows(RowId) is true; every row is tested.
    template <class Shows> void showOnly(Shows shows);
    // Hides the shown rows for which shows(RowId) is false; hidden rows stay hidden.
    template <class Shows> void hideFailing(Shows shows);
    // Shows every row again.
    void showAll();
    // Whether the shown rows are a chosen subset (after showOnly or hideFailing).
    bool isFiltered() const { return filtered_; }
    bool isShown(RowId id) const;
    // Reorders all rows by a stable sort; less(RowId, RowId).
    template <class Less> void stableSort(Less less);
    // Puts all rows into a new order, in place: rowAt(i) is the row for index i
    // of the whole order and names each row once.
    template <class RowAt> void setOrder(RowAt rowAt);

private:
    class RowStore;

    qsizetype storedRowCount() const;
    // Cuts a row's line again, up to cell lastColumn; the ranges index lineBytes(id).
    ParsedLine parse(RowId id, int lastColumn = ColOwner) const;
    bool isMapped(RowId id) const;
    // Cuts an entry of another format again, into one of a few per-thread slots.
    const MappedLine &recut(RowId id) const;
    void materializeOrder();
    void setHidden(RowId id, bool hidden);
    // Takes the shown rows from the whole order again, after a reorder.
    void collectShown();

    struct DictionaryCache;

    std::string_view appendedBytes(qint64 offset, qsizetype length) const;
    void pushRow(const StoredRow &row);
    void noteContext(RowId id, const EntryContext &context);

    std::shared_ptr<const MappedFile> mapped_;
    const char *mappedBytes_ = nullptr;
    qint64 textBase_ = 0;

    QByteArray text_;
    // Text appended after the load; offsets go on from the end of text_.
    struct TextBlock {
        qint64 offset;
        QByteArray bytes;
    };
    std::vector<TextBlock> appended_;
    std::unique_ptr<RowStore> rows_;
    // The contexts of the entries of other formats: each holds from its row
    // on, up to the next one's row (a change of "#Fields:" starts a new one).
    std::vector<std::pair<RowId, EntryContext>> contexts_;
    // The present order of every row; while identityOrder_ holds, index i is
    // row i and order_ is left empty to save memory on a freshly loaded log.
    std::vector<RowId> order_;
    bool identityOrder_ = true;
    // While filtered_, the shown rows in the present order; empty otherwise.
    std::vector<RowId> shown_;
    bool filtered_ = false;
    quint64 generation_;
    std::unique_ptr<DictionaryCache> dictionaries_;
};

// The tests run in file order, whatever the present order: the lines are then
// read front to back, which after a sort is several times faster than
// following the order around the text.
template <class Shows> void LogTable::showOnly(Shows shows)
{
    std::vector<bool> passed(static_cast<size_t>(totalRowCount()));
    for (RowId id = 0; id < RowId(passed.size()); ++id) {
        passed[id] = shows(id);
        setHidden(id, !passed[id]);
    }
    std::vector<RowId> shown;
    for (qsizetype i = 0; i < totalRowCount(); ++i) {
        if (const RowId id = orderedIdAt(i); passed[id])
            shown.push_back(id);
    }
    shown.shrink_to_fit();
    shown_ = std::move(shown);
    filtered_ = true;
}

template <class Shows> void LogTable::hideFailing(Shows shows)
{
    if (!filtered_) {
        showOnly(shows);
        return;
    }
    std::vector<bool> failed(static_cast<size_t>(totalRowCount()));
    for (RowId id = 0; id < RowId(failed.size()); ++id) {
        if (isShown(id) && !shows(id)) {
            failed[id] = true;
            setHidden(id, true);
        }
    }
    std::erase_if(shown_, [&](RowId id) { return failed[id]; });
    shown_.shrink_to_fit();
}

template <class RowAt> void LogTable::setOrder(RowAt rowAt)
{
    materializeOrder();
    for (size_t i = 0; i < order_.size(); ++i)
        order_[i] = rowAt(qsizetype(i));
    collectShown();
}

template <class Less> void LogTable::stableSort(Less less)
{
    materializeOrder();
    std::stable_sort(order_.begin(), order_.end(), less);
    collectShown();
}
