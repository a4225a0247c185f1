/*
 * Presents a LogTable to Qt's views as a flat model and picks Type colours that can be read on the
 * list's background. Changes of the table are enclosed by a begin and an end half, run by the
 * session's signals or by reset(), rearrange() and appendRows(). The persistent index lists and
 * inserting_ carry state from one half to the other, so the halves must come in pairs and not
 * nest. Cell texts go through recordOf(), whose cache of one row is dropped on resets and
 * rearrangements.
 */
#include "logtablemodel.h"

#include "logsession.h"

#include <QPalette>
#include <cmath>

namespace {

// Runs from 0 for black to 1 for white. The channels are made linear before they are weighted,
// since stored sRGB values are not proportional to light.
double RelativeLuminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace

// Each step moves a channel a quarter of the way to 255 plus 1: 110 becomes 147, then 175. The
// extra 1 keeps channels close to 255 moving when the division gives 0. Even black turns white
// after 16 steps, so 20 are enough; if white does not reach `wanted` either, the colour comes back
// with less contrast. It can only lighten, which suits dark backgrounds.
QColor ReadableOn(QColor colour, const QColor &background, double wanted)
{
    const auto lighter = [](int channel) { return std::min(255, channel + (255 - channel) / 4 + 1); };
    for (int step = 0; step < 20 && ContrastRatio(colour, background) < wanted; ++step)
        colour = QColor(lighter(colour.red()), lighter(colour.green()), lighter(colour.blue()));
    return colour;
}

// The lighter colour is always divided by the darker, so the order of the arguments does not
// matter. Black and white give 1.05 / 0.05 = 21, and equal colours give 1.
double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A palette is dark when its background is darker than its text.
RowColours RowColoursFor(const QPalette &palette)
{
    const QColor background = palette.color(QPalette::Base);
    // Equal lightness counts as a light palette.
    if (background.lightnessF() >= palette.color(QPalette::Text).lightnessF())
        return {QColor(255, 0, 0), QColor(0, 0, 255)};
    return {ReadableOn(QColor(255, 110, 110), background), ReadableOn(QColor(120, 160, 255), background)};
}

LogTableModel::LogTableModel(const LogTable &table, QObject *parent)
    : QAbstractItemModel(parent), table_(table), colours_(RowColoursFor(QPalette()))
{
}

LogTableModel::LogTableModel(const LogSession &session, QObject *parent) : LogTableModel(session.table(), parent)
{
    // The first signal of each pair has to arrive before the table changes, because beginAppend()
    // reads the old row count and beginRearrange() the old row ids.
    connect(&session, &LogSession::rowsAboutToBeAppended, this, &LogTableModel::beginAppend);
    connect(&session, &LogSession::rowsAppended, this, &LogTableModel::endAppend);
    connect(&session, &LogSession::rowsAboutToBeRearranged, this, &LogTableModel::beginRearrange);
    connect(&session, &LogSession::rowsRearranged, this, &LogTableModel::endRearrange);
    connect(&session, &LogSession::rowsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&session, &LogSession::rowsReset, this, [this] {
        // The same id may stand for another line after the reset, so the cached record must go
        // before the views read again.
        cachedId_.reset();
        endResetModel();
    });
}

void LogTableModel::setRowColours(const RowColours &colours)
{
    if (colours.deny == colours_.deny && colours.other == colours_.other)
        return;
    colours_ = colours;
    // Only the Type column uses these colours. Without rows there is no valid index to name, hence
    // the check.
    if (rowCount() > 0)
        emit dataChanged(index(0, ColType), index(rowCount() - 1, ColType), {Qt::ForegroundRole});
}

QModelIndex LogTableModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= ListColumnCount)
        return {};
    return createIndex(row, column);
}

QModelIndex LogTableModel::parent(const QModelIndex &) const
{
    return {};
}

int LogTableModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children; a count for a valid parent would make the views treat the list as a
    // tree.
    return parent.isValid() ? 0 : int(table_.rowCount());
}

int LogTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ListColumnCount;
}

