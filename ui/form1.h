#pragma once

#include "apilistview.h"
#include "commandline.h"
#include "config.h"
#include "counters.h"
#include "exportformat.h"
#include "filters.h"
#include "hostnames.h"
#include "logloader.h"
#include "logsession.h"
#include "logtable.h"
#include "mainmenus.h"
#include "searchbar.h"
#include "settings.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FilterBar;
class FilterForm;
class ListButtons;
class LogFollower;
class FormStats;
class HelpView;
class LogTableModel;
class QAction;
class QFrame;
class QGroupBox;
class QLabel;
struct LoadResult;
class QMenu;
class QMenu;
class QProgressBar;
class QProgressDialog;
class QTabBar;
class QToolButton;
class QTableView;
class QTimer;
class ResolveAll;
class SummaryView;
class Tools;
class ZoomPanel;

// The widths (in twips) and display places (1 is leftmost) of the eleven
// columns, indexed by column, taken once after the start-up load.
struct SavedColumns {
    std::array<int, ColumnCount> Widths{};
    std::array<int, ColumnCount> Positions{};
};

// The views of the main window's frame, in the order of their tabs.
enum class View { Log, Zoom, Help, Summary };

// The sizes the user gave the views, and the size the window asked for last:
// a resize to any other size comes from the user.
struct ViewSizes {
    std::map<View, QSize> user;
    bool userResized = false;
    QSize requested;
};

// The main window: the log list and everything that works on it, the zoom
// panel and the help view.
class Form1 : public QMainWindow {
    Q_OBJECT

public:
    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    // Shows the window, reads config.ini from the working directory and loads
    // the log. When either fails, its message has been shown, the window is
    // closed again and the result is false: the program ends.
    bool Form_Load();
    // The same with the command line's options: a log file named there is
    // opened instead of the one config.ini names.
    bool Form_Load(const StartOptions &options);
    // Opens another log: the steps and messages of the menu reload, except
    // that a log that fails to load leaves the shown one as it was.
    bool OpenLog(const QString &path, const QStringList &olderLogs = {});

    // Fills the zoom panel from the current row; empty fields when there is none.
    void ShowInfos();
    // Adds the filter "cell `Column` (0 or below: cell 0) contains the text".
    void Filter(int Column, const QString &FilterTxt);

    // The filter stack (form1_filters.cpp). Filters hide rows, they never drop
    // them: taking one out, or all, shows the rows again without a reload.
    // Adds a filter; when it is not valid, nothing changes and `error` says why.
    bool AddFilter(const FilterSpec &spec, QString *error = nullptr);
    void RemoveFilter(qsizetype index);
    void ClearFilters();
    // Edit > Undo: the filters before the last removal or clearing.
    void UndoFilterChange();
    const FilterStack &filters() const { return session_->filters(); }
    // Whether a row passes the active filters: for rows that arrive later.
    bool RowPassesFilters(RowId id) const { return session_->filters().passes(session_->table(), id); }

    // Writes the shown rows, in their order, to `path` as fwlogtool export
    // does, with progress; false when it failed (after a message) or was
    // cancelled (form1_export.cpp).
    bool ExportShownRows(const QString &path, ExportFormat format);

    // State, read by tests and benchmarks.
    const LogTable &table() const { return session_->table(); }
    LogSession &session() const { return *session_; }
    RowRef currentRow() const { return CurrentRow; }
    // The current row's present number (from 1); nothing when there is none.
    std::optional<qsizetype> currentRowNumber() const;
    const SearchPosition &searchState() const { return searchBar_->position(); }
    const SavedColumns &columnLayout() const { return ColumnLayout; }
    const RequestCounters &counters() const { return session_->counters(); }
    const APIListView &sortState() const { return ListSort; }
    int sortedColumn() const { return SortedColumn; }
    View view() const { return view_; }
    const QString &logPath() const { return Config.LogPath; }
    // The client area's size as designed for a view.
    QSize DesignedClientSize(View view) const;
    SummaryView *summaryView() const { return Summary_; }

    // Live logs: the background load and follow mode (form1_loading.cpp,
    // form1_follow.cpp).
    bool isLoading() const;
    // Whether work the window started runs in the background (a load, a sort).
    bool isBusy() const { return session_->isBusy(); }
    bool isFollowing() const { return session_->followOn(); }
    // Turns follow mode on or off, as the "Follow" entry does (without the signal).
    void setFollow(bool on);
    // The log to load instead of the one that config.ini names (command line).
    void setLogPathOverride(const QString &path) { logPathOverride_ = path; }
    LogFollower *follower() const { return session_->follower(); }

signals:
    // The user switched follow mode on or off.
    void followToggled(bool on);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class LoadOutcome { Loaded, Failed, Cancelled };
    using LoadDone = std::function<void(LoadOutcome)>;

