/*
 * Walks the menus of a menu bar down through their submenus, gathers one row for each command that
 * has key bindings, and shows the rows in a read-only table of two columns. The dialog collects
 * the rows once, while it is constructed, so a binding changed later appears only in a newly built
 * dialog. The bar is only read, and no pointer to it is kept.
 */
#include "shortcutsdialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString WithoutMnemonic(QString text)
{
    // Drops each & that is not followed by another, so "&File" gives "File" and "Save && &Quit"
    // gives "Save & Quit": the first of a doubled pair stays as the literal sign.
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

void CollectShortcuts(const QMenu *menu, const QString &path, QList<ShortcutEntry> &entries)
{
    for (const QAction *action : menu->actions()) {
        const QString command = path + QStringLiteral(" > ") + WithoutMnemonic(action->text());
        if (const QMenu *submenu = action->menu()) {
            // The submenu's own path becomes the prefix of its commands; the entry that opens it
            // gets no row.
            CollectShortcuts(submenu, command, entries);
            continue;
        }
        QStringList keys;
        for (const QKeySequence &key : action->shortcuts())
            keys.append(key.toString(QKeySequence::NativeText));
        // Separators and commands without a binding end here with no keys.
        if (!keys.isEmpty())
            entries.append({command, keys.join(QStringLiteral(", "))});
    }
}

} // namespace

QList<ShortcutEntry> MenuShortcuts(const QMenuBar *bar)
{
    QList<ShortcutEntry> entries;
    for (const QAction *action : bar->actions()) {
        if (const QMenu *menu = action->menu())
            CollectShortcuts(menu, WithoutMnemonic(menu->title()), entries);
    }
    return entries;
}

ShortcutsDialog::ShortcutsDialog(const QMenuBar *bar, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ShortcutsDialog"));
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    const QList<ShortcutEntry> entries = MenuShortcuts(bar);
    auto *table = new QTableWidget(int(entries.size()), 2, this);
    table->setObjectName(QStringLiteral("ShortcutsTable"));
    table->setAccessibleName(QStringLiteral("Keyboard shortcuts"));
    table->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Keys")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab moves the focus on to the Close button instead of from cell to cell.
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    for (int row = 0; row < entries.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(entries[row].command));
        table->setItem(row, 1, new QTableWidgetItem(entries[row].keys));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(buttons);
    resize(table->horizontalHeader()->length() + 60, 420);
}
