// The real program, started once: it loads a log from config.ini in its
// working directory, runs, and closes in order when asked to end.
#include "uifixture.h"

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
};

QTEST_MAIN(ViewerSmokeTest)
#include "tst_viewer_smoke.moc"
