#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a second window of `size` opens beside the window whose frame is
// `anchor`: on its right where it fits, else on its left, else as near as the
// screen's free area allows; top edges aligned, kept inside the area.
QPoint PlaceBeside(const QRect &anchor, const QSize &size, const QRect &available);
