#pragma once

#include "timehistogram.h"

#include <QWidget>
#include <optional>
#include <vector>

// Stacked bars of permitted (blue, below) and denied (red, above) lines per
// time bucket. Hovering a bar tells its bucket and counts; dragging across
// bars selects a time range. By keyboard, Left/Right/Home/End choose a bar and
// Shift with them selects a range; the chosen bar's bucket and counts are the
// chart's spoken name, so a screen reader reads them as text.
class HistogramChart : public QWidget {
    Q_OBJECT

public:
    explicit HistogramChart(QWidget *parent = nullptr);

    void setBars(std::vector<HistogramBar> bars, qint64 bucketSeconds);
    // While the rows are counted the chart says so, and no bar shows; the
    // next setBars() ends it.
    void showCounting();
    const std::vector<HistogramBar> &bars() const { return bars_; }
    void clearSelection();
    // The selected range, from the first selected bucket's start to the end of
    // the last one (exclusive); nothing without a selection.
    std::optional<std::pair<LogSeconds, LogSeconds>> selectedRange() const;
    // The bar under a point of the widget, or -1.
    int barAt(QPoint point) const;

    QSize sizeHint() const override { return {600, 180}; }
    QSize minimumSizeHint() const override { return {200, 120}; }

    // "2026-12-01 03:00 to 04:00" and the counts, as the tooltip shows them.
    QString describeBar(int index) const;

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect plotArea() const;
    qint64 tallest() const;
    void drawAxis(QPainter &painter, const QRect &plot) const;
    void updateSpokenText();
    QString emptyText() const;

    std::vector<HistogramBar> bars_;
    qint64 bucketSeconds_ = BucketSize::Hour;
    int anchor_ = -1;  // the bar where the drag began
    int current_ = -1; // the bar where it is now
    bool dragging_ = false;
    bool counting_ = false;
};

// "2026-12-01 03:00", the way the summary writes times.
QString SummaryTimeText(LogSeconds time, bool withSeconds = false);
