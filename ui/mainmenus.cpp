/*
 * Builds the menu bar of the main window and collects its actions and open submenus in the
 * MainMenus that BuildMainMenus() returns. Each helper fills one menu, and the order of the calls
 * is the order on the bar. Nothing is connected here, so the caller has to give the actions their
 * effect. The actions and menus belong to their Qt parents, a menu, the menu bar or the window;
 * the returned pointers are valid only as long as those live.
 */
#include "mainmenus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

namespace {

// The menu is the parent and deletes the action with itself. The object name lets code find the
// action without the pointer. An empty `keys` leaves it without a shortcut; with several, all of
// them work and the menu shows the first.
QAction *AddAction(QMenu *menu, const char *name, const QString &text, const QList<QKeySequence> &keys = {})
{
    auto *action = new QAction(text, menu);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    menu->addAction(action);
    return action;
}

// The bar is passed as parent because addMenu() does not take ownership of a menu made elsewhere.
QMenu *AddMenu(QMenuBar *bar, const char *name, const QString &title)
{
    auto *menu = new QMenu(title, bar);
    menu->setObjectName(QString::fromLatin1(name));
    bar->addMenu(menu);
    return menu;
}

void AddFileMenu(QMainWindow *window, MainMenus &menus)
{
    QMenu *menu = AddMenu(window->menuBar(), "FileMenu", QStringLiteral("&File"));
    // keyBindings() gives the keys that the platform uses for the command, which may be several or
    // none.
    menus.OpenSubMenu = AddAction(menu, "OpenSubMenu", QStringLiteral("&Open..."),
                                  QKeySequence::keyBindings(QKeySequence::Open));
    menus.OpenWithOlderSubMenu = AddAction(menu, "OpenWithOlderSubMenu", QStringLiteral("Open with Older &Logs..."));
    menus.OpenJournalSubMenu = AddAction(menu, "OpenJournalSubMenu", QStringLiteral("Open System &Journal"));
    menus.OpenJournalSubMenu->setToolTip(QStringLiteral("The kernel's firewall lines of this machine's systemd journal"));
    // Made without AddAction() because it is a submenu. It is still empty here; its entries have
    // to be added through menus.RecentMenu.
    menus.RecentMenu = new QMenu(QStringLiteral("Open &Recent"), menu);
    menus.RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    menu->addMenu(menus.RecentMenu);
    // The platform's refresh key belongs to this entry; the two refresh entries below have no key.
    menus.ReloadSubMenu = AddAction(menu, "ReloadSubMenu", QStringLiteral("Reload and Reset &Columns"),
                                    QKeySequence::keyBindings(QKeySequence::Refresh));
    menu->addSeparator();
    menus.File = AddAction(menu, "File", QStringLiteral("Refresh Log File"));
    menus.RefScrSubMenu = AddAction(menu, "RefScrSubMenu", QStringLiteral("Refresh sreen"));
    // The window is the parent here; adding the action to the menu below shows it there without
    // passing on ownership.
    menus.ExportSubMenu = new QAction(QStringLiteral("Export..."), window);
    menus.ExportSubMenu->setObjectName(QStringLiteral("ExportSubMenu"));
    menus.ExportSubMenu->setToolTip(QStringLiteral("Write the rows shown as CSV, TSV or JSON Lines"));
    menu->addAction(menus.ExportSubMenu);
    // Some desktops bind no key to Quit; Ctrl+Q is what people try.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quitKeys.isEmpty())
        quitKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
    menus.ExitSubMenu = AddAction(menu, "ExitSubMenu", QStringLiteral("Exit"), quitKeys);
}

void AddEditMenu(QMainWindow *window, MainMenus &menus)
{
    QMenu *menu = AddMenu(window->menuBar(), "EditMenu", QStringLiteral("&Edit"));
    menus.UndoSubMenu = AddAction(menu, "UndoSubMenu", QStringLiteral("&Undo"),
                                  QKeySequence::keyBindings(QKeySequence::Undo));
    menus.UndoSubMenu->setToolTip(QStringLiteral("Bring back the filters removed or cleared last"));
    // There is nothing to bring back at the start. While the action is disabled its shortcut does
    // nothing either, so it must be enabled once filters have been removed or cleared.
    menus.UndoSubMenu->setEnabled(false);
    window->addAction(menus.UndoSubMenu); // the shortcut works in every view
    menu->addSeparator();
    menus.CopySubMenu = AddAction(menu, "CopySubMenu", QStringLiteral("&Copy"),
                                  QKeySequence::keyBindings(QKeySequence::Copy));
    menus.SelectAllSubMenu = AddAction(menu, "SelectAllSubMenu", QStringLiteral("Select &All"),
                                       QKeySequence::keyBindings(QKeySequence::SelectAll));
    menu->addSeparator();
    menus.FindSubMenu = AddAction(menu, "FindSubMenu", QStringLiteral("&Find"),
                                  QKeySequence::keyBindings(QKeySequence::Find));
    menus.FindNextSubMenu = AddAction(menu, "FindNextSubMenu", QStringLiteral("Find &Next"),
                                      QKeySequence::keyBindings(QKeySequence::FindNext));
    menus.FindPreviousSubMenu = AddAction(menu, "FindPreviousSubMenu", QStringLiteral("Find &Previous"),
                                          QKeySequence::keyBindings(QKeySequence::FindPrevious));
}

void AddViewMenu(QMainWindow *window, MainMenus &menus)
{
    QMenu *menu = AddMenu(window->menuBar(), "ViewMenu", QStringLiteral("&View"));
    // The index is the place of the view: 0 for the log, 1 for zoom, 2 for help. The keys count
    // from 1, so view 0 has Ctrl+1 and view 2 has Ctrl+3.
    menus.ViewSubMenus[0] = AddAction(menu, "ViewLogSubMenu", QStringLiteral("&Log"), {QKeySequence(Qt::CTRL | Qt::Key_1)});
    menus.ViewSubMenus[1] = AddAction(menu, "ViewZoomSubMenu", QStringLiteral("&Zoom"), {QKeySequence(Qt::CTRL | Qt::Key_2)});
    QList<QKeySequence> helpKeys = QKeySequence::keyBindings(QKeySequence::HelpContents);
    // Appended after the platform's help keys, so those stay first and are the ones shown in the
    // menu; Ctrl+3 works beside them.
    helpKeys.append(QKeySequence(Qt::CTRL | Qt::Key_3));
    menus.ViewSubMenus[2] = AddAction(menu, "ViewHelpSubMenu", QStringLiteral("&Help"), helpKeys);
    menu->addSeparator();
    // Empty at this point, like the recent files: the column entries are added through
    // menus.ColumnsMenu.
    menus.ColumnsMenu = new QMenu(QStringLiteral("&Columns"), menu);
    menus.ColumnsMenu->setObjectName(QStringLiteral("ColumnsMenu"));
    menu->addMenu(menus.ColumnsMenu);
    menus.ShortcutsSubMenu = AddAction(menu, "ShortcutsSubMenu", QStringLiteral("Keyboard &Shortcuts"));
}

void AddOptionsMenu(QMainWindow *window, MainMenus &menus)
{
    QMenu *menu = AddMenu(window->menuBar(), "OptionsMenu", QStringLiteral("&Options"));
    menus.ResAddressSubMenu = AddAction(menu, "ResAddressSubMenu", QStringLiteral("Resolve all host address"));
    menus.FilerSubMenu = AddAction(menu, "FilerSubMenu", QStringLiteral("Filter"));
    menus.ClearFiltersSubMenu = new QAction(QStringLiteral("Clear filters"), window);
    menus.ClearFiltersSubMenu->setObjectName(QStringLiteral("ClearFiltersSubMenu"));
    menus.ClearFiltersSubMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    // Starts disabled like Undo, and has to be switched on when there are filters to clear.
    menus.ClearFiltersSubMenu->setEnabled(false);
    menu->addAction(menus.ClearFiltersSubMenu);
    window->addAction(menus.ClearFiltersSubMenu); // the shortcut works in every view
    menus.StatsSubMenu = AddAction(menu, "StatsSubMenu", QStringLiteral("Statistics"));
    // Ctrl+4 goes on from the Ctrl+1 to Ctrl+3 of the view menu. A fourth view there needs another
    // key, as Qt triggers neither of two enabled actions that share a shortcut in one window.
    menus.SummarySubMenu = AddAction(menu, "SummarySubMenu", QStringLiteral("Summary"), {QKeySequence(Qt::CTRL | Qt::Key_4)});

    menus.FollowAction = new QAction(QStringLiteral("Follow"), window);
    menus.FollowAction->setObjectName(QStringLiteral("FollowAction"));
    menus.FollowAction->setCheckable(true);
    // The tooltip below spells this key out by hand, so change both together.
    menus.FollowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    menus.FollowAction->setToolTip(QStringLiteral("Follow the log: show lines as they are appended (Ctrl+Shift+F)"));
    // For places other than the menu that show the action, such as a toolbar. The icon is taken
    // from the window's style once, at this moment.
    menus.FollowAction->setIcon(window->style()->standardIcon(QStyle::SP_ArrowDown));
    menus.FollowAction->setIconVisibleInMenu(false); // the menu shows its check mark
    menu->addAction(menus.FollowAction);
    window->addAction(menus.FollowAction); // the shortcut works in every view
}

} // namespace

// The commands that have a shortcut all sit in a menu, so people can find them.
MainMenus BuildMainMenus(QMainWindow *window)
{
    MainMenus menus;
    AddFileMenu(window, menus);
    AddEditMenu(window, menus);
    AddViewMenu(window, menus);
    AddOptionsMenu(window, menus);
    // An action directly on the bar, with no menu beneath: a click triggers it at once. It is
    // separate from the Help entry of the view menu, so each needs its own connection.
    menus.Help = window->menuBar()->addAction(QStringLiteral("&Help"));
    menus.Help->setObjectName(QStringLiteral("Help"));
    return menus;
}
