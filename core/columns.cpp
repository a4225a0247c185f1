/*
 * Maps a column number to the matching text of a record; at() throws std::out_of_range for any
 * other number.
 */
#include "columns.h"

const QString &LogRecord::cell(int column) const
{
    const std::array<const QString *, ColumnCount> cells = {
        &Type, &Date, &Rule, &Action, &Direction, &Protocol, &From, &PortFrom, &To, &PortTo, &Owner, &Host,
    };
    return *cells.at(column);
}

QString &LogRecord::cell(int column)
{
    return const_cast<QString &>(std::as_const(*this).cell(column));
}
