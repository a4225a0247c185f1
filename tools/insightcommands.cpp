// fwlogtool top, histogram and scans: the summary's numbers on the command
// line, counted while the log streams through.
#include "insightcommands.h"

#include "commands.h"
#include "insightload.h"

#include <QByteArray>
#include <charconv>
#include <optional>

namespace {

// The names of --by: the keys of `export --format json`.
std::optional<int> ColumnNamed(std::string_view name)
{
    // ExportFieldsNamed reads a list, so `From,To` gives two fields and fails the size check.
    // IsDeny is an export field but not a column, hence its own test. The name left in `bad` is
    // dropped: ReadInsightOption words its own message.
    std::string bad;
    const std::optional<ExportFields> fields = ExportFieldsNamed(name, bad);
    if (!fields || fields->size() != 1 || fields->front() == IsDenyField)
        return std::nullopt;
    return fields->front();
}

// The number must fill the whole text: for "10x" from_chars stops at the x, short of the end, and
// nothing is returned. Empty text, a leading space or plus sign and a value too big for qint64
// give nothing as well; "-5" parses and is refused by `least`.
std::optional<qint64> WholeNumber(std::string_view text, qint64 least)
{
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least)
        return std::nullopt;
    return value;
}

// Counts the whole log, on every processor when it is a native log.
LoadResult CountLog(const QStringList &paths, InputFormat input, InsightCount &count)
{
    ParallelLoadOptions options;
    options.read = ReadOptionsFor(paths, input);
    return CountLogLines(paths.last(), count, options);
}

// After a bad line the counts of the lines before it stand and are written; after any other
// failure the commands write no rows and only report the error.
bool HasCounts(const LoadResult &result)
{
    return result.ok() || result.error.kind == LoadError::Kind::BadLine;
}

// "YYYY-MM-DDTHH:MM", the start of a bucket.
std::string BucketText(LogSeconds start)
{
    return FormatLogSecondsIso(start).substr(0, 16);
}

std::string BucketName(qint64 size)
{
    return size == BucketSize::Minute ? "minute" : size == BucketSize::Hour ? "hour" : "day";
}

// A span of more buckets than anyone reads (one corrupt date in year 0000
// gives millions of empty hours) is refused: the sentence that says so and
// names a --bucket that fits, or nothing when the span fits.
std::string TooManyBuckets(const TimeHistogram &histogram, qint64 size)
{
    // Exactly 100,000 buckets still pass. The return also guards first() and last() below: they
    // are dereferenced only when there are more buckets than that, so when the histogram has
    // dates.
    const qint64 count = histogram.barCount(size);
    if (count <= MaxHistogramBuckets)
        return {};
    std::string text = "the dates from " + BucketText(*histogram.first()) + " to " + BucketText(*histogram.last())
                       + " make " + std::to_string(count) + " " + BucketName(size) + " buckets, more than "
                       + std::to_string(MaxHistogramBuckets) + ": ";
    // Tried from fine to coarse, so the advice is the finest size that fits. For 100 days by
    // minute, about 144,000 buckets, hours give about 2,400 and `--bucket hour` is named.
    for (qint64 coarser : {BucketSize::Hour, BucketSize::Day}) {
        if (coarser > size && histogram.barCount(coarser) <= MaxHistogramBuckets)
            return text + "use --bucket " + BucketName(coarser);
    }
    // Reached when days are too many as well, or were what was asked for. That takes a span of
    // more than 270 years, hence the hint at a corrupt date.
    return text + "even --bucket day gives " + std::to_string(histogram.barCount(BucketSize::Day))
           + "; a date may be corrupt";
}

} // namespace

