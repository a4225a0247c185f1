// The filter dialog over a stand-alone header of eleven columns, with a
// callback that records the filters asked for.

#include "columns.h"
#include "filterform.h"
#include "testclasses.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>

namespace {
// Drives a real FilterForm with simulated clicks and keys and checks two effects: the list of
// FilterCall its callback fills, and the section sizes of the header it was given. init() builds a
// fresh model and header, openForm() creates and shows the dialog, and cleanup() deletes whatever
// is left. The dialog is held in a QPointer, so a test sees it go as the pointer turning null.
// ColumnWidth is the header's default section size: a column the dialog hid reads 0, an untouched
// one 80.
constexpr int ColumnWidth = 80;

// One run of the filter callback. Since operation has a default, an expected value such as {6,
// "x"} means column 6, text "x", Contains. QCOMPARE needs the equality operator.
struct FilterCall {
    int column;
    QString text;
    FilterOperation operation = FilterOperation::Contains;
    friend bool operator==(const FilterCall &, const FilterCall &) = default;
    // QtTest finds this by argument-dependent lookup and prints its result when a comparison
    // fails. The two-argument arg() fills %2 and %3 in one pass, so a "%1" inside the filter text
    // stays as it is.
    friend char *toString(const FilterCall &call)
    {
        return QTest::toString(QStringLiteral("(%1, %2 \"%3\")")
                                   .arg(call.column)
                                   .arg(FilterOperationName(call.operation), call.text));
    }
};

// How the user ends the dialog.
enum class Ending { OkButton, EnterInText, EnterInColumnBox, CancelButton, Escape, WindowFrame };
} // namespace

// These let test data columns carry the types. The macro specialises a Qt template, so it has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(FilterOperation)
Q_DECLARE_METATYPE(QList<FilterCall>)

class TestFilterForm : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before, and cleanup() after, each test function and each row of a _data
    // table, so no row sees columns hidden or calls recorded by another.
    void init();
    void cleanup();
    void loadsHeaderTextsInCreationOrder();
    void ending_data();
    void ending();
    void okAfterTheListIsGone();
    void typedNameOfNoColumnAppliesNothing();
    void operationChoice_data();
    void operationChoice();

private:
    // Gives null when the window does not appear in time, so callers wrap it in QVERIFY.
    FilterForm *openForm();
    // A column number serves as the entry number because the list keeps the columns in creation
    // order.
    void pickColumn(int column) { pickEntry("CombCol", column); }
    void pickEntry(const char *boxName, int entry);
    // Finds a child of the dialog by object name and type, null when there is none. Renaming a
    // control in the dialog therefore breaks these tests at run time, not when compiling.
    template <class T> T *control(const char *name) { return form_->findChild<T *>(QLatin1String(name)); }

    QStandardItemModel *model_ = nullptr;
    QHeaderView *header_ = nullptr;
    // Turns null by itself when the dialog is deleted, whether by its own closing or by cleanup().
    QPointer<FilterForm> form_;
    QList<FilterCall> calls_;
};

void TestFilterForm::init()
{
    model_ = new QStandardItemModel(0, ColumnCount, this);
    for (int column = 0; column < ColumnCount; ++column)
        model_->setHeaderData(column, Qt::Horizontal, ColumnHeader(column));
    // Created without a parent, so the tests own it: cleanup() deletes it unless a test has done
    // so already.
    header_ = new QHeaderView(Qt::Horizontal);
    header_->setModel(model_);
    // With no minimum, a section may be as small as 0, the size expected of a hidden column.
    header_->setMinimumSectionSize(0);
    header_->setDefaultSectionSize(ColumnWidth);
    // One test object serves all the functions and rows, so the calls of the last one must go.
    calls_.clear();
}

void TestFilterForm::cleanup()
{
    // The dialog goes before the header it was given, and the header before the model it shows.
    // Either pointer may be null here, the dialog's after it closed itself and the header's after
    // okAfterTheListIsGone(); deleting null does nothing.
    delete form_;
    delete header_;
    delete model_;
}

FilterForm *TestFilterForm::openForm()
{
    // The callback writes straight into calls_, in the order the dialog asks for filters.
    form_ = new FilterForm(header_, [this](const FilterSpec &spec) {
        calls_.append({spec.column, spec.value, spec.operation});
    });
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_))
        return nullptr;
    return form_;
}

