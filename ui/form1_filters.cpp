// The filter stack of the main window: the filter bar above the list, "Clear
// filters", and "Filter on this value" / "Exclude this value" on a cell.
#include "form1.h"

#include "filterbar.h"
#include "hostnames.h"
#include "logtablemodel.h"
#include "textmatch.h"
#include "twipsgeometry.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QToolButton>

void Form1::CreateFilterControls()
{
    filterBar_ = new FilterBar(centralWidget());
    filterBar_->hide();
    connect(filterBar_, &FilterBar::removeRequested, this, [this](int index) { RemoveFilter(index); });
    connect(filterBar_, &FilterBar::clearRequested, this, &Form1::ClearFiltersSubMenu_Click);
}

void Form1::Filter(int Column, const QString &FilterTxt)
{
    if (Column >= ListColumnCount)
        return; // no such column: nothing to test
    if (!LogTextIntact())
        return;
    const QString text = TrimSpaces(FilterTxt);
    if (IsHostNameColumn(Column)) {
        // Host names are not in the log: their test stays outside the stack,
        // and rows of a followed log pass it too.
        if (!text.isEmpty()) {
            const LogTable &table = session_->table();
            session_->addRowTest(
                [this, &table, Column, text](RowId id) {
                    return ContainsText(HostNameCell(table, hostNames_, id, Column), text);
                },
                [this, Column, text](LogTable &rows) { KeepRowsWithHostName(rows, hostNames_, Column, text); });
            ListView1->viewport()->update();
        }
        ShowLogView();
        ShowRecordCount();
        return;
    }
    if (!text.isEmpty()) {
        AddFilter({Column, FilterOperation::Contains, text});
        return;
    }
    // An empty text is in every cell: nothing to add, the list as it is.
    ShowLogView();
    ShowRecordCount();
}

bool Form1::AddFilter(const FilterSpec &spec, QString *error)
{
    auto made = RowFilter::Make(spec);
    if (const QString *reason = std::get_if<QString>(&made)) {
        if (error)
            *error = *reason;
        return false;
    }
    const RowFilter &filter = std::get<RowFilter>(made);
    if (!LogTextIntact())
        return true; // the rows are gone or being read again: nothing to filter
    filterUndo_.clear(); // what was removed before no longer goes back under this one
    menus_.UndoSubMenu->setEnabled(false);
    session_->addFilter(filter);
    ShowFilterChange(false);
    return true;
}

// The rows that only this filter hid come back, in their place in the present order.
void Form1::RemoveFilter(qsizetype index)
{
    if (index < 0 || index >= session_->filters().size() || !LogTextIntact())
        return;
    KeepFiltersForUndo();
    session_->removeFilter(index);
    ShowFilterChange(true);
}

void Form1::ClearFilters()
{
    if (session_->filters().isEmpty() && !session_->table().isFiltered())
        return;
    KeepFiltersForUndo();
    session_->clearFilters();
    ShowFilterChange(true);
}

// Removing a chip or clearing the filters can be undone (Edit > Undo).
void Form1::KeepFiltersForUndo()
{
    QList<FilterSpec> kept;
    const FilterStack &filters = session_->filters();
    for (qsizetype i = 0; i < filters.size(); ++i)
        kept.append(filters.at(i).spec());
    if (!kept.isEmpty())
        filterUndo_.append(kept);
    menus_.UndoSubMenu->setEnabled(!filterUndo_.isEmpty());
}

// The filters as they were before the last removal or clearing, in their order.
void Form1::UndoFilterChange()
{
    if (filterUndo_.isEmpty() || !LogTextIntact())
        return;
    const QList<FilterSpec> kept = filterUndo_.takeLast();
    session_->clearFilters();
    for (const FilterSpec &spec : kept)
        session_->addFilter(std::get<RowFilter>(RowFilter::Make(spec))); // made once already: valid
    menus_.UndoSubMenu->setEnabled(!filterUndo_.isEmpty());
    ShowFilterChange(false);
}

void Form1::ClearFiltersSubMenu_Click()
{
    ClearFilters();
}

// The reloads clear the rows with the filters; nothing to show until they are loaded.
void Form1::DropFilters()
{
    filterUndo_.clear();
    menus_.UndoSubMenu->setEnabled(false);
    filterBar_->setFilters({});
    menus_.ClearFiltersSubMenu->setEnabled(false);
    LayOutClient(centralWidget()->size());
}

// After the stack changed: the bar, the count, the log view. A current row that
// a filter hid is left alone (it reads as gone); when rows come back and
// nothing is selected, the current row is selected again if it is shown.
void Form1::ShowFilterChange(bool rowsMayReturn)
{
    const FilterStack &filters = session_->filters();
    QStringList descriptions;
    for (qsizetype i = 0; i < filters.size(); ++i)
        descriptions << filters.at(i).describe();
    filterBar_->setFilters(descriptions);
    menus_.ClearFiltersSubMenu->setEnabled(!filters.isEmpty());
    ListView1->viewport()->update();
    ShowLogView(); // places the bar
    ShowRecordCount();
    if (rowsMayReturn && !ListView1->selectionModel()->hasSelection()) {
        if (const std::optional<int> row = model_->rowOf(CurrentRow))
            SelectRow(*row);
    }
}

// While filters are active, the bar takes the top of the list's place; the
// list has just been given its whole place by LayOutClient.
void Form1::PlaceFilterBar()
{
    if (!filterBar_)
        return;
    const bool show = !session_->filters().isEmpty() && view_ == View::Log;
    const QRect area = ListView1->geometry();
    const int barHeight = show ? filterBar_->heightForWidth(area.width()) : 0;
    filterBar_->setGeometry(area.left(), area.top(), area.width(), barHeight);
    filterBar_->setVisible(show);
    ListView1->setGeometry(area.adjusted(0, barHeight, 0, 0));
}

// "Filter on this value" keeps the rows whose cell equals the clicked one;
// "Exclude this value" hides them.
void Form1::AddFilterActions(QMenu *menu, const QModelIndex &index)
{
    const int column = index.column();
    const QString value = index.data().toString();
    QAction *keep = menu->addAction(QStringLiteral("Filter on this value"));
    keep->setObjectName(QStringLiteral("FilterOnValue"));
    connect(keep, &QAction::triggered, this,
            [this, column, value] { AddFilter({column, FilterOperation::Equals, value}); });
    QAction *exclude = menu->addAction(QStringLiteral("Exclude this value"));
    exclude->setObjectName(QStringLiteral("ExcludeValue"));
    connect(exclude, &QAction::triggered, this,
            [this, column, value] { AddFilter({column, FilterOperation::NotEquals, value}); });
}
