// The main window's start, its two reload commands, its views, the help text,
// the progress bar, the background picture and its shutdown.
#include "filterform.h"
#include "formstats.h"
#include "tools.h"
#include "twips.h"
#include "uifixture.h"
#include "testclasses.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <cmath>

namespace {

// Takes the main window from start to exit on logs in a temporary directory and compares its
// controls, rows and messages after each step. Tests of failed or special starts declare the
// directory, the message recorder and then the Form1 themselves; the others leave that to
// LoadedViewer. Many use FourLines(): rules a to d with types 1 and 2 in turn, which load as two
// denied and two permitted rows, so that the orders left by a sort, a filter and a reload can be
// told apart.
QStringList FourLines()
{
    return {LogLine({.type = '1', .rule = QStringLiteral("a")}),
            LogLine({.type = '2', .rule = QStringLiteral("b"), .action = QStringLiteral("Permitted")}),
            LogLine({.type = '1', .rule = QStringLiteral("c")}),
            LogLine({.type = '2', .rule = QStringLiteral("d"), .action = QStringLiteral("Permitted")})};
}

// Converts with the widget's own resolution, so the expected sizes hold on other screens too: 1440
// twips are one inch, 96 pixels at 96 dpi.
int Pixels(const QWidget *widget, int twips)
{
    return TwipsToPixels(twips, widget->logicalDpiX());
}

} // namespace

class Form1LifecycleTest : public QObject {
    Q_OBJECT

private slots:
    void startupFailuresEndWithTheirMessage_data()
    {
        QTest::addColumn<QByteArray>("config"); // empty: no config.ini at all
        QTest::addColumn<bool>("writeLog");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");

        // Three lines are enough; the picture's name is an optional fourth.
        const QByteArray good = "x\r\nfw.log\r\n#\r\n";
        const QString configText = QString::fromLatin1(Msg::ConfigError);
        const QString logText = QString::fromLatin1(Msg::LogError);
        // The box says where it looked: the working directory and the configuration folder.
        const QString looked = QStringLiteral("Looked for config.ini in the working directory (");
        QTest::newRow("no config.ini") << QByteArray() << true << configText << "Error !" << looked;
        // The last two lines are empty, yet they count as four and five: a fifth line is refused
        // even without text.
        QTest::newRow("config.ini with a fifth line")
            << QByteArray("x\r\nfw.log\r\n#\r\n\r\n\r\n") << true << configText << "Error !" << looked;
        QTest::newRow("log missing") << good << false << logText << "Error !!!" << "fw.log does not exist";
        // The log is there and readable, but the picture is reported and the table must stay
        // empty: no rows are taken from the log before the picture has been read.
        QTest::newRow("picture unreadable, log untouched")
            << QByteArray("x\r\nfw.log\r\n#\r\nmissing.png") << true << logText << "Error !!!" << "missing.png";
    }

