#pragma once

#include <functional>

class QObject;

// Calls `onStop` on the event loop of `context`'s thread each time SIGINT or SIGTERM
// arrives, for as long as `context` lives: a session that ends or a Ctrl+C in the
// terminal stops the program in order, not in the middle of a write. A later call
// replaces the earlier one; signals that arrived while nothing listened are forgotten.
// Until the first call the signals keep their default action. False when the program
// cannot listen (no pipe); the signals then keep their action too.
bool CallOnStopSignals(QObject *context, std::function<void()> onStop);
