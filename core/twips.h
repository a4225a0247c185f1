#pragma once

#include <cmath>

// Places and sizes of controls are given in twips, 1440 to the inch; on screen
// they become pixels at the screen's logical DPI.
inline int TwipsToPixels(int twips, double logicalDpi)
{
    return int(std::lround(twips * logicalDpi / 1440.0));
}
