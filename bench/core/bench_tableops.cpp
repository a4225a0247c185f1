// Times the whole-table operations of the log list on a big log, without a
// window: each column's dictionary (its distinct cells), the sorts, a filter
// and a search, with wall and processor time, for finding where time goes.
//
// Usage: bench_tableops LOGFILE

#include "columndictionary.h"
#include "filters.h"
#include "logloader.h"
#include "logtable.h"
#include "rowops.h"
#include "sortorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <ctime>

namespace {

// Sums the time of all the process's threads, so a step that runs in parallel can show more
// processor than wall time.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The column is only a label for the output; the load passes -1 because it belongs to no single
// column.
template <class Step> void Time(const char *name, int column, Step step)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuSeconds();
    step();
    std::printf("%-22s column %2d  %7.3f s wall %7.3f s cpu\n", name, column, double(timer.nsecsElapsed()) / 1e9,
                CpuSeconds() - cpu);
    // Shows each figure as soon as its step ends, even when the output goes to a pipe or file.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_tableops LOGFILE\n");
        return 2;
    }
    LogTable table;
    Time("load", -1, [&] {
        // A failed load is only reported: the later steps still run, on whatever rows the table
        // holds.
        if (!LoadLogInto(table, QFile::decodeName(argv[1])).ok())
            std::fprintf(stderr, "bench_tableops: the log did not load\n");
    });
    for (int column : {int(ColType), int(ColFrom), int(ColOwner)}) {
        size_t bytes = 0;
        Time("cells only", column, [&] {
            // Reads each cell's bytes and does nothing else with them, a baseline for the steps
            // below. Printing the sum afterwards keeps the loop from being optimised away.
            for (RowId id = 0; id < RowId(table.totalRowCount()); ++id)
                bytes += table.cellBytes(id, column).size();
        });
        std::printf("(%zu bytes)\n", bytes);
    }
    for (int column : {int(ColOwner), int(ColPortFrom), int(ColFrom)}) {
        Time("dictionary", column, [&] {
            // Printed inside the timed step, so the count stands in front of the figure on the
            // same line.
            std::printf("%zu distinct; ", table.dictionary(column)->values().size());
        });
    }
    Time("text sort", ColOwner, [&] { SortRowsByText(table, ColOwner, false); });
    Time("port sort", ColPortFrom, [&] { SortRowsByNumber(table, ColPortFrom, true); });
    Time("address sort", ColFrom, [&] { SortRowsByAddress(table, ColFrom, true); });
    Time("date sort", ColDate, [&] { SortRowsByDate(table, ColDate, true); });
    // A text that no owner is expected to hold keeps the search from stopping early at a hit.
    Time("search (no match)", ColOwner, [&] { FindRow(table, ColOwner, QStringLiteral("no such owner"), 0); });
    // Made outside the timed step, so the figure covers only the narrowing. If Make returned
    // anything but a RowFilter, std::get would throw and end the run.
    const RowFilter filter = std::get<RowFilter>(RowFilter::Make({ColFrom, FilterOperation::Contains, "193"}));
    Time("filter", ColFrom, [&] { NarrowByFilter(table, filter); });
    return 0;
}
