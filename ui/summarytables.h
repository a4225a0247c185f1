#pragma once

#include "scandetector.h"
#include "topcounter.h"

#include <QGroupBox>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

class QLabel;
class QSpinBox;
class QTableWidget;

// Draws a cell's share (a number from 0 to 1 under Qt::UserRole) as a bar
// with its percentage written beside it, so the bar is never the only sign.
class ShareBarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// One "top 10" table: value, lines, share, denied share, first and last seen.
// Clicking a row asks for the log list to be filtered on its value.
class TopValuesBox : public QGroupBox {
    Q_OBJECT

public:
    // `describe` turns a value into the text shown (e.g. a port with its service name).
    TopValuesBox(const QString &title, QWidget *parent = nullptr);

    // Shows the entries; shares are against `total` lines.
    void setEntries(const std::vector<TopEntry> &entries, qint64 total,
                    const std::function<QString(const std::string &)> &describe = {});
    QTableWidget *table() const { return table_; }
    const std::vector<TopEntry> &entries() const { return entries_; }

signals:
    void valueClicked(const QString &value);

private:
    QTableWidget *table_;
    std::vector<TopEntry> entries_;
};

// The "Possible scans" table and its two thresholds.
class ScansBox : public QGroupBox {
    Q_OBJECT

public:
    explicit ScansBox(QWidget *parent = nullptr);

    ScanRule rule() const;
    void setFindings(const std::vector<ScanFinding> &findings);
    QTableWidget *table() const { return table_; }
    QSpinBox *minPortsBox() const { return minPorts_; }
    QSpinBox *windowBox() const { return window_; }

signals:
    void ruleChanged();
    void sourceClicked(const QString &source);

private:
    QSpinBox *minPorts_;
    QSpinBox *window_;
    QTableWidget *table_;
};
