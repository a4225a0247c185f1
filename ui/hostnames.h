#pragma once

#include "columns.h"
#include "logtable.h"

#include <QHash>
#include <QString>

#include <optional>

// Two columns after the eleven of the log line: the names of the From and To addresses,
// filled by "Resolve all host address". Hidden until that has run.
inline constexpr int ColFromName = ColumnCount;
inline constexpr int ColToName = ColumnCount + 1;
inline constexpr int ListColumnCount = ColumnCount + 2;

inline bool IsHostNameColumn(int column) { return column == ColFromName || column == ColToName; }
QString HostNameColumnHeader(int column);
// The address column whose names a name column shows.
inline int AddressColumnOf(int nameColumn) { return nameColumn == ColFromName ? ColFrom : ColTo; }

// The names found so far, by the address text as the log writes it. An address without
// a name has none here, and its name cell stays empty.
class HostNames {
public:
    void Set(const QString &address, const QString &name) { names_.insert(address, name); }
    QString NameOf(const QString &address) const { return names_.value(address); }
    bool IsEmpty() const { return names_.isEmpty(); }
    void Clear() { names_.clear(); }

private:
    QHash<QString, QString> names_;
};

// A name column's cell of a row.
QString HostNameCell(const LogTable &table, const HostNames &names, RowId id, int nameColumn);
// Stable sort by a name column, ignoring case; rows without a name sort as empty texts.
void SortRowsByHostName(LogTable &table, const HostNames &names, int nameColumn, bool ascending);
// The first row from `from` on whose name cell contains `text` (ignoring case).
std::optional<qsizetype> FindRowByHostName(const LogTable &table, const HostNames &names, int nameColumn,
                                           const QString &text, qsizetype from);
// The last position at or before `from` whose name contains `text`.
std::optional<qsizetype> FindRowBackwardByHostName(const LogTable &table, const HostNames &names, int nameColumn,
                                                   const QString &text, qsizetype from);
// Keeps the rows whose name cell contains `text` (ignoring case).
void KeepRowsWithHostName(LogTable &table, const HostNames &names, int nameColumn, const QString &text);
