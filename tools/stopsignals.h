#pragma once

// SIGINT and SIGTERM end the running QCoreApplication's event loop with status 0.
void QuitOnStopSignals();
