#pragma once

#include "parallelload.h"

#include <QStringList>

// Loads a log that cannot be mapped as it is, a compressed file or a set of
// files read as one (`paths`, oldest first; `path` the last), into `buffer`:
// one thread decompresses into the buffer while the complete lines read so far
// are parsed in parallel, as the lines of a mapped log are. The buffer is
// sized once, for what the stream may need (StreamRoom), and never moves: rows (and
// a table that looks at them while the load runs) point into it. Logs of
// another format are read line by line (ReadLog). The result is ReadLog's,
// with the files in `sources`.
LoadResult LoadStreamParallel(const QString &path, const QStringList &paths, ParallelLoadSink &sink,
                              QByteArray &buffer, const ParallelLoadOptions &options);

// Names, in `error`, the file of a stream of `files` that holds line
// error.lineNumber of `text` (the stream's bytes read so far), and the line
// within that file. A damaged file keeps its name; its line counts from its start.
void PlaceErrorInFile(LoadError &error, std::string_view text, const std::vector<SourceFile> &files);
