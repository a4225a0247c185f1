#pragma once

#include "logloader.h"
#include "parallelparse.h"

#include <memory>

class MappedFile;

// Receives a log loaded by LoadLogParallel: first the mapping, then the lines
// of the mapped part in blocks, then (through LogLineSink) the lines read
// after it one at a time, e.g. lines appended while the load ran, or every
// entry of a log of another format. The offsets of those count from the start
// of the read buffer, which holds the file from the offset given to
// readingFrom() on. The default discards every row (counts come from the result).
class ParallelLoadSink : public LogLineSink {
public:
    virtual bool wantsRows() const { return false; }
    // Makes the tallies that count each block's lines on its parsing thread
    // (handed over with the blocks); none by default.
    virtual BlockTallyMaker blockTallies() const { return {}; }
    // The mapped file; its first `linesEnd` bytes hold the lines of the blocks.
    virtual void useMapping(std::shared_ptr<const MappedFile> mapped, qint64 linesEnd)
    {
        Q_UNUSED(mapped);
        Q_UNUSED(linesEnd);
    }
    // False stops the load (the result then says it was stopped).
    virtual bool addBlock(ParsedBlock &&) { return true; }
    virtual void readingFrom(qint64 fileOffset) { Q_UNUSED(fileOffset); }
    void addLine(std::string_view, qint64, LineEncoding, int, const ParsedLine &) override {}
    void addEntry(std::string_view, qint64, LineEncoding, const MappedLine &, const EntryContext &) override {}
};

struct ParallelLoadOptions {
    // How the part that is not mapped is read; its cancel flag and line limit
    // hold for the parallel parse too (its start must be the file's start).
    ReadOptions read;
    int threads = 0;       // 0: one per processor
    size_t blockBytes = 0; // 0: chosen from the size
    LoadProgress progress; // after each block, and while reading the rest
};

// Loads a log with the result ReadLog gives, faster: a regular file's present
// complete lines in the native format are mapped and parsed on every
// processor; what cannot be mapped (a pipe, an empty file), a log of another
// format and what follows the mapped part's last complete line are read as
// ReadLog reads them, into `buffer`.
LoadResult LoadLogParallel(const QString &path, ParallelLoadSink &sink, QByteArray &buffer,
                           const ParallelLoadOptions &options = {});

// How the lines of a load go to the parallel parse: the sink's rows and
// tallies, the load's threads, line limit and cancel flag.
ParallelParseOptions ParseOptionsFor(const ParallelLoadSink &sink, const ParallelLoadOptions &options);

// The result of a parse of a whole log that stopped at line parsed.lineCount + 1
// (or ended well): the counts, and the error of that line.
LoadResult LoadResultOfParse(const QString &path, const ParallelParseResult &parsed, qint64 maxLineLength);
