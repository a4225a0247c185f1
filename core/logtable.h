#pragma once

#include "columns.h"
#include "logline.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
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

// The rows of the log list. The bytes of every loaded line are kept once, in
// one buffer; a row keeps only where its line lies, how it is decoded and the
// parser state it started with, so any cell can be cut again on demand.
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

    // Cell texts. Column 0 (or below) is "Deny", "Permit" or the line's first character.
    QString cell(RowId id, int column) const;
    // A cell's bytes within the text, in the row's encoding; for fast scans.
    std::string_view cellBytes(RowId id, int column) const;
    // All eleven cells of a row at once (one cut of its line).
    LogRecord record(RowId id) const;
    bool isDeny(RowId id) const;
    // The raw bytes of a row's line and how they decode; for fast scans.
    std::string_view lineBytes(RowId id) const;
    LineEncoding encoding(RowId id) const;
    // Asks the processor for a row's place (stage 0) or its line (stage 1)
    // ahead of use, for scans in the present order, which jump around the text.
    void prefetch(RowId id, int stage) const;
    // Cuts a row's line again, up to cell lastColumn; the ranges index
    // lineBytes(id). For scans that read several cells of each row.
    ParsedLine parse(RowId id, int lastColumn = ColOwner) const;

    // --- Loading: the loader reads file bytes straight into the text buffer
    // and appends one row per parsed line.
    QByteArray &text() { return text_; }
    const QByteArray &text() const { return text_; }
    void appendRow(qint64 lineOffset, qsizetype lineLength, LineEncoding encoding,
                   int protocolWidthBefore, const ParsedLine &parsed);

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
    void materializeOrder();
    void setHidden(RowId id, bool hidden);
    // Takes the shown rows from the whole order again, after a reorder.
    void collectShown();

    QByteArray text_;
    std::unique_ptr<RowStore> rows_;
    // The present order of every row; while identityOrder_ holds, index i is
    // row i and order_ is left empty to save memory on a freshly loaded log.
    std::vector<RowId> order_;
    bool identityOrder_ = true;
    // While filtered_, the shown rows in the present order; empty otherwise.
    std::vector<RowId> shown_;
    bool filtered_ = false;
    quint64 generation_;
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
