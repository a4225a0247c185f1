#include "accessiblenames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <initializer_list>

namespace {

// A text for one control of one window.
struct ControlText {
    const char *window;
    const char *control;
    const char *text;
};

// The spoken names. Controls with a caption of their own (push buttons, option
// buttons, check boxes) are left out: they speak their caption.
const ControlText Names[] = {
    // Main window: the pictures and the list.
    {"Form1", "PicRefresh", "Reload log"},
    {"Form1", "PicFilter", "Filter"},
    {"Form1", "ProgBar", "Loading log"},
    {"Form1", "SortProgress", "Sorting the list"},
    {"Form1", "SSTab1", "Views"},
    {"Form1", "ListView1", "Log entries"},
    {"Form1", "FrameButtons", "Entry navigation"},
    {"Form1", "ButListBegin", "First entry"},
    {"Form1", "ButListBack", "Previous entry"},
    {"Form1", "ButZoom", "Zoom"},
    {"Form1", "ButListNext", "Next entry"},
    {"Form1", "ButListEnd", "Last entry"},
    // Search bar.
    {"Form1", "TxtSearch", "Search"},
    // On Linux a combo box speaks its value as its name; the name set here
    // serves the other platforms, the description and the label serve Linux.
    {"Form1", "CombSearch", "Search in column"},
    // Help view.
    {"Form1", "Frame3", "Help"},
    {"Form1", "HelpList", "Help topics"},
    // Zoom panel.
    {"Form1", "Frame2", "Zoom"},
    {"Form1", "TxtFrom", "From"},
    {"Form1", "ComlookupFrom", "Look up source address"},
    {"Form1", "TxtPortFrom", "Source port"},
    {"Form1", "TxtProto", "Protocol"},
    {"Form1", "TxtTo", "To"},
    {"Form1", "ComlookupTo", "Look up destination address"},
    {"Form1", "TxtPortTo", "Destination port"},
    {"Form1", "TxtDir", "Direction"},
    {"Form1", "Command1", "First entry"},
    {"Form1", "ButInf", "Previous entry"},
    {"Form1", "ButSup", "Next entry"},
    {"Form1", "Command2", "Last entry"},
    // Summary view: the tables are named after their boxes.
    {"Form1", "SummaryBucket", "Bars of"},
    {"Form1", "SummaryTop0Table", "Sources"},
    {"Form1", "SummaryTop1Table", "Destinations"},
    {"Form1", "SummaryTop2Table", "Destination ports"},
    {"Form1", "SummaryTop3Table", "Owners"},
    {"Form1", "SummaryTop4Table", "Rules"},
    {"Form1", "SummaryTop5Table", "Top countries"},
    {"Form1", "SummaryTop6Table", "Top networks"},
    {"Form1", "SummaryTop7Table", "Hosts"},
    {"Form1", "SummaryScansTable", "Possible scans"},
    {"Form1", "ScanMinPorts", "Least distinct ports"},
    {"Form1", "ScanWindow", "Within minutes"},
    // Filter dialog.
    {"FilterForm", "CombCol", "Column"},
    {"FilterForm", "CombOp", "Operation"},
    {"FilterForm", "TxtFilter", "Filter"},
    {"FilterForm", "OptDisable", "Disable selected column"},
    // Statistics.
    {"FormStats", "FrameTab", "Counts"},
    // Tools.
    {"Tools", "TxtResults", "Results"},
    {"Tools", "TxtPAcket", "Number of packets"},
    {"Tools", "TxtChars", "Chars per packet"},
    // The frames inside "Host information" go by their own titles.
    {"Tools", "FrameHost", "IP/Hostname"},
    {"Tools", "FrameTrace", "Trace Route"},
    {"Tools", "LabStatus", "Trace status"},
};

// What a control shows, where its tooltip does not say it: the value labels of
// the zoom panel and the Tools window, and the statistics' numbers.
const ControlText Descriptions[] = {
    {"Form1", "CombSearch", "The column to search in"},
    {"FilterForm", "CombCol", "The column to filter"},
    {"Form1", "LabAction", "Action"},
    {"Form1", "LabGetDate", "Date"},
    {"Form1", "LabGetRule", "Rule"},
    {"Form1", "LabGetOwner", "Owner"},
    {"Form1", "LabGetHost", "Host"},
    {"Form1", "TxtPortFrom", "Enter shows the service of this port"},
    {"Form1", "TxtPortTo", "Enter shows the service of this port"},
    {"Form1", "TxtFrom", "Enter opens the network tools on this address"},
    {"Form1", "TxtTo", "Enter opens the network tools on this address"},
    {"Form1", "ComlookupFrom", "Opens the network tools on the source address"},
    {"Form1", "ComlookupTo", "Opens the network tools on the destination address"},
    {"FormStats", "labStats0", "Permit"},
    {"FormStats", "labStats1", "Deny"},
    {"FormStats", "labStats2", "TCP"},
    {"FormStats", "labStats3", "UDP"},
    {"FormStats", "labStats4", "ICMP"},
    {"FormStats", "labStats5", "Total"},
    {"Tools", "LabIP", "Address"},
    {"Tools", "LabHost", "Host name"},
};

// A label that names a field: the label's mnemonic moves to the field.
struct Buddy {
    const char *window;
    const char *label;
    const char *field;
};

const Buddy Buddies[] = {
    {"Form1", "LabelSearch", "TxtSearch"},
    {"Form1", "LabInSearch", "CombSearch"},
    {"Form1", "Label1", "TxtFrom"},
    {"Form1", "Label5", "TxtProto"},
    {"Form1", "Label3", "TxtTo"},
    {"Form1", "LabDirection", "TxtDir"},
    {"Form1", "SummaryBucketLabel", "SummaryBucket"},
    {"Form1", "ScanMinPortsLabel", "ScanMinPorts"},
    {"Form1", "ScanWindowLabel", "ScanWindow"},
    {"FilterForm", "LabFilter1", "CombCol"},
    {"FilterForm", "LabFilter2", "TxtFilter"},
    {"Tools", "LabPacket", "TxtPAcket"},
    {"Tools", "Label1", "TxtChars"},
};

// The controls of a window in reading order, row by row from the top, left to
// right within a row. Controls of views that are hidden are skipped by Tab.
struct TabChain {
    const char *window;
    std::initializer_list<const char *> order;
};

const TabChain TabChains[] = {
    {"Form1",
     {"PicRefresh", "FollowButton", "PicFilter", "SSTab1", "ClearFilters", "ListView1", "HelpList", "TxtFrom", "ComlookupFrom",
      "TxtPortFrom", "TxtProto", "TxtTo", "ComlookupTo", "TxtPortTo", "TxtDir", "Command1", "ButInf", "ButSup",
      "Command2", "SummaryBucket", "HistogramChart", "SummaryShowRows", "SummaryTop0Table", "SummaryTop1Table",
      "SummaryTop2Table", "SummaryTop3Table", "SummaryTop4Table", "ScanMinPorts", "ScanWindow",
      "SummaryScansTable", "SummaryTop5Table", "SummaryTop6Table", "SummaryTop7Table", "OptAddr", "OptName", "TxtSearch", "CombSearch", "ButtonSearch", "ButListBegin", "ButListBack", "ButZoom",
      "ButListNext", "ButListEnd"}},
    {"FilterForm", {"CombCol", "CombOp", "TxtFilter", "OptDisable", "ComOk", "ComCancel"}},
    {"Tools",
     {"TxtResults", "TxtPAcket", "TxtChars", "ChckResolve", "comPing", "ComTrace", "ComDNS", "ComExit", "ComStop"}},
};

// Borderless pictures that work as buttons; they join the tab chain and show
// a frame while they have the focus.
struct ControlRef {
    const char *window;
    const char *control;
};

const ControlRef FocusablePictures[] = {
    {"Form1", "PicRefresh"},
    {"Form1", "PicFilter"},
};

// The control that has the focus when the window opens: the main window's
// list, so that Enter or Space at the start presses no picture.
const ControlRef InitialFocus[] = {
    {"Form1", "ListView1"},
};

QString WindowClass(const QWidget *window)
{
    return QString::fromLatin1(window->metaObject()->className());
}

QWidget *Control(QWidget *window, const char *name)
{
    return window->findChild<QWidget *>(QLatin1String(name));
}

void MakePictureFocusable(QWidget *picture)
{
    picture->setFocusPolicy(Qt::TabFocus);
    picture->setStyleSheet(picture->styleSheet()
                           + QStringLiteral(" QToolButton:focus { border: 1px dotted palette(text); }"));
}

void ApplyNames(QWidget *window, const QString &windowClass)
{
    for (const ControlText &entry : Names) {
        if (windowClass == QLatin1String(entry.window))
            if (QWidget *control = Control(window, entry.control))
                control->setAccessibleName(QString::fromLatin1(entry.text));
    }
    for (const ControlText &entry : Descriptions) {
        if (windowClass == QLatin1String(entry.window))
            if (QWidget *control = Control(window, entry.control))
                control->setAccessibleDescription(QString::fromLatin1(entry.text));
    }
}

void ApplyBuddies(QWidget *window, const QString &windowClass)
{
    for (const Buddy &entry : Buddies) {
        if (windowClass != QLatin1String(entry.window))
            continue;
        auto *label = window->findChild<QLabel *>(QLatin1String(entry.label));
        QWidget *field = Control(window, entry.field);
        if (label && field)
            label->setBuddy(field);
    }
}

void ApplyTabOrder(QWidget *window, const QString &windowClass)
{
    for (const TabChain &chain : TabChains) {
        if (windowClass != QLatin1String(chain.window))
            continue;
        QWidget *previous = nullptr;
        for (const char *name : chain.order) {
            QWidget *control = Control(window, name);
            if (!control)
                continue;
            if (previous)
                QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

// Rules for every control: the tooltip describes it, and a read-only text box
// or a table passes Tab on instead of keeping the focus (arrows move within).
void ApplyGeneralRules(QWidget *window)
{
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (control->accessibleDescription().isEmpty() && !control->toolTip().isEmpty())
            control->setAccessibleDescription(control->toolTip());
        if (auto *box = qobject_cast<QPlainTextEdit *>(control))
            box->setTabChangesFocus(true);
        else if (auto *box = qobject_cast<QTextEdit *>(control))
            box->setTabChangesFocus(true);
        else if (auto *view = qobject_cast<QAbstractItemView *>(control))
            view->setTabKeyNavigation(false);
        // The text field inside an editable box is what takes the focus: it
        // goes by the box's name.
        if (auto *box = qobject_cast<QComboBox *>(control); box && box->lineEdit()
            && box->lineEdit()->accessibleName().isEmpty())
            box->lineEdit()->setAccessibleName(box->accessibleName());
    }
}

// Gives each entry without a mnemonic the first of its letters that no other
// entry of the same menu uses, so that Alt and the letter reach every command.
void AddMnemonics(const QList<QAction *> &entries)
{
    QString taken;
    for (const QAction *entry : entries) {
        const qsizetype mark = entry->text().indexOf(QLatin1Char('&'));
        if (mark >= 0 && mark + 1 < entry->text().size())
            taken += entry->text().at(mark + 1).toLower();
    }
    for (QAction *entry : entries) {
        const QString text = entry->text();
        if (entry->isSeparator() || text.contains(QLatin1Char('&')))
            continue;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const QChar letter = text.at(k).toLower();
            if (letter.isLetterOrNumber() && !taken.contains(letter)) {
                entry->setText(text.left(k) + QLatin1Char('&') + text.mid(k));
                taken += letter;
                break;
            }
        }
    }
}

// The list sorts by a click on a column's header, which the keyboard cannot
// reach: Options > Sort by offers the same sort for each column, as a click on
// its header does (a second choice of a column turns the order round).
void AddSortMenu(QWidget *window)
{
    auto *list = window->findChild<QTableView *>(QStringLiteral("ListView1"));
    auto *options = window->findChild<QMenu *>(QStringLiteral("OptionsMenu"));
    if (!list || !options || window->findChild<QMenu *>(QStringLiteral("SortMenu")))
        return;
    QMenu *sortMenu = options->addMenu(QStringLiteral("Sort by"));
    sortMenu->setObjectName(QStringLiteral("SortMenu"));
    // The entries follow the columns present when the menu opens.
    QObject::connect(sortMenu, &QMenu::aboutToShow, sortMenu, [sortMenu, list] {
        sortMenu->clear();
        QHeaderView *header = list->horizontalHeader();
        for (int place = 0; place < header->count(); ++place) {
            const int column = header->logicalIndex(place);
            if (header->isSectionHidden(column) || header->sectionSize(column) == 0)
                continue;
            const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
            QAction *entry = sortMenu->addAction(title);
            QObject::connect(entry, &QAction::triggered, header, [header, column] { emit header->sectionClicked(column); });
        }
        AddMnemonics(sortMenu->actions());
    });
}

// Notices in the status bar (follow mode, the log's format, skipped lines) are
// its name: each new one is announced as it appears.
void AnnounceStatusNotices(QWidget *window)
{
    auto *main = qobject_cast<QMainWindow *>(window);
    QStatusBar *bar = main ? main->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!bar)
        return;
    QObject::connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString &text) {
        if (!text.isEmpty())
            AnnounceTextChange(bar);
    });
}

