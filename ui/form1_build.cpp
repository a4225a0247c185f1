// Creating the main window's controls, with their places and sizes in twips.
#include "form1.h"

#include "accessiblenames.h"
#include "logtablemodel.h"
#include "messages.h"
#include "pictures.h"
#include "twipsgeometry.h"
#include "zoomfield.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <QTableView>

using TwipsLayout::Place;

namespace {

// Start widths of the eleven columns, in twips.
constexpr std::array<int, ColumnCount> StartWidthsTwips = {800, 2000, 3000, 1440, 1000, 1000,
                                                            1440, 800,  1440, 800,  6000};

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

QFont MakeFont(const char *family, qreal points, bool bold = false)
{
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

template <class Control> Control *Make(QWidget *parent, const char *name)
{
    auto *control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// A label whose text starts at its top, as captions of this window do.
QLabel *MakeLabel(QWidget *parent, const char *name, const char *text, QRect twips,
                  Qt::Alignment horizontal = Qt::AlignLeft)
{
    auto *label = Make<QLabel>(parent, name);
    label->setText(QString::fromLatin1(text));
    label->setAlignment(horizontal | Qt::AlignTop);
    Place(label, twips.x(), twips.y(), twips.width(), twips.height());
    return label;
}

QPushButton *MakePictureButton(QWidget *parent, const char *name, Picture picture, QRect twips,
                               const char *toolTip = nullptr)
{
    auto *button = Make<QPushButton>(parent, name);
    button->setIcon(PictureIcon(picture));
    button->setFocusPolicy(Qt::TabFocus);
    if (toolTip)
        button->setToolTip(QString::fromLatin1(toolTip));
    Place(button, twips.x(), twips.y(), twips.width(), twips.height());
    return button;
}

// A picture without a border that works as a button.
QToolButton *MakePicture(QWidget *parent, const char *name, Picture picture, QRect twips, const char *toolTip)
{
    auto *button = Make<QToolButton>(parent, name);
    button->setIcon(PictureIcon(picture));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(QString::fromLatin1(toolTip));
    Place(button, twips.x(), twips.y(), twips.width(), twips.height());
    button->setIconSize(button->size());
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    return button;
}

ZoomField *MakeField(QWidget *parent, const char *name, QRect twips)
{
    auto *field = Make<ZoomField>(parent, name);
    Place(field, twips.x(), twips.y(), twips.width(), twips.height());
    return field;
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
    CreateFrameButtons();
    CreateHelpView();
    CreateZoomPanel();
    CreateFilterControls();
    CreateSummaryView();
    ConnectControls();
    // The controls are placed by LayOutClient whenever the client area changes size.
    client->installEventFilter(this);
    CreateLiveControls();
    MakeAccessible(this);
    ShowView(View::Log);
}

void Form1::CreateMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("File"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    File = fileMenu->addAction(QStringLiteral("Refresh Log File"));
    File->setObjectName(QStringLiteral("File"));
    RefScrSubMenu = fileMenu->addAction(QStringLiteral("Refresh sreen"));
    RefScrSubMenu->setObjectName(QStringLiteral("RefScrSubMenu"));
    ExitSubMenu = fileMenu->addAction(QStringLiteral("Exit"));
    ExitSubMenu->setObjectName(QStringLiteral("ExitSubMenu"));

    QMenu *optionsMenu = menuBar()->addMenu(QStringLiteral("Options"));
    optionsMenu->setObjectName(QStringLiteral("OptionsMenu"));
    ResAddressSubMenu = optionsMenu->addAction(QStringLiteral("Resolve all host address"));
    ResAddressSubMenu->setObjectName(QStringLiteral("ResAddressSubMenu"));
    FilerSubMenu = optionsMenu->addAction(QStringLiteral("Filter"));
    FilerSubMenu->setObjectName(QStringLiteral("FilerSubMenu"));
    StatsSubMenu = optionsMenu->addAction(QStringLiteral("Statistics"));
    StatsSubMenu->setObjectName(QStringLiteral("StatsSubMenu"));

    Help = menuBar()->addAction(QStringLiteral("Help"));
    Help->setObjectName(QStringLiteral("Help"));
    CreateWindowActions();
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
    // The host-name columns show once "Resolve all host address" has run.
    for (int column : {ColFromName, ColToName}) {
        header->resizeSection(column, TwipsLayout::TwipsRect(0, 0, 2000, 0, logicalDpiX()).width());
        ListView1->setColumnHidden(column, true);
    }
}

void Form1::CreateSearchBar()
{
    const QFont searchFont = MakeFont("MS Sans Serif", 8.25);
    LabelSearch = MakeLabel(Frame1, "LabelSearch", "Search", QRect(120, 4440, 615, 255));
    TxtSearch = Make<QLineEdit>(Frame1, "TxtSearch");
    TxtSearch->setFont(searchFont);
    Place(TxtSearch, 720, 4400, 1455, 320);
    LabInSearch = MakeLabel(Frame1, "LabInSearch", "in", QRect(2160, 4440, 375, 255), Qt::AlignHCenter);

    // Only picking an entry chooses a column: a typed name that matches one is
    // not taken as a choice when the box loses the focus (it searches cell 0).
    CombSearch = Make<QComboBox>(Frame1, "CombSearch");
    CombSearch->setEditable(true);
    CombSearch->setInsertPolicy(QComboBox::NoInsert);
    CombSearch->setCompleter(nullptr);
    disconnect(CombSearch->lineEdit(), &QLineEdit::editingFinished, CombSearch, nullptr);
    CombSearch->setEditText(QStringLiteral("Type"));
    Place(CombSearch, 2520, 4400, 1095, 315);

    ButtonSearch = Make<QPushButton>(Frame1, "ButtonSearch");
    ButtonSearch->setText(QStringLiteral("Go"));
    ButtonSearch->setDefault(true);
    Place(ButtonSearch, 3720, 4400, 375, 320);
}

void Form1::CreateFrameButtons()
{
    FrameButtons = Make<QGroupBox>(Frame1, "FrameButtons");
    FrameButtons->setFont(MakeFont("MS Sans Serif", 8.25));
    Place(FrameButtons, 7680, 4150, 2535, 615);
    ButListBegin = MakePictureButton(FrameButtons, "ButListBegin", Picture::First, QRect(120, 160, 375, 375),
                                     "Click here to select the first log item");
    ButListBack = MakePictureButton(FrameButtons, "ButListBack", Picture::Previous, QRect(600, 160, 375, 375),
                                    "Click here to select previous log item");
    ButZoom = MakePictureButton(FrameButtons, "ButZoom", Picture::Zoom, QRect(1080, 160, 375, 375),
                                "Click here to zoom on the selected item");
    ButListNext = MakePictureButton(FrameButtons, "ButListNext", Picture::Next, QRect(1560, 160, 375, 375),
                                    "Click here to select the next log item");
    ButListEnd = MakePictureButton(FrameButtons, "ButListEnd", Picture::Last, QRect(2040, 160, 375, 375),
                                   "Click here to select the last log item");
}

void Form1::CreateHelpView()
{
    Frame3 = Make<QGroupBox>(Frame1, "Frame3");
    Place(Frame3, 120, 600, 10095, 3615);
    HelpList = Make<QListWidget>(Frame3, "HelpList");
    HelpList->setFont(MakeFont("Tahoma", 9.75));
    HelpList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Place(HelpList, 120, 240, 9855, 3150);
}

void Form1::CreateZoomPanel()
{
    Frame2 = Make<QGroupBox>(Frame1, "Frame2");
    Frame2->setFont(MakeFont("MS Sans Serif", 8.25));
    Place(Frame2, 120, 600, 5535, 3550);

    Label1 = MakeLabel(Frame2, "Label1", "From :", QRect(120, 360, 1215, 375));
    TxtFrom = MakeField(Frame2, "TxtFrom", QRect(720, 360, 1455, 285));
    ComlookupFrom = MakePictureButton(Frame2, "ComlookupFrom", Picture::Lookup, QRect(2280, 360, 375, 300));
    Label2 = MakeLabel(Frame2, "Label2", "Port", QRect(3000, 120, 855, 255));
    TxtPortFrom = MakeField(Frame2, "TxtPortFrom", QRect(2880, 360, 615, 285));
    Label5 = MakeLabel(Frame2, "Label5", "Protocol :", QRect(3480, 360, 855, 255), Qt::AlignHCenter);
    TxtProto = MakeField(Frame2, "TxtProto", QRect(4320, 360, 1095, 285));

    Label3 = MakeLabel(Frame2, "Label3", "To :", QRect(120, 720, 495, 495));
    TxtTo = MakeField(Frame2, "TxtTo", QRect(720, 720, 1455, 285));
    ComlookupTo = MakePictureButton(Frame2, "ComlookupTo", Picture::Lookup, QRect(2280, 720, 375, 300));
    TxtPortTo = MakeField(Frame2, "TxtPortTo", QRect(2880, 720, 615, 285));
    LabDirection = MakeLabel(Frame2, "LabDirection", "Direction :", QRect(3480, 720, 855, 255), Qt::AlignHCenter);
    TxtDir = MakeField(Frame2, "TxtDir", QRect(4320, 720, 1095, 285));

    for (ZoomField *port : {TxtPortFrom, TxtPortTo}) {
        port->setCursor(Qt::WhatsThisCursor);
        port->setToolTip(QStringLiteral("Click here to identify the service associated to this port"));
    }

    Command1 = MakePictureButton(Frame2, "Command1", Picture::First, QRect(120, 1200, 375, 495));
    ButInf = MakePictureButton(Frame2, "ButInf", Picture::Previous, QRect(600, 1200, 375, 495));
    LabAction = MakeLabel(Frame2, "LabAction", "", QRect(1080, 1200, 3375, 495), Qt::AlignHCenter);
    LabAction->setAlignment(Qt::AlignCenter);
    // The action's colour is that of its text only (the Text role); the plain
    // single-line border is drawn in the window's text colour, which a frame
    // drawn by QFrame would take from the label's text role instead.
    LabAction->setForegroundRole(QPalette::Text);
    LabAction->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(window-text); }"));
    LabAction->setFont(MakeFont("Arial", 15.75, true));
    ButSup = MakePictureButton(Frame2, "ButSup", Picture::Next, QRect(4560, 1200, 375, 495));
    Command2 = MakePictureButton(Frame2, "Command2", Picture::Last, QRect(5040, 1200, 375, 495));

    LabDate = MakeLabel(Frame2, "LabDate", "Date :", QRect(240, 1800, 495, 255));
    LabGetDate = MakeLabel(Frame2, "LabGetDate", "", QRect(840, 1800, 4575, 255));
    LabRule = MakeLabel(Frame2, "LabRule", "Rule :", QRect(240, 2040, 735, 375));
    LabGetRule = MakeLabel(Frame2, "LabGetRule", "", QRect(840, 2040, 4575, 255));
    LabOwner = MakeLabel(Frame2, "LabOwner", "Owner :", QRect(240, 2280, 615, 375));
    LabGetOwner = MakeLabel(Frame2, "LabGetOwner", "", QRect(840, 2280, 4575, 615));
    LabGetOwner->setWordWrap(true);

    OptAddr = Make<QRadioButton>(Frame2, "OptAddr");
    OptAddr->setText(QStringLiteral("Host Address (IP)"));
    OptAddr->setToolTip(QStringLiteral("Check this only to see IP adress"));
    OptAddr->setChecked(true);
    // As wide as "Host Name" below it: the caption's last character needs more
    // than the designed 1575 twips in the metric-compatible face.
    Place(OptAddr, 120, 3000, 1935, 195);
    OptName = Make<QRadioButton>(Frame2, "OptName");
    OptName->setText(QStringLiteral("Host Name"));
    OptName->setToolTip(QStringLiteral("Check this to automatically resolve hostname"));
    Place(OptName, 120, 3240, 1935, 255);
}

void Form1::ConnectControls()
{
    connect(File, &QAction::triggered, this, &Form1::File_Click);
    connect(RefScrSubMenu, &QAction::triggered, this, &Form1::RefScrSubMenu_Click);
    connect(ExitSubMenu, &QAction::triggered, this, &Form1::ExitSubMenu_Click);
    connect(FilerSubMenu, &QAction::triggered, this, &Form1::FilerSubMenu_Click);
    connect(StatsSubMenu, &QAction::triggered, this, &Form1::StatsSubMenu_Click);
    connect(Help, &QAction::triggered, this, &Form1::Help_Click);

    // The tab strip reports the tab left behind, which SSTab1_Click does not use.
    connect(SSTab1, &QTabBar::currentChanged, this, [this] { SSTab1_Click(int(view_)); });
    connect(PicRefresh, &QToolButton::clicked, this, &Form1::PicRefresh_Click);
    connect(PicFilter, &QToolButton::clicked, this, &Form1::PicFilter_Click);
    connect(ListView1, &QTableView::clicked, this, &Form1::ListView1_ItemClick);
    connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this, &Form1::ListView1_ColumnClick);
    connect(ListView1, &QTableView::customContextMenuRequested, this, &Form1::ShowListMenu);
    connect(ResAddressSubMenu, &QAction::triggered, this, &Form1::ResAddressSubMenu_Click);

    connect(ButListBegin, &QPushButton::clicked, this, &Form1::ButListBegin_Click);
    connect(ButListBack, &QPushButton::clicked, this, &Form1::ButListBack_Click);
    connect(ButZoom, &QPushButton::clicked, this, &Form1::ButZoom_Click);
    connect(ButListNext, &QPushButton::clicked, this, &Form1::ButListNext_Click);
    connect(ButListEnd, &QPushButton::clicked, this, &Form1::ButListEnd_Click);
    connect(ButtonSearch, &QPushButton::clicked, this, &Form1::ButtonSearch_Click);
    connect(CombSearch, &QComboBox::activated, this, &Form1::CombSearch_Click);
    connect(CombSearch->lineEdit(), &QLineEdit::textEdited, this, &Form1::CombSearch_Change);
    connect(TxtSearch, &QLineEdit::textChanged, this, &Form1::TxtSearch_Change);

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(ButInf, &QPushButton::clicked, this, &Form1::ButInf_Click);
    connect(ButSup, &QPushButton::clicked, this, &Form1::ButSup_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(OptAddr, &QRadioButton::clicked, this, &Form1::OptAddr_Click);
    connect(OptName, &QRadioButton::clicked, this, &Form1::OptName_Click);
    connect(TxtFrom, &ZoomField::doubleClicked, this, &Form1::TxtFrom_DblClick);
    connect(ComlookupFrom, &QPushButton::clicked, this, &Form1::ComlookupFrom_Click);
    connect(TxtTo, &ZoomField::doubleClicked, this, &Form1::TxtTo_DblClick);
    connect(ComlookupTo, &QPushButton::clicked, this, &Form1::ComlookupTo_Click);
    connect(TxtPortFrom, &ZoomField::doubleClicked, this, &Form1::TxtPortFrom_DblClick);
    connect(TxtPortTo, &ZoomField::doubleClicked, this, &Form1::TxtPortTo_DblClick);
}
