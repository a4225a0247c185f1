// Times the facts of every From and To address of a big log (country,
// network, scope; each distinct address looked up once, on all processors),
// after the load, with wall and processor time.
//
// Usage: bench_addresses LOGFILE [DATABASE...]
// Without DATABASE, the databases installed in the standard folders answer.

#include "addressfacts.h"
#include "logloader.h"
#include "logtable.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <ctime>

namespace {

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

template <class Step> void Time(const char *name, Step step)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuSeconds();
    step();
    std::printf("%-28s %7.3f s wall %7.3f s cpu\n", name, double(timer.nsecsElapsed()) / 1e9, CpuSeconds() - cpu);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_addresses LOGFILE [DATABASE...]\n");
        return 2;
    }
    QStringList files;
    for (int i = 2; i < argc; ++i)
        files << QFile::decodeName(argv[i]);
    const auto databases = AddressDatabases::Open(files);
    for (const auto &database : databases->inUse())
        std::printf("database %s (%s, built %s)\n", qPrintable(database->path()), qPrintable(database->typeName()),
                    qPrintable(database->builtOn().toString(Qt::ISODate)));
    for (const auto &problem : databases->problems())
        std::printf("problem: %s\n", qPrintable(problem.message));

    LogTable table;
    Time("load", [&] {
        if (!LoadLogInto(table, QFile::decodeName(argv[1])).ok())
            std::fprintf(stderr, "bench_addresses: the log did not load\n");
    });
    std::printf("%lld rows\n", qlonglong(table.totalRowCount()));
    std::shared_ptr<const TableAddressFacts> facts;
    Time("address facts (From and To)", [&] { facts = TableAddressFacts::Build(table, databases); });
    // A check that the work was done: the rows with a known source country.
    qint64 located = 0;
    for (RowId id = 0; id < RowId(table.totalRowCount()); ++id)
        located += !facts->factsOf(id, ColFrom).countryCode().empty();
    std::printf("%lld rows with a source country\n", qlonglong(located));
    return 0;
}