std::string ReadInsightOption(InsightCommand command, const std::vector<std::string_view> &args, size_t &i,
                              InsightOptions &options)
{
    std::string_view arg = args[i];
    std::string_view value;
    bool hasValue = false;
    // The first equals sign splits the option, so a value may hold more of them. `--limit=` counts
    // as having a value, an empty one, which WholeNumber then refuses.
    if (const size_t equals = arg.find('='); equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
        hasValue = true;
    }
    // Takes the next argument only when no value came after an equals sign. Moving `i` keeps the
    // caller's loop from reading the value as an argument of its own.
    const auto takeValue = [&]() -> bool {
        if (!hasValue && i + 1 < args.size()) {
            value = args[++i];
            hasValue = true;
        }
        return hasValue;
    };
    const std::string name(arg);
    const auto bad = [&](const char *what) { return name + " needs " + what + ", not '" + std::string(value) + "'"; };

    // `--deny=x` does not match here and ends as an unknown option. Repeating the same flag is
    // accepted.
    if (command == InsightCommand::Top && (arg == "--deny" || arg == "--permit") && !hasValue) {
        const auto lines = arg == "--deny" ? InsightOptions::Lines::Denied : InsightOptions::Lines::Permitted;
        if (options.lines != InsightOptions::Lines::All && options.lines != lines)
            return "--deny and --permit exclude each other";
        options.lines = lines;
        return {};
    }
    // Checked before a value is taken, so `i` is still on the option and the error can quote it as
    // typed, `=value` included.
    const bool known = (command == InsightCommand::Top && (arg == "--by" || arg == "--limit"))
                       || (command == InsightCommand::Histogram && arg == "--bucket")
                       || (command == InsightCommand::Scans && (arg == "--min-ports" || arg == "--window"));
    if (!known)
        return "unknown option '" + std::string(args[i]) + "'";
    if (!takeValue())
        return name + " needs a value";
    if (arg == "--by") {
        const std::optional<int> column = ColumnNamed(value);
        // A column name wins over an address fact. Assigning either way clears the fact of an
        // earlier `--by`, so the last one counts.
        options.addressField = column ? std::nullopt : AddressFieldNamed(value);
        if (!column && !options.addressField)
            return bad("a column (Type, Date, Rule, Action, Direction, Protocol, From, PortFrom, To, PortTo, Owner)"
                       " or an address fact (FromCountry, ToCountry, FromNetwork, ToNetwork, FromScope, ToScope)");
        // value_or evaluates its argument even when a column was named; FromCountry merely fills
        // that call.
        options.column = column.value_or(AddressColumnOf(options.addressField.value_or(AddressField::FromCountry)));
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
        // The upper limit keeps the cast to int in range.
        if (!number || *number > 1'000'000'000)
            return bad(ports ? "a whole number, 1 or more" : "a whole number of minutes, 0 or more");
        (ports ? options.rule.minPorts : options.rule.windowMinutes) = int(*number);
    }
    return {};
}

namespace {

TopCount::Lines CountedLines(InsightOptions::Lines lines)
{
    switch (lines) {
    case InsightOptions::Lines::Denied:
        return TopCount::Lines::Denied;
    case InsightOptions::Lines::Permitted:
        return TopCount::Lines::Permitted;
    case InsightOptions::Lines::All:
        break;
    }
    return TopCount::Lines::All;
}

} // namespace

int RunTop(const QStringList &paths, const InsightOptions &options, std::FILE *out, std::FILE *err)
{
    TopCount count = options.addressField
                         ? TopCount(*options.addressField, CountedLines(options.lines), options.databases)
                         : TopCount(options.column, CountedLines(options.lines));
    const LoadResult result = CountLog(paths, options.input, count);
    OutputBuffer buffer(out);
    if (HasCounts(result)) {
        for (const TopEntry &entry : count.counter().top(options.limit)) {
            buffer.append(std::to_string(entry.count));
            buffer.append('\t');
            buffer.append(entry.value);
            buffer.append('\n');
        }
    }
    return FinishCommand(buffer, result, err);
}

int RunHistogram(const QStringList &paths, const InsightOptions &options, std::FILE *out, std::FILE *err)
{
    HistogramCount count;
    const LoadResult result = CountLog(paths, options.input, count);
    const TimeHistogram &histogram = count.histogram();
    // Tested before the output buffer exists, so a refused histogram writes no row to `out`.
    // Without counts the test is skipped and FinishCommand reports the load error.
    if (const std::string refused = HasCounts(result) ? TooManyBuckets(histogram, options.bucket) : std::string();
        !refused.empty()) {
        std::fprintf(err, "fwlogtool: %s\n", refused.c_str());
        return ExitUsage;
    }
    OutputBuffer buffer(out);
    if (HasCounts(result)) {
        histogram.forEachBar(options.bucket, [&](const HistogramBar &bar) {
            buffer.append(BucketText(bar.start) + '\t' + std::to_string(bar.permitted) + '\t'
                          + std::to_string(bar.denied) + '\n');
        });
        // Lines whose date did not parse fall in no bucket; this row still accounts for them.
        if (histogram.unparsedPermitted() + histogram.unparsedDenied() > 0) {
            buffer.append("unparsed\t" + std::to_string(histogram.unparsedPermitted()) + '\t'
                          + std::to_string(histogram.unparsedDenied()) + '\n');
        }
    }
    return FinishCommand(buffer, result, err);
}

int RunScans(const QStringList &paths, const InsightOptions &options, std::FILE *out, std::FILE *err)
{
    ScanCount count;
    const LoadResult result = CountLog(paths, options.input, count);
    OutputBuffer buffer(out);
    if (HasCounts(result)) {
        // The rule is applied here, after the load: the detector was filled without knowing
        // --min-ports or --window.
        for (const ScanFinding &finding : count.detector().findings(options.rule)) {
            buffer.append(finding.source + '\t' + std::to_string(finding.distinctPorts) + '\t'
                          + std::to_string(finding.deniedLines) + '\t' + FormatLogSecondsIso(finding.first) + '\t'
                          + FormatLogSecondsIso(finding.last) + '\n');
        }
    }
    return FinishCommand(buffer, result, err);
}