    void startupFailuresEndWithTheirMessage()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, writeLog);
        // Declared before the form, and so destroyed after it: the form has its files and the
        // recorder in place to the end.
        TempWorkDir dir;
        MessageRecorder recorder;
        if (!config.isEmpty())
            dir.writeFile(QStringLiteral("config.ini"), config);
        if (writeLog)
            dir.writeLog(FourLines());
        Form1 form;
        // Without options the start depends on config.ini; a failure here gives false and leaves
        // the window hidden.
        QVERIFY(!form.Form_Load());
        QVERIFY(!form.isVisible());
        QCOMPARE(form.table().rowCount(), 0);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("LabNbItems"))->text(), QStringLiteral("0 records"));
        // Has to come before messages[0] is read: a failed comparison leaves the test, so the
        // index is valid below.
        QCOMPARE(recorder.messages.size(), 1);
        QTEST(recorder.messages[0].text, "text");
        QTEST(recorder.messages[0].title, "title");
        QCOMPARE(recorder.messages[0].style, int(StyleStop));
        QFETCH(QString, detail);
        QVERIFY2(recorder.messages[0].detail.contains(detail), qPrintable(recorder.messages[0].detail));
    }

    // A log named on the command line that cannot be read is named with its
    // cause, and the window stays open with File > Open at hand; the rows
    // before a bad line stay.
    void namedLogThatFailsKeepsTheWindow_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << "gone.log" << QByteArray() << 0 << "gone.log does not exist";
        QTest::newRow("bad line") << "broken.log"
                                  << (LogLine({.rule = QStringLiteral("ok")}).toUtf8() + "\r\nno log line\r\n") << 1
                                  << "Line 2 of";
    }

    void namedLogThatFailsKeepsTheWindow()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        TempWorkDir dir; // no config.ini: the named log needs none
        MessageRecorder recorder;
        if (!content.isEmpty())
            dir.writeFile(fileName, content);
        Form1 form;
        StartOptions options;
        options.LogFile = dir.path(fileName);
        // True in spite of the unreadable log, while a start from config.ini gives false on the
        // same failure: here the user can still open another file.
        QVERIFY(form.Form_Load(options));
        QVERIFY(form.isVisible());
        QTEST(int(form.table().rowCount()), "rows");
        QCOMPARE(recorder.texts(), QStringList{QStringLiteral("The log %1 cannot be opened.").arg(fileName)});
        QCOMPARE(recorder.messages[0].title, QStringLiteral("Firewall Log Viewer"));
        QFETCH(QString, cause);
        QVERIFY2(recorder.messages[0].detail.contains(cause), qPrintable(recorder.messages[0].detail));
        QCOMPARE(form.windowTitle(), AppTitleWithVersion());
        QVERIFY(form.findChild<QAction *>(QStringLiteral("OpenSubMenu"))->isEnabled());
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("LabNbItems"))->text(),
                 QStringLiteral("%1 records").arg(form.table().rowCount()));
    }

    void badLineKeepsTheRowsBeforeItAndNamesTheLine()
    {
        TempWorkDir dir;
        MessageRecorder recorder;
        dir.writeLog({FourLines()[0], QStringLiteral("this is no log line at all")});
        dir.writeConfig();
        Form1 form;
        QVERIFY(!form.Form_Load());
        QCOMPARE(form.table().rowCount(), 1);
        QCOMPARE(recorder.texts(), QStringList{QString::fromLatin1(Msg::LogError)});
        QVERIFY(recorder.messages[0].detail.contains(QStringLiteral("Line 2")));
    }

    void startupShowsTheLog()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(FourLines()));
        Form1 &form = *viewer.form;
        QVERIFY(viewer.recorder.messages.isEmpty());
        QVERIFY(form.isVisible());
        QCOMPARE(form.windowTitle(), QStringLiteral("fw.log - Firewall Log Viewer"));
        QCOMPARE(viewer.control<QGroupBox>("Frame1")->title(), AppTitleWithVersion());
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("4 records"));
        // The form's row numbers count from 1, those of the list from 0: this line and the next
        // both mean the first row.
        QCOMPARE(form.currentRowNumber(), 1);
        QCOMPARE(viewer.selectedRow(), 0);
        QCOMPARE(form.view(), View::Log);
        QVERIFY(!viewer.control<QProgressBar>("ProgBar")->isVisible());
        QCOMPARE(form.counters().NbDeny, 2);
        QCOMPARE(form.counters().NbPermit, 2);

        auto *combo = viewer.control<QComboBox>("CombSearch");
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i)
            entries.append(combo->itemText(i));
        // Port occurs twice, once after From and once after To, so only the position tells the two
        // apart. Host comes last, after the eleven entries that correspond to the columns.
        QCOMPARE(entries, (QStringList{"Type", "Date", "Rule", "Action", "Direction", "Protocol", "From", "Port",
                                       "To", "Port", "Owner", "Host"}));
        QCOMPARE(combo->currentText(), QStringLiteral("Type"));
        QCOMPARE(form.searchState().SearchColumn, 0);
        QCOMPARE(form.searchState().NextStartRow, 1);

        const std::array<int, ColumnCount> startWidths = {800, 2000, 3000, 1440, 1000, 1000,
                                                          1440, 800,  1440, 800,  6000};
        for (int column = 0; column < ColumnCount; ++column) {
            const int pixels = viewer.header()->sectionSize(column);
            QCOMPARE(pixels, Pixels(&form, startWidths[size_t(column)]));
            // The layout is derived from the pixels and not from the designed twips, so rounding
            // shows in it: at 96 dpi 800 twips become 53 pixels, which read back as 53 * 15 = 795.
            QCOMPARE(form.columnLayout().Widths[size_t(column)],
                     int(std::nearbyint(pixels * 1440.0 / form.logicalDpiX())));
            QCOMPARE(form.columnLayout().Positions[size_t(column)], column + 1);
        }
    }

    // Both reloads bring back every row in file order and keep the search and
    // sort state; only the refresh button resets the current row, the count
    // and the columns. With the log gone, both leave the list empty.
    void reloadCommandsDiffer_data()
    {
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("logGone");
        QTest::newRow("menu") << false << false;
        QTest::newRow("button") << true << false;
        QTest::newRow("menu, log gone") << false << true;
        QTest::newRow("button, log gone") << true << true;
    }

    // Brings sort, filter, search, current row and columns out of their initial state, removes the
    // log if asked, reloads, and then checks which of these came back. The order of the steps
    // matters, since each later expectation is worked out from the list the earlier steps left.
    void reloadCommandsDiffer()
    {
        QFETCH(bool, button);
        QFETCH(bool, logGone);
        LoadedViewer viewer;
        QVERIFY(viewer.start(FourLines()));
        Form1 &form = *viewer.form;
        QHeaderView *header = viewer.header();
        // Taken before the columns are changed: the refresh button has to restore exactly this.
        const SavedColumns saved = form.columnLayout();

        viewer.clickHeader(ColRule); // text sort, ascending
        viewer.clickHeader(ColRule); // descending: d c b a
        viewer.clickRow(1);          // "c"
        QCOMPARE(viewer.cell(1, ColRule), QStringLiteral("c"));
        form.Filter(ColAction, QStringLiteral("blocked")); // c a
        // The current row follows its entry: "c" was number 2 in d c b a and is number 1 once the
        // filter leaves c a.
        QCOMPARE(form.currentRowNumber(), 1);
        viewer.control<QLineEdit>("TxtSearch")->setText(QStringLiteral("deny"));
        viewer.click("ButtonSearch");
        // The search looks in the Type column and hits the first row, so the next search would
        // start at row 2.
        QCOMPARE(form.searchState().NextStartRow, 2);
        header->moveSection(header->visualIndex(ColOwner), 0);
        header->resizeSection(ColDate, 0);
        if (logGone)
            QVERIFY(QFile::remove(viewer.dir.path(QStringLiteral("fw.log"))));

        if (button)
            QTest::mouseClick(viewer.control<QToolButton>("PicRefresh"), Qt::LeftButton);
        else
            viewer.trigger("File");
        // The load runs in the background; the list, the messages and the progress bar are final
        // only after this.
        QVERIFY(viewer.waitForLoad());

        QCOMPARE(viewer.recorder.texts(), logGone ? QStringList{QString::fromLatin1(Msg::LogError)} : QStringList());
        QCOMPARE(viewer.columnTexts(ColRule),
                 logGone ? QStringList() : (QStringList{"a", "b", "c", "d"}));
        // The bar is hidden after a complete load and stays up after a failed one.
        QCOMPARE(viewer.control<QProgressBar>("ProgBar")->isVisible(), logGone);
        QCOMPARE(viewer.control<QListWidget>("HelpList")->count(), 65);
        QCOMPARE(form.searchState().NextStartRow, 2);
        QVERIFY(!form.sortState().textSortOn());
        QVERIFY(!form.sortState().textSortAscending()); // the next text sort is ascending again

        // The count follows the list: the reload dropped the filter.
        const int rows = logGone ? 0 : 4;
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("%1 records").arg(rows));
        if (button) {
            QCOMPARE(form.currentRowNumber(), logGone ? std::nullopt : std::optional<qsizetype>(1));
            QCOMPARE(header->visualIndex(ColOwner), ColOwner);
            // The saved width is in twips and has to be turned back into pixels: at 96 dpi 133
            // pixels are saved as 1995 twips, which give 133 again.
            QCOMPARE(header->sectionSize(ColDate), TwipsToPixels(saved.Widths[ColDate], form.logicalDpiX()));
            QCOMPARE(viewer.control<QToolButton>("PicRefresh")->cursor().shape(), Qt::BusyCursor);
        } else {
            QCOMPARE(form.currentRowNumber(), std::nullopt); // its row went with the old rows
            QCOMPARE(header->visualIndex(ColOwner), 0);
            QCOMPARE(header->sectionSize(ColDate), 0);
        }
    }

    void viewsAndWidths_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<View>("view");
        QTest::newRow("zoom tab") << "tab 1" << View::Zoom;
        QTest::newRow("help tab") << "tab 2" << View::Help;
        QTest::newRow("log tab after zoom") << "tab 1, tab 0" << View::Log;
        QTest::newRow("Help menu") << "Help" << View::Help;
        QTest::newRow("zoom button") << "ButZoom" << View::Zoom;
        QTest::newRow("arrow button in help view") << "Help, ButListNext" << View::Log;
    }

    void viewsAndWidths()
    {
        QFETCH(QString, how);
        QFETCH(View, view);
        LoadedViewer viewer;
        QVERIFY(viewer.start(FourLines()));
        // A step is "tab" with an index, the Help menu, or the object name of a button. "tab 1,
        // tab 0" clicks the zoom tab and then the log tab, mid(4) being the digit.
        for (const QString &step : how.split(QStringLiteral(", "))) {
            if (step.startsWith(QStringLiteral("tab ")))
                viewer.clickTab(step.mid(4).toInt());
            else if (step == QStringLiteral("Help"))
                viewer.trigger("Help");
            else
                viewer.click(qPrintable(step));
        }
        Form1 &form = *viewer.form;
        const bool zoom = view == View::Zoom;
        QCOMPARE(form.view(), view);
        // The values of View double as tab indexes, so their order and that of the tabs have to
        // agree.
        QCOMPARE(viewer.control<QTabBar>("SSTab1")->currentIndex(), int(view));
        QCOMPARE(viewer.list()->isVisible(), view == View::Log);
        QCOMPARE(viewer.control<QGroupBox>("Frame2")->isVisible(), zoom);
        QCOMPARE(viewer.control<QGroupBox>("Frame3")->isVisible(), view == View::Help);
        QCOMPARE(viewer.control<QGroupBox>("FrameButtons")->isVisible(), !zoom);
        // The view widths count the window's two 45-twip borders.
        QCOMPARE(form.centralWidget()->width(), Pixels(&form, (zoom ? 6100 : 10695) - 90));
        QCOMPARE(viewer.control<QGroupBox>("Frame1")->width(), Pixels(&form, zoom ? 5800 : 10335));
        QCOMPARE(viewer.control<QTabBar>("SSTab1")->width(), Pixels(&form, zoom ? 5500 : 10070));
        QVERIFY(viewer.control<QLineEdit>("TxtSearch")->isVisible());
        QVERIFY(viewer.recorder.messages.isEmpty());
    }

    // A menu reload, a button reload, a failed reload and opening the view must in turn leave the
    // 65 entries as they are; a step that filled the list again would raise the count.
    void helpTextAfterReloads()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(FourLines()));
        auto *help = viewer.control<QListWidget>("HelpList");
        QCOMPARE(help->count(), 65);
        QCOMPARE(help->item(2)->text(), QStringLiteral(" Hints : "));
        QVERIFY(help->item(12)->text().startsWith(QStringLiteral("  9. ")));
        viewer.trigger("File");
        QTest::mouseClick(viewer.control<QToolButton>("PicRefresh"), Qt::LeftButton);
        QVERIFY(viewer.waitForLoad());
        // The file goes only after the running load has ended; removed earlier, it could make that
        // load fail and add a second message.
        QVERIFY(QFile::remove(viewer.dir.path(QStringLiteral("fw.log"))));
        viewer.trigger("File"); // fails
        QCOMPARE(viewer.recorder.messages.size(), 1);
        QCOMPARE(help->count(), 65);
        viewer.clickTab(1);
        viewer.trigger("Help");
        QCOMPARE(viewer.form->view(), View::Help);
        QCOMPARE(help->count(), 65);
    }

    // The bar follows the read position but is not redrawn for every line.
    void progressBarMovesInCoarseSteps()
    {
        LoadedViewer viewer;
        QStringList lines;
        for (int i = 0; i < 20000; ++i)
            lines.append(LogLine({.rule = QStringLiteral("rule %1").arg(i)}));
        QVERIFY(viewer.start(lines));
        auto *bar = viewer.control<QProgressBar>("ProgBar");
        QList<int> values;
        // Connected after the first load, so the list holds the changes of the reload alone.
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) { values.append(value); });
        viewer.trigger("File");
        const qint64 length = QFileInfo(viewer.dir.path(QStringLiteral("fw.log"))).size();
        QCOMPARE(bar->maximum(), int(length));
        QVERIFY(!values.isEmpty());
        // The bar counts bytes, but may change at most about once per whole percent: 0 to 100 are
        // 101 values.
        QVERIFY2(values.size() <= 101, qPrintable(QString::number(values.size())));
        QCOMPARE(values.last(), int(length));
        // Sorted values mean that the bar does not run backwards; a reset to 0 can only come
        // first.
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QVERIFY(!bar->isVisible());
    }

    void backgroundPictureIsTiledUnderTheRows()
    {
        TempWorkDir dir;
        MessageRecorder recorder;
        QImage tile(8, 8, QImage::Format_RGB32);
        tile.fill(QColor(200, 220, 255));
        // The picture must exist before Form_Load(), which gives up when it cannot be read.
        QVERIFY(tile.save(dir.path(QStringLiteral("bg.png"))));
        dir.writeLog(FourLines());
        dir.writeConfig(QStringLiteral("fw.log"), QStringLiteral("#"), QStringLiteral("bg.png"));
        Form1 form;
        QVERIFY(form.Form_Load());
        const QBrush base = form.findChild<QTableView *>(QStringLiteral("ListView1"))->palette().brush(QPalette::Base);
        QCOMPARE(base.style(), Qt::TexturePattern);
        // The texture keeps the picture's own 8 by 8 pixels; the brush repeats it, so it must not
        // be stretched to the list.
        QCOMPARE(base.texture().size(), QSize(8, 8));
    }

    // Closing the main window closes the tools window, the filter dialog and the
    // statistics; a second filter command raises the open dialog.
    void closingTheWindowClosesTheOthers()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start({LogLine({.from = QStringLiteral("127.0.0.1")})}));
        Form1 &form = *viewer.form;
        viewer.trigger("FilerSubMenu");
        QTest::mouseClick(viewer.control<QToolButton>("PicFilter"), Qt::LeftButton);
        QCOMPARE(form.findChildren<FilterForm *>().size(), 1);
        // QPointer turns null when its object is deleted, so the wait at the end can watch the
        // deletion without touching a dead window.
        QPointer<FilterForm> filter = form.findChild<FilterForm *>();
        viewer.trigger("StatsSubMenu");
        QPointer<FormStats> stats = form.findChild<FormStats *>();
        QVERIFY(stats && stats->isVisible());
        viewer.click("ButZoom");
        viewer.click("ComlookupFrom");
        QPointer<Tools> tools;
        // Searched among the application's windows and not below the form, so it is found whatever
        // its parent is.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<Tools *>(window))
                tools = found;
        }
        QVERIFY(tools && tools->isVisible());
        QCOMPARE(tools->findChild<QLabel *>(QStringLiteral("LabIP"))->text(), QStringLiteral("127.0.0.1"));

        viewer.trigger("ExitSubMenu");
        QVERIFY(!form.isVisible());
        // The windows may be deleted only when the event loop runs, so this waits instead of
        // checking once.
        QTRY_VERIFY(!filter && !stats && !tools);
    }
};

FWLOG_TEST_CLASS(Form1LifecycleTest)
#include "tst_form1_lifecycle.moc"
