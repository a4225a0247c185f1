// The main window's size and the places of its controls. Every control has a
// designed place in twips for the designed window size; when the window is
// larger, LayOutClient spreads the extra room over the controls of the view
// shown. A control added to a view gets its place there.
#include "form1.h"

#include "helpview.h"
#include "listbuttons.h"
#include "twipsgeometry.h"
#include "zoompanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

namespace {

// The client area's designed height; its width follows the view.
constexpr int ClientHeightTwips = 5025;
// The views' window widths count the two fixed single borders, 45 twips each.
constexpr int BorderWidthsTwips = 90;

// The designed widths that differ between the views, in twips.
struct ViewWidths {
    int form, frame1, tabs;
};

ViewWidths DesignedWidths(View view)
{
    return view == View::Zoom ? ViewWidths{6100, 5800, 5500} : ViewWidths{10695, 10335, 10070};
}

// How a control follows the extra room of the client area.
enum Follow : unsigned {
    Stays = 0,
    FollowsRight = 1,  // keeps its distance to the right edge
    FollowsBottom = 2, // keeps its distance to the bottom edge
    GrowsWide = 4,     // takes the extra width
    GrowsTall = 8,     // takes the extra height
};

// Places a control at its designed place in twips, moved or grown by the extra room (pixels).
void PlaceWithRoom(QWidget *control, QRect twips, QSize room, unsigned follow)
{
    QRect place = TwipsLayout::TwipsRect(twips.x(), twips.y(), twips.width(), twips.height(), control->logicalDpiY());
    place.translate(follow & FollowsRight ? room.width() : 0, follow & FollowsBottom ? room.height() : 0);
    place.setSize(place.size() + QSize(follow & GrowsWide ? room.width() : 0, follow & GrowsTall ? room.height() : 0));
    control->setGeometry(place);
}

} // namespace

QSize Form1::DesignedClientSize(View view) const
{
    return TwipsLayout::TwipsRect(0, 0, DesignedWidths(view).form - BorderWidthsTwips, ClientHeightTwips,
                                  logicalDpiY())
        .size();
}

void Form1::LayOutClient(QSize client)
{
    const ViewWidths widths = DesignedWidths(view_);
    const QSize room = (client - DesignedClientSize(view_)).expandedTo(QSize(0, 0));

    // The frame around every view, its tabs, and the record count and filter
    // button at its top right.
    const QRect line = TwipsLayout::TwipsRect(120, 0, 10440 - 120, 0, logicalDpiY());
    Line1->setGeometry(line.x(), 0, line.width() + room.width(), 1);
    PlaceWithRoom(Frame1, {120, 120, widths.frame1, 4815}, room, GrowsWide | GrowsTall);
    PlaceWithRoom(SSTab1, {240, 480, widths.tabs, 375}, room, GrowsWide);
    // A count wider than its designed place ("1000000 records") moves left
    // into the extra room, with the filter button, rather than being cut off
    // by the frame, also at the designed size. The follow button stays just
    // before the filter button.
    const int designedLeft = TwipsLayout::TwipsRect(RecordCountLeftTwips, 0, 0, 0, logicalDpiY()).left();
    const int countLeft = std::min(designedLeft + room.width(), Frame1->contentsRect().right() - LabNbItems->width());
    const int shift = countLeft - designedLeft;
    PlaceWithRoom(PicFilter, {FilterButtonLeftTwips, 0, 240, 240}, {shift, 0}, FollowsRight);
    if (FollowButton)
        PlaceWithRoom(FollowButton, {FollowButtonLeftTwips, 0, 240, 240}, {shift, 0}, FollowsRight);
    LabNbItems->move(countLeft, LabNbItems->y());

    // The log view: the list takes the extra room; the search bar, the
    // progress bar and the arrow buttons stay at the bottom.
    PlaceWithRoom(ListView1, {240, 840, 10095, 3495}, room, GrowsWide | GrowsTall);
    PlaceFilterBar();
    searchBar_->Place(room.height());
    PlaceWithRoom(ProgBar, {4320, 4440, 3135, 255}, room, FollowsBottom);
    PlaceWithRoom(listButtons_, {7680, 4150, 2535, 615}, room, FollowsRight | FollowsBottom);

    // The help view: its text grows with the window.
    helpView_->Place(room);

    // The zoom panel keeps its designed place and size.
    PlaceWithRoom(zoomPanel_, {120, 600, 5535, 3550}, room, Stays);
}

// While the user has not resized the window, each view shows at its designed
// size; after that, a view returns to the size the user gave it, or keeps the
// present size when the user has not resized the window in it.
void Form1::ApplyViewSize(View view)
{
    setMinimumSize(WindowSizeForClient(DesignedClientSize(view)));
    if (isMaximized() || isFullScreen())
        return;
    QSize size;
    if (const auto user = viewSizes_.user.find(view); user != viewSizes_.user.end())
        size = user->second;
    else if (!viewSizes_.userResized)
        size = WindowSizeForClient(DesignedClientSize(view));
    if (size.isValid() && size != this->size()) {
        viewSizes_.requested = size;
        resize(size);
    }
}

// The first start's place and size; a size larger than the design is kept as
// if the user had given it, so that the views do not shrink back to theirs.
void Form1::StartAt(const QRect &geometry)
{
    if (geometry.size() != size()) {
        viewSizes_.userResized = true;
        viewSizes_.user[view_] = geometry.size();
        viewSizes_.requested = geometry.size();
        resize(geometry.size());
    }
    move(geometry.topLeft());
}

QSize Form1::WindowSizeForClient(QSize client) const
{
    int menuHeight = 0;
    if (const QWidget *menu = menuWidget()) {
        menuHeight = menu->heightForWidth(client.width());
        if (menuHeight < 0)
            menuHeight = menu->sizeHint().height();
    }
    // The status bar of follow mode sits below the client area.
    const int statusHeight = statusBar()->isVisibleTo(this) ? statusBar()->sizeHint().height() : 0;
    return {client.width(), client.height() + menuHeight + statusHeight};
}

// A size that the window did not ask for itself comes from the user (or the
// window manager on the user's behalf); a maximised window keeps the size it
// had before.
void Form1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (!isVisible() || isMaximized() || isFullScreen() || event->size() == viewSizes_.requested)
        return;
    viewSizes_.userResized = true;
    viewSizes_.user[view_] = event->size();
}
