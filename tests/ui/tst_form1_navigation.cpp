// The log view's arrow buttons and the search bar.
#include "uifixture.h"
#include "testclasses.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// Rules r1..r6; protocols TCP, UDP, TCP, UDP, UDP, TCP; types Deny, Permit, Deny...
QStringList SixLines()
{
    QStringList lines;
    // TCP stands at rows 0, 2 and 5, while the types simply alternate, so the gaps between matches
    // differ and a walk with a fixed step would not pass.
    const QStringList protocols = {"TCP", "UDP", "TCP", "UDP", "UDP", "TCP"};
    for (int i = 0; i < 6; ++i) {
        LineFields fields;
        fields.type = i % 2 ? '2' : '1';
        fields.time = QStringLiteral("00:00:0%1").arg(i + 1);
        fields.rule = QStringLiteral("r%1").arg(i + 1);
        fields.protocol = protocols[i];
        // The text 8443 occurs twice: as source port in row 1 and as destination port in row 2.
        // The row a search stops at therefore tells which of the two Port columns was read.
        fields.portFrom = i == 1 ? QStringLiteral("8443") : QStringLiteral("1025");
        fields.portTo = i == 2 ? QStringLiteral("8443") : QStringLiteral("80");
        lines.append(LogLine(fields));
    }
    return lines;
}

// Picks a search column as a user would. Qt emits activated only for a user's choice, not for
// setCurrentIndex, so the signal is sent by hand; without it the form would not learn of the
// choice. The entry is the column number, as the combo lists the columns in order.
void ChooseColumn(const LoadedViewer &viewer, int entry)
{
    auto *combo = viewer.control<QComboBox>("CombSearch");
    combo->setCurrentIndex(entry);
    emit combo->activated(entry);
}

// Replaces the search text through key events, as typing does. The box is cleared first because
// keyClicks would otherwise add to the text of an earlier search.
void TypeSearch(const LoadedViewer &viewer, const QString &text)
{
    auto *box = viewer.control<QLineEdit>("TxtSearch");
    box->clear();
    QTest::keyClicks(box, text);
}

} // namespace

