#pragma once

#include <QIcon>

// The small pictures of the main window's picture buttons, drawn by the
// program itself.
enum class Picture { First, Previous, Zoom, Next, Last, Refresh, Filter, Lookup };

// Drawn in PictureInk of the application's palette each time it is shown.
QIcon PictureIcon(Picture picture);
// The ink of the pictures' outlines and arrows: at least 3:1 against the buttons.
QColor PictureInk(const QPalette &palette);
