#pragma once

#include "insightcount.h"
#include "parallelload.h"

// Counts the lines of the log at `path` into `count`, with the result that
// ReadLog gives (the lines before a bad line are counted). A native log's
// mapped lines are counted in blocks on every processor, each block into an
// empty copy of `count`, merged in the order of the blocks; a log of another
// format is counted line by line.
LoadResult CountLogLines(const QString &path, InsightCount &count, const ParallelLoadOptions &options = {});

// The same, one line after the other on this thread.
LoadResult CountLogLinesInOrder(const QString &path, InsightCount &count, InputFormat input = InputFormat::Auto);
