#pragma once

#include <QStringList>

// The 65 lines of the help view, in order: the title with the version, the
// nine hints, then the release history, planned work, known defects,
// acknowledgements, authorship and web page. Headings begin with one blank,
// items with "  - ", hints with two blanks and their number.
QStringList HelpLines();
