/*
 * Turns a header click into a sort request, with the direction flipped first.
 */
#include "apilistview.h"

#include "textmatch.h"

SortRequest APIListView::ColumnClick(const QString &headerText, int column)
{
    // A numeric sort leaves the text column and direction as they were.
    if (ContainsText(headerText, QStringLiteral("Port"))) {
        NumericSortAscending = !NumericSortAscending;
        TextSortOn = false;
        return {SortRequest::Kind::Numeric, column, NumericSortAscending};
    }
    TextSortColumn = column;
    TextSortOn = true;
    TextSortDescending = !TextSortDescending;
    return {SortRequest::Kind::Text, column, !TextSortDescending};
}