// Two ways of counting meet here: selectedRow() starts at 0, with -1 for none, while NextStartRow
// and currentRowNumber() start at 1. Row 4 of the list is thus row number 5. Each test starts its
// own viewer, so no search state passes from one to the next.
class Form1NavigationTest : public QObject {
    Q_OBJECT

private slots:
    void searchWalksThroughTheMatches()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        ChooseColumn(viewer, ColProtocol);
        // Blanks around the text and its case must not matter: this has to match the cells that
        // hold "TCP".
        TypeSearch(viewer, QStringLiteral("  tcp  "));
        QList<int> found;
        for (int press = 0; press < 5; ++press) {
            viewer.click("ButtonSearch");
            // A press that brings up a message counts as -1, whatever row is still selected.
            found.append(viewer.recorder.messages.size() > 0 ? -1 : viewer.selectedRow());
            if (!viewer.recorder.messages.isEmpty()) {
                // The message is taken out of the recorder, or the next press would be counted as
                // a failure too.
                const Message message = viewer.recorder.messages.takeFirst();
                QCOMPARE(message.text, QStringLiteral("No item found !"));
                QCOMPARE(message.title, QStringLiteral("Search Results"));
                QCOMPARE(message.style, int(StyleExclamation));
                // A failed search goes back to row 1, which is why the fifth press finds row 0
                // again.
                QCOMPARE(viewer.form->searchState().NextStartRow, 1);
            }
        }
        QCOMPARE(found, (QList<int>{0, 2, 5, -1, 0}));
        QCOMPARE(viewer.form->currentRowNumber(), 1); // a search leaves the current row alone
    }

    void searchReadsTheChosenColumn_data()
    {
        QTest::addColumn<QString>("choice"); // "": combo untouched; "typed": text typed into the combo
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::newRow("untouched combo reads Type") << "" << "permit" << 1;
        QTest::newRow("Date") << "1" << "00:00:04" << 3;
        QTest::newRow("Rule") << "2" << "r5" << 4;
        // Columns 7 and 9 are both headed Port, so the choice has to be kept as a number; the
        // heading alone could not tell them apart.
        QTest::newRow("second Port is the destination port") << "9" << "8443" << 2;
        QTest::newRow("first Port is the source port") << "7" << "8443" << 1;
        QTest::newRow("typed combo text reads Type") << "typed" << "permit" << 1;
        // Only the ends of the text are trimmed. "r 5" keeps its blank, matches no rule, and the
        // search must report that.
        QTest::newRow("inner space counts") << "2" << "r 5" << -1;
    }

    void searchReadsTheChosenColumn()
    {
        QFETCH(QString, choice);
        QFETCH(QString, text);
        QFETCH(int, row);
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        if (choice == QStringLiteral("typed")) {
            QTest::keyClicks(viewer.control<QComboBox>("CombSearch")->lineEdit(), QStringLiteral("Rule"));
            // Text typed into the combo leaves no chosen column, stored as -1, and the search then
            // reads Type as with an untouched combo.
            QCOMPARE(viewer.form->searchState().SearchColumn, -1);
        } else if (!choice.isEmpty()) {
            ChooseColumn(viewer, choice.toInt());
        }
        TypeSearch(viewer, text);
        viewer.click("ButtonSearch");
        // Either a row is found or a message appears, never both and never neither.
        QCOMPARE(viewer.recorder.messages.isEmpty(), row >= 0);
        if (row >= 0) {
            QCOMPARE(viewer.selectedRow(), row);
            // Row + 1 is the number of the row found and row + 2 the one after it: "r5" is found
            // at row 4, so the next search starts at row number 6.
            QCOMPARE(viewer.form->searchState().NextStartRow, row + 2);
        }
    }

    // A column name typed into the combo is text, not a choice, also after the
    // box has lost the focus (Qt would otherwise pick the matching entry).
    void typedColumnNameIsNotAChoice()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        // Focus moves only within an active window, and the test depends on the combo really
        // losing it.
        viewer.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(viewer.form.get()));
        QLineEdit *comboText = viewer.control<QComboBox>("CombSearch")->lineEdit();
        comboText->setFocus();
        // With the old text selected, the typed "To" replaces it and equals a column name exactly,
        // the case in which Qt would pick the entry.
        comboText->selectAll();
        QTest::keyClicks(comboText, QStringLiteral("To"));
        auto *search = viewer.control<QLineEdit>("TxtSearch");
        search->setFocus();
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClicks(search, QStringLiteral("deny"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(viewer.form->searchState().SearchColumn, -1);
        QVERIFY(viewer.recorder.messages.isEmpty()); // "Deny" is found in cell 0, not in To
        QCOMPARE(viewer.selectedRow(), 0);
    }

    // Editing the text or the column starts the next search at row 1 again;
    // reloads, sorts and filters keep the stored row number.
    void whatResetsTheSearch_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<qint64>("nextStartRow");
        QTest::addColumn<int>("searchColumn");
        // The casts are needed: Qt Test stops when a value's type differs from the one given to
        // addColumn, and a plain 1 is an int, not a qint64.
        QTest::newRow("search text edited") << "edit text" << qint64(1) << int(ColProtocol);
        QTest::newRow("column chosen") << "choose Rule" << qint64(1) << int(ColRule);
        QTest::newRow("combo text typed") << "type combo" << qint64(1) << -1;
        QTest::newRow("menu reload") << "reload" << qint64(4) << int(ColProtocol);
        QTest::newRow("refresh button") << "refresh" << qint64(4) << int(ColProtocol);
        QTest::newRow("sort") << "sort" << qint64(4) << int(ColProtocol);
        // Both Deny and Permit contain an "e", so this filter runs but keeps all six rows.
        QTest::newRow("filter") << "filter" << qint64(4) << int(ColProtocol);
    }

    void whatResetsTheSearch()
    {
        QFETCH(QString, action);
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        ChooseColumn(viewer, ColProtocol);
        TypeSearch(viewer, QStringLiteral("TCP"));
        // Two presses find rows 0 and 2, so the next start is row number 4. That differs from the
        // starting value 1, and a reset can be told from a kept number.
        viewer.click("ButtonSearch");
        viewer.click("ButtonSearch");
        QCOMPARE(viewer.form->searchState().NextStartRow, 4);

        if (action == QStringLiteral("edit text"))
            QTest::keyClick(viewer.control<QLineEdit>("TxtSearch"), Qt::Key_Backspace);
        else if (action == QStringLiteral("choose Rule"))
            ChooseColumn(viewer, ColRule);
        else if (action == QStringLiteral("type combo"))
            QTest::keyClicks(viewer.control<QComboBox>("CombSearch")->lineEdit(), QStringLiteral("x"));
        else if (action == QStringLiteral("reload"))
            viewer.trigger("File");
        else if (action == QStringLiteral("refresh"))
            viewer.click("PicRefresh");
        else if (action == QStringLiteral("sort"))
            viewer.clickHeader(ColRule);
        else if (action == QStringLiteral("filter"))
            viewer.form->Filter(ColType, QStringLiteral("e"));
        // QTEST compares with the column of that name in the current data row, so these two need
        // no QFETCH.
        QTEST(viewer.form->searchState().NextStartRow, "nextStartRow");
        QTEST(viewer.form->searchState().SearchColumn, "searchColumn");
    }

    void blankSearchTextDoesNothing()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        // Selects a row other than the first, so that a search which moved the selection would
        // show.
        viewer.clickRow(3);
        TypeSearch(viewer, QStringLiteral("   "));
        viewer.click("ButtonSearch");
        QVERIFY(viewer.recorder.messages.isEmpty());
        QCOMPARE(viewer.selectedRow(), 3);
        QCOMPARE(viewer.form->searchState().NextStartRow, 1);
    }

    void searchPastAShortenedListReportsAtOnce()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        // No column is chosen, so Type is read: "deny" matches rows 0, 2 and 4.
        TypeSearch(viewer, QStringLiteral("deny"));
        viewer.click("ButtonSearch");
        viewer.click("ButtonSearch"); // row 3; the next search starts at row 4
        viewer.form->Filter(ColRule, QStringLiteral("r1")); // one row left
        // The remaining row is a Deny row and would match, but the search starts at row number 4,
        // past the end. It must report at once instead of wrapping round; only the following press
        // begins at row 1.
        viewer.click("ButtonSearch");
        QCOMPARE(viewer.recorder.texts(), QStringList{QStringLiteral("No item found !")});
        QCOMPARE(viewer.form->searchState().NextStartRow, 1);
        viewer.click("ButtonSearch");
        QCOMPARE(viewer.selectedRow(), 0);
    }

    void searchFromTheZoomView_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<View>("view");
        QTest::newRow("found: log view") << "r4" << View::Log;
        QTest::newRow("nothing found: view stays") << "nowhere" << View::Zoom;
    }

    void searchFromTheZoomView()
    {
        QFETCH(QString, text);
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        ChooseColumn(viewer, ColRule);
        // The second tab is the zoom view. A search leaves it only when there is a found row to
        // show.
        viewer.clickTab(1);
        TypeSearch(viewer, text);
        viewer.click("ButtonSearch");
        QTEST(viewer.form->view(), "view");
    }

    void enterPressesGo()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        TypeSearch(viewer, QStringLiteral("permit"));
        QTest::keyClick(viewer.control<QLineEdit>("TxtSearch"), Qt::Key_Return);
        QCOMPARE(viewer.selectedRow(), 1);
        QCOMPARE(viewer.form->searchState().NextStartRow, 3);
    }

    // Each button selects its row and shows the log view, also when there is
    // nowhere to go; without a current row, previous and next do nothing.
    void arrowButtons_data()
    {
        QTest::addColumn<int>("from"); // 0-based current row; -1: its row has gone
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expected"); // current and selected row afterwards; -1: none
        QTest::newRow("first") << 3 << "ButListBegin" << 0;
        QTest::newRow("previous") << 3 << "ButListBack" << 2;
        QTest::newRow("previous at row 1") << 0 << "ButListBack" << 0;
        QTest::newRow("next") << 3 << "ButListNext" << 4;
        QTest::newRow("next at the last row") << 5 << "ButListNext" << 5;
        QTest::newRow("last") << 3 << "ButListEnd" << 5;
        QTest::newRow("previous without a current row") << -1 << "ButListBack" << -1;
        QTest::newRow("next without a current row") << -1 << "ButListNext" << -1;
        // First and last do not count from the current row, so they work without one and make
        // their row current.
        QTest::newRow("first without a current row") << -1 << "ButListBegin" << 0;
        QTest::newRow("last without a current row") << -1 << "ButListEnd" << 5;
    }

    void arrowButtons()
    {
        QFETCH(int, from);
        QFETCH(QString, button);
        QFETCH(int, expected);
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        // After the start row 1 is current, so a case without a current row needs a reload to lose
        // it.
        if (from >= 0)
            viewer.clickRow(from);
        else
            viewer.trigger("File"); // the current row goes with the old rows
        // Kept for the cases where the button must do nothing: the selection has to stay as it
        // was, whether or not a row is selected.
        const int selectedBefore = viewer.selectedRow();
        // Moves away from the list first, so that the log view seen below is the button's doing.
        viewer.trigger("Help");
        viewer.click(qPrintable(button));
        QCOMPARE(viewer.form->view(), View::Log);
        QVERIFY(viewer.recorder.messages.isEmpty());
        if (expected >= 0) {
            QCOMPARE(viewer.form->currentRowNumber(), expected + 1);
            QCOMPARE(viewer.selectedRow(), expected);
        } else {
            QCOMPARE(viewer.form->currentRowNumber(), std::nullopt);
            QCOMPARE(viewer.selectedRow(), selectedBefore);
        }
    }

    // After a search the zoom button shows the row found, while the arrow
    // buttons go on from the current row.
    void searchMovesTheSelectionNotTheCurrentRow()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        ChooseColumn(viewer, ColRule);
        TypeSearch(viewer, QStringLiteral("r5"));
        viewer.click("ButtonSearch");
        QCOMPARE(viewer.selectedRow(), 4);
        // The current row is still number 1 although row 4 is selected, so next leads to number 2,
        // not 6. It also moves the selection there, which is why r5 has to be searched again
        // before the zoom.
        viewer.click("ButListNext");
        QCOMPARE(viewer.form->currentRowNumber(), 2);
        // This search starts at row number 6, finds nothing and sets the start back to 1, which
        // lets the next press reach r5.
        viewer.click("ButtonSearch"); // nothing after r5
        viewer.click("ButtonSearch"); // r5 again
        viewer.click("ButZoom");
        // The zoom button makes the selected row the current one, so from here on both agree.
        QCOMPARE(viewer.form->currentRowNumber(), 5);
        QCOMPARE(viewer.text("LabGetRule"), QStringLiteral("r5"));
    }
};

FWLOG_TEST_CLASS(Form1NavigationTest)
#include "tst_form1_navigation.moc"
