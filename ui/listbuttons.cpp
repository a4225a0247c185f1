/*
 * Works out which row a step leads to, and builds the frame with its five picture buttons. The
 * frame knows no rows: each click ends in stepRequested or zoomRequested, and the receiver decides
 * what to do with it. StepPosition() stands apart from the widget and needs just the table, the
 * current row and the step.
 */
#include "listbuttons.h"

#include "formcontrols.h"
#include "twipsgeometry.h"

#include <QPushButton>

using namespace FormControls;

std::optional<qsizetype> StepPosition(const LogTable &table, const RowRef &current, RowStep step)
{
    const qsizetype count = table.rowCount();
    // Checked first, so that Last cannot return -1 for an empty table.
    if (count == 0)
        return std::nullopt;
    if (step == RowStep::First)
        return 0;
    if (step == RowStep::Last)
        return count - 1;
    // First and Last have returned by now, as they need no current row; Previous and Next have
    // nothing to count from without one.
    const std::optional<qsizetype> position = table.positionOf(current);
    if (!position)
        return std::nullopt;
    // With 5 rows and the current one at position 4, Next gives 5, which is outside, so there is
    // no target; Previous gives 3.
    const qsizetype target = *position + (step == RowStep::Next ? 1 : -1);
    if (target < 0 || target >= count)
        return std::nullopt;
    return target;
}

ListButtons::ListButtons(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("FrameButtons"));
    setFont(MakeFont("MS Sans Serif", 8.25));
    // The buttons are 375 wide and start 480 apart, from 120 to 2040. The last one ends at 2415,
    // which leaves the same 120 to the frame's width of 2535 as on the left; a wider button or a
    // sixth one needs a new frame width.
    TwipsLayout::Place(this, 7680, 4150, 2535, 615);
    QPushButton *ButListBegin = MakePictureButton(this, "ButListBegin", Picture::First, QRect(120, 160, 375, 375),
                                     "Click here to select the first log item");
    QPushButton *ButListBack = MakePictureButton(this, "ButListBack", Picture::Previous, QRect(600, 160, 375, 375),
                                    "Click here to select previous log item");
    QPushButton *ButZoom = MakePictureButton(this, "ButZoom", Picture::Zoom, QRect(1080, 160, 375, 375),
                                "Click here to zoom on the selected item");
    QPushButton *ButListNext = MakePictureButton(this, "ButListNext", Picture::Next, QRect(1560, 160, 375, 375),
                                    "Click here to select the next log item");
    QPushButton *ButListEnd = MakePictureButton(this, "ButListEnd", Picture::Last, QRect(2040, 160, 375, 375),
                                   "Click here to select the last log item");

    connect(ButListBegin, &QPushButton::clicked, this, &ListButtons::ButListBegin_Click);
    connect(ButListBack, &QPushButton::clicked, this, &ListButtons::ButListBack_Click);
    connect(ButZoom, &QPushButton::clicked, this, &ListButtons::ButZoom_Click);
    connect(ButListNext, &QPushButton::clicked, this, &ListButtons::ButListNext_Click);
    connect(ButListEnd, &QPushButton::clicked, this, &ListButtons::ButListEnd_Click);
}

void ListButtons::ButListBegin_Click()
{
    emit stepRequested(RowStep::First);
}

void ListButtons::ButListBack_Click()
{
    emit stepRequested(RowStep::Previous);
}

void ListButtons::ButZoom_Click()
{
    emit zoomRequested();
}

void ListButtons::ButListNext_Click()
{
    emit stepRequested(RowStep::Next);
}

void ListButtons::ButListEnd_Click()
{
    emit stepRequested(RowStep::Last);
}