    // Building the window (form1_build.cpp).
    void CreateMenus();
    void CreateFrame1();
    void CreateListView();
    void CreateHelpView();
    void ConnectControls();

    // The window's size and the places of the controls (form1_layout.cpp).
    QSize WindowSizeForClient(QSize client) const;
    void LayOutClient(QSize client);
    void ApplyViewSize(View view);

    // Lifecycle, loads and views (form1.cpp).
    void Form_Unload();
    void LoadLog(const QString &path, LoadDone done);
    // `olderLogs` loses a file that failed when the user loads the others instead.
    bool LoadLogKeepingShown(const QString &path, QStringList &olderLogs);
    // Says why a load failed: the log of config.ini (`named` empty) points the
    // user to that file; a log the user named is named with the cause. When the
    // file that failed is one of `olderLogs`, the user may load the others
    // instead: then it is taken out and true returned.
    bool ReportLoadFailure(const LoadResult &result, QStringList &olderLogs, const QString &named);
    void KeepFiltersForUndo();
    void FitContentColumns();
    void StartAt(const QRect &geometry);
    bool SetBackgroundPicture(const QString &path);
    void ShowProgress(qint64 position, qint64 length);
    // The log's format and its lines that were not entries, in the status bar (form1_formatnotice.cpp).
    void BuildFormatNotice();
    void ShowFormatNotice(const LoadResult &result);
    void ShowLogView();
    void ShowZoomView();
    void ShowHelpView();
    void ShowView(View view);
    void SSTab1_Click(int PreviousTab);
    void File_Click();
    void PicRefresh_Click();
    void RefScrSubMenu_Click();
    void ExitSubMenu_Click();
    void SaveColumnLayout();
    void RestoreColumnLayout();
    void ShowRecordCount();
    void FitRecordCount();
    void ClearRows();

    // Background loading (form1_loading.cpp).
    void CreateLiveControls();
    void StartLoad(const QString &path, LoadDone done);
    void LoadFinished(const LoadResult &result);
    void LoadCancelled();
    void CancelLoad();
    void RowsReplaced();
    void EnableWholeLogCommands(bool enable);

    // Follow mode (form1_follow.cpp).
    void FollowAction_Toggled(bool on);
    void ConnectSession();
    void LiveRowsAboutToArrive();
    void LiveRowsArrived();
    void FollowedLogRotated();
    void FollowedLogTruncated();
    bool LastRowVisible() const;
    void ShowLiveNotice(const QString &text);
    void ShowSkippedLinesNotice();

    // The list: selection, sorting, filter and the other windows (form1_list.cpp).
    // Sorts and filters in the background (form1_sort.cpp).
    void CreateSortProgress();
    void SettleSortIndicator();
    void HideSortProgress();
    void SortFinished(const SortRequest &sort);
    void SortCancelled();
    bool CancelWorkOnEscape();

    RowRef SelectedRow() const;
    void SelectRow(qsizetype position);
    void SelectFirstRowIfNone();
    void ListView1_ItemClick();
    void ListView1_ColumnClick(int column);
    void OpenFilterForm();
    void FilerSubMenu_Click();
    void PicFilter_Click();
    void StatsSubMenu_Click();
    void FillHelpList();
    void Help_Click();

    // The zoom view and what its panel asks of the window (form1_zoom.cpp).
    void CreateZoomPanel();
    void ListView1_DblClick();
    void ButZoom_Click();
    void OpenZoomView();
    void StepZoomTo(qsizetype position);
    void SendAddressToTools(const QString &address);
    void StartPortList(const QString &port, const QString &protocol);

    // The filter bar, the list's context menu and the export (form1_filters.cpp, form1_export.cpp).
    void CreateFilterControls();
    void PlaceFilterBar();
    void ShowFilterChange(bool rowsMayReturn);
    void DropFilters();
    void AddFilterActions(QMenu *menu, const QModelIndex &index);
    void ClearFiltersSubMenu_Click();
    void ExportSubMenu_Click();
    // Names of all addresses (form1_resolve.cpp).
    void ResAddressSubMenu_Click();
    void ShowHostNameColumns();
    // The Summary view and what it asks of the list (form1_summary.cpp).
    void CreateSummaryView();
    void ShowSummaryView();
    void ShowOrHideSummary(bool show);
    void SummarySubMenu_Click();
    void FilterOnValue(int column, const QString &value);
    void FilterOnPort(const QString &protocol, const QString &port);
    void FilterOnDates(qint64 from, qint64 to);

    // Moving through the list: the arrow buttons and a row that a search
    // found (form1_search.cpp).
    void CreateSearchBar();
    void CreateListButtons();
    void MoveListTo(std::optional<qsizetype> position);
    void ShowFoundRow(qsizetype position);
    void PressDefaultButton();

