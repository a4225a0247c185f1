#pragma once

#include <QList>
#include <QKeySequence>
#include <array>

class QAction;
class QMainWindow;
class QMenu;

// The menu bar's commands. The window connects them to its handlers and
// turns them on and off; the names are the actions' object names.
struct MainMenus {
    // File
    QAction *OpenSubMenu = nullptr;
    QAction *OpenWithOlderSubMenu = nullptr; // the log and its older rotations
    QAction *OpenJournalSubMenu = nullptr;   // the kernel's lines of the systemd journal
    QMenu *RecentMenu = nullptr;
    QAction *ReloadSubMenu = nullptr;
    QAction *File = nullptr; // "Refresh Log File"
    QAction *RefScrSubMenu = nullptr;
    QAction *ExportSubMenu = nullptr;
    QAction *ExitSubMenu = nullptr;
    // Edit
    QAction *UndoSubMenu = nullptr; // brings back removed or cleared filters
    QAction *CopySubMenu = nullptr;
    QAction *SelectAllSubMenu = nullptr;
    QAction *FindSubMenu = nullptr;
    QAction *FindNextSubMenu = nullptr;
    QAction *FindPreviousSubMenu = nullptr;
    // View: Log, Zoom, Help
    std::array<QAction *, 3> ViewSubMenus{};
    QMenu *ColumnsMenu = nullptr; // one check item per column of the list, filled when shown
    QAction *ShortcutsSubMenu = nullptr;
    // Options
    QAction *ResAddressSubMenu = nullptr;
    QAction *FilerSubMenu = nullptr;
    QAction *ClearFiltersSubMenu = nullptr;
    QAction *StatsSubMenu = nullptr;
    QAction *SummarySubMenu = nullptr;
    QAction *FollowAction = nullptr;
    // The menu bar's own "Help" entry.
    QAction *Help = nullptr;
};

// Builds the menu bar of `window`: File, Edit, View, Options and Help, every
// command with its shortcut; the commands whose shortcut works in every view
// are the window's actions too.
MainMenus BuildMainMenus(QMainWindow *window);
