// Opening logs (File > Open..., Open Recent, a dropped file), the window
// title, and the menus that carry the keyboard shortcuts.
#include "form1.h"

#include "logtablemodel.h"
#include "messages.h"
#include "settings.h"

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

QAction *AddAction(QMenu *menu, const char *name, const QString &text, const QList<QKeySequence> &keys = {})
{
    auto *action = new QAction(text, menu);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    menu->addAction(action);
    return action;
}

QMenu *MenuNamed(QMenuBar *bar, const char *name)
{
    return bar->findChild<QMenu *>(QString::fromLatin1(name));
}

// The one local file that a drag carries, or nothing.
QString DroppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    const QString path = data->urls().first().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

// The commands that have a shortcut all sit in a menu, so people can find
// them: File gets Open, Open Recent and the refresh button's reload; Edit and
// View are new; the existing entries keep their texts and handlers.
void Form1::CreateWindowActions(QAction *firstEntry, QAction *help)
{
    QMenuBar *bar = menuBar();
    QMenu *fileMenu = MenuNamed(bar, "FileMenu");
    QMenu *optionsMenu = MenuNamed(bar, "OptionsMenu");
    fileMenu->setTitle(QStringLiteral("&File"));
    optionsMenu->setTitle(QStringLiteral("&Options"));
    help->setText(QStringLiteral("&Help"));

    auto *OpenSubMenu = new QAction(QStringLiteral("&Open..."), fileMenu);
    OpenSubMenu->setObjectName(QStringLiteral("OpenSubMenu"));
    OpenSubMenu->setShortcuts(QKeySequence::Open);
    fileMenu->insertAction(firstEntry, OpenSubMenu);
    auto *RecentMenu = new QMenu(QStringLiteral("Open &Recent"), fileMenu);
    RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    fileMenu->insertMenu(firstEntry, RecentMenu);
    auto *ReloadSubMenu = new QAction(QStringLiteral("Reload and Reset &Columns"), fileMenu);
    ReloadSubMenu->setObjectName(QStringLiteral("ReloadSubMenu"));
    ReloadSubMenu->setShortcuts(QKeySequence::Refresh);
    fileMenu->insertAction(firstEntry, ReloadSubMenu);
    fileMenu->insertSeparator(firstEntry);
    // Some desktops bind no key to Quit; Ctrl+Q is what people try.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quitKeys.isEmpty())
        quitKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
    ExitSubMenu->setShortcuts(quitKeys);

    auto *editMenu = new QMenu(QStringLiteral("&Edit"), bar);
    editMenu->setObjectName(QStringLiteral("EditMenu"));
    CopySubMenu = AddAction(editMenu, "CopySubMenu", QStringLiteral("&Copy"), QKeySequence::keyBindings(QKeySequence::Copy));
    QAction *SelectAllSubMenu = AddAction(editMenu, "SelectAllSubMenu", QStringLiteral("Select &All"),
                                          QKeySequence::keyBindings(QKeySequence::SelectAll));
    editMenu->addSeparator();
    QAction *FindSubMenu =
        AddAction(editMenu, "FindSubMenu", QStringLiteral("&Find"), QKeySequence::keyBindings(QKeySequence::Find));
    QAction *FindNextSubMenu = AddAction(editMenu, "FindNextSubMenu", QStringLiteral("Find &Next"),
                                         QKeySequence::keyBindings(QKeySequence::FindNext));
    QAction *FindPreviousSubMenu = AddAction(editMenu, "FindPreviousSubMenu", QStringLiteral("Find &Previous"),
                                             QKeySequence::keyBindings(QKeySequence::FindPrevious));
    bar->insertMenu(optionsMenu->menuAction(), editMenu);

    auto *viewMenu = new QMenu(QStringLiteral("&View"), bar);
    viewMenu->setObjectName(QStringLiteral("ViewMenu"));
    QAction *ViewLogSubMenu = AddAction(viewMenu, "ViewLogSubMenu", QStringLiteral("&Log"), {QKeySequence(Qt::CTRL | Qt::Key_1)});
    QAction *ViewZoomSubMenu = AddAction(viewMenu, "ViewZoomSubMenu", QStringLiteral("&Zoom"), {QKeySequence(Qt::CTRL | Qt::Key_2)});
    QList<QKeySequence> helpKeys = QKeySequence::keyBindings(QKeySequence::HelpContents);
    helpKeys.append(QKeySequence(Qt::CTRL | Qt::Key_3));
    QAction *ViewHelpSubMenu = AddAction(viewMenu, "ViewHelpSubMenu", QStringLiteral("&Help"), helpKeys);
    bar->insertMenu(optionsMenu->menuAction(), viewMenu);

    connect(OpenSubMenu, &QAction::triggered, this, &Form1::OpenSubMenu_Click);
    connect(RecentMenu, &QMenu::aboutToShow, this, [this, RecentMenu] { FillRecentMenu(RecentMenu); });
    connect(ReloadSubMenu, &QAction::triggered, this, &Form1::PicRefresh_Click);
    connect(CopySubMenu, &QAction::triggered, this, &Form1::CopySubMenu_Click);
    connect(SelectAllSubMenu, &QAction::triggered, this, [this] {
        ShowLogView();
        ListView1->selectAll();
    });
    connect(FindSubMenu, &QAction::triggered, this, &Form1::FindSubMenu_Click);
    // The search bar is built after the menus.
    connect(FindNextSubMenu, &QAction::triggered, this, [this] { searchBar_->ButtonSearch_Click(); });
    connect(FindPreviousSubMenu, &QAction::triggered, this, &Form1::FindPreviousSubMenu_Click);
    // The views as the tabs show them: the zoom view opens on the current row.
    connect(ViewLogSubMenu, &QAction::triggered, this, &Form1::ShowLogView);
    connect(ViewZoomSubMenu, &QAction::triggered, this, &Form1::OpenZoomView);
    connect(ViewHelpSubMenu, &QAction::triggered, this, &Form1::Help_Click);
    setAcceptDrops(true);
}

void Form1::OpenSubMenu_Click()
{
    const QString start = QFileInfo(Config.LogPath).absolutePath();
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Log File"), start,
                                                      QStringLiteral("Log files (*.log *.txt);;All files (*)"));
    if (!path.isEmpty())
        OpenLog(path);
}

void Form1::FillRecentMenu(QMenu *RecentMenu)
{
    RecentMenu->clear();
    const QStringList files = settings_ ? settings_->recentFiles() : QStringList();
    for (const QString &path : files) {
        QAction *entry = RecentMenu->addAction(path);
        connect(entry, &QAction::triggered, this, [this, path] { OpenLog(path); });
    }
    RecentMenu->setEnabled(!files.isEmpty());
}

bool Form1::OpenLog(const QString &path)
{
    if (!LoadLogKeepingShown(path))
        return false;
    Config.LogPath = path;
    CurrentRow = SelectedRow();
    ShowRecordCount();
    searchBar_->StartFromFirstRow();
    ShowOpenLog();
    return true;
}

// The title names the open log, and the log joins the recent files.
void Form1::ShowOpenLog()
{
    setWindowTitle(QStringLiteral("%1 - %2").arg(QFileInfo(Config.LogPath).fileName(), QString::fromLatin1(AppTitle)));
    if (settings_) {
        settings_->addRecentFile(QFileInfo(Config.LogPath).absoluteFilePath());
        settings_->sync();
    }
}

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent *event)
{
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    OpenLog(path);
}

void Form1::FindSubMenu_Click()
{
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
    model_->setRowColours(RowColoursFor(QGuiApplication::palette()));
}
