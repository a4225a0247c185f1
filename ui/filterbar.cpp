#include "filterbar.h"

#include "accessiblenames.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace {

constexpr int Margin = 2;
constexpr int Spacing = 4;

// A chip's description, cut as ElideFilterDescription says; the whole text is
// the label's accessible name and the chip's tooltip.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), text_(text)
    {
        setObjectName(QStringLiteral("FilterChipText"));
        setAccessibleName(text);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_) + 2, fontMetrics().height()}; }
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("Ab…yz")), fontMetrics().height()};
    }
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, ElideFilterDescription(text_, fontMetrics(), width()));
    }

private:
    QString text_;
};

} // namespace

QString ElideFilterDescription(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('"'));
    if (open < 0 || close <= open)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    const QString before = text.left(open + 1);
    const QString after = text.mid(close);
    const int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
    return before + metrics.elidedText(text.mid(open + 1, close - open - 1), Qt::ElideMiddle, std::max(room, 0))
           + after;
}

FilterBar::FilterBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FilterBar"));
    setAutoFillBackground(true);
    caption_ = new QLabel(QStringLiteral("Filters:"), this);
    caption_->setObjectName(QStringLiteral("FilterBarCaption"));
    clearButton_ = new QPushButton(QStringLiteral("Clear filters"), this);
    clearButton_->setObjectName(QStringLiteral("ClearFilters"));
    clearButton_->setToolTip(QStringLiteral("Show every row again (Ctrl+Shift+L)"));
    clearButton_->setFocusPolicy(Qt::TabFocus);
    connect(clearButton_, &QPushButton::clicked, this, &FilterBar::clearRequested);
}

int FilterBar::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize FilterBar::sizeHint() const
{
    return {400, heightForWidth(400)};
}

void FilterBar::resizeEvent(QResizeEvent *event)
{
    arrange(event->size().width(), true);
}

// The caption, then the chips left to right, a chip that does not fit going
// to the next row (cut only when it is wider than a row), then "Clear
// filters" at the right of the last row. Returns the height of the rows; with
// `place`, the controls are moved there too.
int FilterBar::arrange(int width, bool place) const
{
    const int rowHeight = std::max(clearButton_->sizeHint().height(), caption_->sizeHint().height());
    const int indent = Margin + caption_->sizeHint().width() + Spacing;
    const int rowEnd = width - Margin;
    int x = indent;
    int y = Margin;
    const auto put = [&](QWidget *control, int controlWidth) {
        if (x > indent && x + controlWidth > rowEnd) {
            x = indent;
            y += rowHeight + Spacing;
        }
        controlWidth = std::max(std::min(controlWidth, rowEnd - x), 0);
        if (place)
            control->setGeometry(x, y, controlWidth, rowHeight);
        x += controlWidth + Spacing;
    };
    if (place)
        caption_->setGeometry(Margin, Margin, caption_->sizeHint().width(), rowHeight);
    for (QWidget *chip : chips_)
        put(chip, chip->sizeHint().width());
    const int clearWidth = clearButton_->sizeHint().width();
    put(clearButton_, clearWidth);
    if (place) // at the right end of its row
        clearButton_->move(std::max(clearButton_->x(), rowEnd - clearWidth), clearButton_->y());
    return y + rowHeight + Margin;
}

void FilterBar::setFilters(const QStringList &descriptions)
{
    descriptions_ = descriptions;
    // A chip may be the sender of the click that led here: it goes later.
    for (QWidget *chip : std::exchange(chips_, {})) {
        chip->hide();
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    QList<QWidget *> removeButtons;
    for (int index = 0; index < descriptions.size(); ++index) {
        QWidget *chip = makeChip(index, descriptions[index]);
        chip->show();
        chips_.append(chip);
        removeButtons.append(chip->findChild<QToolButton *>(QStringLiteral("RemoveFilter")));
    }
    arrange(width(), true);
    updateGeometry();
    // Tab reaches the chips from left to right, then "Clear filters".
    PlaceInTabOrderBefore(clearButton_, removeButtons);
}

QWidget *FilterBar::makeChip(int index, const QString &description)
{
    auto *chip = new QFrame(this);
    chip->setObjectName(QStringLiteral("FilterChip"));
    chip->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    chip->setToolTip(description);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(2);

    row->addWidget(new ElidedLabel(description, chip), 1);

    auto *close = new QToolButton(chip);
    close->setObjectName(QStringLiteral("RemoveFilter"));
    close->setText(QStringLiteral("\u00D7"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Remove this filter"));
    close->setAccessibleName(QStringLiteral("Remove filter: %1").arg(description));
    close->setFocusPolicy(Qt::TabFocus);
    row->addWidget(close);
    connect(close, &QToolButton::clicked, this, [this, index] { emit removeRequested(index); });
    return chip;
}
