// The main window as a desktop window: its layout at any size, the command
// line and configuration it starts from, opening other logs, the shortcuts,
// and the state it keeps between runs.
#include "commandline.h"
#include "settings.h"
#include "shortcutsdialog.h"
#include "twips.h"
#include "uifixture.h"
#include "windowplacement.h"
#include "testclasses.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

namespace {

// Makes one log line per rule name, in the order given, and leaves the other fields at their
// defaults. The rule then serves as the row's name, so a test can tell from it which rows are
// shown and in what order.
QStringList Lines(const QStringList &rules)
{
    QStringList lines;
    for (const QString &rule : rules)
        lines.append(LogLine({.rule = rule}));
    return lines;
}

// Reads the rule column back from the loaded window, the counterpart of Lines: the names written
// into a log can be compared directly with the rows shown.
QStringList Rules(const LoadedViewer &viewer)
{
    return viewer.columnTexts(ColRule);
}

// Restarts the window in the same working and settings folders, as a second run would.
bool Restart(LoadedViewer &viewer, const StartOptions &options = {})
{
    // The old window is closed before the next one is built, so that what it keeps between runs is
    // stored before Form_Load reads it.
    viewer.form->close();
    // The assignment deletes the old window once the new one exists. A Form1 reference or a
    // control pointer taken before Restart dangles afterwards and has to be fetched again through
    // the viewer.
    viewer.form = std::make_unique<Form1>();
    return viewer.form->Form_Load(options);
}

// The rectangle is relative to the control's parent widget. A control inside a frame therefore
// reports no move of its own when only the frame moves.
QRect GeometryOf(const LoadedViewer &viewer, const char *name)
{
    return viewer.control<QWidget>(name)->geometry();
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot with a partner ending in _data
// runs once per row of that table. Tests that need files or a window build their own LoadedViewer
// or TempWorkDir, so they don't depend on the order in which they run.
class Form1WindowTest : public QObject {
    Q_OBJECT

private slots:
    // View > Keyboard Shortcuts lists every command of the menus that has
    // keys, as the menus have them.
    void shortcutsAreListed()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(Lines({"a"})));
        viewer.trigger("ShortcutsSubMenu");
        auto *dialog = viewer.form->findChild<ShortcutsDialog *>();
        QVERIFY(dialog);
        // Waits for the dialog instead of checking once, since a window may become visible only
        // after events have been processed.
        QTRY_VERIFY(dialog->isVisible());
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("ShortcutsTable"));
        QStringList rows;
        // Column 0 holds the menu path and column 1 the keys. Joining them gives texts such as
        // "Edit > Undo: Ctrl+Z", which the expected entries below are written to match.
        for (int row = 0; row < table->rowCount(); ++row)
            rows.append(table->item(row, 0)->text() + QStringLiteral(": ") + table->item(row, 1)->text());
        // The entries are compared by their beginning, so a row may list more keys after the
        // expected one and still pass. On failure the whole table is printed.
        for (const char *expected : {"Edit > Undo: Ctrl+Z", "View > Zoom: Ctrl+2", "Options > Summary: Ctrl+4",
                                     "Options > Follow: Ctrl+Shift+F", "Options > Clear filters: Ctrl+Shift+L"})
            QVERIFY2(std::any_of(rows.begin(), rows.end(),
                                 [&](const QString &row) { return row.startsWith(QString::fromLatin1(expected)); }),
                     qPrintable(rows.join(QLatin1Char('\n'))));
        // Menu texts mark their access key with an ampersand. The table is for reading, so none of
        // these marks may be left in it.
        QVERIFY(!rows.join(QLatin1Char('\n')).contains(QLatin1Char('&')));
        dialog->close();
    }

    // The first start opens at about two thirds of a screen that has room for
    // it, centred; on a small screen, at the designed size.
    void firstStartGeometry_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        const QSize designed(713, 420);
        // Two thirds of 1600 x 960 are 1066 x 640. Centred, that leaves (1600 - 1066) / 2 = 267 on
        // the left and (960 - 640) / 2 = 160 above, and the panel's 40 pixels bring the top to
        // 200.
        QTest::newRow("1600 x 1000 with a panel") << QRect(0, 40, 1600, 960) << QRect(267, 200, 1066, 640);
        // Two thirds would be 533 x 400, less than the design in both directions, so 713 x 420 is
        // used. It is centred at (800 - 713) / 2 = 43, rounded down, and (600 - 420) / 2 = 90.
        QTest::newRow("800 x 600: the design") << QRect(0, 0, 800, 600) << QRect(43, 90, 713, 420);
        // Width and height are limited separately: 2400 gives a width of 1600, while 600 would
        // give a height of 400, which is raised to the designed 420.
        QTest::newRow("wide but low: never below the design")
            << QRect(0, 0, 2400, 600) << QRect(400, 90, 1600, 420);
    }
    void firstStartGeometry()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        // The screen area is passed in as an argument, so the result doesn't depend on the screen
        // of the machine that runs the test.
        QCOMPARE(FirstStartGeometry(available, QSize(713, 420)), expected);
    }

    // The Tools window opens beside the main window, never off the screen.
    void secondWindowOpensBeside_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("expected");
        // A screen of 1600 x 1000 with a 40-pixel panel on top; the second window is 300 x 400.
        QTest::newRow("room on the right") << QRect(100, 100, 700, 400) << QPoint(800, 100);
        // To the right, the second window would end at 1500 + 300 = 1800, past the screen's 1600.
        // To the left it fits, at 1000 - 300 = 700.
        QTest::newRow("room on the left only") << QRect(1000, 100, 500, 400) << QPoint(700, 100);
        // The right side would end at 1800 and the left side would begin at 200 - 300 = -100. With
        // neither possible, the window overlaps the anchor and ends at the screen's right edge:
        // 1600 - 300 = 1300.
        QTest::newRow("no room on either side: inside, at the right edge")
            << QRect(200, 100, 1300, 400) << QPoint(1300, 100);
        // The top normally follows the anchor's, but 800 + 400 would pass the bottom at 1000, so
        // the window moves up to 1000 - 400 = 600.
        QTest::newRow("low window: kept above the bottom") << QRect(100, 800, 700, 150) << QPoint(800, 600);
        // The usable area begins at y = 40. The anchor's top of 0 would put the second window
        // under the panel, so 40 is used instead.
        QTest::newRow("above the panel: moved below it") << QRect(100, 0, 700, 150) << QPoint(800, 40);
    }
    void secondWindowOpensBeside()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, expected);
        QCOMPARE(PlaceBeside(anchor, QSize(300, 400), QRect(0, 40, 1600, 960)), expected);
    }

    // The list takes the extra room; the search bar and the arrow buttons
    // keep their distance to the bottom, the record count and the filter
    // button to the right; the zoom panel keeps its designed place.
    void logViewGivesTheExtraRoomToTheList()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(Lines({"a", "b"})));
        Form1 &form = *viewer.form;
        const char *names[] = {"ListView1", "TxtSearch", "ButtonSearch", "FrameButtons", "PicFilter",
                               "LabNbItems", "PicRefresh", "Frame2", "HelpList", "Frame1"};
        // The rectangles before the resize are the reference for both halves of the test. A
        // control checked with moved has to be in the list of names above, because the map would
        // give an empty rectangle for an unknown one.
        std::map<QString, QRect> before;
        for (const char *name : names)
            before[QString::fromLatin1(name)] = GeometryOf(viewer, name);
        const QSize extra(300, 200);
        form.resize(form.size() + extra);
        // The window's size also counts what surrounds the central widget, so the check is made on
        // the central widget itself: it has to receive the whole 300 x 200. Waiting gives the
        // layout time to follow.
        QTRY_COMPARE(form.centralWidget()->size(), form.DesignedClientSize(View::Log) + extra);

        // Compares position and size exactly. The offset shifts the old top left corner and grown
        // enlarges the old size; left out, it demands that the size stays. For TxtSearch, {0, 200}
        // means 200 pixels lower, no shift sideways and no growth.
        const auto moved = [&](const char *name, QPoint by, QSize grown = QSize(0, 0)) {
            const QRect was = before[QString::fromLatin1(name)];
            return GeometryOf(viewer, name) == QRect(was.topLeft() + by, was.size() + grown);
        };
        QVERIFY(moved("ListView1", {0, 0}, extra));
        QVERIFY(moved("Frame1", {0, 0}, extra));
        QVERIFY(moved("TxtSearch", {0, 200}));
        QVERIFY(moved("ButtonSearch", {0, 200}));
        // The buttons are tied to the bottom right corner, so they move by the full extra in both
        // directions, while PicFilter and LabNbItems below follow the right edge only.
        QVERIFY(moved("FrameButtons", {300, 200}));
        QVERIFY(moved("PicFilter", {300, 0}));
        QVERIFY(moved("LabNbItems", {300, 0}));
        QVERIFY(moved("PicRefresh", {0, 0}));
        QVERIFY(moved("Frame2", {0, 0}));
        QVERIFY(moved("HelpList", {0, 0}, extra));

        // Back at the designed size, every control is where it was designed.
        form.resize(form.size() - extra);
        // Shrinking has to undo growing exactly. Positions computed from the last ones instead of
        // from the design could drift a little with each resize, and the comparison below would
        // show it.
        QTRY_COMPARE(form.centralWidget()->size(), form.DesignedClientSize(View::Log));
        for (const char *name : names)
            QCOMPARE(GeometryOf(viewer, name), before[QString::fromLatin1(name)]);
    }

    // Until the user resizes the window, each view has its designed size;
    // afterwards each view comes back at the size the user gave it.
    void viewsKeepTheUsersSize()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(Lines({"a"})));
        Form1 &form = *viewer.form;
        // Up to the resize below, changing the view has to set that view's designed size each
        // time, on the way there and on the way back.
        viewer.click("ButZoom");
        QCOMPARE(form.centralWidget()->size(), form.DesignedClientSize(View::Zoom));
        viewer.clickTab(0);
        QCOMPARE(form.centralWidget()->size(), form.DesignedClientSize(View::Log));

        // Taken while the log view is shown again, so this is the log view's size with 250 x 150
        // added.
        const QSize logSize = form.size() + QSize(250, 150);
        form.resize(logSize);
        QTRY_COMPARE(form.size(), logSize);
        viewer.click("ButZoom");
        QCOMPARE(form.size(), logSize); // the zoom view has no size of the user's yet
        // The zoom view gets a size different from the log view's. If the two views shared one
        // remembered size, the tab clicks below would bring back the wrong one.
        const QSize zoomSize = logSize - QSize(100, 50);
        form.resize(zoomSize);
        QTRY_COMPARE(form.size(), zoomSize);
        // Both directions are checked: going back to the log view must not carry over the zoom
        // size, and the zoom view must find its own size again.
        viewer.clickTab(0);
        QCOMPARE(form.size(), logSize);
        viewer.clickTab(1);
        QCOMPARE(form.size(), zoomSize);
    }

    // The rows cover the order in which a configuration is looked for: config.ini in the working
    // folder, then the user's own. A file argument replaces only the log path of a configuration
    // that was found, and is enough to start when there is none.
    void startConfiguration_data()
    {
        QTest::addColumn<bool>("localConfig");
        QTest::addColumn<bool>("userConfig");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("shownLog"); // empty: the start fails with "Error !"

        QTest::newRow("config.ini here") << true << false << "" << "here.log";
        QTest::newRow("here wins over the user's") << true << true << "" << "here.log";
        QTest::newRow("the user's when none here") << false << true << "" << "user.log";
        QTest::newRow("neither: Error !") << false << false << "" << "";
        QTest::newRow("file argument replaces line 2") << true << false << "arg.log" << "arg.log";
        QTest::newRow("file argument without any config.ini") << false << false << "arg.log" << "arg.log";
    }

    // Sets up the files a row asks for, starts a window on them, and tells from the first row's
    // rule which log was loaded.
    void startConfiguration()
    {
        QFETCH(bool, localConfig);
        QFETCH(bool, userConfig);
        QFETCH(QString, argument);
        QFETCH(QString, shownLog);
        TempWorkDir dir;
        // The recorder has to exist before Form_Load runs, because a failed start reports its
        // error during that call. The form is declared after it and so is destroyed first.
        MessageRecorder recorder;
        // Each log holds a single row whose rule is the log's own file name. All three exist in
        // every run, so the choice between them comes from the configuration and the argument, not
        // from a missing file.
        for (const QString &name : {QStringLiteral("here.log"), QStringLiteral("user.log"), QStringLiteral("arg.log")})
            dir.writeLog({LogLine({.rule = name})}, name);
        if (localConfig)
            dir.writeConfig(QStringLiteral("here.log"));
        // The user's configuration has the log path on its second line, the line that a file
        // argument replaces. The path is written in full, as the log lies in the test folder and
        // not beside this config.ini.
        if (userConfig) {
            QVERIFY(QDir().mkpath(dir.path(QStringLiteral("xdg-config/fwlogview"))));
            dir.writeFile(QStringLiteral("xdg-config/fwlogview/config.ini"),
                          "user\n" + dir.path(QStringLiteral("user.log")).toUtf8() + "\n#\n");
        }
        Form1 form;
        StartOptions options;
        options.LogFile = argument.isEmpty() ? QString() : dir.path(argument);
        // The start has to succeed exactly when the row names a log. The failing row then expects
        // one message and nothing else, and returns early because there is no row to read.
        QCOMPARE(form.Form_Load(options), !shownLog.isEmpty());
        if (shownLog.isEmpty()) {
            QCOMPARE(recorder.texts(), QStringList{QString::fromLatin1(Msg::ConfigError)});
            return;
        }
        QVERIFY(recorder.messages.isEmpty());
        // The table is addressed by row id and not by position, so the id of the first row is
        // asked for first.
        QCOMPARE(form.table().cell(form.table().idAt(0), ColRule), shownLog);
        // The title shows the file's name without its folder, although an argument is passed here
        // as a full path.
        QCOMPARE(form.windowTitle(), shownLog + QStringLiteral(" - Firewall Log Viewer"));
    }

    // Without any config.ini a file argument means no port lookup and no picture.
    void fileArgumentWithoutConfigTurnsThePortLookupOff()
    {
        TempWorkDir dir;
        StartOptions options;
        options.LogFile = QStringLiteral("/var/log/fw.log");
        const std::optional<AppConfig> config = StartConfig(options);
        // Checked before the lines below use the arrow on the optional, which is undefined when it
        // holds no value.
        QVERIFY(config);
        QCOMPARE(config->LogPath, QStringLiteral("/var/log/fw.log"));
        QVERIFY(!config->PortListEnabled);
        QVERIFY(config->PicturePath.isEmpty());
    }

    // Each row gives the arguments after the program name. A row that starts is checked for its
    // log file, one that doesn't for its exit status: 0 for an answer the user asked for, 2 for a
    // usage error.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("logFile");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outputHas");

        QTest::newRow("nothing") << QStringList{} << true << "" << 0 << "";
        QTest::newRow("a file") << QStringList{"fw.log"} << true << "fw.log" << 0 << "";
        // The double dash ends the options, so a name beginning with a dash can still be opened as
        // a file.
        QTest::newRow("a file after --") << QStringList{"--", "-odd.log"} << true << "-odd.log" << 0 << "";
        QTest::newRow("--help") << QStringList{"--help"} << false << "" << 0 << "[LOGFILE...]";
        QTest::newRow("--version") << QStringList{"--version"} << false << "" << 0 << "fwlogview 1.0";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << false << "" << 2 << "Usage:";
        // Without --rotations, several files are accepted and the last one becomes LogFile,
        // whereas the next row shows that --rotations refuses a second file.
        QTest::newRow("two files: the last is the live one") << QStringList{"a.log", "b.log"} << true << "b.log" << 0
                                                           << "";
        QTest::newRow("--rotations of two files") << QStringList{"--rotations", "a.log", "b.log"} << false << "" << 2
                                                  << "--rotations takes one log file";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, starts);
        // The program name goes first, as in argv, since the parser expects the full argument
        // list.
        const CommandLine command = ParseCommandLine(QStringList{QStringLiteral("fwlogview")} + arguments);
        QCOMPARE(command.start.has_value(), starts);
        // Only one of the two results applies to a command line: start holds a value when the
        // window is to open, and exitStatus matters when it isn't. QTEST compares with the named
        // column of the current row.
        if (starts)
            QTEST(command.start->LogFile, "logFile");
        else
            QTEST(command.exitStatus, "status");
        QFETCH(QString, outputHas);
        QVERIFY2(command.output.contains(outputHas), qPrintable(command.output));
    }

    // --rotations and File > Open with Older Logs read a log with its older
    // rotations as one list: the title names the set, the zoom view each
    // row's file, and the reload reads the whole set again.
    void openingARotatedSet()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(Lines({"a"})));
        viewer.dir.writeLog(Lines({"new"}), QStringLiteral("set.log"));
        viewer.dir.writeLog(Lines({"one"}), QStringLiteral("set.log.1"));
        // This is the plain text for the compressed rotation. Its name doesn't begin with set.log,
        // so it isn't taken for a rotation itself.
        viewer.dir.writeLog(Lines({"two"}), QStringLiteral("two.txt"));
        // The system's gzip program makes the file, so the viewer has to read what the real tool
        // writes. With -c the result goes to standard output, which is redirected into
        // set.log.2.gz.
        QProcess gzip;
        gzip.setStandardOutputFile(viewer.dir.path(QStringLiteral("set.log.2.gz")));
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), viewer.dir.path(QStringLiteral("two.txt"))});
        // Also fails when gzip isn't installed, because waitForFinished returns false for a
        // process that never started.
        QVERIFY(gzip.waitForFinished(30000) && gzip.exitCode() == 0);

        // The parser finds the rotations by looking in the log's folder, so the files above have
        // to be written before this call.
        const CommandLine command = ParseCommandLine(
            {QStringLiteral("fwlogview"), QStringLiteral("--rotations"), viewer.dir.path(QStringLiteral("set.log"))});
        QVERIFY(command.start);
        // The older logs come oldest first, with the higher number before the lower, and the live
        // log isn't among them. Read in this order and followed by set.log, the rows run from old
        // to new: two, one, new.
        QCOMPARE(command.start->OlderLogs, (QStringList{viewer.dir.path(QStringLiteral("set.log.2.gz")),
                                                        viewer.dir.path(QStringLiteral("set.log.1"))}));
        QVERIFY(Restart(viewer, *command.start));
        QCOMPARE(Rules(viewer), (QStringList{"two", "one", "new"}));
        QCOMPARE(viewer.form->windowTitle(), QStringLiteral("set.log and 2 older logs - Firewall Log Viewer"));
        viewer.click("ButZoom");
        QCOMPARE(viewer.text("LabGetRule"), QStringLiteral("two"));
        QCOMPARE(viewer.text("LabGetFile"), QStringLiteral("set.log.2.gz"));
        // One step to the next row crosses from one file into another, so the file name shown has
        // to follow the row and not the set.
        viewer.click("ButSup");
        QCOMPARE(viewer.text("LabGetFile"), QStringLiteral("set.log.1"));

        viewer.trigger("File");
        QCOMPARE(Rules(viewer), (QStringList{"two", "one", "new"}));
        // Opening the live log without a list of older ones ends the set: only its own row remains
        // and the title no longer counts any.
        QVERIFY(viewer.form->OpenLog(viewer.dir.path(QStringLiteral("set.log"))));
        QCOMPARE(Rules(viewer), QStringList{"new"});
        QCOMPARE(viewer.form->windowTitle(), QStringLiteral("set.log - Firewall Log Viewer"));
        QVERIFY(viewer.form->OpenLog(viewer.dir.path(QStringLiteral("set.log")),
                                     {viewer.dir.path(QStringLiteral("set.log.1"))}));
        QCOMPARE(Rules(viewer), (QStringList{"one", "new"}));
        QCOMPARE(viewer.form->windowTitle(), QStringLiteral("set.log and 1 older log - Firewall Log Viewer"));

        // A damaged older file is named, and the others load when the user
        // chooses so: in the menu's load and in the background load at the start.
        viewer.dir.writeFile(QStringLiteral("set.log.3.gz"), QByteArray("\x1f\x8b\x08\x00garbage", 12) + "more");
        const QStringList withDamaged = {viewer.dir.path(QStringLiteral("set.log.3.gz")),
                                         viewer.dir.path(QStringLiteral("set.log.1"))};
        QList<Message> shown;
        bool choose = false;
        // The handler collects the messages and, once choose is true, takes the choice a message
        // offers by calling chosen. The handler that was installed before is returned and kept, so
        // it can be put back.
        const MessageHandler kept = SetMessageHandler([&](const Message &message) {
            shown.append(message);
            if (choose && message.chosen)
                message.chosen();
        });
        // With choose still false the question goes unanswered. OpenLog then has to report
        // failure, although set.log and set.log.1 could both be read.
        QVERIFY(!viewer.form->OpenLog(viewer.dir.path(QStringLiteral("set.log")), withDamaged));
        QCOMPARE(Rules(viewer), (QStringList{"one", "new"})); // the shown set stays
        choose = true;
        // The same call now succeeds, because the handler accepts the offer. The damaged file is
        // left out and the other two supply the rows.
        QVERIFY(viewer.form->OpenLog(viewer.dir.path(QStringLiteral("set.log")), withDamaged));
        QCOMPARE(Rules(viewer), (QStringList{"one", "new"}));
        StartOptions options;
        options.LogFile = viewer.dir.path(QStringLiteral("set.log"));
        options.OlderLogs = withDamaged;
        // Takes the same files through the load at the start, with the handler still accepting.
        // The title below says 1 older log and not 2, as it counts what was loaded and not what
        // was asked for.
        QVERIFY(Restart(viewer, options));
        QCOMPARE(Rules(viewer), (QStringList{"one", "new"}));
        QCOMPARE(viewer.form->windowTitle(), QStringLiteral("set.log and 1 older log - Firewall Log Viewer"));
        // The handler refers to the local variables shown and choose, so it must not stay
        // installed after they are gone.
        SetMessageHandler(kept);
        // One message for each attempt: the refused OpenLog, the accepted one and the restart.
        QCOMPARE(shown.size(), 3);
        for (const Message &message : shown) {
            QVERIFY2(message.detail.contains(QStringLiteral("set.log.3.gz cannot be read: the compressed file is damaged")),
                     qPrintable(message.detail));
            QCOMPARE(message.choice, QString::fromLatin1(Msg::LoadOtherLogs));
        }
    }

    // Opening another log replaces the rows, the count and the title and drops
    // the sort and the filters; one that cannot be loaded leaves the shown log
    // as it was and says why.
    void openingAnotherLog()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(Lines({"a", "b", "c"})));
        viewer.dir.writeLog(Lines({"x", "y"}), QStringLiteral("second.log"));
        // The first line of this log is valid and the second is not, so a file that can be read
        // only in part also has to be refused as a whole.
        viewer.dir.writeFile(QStringLiteral("broken.log"),
                             LogLine({.rule = QStringLiteral("ok")}).toUtf8() + "\r\nnot a log line\r\n");
        viewer.clickHeader(ColRule);
        viewer.clickHeader(ColRule); // descending: c b a
        // Together with the sort above, this gives the window both kinds of state that opening
        // another log has to drop. Without them the checks below would pass on a window that keeps
        // everything.
        QVERIFY(viewer.form->AddFilter({ColRule, FilterOperation::NotEquals, QStringLiteral("b")}));

        QVERIFY(viewer.form->OpenLog(viewer.dir.path(QStringLiteral("second.log"))));
        QCOMPARE(Rules(viewer), (QStringList{"x", "y"})); // file order
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("2 records"));
        QVERIFY(viewer.form->filters().isEmpty());
        QCOMPARE(viewer.form->windowTitle(), QStringLiteral("second.log - Firewall Log Viewer"));
        QCOMPARE(viewer.currentRow(), 1);
        // A section of -1 means that no column carries the sort arrow.
        QCOMPARE(viewer.header()->sortIndicatorSection(), -1);

        for (const char *bad : {"missing.log", "broken.log"}) {
            // Cleared in each round, so the exact comparison below also proves that one failed
            // opening gives just one message.
            viewer.recorder.messages.clear();
            QVERIFY(!viewer.form->OpenLog(viewer.dir.path(QString::fromLatin1(bad))));
            QCOMPARE(viewer.recorder.texts(), QStringList{QStringLiteral("The log %1 cannot be opened.").arg(bad)});
            QVERIFY(viewer.recorder.messages[0].detail.contains(QString::fromLatin1(bad)));
            QCOMPARE(Rules(viewer), (QStringList{"x", "y"}));
            QCOMPARE(viewer.form->windowTitle(), QStringLiteral("second.log - Firewall Log Viewer"));
            // A failed opening must not change the remembered path either, since the reload reads
            // from it. The reload below would otherwise try the broken log.
            QVERIFY(viewer.form->logPath().endsWith(QStringLiteral("second.log")));
        }
        // The menu reload reads the log opened last.
        viewer.recorder.messages.clear();
        viewer.trigger("File");
        QCOMPARE(Rules(viewer), (QStringList{"x", "y"}));
        QVERIFY(viewer.recorder.messages.isEmpty());
    }

    // A drop of one log file opens it; anything else is refused.
    void droppedFileIsOpened()
    {
        // Without a drag in progress, the window's drop handlers are called directly.
        struct DropTarget : Form1 {
            using Form1::dragEnterEvent;
            using Form1::dropEvent;
        };
        // The log and the configuration are written here instead of by start, because the window
        // has to be a DropTarget and is put into the viewer by hand.
        LoadedViewer viewer;
        viewer.dir.writeLog(Lines({"a"}));
        viewer.dir.writeConfig();
        viewer.dir.writeLog(Lines({"dropped"}), QStringLiteral("dropped.log"));
        auto *target = new DropTarget;
        // The viewer owns the window from here on. The plain pointer stays valid only as long as
        // the viewer keeps this window.
        viewer.form.reset(target);
        QVERIFY(target->Form_Load());
        // Calling the handlers directly bypasses Qt's own check of this property. Without it a
        // real drag would never reach the window, so it is tested separately.
        QVERIFY(target->acceptDrops());

        // Sends the entering and the drop with the same data and returns true only if both are
        // accepted. The drop is sent even after a refused entering, so the drop handler has to
        // check the data by itself.
        const auto drag = [&](const QList<QUrl> &urls) {
            QMimeData data;
            data.setUrls(urls);
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            target->dragEnterEvent(&enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            target->dropEvent(&drop);
            return enter.isAccepted() && drop.isAccepted();
        };
        const QUrl log = QUrl::fromLocalFile(viewer.dir.path(QStringLiteral("dropped.log")));
        // The refused cases: two files at once, a folder, and an address that isn't a local file.
        // The shown log is compared after all three, so none of them may have opened anything.
        QVERIFY(!drag({log, log}));
        QVERIFY(!drag({QUrl::fromLocalFile(viewer.dir.path(QStringLiteral(".")))}));
        QVERIFY(!drag({QUrl(QStringLiteral("https://example.org/fw.log"))}));
        QCOMPARE(Rules(viewer), QStringList{"a"});
        QVERIFY(drag({log}));
        QCOMPARE(Rules(viewer), QStringList{"dropped"});
    }

    // Columns, the search column, the window's and the views' sizes and the
    // recent logs come back at the next start; the refresh button still
    // returns the columns to their designed layout.
    void stateSurvivesARestart()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(Lines({"a", "b"})));
        // Taken before anything is changed, as the reference for the check after the restart.
        const SavedColumns designed = viewer.form->columnLayout();
        viewer.header()->resizeSection(ColRule, 333);
        // moveSection counts in visual positions, so the column's number is first translated into
        // the place where it stands now.
        viewer.header()->moveSection(viewer.header()->visualIndex(ColOwner), 0);
        viewer.header()->hideSection(ColDirection);
        auto *combo = viewer.control<QComboBox>("CombSearch");
        combo->setCurrentIndex(ColFrom);
        // Qt emits activated only when a user picks an entry, not when the index is set from code.
        // The test emits it itself so that the window takes the choice as the user's.
        emit combo->activated(ColFrom);
        const QSize userSize = viewer.form->size() + QSize(200, 100);
        viewer.form->resize(userSize);
        QTRY_COMPARE(viewer.form->size(), userSize);
        viewer.dir.writeLog(Lines({"other"}), QStringLiteral("other.log"));
        // Opening a second log gives the list of recent files two entries, whose order can be
        // checked after the restart.
        QVERIFY(viewer.form->OpenLog(viewer.dir.path(QStringLiteral("other.log"))));

        QVERIFY(Restart(viewer));
        QCOMPARE(viewer.header()->sectionSize(ColRule), 333);
        QCOMPARE(viewer.header()->visualIndex(ColOwner), 0);
        QVERIFY(viewer.header()->isSectionHidden(ColDirection));
        QCOMPARE(viewer.control<QComboBox>("CombSearch")->currentIndex(), int(ColFrom));
        QCOMPARE(viewer.form->searchState().SearchColumn, int(ColFrom));
        QTRY_COMPARE(viewer.form->size(), userSize);
        ViewerSettings settings;
        // This run opened config.ini's log again.
        QCOMPARE(settings.recentFiles(),
                 (QStringList{viewer.dir.path(QStringLiteral("fw.log")), viewer.dir.path(QStringLiteral("other.log"))}));
        // The header has the user's width of 333 again, yet columnLayout still has to give the
        // designed widths. If it took over the restored ones, the refresh button would have
        // nothing to go back to.
        QCOMPARE(viewer.form->columnLayout().Widths, designed.Widths);

        viewer.click("PicRefresh");
        QCOMPARE(viewer.header()->visualIndex(ColOwner), int(ColOwner));
        // A twip is 1/1440 of an inch, so the designed 3000 are 200 pixels at 96 dots per inch.
        // The conversion uses the window's own resolution to hold on other screens too.
        QCOMPARE(viewer.header()->sectionSize(ColRule), TwipsToPixels(3000, viewer.form->logicalDpiX()));
    }

    // Settings that do not read back are ignored: the start looks as a first one.
    void unreadableSettingsAreIgnored()
    {
        LoadedViewer viewer;
        QVERIFY(QDir().mkpath(viewer.dir.path(QStringLiteral("xdg-config/fwlogview"))));
        // Written before the start, which reads it. Each entry is wrong in its own way: plain text
        // where a saved state belongs, a state that is too short, a column number out of range,
        // and a size that is no size.
        viewer.dir.writeFile(QStringLiteral("xdg-config/fwlogview/fwlogview.conf"),
                             "[window]\ngeometry=garbage\n[list]\ncolumns=@ByteArray(\\x1\\x2)\n"
                             "[search]\ncolumn=42\n[view0]\nsize=wide\n[files]\nrecent=\n");
        QVERIFY(viewer.start(Lines({"a"})));
        QVERIFY(viewer.recorder.messages.isEmpty());
        QCOMPARE(viewer.form->centralWidget()->size(), viewer.form->DesignedClientSize(View::Log));
        QCOMPARE(viewer.header()->visualIndex(ColOwner), int(ColOwner));
        QCOMPARE(viewer.form->searchState().SearchColumn, 0);
        ViewerSettings settings;
        // The settings report an unusable entry as absent and not as a default value, so the
        // caller can tell that the user has chosen nothing.
        QCOMPARE(settings.viewSize(0), std::nullopt);
        QCOMPARE(settings.searchColumn(), std::nullopt);
    }

    // Uses a settings file of its own, so no window is needed and the list begins empty.
    void recentFilesAreDistinctNewestFirstAndAtMostTen()
    {
        TempWorkDir dir;
        ViewerSettings settings(dir.path(QStringLiteral("s.conf")));
        // Of the twelve paths the list keeps the newest ten, from 12 down to 3; 1 and 2 fall out.
        for (int i = 1; i <= 12; ++i)
            settings.addRecentFile(QStringLiteral("/logs/%1.log").arg(i));
        // Adding 5 again moves it to the front instead of entering it twice. The list is then 5,
        // 12, 11, 10 and so on down to 3 without a second 5, still ten entries long.
        settings.addRecentFile(QStringLiteral("/logs/5.log"));
        const QStringList files = settings.recentFiles();
        QCOMPARE(files.size(), ViewerSettings::MaxRecentFiles);
        QCOMPARE(files.first(), QStringLiteral("/logs/5.log"));
        QCOMPARE(files.mid(1, 3), (QStringList{"/logs/12.log", "/logs/11.log", "/logs/10.log"}));
        QCOMPARE(files.count(QStringLiteral("/logs/5.log")), 1);
        QVERIFY(!files.contains(QStringLiteral("/logs/2.log")));
    }

    // Each shortcut does what its menu entry does.
    void shortcuts()
    {
        LoadedViewer viewer;
        // Rows 0, 2 and 3 match the search for "tcp" and row 1 does not, so the search has a row
        // to skip and can go round the end in both directions.
        QVERIFY(viewer.start(Lines({"tcp one", "other", "tcp two", "tcp three"})));
        Form1 &form = *viewer.form;
        QApplication::setActiveWindow(&form);
        // Shortcuts reach only the active window, so the key presses below have to wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const auto press = [&](QKeyCombination key) { QTest::keySequence(&form, QKeySequence(key)); };

        press(Qt::CTRL | Qt::Key_2);
        QCOMPARE(form.view(), View::Zoom);
        press(Qt::CTRL | Qt::Key_3);
        QCOMPARE(form.view(), View::Help);
        press(Qt::CTRL | Qt::Key_1);
        QCOMPARE(form.view(), View::Log);
        press(QKeyCombination(Qt::Key_F1));
        QCOMPARE(form.view(), View::Help);

        // Pressed while the help is shown: the shortcut has to change to the log view and also put
        // the focus into the search box, because the typing that follows goes there.
        press(Qt::CTRL | Qt::Key_F);
        QCOMPARE(form.view(), View::Log);
        auto *search = viewer.control<QLineEdit>("TxtSearch");
        QCOMPARE(QApplication::focusWidget(), search);
        QTest::keyClicks(search, QStringLiteral("tcp"));
        auto *combo = viewer.control<QComboBox>("CombSearch");
        combo->setCurrentIndex(ColRule);
        emit combo->activated(ColRule);
        QList<int> found;
        // F3 twice finds rows 0 and 2. Shift+F3 goes back to 0, then past the beginning to 3, the
        // last match, and then to 2.
        for (QKeyCombination key : {QKeyCombination(Qt::Key_F3), QKeyCombination(Qt::Key_F3),
                                    QKeyCombination(Qt::SHIFT | Qt::Key_F3), QKeyCombination(Qt::SHIFT | Qt::Key_F3),
                                    QKeyCombination(Qt::SHIFT | Qt::Key_F3)}) {
            press(key);
            found.append(viewer.selectedRow());
        }
        QCOMPARE(found, (QList<int>{0, 2, 0, 3, 2})); // backwards from the first match goes on from the end
        QVERIFY(viewer.recorder.messages.isEmpty());

        // Enter on a row opens it in the zoom view.
        viewer.clickRow(1);
        // The Enter key has to arrive at the list, and the focus was last in the search box.
        viewer.list()->setFocus();
        QTest::keyClick(viewer.list(), Qt::Key_Return);
        QCOMPARE(form.view(), View::Zoom);
        QCOMPARE(viewer.text("LabGetRule"), QStringLiteral("other"));
    }

    // Every shortcut sits in a menu, and no two share a key.
    void shortcutsAreInTheMenus()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(Lines({"a"})));
        QStringList keys;
        // Looks at the actions of the whole window and not only at those of the menus. An action
        // that has a key but was never put into a menu would otherwise go unnoticed.
        for (const QAction *action : viewer.form->findChildren<QAction *>()) {
            for (const QKeySequence &key : action->shortcuts()) {
                // When two enabled actions share a key, Qt reports it as ambiguous and triggers
                // neither, so a duplicate would disable both.
                QVERIFY2(!keys.contains(key.toString()), qPrintable(key.toString()));
                keys.append(key.toString());
                // An action that belongs to no widget isn't reached by its shortcut, however it is
                // set.
                QVERIFY2(!action->associatedObjects().isEmpty(), qPrintable(action->text()));
            }
        }
        // The loop above would also pass for a window without any shortcuts, so the main keys are
        // asked for by name.
        for (const char *key : {"Ctrl+O", "F5", "Ctrl+F", "F3", "Shift+F3", "Ctrl+Q", "F1", "Ctrl+1", "Ctrl+2",
                                "Ctrl+3", "Ctrl+C", "Ctrl+A"})
            QVERIFY2(keys.contains(QString::fromLatin1(key)), key);
    }
};

FWLOG_TEST_CLASS(Form1WindowTest)
#include "tst_form1_window.moc"
