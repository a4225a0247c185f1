// The whole-log parse behind `fwlogtool stats`, one thread reading against the
// mapped parallel parse, on the log named by FWLOG_BENCH_LOG (default
// /tmp/big.log, made by bench/core/run.sh). Process CPU time and wall time.

#include "logloader.h"
#include "parallelload.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

QString BenchLog()
{
    const char *path = std::getenv("FWLOG_BENCH_LOG");
    return QString::fromLocal8Bit(path ? path : "/tmp/big.log");
}

void BM_ReadLogOneThread(benchmark::State &state)
{
    if (!QFile::exists(BenchLog()))
        return state.SkipWithError("no log: set FWLOG_BENCH_LOG");
    QByteArray scratch;
    ParallelLoadSink sink; // keeps no rows: the read parses, the result counts
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadLog(BenchLog(), scratch, false, sink).lineCount);
}
BENCHMARK(BM_ReadLogOneThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LoadLogParallel(benchmark::State &state)
{
    if (!QFile::exists(BenchLog()))
        return state.SkipWithError("no log: set FWLOG_BENCH_LOG");
    QByteArray scratch;
    ParallelLoadSink sink;
    ParallelLoadOptions options;
    options.threads = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadLogParallel(BenchLog(), sink, scratch, options).lineCount);
}
BENCHMARK(BM_LoadLogParallel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

BENCHMARK_MAIN();