void AddMenuMnemonics(QWidget *window)
{
    auto *main = qobject_cast<QMainWindow *>(window);
    if (!main || !main->menuWidget())
        return;
    const QList<QAction *> top = main->menuBar()->actions();
    AddMnemonics(top);
    for (const QAction *entry : top) {
        if (QMenu *menu = entry->menu())
            AddMnemonics(menu->actions());
    }
}

} // namespace

void AnnounceTextChange(QWidget *label)
{
    QAccessibleEvent event(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QString AccessibleNameFor(const QString &windowClass, const QString &objectName)
{
    for (const ControlText &entry : Names) {
        if (windowClass == QLatin1String(entry.window) && objectName == QLatin1String(entry.control))
            return QString::fromLatin1(entry.text);
    }
    return {};
}

void MakeAccessible(QWidget *window)
{
    const QString windowClass = WindowClass(window);
    ApplyNames(window, windowClass);
    ApplyBuddies(window, windowClass);
    for (const ControlRef &entry : FocusablePictures) {
        if (windowClass == QLatin1String(entry.window))
            if (QWidget *picture = Control(window, entry.control))
                MakePictureFocusable(picture);
    }
    ApplyTabOrder(window, windowClass);
    for (const ControlRef &entry : InitialFocus) {
        if (windowClass == QLatin1String(entry.window))
            if (QWidget *control = Control(window, entry.control))
                control->setFocus(Qt::OtherFocusReason);
    }
    ApplyGeneralRules(window);
    AddSortMenu(window);
    AddMenuMnemonics(window);
    AnnounceStatusNotices(window);
}

void GiveMnemonics(QMenu *menu)
{
    AddMnemonics(menu->actions());
}

void PlaceInTabOrderBefore(QWidget *next, const QList<QWidget *> &controls)
{
    QWidget *previous = next->previousInFocusChain();
    for (QWidget *control : controls) {
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
    if (!controls.isEmpty())
        QWidget::setTabOrder(previous, next);
}
