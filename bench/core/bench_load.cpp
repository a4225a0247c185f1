// Loads a log into a LogTable once and prints rows, time and peak memory, for
// the benchmark figures of big logs.

#include "logloader.h"
#include "logtable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Processor time of the process so far (user and system), in seconds: on a
// machine shared with other work it varies far less than the wall time.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double PeakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_load LOGFILE\n");
        return 2;
    }
    const QString path = QFile::decodeName(argv[1]);
    const double fileMiB = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    const double rssBefore = PeakRssMiB();

    LogTable table;
    QElapsedTimer timer;
    const double cpuBefore = CpuSeconds();
    timer.start();
    const LoadResult result = LoadLogInto(table, path);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpuSeconds = CpuSeconds() - cpuBefore;
    const double peak = PeakRssMiB();

    std::printf("file        %.1f MiB\n", fileMiB);
    std::printf("format      %s\n", LogFormatDisplayName(result.format).toUtf8().constData());
    std::printf("rows        %lld\n", static_cast<long long>(table.rowCount()));
    std::printf("skipped     %lld\n", static_cast<long long>(result.skippedCount));
    std::printf("load time   %.3f s\n", seconds);
    std::printf("cpu time    %.3f s\n", cpuSeconds);
    std::printf("peak RSS    %.1f MiB (%.2f x file size; %.1f MiB before loading)\n", peak,
                fileMiB > 0 ? peak / fileMiB : 0.0, rssBefore);
    if (!result.ok()) {
        std::fprintf(stderr, "bench_load: %s\n", result.error.describe().toUtf8().constData());
        return 1;
    }
    return 0;
}
