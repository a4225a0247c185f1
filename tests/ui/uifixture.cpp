#include "uifixture.h"

#include "logtable.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>

QString LogLine(const LineFields &f)
{
    const auto withPort = [](const QString &address, const QString &port) {
        return port.isEmpty() ? address : address + QLatin1Char(':') + port;
    };
    return QStringLiteral("%1,[01/Dec/2026 %2] Rule '%3' %4:%5 %6 %7->%8, Owner: %9")
        .arg(QString(QLatin1Char(f.type)), f.time, f.rule, f.action, f.direction, f.protocol, withPort(f.from, f.portFrom),
             withPort(f.to, f.portTo), f.owner);
}

TempWorkDir::TempWorkDir() : previous_(QDir::currentPath()), previousConfigHome_(qgetenv("XDG_CONFIG_HOME"))
{
    if (!dir_.isValid() || !QDir::setCurrent(dir_.path()))
        qFatal("cannot make a temporary working directory");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("xdg-config"))));
}

TempWorkDir::~TempWorkDir()
{
    QDir::setCurrent(previous_);
    if (previousConfigHome_.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previousConfigHome_);
}

void TempWorkDir::writeFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
}

void TempWorkDir::writeLog(const QStringList &lines, const QString &name) const
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    writeFile(name, bytes);
}

void TempWorkDir::writeConfig(const QString &logName, const QString &portList, const QString &picture) const
{
    writeFile(QStringLiteral("config.ini"),
              QStringLiteral("test configuration\r\n%1\r\n%2\r\n%3").arg(logName, portList, picture).toUtf8());
}

bool LoadedViewer::start(const QStringList &lines, const QString &portList)
{
    dir.writeLog(lines);
    dir.writeConfig(QStringLiteral("fw.log"), portList);
    form = std::make_unique<Form1>();
    return form->Form_Load();
}

QTableView *LoadedViewer::list() const
{
    return control<QTableView>("ListView1");
}

QHeaderView *LoadedViewer::header() const
{
    return list()->horizontalHeader();
}

void LoadedViewer::trigger(const char *actionName) const
{
    control<QAction>(actionName)->trigger();
    waitForLoad();
}

void LoadedViewer::click(const char *buttonName) const
{
    control<QAbstractButton>(buttonName)->click();
    waitForLoad();
}

bool LoadedViewer::waitForLoad() const
{
    return QTest::qWaitFor([this] { return !form->isLoading(); }, 20000);
}

void LoadedViewer::clickTab(int tab) const
{
    auto *tabs = control<QTabBar>("SSTab1");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
}

void LoadedViewer::clickHeader(int column) const
{
    QHeaderView *columns = header();
    list()->horizontalScrollBar()->setValue(columns->sectionPosition(column));
    const int x = columns->sectionViewportPosition(column) + columns->sectionSize(column) / 2;
    QTest::mouseClick(columns->viewport(), Qt::LeftButton, {}, QPoint(x, columns->height() / 2));
}

void LoadedViewer::clickRow(int row) const
{
    QTableView *view = list();
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

QStringList LoadedViewer::columnTexts(int column) const
{
    QStringList texts;
    for (int row = 0; row < rowCount(); ++row)
        texts.append(cell(row, column));
    return texts;
}

int LoadedViewer::selectedRow() const
{
    const QModelIndexList rows = list()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString LoadedViewer::text(const char *name) const
{
    QWidget *widget = control<QWidget>(name);
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    qFatal("%s has no text", name);
}

QString LoadedViewer::cell(int row, int column) const
{
    return list()->model()->index(row, column).data().toString();
}
