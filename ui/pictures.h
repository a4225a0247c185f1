#pragma once

#include <QIcon>

// The small pictures of the main window's picture buttons, drawn by the
// program itself.
enum class Picture { First, Previous, Zoom, Next, Last, Refresh, Filter, Lookup };

QIcon PictureIcon(Picture picture);
