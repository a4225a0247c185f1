#pragma once

// Makes every ShowMessage() of the program a modal message box: style 0 with
// no icon, 16 with a stop icon, 48 with an exclamation icon, each with an OK
// button alone, or Retry and Cancel when the style adds 5 (Retry runs the
// message's `chosen`); a message's detail becomes the box's informative text.
void InstallMessageBoxes();
