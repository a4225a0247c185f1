/*
 * Computes window rectangles and positions by plain arithmetic on the screen area passed in,
 * without touching a window.
 */
#include "windowplacement.h"

#include <algorithm>

namespace {

// `start` moved so that `length` from it stays within [low, high), where it can.
int KeepInside(int start, int length, int low, int high)
{
    // The low bound is applied last, so a window longer than the area starts at its low edge.
    return std::max(low, std::min(start, high - length));
}

} // namespace

QRect FirstStartGeometry(const QRect &available, const QSize &designed)
{
    const QSize twoThirds(available.width() * 2 / 3, available.height() * 2 / 3);
    // In a 1500 by 900 area, 800 by 700 becomes 1000 by 700, each dimension taking the larger
    // value.
    QSize size = designed;
    if (designed.width() < twoThirds.width())
        size = twoThirds.expandedTo(designed).boundedTo(available.size());
    QRect geometry(QPoint(), size);
    geometry.moveCenter(available.center());
    return geometry;
}

QPoint PlaceBeside(const QRect &anchor, const QSize &size, const QRect &available)
{
    // Exclusive end, one more than QRect::right() returns.
    const int areaEnd = available.x() + available.width();
    int x = anchor.x() + anchor.width();
    if (x + size.width() > areaEnd && anchor.x() - size.width() >= available.x())
        x = anchor.x() - size.width();
    return {KeepInside(x, size.width(), available.x(), areaEnd),
            KeepInside(anchor.y(), size.height(), available.y(), available.y() + available.height())};
}
