// The zoom panel: its fields and the action colour, stepping, the address
// modes, the tools window and the port-list program.
#include "dns.h"
#include "lookupservice.h"
#include "tools.h"
#include "uifixture.h"
#include "testclasses.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace {

// Row n, counted from 0, has the rule r(n+1) and a time ending in the same digit: row 3 is r4 at
// 00:00:04. The rule shown in the panel therefore tells which row it is on.
QStringList SixRules()
{
    QStringList lines;
    for (int i = 1; i <= 6; ++i)
        lines.append(LogLine({.time = QStringLiteral("00:00:0%1").arg(i), .rule = QStringLiteral("r%1").arg(i)}));
    return lines;
}

// Reads the Text role, which carries the action's colour. The border is drawn with WindowText and
// is checked on its own in actionColour.
QColor ActionColour(const LoadedViewer &viewer)
{
    return viewer.control<QLabel>("LabAction")->palette().color(QPalette::Text);
}

// Looks through the windows of the whole process and skips hidden ones, so a Tools window that was
// closed counts as none. Returns null when there is none; the pointer is not the caller's to
// delete.
Tools *OpenTools()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *tools = qobject_cast<Tools *>(window); tools && tools->isVisible())
            return tools;
    }
    return nullptr;
}

void DoubleClick(const LoadedViewer &viewer, const char *field)
{
    QTest::mouseDClick(viewer.control<QLineEdit>(field), Qt::LeftButton);
}

// Opens the zoom view on a row as the user does: a double-click on it.
void ZoomOn(const LoadedViewer &viewer, int row)
{
    QTableView *list = viewer.list();
    const QModelIndex index = list->model()->index(row, 0);
    // A row outside the visible part has a rectangle outside the viewport, where a click would
    // miss it, so the list is scrolled first.
    list->scrollTo(index);
    const QPoint where = list->visualRect(index).center();
    // The clicks go to the viewport, because that is the widget of an item view that receives the
    // mouse and the one visualRect measures in. The single click makes the row current, as the
    // first half of a real double-click would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
}

} // namespace

// Tests of the zoom view through its own controls. They compare either the texts in the boxes or
// currentRowNumber, which counts from 1, while rows of the list are counted from 0.
class Form1ZoomTest : public QObject {
    Q_OBJECT

private slots:
    // An empty port in the log has to appear as 0 in the panel, for the source and the destination
    // separately.
    void fieldsOfTheCurrentRow_data()
    {
        QTest::addColumn<QString>("portFrom");
        QTest::addColumn<QString>("portTo");
        QTest::newRow("both ports") << "1025" << "53";
        QTest::newRow("empty source port shows 0") << "" << "53";
        QTest::newRow("empty destination port shows 0") << "1025" << "";
    }

    void fieldsOfTheCurrentRow()
    {
        QFETCH(QString, portFrom);
        QFETCH(QString, portTo);
        LoadedViewer viewer;
        // Every field has a value of its own, so a box filled from the wrong column gives a wrong
        // text.
        LineFields fields{.time = QStringLiteral("12:34:56"), .rule = QStringLiteral("Allow DNS"),
                          .action = QStringLiteral("Permitted"), .direction = QStringLiteral("Out"),
                          .protocol = QStringLiteral("UDP"), .from = QStringLiteral("10.1.2.3"), .portFrom = portFrom,
                          .to = QStringLiteral("10.9.8.7"), .portTo = portTo,
                          .owner = QStringLiteral("C:\\WINDOWS\\system32\\svchost.exe")};
        // The row looked at is the second one; a panel that always showed the first row would
        // fail.
        QVERIFY(viewer.start({LogLine({}), LogLine(fields)}));
        ZoomOn(viewer, 1);
        QCOMPARE(viewer.form->view(), View::Zoom);
        QCOMPARE(viewer.form->currentRowNumber(), 2);
        QCOMPARE(viewer.text("LabAction"), QStringLiteral("Permitted"));
        QCOMPARE(viewer.text("TxtFrom"), QStringLiteral("10.1.2.3"));
        QCOMPARE(viewer.text("TxtPortFrom"), portFrom.isEmpty() ? QStringLiteral("0") : portFrom);
        QCOMPARE(viewer.text("TxtTo"), QStringLiteral("10.9.8.7"));
        QCOMPARE(viewer.text("TxtPortTo"), portTo.isEmpty() ? QStringLiteral("0") : portTo);
        // Compared with the list's cell and not with a fixed text: the panel has to show the
        // protocol just as the list does.
        QCOMPARE(viewer.text("TxtProto"), viewer.cell(1, ColProtocol));
        QCOMPARE(viewer.text("TxtDir"), QStringLiteral("Out"));
        QCOMPARE(viewer.text("LabGetDate"), QStringLiteral("01/Dec/2026 12:34:56"));
        QCOMPARE(viewer.text("LabGetRule"), QStringLiteral("Allow DNS"));
        QCOMPARE(viewer.text("LabGetOwner"), QStringLiteral("C:\\WINDOWS\\system32\\svchost.exe"));
    }

