// Opens the Summary view on a large log as a user does (Options > Summary) and
// times two things: from the command to the view painted, and from the command
// to the counts shown. Meanwhile it checks that the window's thread stays
// free: the longest gap between two ticks of a 10 ms timer.
//
// Usage: fwlog_summary_bench [LOG] [--screenshot PNG]   (default /tmp/big.log)
// With --screenshot, the view is also shown on its own at 1100 x 1040 pixels
// and saved as a picture once it has counted.

#include "form1.h"
#include "messagebox.h"
#include "messages.h"
#include "summaryview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fwlog_summary_bench: %s\n", what);
    std::exit(1);
}

class PaintWatcher : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

bool WaitFor(const std::function<bool()> &done, int timeoutMs = 120000)
{
    return QTest::qWaitFor(done, timeoutMs);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString logPath = QStringLiteral("/tmp/big.log");
    QString screenshot;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--screenshot" && i + 1 < argc)
            screenshot = QFile::decodeName(argv[++i]);
        else
            logPath = QFile::decodeName(argv[i]);
    }
    logPath = QFileInfo(logPath).absoluteFilePath();

    QTemporaryDir workDir;
    QFile config(workDir.filePath(QStringLiteral("config.ini")));
    if (!config.open(QIODevice::WriteOnly))
        Fail("cannot write config.ini");
    config.write("benchmark\n" + QFile::encodeName(logPath) + "\n#none\n\n");
    config.close();
    QDir::setCurrent(workDir.path());
    SetMessageHandler([](const Message &message) { Fail(qPrintable(message.text)); });

    Form1 form;
    if (!form.Form_Load())
        Fail("the log did not load");
    SummaryView *view = form.summaryView();
    PaintWatcher paints;
    view->installEventFilter(&paints);

    // The longest time the window's thread was busy while the view counted.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
    });

    QElapsedTimer clock;
    clock.start();
    form.findChild<QAction *>(QStringLiteral("SummarySubMenu"))->trigger();
    sinceTick.start();
    ticker.start();
    if (!WaitFor([&] { return paints.painted; }))
        Fail("the view was not painted");
    const qint64 shownMs = clock.elapsed();
    if (!WaitFor([&] { return view->summary() && !view->isCounting(); }))
        Fail("the view did not finish counting");
    const qint64 countedMs = clock.elapsed();
    ticker.stop();

    std::printf("rows: %lld\n", static_cast<long long>(form.table().rowCount()));
    std::printf("view shown: %.3f s\n", double(shownMs) / 1000.0);
    std::printf("counts shown: %.3f s\n", double(countedMs) / 1000.0);
    std::printf("longest wait of the window's thread while counting: %lld ms\n",
                static_cast<long long>(longestGapMs));

    if (!screenshot.isEmpty()) {
        auto *alone = new SummaryView(form.table(), nullptr, nullptr);
        alone->setWindowTitle(QStringLiteral("Summary"));
        alone->resize(1100, 1040);
        alone->show();
        alone->refreshIfStale();
        if (!WaitFor([&] { return alone->summary() && !alone->isCounting(); }))
            Fail("the picture's view did not finish counting");
        QTest::qWait(200);
        if (!alone->grab().save(screenshot))
            Fail("cannot save the screenshot");
        delete alone;
    }
    return 0;
}
