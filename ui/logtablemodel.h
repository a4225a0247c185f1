#pragma once

#include "hostnames.h"
#include "logtable.h"

class LogSession;

#include <QAbstractItemModel>
#include <QColor>
#include <functional>
#include <optional>

// The colours of the Type cells: denied rows and the others. Under a light
// palette they are pure red and pure blue; under a dark one, lighter variants
// that keep a contrast of at least 4.5:1 against the list's background.
struct RowColours {
    QColor deny;
    QColor other;
};
RowColours RowColoursFor(const QPalette &palette);
// The contrast ratio of two colours (1 to 21), as accessibility guidelines define it.
double ContrastRatio(const QColor &a, const QColor &b);
// The colour mixed towards white, step by step, until its contrast with
// `background` is at least `wanted` (4.5:1 for text, 3:1 for pictures).
QColor ReadableOn(QColor colour, const QColor &background, double wanted = 4.5);

// A thin item model over the rows of a LogTable: the eleven columns of the log
// line and the two host-name columns, one row per table position. Texts are cut from the table only for the cell and role that
// the view asks for, so a log of millions of lines costs no memory here.
// Every change of the table goes through reset() or rearrange(), which tell
// the view once.
class LogTableModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit LogTableModel(const LogTable &table, QObject *parent = nullptr);
    // A model over the rows of `session`, told of every change of them.
    explicit LogTableModel(const LogSession &session, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Runs a change that replaces the rows (clearing, loading) as a model reset.
    void reset(const std::function<void()> &change);
    // Runs a change that reorders rows or removes some (sorts, filters) as one
    // layout change: selections and other persistent indexes follow their rows,
    // and those of removed rows become invalid.
    void rearrange(const std::function<void()> &change);

    // The colours for a new palette; the view is told to paint again.
    void setRowColours(const RowColours &colours);
    // The names that the host-name columns show (none until set), and the signal
    // that they have grown.
    void setHostNames(const HostNames *names) { names_ = names; }
    void hostNamesChanged();
    // Runs a change that adds `count` rows at the end of the present order (a
    // block of a load, or of a followed log) as one insert.
    void appendRows(qsizetype count, const std::function<void()> &append);

    // The row at a view row number (0-based), and back; nothing for a row that has gone.
    RowRef refAt(int row) const;
    std::optional<int> rowOf(const RowRef &ref) const;

private:
    const LogRecord &recordOf(RowId id) const;
    void beginRearrange();
    void endRearrange();
    void beginAppend(qsizetype count);
    void endAppend();

    const LogTable &table_;
    // Between the two halves of a rearrangement: the persistent indexes and their rows.
    QModelIndexList persistentBefore_;
    std::vector<RowId> persistentIds_;
    bool inserting_ = false;
    RowColours colours_;
    const HostNames *names_ = nullptr;
    // The last row whose cells were asked for: a row's eleven cells are drawn
    // one after the other, so its line is cut once for all of them.
    mutable std::optional<RowId> cachedId_;
    mutable LogRecord cachedRecord_;
};
