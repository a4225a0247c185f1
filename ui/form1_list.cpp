// The log list: its selection, the header clicks that sort it, the filter, and
// the commands that open the filter dialog, the statistics and the help view.
#include "form1.h"

#include "filterform.h"
#include "formstats.h"
#include "helptext.h"
#include "logtablemodel.h"
#include "rowops.h"
#include "textmatch.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

std::optional<qsizetype> Form1::currentRowNumber() const
{
    const std::optional<qsizetype> position = table_.positionOf(CurrentRow);
    if (!position)
        return std::nullopt;
    return *position + 1;
}

RowRef Form1::SelectedRow() const
{
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? RowRef() : model_->refAt(rows.first().row());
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

// A double-click anywhere on the list, also below its last row, opens the zoom
// view on the selected row.
bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        ListView1_DblClick();
    if (watched == LabNbItems && event->type() == QEvent::Resize)
        FitRecordCount();
    return QMainWindow::eventFilter(watched, event);
}

// Enter presses "Go", or the button that has the focus.
void Form1::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        PressDefaultButton();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// The port columns sort by number, the others alphabetically; rows that
// compare equal keep their order, and the current row stays on its row.
void Form1::ListView1_ColumnClick(int column)
{
    const QString headerText = model_->headerData(column, Qt::Horizontal).toString();
    const SortRequest sort = ListSort.ColumnClick(headerText, column);
    if (IsHostNameColumn(sort.column)) {
        model_->rearrange([&] { SortRowsByHostName(table_, hostNames_, sort.column, sort.ascending); });
        return;
    }
    activeSort_ = sort; // rows of a followed log find their place by it
    if (sort.kind == SortRequest::Kind::Numeric) {
        SortedColumn = sort.column;
        model_->rearrange([&] { SortRowsByNumber(table_, SortedColumn, sort.ascending); });
        return;
    }
    model_->rearrange([&] { SortRowsByText(table_, sort.column, !sort.ascending); });
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        ListView1->scrollTo(selected.first());
}

void Form1::Filter(int Column, const QString &FilterTxt)
{
    if (Column >= ListColumnCount)
        return; // no such column: nothing to test
    const QString text = TrimSpaces(FilterTxt);
    model_->rearrange([&] {
        if (IsHostNameColumn(Column))
            KeepRowsWithHostName(table_, hostNames_, Column, text);
        else
            KeepRowsContaining(table_, Column, text);
    });
    // Rows of a followed log pass every filter applied since the load.
    std::function<bool(RowId)> test;
    if (IsHostNameColumn(Column))
        test = [this, Column, text](RowId id) { return ContainsText(HostNameCell(table_, hostNames_, id, Column), text); };
    else
        test = ContainsTest(table_, Column, text);
    rowVisible_ = [before = rowVisible_, test](RowId id) { return (!before || before(id)) && test(id); };
    ListView1->viewport()->update();
    ShowLogView();
    ShowRecordCount();
}

// The filter dialog is not modal; while it is open, asking again brings it to the front.
void Form1::OpenFilterForm()
{
    if (!filterForm_) {
        filterForm_ = new FilterForm(
            ListView1->horizontalHeader(), [this](int column, const QString &text) { Filter(column, text); }, this);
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
    formStats_->Init(Counters.NbPermit, Counters.NbDeny, Counters.NbTCP, Counters.NbUDP, Counters.NbICMP);
}

void Form1::FillHelpList()
{
    HelpList->clear();
    HelpList->addItems(HelpLines());
}

void Form1::Help_Click()
{
    ShowHelpView();
}
