// The log list: its selection, the header clicks that sort it, the filter, and
// the commands that open the filter dialog, the statistics and the help view.
#include "form1.h"

#include "filterform.h"
#include "formstats.h"
#include "helpview.h"
#include "logtablemodel.h"
#include "rowops.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

std::optional<qsizetype> Form1::currentRowNumber() const
{
    const std::optional<qsizetype> position = session_->table().positionOf(CurrentRow);
    if (!position)
        return std::nullopt;
    return *position + 1;
}

// The focused row when it is selected, else the topmost selected row. The
// selection's ranges are read rather than its rows, which may be millions.
RowRef Form1::SelectedRow() const
{
    const QItemSelectionModel *selection = ListView1->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row()))
        return model_->refAt(current.row());
    int top = -1;
    for (const QItemSelectionRange &range : selection->selection())
        top = top < 0 ? range.top() : std::min(top, range.top());
    return top < 0 ? RowRef() : model_->refAt(top);
}

// Makes the row at `position` the list's one selected row and scrolls it into view.
void Form1::SelectRow(qsizetype position)
{
    const QModelIndex index = model_->index(int(position), 0);
    ListView1->selectionModel()->setCurrentIndex(index,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ListView1->scrollTo(index);
}

// Rows loaded into an empty list leave the first one selected.
void Form1::SelectFirstRowIfNone()
{
    if (model_->rowCount() > 0 && !ListView1->selectionModel()->hasSelection())
        SelectRow(0);
}

void Form1::ListView1_ItemClick()
{
    CurrentRow = SelectedRow();
}

// A double-click anywhere on the list, also below its last row, and Enter on
// the list open the zoom view on the selected row. A new size of the client
// area places the controls again.
bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape && CancelWorkOnEscape())
            return true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OpenZoomView();
            return true;
        }
    }
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        LayOutClient(static_cast<QResizeEvent *>(event)->size());
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        ListView1_DblClick();
    if (watched == LabNbItems && event->type() == QEvent::Resize)
        FitRecordCount();
    return QMainWindow::eventFilter(watched, event);
}

// Enter presses "Go", or the button that has the focus (the list takes its
// own Enter, see eventFilter).
void Form1::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        PressDefaultButton();
        return;
    }
    if (event->key() == Qt::Key_Escape && CancelWorkOnEscape())
        return;
    QMainWindow::keyPressEvent(event);
}

// The port columns sort by number, the Date column by time, From and To by address, the others
// alphabetically; rows that compare equal keep their order, and the current row stays on its row.
void Form1::ListView1_ColumnClick(int column)
{
    if (!LogTextIntact())
        return;
    const QString headerText = model_->headerData(column, Qt::Horizontal).toString();
    // A cancel goes back to the state before the first click that a running sort answers.
    if (!session_->isSorting())
        sortBefore_ = SortStateBefore{ListSort, settledIndicator_};
    const SortRequest sort = ListSort.ColumnClick(headerText, column);
    ListView1->horizontalHeader()->setSortIndicator(sort.column,
                                                    sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (IsHostNameColumn(sort.column)) {
        session_->cancelSort();
        session_->rearrange(
            [&](LogTable &table) { SortRowsByHostName(table, hostNames_, sort.column, sort.ascending); });
        SettleSortIndicator();
        return;
    }
    // Rows of a followed log find their place by the session's sort, which
    // runs in the background (SortFinished).
    session_->startSort(sort);
}

// The filter dialog is not modal; while it is open, asking again brings it to the front.
void Form1::OpenFilterForm()
{
    if (!filterForm_) {
        filterForm_ = new FilterForm(ListView1->horizontalHeader(), [this](const FilterSpec &spec) {
            if (spec.operation == FilterOperation::Contains)
                Filter(spec.column, spec.value);
            else
                AddFilter(spec);
        }, this);
    }
    filterForm_->show();
    filterForm_->raise();
    filterForm_->activateWindow();
}

void Form1::FilerSubMenu_Click()
{
    OpenFilterForm();
}

void Form1::PicFilter_Click()
{
    OpenFilterForm();
}

// The statistics read the counts of the last successful load.
void Form1::StatsSubMenu_Click()
{
    if (!formStats_)
        formStats_ = new FormStats(this);
    const RequestCounters &counts = session_->counters();
    formStats_->Init(counts.NbPermit, counts.NbDeny, counts.NbTCP, counts.NbUDP, counts.NbICMP);
}

void Form1::FillHelpList()
{
    helpView_->FillHelpList();
}

void Form1::Help_Click()
{
    ShowHelpView();
}
