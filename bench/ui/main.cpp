// Drives the main window on a large log, offscreen, as a user would: start,
// a text sort, a port sort and a date sort by header clicks, a filter through
// the filter dialog, a "Go" search that reads every row, more filters added,
// taken out and cleared, exports of the rows shown, a reload by the refresh
// button and a copy of 100,000 rows. Each figure runs from the user's action
// to the list painted again.
// The start gives two figures: the first screen of rows (the log still loading
// in the background) and the whole log loaded and shown.
//
// Every step also reports the window thread's longest stall: the worst
// lateness of a 10 ms timer on that thread while the step ran.
//
// Usage: fwlog_ui_bench [LOG]   (default /tmp/big.log)
// With FWLOG_BENCH_START_NS set to the wall-clock time (ns since the epoch) at
// which the caller started the process, the start figure counts from there;
// otherwise from main().

#include "form1.h"
#include "messages.h"
#include "processmemory.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <cstdio>
#include <cstdlib>

namespace {
double NowNs()
{
    using namespace std::chrono;
    return double(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

// Notes when the list is first painted with rows in it: the first screen of a
// log that is still loading.
class FirstRowsPaint : public QObject {
public:
    explicit FirstRowsPaint(const Form1 &form) : form_(form) {}
    double ns = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (ns == 0 && event->type() == QEvent::Paint && form_.table().rowCount() > 0)
            ns = NowNs();
        return false;
    }

private:
    const Form1 &form_;
};

// Counts the paints of the list's rows, so a figure can wait for the list to
// be on screen again.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Wall-clock and processor seconds of one step: on a busy machine the first
// grows with the other work, the second hardly.
struct Figure {
    double wall = 0;
    double cpu = 0;
    double stall = 0; // the window thread's longest stall
};

// A figure of /proc/self/status, e.g. "VmHWM:" (peak resident size since the
// last PeakRss::endStep) or "RssAnon:" (the own memory besides the page cache).
qint64 StatusBytes(const std::string &wanted)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long long kilobytes = 0;
    while (status >> key) {
        if (key == wanted && status >> kilobytes)
            return qint64(kilobytes) * 1024;
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

qint64 RssAnonBytes()
{
    return StatusBytes("RssAnon:");
}

// Each step's peak is its own: the kernel's high-water mark starts again from
// the present size after each step, and the run's peak is the largest of them.
class PeakRss {
public:
    qint64 endStep()
    {
        const qint64 step = StatusBytes("VmHWM:");
        run_ = std::max(run_, step);
        std::ofstream("/proc/self/clear_refs") << "5";
        return step;
    }
    qint64 run() const { return run_; }

private:
    qint64 run_ = 0;
};

PeakRss peakRss;

// The kernel keeps no peak of RssAnon: a thread samples it every 2 ms.
class RssAnonPeak {
public:
    RssAnonPeak()
        : sampler_([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  peak_ = std::max(peak_.load(), RssAnonBytes());
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    qint64 bytes() const { return std::max(peak_.load(), RssAnonBytes()); }

private:
    std::atomic<qint64> peak_{0};
    std::jthread sampler_;
};

// A 10 ms timer on the window's thread: how late it fired at worst since the
// last reset, that is the longest time the window could not answer.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(Interval);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worst_ = std::max(worst_, now - last_ - Interval * 1000000LL);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    void reset()
    {
        last_ = clock_.nsecsElapsed();
        worst_ = 0;
    }
    // The worst lateness so far, counting the time since the last tick too.
    double worstSeconds() const
    {
        const qint64 pending = clock_.nsecsElapsed() - last_ - Interval * 1000000LL;
        return double(std::max(worst_, pending)) / 1e9;
    }

private:
    static constexpr int Interval = 10;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fwlog_ui_bench: %s\n", what);
    std::exit(1);
}

template <class T> T *Control(QWidget *window, const char *name)
{
    T *control = window->findChild<T *>(QLatin1String(name));
    if (!control)
        Fail(name);
    return control;
}

class Bench {
public:
    explicit Bench(Form1 &form) : form_(form), list_(Control<QTableView>(&form, "ListView1"))
    {
        list_->viewport()->installEventFilter(&paints_);
    }

    // Runs `action`, lets events through until work it started in the
    // background has ended, then, when `repaints`, until the rows have been
    // painted again.
    template <class Action> Figure Time(Action action, bool repaints = true)
    {
        // The step's stall counts from a quiet window.
        QCoreApplication::processEvents();
        stalls_.reset();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = CpuSeconds();
        const int before = paints_.paints;
        action();
        WaitWhileBusy();
        if (repaints)
            WaitForPaint(before);
        return {timer.nsecsElapsed() / 1e9, CpuSeconds() - cpuStart, stalls_.worstSeconds()};
    }

    void WaitWhileBusy()
    {
        const QDeadlineTimer deadline(600000);
        while (form_.isBusy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (form_.isBusy())
            Fail("the window's background work did not end");
    }

    void WaitForPaint(int before)
    {
        const QDeadlineTimer deadline(60000);
        while (paints_.paints == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (paints_.paints == before)
            Fail("the list was not painted again");
    }

    void ClickHeader(int column)
    {
        QHeaderView *header = list_->horizontalHeader();
        const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    }

    qsizetype Rows() const { return form_.table().rowCount(); }

private:
    Form1 &form_;
    QTableView *list_;
    PaintCounter paints_;
    StallWatch stalls_;
};

// One line per step, with the step's own peak memory (the start's counts from the process start).
void Report(const char *name, Figure figure, const char *detail = "")
{
    std::printf("%-28s %7.3f s wall %7.3f s cpu  peak %6.1f MB  stall %6.3f s  %s\n", name, figure.wall,
                figure.cpu, peakRss.endStep() / 1e6, figure.stall, detail);
    std::fflush(stdout);
}
// The filter stack on top of the dialog's filter, then the exports.
void FilterSteps(Form1 &form, Bench &bench, const QString &workDir)
{
    char detail[160];
    const auto rows = [&](const char *name, Figure figure) {
        std::snprintf(detail, sizeof detail, "%lld of %lld rows shown", static_cast<long long>(bench.Rows()),
                      static_cast<long long>(form.table().totalRowCount()));
        Report(name, figure, detail);
    };
    const auto add = [&](int column, FilterOperation operation, const char *value) {
        if (!form.AddFilter({column, operation, QString::fromLatin1(value)}))
            Fail("a filter of the benchmark is not valid");
    };
    rows("filter add Protocol = TCP", bench.Time([&] { add(ColProtocol, FilterOperation::Equals, "TCP"); }));
    rows("filter remove the first", bench.Time([&] { form.RemoveFilter(0); }));
    rows("filter clear", bench.Time([&] { form.ClearFilters(); }));
    rows("filter From in 192.168/16", bench.Time([&] {
        add(ColFrom, FilterOperation::AddressRange, "192.168.0.0/16");
    }));
    rows("filter remove it", bench.Time([&] { form.RemoveFilter(0); }));
    rows("filter To port 1024-65535", bench.Time([&] {
        add(ColPortTo, FilterOperation::PortRange, "1024-65535");
    }));
    rows("filter Owner matches regex", bench.Time([&] {
        add(ColOwner, FilterOperation::Matches, "svchost|system32");
    }));
    rows("filter remove the first", bench.Time([&] { form.RemoveFilter(0); }));
    rows("filter clear", bench.Time([&] { form.ClearFilters(); }));

    for (const char *format : {"csv", "json"}) {
        const QString path = workDir + QStringLiteral("/export.") + QLatin1String(format);
        const Figure figure = bench.Time([&] {
            if (!form.ExportShownRows(path, *ExportFormatNamed(format)))
                Fail("the export failed");
        }, /*repaints=*/false);
        std::snprintf(detail, sizeof detail, "%lld rows, %.1f MB", static_cast<long long>(bench.Rows()),
                      QFileInfo(path).size() / 1e6);
        Report(format == std::string_view("csv") ? "export csv (all rows)" : "export json (all rows)", figure,
               detail);
        QFile::remove(path);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    ReturnLargeBlocksWhenFreed(); // as the viewer's main() does
    const double mainNs = NowNs();
    const RssAnonPeak anonPeak;
    const char *startEnv = std::getenv("FWLOG_BENCH_START_NS");
    const double processStartNs = startEnv ? std::atof(startEnv) : mainNs;

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString logPath = QFileInfo(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/big.log"))
                                .absoluteFilePath();
    const qint64 fileSize = QFileInfo(logPath).size();
    if (fileSize <= 0)
        Fail("no log to read");

    // The viewer reads config.ini from its working directory.
    QTemporaryDir workDir;
    QFile config(workDir.filePath(QStringLiteral("config.ini")));
    if (!config.open(QIODevice::WriteOnly))
        Fail("cannot write config.ini");
    config.write("benchmark\n" + QFile::encodeName(logPath) + "\n#none\n\n");
    config.close();
    QDir::setCurrent(workDir.path());
    // The viewer's saved state goes to the temporary folder, not the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(workDir.filePath(QStringLiteral("xdg-config"))));

    QStringList messages;
    SetMessageHandler([&](const Message &message) { messages << message.text; });

    const StallWatch startStalls;
    Form1 form;
    FirstRowsPaint firstRows(form);
    Control<QTableView>(&form, "ListView1")->viewport()->installEventFilter(&firstRows);
    if (!form.Form_Load())
        Fail("the log did not load");
    Bench bench(form);
    bench.WaitForPaint(0);
    const Figure start{(NowNs() - processStartNs) / 1e9, CpuSeconds(), startStalls.worstSeconds()};
    const double startFromMain = (NowNs() - mainNs) / 1e9;
    const qint64 rssAfterStart = StatusBytes("VmHWM:");
    char detail[160];
    std::snprintf(detail, sizeof detail, "%lld rows; %.3f s wall from main()", static_cast<long long>(bench.Rows()),
                  startFromMain);
    Report("start to list shown", start, detail);
    std::printf("%-28s %7.3f s wall from the process start\n", "first screen of rows",
                (firstRows.ns - processStartNs) / 1e9);
    std::printf("%-28s %8.1f MB  (peak so far %.1f MB)\n", "own memory after start", RssAnonBytes() / 1e6,
                anonPeak.bytes() / 1e6);

    // FWLOG_BENCH_NO_SORTS=1 leaves the sorts out, to see the later steps' memory without theirs.
    if (!std::getenv("FWLOG_BENCH_NO_SORTS")) {
        Report("text sort (Owner)", bench.Time([&] { bench.ClickHeader(ColOwner); }));
        Report("port sort (source Port)", bench.Time([&] { bench.ClickHeader(ColPortFrom); }));
        Report("date sort (Date)", bench.Time([&] { bench.ClickHeader(ColDate); }));
    }

    // "Go" on a text no row holds: the search reads every row, then says so.
    {
        auto *combo = Control<QComboBox>(&form, "CombSearch");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_End); // picks "Owner"
        Control<QLineEdit>(&form, "TxtSearch")->setText(QStringLiteral("no such owner"));
        messages.clear();
        const Figure search =
            bench.Time([&] { Control<QPushButton>(&form, "ButtonSearch")->click(); }, /*repaints=*/false);
        std::snprintf(detail, sizeof detail, "%lld rows read; message \"%s\"", static_cast<long long>(bench.Rows()),
                      qPrintable(messages.value(0)));
        Report("search Go (Owner, no match)", search, detail);
    }

    // The filter through its dialog: column "From", text "193".
    {
        Control<QToolButton>(&form, "PicFilter")->click();
        auto *filterForm = Control<QWidget>(&form, "FilterForm");
        auto *columns = Control<QComboBox>(filterForm, "CombCol");
        for (int i = 0; i < ColFrom; ++i)
            QTest::keyClick(columns, Qt::Key_Down);
        Control<QLineEdit>(filterForm, "TxtFilter")->setText(QStringLiteral("193"));
        const qsizetype before = bench.Rows();
        const Figure filter = bench.Time([&] { Control<QPushButton>(filterForm, "ComOk")->click(); });
        std::snprintf(detail, sizeof detail, "kept %lld of %lld rows", static_cast<long long>(bench.Rows()),
                      static_cast<long long>(before));
        Report("filter From contains 193", filter, detail);
    }

    FilterSteps(form, bench, workDir.path());

    // The reload runs in the background: the figure ends with the whole log loaded and painted.
    Report("reload (refresh button)", bench.Time([&] {
        Control<QToolButton>(&form, "PicRefresh")->click();
        while (form.isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }));

    // Ctrl+C on the first 100,000 rows, selected as Shift+click selects them.
    {
        auto *list = Control<QTableView>(&form, "ListView1");
        QAbstractItemModel *model = list->model();
        const int rows = std::min(100000, model->rowCount());
        list->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(rows - 1, ColumnCount - 1)),
                                       QItemSelectionModel::ClearAndSelect);
        const Figure copy = bench.Time([&] { form.findChild<QAction *>(QStringLiteral("CopySubMenu"))->trigger(); },
                                       /*repaints=*/false);
        const qsizetype bytes = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")).size();
        std::snprintf(detail, sizeof detail, "%d rows, %.1f MB of text", rows, bytes / 1e6);
        Report("copy 100,000 rows (Ctrl+C)", copy, detail);
    }

    const qint64 peak = peakRss.run();
    std::printf("%-28s %8.1f MB  (%.3f x the log's %.1f MB; %.1f MB after start)\n", "peak memory (RSS)", peak / 1e6,
                double(peak) / double(fileSize), fileSize / 1e6, rssAfterStart / 1e6);
    std::printf("%-28s %8.1f MB  (%.3f x the log's %.1f MB)\n", "peak own memory (RssAnon)", anonPeak.bytes() / 1e6,
                double(anonPeak.bytes()) / double(fileSize), fileSize / 1e6);
    return 0;
}
