// Follow mode under load, offscreen: the main window follows a log that
// another thread appends to.
//
// 1. Latency: one line appended at a time (the list otherwise idle), timed
//    from the write to the row in the list (rowsInserted) and to the next
//    paint of the list.
// 2. Sustained input: RATE lines a second (default 10,000) for SECONDS
//    (default 10), written in a batch every 10 ms, while a 1 ms timer on the
//    window's thread measures the longest gap of its event loop (the stall).
//
// Usage: fwlog_follow_bench [START_LINES] [RATE] [SECONDS]
// The log starts with START_LINES lines (default 100,000).

#include "form1.h"
#include "logtablemodel.h"
#include "messages.h"
#include "processmemory.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QByteArray MakeLine(qint64 n)
{
    static const char *const owners[] = {"C:\\Program Files\\Browser\\browser.exe", "C:\\Windows\\svchost.exe",
                                         "C:\\Apps\\mail.exe"};
    return QByteArray(1, n % 3 ? '1' : '2') + ",[01/Dec/2026 10:00:00] Rule 'Rule " + QByteArray::number(n % 97)
           + "' Blocked:In TCP 192.0.2." + QByteArray::number(n % 250 + 1) + ":" + QByteArray::number(1024 + n % 60000)
           + "->198.51.100." + QByteArray::number(n % 200 + 1) + ":443, Owner: " + owners[n % 3] + "\r\n";
}

void AppendBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fwlog_follow_bench: cannot append to the log\n");
        std::exit(1);
    }
}

// The longest time between two turns of a 1 ms timer, minus its interval.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ > 0)
                longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        longest_ = 0;
        last_ = 0;
        clock_.start();
        timer_.start();
    }
    double longestMs() const { return std::max<qint64>(longest_ - 1'000'000, 0) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

void RunEventsFor(int milliseconds)
{
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    ReturnLargeBlocksWhenFreed(); // as the viewer's main() does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 startLines = argc > 1 ? std::atoll(argv[1]) : 100000;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;

    QTemporaryDir workDir;
    const QString logPath = workDir.filePath(QStringLiteral("fw.log"));
    {
        QByteArray start;
        for (qint64 n = 0; n < startLines; ++n)
            start += MakeLine(n);
        AppendBytes(logPath, start);
        QFile config(workDir.filePath(QStringLiteral("config.ini")));
        if (!config.open(QIODevice::WriteOnly))
            return 1;
        config.write("benchmark\nfw.log\n#none\n\n");
    }
    QDir::setCurrent(workDir.path());
    SetMessageHandler([](const Message &message) {
        std::fprintf(stderr, "message: %s\n", qPrintable(message.text));
    });

    Form1 form;
    form.setFollow(true);
    if (!form.Form_Load())
        return 1;
    auto *list = form.findChild<QTableView *>(QStringLiteral("ListView1"));
    QAbstractItemModel *model = list->model();
    RunEventsFor(500);

    // 1. Latency of single lines.
    qint64 written = startLines;
    std::vector<double> toRow, toPaint;
    QElapsedTimer clock;
    qint64 rowNs = 0, paintNs = 0;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] {
        if (rowNs == 0)
            rowNs = clock.nsecsElapsed();
    });
    struct PaintWatch : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                onPaint();
            return false;
        }
    } paintWatch;
    paintWatch.onPaint = [&] {
        if (rowNs != 0 && paintNs == 0)
            paintNs = clock.nsecsElapsed();
    };
    list->viewport()->installEventFilter(&paintWatch);
    for (int sample = 0; sample < 20; ++sample) {
        rowNs = paintNs = 0;
        clock.start();
        AppendBytes(logPath, MakeLine(written++));
        QElapsedTimer limit;
        limit.start();
        while (paintNs == 0 && limit.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (paintNs == 0) {
            std::fprintf(stderr, "fwlog_follow_bench: an appended line did not show within 5 s\n");
            return 1;
        }
        toRow.push_back(rowNs / 1e6);
        toPaint.push_back(paintNs / 1e6);
        RunEventsFor(100);
    }
    std::printf("latency append -> row in list    median %7.1f ms  max %7.1f ms (20 lines)\n", Median(toRow),
                *std::max_element(toRow.begin(), toRow.end()));
    std::printf("latency append -> list painted   median %7.1f ms  max %7.1f ms\n", Median(toPaint),
                *std::max_element(toPaint.begin(), toPaint.end()));

    // The same meter with nothing to follow: what the machine itself costs.
    {
        StallMeter idle;
        idle.start();
        RunEventsFor(3000);
        std::printf("idle 3 s, nothing appended     longest event-loop stall %.1f ms\n", idle.longestMs());
    }

    // 2. Sustained input from another thread, paced by the clock.
    const qint64 rowsBefore = form.table().rowCount();
    const qint64 total = qint64(rate) * seconds;
    std::atomic<bool> writerDone{false};
    QThread *writer = QThread::create([&, firstLine = written] {
        QElapsedTimer pace;
        pace.start();
        qint64 sent = 0;
        while (sent < total) {
            const qint64 due = std::min<qint64>(total, pace.elapsed() * rate / 1000);
            QByteArray batch;
            for (; sent < due; ++sent)
                batch += MakeLine(firstLine + sent);
            if (!batch.isEmpty())
                AppendBytes(logPath, batch);
            QThread::msleep(10);
        }
        writerDone = true;
    });
    StallMeter stalls;
    QElapsedTimer run;
    run.start();
    stalls.start();
    writer->start();
    while (!writerDone || form.table().rowCount() < rowsBefore + total) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (run.elapsed() > (seconds + 30) * 1000) {
            std::fprintf(stderr, "fwlog_follow_bench: the list fell behind the writer\n");
            return 1;
        }
    }
    const double elapsed = run.nsecsElapsed() / 1e9;
    writer->wait();
    delete writer;
    std::printf("sustained %d lines/s for %d s    %lld rows added in %.2f s; longest event-loop stall %.1f ms\n",
                rate, seconds, static_cast<long long>(form.table().rowCount() - rowsBefore), elapsed,
                stalls.longestMs());
    return 0;
}