// Picks an entry from the open list of a combo box, as a user's click does.
void TestFilterForm::pickEntry(const char *boxName, int column)
{
    auto *box = control<QComboBox>(boxName);
    box->showPopup();
    QAbstractItemView *list = box->view();
    // The open list is a window of its own, and clicks sent before it is on screen could be lost.
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    // Despite its name, column is the row in the list of whichever box was named: a column for
    // CombCol, an operation for CombOp.
    const QModelIndex entry = list->model()->index(column, 0);
    // An entry scrolled out of sight has no visible point to click. visualRect() is in viewport
    // coordinates, which is why the click goes to the viewport and not to the list.
    list->scrollTo(entry);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
    QTRY_VERIFY(!list->window()->isVisible());
}

void TestFilterForm::loadsHeaderTextsInCreationOrder()
{
    // Where the user dragged the headers does not change the list.
    header_->moveSection(ColOwner, 0);
    // The section is moved before the dialog is built, so the list is filled while visual and
    // logical order already differ.
    QVERIFY(openForm());

    auto *box = control<QComboBox>("CombCol");
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    // The parentheses keep the macro from splitting the braced list at its commas. "Port" stands
    // in it twice, as entries 7 and 9, so only the index tells the two apart.
    QCOMPARE(texts, (QStringList{"Type", "Date", "Rule", "Action", "Direction", "Protocol", "From", "Port", "To",
                                 "Port", "Owner", "Host"}));
    QCOMPARE(box->currentText(), QStringLiteral("Type"));
    QCOMPARE(form_->chosenColumn(), 0);
    QVERIFY(control<QLineEdit>("TxtFilter")->text().isEmpty());
    QVERIFY(!control<QRadioButton>("OptDisable")->isChecked());
    QCOMPARE(control<QRadioButton>("OptDisable")->text(), QStringLiteral("     Disable selected column"));
    QVERIFY(control<QPushButton>("ComOk")->isDefault());
    QCOMPARE(form_->windowTitle(), QStringLiteral("Filter Options"));
    QVERIFY(!form_->isModal());
}

void TestFilterForm::ending_data()
{
    QTest::addColumn<int>("picked"); // -1: no entry picked
    QTest::addColumn<QString>("typedColumn"); // typed into the column box afterwards
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<bool>("disable");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QList<FilterCall>>("expectedCalls");
    QTest::addColumn<int>("hiddenColumn"); // -1: none

    using Calls = QList<FilterCall>;
    // Unless a row says otherwise, an empty call list and -1 together mean that the dialog closed
    // without any effect.
    QTest::newRow("nothing set: Ok only closes") << -1 << "" << "" << false << Ending::OkButton << Calls{} << -1;
    QTest::newRow("blank text runs no filter") << 3 << "" << "    " << false << Ending::OkButton << Calls{} << -1;
    // The box starts on entry 0, so text alone filters on column 0.
    QTest::newRow("text without a pick filters on Type")
        << -1 << "" << "Deny" << false << Ending::OkButton << Calls{{0, "Deny"}} << -1;
    // Two spaces in front and one behind are cut, while the two before the 1 stay.
    QTest::newRow("spaces at both ends trimmed, inner kept")
        << 6 << "" << "  10.0.0  1 " << false << Ending::OkButton << Calls{{6, "10.0.0  1"}} << -1;
    // Only the space at the end goes. QString::trimmed() would take the tab as well and fail this
    // row.
    QTest::newRow("tabs are not trimmed")
        << 10 << "" << "\tsvc " << false << Ending::OkButton << Calls{{10, "\tsvc"}} << -1;
    // Looking the column up by its text could stop at entry 7, the first "Port"; the picked index
    // must win.
    QTest::newRow("second Port column") << 9 << "" << "80" << false << Ending::OkButton << Calls{{9, "80"}} << -1;
    QTest::newRow("disable without text hides only")
        << 2 << "" << "" << true << Ending::OkButton << Calls{} << 2;
    QTest::newRow("disable and text: hide, then filter the same column")
        << 7 << "" << "53" << true << Ending::OkButton << Calls{{7, "53"}} << 7;
    QTest::newRow("typed column name takes its column")
        << -1 << "From" << "x" << false << Ending::OkButton << Calls{{6, "x"}} << -1;
    // Case and outer spaces are ignored when a typed name is matched: " protocol " gives column 5.
    QTest::newRow("typed name in another case, with spaces")
        << -1 << " protocol " << "TCP" << false << Ending::OkButton << Calls{{5, "TCP"}} << -1;
    // Both effects must follow the typed name: filter and hiding land on column 10, and the picked
    // column 3 keeps its width.
    QTest::newRow("typed column name replaces the picked column")
        << 3 << "Owner" << "x" << true << Ending::OkButton << Calls{{10, "x"}} << 10;
    QTest::newRow("Enter in the text box is Ok")
        << 4 << "" << "In" << false << Ending::EnterInText << Calls{{4, "In"}} << -1;
    QTest::newRow("Enter after typing in the column box is Ok with that column")
        << -1 << "Rule" << "x" << false << Ending::EnterInColumnBox << Calls{{2, "x"}} << -1;
    // This row and the next two set everything that Ok would act on, a column, a text and the
    // disable option, so any effect would show.
    QTest::newRow("Cancel changes nothing") << 5 << "" << "TCP" << true << Ending::CancelButton << Calls{} << -1;
    QTest::newRow("Escape changes nothing") << 5 << "" << "TCP" << true << Ending::Escape << Calls{} << -1;
    QTest::newRow("window frame changes nothing")
        << 5 << "" << "TCP" << true << Ending::WindowFrame << Calls{} << -1;
}

