// The main window's state kept between runs: its place and size, each view's
// size, the list's columns, the search column and the recent files.
#include "form1.h"

#include "settings.h"

#include <QHeaderView>
#include <QTableView>

namespace {
constexpr std::array<View, 3> SavedViews = {View::Log, View::Zoom, View::Help};
} // namespace

// Before the window is shown: its place, size and maximised state, and the
// sizes the user gave the views. False when there was nothing to restore.
bool Form1::RestoreWindowState()
{
    settings_ = std::make_unique<ViewerSettings>();
    for (View view : SavedViews) {
        if (const std::optional<QSize> size = settings_->viewSize(int(view))) {
            viewSizes_.user[view] = *size;
            viewSizes_.userResized = true;
        }
    }
    const QByteArray geometry = settings_->windowGeometry();
    return !geometry.isEmpty() && restoreGeometry(geometry);
}

// After the start-up load: the columns and the search column.
void Form1::RestoreListState()
{
    const QByteArray columns = settings_->columnState();
    QHeaderView *header = ListView1->horizontalHeader();
    if (!columns.isEmpty() && header->restoreState(columns)) {
        // The saved state also holds a sort indicator; the rows are in file order.
        header->setSortIndicator(-1, Qt::AscendingOrder);
    }
    // The host-name columns show only once addresses are resolved, whatever was kept.
    for (int column : {ColFromName, ColToName})
        ListView1->setColumnHidden(column, true);
    if (const std::optional<int> column = settings_->searchColumn())
        searchBar_->RestoreSearchColumn(*column);
}

void Form1::SaveState()
{
    settings_->setWindowGeometry(saveGeometry());
    for (const auto &[view, size] : viewSizes_.user)
        settings_->setViewSize(int(view), size);
    settings_->setColumnState(ListView1->horizontalHeader()->saveState());
    if (const int column = searchBar_->position().SearchColumn; column >= 0)
        settings_->setSearchColumn(column);
    settings_->sync();
}
