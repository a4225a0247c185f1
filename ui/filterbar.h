#pragma once

#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

// The active filters above the log list: one chip per filter, in the order they
// were added, each with its description and a close button, then "Clear
// filters". It only shows the filters and reports clicks; the main window owns
// the filter stack.
class FilterBar : public QWidget {
    Q_OBJECT

public:
    explicit FilterBar(QWidget *parent = nullptr);

    // One chip per description, replacing the chips shown before.
    void setFilters(const QStringList &descriptions);
    QStringList filters() const { return descriptions_; }

signals:
    // The close button of chip `index` (0 is the first filter added).
    void removeRequested(int index);
    void clearRequested();

private:
    QWidget *makeChip(int index, const QString &description);

    QHBoxLayout *chips_ = nullptr;
    QPushButton *clearButton_ = nullptr;
    QStringList descriptions_;
};
