// fwlogtool top, histogram and scans: the summary's numbers on the command
// line, counted while the log streams through, one line at a time.
#include "insightcommands.h"

#include "commands.h"
#include "insightcells.h"
#include "logloader.h"
#include "topcounter.h"

#include <QByteArray>
#include <charconv>
#include <optional>

namespace {

// The names of --by: the keys of `export --format json`, in column order.
constexpr std::array<std::string_view, ColumnCount> ColumnKeys = {
    "Type", "Date", "Rule", "Action", "Direction", "Protocol", "From", "PortFrom", "To", "PortTo", "Owner",
};

std::optional<int> ColumnNamed(std::string_view name)
{
    for (size_t column = 0; column < ColumnKeys.size(); ++column) {
        const std::string_view key = ColumnKeys[column];
        bool same = key.size() == name.size();
        for (size_t i = 0; same && i < key.size(); ++i)
            same = (key[i] | 0x20) == (name[i] | 0x20);
        if (same)
            return int(column);
    }
    return std::nullopt;
}

std::optional<qint64> WholeNumber(std::string_view text, qint64 least)
{
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least)
        return std::nullopt;
    return value;
}

// Feeds every line that parsed to `count` as an InsightLine.
template <class Count> class InsightSink : public LogLineSink {
public:
    InsightSink(bool needsDate, Count count) : needsDate_(needsDate), count_(std::move(count)) {}

    void addLine(std::string_view line, qint64, LineEncoding encoding, int, const ParsedLine &parsed) override
    {
        const RowCells &cells = reader_.read(line, encoding, parsed);
        count_(InsightLine{cells, parsed.isDeny, needsDate_ ? dates_.read(cells[ColDate]) : std::nullopt});
    }

    void addEntry(std::string_view, qint64, LineEncoding encoding, const MappedLine &entry,
                  const EntryContext &) override
    {
        const RowCells &cells = reader_.read(entry.cells, encoding);
        count_(InsightLine{cells, entry.isDeny(), needsDate_ ? dates_.read(cells[ColDate]) : std::nullopt});
    }

private:
    Utf8CellReader reader_;
    LogDateReader dates_;
    bool needsDate_;
    Count count_;
};

// Reads the whole log through `count`; true when there is something to write
// (the log loaded, or failed only on a line after those counted).
template <class Count> LoadResult ReadInsights(const QString &path, InputFormat input, bool needsDate, Count count)
{
    InsightSink<Count> sink(needsDate, std::move(count));
    QByteArray scratch;
    return ReadLog(path, scratch, false, sink, {}, MaxLineLength, input);
}

bool HasCounts(const LoadResult &result)
{
    return result.ok() || result.error.kind == LoadError::Kind::BadLine;
}

// "YYYY-MM-DDTHH:MM", the start of a bucket.
std::string BucketText(LogSeconds start)
{
    return FormatLogSecondsIso(start).substr(0, 16);
}

} // namespace

