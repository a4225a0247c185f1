/*
 * Checks the log parser, the config reader and the loaders on arbitrary bytes by reaching the same
 * answer a second, plainer way. A check returns an empty string, or the text of the first broken
 * property, which EXPECT returns from the function it stands in; callers pass on what their
 * helpers return. Single lines are compared with ReferenceParser, while loaded tables and parallel
 * blocks are compared with lines parsed one by one. Parse state carries over from line to line, so
 * lines must be fed in file order, and the native checks stop at the first line that fails.
 */
#include "fuzzchecks.h"

#include "checkexpect.h"
#include "config.h"
#include "formats/entryreader.h"
#include "logline.h"
#include "logloader.h"
#include "logtable.h"
#include "parallelparse.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::string_view AsView(const uint8_t *data, size_t size)
{
    return std::string_view(reinterpret_cast<const char *>(data), size);
}

// Lines as the log and config.ini end them: at CR, CR LF or LF; a final
// terminator gives no extra line.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    // The views point into the text, so its bytes must outlive them. Callers rely on this to get a
    // line's offset by subtracting pointers.
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // In "a\r\nb" the CR at 1 is skipped together with its LF and b starts at 3. In "a\n\rb"
        // the two are separate ends with an empty line between them. compare() cuts its range at
        // the end of the text, so a final CR is handled too.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

