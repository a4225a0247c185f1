#pragma once

#include <QStringList>
#include <QWidget>

class QFontMetrics;
class QLabel;
class QPushButton;

// A filter's description cut to `width` only where it must: in the middle of
// its quoted value, so the column and the operation stay readable; one without
// a quoted value is cut in its middle.
QString ElideFilterDescription(const QString &text, const QFontMetrics &metrics, int width);

// The active filters above the log list: one chip per filter, in the order they
// were added, each with its description and a close button, then "Clear
// filters". Chips that do not fit wrap to further rows (heightForWidth). It only shows the filters and reports clicks; the main window owns
// the filter stack.
class FilterBar : public QWidget {
    Q_OBJECT

public:
    explicit FilterBar(QWidget *parent = nullptr);

    // One chip per description, replacing the chips shown before.
    void setFilters(const QStringList &descriptions);
    QStringList filters() const { return descriptions_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // The close button of chip `index` (0 is the first filter added).
    void removeRequested(int index);
    void clearRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeChip(int index, const QString &description);
    int arrange(int width, bool place) const;

    QLabel *caption_ = nullptr;
    QList<QWidget *> chips_;
    QPushButton *clearButton_ = nullptr;
    QStringList descriptions_;
};
