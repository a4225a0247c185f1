// The main window's lifecycle: start, loads, the three views, the reloads and
// the saved column layout.
#include "form1.h"

#include "filterform.h"
#include "follow.h"
#include "formstats.h"
#include "logloader.h"
#include "logtablemodel.h"
#include "messages.h"
#include "nativepath.h"
#include "tools.h"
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
    ListView1->viewport()->removeEventFilter(this);
    delete ListView1;
    delete model_;
}

bool Form1::Form_Load()
{
    // The window is on screen while the configuration and the log are read;
    // only its own painting gets through meanwhile, no user input.
    layout()->activate(); // the window takes its real size before it is centred
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    const QDeadlineTimer exposed(500);
    while (windowHandle() && !windowHandle()->isExposed() && !exposed.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);

    const std::optional<AppConfig> config = ReadConfig(QString::fromLatin1(ConfigFileName));
    if (!config) {
        ShowMessage(QString::fromLatin1(Msg::ConfigError), QString::fromLatin1(Msg::ConfigErrorTitle), StyleStop);
        close();
        return false;
    }
    Config = *config;
    if (!logPathOverride_.isEmpty())
        Config.LogPath = logPathOverride_;
    // The window answers while the log loads; the start is done when it has loaded.
    std::optional<LoadOutcome> outcome;
    QEventLoop loading;
    LoadLog(Config.LogPath, [&](LoadOutcome result) {
        outcome = result;
        loading.quit();
    });
    if (!outcome)
        loading.exec();
    if (outcome != LoadOutcome::Loaded) {
        close();
        return false;
    }
    CurrentRow = SelectedRow();
    ShowRecordCount();
    for (int column = 0; column < ColumnCount; ++column)
        CombSearch->addItem(model_->headerData(column, Qt::Horizontal).toString());
    SearchState = SearchPosition();
    SaveColumnLayout();
    return true;
}

void Form1::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    QMainWindow::closeEvent(event);
}

// The other windows go with the main window, so that the program ends.
void Form1::Form_Unload()
{
    CancelLoad();
    StopFollowing();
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

void Form1::StoreCounters(const RequestCounters &counters)
{
    Counters = counters;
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
    struct Widths {
        int form, frame1, tabs;
    };
    const Widths widths = view == View::Zoom ? Widths{6100, 5800, 5500} : Widths{10695, 10335, 10070};
    {
        // Selecting the tab here does not count as the user's click on it.
        const QSignalBlocker quiet(SSTab1);
        SSTab1->setCurrentIndex(int(view));
    }
    ListView1->setVisible(view == View::Log);
    switch (view) {
    case View::Log:
        Frame2->hide();
        Frame3->hide();
        break;
    case View::Zoom:
        Frame2->show();
        Frame3->hide();
        break;
    case View::Help:
        Frame3->show();
        Frame2->hide();
        break;
    case View::Summary:
        Frame2->hide();
        Frame3->hide();
        break;
    }
    ShowOrHideSummary(view == View::Summary);
    SetClientWidth(widths.form);
    TwipsLayout::Place(Frame1, 120, 120, widths.frame1, 4815);
    TwipsLayout::Place(SSTab1, 240, 480, widths.tabs, 375);
    FrameButtons->setVisible(view != View::Zoom && view != View::Summary);
    view_ = view;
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

void Form1::ClearRows()
{
    CancelLoad();
    StopFollowing();
    followReady_ = false;
    model_->reset([this] { table_.clear(); });
    ListSort.SwitchTextSortOff();
    activeSort_.reset();
    rowVisible_ = {};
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

void Form1::ShowRecordCount()
{
    LabNbItems->setText(QString::number(table_.rowCount()) + QStringLiteral(" records"));
    LabNbItems->adjustSize(); // FitRecordCount follows the new size
}

// The count starts at its designed place while it fits in the frame; a longer
// one ends at the frame's right edge instead, moving left into the free title
// row, and the filter button keeps its place just before it.
void Form1::FitRecordCount()
{
    const int dpi = logicalDpiY();
    const int designedLeft = TwipsLayout::TwipsRect(RecordCountLeftTwips, 0, 0, 0, dpi).left();
    const int filterGap = designedLeft - TwipsLayout::TwipsRect(FilterButtonLeftTwips, 0, 0, 0, dpi).left();
    const int left = std::min(designedLeft, Frame1->contentsRect().right() - LabNbItems->width());
    LabNbItems->move(left, LabNbItems->y());
    PicFilter->move(left - filterGap, PicFilter->y());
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