bool IsAscii(std::string_view bytes)
{
    for (char c : bytes) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed, and would
        // pass as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// --- The line format read literally: characters counted from 1, "search from
// position p" gives the 1-based place of the first hit or 0.
class ReferenceParser {
public:
    struct Result {
        bool ok = false;
        std::u32string cells[ColumnCount];
        LineType type = LineType::Other;
        LineProtocol protocol = LineProtocol::None;
        bool isDeny = false;
    };

    // Works on a shrinking remainder: a step finds the next delimiter, copies the cell before it
    // and drops what has been read. A missing delimiter returns early with ok still false; the
    // cells read so far stay filled and the state may already have changed.
    static Result parse(const std::u32string &line, LineParseState &state)
    {
        Result result;
        if (!line.empty() && line[0] == U'1') {
            result.cells[ColType] = U"Deny";
            result.type = LineType::Deny;
            state.IsDeny = true;
        } else if (!line.empty() && line[0] == U'2') {
            result.cells[ColType] = U"Permit";
            result.type = LineType::Permit;
            state.IsDeny = false;
        } else {
            result.cells[ColType] = line.substr(0, 1);
        }
        // A first character other than 1 or 2 leaves the state alone, so such a line takes the
        // colour of the line before it.
        result.isDeny = state.IsDeny;
        // The fixed part is 3 characters, 20 of date and 1 more. A line of exactly 24 passes here,
        // but its remainder is empty and the next search fails.
        if (line.size() < 24)
            return result;
        result.cells[ColDate] = line.substr(3, 20);
        std::u32string r = line.substr(24);

        // The rule starts at character 8 of the remainder, so a quote among the first seven does
        // not end it. A quote at 8 itself gives an empty rule.
        const size_t a = search(r, U"'", 8);
        if (a == 0)
            return result;
        result.cells[ColRule] = piece(r, 8, a - 1);
        drop(r, a);

        // The character after the closing quote belongs to no cell: it is neither searched nor
        // copied into the action.
        size_t q = search(r, U":", 2);
        if (q == 0)
            return result;
        result.cells[ColAction] = piece(r, 2, q - 1);
        drop(r, q);

        // The search starts at 2 but the cell at 1, so a leading space stays in the cell: " In
        // UDP" gives s = 4 and the direction " In".
        const size_t s = search(r, U" ", 2);
        if (s == 0)
            return result;
        result.cells[ColDirection] = piece(r, 1, s - 1);
        drop(r, s);

        // A result of 1 means that the remainder starts with the word. When none of the three
        // fits, the protocol stays None and the cell is cut by the width that an earlier line left
        // in the state: 9 characters after an ICMP Echo line, 4 after a TCP or UDP line.
        if (search(r, U"UDP", 1) == 1) {
            state.ProtocolWidth = 4;
            result.protocol = LineProtocol::UDP;
        } else if (search(r, U"ICMP Echo", 1) == 1) {
            state.ProtocolWidth = 9;
            result.protocol = LineProtocol::ICMP;
        } else if (search(r, U"TCP", 1) == 1) {
            state.ProtocolWidth = 4;
            result.protocol = LineProtocol::TCP;
        }
        result.cells[ColProtocol] = r.substr(0, size_t(state.ProtocolWidth));
        // Drops the cell's real size, which is less than the width when the remainder is short.
        drop(r, result.cells[ColProtocol].size());

        q = search(r, U":", 1);
        const size_t t = search(r, U"->", 1);
        if (t < q) {
            if (t == 0)
                return result;
            result.cells[ColFrom] = piece(r, 1, t - 1);
            drop(r, t + 1);
        } else {
            if (q == 0)
                return result;
            result.cells[ColFrom] = piece(r, 1, q - 1);
            drop(r, q);
            const size_t h = search(r, U"-", 2);
            if (h == 0)
                return result;
            result.cells[ColPortFrom] = piece(r, 1, h - 1);
            drop(r, h + 1);
        }

        q = search(r, U":", 1);
        const size_t k = search(r, U",", 1);
        if (k < q) {
            if (k == 0)
                return result;
            result.cells[ColTo] = piece(r, 1, k - 1);
            drop(r, k);
        } else {
            if (q == 0)
                return result;
            result.cells[ColTo] = piece(r, 1, q - 1);
            drop(r, q);
            const size_t e = search(r, U",", 2);
            if (e == 0)
                return result;
            result.cells[ColPortTo] = piece(r, 1, e - 1);
            drop(r, e);
        }

        const size_t o = search(r, U":", 1);
        // Skips the colon and the character after it: " owner: bob" has its colon at 7 and the
        // owner starts at 9. Without a colon just the first character is left out. An empty owner
        // is no failure, since piece() returns nothing for places past the end.
        result.cells[ColOwner] = piece(r, o == 0 ? 2 : o + 2, r.size());
        result.ok = true;
        return result;
    }

private:
    static size_t search(const std::u32string &r, std::u32string_view x, size_t p)
    {
        // A start past the end is a miss, not an error, so steps can search an emptied remainder.
        // p must be at least 1, because p - 1 is unsigned.
        if (p > r.size())
            return 0;
        const size_t hit = r.find(x, p - 1);
        return hit == std::u32string::npos ? 0 : hit + 1;
    }
    // Characters p to q (1-based, inclusive), only those that exist.
    static std::u32string piece(const std::u32string &r, size_t p, size_t q)
    {
        if (p > r.size() || q < p)
            return {};
        return r.substr(p - 1, q - p + 1);
    }
    static void drop(std::u32string &r, size_t n) { r.erase(0, std::min(n, r.size())); }
};

std::u32string ToUcs4(const QString &text)
{
    // The reference counts whole code points. In a QString a character beyond U+FFFF takes two
    // units, which would shift the places after it.
    const QList<uint> units = text.toUcs4();
    return std::u32string(units.begin(), units.end());
}

// The decoding must be the one the line's bytes call for.
std::string CheckEncoding(std::string_view line, LineEncoding encoding)
{
    const QByteArray bytes(line.data(), qsizetype(line.size()));
    const QString decoded = DecodeText(line, encoding);
    if (IsAscii(line)) {
        EXPECT(encoding == LineEncoding::Ascii, "an ASCII line is not detected as ASCII");
        EXPECT(decoded == QString::fromLatin1(bytes), "ASCII decoding differs");
    } else if (encoding == LineEncoding::Utf8) {
        // Encoding the text again must give the same bytes, which fails if decoding replaced or
        // lost some of them.
        EXPECT(decoded.toUtf8() == bytes, "a line taken as UTF-8 is not valid UTF-8");
    } else {
        EXPECT(encoding == LineEncoding::Latin1, "a non-ASCII line is detected as ASCII");
        EXPECT(!QByteArrayView(bytes).isValidUtf8(), "a valid UTF-8 line is read as Latin-1");
        EXPECT(decoded == QString::fromLatin1(bytes), "Latin-1 decoding differs");
    }
    return {};
}

// The byte ranges of a parsed line must lie on character boundaries inside the
// line and decode to the texts of the record overload.
std::string CheckRanges(std::string_view line, LineEncoding encoding, const ParsedLine &parsed,
                        const LogRecord &record)
{
    // Starts at the date because the type cell is not cut as a range; its text is compared
    // separately below.
    for (int column = ColDate; column < ColumnCount; ++column) {
        const ParsedLine::Range range = parsed.cells[size_t(column)];
        EXPECT(range.begin <= range.end && range.end <= line.size(), "a cell range leaves the line");
        for (quint32 edge : {range.begin, range.end}) {
            // A UTF-8 continuation byte has the top bits 10, so masking with 0xC0 leaves 0x80. For
            // an e acute, C3 A9, an edge at C3 gives 0xC0 and passes, while one at A9 gives 0x80
            // and splits the character. An edge at line.size() has no byte to look at, so that
            // test must come first.
            EXPECT(encoding != LineEncoding::Utf8 || edge == line.size()
                       || (static_cast<unsigned char>(line[edge]) & 0xC0) != 0x80,
                   "a cell range splits a UTF-8 character");
        }
        const QString text = DecodeText(line.substr(range.begin, range.end - range.begin), encoding);
        EXPECT(text == record.cell(column), "the two ParseLogLine overloads disagree on a cell");
    }
    EXPECT(TypeText(line, encoding, parsed.type) == record.Type, "the type texts disagree");
    EXPECT(parsed.isDeny == record.IsDeny, "the IsDeny results disagree");
    return {};
}

// Cutting a line that parsed only up to one cell must find that cell where the
// whole cut did.
std::string CheckPartialCuts(std::string_view line, LineEncoding encoding, const LineParseState &stateBefore,
                             const ParsedLine &whole)
{
    for (int column = ColDate; column < ColumnCount; ++column) {
        // A new copy for each cut: parsing changes the state, and the carried width decides where
        // an unknown protocol ends.
        LineParseState state = stateBefore;
        ParsedLine partial;
        EXPECT(ParseLogLine(line, encoding, state, partial, column) == ParseFailure::None,
               "a partial cut of a line that parses fails");
        const ParsedLine::Range got = partial.cells[size_t(column)];
        const ParsedLine::Range expected = whole.cells[size_t(column)];
        EXPECT(got.begin == expected.begin && got.end == expected.end,
               "a partial cut finds cell " + std::to_string(column) + " elsewhere");
    }
    return {};
}

// Runs one line through both ParseLogLine overloads and the reference, each with a state of its
// own. A line that all of them reject is no problem: the result is empty and parsedOk is false,
// which tells the caller to stop.
std::string CheckOneLine(std::string_view line, LineParseState &state, LineParseState &recordState,
                         LineParseState &referenceState, bool &parsedOk)
{
    const LineEncoding encoding = DetectEncoding(line);
    if (std::string problem = CheckEncoding(line, encoding); !problem.empty())
        return problem;

    // Copied before the parse moves the state on, because the partial cuts must start where the
    // whole cut did.
    const LineParseState stateBefore = state;
    ParsedLine parsed;
    const ParseFailure failure = ParseLogLine(line, encoding, state, parsed);
    LogRecord record;
    const ParseFailure recordFailure = ParseLogLine(line, recordState, record);
    const ReferenceParser::Result expected =
        ReferenceParser::parse(ToUcs4(DecodeText(line, encoding)), referenceState);

    EXPECT(failure == recordFailure, "the two ParseLogLine overloads fail differently");
    EXPECT((failure == ParseFailure::None) == expected.ok,
           expected.ok ? "a line that fits the format fails" : "a line that does not fit the format parses");
    parsedOk = expected.ok;
    // After a rejected line neither cells nor states are compared; the caller feeds no further
    // line, so the state is not used again.
    if (!expected.ok)
        return {};
    for (int column = 0; column < ColumnCount; ++column)
        EXPECT(ToUcs4(record.cell(column)) == expected.cells[column],
               "cell " + std::to_string(column) + " differs from the line format");
    EXPECT(parsed.type == expected.type, "the type result differs");
    EXPECT(parsed.protocol == expected.protocol, "the protocol result differs");
    EXPECT(parsed.isDeny == expected.isDeny, "IsDeny differs");
    EXPECT(state.IsDeny == referenceState.IsDeny && state.ProtocolWidth == referenceState.ProtocolWidth,
           "the carried state differs");
    if (std::string problem = CheckRanges(line, encoding, parsed, record); !problem.empty())
        return problem;
    return CheckPartialCuts(line, encoding, stateBefore, parsed);
}

// A file named after the process, so that parallel fuzz jobs do not collide.
std::string ScratchFile(const char *name, std::string_view bytes)
{
    const std::string path = "/tmp/fwlog-fuzz-" + std::to_string(getpid()) + "-" + name;
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before a caller opens the path. The name is the same for each run in a process; trunc
    // removes what an earlier input left.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

} // namespace

std::string CheckParseLines(const uint8_t *data, size_t size)
{
    // Separate states let a mistake in carrying colour or width over show up on a later line
    // instead of being shared by the parsers.
    LineParseState state, recordState, referenceState;
    for (std::string_view line : SplitLines(AsView(data, size))) {
        bool parsedOk = false;
        if (std::string problem = CheckOneLine(line, state, recordState, referenceState, parsedOk);
            !problem.empty())
            return problem;
        if (!parsedOk)
            break; // a load stops at the first line that does not fit
    }
    return {};
}

std::string CheckReadConfig(const uint8_t *data, size_t size)
{
    const std::string_view text = AsView(data, size);
    const std::string path = ScratchFile("config.ini", text);
    const std::optional<AppConfig> config = ReadConfig(QString::fromStdString(path));
    unlink(path.c_str());

    const std::vector<std::string_view> lines = SplitLines(text);
    // A final line end adds no line, so "a\nb\nc\nd\n" has four lines and must be accepted, while
    // one more line must be refused. An empty file has none and must be accepted as well.
    EXPECT(config.has_value() == (lines.size() <= 4),
           config ? "a file of more than four lines is accepted" : "a file of at most four lines fails");
    // The expected texts below are decoded as Latin-1, so the comparison is made for ASCII files
    // only.
    if (!config || !IsAscii(text))
        return {};
    const auto slot = [&](size_t n) {
        return n <= lines.size() ? QString::fromLatin1(lines[n - 1].data(), qsizetype(lines[n - 1].size()))
                                 : QString();
    };
    EXPECT(config->LogPath == slot(2), "LogPath is not line 2 as read");
    EXPECT(config->PortListPath == slot(3), "PortListPath is not line 3 as read");
    EXPECT(config->PicturePath == slot(4), "PicturePath is not line 4 as read");
    QString line3 = slot(3);
    while (line3.startsWith(u' '))
        line3.remove(0, 1);
    EXPECT(config->PortListEnabled == !line3.startsWith(u'#'), "PortListEnabled does not follow line 3");
    return {};
}

std::string CheckLoadLog(const uint8_t *data, size_t size)
{
    std::string_view text = AsView(data, size);
    const std::string path = ScratchFile("firewall.log", text);
    LogTable table;
    const LoadResult result = LoadLogInto(table, QString::fromStdString(path), {}, InputFormat::Native);
    // Removed before the first EXPECT, which may return early and would leave the file behind.
    unlink(path.c_str());

    // The file was written with its byte order mark. It is taken off only here, so the first row
    // must start after it.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    LineParseState state;
    RequestCounters counters;
    qint64 parsedLines = 0;
    qint64 failedLine = 0;
    for (std::string_view line : SplitLines(text)) {
        const LineEncoding encoding = DetectEncoding(line);
        ParsedLine parsed;
        if (ParseLogLine(line, encoding, state, parsed) != ParseFailure::None) {
            // Lines count from 1, so 0 can stand for no failure. When two lines parse and the
            // third does not, this is 3 and the table must hold two rows.
            failedLine = parsedLines + 1;
            break;
        }
        // Must come before idAt, which would otherwise be asked for a position past the last row.
        EXPECT(parsedLines < table.rowCount(), "a parsed line has no row");
        const RowId id = table.idAt(parsedLines);
        EXPECT(table.lineBytes(id) == line, "a row's line differs from the file's line");
        const LogRecord row = table.record(id);
        EXPECT(row.Type == TypeText(line, encoding, parsed.type), "a row's type differs from its line");
        for (int column = ColDate; column < ColumnCount; ++column) {
            const ParsedLine::Range range = parsed.cells[size_t(column)];
            EXPECT(row.cell(column) == DecodeText(line.substr(range.begin, range.end - range.begin), encoding),
                   "a row's cell differs from its line");
        }
        EXPECT(row.IsDeny == parsed.isDeny, "a row's colour differs from its line");
        counters.add(parsed.type, parsed.protocol);
        ++parsedLines;
    }
    // The loop has already found a row for each parsed line, so a difference here means rows too
    // many.
    EXPECT(table.rowCount() == parsedLines, "the table holds more rows than lines parsed");
    EXPECT(result.lineCount == parsedLines, "the line count differs from the lines parsed");
    EXPECT(result.counters == counters, "the counts differ from the lines parsed");
    if (failedLine == 0) {
        EXPECT(result.ok(), "a log whose lines all fit fails to load");
    } else {
        EXPECT(result.error.kind == LoadError::Kind::BadLine, "a bad line is not reported as one");
        EXPECT(result.error.lineNumber == failedLine, "the failing line number is wrong");
        EXPECT(!result.error.describe().isEmpty(), "the failure has no description");
    }
    return {};
}

namespace {

// What a tally sees of a line: where it is, its colour and its cells' places.
struct TalliedLine {
    // Counted from the start of the whole text, not of the block, so that lists from different
    // block sizes can be compared.
    size_t offset;
    bool isDeny;
    std::array<std::pair<quint32, quint32>, ColumnCount> cells;

    TalliedLine(size_t lineOffset, const ParsedLine &parsed) : offset(lineOffset), isDeny(parsed.isDeny)
    {
        for (size_t column = 0; column < cells.size(); ++column)
            cells[column] = {parsed.cells[column].begin, parsed.cells[column].end};
    }
    friend bool operator==(const TalliedLine &, const TalliedLine &) = default;
};

class RecordingTally : public BlockTally {
public:
    RecordingTally(std::string_view text, bool &finishedTwice) : text_(text), finishedTwice_(finishedTwice) {}
    void addLine(std::string_view line, LineEncoding, const ParsedLine &parsed) override
    {
        // Subtracting the pointers is valid only because the line is a view into the same text
        // that the tally was made with.
        lines.emplace_back(size_t(line.data() - text_.data()), parsed);
    }
    void finish() override
    {
        finishedTwice_ = finishedTwice_ || finished;
        finished = true;
    }

    std::vector<TalliedLine> lines;
    bool finished = false;

private:
    std::string_view text_;
    bool &finishedTwice_;
};

} // namespace

std::string CheckParallelParse(const uint8_t *data, size_t size)
{
    // An empty input has no first byte to choose the block size and threads from.
    if (size == 0)
        return {};
    // The first byte picks the block size and the threads; the rest is the log.
    const size_t chosenBlock = 1 + data[0] % 64;
    // The low six bits give a block of 1 to 64 bytes and the next bit gives two or three threads:
    // 0x45 means 6 bytes and three threads.
    const int chosenThreads = 2 + (data[0] >> 6) % 2;
    const std::string_view text = AsView(data + 1, size - 1);

    // The expected result comes first, from a serial parse that stops at the first bad line. After
    // the loop, failure holds the outcome of the last line tried, or None when there were no
    // lines.
    RowBlock rows;
    std::vector<TalliedLine> tallied;
    RequestCounters counters;
    LineParseState state;
    ParseFailure failure = ParseFailure::None;
    for (std::string_view line : SplitLines(text)) {
        const LineEncoding encoding = DetectEncoding(line);
        // A row keeps the width that was carried into its line, so it must be read before
        // ParseLogLine changes the state.
        const int widthBefore = state.ProtocolWidth;
        ParsedLine parsed;
        failure = ParseLogLine(line, encoding, state, parsed);
        if (failure != ParseFailure::None)
            break;
        // Both parses take 7 as the place of the text's first byte, so a base that gets lost shows
        // in the offsets: a line at byte 5 is packed with 12.
        rows.push_back(LogTable::packRow(7 + qint64(line.data() - text.data()), qsizetype(line.size()), encoding,
                                         widthBefore, parsed.isDeny));
        tallied.emplace_back(size_t(line.data() - text.data()), parsed);
        counters.add(parsed.type, parsed.protocol);
    }

    // Two rounds for each input: the block size and threads it chose, then blocks of one byte with
    // two threads, which puts block borders as close together as they can be asked for.
    for (const auto &[blockBytes, threads] : {std::pair{chosenBlock, chosenThreads}, std::pair{size_t(1), 2}}) {
        ParallelParseOptions options;
        options.threads = threads;
        options.blockBytes = blockBytes;
        options.collectRows = true;
        // Each block's tally sees the block's lines as parsing them one by one does.
        bool finishedTwice = false;
        options.tally = [&] { return std::make_unique<RecordingTally>(text, finishedTwice); };
        RowBlock got;
        std::vector<TalliedLine> gotTallied;
        bool unfinished = false;
        // Blocks are appended as they are handed over, so blocks out of text order would fail the
        // comparisons below. Returning true lets the parse run on to its own end.
        const ParallelParseResult result = ParseLinesInParallel(text, 7, {}, options, [&](ParsedBlock &&block) {
            got.insert(got.end(), block.rows.begin(), block.rows.end());
            // The cast holds because options.tally makes nothing but RecordingTally objects.
            const auto &tally = static_cast<const RecordingTally &>(*block.tally);
            gotTallied.insert(gotTallied.end(), tally.lines.begin(), tally.lines.end());
            unfinished = unfinished || !tally.finished;
            return true;
        });
        EXPECT(gotTallied == tallied, "the blocks' tallies see other lines, colours or cells");
        EXPECT(!unfinished && !finishedTwice, "a tally is not finished exactly once");
        EXPECT(result.lineCount == qint64(rows.size()), "the parallel parse counts other lines");
        // The sizes must agree before the loop, which indexes both lists by the serial rows.
        EXPECT(got.size() == rows.size(), "the parallel parse hands over other rows");
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT(got[i].offset() == rows[i].offset() && got[i].length == rows[i].length,
                   "row " + std::to_string(i) + " lies elsewhere in the parallel parse");
            // The flags hold the encoding, the width carried in and the colour.
            EXPECT(got[i].flags == rows[i].flags,
                   "row " + std::to_string(i) + " decodes otherwise, starts with another width or has another colour");
        }
        EXPECT(result.counters == counters, "the parallel parse counts otherwise");
        EXPECT(result.failure == failure, "the parallel parse fails otherwise");
        // The end state counts only when every line parsed, since a line that fails part way may
        // already have changed the serial state.
        EXPECT(failure != ParseFailure::None
                   || (result.endState.IsDeny == state.IsDeny && result.endState.ProtocolWidth == state.ProtocolWidth),
               "the parallel parse ends in another state");
    }
    return {};
}

