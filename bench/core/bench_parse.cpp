// Per-line cost of the parser's steps on the lines of the example logs.

#include "formats/entryreader.h"
#include "logline.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// Splits at LF and drops one trailing CR per line, so "a\r\nb\n" gives "a" and "b". A file that
// cannot be opened gives an empty list, and a benchmark over it then reports zero items instead of
// failing.
std::vector<std::string> ReadLines(const QString &path)
{
    std::vector<std::string> result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (QByteArray line : file.readAll().split('\n'))
        result.emplace_back(line.chopped(line.endsWith('\r') ? 1 : 0).toStdString());
    // Text ending in a newline splits into one extra empty piece. Only that one goes: "a\n\n"
    // still keeps its blank second line.
    if (!result.empty() && result.back().empty())
        result.pop_back();
    return result;
}

const std::vector<std::string> &ExampleLines()
{
    // Read on the first call and kept, so the benchmarks share one copy and fetch it before their
    // timed loops.
    static const std::vector<std::string> lines = ReadLines(QStringLiteral(EXAMPLE_LOG));
    return lines;
}

void BM_DetectEncoding(benchmark::State &state)
{
    const auto &lines = ExampleLines();
    for (auto _ : state) {
        for (const std::string &line : lines)
            benchmark::DoNotOptimize(DetectEncoding(line));
    }
    // Counting lines as items makes the reported rate lines per second, comparable between logs of
    // different length.
    state.SetItemsProcessed(state.iterations() * qint64(lines.size()));
}
BENCHMARK(BM_DetectEncoding);

void BM_ParseLogLine(benchmark::State &state)
{
    const auto &lines = ExampleLines();
    for (auto _ : state) {
        // A fresh state for each pass keeps the last line of one pass from influencing the first
        // line of the next. Its construction is timed, but spread over all lines.
        LineParseState parseState;
        ParsedLine parsed;
        for (const std::string &line : lines)
            benchmark::DoNotOptimize(ParseLogLine(line, LineEncoding::Ascii, parseState, parsed));
    }
    state.SetItemsProcessed(state.iterations() * qint64(lines.size()));
}
BENCHMARK(BM_ParseLogLine);

// The record overload decodes all eleven cells: the cost of showing a row.
void BM_ParseLogLineToRecord(benchmark::State &state)
{
    const auto &lines = ExampleLines();
    for (auto _ : state) {
        LineParseState parseState;
        LogRecord record;
        for (const std::string &line : lines)
            benchmark::DoNotOptimize(ParseLogLine(line, parseState, record));
    }
    state.SetItemsProcessed(state.iterations() * qint64(lines.size()));
}
BENCHMARK(BM_ParseLogLineToRecord);

// A reader of another format on every line of an example log (other
// messages and headers included): the cost of loading, per line.
void ReadAll(benchmark::State &state, LogFormat format, const char *name)
{
    const std::vector<std::string> lines = ReadLines(QStringLiteral(EXAMPLES_DIR "/") + QLatin1String(name));
    MappedLine entry;
    for (auto _ : state) {
        // The reader is new for each pass, so every pass starts from the same state. The fixed
        // clock keeps the work independent of the day it runs.
        EntryReader reader(format, NetfilterClock{2026, 12});
        for (const std::string &line : lines)
            benchmark::DoNotOptimize(reader.read(line, entry));
    }
    state.SetItemsProcessed(state.iterations() * qint64(lines.size()));
}
BENCHMARK_CAPTURE(ReadAll, Netfilter, LogFormat::Netfilter, "ufw.log");
BENCHMARK_CAPTURE(ReadAll, WindowsFirewall, LogFormat::WindowsFirewall, "pfirewall.log");

} // namespace

BENCHMARK_MAIN();