    // A system log's rows name their host; the native log's rows have none,
    // and stepping from one to the other shows and hides the line.
    void hostOfTheRow()
    {
        LoadedViewer viewer;
        const QString kernel = QStringLiteral(
            "Dec 14 08:01:0%1 %2 kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.4%1 DST=192.0.2.10 LEN=60 PROTO=TCP "
            "SPT=4432%1 DPT=22");
        QVERIFY(viewer.start({kernel.arg(1).arg(QStringLiteral("gw1")), kernel.arg(2).arg(QStringLiteral("gw2"))}));
        ZoomOn(viewer, 0);
        QCOMPARE(viewer.text("LabGetHost"), QStringLiteral("gw1"));
        QVERIFY(viewer.control<QLabel>("LabHost")->isVisible());
        viewer.click("ButSup");
        QCOMPARE(viewer.text("LabGetHost"), QStringLiteral("gw2"));

        LoadedViewer native;
        QVERIFY(native.start({LogLine({})}));
        ZoomOn(native, 0);
        // An empty text alone would leave a caption with nothing beside it, so the caption has to
        // be hidden too.
        QVERIFY(native.text("LabGetHost").isEmpty());
        QVERIFY(!native.control<QLabel>("LabHost")->isVisible());
    }

    // The actions of the rows shown one after the other, and the colour at the end.
    void actionColour_data()
    {
        // The colour depends on the rows shown before, so each row of the table is a sequence. An
        // action with neither word leaves the colour alone: after Blocked, Logged stays red. With
        // both words, red wins.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QColor>("colour");
        const QColor green(0, 255, 0);
        const QColor red(255, 0, 0);
        QTest::newRow("permitted") << QStringList{"Permitted"} << green;
        QTest::newRow("permitted in any case") << QStringList{"pErMiTtEd"} << green;
        QTest::newRow("blocked in any case") << QStringList{"BLOCKED"} << red;
        QTest::newRow("both words: red") << QStringList{"Permitted but Blocked"} << red;
        QTest::newRow("neither keeps the colour before") << QStringList{"Blocked", "Logged"} << red;
        QTest::newRow("neither keeps the colour before, green") << QStringList{"Permitted", "Logged"} << green;
        QTest::newRow("neither at first: default colour")
            << QStringList{"Logged"} << QApplication::palette().color(QPalette::Text);
    }

    void actionColour()
    {
        QFETCH(QStringList, actions);
        LoadedViewer viewer;
        QStringList lines;
        for (const QString &action : actions)
            lines.append(LogLine({.action = action}));
        QVERIFY(viewer.start(lines));
        viewer.click("ButZoom");
        // Begins at 1 because opening the zoom view has already shown the first row. Each click
        // shows one more action, and the colour is judged after the last.
        for (qsizetype i = 1; i < actions.size(); ++i)
            viewer.click("ButSup");
        QCOMPARE(viewer.text("LabAction"), actions.last());
        QTEST(ActionColour(viewer), "colour");
        // The text takes the colour; the border stays the plain single line.
        const QImage shown = viewer.control<QLabel>("LabAction")->grab().toImage();
        // The pixel at the left edge, halfway down, belongs to the border, which must not take on
        // the action's colour.
        QCOMPARE(shown.pixelColor(0, shown.height() / 2), QApplication::palette().color(QPalette::WindowText));
        QFETCH(QColor, colour);
        // The palette check above doesn't prove that the label paints with that role, so the
        // picture is searched as well. The outermost pixels are left out as border, and one pixel
        // of the exact colour is enough because smoothed letter edges are blended.
        bool textInColour = false;
        for (int y = 1; y < shown.height() - 1 && !textInColour; ++y) {
            for (int x = 1; x < shown.width() - 1 && !textInColour; ++x)
                textInColour = shown.pixelColor(x, y) == colour;
        }
        QVERIFY(textInColour);
    }