std::string CheckLoadOtherFormats(const uint8_t *data, size_t size)
{
    std::string_view text = AsView(data, size);
    const std::string path = ScratchFile("kern.log", text);
    const QString name = QString::fromStdString(path);
    // The modification time must be read while the file exists. The reader below gets this clock,
    // and its cells must equal those of the loaded tables.
    const NetfilterClock clock = ClockOfModification(QFileInfo(name).lastModified());
    LogTable autoTable;
    // Loaded without naming a format; of this load only the format found is checked.
    const LoadResult detected = LoadLogInto(autoTable, name);
    std::array<LogTable, 2> tables;
    const std::array<LogFormat, 2> formats = {LogFormat::Netfilter, LogFormat::WindowsFirewall};
    std::array<LoadResult, 2> results;
    // The format asked for must match formats[f], which the reader below uses: 0 is Netfilter, 1
    // is WindowsFirewall.
    for (size_t f = 0; f < formats.size(); ++f)
        results[f] = LoadLogInto(tables[f], name, {},
                                 f == 0 ? InputFormat::Netfilter : InputFormat::WindowsFirewall);
    unlink(path.c_str());

    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    EXPECT(detected.format == DetectLogFormat(text, true), "the loader's format differs from detection");
    for (size_t f = 0; f < formats.size(); ++f) {
        const LogTable &table = tables[f];
        const LoadResult &result = results[f];
        // Unlike a native log, these must load whatever the bytes are: a line that gives no entry
        // does not end the load.
        EXPECT(result.ok(), "a log of another format fails to load");
        EntryReader reader(formats[f], clock);
        MappedLine entry;
        RequestCounters counters;
        qint64 entries = 0, skipped = 0;
        for (std::string_view line : SplitLines(text)) {
            const LineOutcome outcome = reader.read(line, entry);
            // Skipped lines are counted, entries are compared, and a line with another outcome
            // goes into neither count.
            if (outcome == LineOutcome::Skipped)
                ++skipped;
            if (outcome != LineOutcome::Entry)
                continue;
            EXPECT(entries < table.rowCount(), "an entry has no row");
            const RowId id = table.idAt(entries++);
            EXPECT(table.lineBytes(id) == line, "a row's line differs from the file's line");
            EXPECT(table.isDeny(id) == entry.isDeny(), "a row's colour differs from its entry");
            EXPECT(table.isLogOnly(id) == (entry.type == LineType::Other), "a logged-only row is not marked");
            const LogRecord record = table.record(id);
            const LineEncoding encoding = DetectEncoding(line);
            // Starts at column 0, unlike the native check, because an entry carries bytes for its
            // type cell too.
            for (int column = 0; column < ColumnCount; ++column) {
                const std::string_view cell = entry.cells[size_t(column)];
                EXPECT(table.cellBytes(id, column) == cell, "a row's cell bytes differ from its entry");
                EXPECT(record.cell(column) == DecodeText(cell, encoding), "a row's cell differs from its entry");
            }
            counters.add(entry.type, entry.protocol);
        }
        // The loop has found a row for each entry, so this catches rows that no entry accounts
        // for.
        EXPECT(table.rowCount() == entries, "the table holds more rows than entries");
        EXPECT(result.lineCount == entries, "the entry count differs");
        EXPECT(result.skippedCount == skipped, "the skipped count differs");
        EXPECT(result.counters == counters, "the counts differ from the entries read");
    }
    return {};
}