    // The mapped log cut short by another process (form1_mapping.cpp).
    bool LogTextIntact();
    void WatchLogFile();

    // Opening logs, the window title, the shortcuts and the menus that carry
    // them (form1_open.cpp); the state kept between runs (form1_state.cpp).
    void ConnectMenus();
    void OpenSubMenu_Click();
    void OpenWithOlderSubMenu_Click();
    void FillRecentMenu();
    void ShowOpenLog();
    QString OpenLogTitle() const;
    void FindSubMenu_Click();
    void FindPreviousSubMenu_Click();
    void ShowPaletteColours();
    bool RestoreWindowState();
    void RestoreListState();
    void SaveState();

    // View > Columns, the Host column, and the journal (form1_columns.cpp).
    void FillColumnsMenu();
    void ChooseColumn(int column, bool shown);
    std::optional<bool> ChosenColumn(int column) const;
    void ShowHostColumnIfMany();
    bool StartJournal(JournalQuery query);
    void OpenJournalSubMenu_Click();
    void ReportJournalEnd();

    // Copying rows and the list's context menu (form1_clipboard.cpp).
    void CopySubMenu_Click();
    void CopyCell(const QModelIndex &cell);
    void ShowListMenu(const QPoint &position);
    void FillListMenu(QMenu *menu, const QModelIndex &cell);
    // Designed left edges of the filter button and the record count.
    static constexpr int FilterButtonLeftTwips = 8880;
    static constexpr int RecordCountLeftTwips = 9240;
    static constexpr int FollowButtonLeftTwips = 8600;

    // Shared state.
    std::unique_ptr<LogSession> session_; // the log, its load, follow mode, filters and sort
    LogTableModel *model_ = nullptr;
    AppConfig Config;
    RowRef CurrentRow;
    int SortedColumn = 0;
    APIListView ListSort;
    SavedColumns ColumnLayout;
    View view_ = View::Log;
    int progressStep_ = -1; // the last progress shown, in steps of the bar
    ViewSizes viewSizes_;
    std::unique_ptr<ViewerSettings> settings_;
    bool started_ = false; // the start-up load succeeded

    FilterBar *filterBar_ = nullptr;
    // Live logs.
    LoadDone loadDone_;
    QString logPathOverride_;
    QList<QList<FilterSpec>> filterUndo_; // the stacks before each removal or clearing, oldest first
    bool logNamedByUser_ = false; // the shown log came from the command line or File > Open, not config.ini
    // Read before Config.LogPath as one log (a rotated set), oldest first.
    QStringList olderLogs_;
    // The list's top row when a followed log's rows arrive; nothing when its end was in view.
    std::optional<RowRef> keptTopRow_;
    QToolButton *FollowButton = nullptr;
    QLabel *FollowStatus = nullptr; // "Following" in the status bar
    // The journal being read (its pipe is Config.LogPath), if any.
    std::unique_ptr<JournalFeed> journal_;
    std::optional<std::string> firstHost_; // the host of the first row, while Host is hidden
    RowId hostsCheckedUpTo_ = 0;

    // A running background sort or filter: the progress window, shown after a delay,
    // and the sort state that a cancel goes back to.
    QProgressDialog *sortProgress_ = nullptr;
    QTimer *sortProgressDelay_ = nullptr;
    using SortIndicator = std::pair<int, Qt::SortOrder>;
    SortIndicator settledIndicator_{-1, Qt::AscendingOrder}; // file order
    struct SortStateBefore {
        APIListView state;
        SortIndicator indicator;
    };
    std::optional<SortStateBefore> sortBefore_;

    QPointer<FilterForm> filterForm_;
    QPointer<FormStats> formStats_;
    QPointer<Tools> tools_;
    QTimer *logFileWatch_ = nullptr;
    HostNames hostNames_;                  // what "Resolve all host address" found
    QPointer<ResolveAll> resolveAll_;
    SummaryView *Summary_ = nullptr;

    MainMenus menus_;

    // The window's controls.
    QFrame *Line1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QTabBar *SSTab1 = nullptr;
    QTableView *ListView1 = nullptr;
    QToolButton *PicRefresh = nullptr;
    QProgressBar *ProgBar = nullptr;
    QToolButton *PicFilter = nullptr;
    QLabel *LabNbItems = nullptr;

    // The log view's search bar and arrow buttons.
    SearchBar *searchBar_ = nullptr;
    ListButtons *listButtons_ = nullptr;

    // Help view.
    HelpView *helpView_ = nullptr;

    // Zoom panel.
    ZoomPanel *zoomPanel_ = nullptr;
};
