#pragma once

#include "summary.h"

#include <QFutureWatcher>
#include <QWidget>
#include <array>
#include <atomic>
#include <memory>

class HistogramChart;
class LogTable;
class QAbstractItemModel;
class QComboBox;
class QLabel;
class QPushButton;
class ScansBox;
class TopValuesBox;

// The Summary view: the top sources, destinations, destination ports, owners
// and rules, a time histogram and the possible scans, over the rows that the
// log list shows. It counts in the background; the table must not change
// while it does, so it watches the list's model and stops counting before
// any change (sort, filter, load) goes through.
class SummaryView : public QWidget {
    Q_OBJECT

public:
    // `model` is the list's model over `table`; without one, the table must not change.
    SummaryView(const LogTable &table, QAbstractItemModel *model, QWidget *parent = nullptr);
    ~SummaryView() override;

    // Ends a count running in the background and waits for it; the rows may then go.
    void stopCounting();

    // Keeps the view on its parent's whole width and height from `top` down,
    // also when the parent grows or shrinks.
    void fillParentBelow(int top);
    // Counts the rows again when they changed since the last count.
    void refreshIfStale();
    // True from the start of a count until its result is shown or dropped.
    bool isCounting() const;
    // The last complete count; null before the first.
    const Summary *summary() const { return summary_.get(); }

    TopValuesBox *topBox(TopTable table) const { return tops_[size_t(table)]; }
    HistogramChart *chart() const { return chart_; }
    ScansBox *scansBox() const { return scans_; }
    QComboBox *bucketBox() const { return bucket_; }
    QPushButton *showRowsButton() const { return showRows_; }
    qint64 bucketSeconds() const { return bucketSeconds_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // Show only the lines whose cell `column` holds `value` (trimmed).
    void valueFilterRequested(int column, const QString &value);
    // Show only the lines of a destination port, "TCP/443".
    void portFilterRequested(const QString &protocol, const QString &port);
    // Show only the lines dated from `from` up to, not including, `to`.
    void dateRangeRequested(LogSeconds from, LogSeconds to);
    // A count has finished and is shown.
    void counted();

private:
    QWidget *buildContents();
    void markStale();
    void startCounting();
    void showSummary();
    void showHistogram();
    void showScans();
    void updateSelectionText();

    const LogTable &table_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    QFutureWatcher<std::optional<Summary>> watcher_;
    std::unique_ptr<Summary> summary_;
    bool stale_ = true;
    bool counting_ = false;
    int top_ = 0;
    qint64 bucketSeconds_ = BucketSize::Hour;

    QLabel *status_ = nullptr;
    QComboBox *bucket_ = nullptr;
    HistogramChart *chart_ = nullptr;
    QLabel *selection_ = nullptr;
    QPushButton *showRows_ = nullptr;
    std::array<TopValuesBox *, TopTableCount> tops_{};
    ScansBox *scans_ = nullptr;
    QLabel *databases_ = nullptr; // which address databases answer, and their age
};
