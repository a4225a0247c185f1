/*
 * Counts the rows of the log list on a worker thread and shows the result as a chart, top-ten
 * tables and possible scans. A change in the list's model first stops a running count; once the
 * change is done, a visible view counts again at once and a hidden one waits for refreshIfStale. A
 * complete count replaces summary_, and a new bar size or scan threshold is answered from that
 * stored summary instead of a new count. Clicks leave as signals that ask for a filter. The
 * widgets and flags belong to the window's thread; the worker gets the table, a copy of the row
 * ids, the scan rule, the databases and a cancel flag.
 */
#include "summaryview.h"

#include "columns.h"
#include "summarychart.h"
#include "summarytables.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The bucket choices: 0 for the automatic choice of 50 to 200 bars.
struct BucketChoice {
    const char *text;
    // Kept as the item's data in the combo box, where showHistogram reads the choice back; the
    // text there may be rewritten.
    qint64 seconds;
};
constexpr std::array<BucketChoice, 4> BucketChoices = {{
    {"Automatic", 0},
    {"Minute", BucketSize::Minute},
    {"Hour", BucketSize::Hour},
    {"Day", BucketSize::Day},
}};

// More bars than this would be thinner than a pixel on any screen, and cost
// memory for nothing: such a choice is offered greyed out.
constexpr qint64 MaxChartBars = 20000;

// The column that a table's entries are values of.
constexpr std::array<int, TopTableCount> TopColumns = {
    ColFrom, ColTo, ColPortTo, ColOwner, ColRule, AddressFilterColumn(AddressField::FromCountry),
    AddressFilterColumn(AddressField::FromNetwork), ColHost};
// Indexed by TopTable, like TopColumns: one index picks the title, column, counter and box. A
// missing entry still compiles, as a null title here or column 0 there, so extend both together.
constexpr std::array<const char *, TopTableCount> TopTitles = {"Sources", "Destinations", "Destination ports",
                                                               "Owners", "Rules", "Top countries", "Top networks",
                                                               "Hosts"};

// Where a table stands in the grid; the scans take row 2, column 1.
std::pair<int, int> GridPlace(int table)
{
    // Tables 0 to 4 fill two columns from the top, table 4 landing on (2, 0) and leaving (2, 1)
    // free. Table 5 starts again at (3, 0) and table 7 stands at (4, 0).
    return table < 5 ? std::pair(table / 2, table % 2) : std::pair(3 + (table - 5) / 2, (table - 5) % 2);
}

// "Countries and networks from GeoIP.dat (built 2026-07-04), ...": which
// databases answer and how old they are, for country data ages.
QString DatabasesText(const AddressDatabases &databases)
{
    if (databases.inUse().empty())
        return QStringLiteral("No address database is installed: countries and networks stay empty.");
    QStringList parts;
    for (const auto &database : databases.inUse()) {
        // One arg call with three strings fills the places in a single pass, so a percent sign in
        // a file name is not taken for a placeholder.
        parts << QStringLiteral("%1 from %2 (built %3)")
                     .arg(database->answersCountries() ? QStringLiteral("countries") : QStringLiteral("networks"),
                          QFileInfo(database->path()).fileName(), database->builtOn().toString(Qt::ISODate));
    }
    return QStringLiteral("Sources' %1. Country data ages: update the databases now and then.")
        .arg(parts.join(QStringLiteral(", ")));
}

// "10 min", "3 h", "1 d".
QString BucketName(qint64 seconds)
{
    // The largest unit that divides evenly wins, so days must be tried before hours: 10800 seconds
    // give "3 h", but 5400 give "90 min".
    if (seconds % BucketSize::Day == 0)
        return QStringLiteral("%1 d").arg(seconds / BucketSize::Day);
    if (seconds % BucketSize::Hour == 0)
        return QStringLiteral("%1 h").arg(seconds / BucketSize::Hour);
    return QStringLiteral("%1 min").arg(seconds / BucketSize::Minute);
}

QString PortWithService(const std::string &key)
{
    const std::string service = ServiceName(key);
    return QString::fromStdString(service.empty() ? key : key + ' ' + service);
}

} // namespace

