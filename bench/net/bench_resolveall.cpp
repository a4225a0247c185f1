// Resolve all host address on a log of 10,000 distinct addresses, each with a name in the
// network lab's DNS server. Times the run from the menu entry to the last answer and
// measures how long the window's event loop was ever kept from a 10 ms timer meanwhile.
// Runs inside the lab only (bench/net/run.sh): every address it looks up is a lab address.
#include "form1.h"
#include "hostnames.h"
#include "messages.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

struct BulkHost {
    QString address;
    QString name;
};

// The lab's list of bulk names: "address name" per line.
QList<BulkHost> ReadBulkHosts(const QString &path)
{
    QList<BulkHost> hosts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return hosts;
    while (!file.atEnd()) {
        const QStringList parts = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
        if (parts.size() == 2)
            hosts.append({parts[0], parts[1]});
    }
    return hosts;
}

// One log line per address, the address as From; To is the first one for every line.
QByteArray LogOf(const QList<BulkHost> &hosts)
{
    QByteArray log;
    for (const BulkHost &host : hosts) {
        log += "1,[01/Dec/2026 00:00:00] Rule 'Block all' Blocked:In TCP " + host.address.toLatin1() +
               ":1025->" + hosts.first().address.toLatin1() + ":80, Owner: C:\\app.exe\r\n";
    }
    return log;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SetMessageHandler([](const Message &message) { std::fprintf(stderr, "message: %s\n", qPrintable(message.text)); });
    const QString bulkHosts = qEnvironmentVariable("NETLAB_BULK_HOSTS");
    const QList<BulkHost> hosts = ReadBulkHosts(bulkHosts);
    if (hosts.isEmpty()) {
        std::fprintf(stderr, "no lab names (NETLAB_BULK_HOSTS=%s): run bench/net/run.sh as root\n",
                     qPrintable(bulkHosts));
        return 2;
    }
    QTemporaryDir dir;
    QFile log(dir.filePath(QStringLiteral("fw.log")));
    QFile config(dir.filePath(QStringLiteral("config.ini")));
    if (!log.open(QIODevice::WriteOnly) || !config.open(QIODevice::WriteOnly))
        return 2;
    log.write(LogOf(hosts));
    log.close();
    config.write("bench\r\nfw.log\r\n#\r\n\r\n");
    config.close();
    QDir::setCurrent(dir.path());

    Form1 form;
    if (!form.Form_Load())
        return 2;

    QElapsedTimer clock;
    qint64 lastTick = 0, longestGap = 0, longestLaterGap = 0, ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = clock.elapsed() - lastTick;
        longestGap = std::max(longestGap, gap);
        if (++ticks > 1) // after the first tick: once the run has been started
            longestLaterGap = std::max(longestLaterGap, gap);
        lastTick = clock.elapsed();
    });
    ticker.start(10);
    clock.start();
    form.findChild<QAction *>(QStringLiteral("ResAddressSubMenu"))->trigger();
    const qint64 startTook = clock.elapsed(); // collecting the addresses and queueing their lookups
    const auto running = [&] { return form.findChild<QProgressDialog *>(QStringLiteral("ResolveAllProgress")); };
    while (running() && clock.elapsed() < 120000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 took = clock.elapsed();
    ticker.stop();

    // Every name must have arrived, in the right row.
    const QAbstractItemModel *model = nullptr;
    for (auto *candidate : form.findChildren<QAbstractItemModel *>()) {
        if (candidate->columnCount() == ListColumnCount)
            model = candidate;
    }
    int named = 0;
    for (int row = 0; model && row < model->rowCount(); ++row) {
        if (model->index(row, ColFromName).data().toString() == hosts[row].name)
            ++named;
    }
    std::printf("addresses %lld, named %d, resolve all %.2f s, start %lld ms, longest event-loop gap %lld ms "
                "(%lld ms after the start)\n",
                static_cast<long long>(hosts.size()), named, double(took) / 1000.0, static_cast<long long>(startTook),
                static_cast<long long>(longestGap), static_cast<long long>(longestLaterGap));
    return named == hosts.size() ? 0 : 1;
}
