#include "logtablemodel.h"

#include <QColor>

namespace {
const QColor DenyColour(255, 0, 0);
const QColor OtherColour(0, 0, 255);
} // namespace

LogTableModel::LogTableModel(LogTable &table, QObject *parent) : QAbstractItemModel(parent), table_(table) {}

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
            return names_ ? names_->NameOf(index.column() == ColFromName ? record.From : record.To) : QString();
        }
        return recordOf(id).cell(index.column());
    case Qt::ForegroundRole:
        // A logged-only entry of another format is neither red nor blue: the
        // view draws it in the palette's text colour.
        if (index.column() == ColType && !table_.isLogOnly(id))
            return table_.isDeny(id) ? DenyColour : OtherColour;
        return {};
    default:
        return {};
    }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ListColumnCount)
        return {};
    return IsHostNameColumn(section) ? HostNameColumnHeader(section) : ColumnHeader(section);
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
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<RowId> ids;
    ids.reserve(size_t(before.size()));
    for (const QModelIndex &index : before)
        ids.push_back(table_.idAt(index.row()));

    change();

    const std::vector<qsizetype> positions = table_.positionsOf(ids);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const qsizetype position = positions[size_t(i)];
        after.append(position < 0 ? QModelIndex() : createIndex(int(position), before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LogTableModel::hostNamesChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, ColFromName), index(rowCount() - 1, ColToName), {Qt::DisplayRole});
}

void LogTableModel::appendRows(qsizetype count, const std::function<void()> &append)
{
    if (count <= 0) {
        append();
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, int(first + count - 1));
    append();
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

const LogRecord &LogTableModel::recordOf(RowId id) const
{
    if (cachedId_ != id) {
        cachedRecord_ = table_.record(id);
        cachedId_ = id;
    }
    return cachedRecord_;
}
