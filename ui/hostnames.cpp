/*
 * Shows, sorts, searches and filters the rows of a LogTable by the host names found for their
 * addresses. The names are not part of the table: HostNameCell() takes the row's address text from
 * the matching address column and looks it up in HostNames, and the other row functions build on
 * it. Their results therefore depend on the names known at the time of the call.
 */
#include "hostnames.h"

#include "textmatch.h"

#include <QHash>

#include <vector>

QString HostNameColumnHeader(int column)
{
    return column == ColFromName ? QStringLiteral("From name") : QStringLiteral("To name");
}

QString HostNameCell(const LogTable &table, const HostNames &names, RowId id, int nameColumn)
{
    return names.NameOf(table.cell(id, AddressColumnOf(nameColumn)));
}

void SortRowsByHostName(LogTable &table, const HostNames &names, int nameColumn, bool ascending)
{
    // Each row's folded name once, by row id, rather than in every comparison.
    QHash<RowId, QString> keys;
    keys.reserve(table.rowCount());
    for (qsizetype p = 0; p < table.rowCount(); ++p) {
        const RowId id = table.idAt(p);
        keys.insert(id, HostNameCell(table, names, id, nameColumn).toCaseFolded());
    }
    // Descending swaps the operands instead of reversing the result, so rows with equal names keep
    // their present order in both directions.
    table.stableSort([&](RowId a, RowId b) {
        const QString &left = keys[a];
        const QString &right = keys[b];
        return ascending ? left < right : right < left;
    });
}

std::optional<qsizetype> FindRowByHostName(const LogTable &table, const HostNames &names, int nameColumn,
                                           const QString &text, qsizetype from)
{
    for (qsizetype p = std::max<qsizetype>(from, 0); p < table.rowCount(); ++p) {
        if (ContainsText(HostNameCell(table, names, table.idAt(p), nameColumn), text))
            return p;
    }
    return std::nullopt;
}

std::optional<qsizetype> FindRowBackwardByHostName(const LogTable &table, const HostNames &names, int nameColumn,
                                                   const QString &text, qsizetype from)
{
    // A start past the end is pulled back to the last row; an empty table gives -1 and the loop
    // never runs.
    for (qsizetype p = std::min(from, table.rowCount() - 1); p >= 0; --p) {
        if (ContainsText(HostNameCell(table, names, table.idAt(p), nameColumn), text))
            return p;
    }
    return std::nullopt;
}

void KeepRowsWithHostName(LogTable &table, const HostNames &names, int nameColumn, const QString &text)
{
    table.hideFailing([&](RowId id) { return ContainsText(HostNameCell(table, names, id, nameColumn), text); });
}
