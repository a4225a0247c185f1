// The main window's lifecycle: start, loads, the three views, the reloads and
// the saved column layout.
#include "form1.h"

#include "accessiblenames.h"
#include "commandline.h"
#include "windowplacement.h"
#include "filterform.h"
#include "formstats.h"
#include "helpview.h"
#include "logloader.h"
#include "logtablemodel.h"
#include "messages.h"
#include "nativepath.h"
#include "settings.h"
#include "summaryview.h"
#include "tools.h"
#include "zoompanel.h"
#include "listbuttons.h"
#include "twips.h"
#include "twipsgeometry.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QTableView>
#include <QWindow>
#include <cmath>

// The list and its model go before the rows that they show; the window's other
// children would otherwise outlive the rows.
Form1::~Form1()
{
    centralWidget()->removeEventFilter(this);
    if (Summary_)
        Summary_->stopCounting(); // its background count reads the rows
    ListView1->viewport()->removeEventFilter(this);
    ListView1->removeEventFilter(this);
    delete ListView1;
    delete model_;
}

bool Form1::Form_Load()
{
    return Form_Load(StartOptions());
}

bool Form1::Form_Load(const StartOptions &options)
{
    // The window is on screen while the configuration and the log are read;
    // only its own painting gets through meanwhile, no user input.
    ShowRecordCount();    // the count, never the designed caption
    layout()->activate(); // the window takes its real size before it is centred
    if (!RestoreWindowState()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            StartAt(FirstStartGeometry(screen->availableGeometry(), size()));
    }
    show();
    const QDeadlineTimer exposed(500);
    while (windowHandle() && !windowHandle()->isExposed() && !exposed.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);

    StartOptions start = options;
    if (options.Journal) {
        if (!StartJournal(*options.Journal)) {
            close();
            return false;
        }
        start.LogFile = journal_->path();
    }
    const std::optional<AppConfig> config = StartConfig(start);
    if (!config) {
        ShowMessage(QString::fromLatin1(Msg::ConfigError), QString::fromLatin1(Msg::ConfigErrorTitle), StyleStop,
                    ConfigSearchDescription());
        close();
        return false;
    }
    Config = *config;
    logNamedByUser_ = !start.LogFile.isEmpty() || !logPathOverride_.isEmpty();
    if (!logPathOverride_.isEmpty())
        Config.LogPath = logPathOverride_;
    olderLogs_ = options.OlderLogs;
    // The window answers while the log loads; the start is done when it has loaded.
    std::optional<LoadOutcome> outcome;
    QEventLoop loading;
    LoadLog(Config.LogPath, [&](LoadOutcome result) {
        outcome = result;
        loading.quit();
    });
    if (!outcome)
        loading.exec();
    // The log of config.ini must load; one the user named may fail, and the
    // window stays with File > Open at hand.
    const bool loaded = outcome == LoadOutcome::Loaded;
    if (!loaded && !logNamedByUser_) {
        close();
        return false;
    }
    CurrentRow = SelectedRow();
    ShowRecordCount();
    searchBar_->ShowColumns();
    SaveColumnLayout();
    // The user's columns and search column come after the designed layout
    // is taken, so the refresh button still returns to the designed one.
    started_ = true;
    RestoreListState();
    hostsCheckedUpTo_ = 0; // the kept columns come back; Host follows the log again
    ShowHostColumnIfMany();
    if (loaded)
        ShowOpenLog();
    return true;
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (started_)
        SaveState();
    Form_Unload();
    QMainWindow::closeEvent(event);
}

// The other windows go with the main window, so that the program ends.
void Form1::Form_Unload()
{
    CancelLoad();
    session_->setFollow(false);
    if (tools_)
        tools_->close();
    if (filterForm_)
        filterForm_->close();
    if (formStats_)
        formStats_->close();
}

void Form1::LoadLog(const QString &path, LoadDone done)
{
    ShowLogView();
    FillHelpList();
    if (!SetBackgroundPicture(Config.PicturePath)) {
        ShowMessage(QString::fromLatin1(Msg::LogError), QString::fromLatin1(Msg::LogErrorTitle), StyleStop,
                    QString::fromLatin1(Msg::PictureUnreadable).arg(Config.PicturePath));
        if (done)
            done(LoadOutcome::Failed);
        return;
    }
    StartLoad(path, std::move(done));
}

// Opening another log: it is read beside the shown one, which stays until the
// new one has loaded; a log that fails to load leaves the window as it was.
bool Form1::LoadLogKeepingShown(const QString &path, QStringList &olderLogs)
{
    ShowLogView();
    FillHelpList();
    if (!SetBackgroundPicture(Config.PicturePath)) {
        ShowMessage(QString::fromLatin1(Msg::LogError), QString::fromLatin1(Msg::LogErrorTitle), StyleStop,
                    QString::fromLatin1(Msg::PictureUnreadable).arg(Config.PicturePath));
        return false;
    }
    CancelLoad();
    progressStep_ = -1;
    ProgBar->setValue(ProgBar->minimum());
    ProgBar->show();
    // On success the rows are replaced (RowsReplaced) and the load's end is
    // told as for a background load (LoadFinished); follow mode goes on from
    // the new log's end.
    const LoadResult result = session_->loadKeepingShown(
        path, [this](qint64 position, qint64 length) { ShowProgress(position, length); }, olderLogs);
    if (!result.ok()) {
        ProgBar->hide();
        if (ReportLoadFailure(result, olderLogs, path))
            return LoadLogKeepingShown(path, olderLogs);
        return false;
    }
    return true;
}