// No count starts here: stale_ begins as true, so the first refreshIfStale or model change starts
// one. Without a model nothing stops a running count when rows change.
SummaryView::SummaryView(const LogTable &table, QAbstractItemModel *model, QWidget *parent)
    : QWidget(parent), table_(table)
{
    setObjectName(QStringLiteral("SummaryView"));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls; the focused one scrolls into view
    scroll->setWidget(buildContents());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Every change of the rows goes through the model; the count stops before it.
    if (model) {
        // These slots run inside the model's signal, before it touches the rows, and stopCounting
        // returns only when the worker has left the table. The signals sent after a change would
        // come too late to keep the worker off rows being changed.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &SummaryView::stopCounting);
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &SummaryView::stopCounting);
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &SummaryView::stopCounting);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SummaryView::stopCounting);
        // A new count may start right inside this slot and takes the row ids at once, so it must
        // wait until the change is complete.
        connect(model, &QAbstractItemModel::modelReset, this, &SummaryView::markStale);
        connect(model, &QAbstractItemModel::layoutChanged, this, &SummaryView::markStale);
        connect(model, &QAbstractItemModel::rowsInserted, this, &SummaryView::markStale);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &SummaryView::markStale);
    }
    connect(&watcher_, &QFutureWatcher<std::optional<Summary>>::finished, this, [this] {
        counting_ = false;
        // takeResult needs a result that is ready; a cancelled future, or one that ended without a
        // result, has none to take.
        if (watcher_.isCanceled() || !watcher_.future().isResultReadyAt(0))
            return;
        std::optional<Summary> result = watcher_.future().takeResult();
        if (!result)
            return; // stopped before the end
        // Until here the previous summary stays in place, so a stopped count leaves the last
        // complete one on show. Pointers obtained earlier from summary() dangle after this line.
        summary_ = std::make_unique<Summary>(std::move(*result));
        showSummary();
    });
}

SummaryView::~SummaryView()
{
    // The worker holds a plain pointer to the table. Waiting for it here lets the owner destroy
    // the table once the view is gone.
    stopCounting();
}

QWidget *SummaryView::buildContents()
{
    auto *contents = new QWidget;
    status_ = new QLabel(contents);
    status_->setObjectName(QStringLiteral("SummaryStatus"));
    bucket_ = new QComboBox(contents);
    bucket_->setObjectName(QStringLiteral("SummaryBucket"));
    // Filled before currentIndexChanged is connected below, as the first item added becomes the
    // current one.
    for (const BucketChoice &choice : BucketChoices)
        bucket_->addItem(QString::fromLatin1(choice.text), choice.seconds);
    // showHistogram lengthens the first entry, to "Automatic (10 min)" for example, and the box
    // has to widen with it.
    bucket_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bucket_->setToolTip(QStringLiteral("The time that each bar of the chart covers"));
    auto *top = new QHBoxLayout;
    top->addWidget(status_, 1);
    auto *bucketLabel = new QLabel(QStringLiteral("&Bars of"), contents);
    bucketLabel->setObjectName(QStringLiteral("SummaryBucketLabel"));
    top->addWidget(bucketLabel);
    top->addWidget(bucket_);

    chart_ = new HistogramChart(contents);
    chart_->setToolTip(QString());
    chart_->setObjectName(QStringLiteral("HistogramChart"));
    selection_ = new QLabel(contents);
    selection_->setObjectName(QStringLiteral("SummarySelection"));
    showRows_ = new QPushButton(QStringLiteral("Show these rows"), contents);
    showRows_->setObjectName(QStringLiteral("SummaryShowRows"));
    showRows_->setEnabled(false);
    auto *legend = new QLabel(QStringLiteral("Blue, below: permitted lines. Red, above: denied lines. "
                                             "Drag across bars, or use Shift and the arrow keys, to select a time range."),
                              contents);
    legend->setWordWrap(true);
    auto *selectionRow = new QHBoxLayout;
    selectionRow->addWidget(selection_, 1);
    selectionRow->addWidget(showRows_);

    auto *grid = new QGridLayout;
    for (int i = 0; i < TopTableCount; ++i) {
        tops_[size_t(i)] = new TopValuesBox(QString::fromLatin1(TopTitles[size_t(i)]), contents);
        tops_[size_t(i)]->setObjectName(QStringLiteral("SummaryTop%1").arg(i));
        tops_[size_t(i)]->table()->setObjectName(QStringLiteral("SummaryTop%1Table").arg(i));
        const auto [row, column] = GridPlace(i);
        grid->addWidget(tops_[size_t(i)], row, column);
    }
    tops_[size_t(TopTable::Hosts)]->hide(); // until a count finds two hosts
    for (TopTable table : {TopTable::Countries, TopTable::Networks})
        tops_[size_t(table)]->setToolTip(QStringLiteral("Of the source (From) addresses"));
    databases_ = new QLabel(contents);
    databases_->setObjectName(QStringLiteral("SummaryDatabases"));
    databases_->setWordWrap(true);
    // Row 5 is the first one below the tables, and the label spans both columns.
    grid->addWidget(databases_, 5, 0, 1, 2);
    scans_ = new ScansBox(contents);
    scans_->setObjectName(QStringLiteral("SummaryScans"));
    scans_->table()->setObjectName(QStringLiteral("SummaryScansTable"));
    grid->addWidget(scans_, 2, 1);

    auto *layout = new QVBoxLayout(contents);
    layout->addLayout(top);
    layout->addWidget(chart_);
    layout->addWidget(legend);
    layout->addLayout(selectionRow);
    layout->addLayout(grid, 1);

    for (int i = 0; i < TopTableCount; ++i) {
        const auto table = TopTable(i);
        connect(tops_[size_t(i)], &TopValuesBox::valueClicked, this, [this, table](const QString &value) {
            if (table != TopTable::Ports) {
                emit valueFilterRequested(TopColumns[size_t(table)], value);
                return;
            }
            // "TCP/443" has its slash at 3, giving "TCP" and "443". Without a slash the index is
            // -1, and both parts become the whole value.
            const qsizetype slash = value.indexOf(QLatin1Char('/'));
            emit portFilterRequested(value.left(slash), value.mid(slash + 1));
        });
    }
    connect(scans_, &ScansBox::sourceClicked, this,
            [this](const QString &source) { emit valueFilterRequested(ColFrom, source); });
    // New thresholds need no new count: showScans works them out from the stored summary.
    connect(scans_, &ScansBox::ruleChanged, this, &SummaryView::showScans);
    connect(bucket_, &QComboBox::currentIndexChanged, this, &SummaryView::showHistogram);
    connect(chart_, &HistogramChart::selectionChanged, this, &SummaryView::updateSelectionText);
    connect(showRows_, &QPushButton::clicked, this, [this] {
        if (const auto range = chart_->selectedRange())
            emit dateRangeRequested(range->first, range->second);
    });
    return contents;
}

