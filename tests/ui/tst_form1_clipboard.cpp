// Copying rows, the list's context menu, the Date sort and sort indicator,
// the port headers' tooltips, and the colours of the rows, the Summary's bars
// and the pictures under light and dark palettes.
#include "listclipboard.h"
#include "logloader.h"
#include "logtablemodel.h"
#include "pictures.h"
#include "summarychart.h"
#include "uifixture.h"
#include "testclasses.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <functional>

namespace {

QStringList RulesOf(const LoadedViewer &viewer)
{
    QStringList rules;
    for (const QString &rule : viewer.columnTexts(ColRule))
        rules.append(rule);
    return rules;
}

QPalette DarkPalette(const QColor &base)
{
    QPalette palette;
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Window, base);
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    return palette;
}

} // namespace

class Form1ClipboardTest : public QObject {
    Q_OBJECT

private slots:
    // Ctrl+C copies the selected rows, top to bottom, one tab-separated line
    // each, escaped as the tsv export escapes a backslash, a tab or a line end.
    void copiesSelectedRowsAsEscapedTsv()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start({LogLine({.rule = QStringLiteral("first")}),
                              LogLine({.type = '2', .rule = QStringLiteral("tab\there"), .action = QStringLiteral("Permitted"),
                                       .owner = QStringLiteral("C:\\dir\\app.exe")}),
                              LogLine({.rule = QStringLiteral("third"), .portFrom = QString()})}));
        QTableView *list = viewer.list();
        viewer.clickRow(2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualRect(list->model()->index(1, 0)).center());
        QCOMPARE(viewer.currentRow(), 2); // the focused row is the current one
        viewer.trigger("CopySubMenu");
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied,
                 QStringLiteral("Permit\t01/Dec/2026 00:00:00\ttab\\there\tPermitted\tIn\tTCP \t10.0.0.1\t1025\t10.0.0.2\t80"
                                "\tC:\\\\dir\\\\app.exe\n"
                                "Deny\t01/Dec/2026 00:00:00\tthird\tBlocked\tIn\tTCP \t10.0.0.1\t\t10.0.0.2\t80\tC:\\\\app.exe\n"));

        // Ctrl+A selects every row.
        viewer.trigger("SelectAllSubMenu");
        viewer.trigger("CopySubMenu");
        QCOMPARE(QGuiApplication::clipboard()->text().count(QLatin1Char('\n')), 3);
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Deny\t01/Dec/2026 00:00:00\tfirst\t")));
    }

    // Latin-1 lines are copied as UTF-8 text, as the export writes them.
    void copiesLatin1RowsAsUtf8()
    {
        TempWorkDir dir;
        LogTable table;
        dir.writeFile(QStringLiteral("l1.log"), "1,[01/Dec/2026 00:00:00] Rule 'caf\xe9' Blocked:In TCP 10.0.0.1:1->10.0.0.2:2, Owner: o\r\n");
        QVERIFY(LoadLogInto(table, dir.path(QStringLiteral("l1.log"))).ok());
        const QByteArray tsv = RowsAsTsv(table, {0});
        QVERIFY2(tsv.contains("\tcaf\xc3\xa9\t"), tsv.constData());
    }

    void contextMenuCopiesACellAndZooms()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start({LogLine({.rule = QStringLiteral("one")}), LogLine({.rule = QStringLiteral("two")})}));
        QTableView *list = viewer.list();
        const QModelIndex cell = list->model()->index(1, ColRule);
        list->scrollTo(cell);
        // Opens the menu on the cell and runs `inMenu` while it is open.
        const auto openMenu = [&](const std::function<void(QMenu *)> &inMenu) {
            emit list->customContextMenuRequested(list->visualRect(cell).center());
            auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!popup)
                return false;
            inMenu(popup);
            popup->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return true;
        };
        QStringList texts;
        QVERIFY(openMenu([&](QMenu *menu) {
            for (const QAction *action : menu->actions())
                texts.append(QString(action->text()).remove(QLatin1Char('&'))); // the mnemonics aside
        }));
        QCOMPARE(texts, (QStringList{"Copy", "Copy cell", "Zoom", "", "Filter on this value", "Exclude this value"}));

        // The entries act on the cell they were opened on.
        QVERIFY(openMenu([](QMenu *menu) { menu->findChild<QAction *>(QStringLiteral("CopyCellMenu"))->trigger(); }));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("two"));
        QVERIFY(openMenu([](QMenu *menu) { menu->findChild<QAction *>(QStringLiteral("ZoomMenu"))->trigger(); }));
        QCOMPARE(viewer.form->view(), View::Zoom);
        QCOMPARE(viewer.text("LabGetRule"), QStringLiteral("two"));
    }

    // The Date header sorts by time in the text sort's direction and shows
    // its arrow; a reload returns to file order without one.
    void dateHeaderSortsByTime()
    {
        LoadedViewer viewer;
        QStringList lines;
        const char *dates[][2] = {{"01/Feb/2026 00:00:00", "feb"}, {"31/Dec/2025 23:59:59", "dec"},
                                  {"99/Xyz/2026 00:00:00", "bad"}, {"01/Jan/2026 00:00:00", "jan"}};
        for (const auto &[date, rule] : dates) {
            QString line = LogLine({.rule = QString::fromLatin1(rule)});
            line.replace(QStringLiteral("01/Dec/2026 00:00:00"), QString::fromLatin1(date));
            lines.append(line);
        }
        QVERIFY(viewer.start(lines));
        QHeaderView *header = viewer.header();
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), -1);
        viewer.clickHeader(ColDate);
        QCOMPARE(RulesOf(viewer), (QStringList{"bad", "dec", "jan", "feb"}));
        QCOMPARE(header->sortIndicatorSection(), int(ColDate));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        viewer.clickHeader(ColDate);
        QCOMPARE(RulesOf(viewer), (QStringList{"feb", "jan", "dec", "bad"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        viewer.clickHeader(ColPortTo);
        QCOMPARE(header->sortIndicatorSection(), int(ColPortTo));
        viewer.trigger("File");
        QCOMPARE(header->sortIndicatorSection(), -1);
        QCOMPARE(RulesOf(viewer), (QStringList{"feb", "dec", "bad", "jan"}));
    }

    void portHeadersSayWhichPort()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start({LogLine({})}));
        QAbstractItemModel *model = viewer.list()->model();
        QCOMPARE(model->headerData(ColPortFrom, Qt::Horizontal).toString(), QStringLiteral("Port"));
        QCOMPARE(model->headerData(ColPortTo, Qt::Horizontal).toString(), QStringLiteral("Port"));
        QCOMPARE(model->headerData(ColPortFrom, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Source port"));
        QCOMPARE(model->headerData(ColPortTo, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("Destination port"));
        // The address headers say how they sort.
        for (int column : {int(ColFrom), int(ColTo)})
            QVERIFY(model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString().contains(
                QStringLiteral("IPv4 by number")));
    }

    void rowColours_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::newRow("black") << QColor(0, 0, 0);
        QTest::newRow("dark grey") << QColor(30, 30, 30);
        QTest::newRow("Fusion dark") << QColor(42, 42, 42);
        QTest::newRow("mid grey") << QColor(85, 85, 85);
        QTest::newRow("dark blue") << QColor(20, 30, 70);
    }

    // Dark backgrounds get light variants that read (4.5:1 at least) and keep their hue.
    void rowColours()
    {
        QFETCH(QColor, base);
        const RowColours colours = RowColoursFor(DarkPalette(base));
        QVERIFY2(ContrastRatio(colours.deny, base) >= 4.5, qPrintable(colours.deny.name()));
        QVERIFY2(ContrastRatio(colours.other, base) >= 4.5, qPrintable(colours.other.name()));
        QCOMPARE(colours.deny.red(), 255);
        QVERIFY(colours.deny.green() < colours.deny.red() && colours.deny.blue() < colours.deny.red());
        QVERIFY(colours.other.blue() == 255 && colours.other.red() < 255);
    }

    // Under a dark palette the pictures' navy ink and the Summary's red and
    // blue bars are lightened until they read (3:1 for pictures, 4.5:1 for the
    // bars, as for the rows); a light palette keeps them as they were.
    void picturesAndBarsFollowThePalette()
    {
        const QColor darkButton(53, 53, 53);
        QPalette dark = DarkPalette(QColor(30, 30, 30));
        dark.setColor(QPalette::Button, darkButton);
        QCOMPARE(PictureInk(QPalette(Qt::black, Qt::white, Qt::white, Qt::gray, Qt::gray, Qt::black, Qt::white)),
                 QColor(40, 70, 140));
        const QColor ink = PictureInk(dark);
        QVERIFY2(ContrastRatio(ink, darkButton) >= 3.0, qPrintable(ink.name()));

        const QPalette original = QApplication::palette();
        QApplication::setPalette(dark);
        // The arrow of "Next" fills the middle of its picture.
        const QImage arrow = PictureIcon(Picture::Next).pixmap(32, 32).toImage();
        HistogramChart chart;
        chart.resize(400, 200);
        chart.setBars({{0, 5, 5}}, 3600); // one bucket: permitted below, denied above
        const QImage bars = chart.grab().toImage();
        QApplication::setPalette(original);

        QCOMPARE(arrow.pixelColor(14, 16).rgb(), ink.rgb());
        QCOMPARE(arrow.pixelColor(1, 1).alpha(), 0); // around the arrow the button shows through
        const RowColours colours = RowColoursFor(dark);
        QSet<QRgb> seen;
        for (int y = 0; y < bars.height(); ++y)
            seen.insert(bars.pixelColor(bars.width() / 2, y).rgb());
        QVERIFY(seen.contains(colours.deny.rgb()));
        QVERIFY(seen.contains(colours.other.rgb()));
        QVERIFY(!seen.contains(QColor(0, 0, 255).rgb()));
    }

    // A light palette keeps pure red and blue; switching the application to a
    // dark palette recolours the rows, and back again.
    void paletteChangeRecoloursTheRows()
    {
        const RowColours light = RowColoursFor(QPalette(Qt::black, Qt::white, Qt::white, Qt::gray, Qt::gray,
                                                        Qt::black, Qt::white));
        QCOMPARE(light.deny, QColor(255, 0, 0));
        QCOMPARE(light.other, QColor(0, 0, 255));

        LoadedViewer viewer;
        QVERIFY(viewer.start({LogLine({}), LogLine({.type = '2', .action = QStringLiteral("Permitted")})}));
        const auto colourOf = [&](int row) {
            return viewer.list()->model()->index(row, ColType).data(Qt::ForegroundRole).value<QColor>();
        };
        const QPalette original = QApplication::palette();
        QCOMPARE(colourOf(0), QColor(255, 0, 0));
        QApplication::setPalette(DarkPalette(QColor(30, 30, 30)));
        QCoreApplication::processEvents();
        const QColor darkDeny = colourOf(0);
        QApplication::setPalette(original);
        QCoreApplication::processEvents();
        QVERIFY2(darkDeny != QColor(255, 0, 0), qPrintable(darkDeny.name()));
        QVERIFY(ContrastRatio(darkDeny, QColor(30, 30, 30)) >= 4.5);
        QCOMPARE(colourOf(0), QColor(255, 0, 0));
        QCOMPARE(colourOf(1), QColor(0, 0, 255));
    }
};

FWLOG_TEST_CLASS(Form1ClipboardTest)
#include "tst_form1_clipboard.moc"
