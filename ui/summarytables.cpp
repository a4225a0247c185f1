/*
 * Builds the summary's two kinds of read-only table, top values and possible scans, and turns a
 * click or Enter on a row into a signal that carries the row's value. Callers hand over finished
 * results, which replace all rows; only the percentages are worked out here. The signals carry the
 * raw value and not the text shown, which may be a description or a placeholder. One table finds
 * that value by row number, the other in data stored with the item. The scan rule lives in two
 * spin boxes and is read from them on each request.
 */
#include "summarytables.h"

#include "summarychart.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QTableWidget *MakeTable(QWidget *parent, const QStringList &headers)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 0 alone gets a mode in which the user can drag it and FitValueColumn() can set its
    // width; the others follow their contents.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    table->setTextElideMode(Qt::ElideMiddle);
    table->setMinimumHeight(table->verticalHeader()->defaultSectionSize() * 11
                            + table->horizontalHeader()->sizeHint().height() + 4);
    return table;
}

QTableWidgetItem *TextItem(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
}

QTableWidgetItem *NumberItem(qint64 number)
{
    return TextItem(QString::number(number), Qt::AlignRight | Qt::AlignVCenter);
}

QString TimeOrDash(const std::optional<LogSeconds> &time)
{
    return time ? SummaryTimeText(*time, true) : QStringLiteral("-");
}

// The value column as wide as its texts, but not so wide that a long owner
// path pushes the numbers out of sight; the whole text is in the tooltip.
void FitValueColumn(QTableWidget *table)
{
    table->resizeColumnToContents(0);
    // The limit is 28 times the width of an x: at 7 pixels each that is 196. This runs after each
    // refill, so a width the user dragged is replaced.
    const int widest = table->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 28;
    if (table->columnWidth(0) > widest)
        table->setColumnWidth(0, widest);
}

// Enter or Return on a table's current row does what a click on it does, so
// that the keyboard reaches the same filter.
void OnEnterKey(QTableWidget *table, const std::function<void(int row)> &act)
{
    // Parented to the table, the filter is deleted with it. It keeps its own copy of the action,
    // which may be called as long as the table exists, so whatever the action captures must live
    // as long.
    class EnterFilter : public QObject {
    public:
        EnterFilter(QTableWidget *table, std::function<void(int)> act) : QObject(table), table_(table), act_(std::move(act)) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() != QEvent::KeyPress)
                return false;
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Without a current row the key goes on to the table, as other keys do; once handled,
            // true stops it here.
            if ((key != Qt::Key_Return && key != Qt::Key_Enter) || table_->currentRow() < 0)
                return false;
            act_(table_->currentRow());
            return true;
        }

    private:
        QTableWidget *table_;
        std::function<void(int)> act_;
    };
    table->installEventFilter(new EnterFilter(table, act));
}

QString Percent(double share)
{
    return QString::number(share * 100.0, 'f', 1) + QStringLiteral(" %");
}

} // namespace

void ShareBarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // With the text cleared the style draws the cell without it; the percentage is painted below,
    // beside the bar.
    plain.text.clear();
    QStyle *style = plain.widget ? plain.widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
    const double share = std::clamp(index.data(Qt::UserRole).toDouble(), 0.0, 1.0);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The widest text sets the room on the right, so the bars of all rows have the same full
    // length and can be compared. In an area 60 pixels wide a share of 0.25 fills 15.
    const int textWidth = option.fontMetrics.horizontalAdvance(QStringLiteral("100.0 %")) + 6;
    const QRect area = option.rect.adjusted(3, 3, -textWidth, -3);
    // The view paints its other cells with the same painter, so the pen must be put back
    // afterwards.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawRect(area.adjusted(0, 0, -1, -1));
    painter->fillRect(QRect(area.left(), area.top(), int(area.width() * share), area.height()),
                      option.palette.color(QPalette::Highlight));
    painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                               : QPalette::Text));
    painter->drawText(option.rect.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    painter->restore();
}

TopValuesBox::TopValuesBox(const QString &title, QWidget *parent) : QGroupBox(title, parent)
{
    table_ = MakeTable(this, {title, QStringLiteral("Lines"), QStringLiteral("Share"), QStringLiteral("Denied"),
                              QStringLiteral("First seen"), QStringLiteral("Last seen")});
    table_->setItemDelegateForColumn(2, new ShareBarDelegate(table_));
    // A section under ResizeToContents, which MakeTable() set, cannot be resized in code, so the
    // mode changes before the width.
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    table_->horizontalHeader()->resizeSection(2, 110);
    table_->setToolTip(QStringLiteral("Click an entry, or press Enter on it, to show only its lines in the log list"));
    table_->setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(table_);
    const auto choose = [this](int row) {
        // Row numbers index entries_ directly, which holds only while the table is not sorted. An
        // entry shown by its description still emits the value itself.
        if (row >= 0 && size_t(row) < entries_.size())
            emit valueClicked(QString::fromStdString(entries_[size_t(row)].value));
    };
    connect(table_, &QTableWidget::cellClicked, this, [choose](int row, int) { choose(row); });
    OnEnterKey(table_, choose);
}

