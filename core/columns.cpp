#include "columns.h"

const QString &LogRecord::cell(int column) const
{
    const std::array<const QString *, ColumnCount> cells = {
        &Type, &Date, &Rule, &Action, &Direction, &Protocol, &From, &PortFrom, &To, &PortTo, &Owner,
    };
    return *cells.at(column);
}
