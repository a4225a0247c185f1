#include "formstats.h"

#include "accessiblenames.h"
#include "statschart.h"
#include "statswidgets.h"
#include "twipsgeometry.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <optional>

namespace {
// One category of the chart: its bar's colours and left edge, its number's left
// edge, and the place of its word.
struct Category {
    QColor fill;
    QColor border;
    int barLeft;
    int designTop;
    int numberLeft;
    const char *word;
    int wordLeft, wordTop, wordWidth, wordHeight;
};

const std::array<Category, StatsChart::BarCount> Categories = {{
    {QColor(0, 192, 0), QColor(0, 128, 0), 1065, 360, 270, "Permit", 1125, 2025, 210, 615},
    {QColor(255, 0, 0), QColor(192, 0, 0), 1530, 360, 750, "Deny", 1575, 2025, 225, 495},
    {QColor(255, 0, 255), QColor(192, 0, 192), 1995, 375, 1230, "TCP", 2070, 2070, 210, 375},
    {QColor(255, 192, 192), QColor(255, 128, 128), 2475, 375, 1695, "UDP", 2565, 2070, 210, 375},
    {QColor(128, 128, 255), QColor(0, 0, 255), 2925, 375, 2175, "ICMP", 3015, 2025, 210, 465},
    {QColor(255, 255, 0), QColor(192, 192, 0), 3405, 375, 2625, "Total", 3465, 2025, 255, 480},
}};

constexpr int BarWidth = 345;
constexpr int NumberTop = 180;
// The smallest type the numbers shrink to when long counts would not fit; below
// it they stay readable and the row widens instead.
constexpr qreal MinNumberPointSize = 7.0;
// The designed widths of the dialog, its frame and the numbers' row.
constexpr int DialogWidthTwips = 4155;
constexpr int FrameStatsWidthTwips = 3990;
constexpr int FrameTabWidthTwips = 2970;

// Places a bar. A bar taller than the frame is cut at the frame's top edge
// on screen; its properties keep the full figures.
void PlaceBar(FilledRect *bar, int left, StatsChart::BarPlace place)
{
    bar->setProperty("twipsTop", place.top);
    bar->setProperty("twipsHeight", place.height);
    const int shownTop = int(std::max<qint64>(place.top, 0));
    TwipsLayout::Place(bar, left, shownTop, BarWidth, int(StatsChart::BaseLine) - shownTop);
}
} // namespace

FormStats::FormStats(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormStats"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // A fixed tool window: no task-bar entry, no minimise or maximise button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Statistics"));
    setFont(TwipsLayout::Font());
    TwipsLayout::SetFixedSizeInTwips(this, DialogWidthTwips, 2940);
    CreateControls();
    MakeAccessible(this);
}

void FormStats::CreateControls()
{
    using TwipsLayout::Place;
    FrameStats = new QGroupBox(QStringLiteral("Requests Stats"), this);
    FrameStats->setObjectName(QStringLiteral("FrameStats"));
    Place(FrameStats, 90, 45, FrameStatsWidthTwips, 2805);

    for (int k = 0; k < StatsChart::BarCount; ++k) {
        const Category &category = Categories[size_t(k)];
        auto *bar = new FilledRect(category.fill, category.border, FrameStats);
        bar->setObjectName(QStringLiteral("RectStats%1").arg(k));
        PlaceBar(bar, category.barLeft, {category.designTop, StatsChart::FullHeight});
        RectStats[size_t(k)] = bar;

        auto *word = new UpwardText(QLatin1String(category.word), FrameStats);
        word->setObjectName(QStringLiteral("Picture1_%1").arg(k));
        Place(word, category.wordLeft, category.wordTop, category.wordWidth, category.wordHeight);
        Picture1[size_t(k)] = word;
    }

    LabTitle = new QLabel(QStringLiteral("Requests : "), FrameStats);
    LabTitle->setObjectName(QStringLiteral("LabTitle"));
    LabTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LabTitle->setWordWrap(true);
    Place(LabTitle, 45, 1605, 990, 435);

    FrameTab = new QGroupBox(FrameStats);
    FrameTab->setObjectName(QStringLiteral("FrameTab"));
    Place(FrameTab, 915, 1470, FrameTabWidthTwips, 480);
    for (int k = 0; k < StatsChart::BarCount; ++k) {
        auto *number = new QLabel(QStringLiteral("0"), FrameTab);
        number->setObjectName(QStringLiteral("labStats%1").arg(k));
        number->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        Place(number, Categories[size_t(k)].numberLeft, NumberTop, 90, 195);
        labStats[size_t(k)] = number;
    }

    ComOK = new QPushButton(QStringLiteral("Ok"), FrameStats);
    ComOK->setObjectName(QStringLiteral("ComOK"));
    ComOK->setDefault(true);
    Place(ComOK, 135, 2115, 660, 465);
    connect(ComOK, &QPushButton::clicked, this, &FormStats::ComOK_Click);
}