QVariant LogTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RowId id = table_.idAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (IsHostNameColumn(index.column())) {
            const LogRecord &record = recordOf(id);
            // Name cells are looked up at each request, so a name added later shows as soon as the
            // cell is painted again.
            return names_ ? names_->NameOf(index.column() == ColFromName ? record.From : record.To) : QString();
        }
        return recordOf(id).cell(index.column());
    case Qt::ForegroundRole:
        // A logged-only entry of another format is neither red nor blue: the
        // view draws it in the palette's text colour.
        if (index.column() == ColType && !table_.isLogOnly(id))
            return table_.isDeny(id) ? colours_.deny : colours_.other;
        return {};
    default:
        return {};
    }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ListColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return IsHostNameColumn(section) ? HostNameColumnHeader(section) : ColumnHeader(section);
    // The two port columns share the header "Port".
    if (role == Qt::ToolTipRole && section == ColPortFrom)
        return QStringLiteral("Source port");
    if (role == Qt::ToolTipRole && section == ColPortTo)
        return QStringLiteral("Destination port");
    // The address columns sort by value, not as text.
    if (role == Qt::ToolTipRole && (section == ColFrom || section == ColTo))
        return QStringLiteral("Sorts by address: IPv4 by number (192.0.2.2 before 192.0.2.10), then IPv6");
    return {};
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void LogTableModel::reset(const std::function<void()> &change)
{
    beginResetModel();
    cachedId_.reset();
    change();
    endResetModel();
}

void LogTableModel::rearrange(const std::function<void()> &change)
{
    beginRearrange();
    change();
    endRearrange();
}

// Persistent indexes hold row numbers, which mean nothing after a sort, so the row id behind each
// is kept as well. The list is read after the signal because views and selections may create
// persistent indexes in answer to it.
void LogTableModel::beginRearrange()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    persistentBefore_ = persistentIndexList();
    persistentIds_.clear();
    persistentIds_.reserve(size_t(persistentBefore_.size()));
    for (const QModelIndex &index : persistentBefore_)
        persistentIds_.push_back(table_.idAt(index.row()));
}

// A row taken back (a followed log's unfinished last line) leaves its id to the next row.
void LogTableModel::endRearrange()
{
    cachedId_.reset();
    // The positions come in the order of persistentIds_. An index on row 5 whose row is sorted to
    // the top becomes row 0 in the same column; a row that was filtered out has a negative
    // position and its index becomes invalid.
    const std::vector<qsizetype> positions = table_.positionsOf(persistentIds_);
    QModelIndexList after;
    after.reserve(persistentBefore_.size());
    for (qsizetype i = 0; i < persistentBefore_.size(); ++i) {
        const qsizetype position = positions[size_t(i)];
        after.append(position < 0 ? QModelIndex() : createIndex(int(position), persistentBefore_[i].column()));
    }
    changePersistentIndexList(persistentBefore_, after);
    persistentBefore_.clear();
    persistentIds_.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LogTableModel::hostNamesChanged()
{
    // The two name columns are neighbours, so one range covers both.
    if (rowCount() > 0)
        emit dataChanged(index(0, ColFromName), index(rowCount() - 1, ColToName), {Qt::DisplayRole});
}

void LogTableModel::appendRows(qsizetype count, const std::function<void()> &append)
{
    beginAppend(count);
    append();
    endAppend();
}

// With 100 rows and a count of 50, rows 100 to 149 are announced. A count of 0 would give a last
// row before the first, which Qt does not allow, so nothing is announced and inserting_ tells
// endAppend() to stay silent too.
void LogTableModel::beginAppend(qsizetype count)
{
    inserting_ = count > 0;
    if (inserting_)
        beginInsertRows({}, rowCount(), int(rowCount() + count - 1));
}

void LogTableModel::endAppend()
{
    if (std::exchange(inserting_, false))
        endInsertRows();
}

RowRef LogTableModel::refAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return table_.refAt(row);
}

std::optional<int> LogTableModel::rowOf(const RowRef &ref) const
{
    const std::optional<qsizetype> position = table_.positionOf(ref);
    if (!position)
        return std::nullopt;
    return int(*position);
}

// The reference is to the cache and changes with the next call for another row, so use it at once
// or copy it. An empty cachedId_ differs from every id, which makes the first call after a reset
// cut the line anew.
const LogRecord &LogTableModel::recordOf(RowId id) const
{
    if (cachedId_ != id) {
        cachedRecord_ = table_.record(id);
        cachedId_ = id;
    }
    return cachedRecord_;
}
