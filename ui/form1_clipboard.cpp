// Copying rows to the clipboard and the list's context menu.
#include "form1.h"

#include "accessiblenames.h"

#include "listclipboard.h"
#include "logtablemodel.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTableView>

// Ctrl+C: the selected rows, top to bottom, as tab-separated lines.
void Form1::CopySubMenu_Click()
{
    const std::vector<qsizetype> rows = SelectedPositions(ListView1->selectionModel()->selection());
    if (!rows.empty())
        PutTextOnClipboard(RowsAsTsv(session_->table(), rows));
}

// One cell's text as it is shown, without escapes.
void Form1::CopyCell(const QModelIndex &cell)
{
    QGuiApplication::clipboard()->setText(model_->data(cell).toString());
}

void Form1::ShowListMenu(const QPoint &position)
{
    const QModelIndex cell = ListView1->indexAt(position);
    if (!cell.isValid())
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ListContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FillListMenu(menu, cell);
    GiveMnemonics(menu);
    menu->popup(ListView1->viewport()->mapToGlobal(position));
}

// The commands on the row and the cell under the mouse; commands that work
// on a cell's value join them here.
void Form1::FillListMenu(QMenu *menu, const QModelIndex &cell)
{
    menu->addAction(menus_.CopySubMenu);
    QAction *copyCell = menu->addAction(QStringLiteral("Copy cell"));
    copyCell->setObjectName(QStringLiteral("CopyCellMenu"));
    connect(copyCell, &QAction::triggered, this, [this, cell] { CopyCell(cell); });
    QAction *zoom = menu->addAction(QStringLiteral("Zoom"));
    zoom->setObjectName(QStringLiteral("ZoomMenu"));
    connect(zoom, &QAction::triggered, this, [this, row = cell.row()] {
        SelectRow(row);
        OpenZoomView();
    });
    menu->addSeparator();
    AddFilterActions(menu, cell);
}
