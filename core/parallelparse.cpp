#include "parallelparse.h"

#include "lineends.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

namespace {

constexpr size_t MinBlockBytes = 256 << 10;
constexpr size_t MaxBlockBytes = 4 << 20;
constexpr size_t FirstBlockBytes = 64 << 10;
// A line before a block longer than this is not parsed to guess the block's start state.
constexpr size_t MaxGuessLine = 4096;
constexpr size_t PrefetchDistance = 2048;
constexpr qint64 AllLines = std::numeric_limits<qint64>::max();

// The parse steps before the protocol word never read the carried width.
bool reachedProtocol(ParseFailure failure)
{
    switch (failure) {
    case ParseFailure::TooShort:
    case ParseFailure::NoRuleEnd:
    case ParseFailure::NoActionEnd:
    case ParseFailure::NoDirectionEnd:
        return false;
    default:
        return true;
    }
}

// One line as the loop below hands it over.
struct CutLine {
    std::string_view bytes;
    size_t offset; // within the text
    LineEncoding encoding;
    int widthBefore;
    ParseFailure failure;
    const ParsedLine *parsed;
};

// Cuts text[from, end) into lines and parses them in order from `state`, at
// most maxLines of them, stopping after the first that fails. onLine(CutLine)
// sees every parsed line, the failing one too. Returns the offset after the
// last line handed over.
template <class OnLine>
size_t cutLines(std::string_view text, size_t from, size_t end, LineParseState &state, qint64 maxLines,
                OnLine onLine, size_t maxLineLength = size_t(-1), bool *tooLong = nullptr, int lastColumn = ColPortTo)
{
    ParsedLine parsed;
    for (qint64 n = 0; from < end && n < maxLines; ++n) {
        // The text comes straight from the page cache: asking for it well
        // ahead hides the memory's latency, which dominates otherwise.
        for (size_t ahead = PrefetchDistance; ahead < PrefetchDistance + 192; ahead += 64)
            __builtin_prefetch(text.data() + std::min(from + ahead, text.size() - 1));
        const LineSplit split = SplitLine(text.substr(from, end - from), false);
        if (split.length > maxLineLength) {
            *tooLong = true; // whatever the state: the line is never parsed
            break;
        }
        const std::string_view line = text.substr(from, split.length);
        const LineEncoding encoding = split.ascii ? LineEncoding::Ascii : DetectEncoding(line);
        const int widthBefore = state.ProtocolWidth;
        // The owner cell can never fail and no row keeps cells: unless a tally
        // reads the cells, the cut stops before it.
        const ParseFailure failure = ParseLogLine(line, encoding, state, parsed, lastColumn);
        onLine(CutLine{line, from, encoding, widthBefore, failure, &parsed});
        from += split.length + split.terminator;
        if (failure != ParseFailure::None)
            break;
    }
    return from;
}

StoredRow makeRow(const CutLine &line, qint64 baseOffset)
{
    return LogTable::packRow(baseOffset + qint64(line.offset), qsizetype(line.bytes.size()), line.encoding,
                             line.widthBefore, line.parsed->isDeny);
}

// The state that most likely begins a block: the one the line just before it
// leaves, parsed from a typical state. Exact whenever that line sets both the
// deny flag and the width, as nearly every line does.
LineParseState guessStartState(std::string_view text, size_t begin)
{
    LineParseState state{false, 4};
    if (begin == 0)
        return state;
    size_t lineEnd = begin - 1; // on the terminator
    if (text[lineEnd] == '\n' && lineEnd > 0 && text[lineEnd - 1] == '\r')
        --lineEnd;
    const size_t lowest = lineEnd > MaxGuessLine ? lineEnd - MaxGuessLine : 0;
    size_t lineBegin = lineEnd;
    while (lineBegin > lowest && text[lineBegin - 1] != '\n' && text[lineBegin - 1] != '\r')
        --lineBegin;
    if (lineBegin > 0 && text[lineBegin - 1] != '\n' && text[lineBegin - 1] != '\r')
        return state; // too long to be worth it
    const std::string_view line = text.substr(lineBegin, lineEnd - lineBegin);
    ParsedLine parsed;
    ParseLogLine(line, DetectEncoding(line), state, parsed);
    return state;
}

// A block parsed from a guessed start state, with what it takes to correct it
// once the real start state is known.
struct Block {
    size_t begin = 0;
    size_t end = 0;
    LineParseState assumed;

