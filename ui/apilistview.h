#pragma once

#include "rowops.h"

#include <QString>

// The sort state of the log list. The two port columns sort by number and
// share one direction flag; every other column sorts as text (Date by time,
// From and To by address), and the direction of that text sort flips at every
// click on such a header, whichever column it is. Both directions live as long
// as the window: reloads and filters keep them.
class APIListView {
public:
    // Updates the state for a click on the header `headerText` of `column` and
    // says which sort to run.
    SortRequest ColumnClick(const QString &headerText, int column);

    // The reloads show rows in file order; the remembered directions stay.
    void SwitchTextSortOff() { TextSortOn = false; }

    bool numericSortAscending() const { return NumericSortAscending; }
    bool textSortOn() const { return TextSortOn; }
    int textSortColumn() const { return TextSortColumn; }
    bool textSortAscending() const { return !TextSortDescending; }

private:
    // Flipped before each numeric sort, so the first one is ascending.
    bool NumericSortAscending = false;
    bool TextSortOn = false;
    int TextSortColumn = 0;
    // Flipped before each text sort, so the first one is ascending too.
    bool TextSortDescending = true;
};
