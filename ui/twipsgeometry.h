#pragma once

#include "twips.h"

#include <QFont>
#include <QRect>
#include <QWidget>

// Placing the controls of the viewer's windows, whose places and sizes are
// given in twips.
namespace TwipsLayout {

// A rectangle given in twips, in pixels at `dpi`. Its edges are converted, not
// its size, so controls that share an edge in twips share it on screen too.
inline QRect TwipsRect(int left, int top, int width, int height, double dpi)
{
    const int x = TwipsToPixels(left, dpi);
    const int y = TwipsToPixels(top, dpi);
    return QRect(x, y, TwipsToPixels(left + width, dpi) - x, TwipsToPixels(top + height, dpi) - y);
}

// Places a control within its parent at the screen's logical DPI.
inline void Place(QWidget *control, int left, int top, int width, int height)
{
    control->setGeometry(TwipsRect(left, top, width, height, control->logicalDpiY()));
}

// Gives a window its fixed client size.
inline void SetFixedSizeInTwips(QWidget *window, int width, int height)
{
    window->setFixedSize(TwipsRect(0, 0, width, height, window->logicalDpiY()).size());
}

// The windows' font: "Tahoma" 8.25 pt, or the nearest one the system has.
inline QFont Font()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

} // namespace TwipsLayout