std::string ReadInsightOption(InsightCommand command, const std::vector<std::string_view> &args, size_t &i,
                              InsightOptions &options)
{
    std::string_view arg = args[i];
    std::string_view value;
    bool hasValue = false;
    if (const size_t equals = arg.find('='); equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
        hasValue = true;
    }
    const auto takeValue = [&]() -> bool {
        if (!hasValue && i + 1 < args.size()) {
            value = args[++i];
            hasValue = true;
        }
        return hasValue;
    };
    const std::string name(arg);
    const auto bad = [&](const char *what) { return name + " needs " + what + ", not '" + std::string(value) + "'"; };

    if (command == InsightCommand::Top && (arg == "--deny" || arg == "--permit") && !hasValue) {
        options.lines = arg == "--deny" ? InsightOptions::Lines::Denied : InsightOptions::Lines::Permitted;
        return {};
    }
    const bool known = (command == InsightCommand::Top && (arg == "--by" || arg == "--limit"))
                       || (command == InsightCommand::Histogram && arg == "--bucket")
                       || (command == InsightCommand::Scans && (arg == "--min-ports" || arg == "--window"));
    if (!known)
        return "unknown option '" + std::string(args[i]) + "'";
    if (!takeValue())
        return name + " needs a value";
    if (arg == "--by") {
        const std::optional<int> column = ColumnNamed(value);
        if (!column)
            return bad("a column (Type, Date, Rule, Action, Direction, Protocol, From, PortFrom, To, PortTo, Owner)");
        options.column = *column;
    } else if (arg == "--limit") {
        const std::optional<qint64> limit = WholeNumber(value, 0);
        if (!limit)
            return bad("a whole number, 0 or more");
        options.limit = size_t(*limit);
    } else if (arg == "--bucket") {
        if (value == "minute")
            options.bucket = BucketSize::Minute;
        else if (value == "hour")
            options.bucket = BucketSize::Hour;
        else if (value == "day")
            options.bucket = BucketSize::Day;
        else
            return bad("minute, hour or day");
    } else {
        const bool ports = arg == "--min-ports";
        const std::optional<qint64> number = WholeNumber(value, ports ? 1 : 0);
        if (!number || *number > 1'000'000'000)
            return bad(ports ? "a whole number, 1 or more" : "a whole number of minutes, 0 or more");
        (ports ? options.rule.minPorts : options.rule.windowMinutes) = int(*number);
    }
    return {};
}

int RunTop(const QString &path, const InsightOptions &options, std::FILE *out, std::FILE *err)
{
    TopCounter counter;
    const LoadResult result = ReadInsights(path, options.input, false, [&](const InsightLine &line) {
        if (options.lines == InsightOptions::Lines::All || line.isDeny == (options.lines == InsightOptions::Lines::Denied))
            counter.add(line.value(options.column), line.isDeny);
    });
    OutputBuffer buffer(out);
    if (HasCounts(result)) {
        for (const TopEntry &entry : counter.top(options.limit)) {
            buffer.append(std::to_string(entry.count));
            buffer.append('\t');
            buffer.append(entry.value);
            buffer.append('\n');
        }
    }
    return FinishCommand(buffer, result, err);
}

int RunHistogram(const QString &path, const InsightOptions &options, std::FILE *out, std::FILE *err)
{
    TimeHistogram histogram;
    const LoadResult result =
        ReadInsights(path, options.input, true, [&](const InsightLine &line) { histogram.add(line.when, line.isDeny); });
    OutputBuffer buffer(out);
    if (HasCounts(result)) {
        histogram.forEachBar(options.bucket, [&](const HistogramBar &bar) {
            buffer.append(BucketText(bar.start) + '\t' + std::to_string(bar.permitted) + '\t'
                          + std::to_string(bar.denied) + '\n');
        });
        if (histogram.unparsedPermitted() + histogram.unparsedDenied() > 0) {
            buffer.append("unparsed\t" + std::to_string(histogram.unparsedPermitted()) + '\t'
                          + std::to_string(histogram.unparsedDenied()) + '\n');
        }
    }
    return FinishCommand(buffer, result, err);
}

int RunScans(const QString &path, const InsightOptions &options, std::FILE *out, std::FILE *err)
{
    ScanDetector detector;
    LogDateReader dates;
    const LoadResult result = ReadInsights(path, options.input, false, [&](const InsightLine &line) {
        if (line.isDeny) // only denied lines need their date read
            detector.add(line.value(ColFrom), line.value(ColProtocol), line.value(ColPortTo), true,
                         dates.read(line.cells[ColDate]));
    });
    OutputBuffer buffer(out);
    if (HasCounts(result)) {
        for (const ScanFinding &finding : detector.findings(options.rule)) {
            buffer.append(finding.source + '\t' + std::to_string(finding.distinctPorts) + '\t'
                          + std::to_string(finding.deniedLines) + '\t' + FormatLogSecondsIso(finding.first) + '\t'
                          + FormatLogSecondsIso(finding.last) + '\n');
        }
    }
    return FinishCommand(buffer, result, err);
}