    // The four buttons move the current row only; the list keeps its selection.
    void steppingButtons_data()
    {
        // At either end, stepping stays where it is. Without a current row, previous and next have
        // nothing to start from and do nothing, while first and last still find their row.
        QTest::addColumn<int>("from"); // 0-based; -1: no current row
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expected"); // -1: none, the panel stays empty
        QTest::newRow("first") << 3 << "Command1" << 0;
        QTest::newRow("previous") << 3 << "ButInf" << 2;
        QTest::newRow("previous at row 1") << 0 << "ButInf" << 0;
        QTest::newRow("next") << 3 << "ButSup" << 4;
        QTest::newRow("next at the last row") << 5 << "ButSup" << 5;
        QTest::newRow("last") << 3 << "Command2" << 5;
        QTest::newRow("previous without a current row") << -1 << "ButInf" << -1;
        QTest::newRow("next without a current row") << -1 << "ButSup" << -1;
        QTest::newRow("first without a current row") << -1 << "Command1" << 0;
        QTest::newRow("last without a current row") << -1 << "Command2" << 5;
    }

    void steppingButtons()
    {
        QFETCH(int, from);
        QFETCH(QString, button);
        QFETCH(int, expected);
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixRules()));
        // A fresh window may already have a selection, so the case without a current row clears it
        // explicitly before the panel is opened.
        if (from >= 0)
            viewer.clickRow(from);
        else
            viewer.list()->selectionModel()->clearSelection();
        viewer.clickTab(1);
        QCOMPARE(viewer.text("LabGetRule"), from >= 0 ? QStringLiteral("r%1").arg(from + 1) : QString());
        // Remembered before the button is clicked, so that the check below shows the list's
        // selection didn't follow the panel.
        const int selected = viewer.selectedRow();
        viewer.click(qPrintable(button));
        // The row number counts from 1 and the table's rows from 0: for "next" from row 3 the
        // expected 4 becomes row number 5 and rule r5. No current row is an empty optional, not 0.
        QCOMPARE(viewer.form->currentRowNumber(),
                 expected < 0 ? std::nullopt : std::optional<qsizetype>(expected + 1));
        QCOMPARE(viewer.text("LabGetRule"), expected < 0 ? QString() : QStringLiteral("r%1").arg(expected + 1));
        QCOMPARE(viewer.text("TxtFrom"), expected < 0 ? QString() : QStringLiteral("10.0.0.1"));
        QCOMPARE(viewer.selectedRow(), selected);
        QCOMPARE(viewer.form->view(), View::Zoom);
        QVERIFY(viewer.recorder.messages.isEmpty());
    }

    // Back to the zoom tab, the panel shows the list's selection again; the log
    // view's arrows go on from the row reached in the panel.
    void zoomTabTakesTheSelectionArrowsTheCurrentRow()
    {
        // The clicks start at r2, and two steps reach r4. Leaving the tab and returning brings
        // back r2, the selected row. Two more steps reach r4 again, and the list's arrow goes on
        // from there to r5, row 4. Had it gone on from the selection, it would have stopped at row
        // 2.
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixRules()));
        viewer.clickRow(1);
        viewer.clickTab(1);
        viewer.click("ButSup");
        viewer.click("ButSup");
        QCOMPARE(viewer.text("LabGetRule"), QStringLiteral("r4"));
        viewer.clickTab(0);
        viewer.clickTab(1);
        QCOMPARE(viewer.text("LabGetRule"), QStringLiteral("r2"));
        viewer.click("ButSup");
        viewer.click("ButSup");
        viewer.click("ButListNext");
        QCOMPARE(viewer.form->view(), View::Log);
        QCOMPARE(viewer.selectedRow(), 4);
    }

    // An empty log: the panel is empty, and no control of it fails or shows anything.
    void emptyLogLeavesThePanelQuiet()
    {
        LoadedViewer viewer;
        // The port-list program named here can't be started, so a double-click that tried to run
        // it for an empty port would leave a message and fail the check below.
        QVERIFY(viewer.start({}, QStringLiteral("/nonexistent/portlist")));
        viewer.clickTab(1);
        for (const char *button : {"Command1", "ButInf", "ButSup", "Command2", "ComlookupFrom", "ComlookupTo"})
            viewer.click(button);
        for (const char *field : {"TxtFrom", "TxtTo", "TxtPortFrom", "TxtPortTo"})
            DoubleClick(viewer, field);
        QCOMPARE(viewer.form->currentRowNumber(), std::nullopt);
        QCOMPARE(viewer.text("TxtFrom"), QString());
        QCOMPARE(viewer.text("LabAction"), QString());
        QVERIFY(viewer.recorder.messages.isEmpty());
        QVERIFY(!OpenTools());
    }

    // Host names are looked up in the background: the boxes show the addresses until the
    // names arrive. The tools window still gets the stored address. Only loopback is looked
    // up ("127.1" is 127.0.0.1 too).
    void hostNameModeAndTools()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start({LogLine({.from = QStringLiteral("127.0.0.1"), .to = QStringLiteral("127.1")})}));
        // Looks the name up directly, to have the expected text. An answer equal to the address
        // means that the machine has no name for it, and the test is skipped.
        const QString name = LookupHostName(QStringLiteral("127.0.0.1"));
        if (name == QStringLiteral("127.0.0.1"))
            QSKIP("127.0.0.1 has no name on this machine");
        // The cache belongs to the whole process. A name left in it by an earlier lookup would
        // appear at once, and the check that the addresses are shown first would fail.
        LookupService::Instance().ClearCache();
        viewer.recorder.messages.clear();
        viewer.click("ButZoom");
        viewer.click("OptName");
        // Compared without waiting: at this moment the answer can't have been handled yet, so the
        // boxes must still show the addresses. The waiting comparisons below let it arrive.
        QCOMPARE(viewer.text("TxtFrom"), QStringLiteral("127.0.0.1"));
        QCOMPARE(viewer.text("TxtTo"), QStringLiteral("127.1"));
        QTRY_COMPARE(viewer.text("TxtFrom"), name);
        QTRY_COMPARE(viewer.text("TxtTo"), name);
        QVERIFY(viewer.recorder.messages.isEmpty());

        // The box shows the host name now, so the label in the Tools window proves that the
        // address comes from the row and not from the box.
        DoubleClick(viewer, "TxtTo");
        Tools *tools = OpenTools();
        QVERIFY(tools);
        QCOMPARE(tools->findChild<QLabel *>(QStringLiteral("LabIP"))->text(), QStringLiteral("127.1"));
        viewer.click("ComlookupFrom");
        QCOMPARE(OpenTools(), tools); // the same window, given the other address
        QCOMPARE(tools->findChild<QLabel *>(QStringLiteral("LabIP"))->text(), QStringLiteral("127.0.0.1"));

        viewer.click("OptAddr");
        QCOMPARE(viewer.text("TxtFrom"), QStringLiteral("127.0.0.1"));
        // The address returns in the log's own spelling, 127.1, and not in the full form that was
        // used for the lookup.
        QCOMPARE(viewer.text("TxtTo"), QStringLiteral("127.1"));
        tools->close();

        // Now cached: the names are there at once.
        viewer.click("OptName");
        // A comparison without waiting, in contrast to the first time: a cached name has to be
        // shown within the click itself.
        QCOMPARE(viewer.text("TxtFrom"), name);
    }

    // Stepping on before the names have come: the next row's boxes never get them.
    void steppingOnDropsTheNamesOfTheRowBefore()
    {
        LoadedViewer viewer;
        // The second row holds names where addresses belong. They can't be looked up, so a host
        // name that appears in its boxes can only have come from the first row.
        QVERIFY(viewer.start({LogLine({.from = QStringLiteral("127.0.0.1"), .to = QStringLiteral("127.0.0.1")}),
                              LogLine({.from = QStringLiteral("fw.example"), .to = QStringLiteral("gw.example")})}));
        const QString name = LookupHostName(QStringLiteral("127.0.0.1"));
        if (name == QStringLiteral("127.0.0.1"))
            QSKIP("127.0.0.1 has no name on this machine");
        LookupService::Instance().ClearCache();
        viewer.recorder.messages.clear();
        viewer.click("ButZoom");
        viewer.click("OptName");
        viewer.click("ButSup"); // before the lookup of row 1 has answered
        // Names that are no addresses are kept, with a message for each, From first.
        QCOMPARE(viewer.recorder.texts(), QStringList({Msg::NotNumericIp, Msg::NotNumericIp}));
        // Waits until the first row's lookup has really been answered; checking earlier would
        // prove nothing.
        QTRY_VERIFY(LookupService::Instance().Cached(*ParseHostAddress("127.0.0.1")).has_value());
        // The answer may reach the window a little after the cache, so events run for another 50
        // milliseconds. A name delivered to the wrong row would have arrived by then.
        QTest::qWait(50);
        QCOMPARE(viewer.text("TxtFrom"), QStringLiteral("fw.example"));
        QCOMPARE(viewer.text("TxtTo"), QStringLiteral("gw.example"));
        QCOMPARE(viewer.recorder.messages.size(), 2);
    }

    // An ICMP row's From cell starts with a space; the Tools window gets the
    // address without it, while the zoom field shows the cell as cut.
    void toolsGetTheAddressWithoutSpaces()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start({LogLine({.protocol = QStringLiteral("ICMP Echo"), .from = QStringLiteral("127.0.0.1"),
                                       .portFrom = QString(), .portTo = QString()})}));
        viewer.click("ButZoom");
        QCOMPARE(viewer.text("TxtFrom"), QStringLiteral(" 127.0.0.1"));
        viewer.click("ComlookupFrom");
        Tools *tools = OpenTools();
        QVERIFY(tools);
        // The text must match exactly, so the leading space seen in the box above would fail here.
        QCOMPARE(tools->findChild<QLabel *>(QStringLiteral("LabIP"))->text(), QStringLiteral("127.0.0.1"));
        tools->close();
    }

    // The program gets the port and the protocol as two whole arguments, never
    // through a shell (its path has a space).
    void portListProgramGetsTwoArguments_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("source port") << "TxtPortFrom" << "TCP" << QStringList{"1025", "TCP"};
        QTest::newRow("destination port") << "TxtPortTo" << "UDP" << QStringList{"80", "UDP"};
        QTest::newRow("no port, protocol with a space")
            << "TxtPortFrom" << "ICMP Echo" << QStringList{"0", "ICMP Echo"};
    }

    void portListProgramGetsTwoArguments()
    {
        QFETCH(QString, box);
        QFETCH(QString, protocol);
        LoadedViewer viewer;
        const QString script = QStringLiteral("port list.sh");
        // The script writes one argument per line into its own folder. It fills args.tmp first and
        // renames it at the end, so args.txt is complete as soon as it exists.
        viewer.dir.writeFile(script, "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n"
                                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\n"
                                     "mv args.tmp args.txt\n");
        // A file that was just written isn't executable, and the system would refuse to start it.
        QVERIFY(QFile::setPermissions(viewer.dir.path(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        LineFields fields{.protocol = protocol};
        // The row for a protocol with a space has no ports, and its expected first argument is the
        // 0 that stands for an empty port.
        if (protocol.contains(QLatin1Char(' ')))
            fields.portFrom = fields.portTo = QString();
        QVERIFY(viewer.start({LogLine(fields)}, script));
        viewer.click("ButZoom");
        DoubleClick(viewer, qPrintable(box));
        QFile args(viewer.dir.path(QStringLiteral("args.txt")));
        // The program runs in a process of its own, so the test waits for its result file instead
        // of expecting it after the double-click.
        QTRY_VERIFY(args.exists());
        QVERIFY(args.open(QIODevice::ReadOnly));
        // Each line is one argument as the program received it. Split at the space, "ICMP Echo"
        // would give three lines instead of two.
        QTEST(QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), "arguments");
        QVERIFY(viewer.recorder.messages.isEmpty());
    }

    // A # at the start of the entry, even after spaces, switches the program off without a
    // message. The other entries can't be started, and the user has to be told.
    void portListProgramThatCannotStart_data()
    {
        QTest::addColumn<QString>("portList");
        QTest::addColumn<int>("messages");
        QTest::newRow("missing program: a message naming it") << "/nonexistent/portlist" << 1;
        QTest::newRow("switched off: nothing at all") << "  #/nonexistent/portlist" << 0;
        // "sh" is in PATH but not in the working directory: it must not run.
        QTest::newRow("bare name not in the working directory: a message") << "sh" << 1;
    }

    void portListProgramThatCannotStart()
    {
        QFETCH(QString, portList);
        QFETCH(int, messages);
        LoadedViewer viewer;
        QVERIFY(viewer.start({LogLine({})}, portList));
        viewer.click("ButZoom");
        DoubleClick(viewer, "TxtPortFrom");
        // Counted without waiting, so a program that can't be started has to be reported before
        // the double-click returns.
        QCOMPARE(viewer.recorder.messages.size(), messages);
        if (messages > 0) {
            const Message &message = viewer.recorder.messages[0];
            // The message has to repeat the entry as it was configured, so the user can find what
            // to correct.
            QVERIFY(message.text.contains(portList));
            QCOMPARE(message.title, QString::fromLatin1(AppTitle));
            QCOMPARE(message.style, int(StyleExclamation));
        }
    }
};

FWLOG_TEST_CLASS(Form1ZoomTest)
#include "tst_form1_zoom.moc"
