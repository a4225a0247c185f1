// Creating the main window's controls, with their places and sizes in twips.
#include "form1.h"

#include "accessiblenames.h"
#include "logtablemodel.h"
#include "mainmenus.h"
#include "messages.h"
#include "pictures.h"
#include "formcontrols.h"
#include "helpview.h"
#include "twipsgeometry.h"

#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QTabBar>
#include <QToolButton>
#include <QTableView>

using namespace FormControls;
using TwipsLayout::Place;

namespace {

// Start widths of the log's columns, in twips.
constexpr std::array<int, ColumnCount> StartWidthsTwips = {800, 2000, 3000, 1440, 1000, 1000,
                                                            1440, 800,  1440, 800,  6000, 1440};

// The windows' faces (Tahoma, MS Sans Serif, Arial) are rarely on a Linux
// desktop. Liberation Sans (fonts-liberation) has Arial's metrics and keeps
// every caption within its designed control; without it, a condensed face is
// the last resort, since fontconfig alone would pick a much wider one.
void InstallFontSubstitutes()
{
    const QStringList narrowSans = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                    QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans Condensed")};
    for (const char *family : {"Tahoma", "MS Sans Serif", "Arial"}) {
        if (QFont::substitutes(QString::fromLatin1(family)).isEmpty())
            QFont::insertSubstitutions(QString::fromLatin1(family), narrowSans);
    }
}

} // namespace

Form1::Form1(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    InstallFontSubstitutes();
    setWindowTitle(AppTitleWithVersion());
    setFont(MakeFont("Tahoma", 8.25));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("Form1Client"));
    setCentralWidget(client);

    session_ = std::make_unique<LogSession>();
    model_ = new LogTableModel(*session_, this);
    model_->setHostNames(&hostNames_);
    CreateMenus();
    CreateFrame1();
    CreateListView();
    CreateSearchBar();
    CreateListButtons();
    CreateHelpView();
    CreateZoomPanel();
    CreateFilterControls();
    CreateSummaryView();
    ConnectControls();
    // The controls are placed by LayOutClient whenever the client area changes size.
    client->installEventFilter(this);
    CreateLiveControls();
    setAcceptDrops(true); // a dropped log opens
    MakeAccessible(this);
    ShowView(View::Log);
}

void Form1::CreateMenus()
{
    menus_ = BuildMainMenus(this);
    ConnectMenus();
}

void Form1::CreateFrame1()
{
    QWidget *client = centralWidget();
    Line1 = Make<QFrame>(client, "Line1");
    Line1->setFrameStyle(QFrame::HLine | QFrame::Plain);
    Line1->setLineWidth(1);
    const QRect line = TwipsLayout::TwipsRect(120, 0, 10440 - 120, 0, logicalDpiY());
    Line1->setGeometry(line.x(), 0, line.width(), 1);

    Frame1 = Make<QGroupBox>(client, "Frame1");
    Frame1->setTitle(AppTitleWithVersion());
    Place(Frame1, 120, 120, 10335, 4815);

    SSTab1 = Make<QTabBar>(client, "SSTab1");
    SSTab1->addTab(QStringLiteral("Log"));
    SSTab1->addTab(QStringLiteral("Zoom"));
    SSTab1->addTab(QStringLiteral("Help"));
    SSTab1->setExpanding(true);
    SSTab1->setDrawBase(false);
    Place(SSTab1, 240, 480, 10070, 375);

    PicRefresh = MakePicture(client, "PicRefresh", Picture::Refresh, QRect(2880, 150, 255, 200),
                             "Click here to reload the logfile or to disable current filter");
    PicRefresh->setCursor(Qt::BusyCursor);

    ProgBar = Make<QProgressBar>(Frame1, "ProgBar");
    ProgBar->setTextVisible(false);
    Place(ProgBar, 4320, 4440, 3135, 255);
    ProgBar->hide();

    PicFilter = MakePicture(Frame1, "PicFilter", Picture::Filter, QRect(FilterButtonLeftTwips, 0, 240, 240),
                            "Click here to open filter window");

    LabNbItems = MakeLabel(Frame1, "LabNbItems", "x items", QRect(RecordCountLeftTwips, 0, 510, 195));
    LabNbItems->installEventFilter(this); // a new text's size places it again
}

void Form1::CreateListView()
{
    // A table without grid or row headers looks like a report-style list and
    // keeps only a few bytes per row, so millions of rows stay light and quick.
    ListView1 = Make<QTableView>(centralWidget(), "ListView1");
    ListView1->setModel(model_);
    ListView1->setShowGrid(false);
    ListView1->setWordWrap(false);
    ListView1->setCornerButtonEnabled(false);
    ListView1->setTabKeyNavigation(false);
    ListView1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Shift/Ctrl+click and Ctrl+A select several rows to copy; the current
    // (focused) row is the one the other commands use.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setToolTip(QStringLiteral("Click on an item to zoom it"));
    ListView1->viewport()->installEventFilter(this);
    ListView1->installEventFilter(this); // Enter on the list
    Place(ListView1, 240, 840, 10095, 3495);

    // Every row has the height of one line of text.
    QHeaderView *rows = ListView1->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(ListView1->fontMetrics().height() + 2);

    QHeaderView *header = ListView1->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder); // file order
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < ColumnCount; ++column) {
        header->resizeSection(
            column, TwipsLayout::TwipsRect(0, 0, StartWidthsTwips[size_t(column)], 0, logicalDpiX()).width());
    }
    // Host shows once the log names a second host (ShowHostColumnIfMany).
    ListView1->setColumnHidden(ColHost, true);
    // The host-name columns show once "Resolve all host address" has run.
    for (int column : {ColFromName, ColToName}) {
        header->resizeSection(column, TwipsLayout::TwipsRect(0, 0, 2000, 0, logicalDpiX()).width());
        ListView1->setColumnHidden(column, true);
    }
}

void Form1::CreateHelpView()
{
    helpView_ = new HelpView(Frame1);
}

void Form1::ConnectControls()
{
    // The tab strip reports the tab left behind, which SSTab1_Click does not use.
    connect(SSTab1, &QTabBar::currentChanged, this, [this] { SSTab1_Click(int(view_)); });
    connect(PicRefresh, &QToolButton::clicked, this, &Form1::PicRefresh_Click);
    connect(PicFilter, &QToolButton::clicked, this, &Form1::PicFilter_Click);
    connect(ListView1, &QTableView::clicked, this, &Form1::ListView1_ItemClick);
    connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this, &Form1::ListView1_ColumnClick);
    connect(ListView1, &QTableView::customContextMenuRequested, this, &Form1::ShowListMenu);
}

// IPv6 addresses and ICMP types are wider than the start widths: after a load,
// From, To and Protocol grow to their content, unless the user sized them.
void Form1::FitContentColumns()
{
    QHeaderView *header = ListView1->horizontalHeader();
    for (int column : {ColFrom, ColTo, ColProtocol}) {
        const int start = TwipsLayout::TwipsRect(0, 0, StartWidthsTwips[size_t(column)], 0, logicalDpiX()).width();
        if (header->sectionSize(column) != start)
            continue;
        // The fit takes the header's text too: only wider cells count.
        ListView1->resizeColumnToContents(column);
        const bool cellsWider = header->sectionSize(column) > header->sectionSizeHint(column);
        header->resizeSection(column, cellsWider ? std::max(start, header->sectionSize(column)) : start);
    }
}
