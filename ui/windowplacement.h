#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The main window's first start (nothing saved): on a screen where the
// designed size takes less than two thirds of the free area's width, about
// two thirds of the area; else the designed size. Centred in the area.
QRect FirstStartGeometry(const QRect &available, const QSize &designed);

// Where a second window of `size` opens beside the window whose frame is
// `anchor`: on its right where it fits, else on its left, else as near as the
// screen's free area allows; top edges aligned, kept inside the area.
QPoint PlaceBeside(const QRect &anchor, const QSize &size, const QRect &available);
