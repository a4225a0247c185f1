#include "filterbar.h"

#include "accessiblenames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace {

// A chip's text wants at most this width and gives way down to a few
// characters when the chips do not fit, cut in the middle; the chip's tooltip
// has the whole text.
constexpr int ChipTextWidth = 260;

class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), text_(text)
    {
        setObjectName(QStringLiteral("FilterChipText"));
        setAccessibleName(text);
    }
    QString fullText() const { return text_; }
    QSize sizeHint() const override
    {
        return {std::min(fontMetrics().horizontalAdvance(text_) + 2, ChipTextWidth), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("Ab…yz")), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text_, Qt::ElideMiddle, width()));
    }

private:
    QString text_;
};

} // namespace

FilterBar::FilterBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FilterBar"));
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(4);
    auto *caption = new QLabel(QStringLiteral("Filters:"), this);
    caption->setObjectName(QStringLiteral("FilterBarCaption"));
    row->addWidget(caption);
    chips_ = new QHBoxLayout;
    chips_->setSpacing(4);
    row->addLayout(chips_);
    row->addStretch(1);
    clearButton_ = new QPushButton(QStringLiteral("Clear filters"), this);
    clearButton_->setObjectName(QStringLiteral("ClearFilters"));
    clearButton_->setToolTip(QStringLiteral("Show every row again (Ctrl+Shift+L)"));
    clearButton_->setFocusPolicy(Qt::TabFocus);
    row->addWidget(clearButton_);
    connect(clearButton_, &QPushButton::clicked, this, &FilterBar::clearRequested);
}

void FilterBar::setFilters(const QStringList &descriptions)
{
    descriptions_ = descriptions;
    // A chip may be the sender of the click that led here: it goes later.
    while (QLayoutItem *item = chips_->takeAt(0)) {
        QWidget *chip = item->widget();
        chip->hide();
        chip->setParent(nullptr);
        chip->deleteLater();
        delete item;
    }
    QList<QWidget *> removeButtons;
    for (int index = 0; index < descriptions.size(); ++index) {
        QWidget *chip = makeChip(index, descriptions[index]);
        chips_->addWidget(chip);
        removeButtons.append(chip->findChild<QToolButton *>(QStringLiteral("RemoveFilter")));
    }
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