void TestFilterForm::ending()
{
    QFETCH(int, picked);
    QFETCH(QString, typedColumn);
    QFETCH(QString, filterText);
    QFETCH(bool, disable);
    QFETCH(Ending, ending);
    QFETCH(QList<FilterCall>, expectedCalls);
    QFETCH(int, hiddenColumn);

    QVERIFY(openForm());
    auto *box = control<QComboBox>("CombCol");
    auto *text = control<QLineEdit>("TxtFilter");
    if (picked >= 0)
        pickColumn(picked);
    if (!typedColumn.isEmpty()) {
        // Selecting all first makes the typed keys replace the entry shown instead of adding to
        // it.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), typedColumn);
        // Makes sure the box holds just what was typed, with nothing left of the old entry or
        // added by completion.
        QCOMPARE(box->currentText(), typedColumn);
    }
    // Sent as keys, the tab of one row could move the focus; setText() puts it in as a character.
    text->setText(filterText);
    if (disable)
        QTest::mouseClick(control<QRadioButton>("OptDisable"), Qt::LeftButton);

    switch (ending) {
    case Ending::OkButton: QTest::mouseClick(control<QPushButton>("ComOk"), Qt::LeftButton); break;
    case Ending::EnterInText: QTest::keyClick(text, Qt::Key_Return); break;
    case Ending::EnterInColumnBox: QTest::keyClick(box->lineEdit(), Qt::Key_Return); break;
    case Ending::CancelButton: QTest::mouseClick(control<QPushButton>("ComCancel"), Qt::LeftButton); break;
    case Ending::Escape: QTest::keyClick(text, Qt::Key_Escape); break;
    case Ending::WindowFrame: form_->close(); break;
    }

    // The deletion may need the event loop, which QTRY_VERIFY keeps running while it waits.
    QTRY_VERIFY(form_.isNull()); // closed and deleted
    QCOMPARE(calls_, expectedCalls);
    // A hiddenColumn of -1 equals no column, so all must keep 80; with 7, column 7 must read 0 and
    // the others 80.
    for (int column = 0; column < ColumnCount; ++column)
        QCOMPARE(header_->sectionSize(column), column == hiddenColumn ? 0 : ColumnWidth);
}

// The dialog says so and stays; neither the filter nor the hiding happens.
void TestFilterForm::typedNameOfNoColumnAppliesNothing()
{
    QVERIFY(openForm());
    auto *box = control<QComboBox>("CombCol");
    box->lineEdit()->selectAll();
    // "Proto" is the beginning of "Protocol", so this also shows that a partial name is not
    // accepted.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("Proto"));
    control<QLineEdit>("TxtFilter")->setText(QStringLiteral("TCP"));
    QTest::mouseClick(control<QRadioButton>("OptDisable"), Qt::LeftButton);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // Checked first because the lines below use the dialog through this pointer.
    QVERIFY(!form_.isNull());
    QVERIFY(form_->isVisible());
    QCOMPARE(control<QLabel>("LabError")->text(), QStringLiteral("No column is named \"Proto\"."));
    QCOMPARE(calls_, QList<FilterCall>());
    for (int column = 0; column < ColumnCount; ++column)
        QCOMPARE(header_->sectionSize(column), ColumnWidth);
}

