#pragma once

#include <QString>
#include <array>

// The columns of the log list, in the order in which a log line is cut.
// A column's index is also the cell number of a row: cell 0 is the row's own
// text, cells 1 to 11 its sub-items. Host, last, is the system log's host name
// of the line (empty where the format has none).
enum Column : int {
    ColType,
    ColDate,
    ColRule,
    ColAction,
    ColDirection,
    ColProtocol,
    ColFrom,
    ColPortFrom,
    ColTo,
    ColPortTo,
    ColOwner,
    ColHost,
};
inline constexpr int ColumnCount = 12;
// The columns of every format, before Host: what CSV and TSV exports and the
// list's copies hold unless other columns are asked for.
inline constexpr int BaseColumnCount = ColHost;

// Header texts; the two port columns share the header "Port".
inline constexpr std::array<const char *, ColumnCount> ColumnHeaders = {
    "Type", "Date", "Rule", "Action", "Direction", "Protocol",
    "From", "Port", "To", "Port", "Owner", "Host",
};

inline QString ColumnHeader(int column)
{
    return QString::fromLatin1(ColumnHeaders.at(column));
}

// One parsed log line: its texts in column order, none trimmed, and the
// flag that colours the row (red when true, blue when false).
struct LogRecord {
    QString Type, Date, Rule, Action, Direction, Protocol, From, PortFrom, To, PortTo, Owner, Host;
    bool IsDeny = false;

    const QString &cell(int column) const;
    QString &cell(int column);
};
