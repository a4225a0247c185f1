/*
 * Draws line counts per time bucket as stacked bars and lets mouse or keyboard select a run of
 * them. The selection is held as two bar indexes, an anchor and a current end, both -1 when
 * nothing is selected. Each change of bars or selection refreshes the accessible name, schedules a
 * repaint and emits selectionChanged(), whose receivers can read the time range from
 * selectedRange(). Painting, hit testing and the axis share one plot rectangle, so pointer and
 * drawing agree on where the bars lie.
 */
#include "summarychart.h"

#include "logtablemodel.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {

// The list's colours: denied red, permitted blue.

} // namespace

QString SummaryTimeText(LogSeconds time, bool withSeconds)
{
    // Turns the T of the ISO form into a space; the first 16 characters of "2026-12-01 03:00:00"
    // are "2026-12-01 03:00", which drops the seconds.
    QString text = QString::fromStdString(FormatLogSecondsIso(time)).replace(QLatin1Char('T'), QLatin1Char(' '));
    return withSeconds ? text : text.left(16);
}

HistogramChart::HistogramChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HistogramChart"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::StrongFocus);
    updateSpokenText();
}

void HistogramChart::updateSpokenText()
{
    QString name = QStringLiteral("Lines per time bucket");
    // current_ must already index the present bars_ here, so callers set both before they call.
    if (current_ >= 0)
        name += QStringLiteral(": ") + describeBar(current_).replace(QLatin1Char('\n'), QStringLiteral(", "));
    setAccessibleName(name);
    setAccessibleDescription(bars_.empty() ? emptyText()
                                           : QStringLiteral("%1 bars from %2 to %3. Left and Right choose a bar, "
                                                            "with Shift they select a time range.")
                                                 .arg(bars_.size())
                                                 .arg(SummaryTimeText(bars_.front().start),
                                                      SummaryTimeText(bars_.back().start + bucketSeconds_)));
}

QString HistogramChart::emptyText() const
{
    return counting_ ? QStringLiteral("Counting...") : QStringLiteral("No line has a readable date.");
}

void HistogramChart::showCounting()
{
    // setBars() clears counting_, so the flag is raised only after it, and the spoken text,
    // written there as for an empty result, is written again. The repaint waits for the event loop
    // and so finds the flag set.
    setBars({}, bucketSeconds_);
    counting_ = true;
    updateSpokenText();
}

void HistogramChart::setBars(std::vector<HistogramBar> bars, qint64 bucketSeconds)
{
    counting_ = false;
    bars_ = std::move(bars);
    bucketSeconds_ = bucketSeconds;
    // The old indexes may lie past the end of the new bars, so they are cleared before
    // updateSpokenText() reads a bar through current_. dragging_ goes too, or a move with the
    // button still down would set a current bar without an anchor.
    anchor_ = current_ = -1;
    dragging_ = false;
    updateSpokenText();
    update();
    emit selectionChanged();
}

void HistogramChart::clearSelection()
{
    anchor_ = current_ = -1;
    updateSpokenText();
    update();
    // Emitted even if nothing was selected, so a directly connected slot that calls
    // clearSelection() without a condition would recurse.
    emit selectionChanged();
}

std::optional<std::pair<LogSeconds, LogSeconds>> HistogramChart::selectedRange() const
{
    if (anchor_ < 0 || current_ < 0)
        return std::nullopt;
    // A drag to the left leaves the anchor after the current bar, so the two are put in order.
    // With hourly buckets, anchor 5 at 05:00 and current 3 at 03:00 give 03:00 to 06:00.
    const int first = std::min(anchor_, current_);
    const int last = std::max(anchor_, current_);
    return std::make_pair(bars_[size_t(first)].start, bars_[size_t(last)].start + bucketSeconds_);
}

QRect HistogramChart::plotArea() const
{
    const int labelHeight = fontMetrics().height() + 4;
    const int leftMargin = fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 6;
    return rect().adjusted(leftMargin, 6, -8, -labelHeight * 2);
}

qint64 HistogramChart::tallest() const
{
    qint64 most = 0;
    for (const HistogramBar &bar : bars_)
        most = std::max(most, bar.permitted + bar.denied);
    return most;
}

int HistogramChart::barAt(QPoint point) const
{
    const QRect plot = plotArea();
    if (bars_.empty() || point.x() < plot.left() || point.x() > plot.right())
        return -1;
    // Only x decides, so a drag that strays above or below the bars still counts. Multiplying
    // first keeps the fraction: 30 pixels into a plot 100 wide with 4 bars gives 120 / 100, bar 1.
    const int index = int(qint64(point.x() - plot.left()) * qint64(bars_.size()) / std::max(plot.width(), 1));
    return std::clamp(index, 0, int(bars_.size()) - 1);
}

QString HistogramChart::describeBar(int index) const
{
    const HistogramBar &bar = bars_[size_t(index)];
    return QStringLiteral("%1 to %2\nPermitted: %3\nDenied: %4")
        .arg(SummaryTimeText(bar.start), SummaryTimeText(bar.start + bucketSeconds_))
        .arg(bar.permitted)
        .arg(bar.denied);
}

void HistogramChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    if (hasFocus()) { // the plot keeps clear of the edge, so the frame shows
        painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QRect plot = plotArea();
    if (bars_.empty()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect(), Qt::AlignCenter, emptyText());
        return;
    }
    // At least 1, since all counts may be 0 and the heights divide by it. With 80 as the tallest
    // and 160 pixels of plot, 30 permitted and 10 denied lines give 60 and 20 pixels.
    const qint64 most = std::max<qint64>(tallest(), 1);
    const double barWidth = double(plot.width()) / double(bars_.size());
    const int first = selectedRange() ? std::min(anchor_, current_) : -1;
    const int last = selectedRange() ? std::max(anchor_, current_) : -2;
    if (first >= 0) {
        painter.fillRect(QRectF(plot.left() + first * barWidth, plot.top(), (last - first + 1) * barWidth,
                                plot.height()),
                         palette().color(QPalette::Highlight).lighter(170));
    }
    const RowColours colours = RowColoursFor(palette()); // the list's red and blue, readable on this background
    for (size_t i = 0; i < bars_.size(); ++i) {
        const HistogramBar &bar = bars_[i];
        const double x = plot.left() + double(i) * barWidth;
        // Bars wider than 4 pixels give up one as a gap; narrower ones touch, and none is drawn
        // thinner than a pixel, so a bucket stays visible in a long range.
        const double width = std::max(barWidth - (barWidth > 4 ? 1.0 : 0.0), 1.0);
        const double permittedHeight = double(bar.permitted) * plot.height() / double(most);
        const double deniedHeight = double(bar.denied) * plot.height() / double(most);
        // QRect::bottom() is the last row inside the plot, so + 1 gives the edge the bars stand
        // on; denied lines start where permitted ones end.
        painter.fillRect(QRectF(x, plot.bottom() + 1 - permittedHeight, width, permittedHeight), colours.other);
        painter.fillRect(QRectF(x, plot.bottom() + 1 - permittedHeight - deniedHeight, width, deniedHeight),
                         colours.deny);
    }
    drawAxis(painter, plot);
}

// The scale on the left, and the time of the first and last bucket below the
// bars, with a mark and the date wherever a new day, month or year begins
// (only as many as fit).
void HistogramChart::drawAxis(QPainter &painter, const QRect &plot) const
{
    painter.setPen(palette().color(QPalette::Text));
    painter.drawLine(plot.bottomLeft() + QPoint(0, 1), plot.bottomRight() + QPoint(0, 1));
    const QRect scale(0, plot.top(), plot.left() - 4, fontMetrics().height());
    painter.drawText(scale, Qt::AlignRight | Qt::AlignTop, QString::number(tallest()));
    painter.drawText(QRect(0, plot.bottom() - fontMetrics().height(), plot.left() - 4, fontMetrics().height()),
                     Qt::AlignRight | Qt::AlignBottom, QStringLiteral("0"));

    const int lineHeight = fontMetrics().height();
    const double barWidth = double(plot.width()) / double(bars_.size());
    const int textTop = plot.bottom() + 3;
    painter.drawText(QRect(plot.left(), textTop, plot.width() / 2, lineHeight), Qt::AlignLeft,
                     SummaryTimeText(bars_.front().start));
    painter.drawText(QRect(plot.left() + plot.width() / 2, textTop, plot.width() / 2, lineHeight), Qt::AlignRight,
                     SummaryTimeText(bars_.back().start));

    // Day marks on the second line.
    int freeFrom = plot.left();
    for (size_t i = 1; i < bars_.size(); ++i) {
        const LogDateParts before = SplitLogSeconds(bars_[i - 1].start);
        const LogDateParts now = SplitLogSeconds(bars_[i].start);
        if (before.day == now.day && before.month == now.month && before.year == now.year)
            continue;
        const int x = plot.left() + int(double(i) * barWidth);
        painter.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 4);
        const QString label = before.year != now.year
                                  ? QString::number(now.year)
                                  : QStringLiteral("%1-%2").arg(now.month, 2, 10, QLatin1Char('0')).arg(now.day, 2, 10, QLatin1Char('0'));
        const int width = fontMetrics().horizontalAdvance(label);
        // The mark is drawn for each new date, its label only where there is room: a label 40 wide
        // at x = 100 moves freeFrom to 148, so a day at 120 stays unlabelled.
        if (x >= freeFrom && x + width < plot.right()) {
            painter.drawText(QPoint(x + 2, textTop + lineHeight + fontMetrics().ascent()), label);
            freeFrom = x + width + 8;
        }
    }
}

bool HistogramChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int index = barAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), describeBar(index), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void HistogramChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = barAt(event->position().toPoint());
    // A press beside the plot gives -1 for both ends, which clears the selection.
    anchor_ = current_ = index;
    dragging_ = index >= 0;
    updateSpokenText();
    update();
    emit selectionChanged();
}

void HistogramChart::mouseMoveEvent(QMouseEvent *event)
{
    const int index = barAt(event->position().toPoint());
    // Mouse tracking delivers moves without a button too, so only a drag begun on a bar counts;
    // leaving the plot sideways keeps the last bar.
    if (!dragging_ || index < 0 || index == current_)
        return;
    current_ = index;
    updateSpokenText();
    update();
    emit selectionChanged();
}

void HistogramChart::mouseReleaseEvent(QMouseEvent *)
{
    dragging_ = false;
}

void HistogramChart::keyPressEvent(QKeyEvent *event)
{
    const int last = int(bars_.size()) - 1;
    int next = current_;
    switch (event->key()) {
    case Qt::Key_Left:
        // With no bar chosen yet, Left starts at the last bar and Right at the first.
        next = current_ < 0 ? last : std::max(current_ - 1, 0);
        break;
    case Qt::Key_Right:
        next = current_ < 0 ? 0 : std::min(current_ + 1, last);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = last;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (last < 0)
        return;
    current_ = next;
    // Without Shift the anchor follows and one bar is selected; with Shift it stays, so from bar 3
    // two presses of Shift+Right select bars 3 to 5.
    if (!(event->modifiers() & Qt::ShiftModifier) || anchor_ < 0)
        anchor_ = next;
    updateSpokenText();
    update();
    emit selectionChanged();
}