    qint64 lines = 0; // lines that parsed
    ParseFailure failure = ParseFailure::None;
    bool tooLong = false; // the line after the last one parsed is longer than allowed
    RequestCounters counters;
    RowBlock rows;
    LineParseState endState;
    // How many first lines depend on each part of the start state: the lines
    // before the first with a type of its own read the deny flag; the lines up
    // to the first with a protocol word keep the width carried in.
    qint64 denyHorizon = AllLines;
    qint64 widthHorizon = AllLines;
    bool denySet = false;
    bool widthSet = false;
    bool outOfMemory = false; // its rows could not be stored
    bool done = false;
    std::unique_ptr<BlockTally> tally;

    void parse(std::string_view text, qint64 baseOffset, const ParallelParseOptions &options)
    {
        const bool collectRows = options.collectRows;
        tally = options.tally ? options.tally() : nullptr;
        LineParseState state = assumed;
        qint64 index = 0;
        rows.reserve(collectRows ? (end - begin) / 96 : 0);
        cutLines(text, begin, end, state, AllLines, [&](const CutLine &line) {
            if (denyHorizon == AllLines && line.parsed->type != LineType::Other)
                denyHorizon = index;
            if (widthHorizon == AllLines && reachedProtocol(line.failure)
                && line.parsed->protocol != LineProtocol::None)
                widthHorizon = index + 1;
            ++index;
            if (line.failure != ParseFailure::None) {
                failure = line.failure;
                return;
            }
            ++lines;
            counters.add(line.parsed->type, line.parsed->protocol);
            if (collectRows)
                rows.push_back(makeRow(line, baseOffset));
            if (tally)
                tally->addLine(line.bytes, line.encoding, *line.parsed);
        }, options.maxLineLength, &tooLong, tally ? ColOwner : ColPortTo);
        if (tally)
            tally->finish();
        if (tooLong)
            ++index; // the long line ends what the guess can reach, like a failing one
        endState = state;
        // The rows wait for the blocks before them: they keep no slack meanwhile.
        if (rows.capacity() - rows.size() > rows.size() / 8)
            rows.shrink_to_fit();
        denySet = denyHorizon != AllLines;
        widthSet = widthHorizon != AllLines;
        // A part never set inside the block depends on the start for every line.
        denyHorizon = std::min(denyHorizon, index);
        widthHorizon = std::min(widthHorizon, index);
    }

    // Brings the block to what the sequential parse gives from `real`.
    void correct(std::string_view text, qint64 baseOffset, LineParseState real, const ParallelParseOptions &options)
    {
        const bool collectRows = options.collectRows;
        qint64 recut = 0;
        if (real.IsDeny != assumed.IsDeny)
            recut = std::max(recut, denyHorizon);
        if (real.ProtocolWidth != assumed.ProtocolWidth)
            recut = std::max(recut, widthHorizon);
        // Parts set inside the block end as they did; the others end as they began.
        if (!denySet)
            endState.IsDeny = real.IsDeny;
        if (!widthSet)
            endState.ProtocolWidth = real.ProtocolWidth;
        if (recut == 0)
            return;
        if ((failure != ParseFailure::None || tooLong) && lines < recut) {
            reparseWhole(text, baseOffset, real, options);
            return;
        }
        // The first `recut` lines all parsed from the guess; the type and the
        // protocol word of a line do not depend on the state, so only a line
        // that fails now changes the counts.
        LineParseState state = real;
        qint64 index = 0;
        RequestCounters before;
        cutLines(text, begin, end, state, recut, [&](const CutLine &line) {
            if (line.failure != ParseFailure::None) {
                failure = line.failure;
                tooLong = false;
                lines = index;
                counters = before;
                rows.resize(collectRows ? size_t(index) : 0);
                return;
            }
            before.add(line.parsed->type, line.parsed->protocol);
            if (collectRows)
                rows[size_t(index)] = makeRow(line, baseOffset);
            ++index;
        });
        if (tally)
            retally(text, real, options);
    }

    // Counts the lines again from the real start state: their deny flag and
    // cells may differ from those of the guess (rarely needed: the guess is
    // nearly always right).
    void retally(std::string_view text, LineParseState real, const ParallelParseOptions &options)
    {
        tally = options.tally();
        LineParseState state = real;
        cutLines(text, begin, end, state, lines, [&](const CutLine &line) {
            tally->addLine(line.bytes, line.encoding, *line.parsed);
        }, size_t(-1), nullptr, ColOwner);
        tally->finish();
    }

