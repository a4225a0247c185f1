#pragma once

class QWidget;

// Makes SIGTERM and SIGINT close `window` as its own close button does, so a
// session that ends or a Ctrl+C in the terminal shuts the viewer down in order.
// Installed once the window runs; before that the signals keep their default action.
void CloseOnTerminationSignals(QWidget *window);