// Needs a parent widget. The view places itself, outside any layout, with a 6 pixel margin at the
// left, right and bottom: in a parent of 800 by 600 with `top` 40 it stands at (6, 40) and
// measures 788 by 554.
void SummaryView::fillParentBelow(int top)
{
    top_ = top;
    parentWidget()->installEventFilter(this);
    setGeometry(parentWidget()->rect().adjusted(6, top_, -6, -6));
}

bool SummaryView::eventFilter(QObject *watched, QEvent *event)
{
    // The parent already has its new size when this event arrives. The event is not swallowed, so
    // the parent still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect().adjusted(6, top_, -6, -6));
    return QWidget::eventFilter(watched, event);
}

bool SummaryView::isCounting() const
{
    return counting_;
}

// Blocks the window's thread until the worker notices the flag. The flag must be set before the
// wait, or the wait would last for the whole count.
void SummaryView::stopCounting()
{
    if (!counting_)
        return;
    cancel_->store(true);
    watcher_.waitForFinished();
    // Cleared here because the watcher's finished signal comes later, through the event loop,
    // while a new count may be started right after this returns. The rows stay stale, as this
    // count was not shown.
    counting_ = false;
    stale_ = true;
}

void SummaryView::markStale()
{
    stale_ = true;
    // A hidden view only remembers that it is stale, so sorting or filtering the list costs no
    // count.
    if (isVisible())
        refreshIfStale();
}

void SummaryView::refreshIfStale()
{
    if (stale_ && !counting_)
        startCounting();
}

