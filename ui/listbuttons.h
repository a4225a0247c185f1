#pragma once

#include "logtable.h"

#include <QGroupBox>
#include <optional>

// The four ways through the rows that both the log view's arrow buttons and
// the zoom panel's offer.
enum class RowStep { First, Previous, Next, Last };

// The position (from 0) that `step` reaches from `current` in the shown
// rows; nothing without rows, at either end, or when `current` is not shown.
std::optional<qsizetype> StepPosition(const LogTable &table, const RowRef &current, RowStep step);

// The log view's arrow buttons ("FrameButtons"): first, previous, zoom, next
// and last entry. The window moves its current row when they ask.
class ListButtons : public QGroupBox {
    Q_OBJECT

public:
    explicit ListButtons(QWidget *parent);

signals:
    void stepRequested(RowStep step);
    void zoomRequested();

private:
    void ButListBegin_Click();
    void ButListBack_Click();
    void ButZoom_Click();
    void ButListNext_Click();
    void ButListEnd_Click();
};