void TopValuesBox::setEntries(const std::vector<TopEntry> &entries, qint64 total,
                              const std::function<QString(const std::string &)> &describe)
{
    // Kept in step with the rows, as a click looks its value up here; the copy lets the caller
    // drop its vector.
    entries_ = entries;
    table_->setRowCount(int(entries.size()));
    for (int row = 0; row < int(entries.size()); ++row) {
        const TopEntry &entry = entries[size_t(row)];
        QString shown = describe ? describe(entry.value) : QString::fromStdString(entry.value);
        if (shown.isEmpty())
            shown = QStringLiteral("(empty)");
        QTableWidgetItem *valueItem = TextItem(shown);
        valueItem->setToolTip(shown);
        table_->setItem(row, 0, valueItem);
        table_->setItem(row, 1, NumberItem(entry.count));
        // The share is of the lines passed as total: 5 of 20 gives 0.25 and "25.0 %"; a total of 0
        // gives 0 instead of a division by zero.
        const double share = total > 0 ? double(entry.count) / double(total) : 0.0;
        QTableWidgetItem *shareItem = TextItem(Percent(share), Qt::AlignRight | Qt::AlignVCenter);
        shareItem->setData(Qt::UserRole, share);
        shareItem->setToolTip(QStringLiteral("%1 of %2 lines").arg(entry.count).arg(total));
        table_->setItem(row, 2, shareItem);
        // Measured against the entry's own lines, not the total: 10 denied of 40 give "25.0 %".
        QTableWidgetItem *denied = TextItem(Percent(double(entry.denied) / double(entry.count)),
                                            Qt::AlignRight | Qt::AlignVCenter);
        denied->setToolTip(QStringLiteral("%1 denied, %2 permitted").arg(entry.denied).arg(entry.permitted));
        table_->setItem(row, 3, denied);
        table_->setItem(row, 4, TextItem(TimeOrDash(entry.firstSeen)));
        table_->setItem(row, 5, TextItem(TimeOrDash(entry.lastSeen)));
    }
    FitValueColumn(table_);
}

ScansBox::ScansBox(QWidget *parent) : QGroupBox(QStringLiteral("Possible scans"), parent)
{
    const ScanRule defaults;
    minPorts_ = new QSpinBox(this);
    minPorts_->setObjectName(QStringLiteral("ScanMinPorts"));
    minPorts_->setRange(1, 65535);
    minPorts_->setValue(defaults.minPorts);
    window_ = new QSpinBox(this);
    window_->setObjectName(QStringLiteral("ScanWindow"));
    // The range is set before the value, since a spin box would cut a larger default to its
    // initial maximum of 99.
    window_->setRange(0, 525600);
    window_->setValue(defaults.windowMinutes);
    window_->setSuffix(QStringLiteral(" minutes"));

    auto *rule = new QHBoxLayout;
    auto *minPortsLabel = new QLabel(QStringLiteral("Denied lines to at least"), this);
    minPortsLabel->setObjectName(QStringLiteral("ScanMinPortsLabel"));
    auto *windowLabel = new QLabel(QStringLiteral("distinct ports within"), this);
    windowLabel->setObjectName(QStringLiteral("ScanWindowLabel"));
    rule->addWidget(minPortsLabel);
    rule->addWidget(minPorts_);
    rule->addWidget(windowLabel);
    rule->addWidget(window_);
    rule->addStretch();

    table_ = MakeTable(this, {QStringLiteral("Source"), QStringLiteral("Ports in one span"),
                              QStringLiteral("Denied lines"), QStringLiteral("First seen"),
                              QStringLiteral("Last seen")});
    table_->setToolTip(QStringLiteral("Click a source, or press Enter on it, to show only its lines in the log list"));
    table_->setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(rule);
    layout->addWidget(table_);

    // Connected after the defaults are set, so construction emits no ruleChanged(); setFindings()
    // leaves the boxes alone, so filling in results does not trigger it either.
    connect(minPorts_, &QSpinBox::valueChanged, this, &ScansBox::ruleChanged);
    connect(window_, &QSpinBox::valueChanged, this, &ScansBox::ruleChanged);
    const auto choose = [this](int row) {
        // Without an item in the row nothing is emitted. The source is read from the user role, as
        // the text may be the "(empty)" placeholder.
        if (const QTableWidgetItem *item = table_->item(row, 0))
            emit sourceClicked(item->data(Qt::UserRole).toString());
    };
    connect(table_, &QTableWidget::cellClicked, this, [choose](int row, int) { choose(row); });
    OnEnterKey(table_, choose);
}

ScanRule ScansBox::rule() const
{
    // Filled by position, the ports first and then the minutes, so the order of the fields in
    // ScanRule matters.
    return ScanRule{minPorts_->value(), window_->value()};
}

void ScansBox::setFindings(const std::vector<ScanFinding> &findings)
{
    // The table owns its items: surplus rows are deleted with theirs here, and setItem() deletes
    // the item it replaces.
    table_->setRowCount(int(findings.size()));
    for (int row = 0; row < int(findings.size()); ++row) {
        const ScanFinding &finding = findings[size_t(row)];
        const QString source = QString::fromStdString(finding.source);
        QTableWidgetItem *sourceItem = TextItem(source.isEmpty() ? QStringLiteral("(empty)") : source);
        sourceItem->setData(Qt::UserRole, source);
        table_->setItem(row, 0, sourceItem);
        table_->setItem(row, 1, NumberItem(finding.distinctPorts));
        table_->setItem(row, 2, NumberItem(finding.deniedLines));
        table_->setItem(row, 3, TextItem(SummaryTimeText(finding.first, true)));
        table_->setItem(row, 4, TextItem(SummaryTimeText(finding.last, true)));
    }
    FitValueColumn(table_);
}