    void reparseWhole(std::string_view text, qint64 baseOffset, LineParseState real, const ParallelParseOptions &options)
    {
        assumed = real;
        lines = 0;
        failure = ParseFailure::None;
        tooLong = false;
        counters = {};
        rows.clear();
        denyHorizon = widthHorizon = AllLines;
        parse(text, baseOffset, options);
    }
};

// The first block is small: its rows (a first screen of the list) are ready at once.
std::vector<Block> cutBlocks(std::string_view text, size_t blockBytes)
{
    std::vector<Block> blocks;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t size = blocks.empty() ? std::min(blockBytes, FirstBlockBytes) : blockBytes;
        size_t end = text.size();
        if (text.size() - begin > size) {
            const size_t from = begin + size;
            const LineSplit split = SplitLine(text.substr(from), false);
            end = from + split.length + split.terminator;
        }
        Block block;
        block.begin = begin;
        block.end = end;
        blocks.push_back(std::move(block));
        begin = end;
    }
    return blocks;
}

size_t chooseBlockBytes(size_t textSize, int threads)
{
    return std::clamp(textSize / (size_t(threads) * 8), MinBlockBytes, MaxBlockBytes);
}

// A block whose rows cannot be stored ends the parse there, as a failing line does.
template <class Parse> void parseCatchingOutOfMemory(Block &block, Parse parse)
{
    try {
        parse();
    } catch (const std::bad_alloc &) {
        block.rows = {};
        block.outOfMemory = true;
    }
}

// Adds a corrected block to the result and gives it to the receiver; false
// when the parse stops here (the receiver asked to, or ran out of memory).
bool handOver(Block &block, ParallelParseResult &result, qint64 baseOffset, const BlockReceiver &receive)
{
    ParsedBlock parsed{result.lineCount, block.lines, block.counters, std::move(block.rows),
                       baseOffset + qint64(block.end), std::move(block.tally)};
    block.rows = {};
    try {
        if (receive && parsed.lineCount > 0 && !receive(std::move(parsed))) {
            result.stopped = true;
            return false;
        }
    } catch (const std::bad_alloc &) {
        result.outOfMemory = true;
        return false;
    }
    result.lineCount += block.lines;
    result.counters.add(block.counters);
    result.failure = block.failure;
    result.lineTooLong = block.tooLong;
    result.endState = block.endState;
    return true;
}

} // namespace

size_t CompleteLinesEnd(std::string_view text)
{
    size_t end = text.size();
    if (end > 0 && text[end - 1] == '\r')
        --end; // the line it ends is complete, but an LF may still join the CR
    while (end > 0 && text[end - 1] != '\n' && text[end - 1] != '\r')
        --end;
    return end;
}

ParallelParseResult ParseLinesInParallel(std::string_view text, qint64 baseOffset, LineParseState start,
                                         const ParallelParseOptions &options, const BlockReceiver &receive)
{
    const int threads = options.threads > 0 ? options.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    const size_t blockBytes = options.blockBytes > 0 ? options.blockBytes : chooseBlockBytes(text.size(), threads);
    std::vector<Block> blocks = cutBlocks(text, blockBytes);
    const auto cancelled = [&] { return options.cancel && options.cancel->load(std::memory_order_relaxed); };

    std::mutex mutex;
    std::condition_variable blockDone;
    std::atomic<size_t> nextBlock{0};
    std::atomic<size_t> stopBlock{blocks.size()}; // blocks from here on are not needed
    const auto work = [&] {
        for (size_t i = nextBlock++; i < blocks.size(); i = nextBlock++) {
            Block &block = blocks[i];
            if (i < stopBlock.load() && !cancelled()) {
                block.assumed = i == 0 ? start : guessStartState(text, block.begin);
                parseCatchingOutOfMemory(block, [&] { block.parse(text, baseOffset, options); });
            }
            const std::lock_guard lock(mutex);
            block.done = true;
            blockDone.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    const size_t workerCount = std::min(size_t(threads), blocks.size());
    if (workerCount > 1) {
        for (size_t i = 0; i < workerCount; ++i)
            workers.emplace_back(work);
    }

    ParallelParseResult result;
    result.endState = start;
    for (size_t i = 0; i < blocks.size(); ++i) {
        Block &block = blocks[i];
        if (workers.empty()) {
            block.assumed = i == 0 ? start : result.endState; // one thread: the real state is known
            parseCatchingOutOfMemory(block, [&] { block.parse(text, baseOffset, options); });
        } else {
            std::unique_lock lock(mutex);
            blockDone.wait(lock, [&] { return block.done; });
        }
        if (cancelled()) {
            result.stopped = true;
            break;
        }
        parseCatchingOutOfMemory(block, [&] { block.correct(text, baseOffset, result.endState, options); });
        if (block.outOfMemory) {
            result.outOfMemory = true;
            break;
        }
        if (!handOver(block, result, baseOffset, receive))
            break;
        if (block.failure != ParseFailure::None || block.tooLong)
            break;
    }
    stopBlock = 0;
    return result;
}
