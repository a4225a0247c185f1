// The real program, started once: it loads a log from config.ini in its
// working directory, runs, and closes in order when asked to end.
#include "uifixture.h"
#include "testclasses.h"

#include <QFile>
#include <QProcess>
#include <csignal>

namespace {

// Whether the process has its own handler for `signal` (it installs one once
// its window runs), read from the kernel's view of it.
bool Catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

class ViewerSmokeTest : public QObject {
    Q_OBJECT

private slots:
    void startsRunsAndEndsInOrder()
    {
        TempWorkDir dir;
        dir.writeLog({LogLine({}), LogLine({.type = '2', .action = QStringLiteral("Permitted")})});
        dir.writeConfig();
        QProcess viewer;
        viewer.setWorkingDirectory(dir.path(QStringLiteral(".")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        viewer.setProcessEnvironment(environment);
        viewer.start(QStringLiteral(FWLOGVIEW_PATH), {});
        QVERIFY(viewer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(Catches(viewer.processId(), SIGTERM) || viewer.state() == QProcess::NotRunning,
                                 30000);
        QCOMPARE(viewer.state(), QProcess::Running);
        viewer.terminate();
        QVERIFY(viewer.waitForFinished(30000));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), 0);
    }

    // --help and --version answer on standard output without a display; a
    // bad option gets the usage on standard error, while Qt's own options pass.
    void commandLineAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stdoutHas"); // empty: nothing on standard output
        QTest::addColumn<QString>("stderrHas"); // empty: nothing on standard error
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "[LOGFILE...]" << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "fwlogview 1.0" << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "" << "Usage:";
        QTest::newRow("Qt's own option, then a bad one")
            << QStringList{"-platform", "offscreen", "--bogus"} << 2 << "" << "Unknown option 'bogus'";
    }

    void commandLineAnswers()
    {
        QFETCH(QStringList, arguments);
        QProcess viewer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Only the bad option needs a window system, the offscreen one.
        if (arguments.contains(QStringLiteral("--bogus")) && !arguments.contains(QStringLiteral("-platform")))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        viewer.setProcessEnvironment(environment);
        viewer.start(QStringLiteral(FWLOGVIEW_PATH), arguments);
        QVERIFY(viewer.waitForFinished(30000));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QTEST(viewer.exitCode(), "status");
        const QString out = QString::fromLocal8Bit(viewer.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(viewer.readAllStandardError());
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);
        QVERIFY2(stdoutHas.isEmpty() ? out.isEmpty() : out.contains(stdoutHas), qPrintable(out));
        QVERIFY2(stderrHas.isEmpty() ? err.isEmpty() : err.contains(stderrHas), qPrintable(err));
    }
};

FWLOG_TEST_CLASS(ViewerSmokeTest)
#include "tst_viewer_smoke.moc"