// The picture is tiled under the rows; an empty path removes it.
bool Form1::SetBackgroundPicture(const QString &path)
{
    if (path.isEmpty()) {
        ListView1->setPalette(QPalette());
        return true;
    }
    QFile file; // opened by the bytes of its name, whatever their encoding
    QPixmap picture;
    if (OpenNativeFile(path, file))
        picture = QPixmap::fromImage(QImageReader(&file).read());
    if (picture.isNull())
        return false;
    QPalette palette = ListView1->palette();
    palette.setBrush(QPalette::Base, QBrush(picture));
    ListView1->setPalette(palette);
    return true;
}

// The bar counts bytes (larger units for a file beyond its range) and is
// repainted only when the load has moved by a whole percent: a repaint per line
// would cost more than the load itself.
void Form1::ShowProgress(qint64 position, qint64 length)
{
    int shift = 0;
    while ((length >> shift) > std::numeric_limits<int>::max())
        ++shift;
    const int step = length > 0 ? int(std::min(position, length) * 100 / length) : 100;
    if (step == progressStep_)
        return;
    progressStep_ = step;
    ProgBar->setRange(0, int(length >> shift));
    ProgBar->setValue(int(std::min(position, length) >> shift));
    ProgBar->repaint();
}

void Form1::ShowLogView()
{
    ShowView(View::Log);
}

void Form1::ShowZoomView()
{
    ShowView(View::Zoom);
}

void Form1::ShowHelpView()
{
    ShowView(View::Help);
}

void Form1::ShowView(View view)
{
    {
        // Selecting the tab here does not count as the user's click on it.
        const QSignalBlocker quiet(SSTab1);
        SSTab1->setCurrentIndex(int(view));
    }
    ListView1->setVisible(view == View::Log);
    switch (view) {
    case View::Log:
        zoomPanel_->hide();
        helpView_->hide();
        break;
    case View::Zoom:
        zoomPanel_->show();
        helpView_->hide();
        break;
    case View::Help:
        helpView_->show();
        zoomPanel_->hide();
        break;
    case View::Summary:
        zoomPanel_->hide();
        helpView_->hide();
        break;
    }
    ShowOrHideSummary(view == View::Summary);
    listButtons_->setVisible(view != View::Zoom && view != View::Summary);
    view_ = view;
    ApplyViewSize(view);
    LayOutClient(centralWidget()->size());
}

void Form1::SSTab1_Click(int PreviousTab)
{
    Q_UNUSED(PreviousTab);
    switch (SSTab1->currentIndex()) {
    case 0:
        ShowLogView();
        break;
    case 1:
        CurrentRow = SelectedRow();
        ShowZoomView();
        ShowInfos();
        break;
    case 2:
        ShowHelpView();
        break;
    case 3:
        ShowSummaryView();
        break;
    }
}

// A reload brings every row back, in file order (RowsReplaced).
void Form1::ClearRows()
{
    session_->clear();
}

// "Refresh Log File": the rows again in file order; the current row, the count
// and the columns stay as they were.
void Form1::File_Click()
{
    ClearRows();
    LoadLog(Config.LogPath, {});
}

// The refresh button: the rows again, and a fresh start for the current row,
// the count and the columns.
void Form1::PicRefresh_Click()
{
    PicRefresh->setCursor(Qt::WaitCursor);
    ClearRows();
    LoadLog(Config.LogPath, [this](LoadOutcome outcome) {
        if (outcome == LoadOutcome::Cancelled)
            return; // the next load does this
        CurrentRow = model_->refAt(0);
        ShowRecordCount();
        PicRefresh->setCursor(Qt::BusyCursor);
        RestoreColumnLayout();
    });
}

void Form1::RefScrSubMenu_Click()
{
    ListView1->repaint();
}

void Form1::ExitSubMenu_Click()
{
    close();
}

// "N records", or "N of M records" while filters hide rows.
void Form1::ShowRecordCount()
{
    const LogTable &table = session_->table();
    QString count = QString::number(table.rowCount());
    if (!session_->filters().isEmpty())
        count += QStringLiteral(" of ") + QString::number(table.totalRowCount());
    count += QStringLiteral(" records");
    if (LabNbItems->text() == count)
        return;
    LabNbItems->setText(count);
    LabNbItems->adjustSize(); // FitRecordCount follows the new size
    // A load changes the count several times a second; a screen reader hears
    // the count it ends with (LoadFinished).
    if (!session_->isLoading())
        AnnounceTextChange(LabNbItems);
}

// A longer count may need more room: LayOutClient gives it its place.
void Form1::FitRecordCount()
{
    LayOutClient(centralWidget()->size());
}

void Form1::SaveColumnLayout()
{
    const QHeaderView *header = ListView1->horizontalHeader();
    const double dpi = logicalDpiX();
    for (int column = 0; column < ColumnCount; ++column) {
        // To the nearest twip, a half to the even neighbour.
        ColumnLayout.Widths[size_t(column)] = int(std::nearbyint(header->sectionSize(column) * 1440.0 / dpi));
        ColumnLayout.Positions[size_t(column)] = header->visualIndex(column) + 1;
    }
}

// Column by column, the width and then the place; a move shifts the columns in
// between by one, as dragging the header does.
void Form1::RestoreColumnLayout()
{
    QHeaderView *header = ListView1->horizontalHeader();
    for (int column = 0; column < ColumnCount; ++column) {
        header->resizeSection(column, TwipsToPixels(ColumnLayout.Widths[size_t(column)], logicalDpiX()));
        header->moveSection(header->visualIndex(column), ColumnLayout.Positions[size_t(column)] - 1);
    }
}
