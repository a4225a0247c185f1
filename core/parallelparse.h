#pragma once

#include "counters.h"
#include "logline.h"
#include "logtable.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// Work done on the lines of one block by the thread that parses it, e.g.
// counting them: the parse hands it over with the block once the block is
// final (a block parsed from a wrong guess of its start state is counted again).
class BlockTally {
public:
    virtual ~BlockTally() = default;
    // A line that parsed, cut up to its last cell.
    virtual void addLine(std::string_view line, LineEncoding encoding, const ParsedLine &parsed) = 0;
    // Called once the block's lines are all in, still on its parsing thread.
    virtual void finish() {}
};
// Makes an empty tally for a block; called on the parsing threads.
using BlockTallyMaker = std::function<std::unique_ptr<BlockTally>()>;

// Consecutive lines, handed over in text order once they are final.
struct ParsedBlock {
    qint64 firstLine = 0; // 0-based number of its first line within the parse
    qint64 lineCount = 0;
    RequestCounters counters;
    RowBlock rows;       // one per line, when rows are collected
    qint64 byteEnd = 0;  // after the block's bytes, counted like the rows' offsets
    std::unique_ptr<BlockTally> tally; // of its lines, when tallies are made
};

struct ParallelParseOptions {
    int threads = 0;        // 0: one per processor
    size_t blockBytes = 0;  // 0: chosen from the text's size; blocks end at line ends
    bool collectRows = false;
    size_t maxLineLength = size_t(-1); // a longer line stops the parse (lineTooLong)
    const std::atomic<bool> *cancel = nullptr; // checked between blocks
    BlockTallyMaker tally; // when set, each block's lines go to a tally of their own
};

struct ParallelParseResult {
    qint64 lineCount = 0; // lines that parsed, before the failing one if any
    RequestCounters counters;
    ParseFailure failure = ParseFailure::None; // of line lineCount + 1
    bool lineTooLong = false;                  // line lineCount + 1 is longer than allowed
    LineParseState endState;                   // after the last line that parsed
    bool stopped = false;                      // cancelled, or the receiver asked to stop
    bool outOfMemory = false;                  // the rows of line lineCount + 1 on could not be stored
};

// Called on the parsing thread with each block in text order; false stops the parse.
using BlockReceiver = std::function<bool(ParsedBlock &&block)>;

// Parses the lines of `text` exactly as ReadLog does one after the other from
// `start` (a line ends at CR, CR LF or LF; a final terminator gives no extra
// line; the first line that does not fit stops the parse), but on several
// threads: the text is cut into blocks at line ends, each block is parsed from
// the state that most likely begins it, and the few first lines of a block
// that read the carried state (the deny flag, the protocol width) are cut
// again when the block before ends in another state. The text must be
// complete: its last line ends at the text's end. Rows' offsets count from
// `baseOffset`.
ParallelParseResult ParseLinesInParallel(std::string_view text, qint64 baseOffset, LineParseState start,
                                         const ParallelParseOptions &options, const BlockReceiver &receive = {});

// Where the complete lines of a text that may still grow end: after the last
// terminator that more bytes cannot change (a final CR may still become CR LF).
size_t CompleteLinesEnd(std::string_view text);
