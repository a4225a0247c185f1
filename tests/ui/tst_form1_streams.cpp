// The viewer on logs that come as a stream: a pipe (standard input is one),
// the systemd journal (files made by systemd-journal-remote in the test), and
// the Host column of logs with one or several hosts, View > Columns.
#include "commandline.h"
#include "journalfixture.h"
#include "logtablemodel.h"
#include "rotations.h"
#include "testclasses.h"
#include "uifixture.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray NetfilterLine(const QByteArray &host, const QByteArray &source)
{
    return "2026-12-14T08:01:02+01:00 " + host + " kernel: [UFW BLOCK] IN=eth0 OUT= SRC=" + source
           + " DST=192.0.2.10 PROTO=TCP SPT=4000 DPT=22\n";
}

bool Write(int fd, const QByteArray &bytes)
{
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

} // namespace

class Form1StreamsTest : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("logFile");
        QTest::addColumn<bool>("journal");
        QTest::newRow("standard input") << QStringList{"-"} << 0 << "/dev/stdin" << false;
        QTest::newRow("follow standard input") << QStringList{"--follow", "-"} << 0 << "/dev/stdin" << false;
        QTest::newRow("stdin among files") << QStringList{"a.log", "-"} << 2 << "" << false;
        QTest::newRow("journal") << QStringList{"--journal"} << 0 << "" << true;
        QTest::newRow("journal files") << QStringList{"--journal-file", "a.journal", "--journal-file", "b.journal"}
                                       << 0 << "" << true;
        QTest::newRow("journal and a log") << QStringList{"--journal", "a.log"} << 2 << "" << false;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitStatus);
        const CommandLine command = ParseCommandLine(QStringList{"fwlogview"} + arguments);
        QCOMPARE(command.exitStatus, exitStatus);
        QCOMPARE(command.start.has_value(), exitStatus == 0);
        if (!command.start)
            return;
        QTEST(command.start->LogFile, "logFile");
        QTEST(command.start->Journal.has_value(), "journal");
        QCOMPARE(command.start->Follow, arguments.contains(QStringLiteral("--follow")));
        if (arguments.contains(QStringLiteral("--journal-file")))
            QCOMPARE(command.start->Journal->files, QStringList({"a.journal", "b.journal"}));
    }

    // The rows of a pipe show while it stays open; its end ends the load.
    // The format is the first line's, although the pipe holds less than the
    // detection window.
    void pipeShowsRowsAsTheyCome()
    {
        TempWorkDir dir;
        MessageRecorder recorder;
        int ends[2];
        QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
        Form1 form;
        StartOptions options;
        options.LogFile = QStringLiteral("/dev/fd/%1").arg(ends[0]);
        QVERIFY(Write(ends[1], NetfilterLine("fw-a", "203.0.113.1") + NetfilterLine("fw-a", "203.0.113.2")));
        // The start waits for the load, which waits for the pipe's end: a
        // timer looks meanwhile, then writes the last line and ends the pipe
        // (also when the rows never came).
        bool shownWhileOpen = false;
        int waited = 0;
        QTimer look;
        connect(&look, &QTimer::timeout, &form, [&] {
            waited += 50;
            shownWhileOpen = form.isLoading() && form.table().rowCount() == 2;
            if (!shownWhileOpen && waited < 10000)
                return;
            look.stop();
            Write(ends[1], NetfilterLine("fw-b", "203.0.113.3"));
            ::close(ends[1]);
        });
        look.start(50);
        QVERIFY(form.Form_Load(options));
        ::close(ends[0]);
        QVERIFY(shownWhileOpen);
        QCOMPARE(form.table().rowCount(), 3);
        QVERIFY(!form.isLoading());
        QCOMPARE(form.table().cell(2, ColFrom), QStringLiteral("203.0.113.3"));
        QCOMPARE(recorder.texts(), QStringList());
        // Two hosts: Host shows.
        QVERIFY(!form.findChild<QTableView *>(QStringLiteral("ListView1"))->isColumnHidden(ColHost));
    }

    void standardInputTitle()
    {
        QCOMPARE(SetTitle({QStringLiteral("/dev/stdin")}), QStringLiteral("standard input"));
    }

    // A journal of one host: the rows with their own dates, Host hidden until
    // View > Columns shows it, which is kept.
    void journalOfOneHost()
    {
        TempWorkDir dir;
        MessageRecorder recorder;
        const QString journal = dir.path(QStringLiteral("one.journal"));
        QString error;
        QVERIFY2(WriteJournal(journal, {{JournalUsec("2026-12-14T08:01:02"), "fw-a",
                                         FirewallMessage("[UFW BLOCK]", "203.0.113.1", 22)},
                                        {JournalUsec("2026-12-15T09:00:00"), "fw-a",
                                         FirewallMessage("[UFW ALLOW]", "203.0.113.2", 443)}},
                              &error),
                 qPrintable(error));
        Form1 form;
        StartOptions options;
        options.Journal = JournalQuery();
        options.Journal->files = {journal};
        QVERIFY(form.Form_Load(options));
        QCOMPARE(recorder.texts(), QStringList());
        QCOMPARE(form.table().rowCount(), 2);
        QCOMPARE(form.table().cell(1, ColDate), QStringLiteral("15/Dec/2026 09:00:00"));
        QCOMPARE(form.table().cell(0, ColHost), QStringLiteral("fw-a"));
        QVERIFY2(form.windowTitle().startsWith(QStringLiteral("the journal file ")), qPrintable(form.windowTitle()));
        auto *list = form.findChild<QTableView *>(QStringLiteral("ListView1"));
        QVERIFY(list->isColumnHidden(ColHost));

        auto *columns = form.findChild<QMenu *>(QStringLiteral("ColumnsMenu"));
        QVERIFY(columns);
        emit columns->aboutToShow();
        QCOMPARE(columns->actions().size(), form.findChild<QTableView *>(QStringLiteral("ListView1"))->model()->columnCount());
        auto *host = form.findChild<QAction *>(QStringLiteral("ColumnItem%1").arg(ColHost));
        QVERIFY(host && !host->isChecked());
        QCOMPARE(host->text(), QStringLiteral("Host"));
        host->trigger();
        QVERIFY(!list->isColumnHidden(ColHost));
        auto *owner = form.findChild<QAction *>(QStringLiteral("ColumnItem%1").arg(ColOwner));
        owner->trigger();
        QVERIFY(list->isColumnHidden(ColOwner));
        form.close();

        // The next start keeps both choices, whatever the log's hosts.
        Form1 again;
        QVERIFY(again.Form_Load(options));
        auto *againList = again.findChild<QTableView *>(QStringLiteral("ListView1"));
        QVERIFY(!againList->isColumnHidden(ColHost));
        QVERIFY(againList->isColumnHidden(ColOwner));
    }

    // A file that is no journal: the message says so, the window stays empty.
    void badJournalSaysWhy()
    {
        TempWorkDir dir;
        MessageRecorder recorder;
        dir.writeFile(QStringLiteral("text.journal"), "not a journal\n");
        Form1 form;
        StartOptions options;
        options.Journal = JournalQuery();
        options.Journal->files = {dir.path(QStringLiteral("text.journal"))};
        QVERIFY(!form.Form_Load(options));
        QCOMPARE(recorder.messages.size(), 1);
        QVERIFY2(recorder.messages[0].detail.contains(QStringLiteral("it is not a journal")),
                 qPrintable(recorder.messages[0].detail));
    }
};

FWLOG_TEST_CLASS(Form1StreamsTest)
#include "tst_form1_streams.moc"
