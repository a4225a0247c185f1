// Opening logs (File > Open..., Open Recent, a dropped file), the window
// title, and the menus that carry the keyboard shortcuts.
#include "form1.h"

#include "logstream.h"
#include "logtablemodel.h"
#include "messages.h"
#include "rotations.h"
#include "settings.h"
#include "shortcutsdialog.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTableView>

namespace {

// The one local file that a drag carries, or nothing.
QString DroppedFile(const QMimeData *data)
{
    // The checks run left to right, so first() is reached when the list holds exactly one URL. Two
    // files dragged together, or a web link, give an empty string.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    const QString path = data->urls().first().toLocalFile();
    // A folder is also a local URL, so it is refused here. The empty string is what dragEnterEvent
    // and dropEvent take as "not for us".
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

// Every command of the menu bar goes to its handler.
void Form1::ConnectMenus()
{
    connect(menus_.File, &QAction::triggered, this, &Form1::File_Click);
    connect(menus_.RefScrSubMenu, &QAction::triggered, this, &Form1::RefScrSubMenu_Click);
    connect(menus_.ExportSubMenu, &QAction::triggered, this, &Form1::ExportSubMenu_Click);
    connect(menus_.ExitSubMenu, &QAction::triggered, this, &Form1::ExitSubMenu_Click);
    connect(menus_.ResAddressSubMenu, &QAction::triggered, this, &Form1::ResAddressSubMenu_Click);
    connect(menus_.FilerSubMenu, &QAction::triggered, this, &Form1::FilerSubMenu_Click);
    connect(menus_.ClearFiltersSubMenu, &QAction::triggered, this, &Form1::ClearFiltersSubMenu_Click);
    connect(menus_.StatsSubMenu, &QAction::triggered, this, &Form1::StatsSubMenu_Click);
    connect(menus_.SummarySubMenu, &QAction::triggered, this, &Form1::SummarySubMenu_Click);
    // toggled also fires when code changes the check mark, which is why setFollow blocks the
    // action's signals while it sets it.
    connect(menus_.FollowAction, &QAction::toggled, this, &Form1::FollowAction_Toggled);
    connect(menus_.Help, &QAction::triggered, this, &Form1::Help_Click);
    connect(menus_.OpenSubMenu, &QAction::triggered, this, &Form1::OpenSubMenu_Click);
    connect(menus_.OpenWithOlderSubMenu, &QAction::triggered, this, &Form1::OpenWithOlderSubMenu_Click);
    connect(menus_.OpenJournalSubMenu, &QAction::triggered, this, &Form1::OpenJournalSubMenu_Click);
    // Filled at the moment of opening, so the entries match the state at that time; the same holds
    // for the recent files below.
    connect(menus_.ColumnsMenu, &QMenu::aboutToShow, this, &Form1::FillColumnsMenu);
    connect(menus_.RecentMenu, &QMenu::aboutToShow, this, &Form1::FillRecentMenu);
    connect(menus_.ReloadSubMenu, &QAction::triggered, this, &Form1::PicRefresh_Click);
    connect(menus_.CopySubMenu, &QAction::triggered, this, &Form1::CopySubMenu_Click);
    connect(menus_.UndoSubMenu, &QAction::triggered, this, &Form1::UndoFilterChange);
    connect(menus_.SelectAllSubMenu, &QAction::triggered, this, [this] {
        ShowLogView();
        ListView1->selectAll();
    });
    connect(menus_.FindSubMenu, &QAction::triggered, this, &Form1::FindSubMenu_Click);
    // The search bar is built after the menus.
    connect(menus_.FindNextSubMenu, &QAction::triggered, this, [this] { searchBar_->ButtonSearch_Click(); });
    connect(menus_.FindPreviousSubMenu, &QAction::triggered, this, &Form1::FindPreviousSubMenu_Click);
    // The views as the tabs show them: the zoom view opens on the current row.
    connect(menus_.ViewSubMenus[0], &QAction::triggered, this, &Form1::ShowLogView);
    connect(menus_.ViewSubMenus[1], &QAction::triggered, this, &Form1::OpenZoomView);
    connect(menus_.ViewSubMenus[2], &QAction::triggered, this, &Form1::Help_Click);
    connect(menus_.ShortcutsSubMenu, &QAction::triggered, this, [this] {
        // On the heap because open() returns at once, with the dialog still showing;
        // WA_DeleteOnClose frees it when it closes.
        auto *dialog = new ShortcutsDialog(menuBar(), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
}

void Form1::OpenSubMenu_Click()
{
    const QString start = QFileInfo(Config.LogPath).absolutePath();
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Log File"), start,
                                                      QStringLiteral("Log files (*.log *.txt);;All files (*)"));
    if (!path.isEmpty())
        OpenLog(path);
}

// The log picked and its older rotations found beside it, as one list.
void Form1::OpenWithOlderSubMenu_Click()
{
    const QString start = QFileInfo(Config.LogPath).absolutePath();
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Log File with Older Logs"), start,
                                                      QStringLiteral("Log files (*.log *.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    // OpenLog gets the picked log as its own argument, so the last entry of the set is taken off.
    // removeLast needs a list that is not empty: RotatedSet must return at least one entry.
    QStringList set = RotatedSet(path);
    set.removeLast();
    OpenLog(path, set);
}

void Form1::FillRecentMenu()
{
    // clear() deletes the entries of the last opening along with their connections; without it the
    // list would grow by a full copy at every opening.
    menus_.RecentMenu->clear();
    const QStringList files = settings_ ? settings_->recentFiles() : QStringList();
    for (const QString &path : files) {
        QAction *entry = menus_.RecentMenu->addAction(path);
        // The path is captured by value, since the list it comes from is gone by the time the
        // entry is clicked.
        connect(entry, &QAction::triggered, this, [this, path] { OpenLog(path); });
    }
    menus_.RecentMenu->setEnabled(!files.isEmpty());
}

// Loads first and takes over the new names after that has succeeded: on false, Config.LogPath,
// olderLogs_, the title and the recent files are as they were.
bool Form1::OpenLog(const QString &path, const QStringList &olderLogs)
{
    // This copy, as it stands after the load, is what olderLogs_ keeps, not the list the caller
    // passed.
    QStringList loaded = olderLogs;
    if (!LoadLogKeepingShown(path, loaded))
        return false;
    // These members must be set before ShowOpenLog, which reads the path. StartLoad adds
    // olderLogs_ when it is given this same path, so the two have to change together.
    Config.LogPath = path;
    logNamedByUser_ = true;
    olderLogs_ = loaded;
    CurrentRow = SelectedRow();
    ShowRecordCount();
    searchBar_->StartFromFirstRow();
    ShowOpenLog();
    return true;
}

// Returns true when the user chose to go on without the older log that failed; olderLogs then no
// longer holds it, so the caller can load again at once. With olderLogs {a.1, a.2} and a failure
// in a.2, that choice leaves {a.1}. A failure in the main log offers no choice and gives false.
bool Form1::ReportLoadFailure(const LoadResult &result, QStringList &olderLogs, const QString &named)
{
    Message message{QString::fromLatin1(Msg::LogError), QString::fromLatin1(Msg::LogErrorTitle), StyleStop,
                    result.error.describe()};
    // A log the user named is reported by its bare file name, in place of the loader's own
    // description.
    if (!named.isEmpty()) {
        message.text = QString::fromLatin1(Msg::LogOpenError).arg(QFileInfo(named).fileName());
        message.title = QString::fromLatin1(AppTitle);
    }
    bool loadOthers = false;
    if (olderLogs.contains(result.error.path)) {
        message.choice = QString::fromLatin1(Msg::LoadOtherLogs);
        // The lambda writes to a local variable, so it must run before ShowMessage returns; the
        // result is read straight after that call.
        message.chosen = [&loadOthers] { loadOthers = true; };
    }
    ShowMessage(message);
    if (loadOthers)
        olderLogs.removeAll(result.error.path);
    return loadOthers;
}

// The title names the open log (and how many older ones a set holds), and
// the log joins the recent files.
void Form1::ShowOpenLog()
{
    // Both texts go in with one arg call, so a "%2" inside a file name is not taken for a
    // placeholder.
    setWindowTitle(QStringLiteral("%1 - %2").arg(OpenLogTitle(), QString::fromLatin1(AppTitle)));
    // A stream cannot be opened again from the recent files.
    if (settings_ && !IsOpenStreamPath(Config.LogPath)) {
        // Stored as an absolute path, so that the entry still opens when the program runs from
        // another working directory.
        settings_->addRecentFile(QFileInfo(Config.LogPath).absoluteFilePath());
        settings_->sync();
    }
}

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers no drop to a window that did not accept the drag as it entered.
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent *event)
{
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    // Accepted before the load, so the drop counts as taken even when OpenLog then fails.
    event->acceptProposedAction();
    OpenLog(path);
}

void Form1::FindSubMenu_Click()
{
    // The search bar belongs to the log view, and a hidden field cannot take the focus, so the
    // view comes first.
    ShowLogView();
    searchBar_->FocusSearchText();
}

void Form1::FindPreviousSubMenu_Click()
{
    searchBar_->SearchPrevious();
}

// A new palette (a dark or light desktop theme) changes the rows' colours.
void Form1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        ShowPaletteColours();
    QMainWindow::changeEvent(event);
}

void Form1::ShowPaletteColours()
{
    // The model holds its own row colours, so they have to be worked out and handed over again
    // after a palette change.
    model_->setRowColours(RowColoursFor(QGuiApplication::palette()));
}