// The rows as the list shows them are taken here, on the window's thread; the
// count reads only their lines, which no one changes while it runs.
void SummaryView::startCounting()
{
    // Cleared at the start, not at the end, so that a change during the count can set it again.
    stale_ = false;
    counting_ = true;
    std::vector<RowId> ids(size_t(table_.rowCount()));
    for (size_t p = 0; p < ids.size(); ++p)
        ids[p] = table_.idAt(qsizetype(p));
    status_->setText(QStringLiteral("Counting %1 rows...").arg(ids.size()));
    chart_->showCounting();
    // A running QtConcurrent::run job of this kind cannot be cancelled through its future, hence
    // an own flag. Each count gets a new one, since a stopped count leaves its flag true; the
    // shared pointer keeps it alive for the worker.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const LogTable *table = &table_;
    // The label and the count use the same databases object, so the text names the ones behind the
    // figures.
    const auto databases = CurrentAddressDatabases();
    databases_->setText(DatabasesText(*databases));
    // The captures are evaluated here, on the window's thread: the rule comes from spin boxes,
    // which a worker must not touch.
    watcher_.setFuture(QtConcurrent::run([table, ids = std::move(ids), rule = scans_->rule(), cancel = cancel_,
                                          databases]() -> std::optional<Summary> {
        const auto facts = TableAddressFacts::Build(*table, databases, cancel.get());
        // An empty result tells the finished handler to drop this count. Otherwise `facts` stays
        // alive in this scope while SummarizeRows uses its plain pointer.
        if (!facts)
            return std::nullopt;
        return SummarizeRows(*table, ids, rule, *cancel, 0, facts.get());
    }));
}

// Needs a summary_ that is set. The signal goes out last, so its receivers find the tables, chart
// and scans already renewed.
void SummaryView::showSummary()
{
    const Summary &summary = *summary_;
    QString status = QStringLiteral("%1 rows shown in the log list: %2 permitted, %3 denied.")
                         .arg(summary.lines)
                         .arg(summary.permitted)
                         .arg(summary.denied);
    const qint64 undated = summary.histogram.unparsedPermitted() + summary.histogram.unparsedDenied();
    if (undated > 0)
        status += QStringLiteral(" %1 of them have no readable date and are not in the chart.").arg(undated);
    status_->setText(status);
    for (int i = 0; i < TopTableCount; ++i) {
        const TopCounter &counter = summary.tops[size_t(i)];
        // Only ports get a describing function; the empty one gives both arms of the choice a
        // common type.
        tops_[size_t(i)]->setEntries(counter.top(10), counter.total(),
                                     TopTable(i) == TopTable::Ports ? PortWithService
                                                                    : std::function<QString(const std::string &)>());
    }
    // The hosts matter only in a log of several (a central log server's file).
    tops_[size_t(TopTable::Hosts)]->setVisible(summary.top(TopTable::Hosts).top(2).size() > 1);
    showHistogram();
    showScans();
    emit counted();
}

void SummaryView::showHistogram()
{
    // The bar choice can change before the first count is done; that count will then draw the
    // chart with it.
    if (!summary_)
        return;
    const TimeHistogram &histogram = summary_->histogram;
    const qint64 automatic = ChooseBucketSize(histogram);
    auto *choices = qobject_cast<QStandardItemModel *>(bucket_->model());
    for (int i = 0; i < bucket_->count(); ++i) {
        const qint64 seconds = bucket_->itemData(i).toLongLong();
        if (seconds == 0)
            bucket_->setItemText(i, QStringLiteral("Automatic (%1)").arg(BucketName(automatic)));
        else if (choices)
            choices->item(i)->setEnabled(histogram.barCount(seconds) <= MaxChartBars);
    }
    qint64 chosen = bucket_->currentData().toLongLong();
    // A choice made for a short log may be too fine for the next: minutes over 20 days make 28800
    // bars, so the automatic size is used while the box keeps its choice.
    if (chosen == 0 || histogram.barCount(chosen) > MaxChartBars)
        chosen = automatic;
    // The size really drawn, never the 0 that stands for the automatic choice.
    bucketSeconds_ = chosen;
    chart_->setBars(histogram.bars(chosen), chosen);
}

void SummaryView::showScans()
{
    if (!summary_)
        return;
    const ScanRule rule = scans_->rule();
    // The thresholds may have moved while the count ran with the older rule, so this is checked
    // after a count too. Rule and findings are replaced together to keep them matching.
    if (rule.minPorts != summary_->rule.minPorts || rule.windowMinutes != summary_->rule.windowMinutes) {
        summary_->rule = rule;
        summary_->findings = summary_->scans.findings(rule);
    }
    scans_->setFindings(summary_->findings);
}

void SummaryView::updateSelectionText()
{
    const auto range = chart_->selectedRange();
    // The button follows the selection, so it can be pressed only while there is a range to ask
    // for.
    showRows_->setEnabled(range.has_value());
    // Its last second, as in the filter that "Show these rows" makes.
    if (range)
        selection_->setText(QStringLiteral("Selected: %1 to %2").arg(SummaryTimeText(range->first, true),
                                                                     SummaryTimeText(range->second - 1, true)));
    else
        selection_->setText(QString());
}
