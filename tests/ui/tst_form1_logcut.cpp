// The log file cut short by another process while the viewer shows it: the
// rows read their lines from the mapped file, so they are removed and the user
// is told, and the program goes on.
#include "follow.h"
#include "uifixture.h"
#include "testclasses.h"

#include <QLineEdit>
#include <QStatusBar>

#include <functional>
#include <unistd.h>

namespace {

QStringList Lines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        LineFields fields;
        fields.type = i % 2 ? '1' : '2';
        fields.portFrom = QString::number(1024 + i);
        lines.append(LogLine(fields));
    }
    return lines;
}

void CutLog(const LoadedViewer &viewer)
{
    QVERIFY(truncate(QFile::encodeName(viewer.dir.path(QStringLiteral("fw.log"))).constData(), 10) == 0);
}

} // namespace

using Action = std::function<void(LoadedViewer &)>;
Q_DECLARE_METATYPE(Action)

class Form1LogCutTest : public QObject {
    Q_OBJECT

private slots:
    void passOverTheRowsAfterTheCut_data()
    {
        QTest::addColumn<Action>("action");
        QTest::newRow("port sort") << Action([](LoadedViewer &v) { v.clickHeader(ColPortFrom); });
        QTest::newRow("text sort") << Action([](LoadedViewer &v) { v.clickHeader(ColOwner); });
        QTest::newRow("filter") << Action([](LoadedViewer &v) { v.form->Filter(ColFrom, QStringLiteral("10")); });
        QTest::newRow("search") << Action([](LoadedViewer &v) {
            v.control<QLineEdit>("TxtSearch")->setText(QStringLiteral("app"));
            v.click("ButtonSearch");
        });
    }

    void passOverTheRowsAfterTheCut()
    {
        QFETCH(Action, action);
        LoadedViewer viewer;
        QVERIFY(viewer.start(Lines(2000)));
        QCOMPARE(viewer.rowCount(), 2000);
        CutLog(viewer);
        action(viewer);
        QCOMPARE(viewer.rowCount(), 0);
        QCOMPARE(viewer.recorder.messages.size(), 1);
        const QString detail = viewer.recorder.messages.first().detail;
        QVERIFY2(detail.contains(QStringLiteral("became shorter")), qPrintable(detail));
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("0 records"));
    }

    // Without any action, the once-a-second look at the file notices the cut.
    void theWatchNoticesTheCut()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(Lines(50)));
        CutLog(viewer);
        QTRY_COMPARE_WITH_TIMEOUT(viewer.rowCount(), 0, 5000);
        QCOMPARE(viewer.recorder.messages.size(), 1);
    }

    // While following, a cut file is a truncation: whether a pass over the rows
    // or the follower's watch notices it first, the file is read again from its
    // start, without the error of a cut under a log that is not followed.
    void aFollowedLogCutShortIsReadAgain()
    {
        LoadedViewer viewer;
        viewer.dir.writeLog(Lines(2000));
        viewer.dir.writeConfig();
        viewer.form = std::make_unique<Form1>();
        viewer.form->setFollow(true);
        viewer.form->follower()->setPollInterval(60000);
        QVERIFY(viewer.form->Form_Load());
        QCOMPARE(viewer.rowCount(), 2000);
        viewer.dir.writeLog(Lines(3)); // the same first lines, a shorter file
        viewer.clickHeader(ColPortFrom);
        QVERIFY(viewer.waitForLoad());
        QCOMPARE(viewer.rowCount(), 3);
        QVERIFY(viewer.recorder.messages.isEmpty());
        QCOMPARE(viewer.form->statusBar()->currentMessage(), QStringLiteral("The log was truncated: reloading it."));
    }

    // Reloading after the cut shows what the file now holds.
    void refreshLoadsWhatIsLeft()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(Lines(50)));
        viewer.dir.writeLog(Lines(3));
        viewer.click("PicRefresh");
        QCOMPARE(viewer.rowCount(), 3);
        QVERIFY(viewer.recorder.messages.isEmpty());
    }
};

FWLOG_TEST_CLASS(Form1LogCutTest)
#include "tst_form1_logcut.moc"