void FormStats::Init(qint64 NbPermit, qint64 NbDeny, qint64 NbTCP, qint64 NbUDP, qint64 NbICMP)
{
    const StatsChart::Chart chart = StatsChart::ChartRequests(NbPermit, NbDeny, NbTCP, NbUDP, NbICMP);
    for (int k = 0; k < StatsChart::BarCount; ++k) {
        labStats[size_t(k)]->setText(QString::number(chart.numbers[size_t(k)]));
        PlaceBar(RectStats[size_t(k)], Categories[size_t(k)].barLeft, chart.bars[size_t(k)]);
    }
    PlaceNumbers();
    show();
    raise();
    activateWindow();
}

// The numbers keep their designed left edges and take the width of their
// text. Counts of many digits would run into each other or out of FrameTab:
// then they move apart as far as the row allows; when that is not enough the
// whole row takes a smaller type, down to a readable size, and below that the
// row and the dialog widen to the right, so that every count stays whole and
// apart from its neighbours.
void FormStats::PlaceNumbers()
{
    WidenBy(0);
    const int rightEdge = FrameTab->contentsRect().right();
    std::array<int, StatsChart::BarCount> designedLefts{};
    for (size_t k = 0; k < designedLefts.size(); ++k)
        designedLefts[k] = TwipsLayout::TwipsRect(Categories[k].numberLeft, 0, 0, 0, logicalDpiY()).left();

    QFont numberFont = font();
    std::array<int, StatsChart::BarCount> widths{};
    int gap = 0;
    std::optional<std::array<int, StatsChart::BarCount>> lefts;
    for (qreal size = numberFont.pointSizeF(); !lefts && size >= MinNumberPointSize; size -= 0.25) {
        numberFont.setPointSizeF(size);
        const QFontMetrics metrics(numberFont);
        for (size_t k = 0; k < widths.size(); ++k)
            widths[k] = metrics.horizontalAdvance(labStats[k]->text());
        gap = metrics.horizontalAdvance(QLatin1Char(' '));
        lefts = StatsChart::NumberLefts(designedLefts, widths, gap, rightEdge);
    }
    int extra = 0;
    for (const int step = std::max(gap, 1); !lefts; extra += step)
        lefts = StatsChart::NumberLefts(designedLefts, widths, gap, rightEdge + extra + step);
    WidenBy(extra);
    for (size_t k = 0; k < labStats.size(); ++k) {
        QLabel *number = labStats[k];
        number->setFont(numberFont);
        number->resize(number->sizeHint());
        number->move((*lefts)[k], number->y());
    }
}

// The dialog, its frame and the numbers' row at their designed widths plus `extra` pixels.
void FormStats::WidenBy(int extra)
{
    const int dpi = logicalDpiY();
    const auto pixels = [dpi](int twips) { return TwipsLayout::TwipsRect(0, 0, twips, 0, dpi).width(); };
    FrameTab->resize(pixels(FrameTabWidthTwips) + extra, FrameTab->height());
    FrameStats->resize(pixels(FrameStatsWidthTwips) + extra, FrameStats->height());
    setFixedWidth(pixels(DialogWidthTwips) + extra);
}

void FormStats::ComOK_Click()
{
    close();
}