void TestFilterForm::okAfterTheListIsGone()
{
    QVERIFY(openForm());
    control<QLineEdit>("TxtFilter")->setText("x");
    QTest::mouseClick(control<QRadioButton>("OptDisable"), Qt::LeftButton);
    delete header_;
    // Keeps cleanup() from deleting the header a second time.
    header_ = nullptr;
    QTest::mouseClick(control<QPushButton>("ComOk"), Qt::LeftButton);
    QTRY_VERIFY(form_.isNull());
    // The filter still goes out for column 0, though there is no header left in which to hide it.
    QCOMPARE(calls_, (QList<FilterCall>{{0, "x"}}));
}

void TestFilterForm::operationChoice_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<FilterOperation>("operation");
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QString>("error"); // a part of the message shown; empty: the filter is added

    // The casts are needed because a value must have the exact type its test column was declared
    // with.
    QTest::newRow("does not contain") << int(ColAction) << FilterOperation::NotContains << " Blocked " << "";
    QTest::newRow("address range on To") << int(ColTo) << FilterOperation::AddressRange << "2001:db8::/32" << "";
    QTest::newRow("port range") << int(ColPortTo) << FilterOperation::PortRange << "1024-65535" << "";
    QTest::newRow("bad regular expression")
        << int(ColRule) << FilterOperation::Matches << "Block (all" << "missing closing parenthesis";
    // The range itself is well formed here; the column is what makes it invalid.
    QTest::newRow("address range on Rule")
        << int(ColRule) << FilterOperation::AddressRange << "10.0.0.0/8" << "applies to the From and To columns only";
    QTest::newRow("port range upside down")
        << int(ColPortFrom) << FilterOperation::PortRange << "2000-1000" << "is not a port range";
}

// The operation picked beside the column goes with the filter; one that is not
// valid is explained in the dialog, which stays open and hides no column.
void TestFilterForm::operationChoice()
{
    QFETCH(int, column);
    QFETCH(FilterOperation, operation);
    QFETCH(QString, filterText);
    QFETCH(QString, error);

    QVERIFY(openForm());
    auto *operations = control<QComboBox>("CombOp");
    QCOMPARE(operations->currentText(), QStringLiteral("contains"));
    pickColumn(column);
    // Using the enum value as the entry number requires the box to list the operations in the
    // order of FilterOperation.
    pickEntry("CombOp", int(operation));
    control<QLineEdit>("TxtFilter")->setText(filterText);
    QTest::mouseClick(control<QRadioButton>("OptDisable"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("ComOk"), Qt::LeftButton);

    if (error.isEmpty()) {
        QTRY_VERIFY(form_.isNull());
        // The text must arrive without its outer spaces: " Blocked " becomes "Blocked".
        QCOMPARE(calls_, (QList<FilterCall>{{column, filterText.trimmed(), operation}}));
        QCOMPARE(header_->sectionSize(column), 0);
        return;
    }
    QVERIFY(form_->isVisible());
    // On failure this prints the message really shown, which a bare QVERIFY would not.
    QVERIFY2(control<QLabel>("LabError")->text().contains(error), qPrintable(control<QLabel>("LabError")->text()));
    QVERIFY(calls_.isEmpty());
    // The disable option was on, so an unchanged width shows that a refused filter stops the
    // hiding too.
    QCOMPARE(header_->sectionSize(column), ColumnWidth);
    // Putting it right and pressing Ok again adds it.
    pickEntry("CombOp", int(FilterOperation::Contains));
    // Picking another operation must clear the old message by itself, before Ok is pressed.
    QVERIFY(control<QLabel>("LabError")->text().isEmpty());
    QTest::mouseClick(control<QPushButton>("ComOk"), Qt::LeftButton);
    QTRY_VERIFY(form_.isNull());
    QCOMPARE(calls_.size(), 1);
    // Under Contains the same text is accepted: "Block (all" no longer has to be a valid
    // expression.
    QCOMPARE(calls_.first().operation, FilterOperation::Contains);
}

FWLOG_TEST_CLASS(TestFilterForm)
#include "tst_filterform.moc"
