#include "filterbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {
// A chip never takes more than this, so that several fit; its tooltip has the whole text.
constexpr int ChipTextWidth = 260;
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
    for (int index = 0; index < descriptions.size(); ++index)
        chips_->addWidget(makeChip(index, descriptions[index]));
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

    auto *text = new QLabel(chip);
    text->setObjectName(QStringLiteral("FilterChipText"));
    text->setText(text->fontMetrics().elidedText(description, Qt::ElideMiddle, ChipTextWidth));
    row->addWidget(text);

    auto *close = new QToolButton(chip);
    close->setObjectName(QStringLiteral("RemoveFilter"));
    close->setText(QStringLiteral("\u00D7"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Remove this filter"));
    close->setFocusPolicy(Qt::TabFocus);
    row->addWidget(close);
    connect(close, &QToolButton::clicked, this, [this, index] { emit removeRequested(index); });
    return chip;
}
