/*
 * Shows the help lines in a read-only list inside a group box, both growing by the same room.
 */
#include "helpview.h"

#include "formcontrols.h"
#include "helptext.h"
#include "twipsgeometry.h"

#include <QListWidget>

using namespace FormControls;

namespace {

constexpr QRect FrameTwips{120, 600, 10095, 3615};
constexpr QRect ListTwips{120, 240, 9855, 3150};

// Room is added in pixels after the conversion: at 96 dpi, 10095 twips are 673 pixels, and a room
// 100 wide makes 773.
QRect Grown(const QWidget *control, QRect twips, QSize room)
{
    QRect place = TwipsLayout::TwipsRect(twips.x(), twips.y(), twips.width(), twips.height(), control->logicalDpiY());
    place.setSize(place.size() + room);
    return place;
}

} // namespace

HelpView::HelpView(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("Frame3"));
    HelpList = Make<QListWidget>(this, "HelpList");
    HelpList->setFont(MakeFont("Tahoma", 9.75));
    HelpList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Needs HelpList to exist already, since Place moves it too.
    Place(QSize(0, 0));
}

void HelpView::FillHelpList()
{
    // Clearing first keeps a repeated call from doubling the lines.
    HelpList->clear();
    HelpList->addItems(HelpLines());
}

void HelpView::Place(QSize room)
{
    setGeometry(Grown(this, FrameTwips, room));
    HelpList->setGeometry(Grown(HelpList, ListTwips, room));
}
