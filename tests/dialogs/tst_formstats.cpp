// The statistics dialog: its numbers and bars after Init, as the user sees them.

#include "formstats.h"
#include "statschart.h"
#include "twips.h"
#include "testclasses.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// Gives FormStats five counters through Init() and reads back its labels and bars, which the
// helpers below find by object name. Heights and tops are compared in twips, through properties
// set on the bars, and the positions on screen in pixels. Each test waits until the window is
// exposed before it looks at geometry. The tests delete the form themselves, except the last, in
// which the form has to do so.
class TestFormStats : public QObject {
    Q_OBJECT

private slots:
    void showsNumbersAndBars_data();
    void showsNumbersAndBars();
    void longCountsStayWholeAndApart_data();
    void longCountsStayWholeAndApart();
    void secondInitRefillsTheOpenDialog();
    void okClosesAndDeletes();
};

namespace {
// Numbers 0 to 4 follow the order of the counters given to Init(), and 5 is the total. Gives null
// when no label has that name.
QLabel *number(QWidget *form, int k)
{
    return form->findChild<QLabel *>(QStringLiteral("labStats%1").arg(k));
}

QWidget *bar(QWidget *form, int k)
{
    return form->findChild<QWidget *>(QStringLiteral("RectStats%1").arg(k));
}

int pixels(qint64 twips, const QWidget *widget)
{
    // A twip is 1/1440 inch, so at 96 dpi 1065 twips make 71 pixels. The vertical resolution is
    // used because only tops and heights are converted.
    return TwipsToPixels(int(twips), widget->logicalDpiY());
}
} // namespace

void TestFormStats::showsNumbersAndBars_data()
{
    QTest::addColumn<QList<qint64>>("counters"); // NbPermit, NbDeny, NbTCP, NbUDP, NbICMP
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QList<qint64>>("heights");

    // The total is permit plus deny, 40, and its bar has the full 1065. The others are count *
    // 1065 / total with the fraction dropped: 30 gives 798.75, so 798, and 15 gives 399.
    QTest::newRow("30 and 10") << QList<qint64>{30, 10, 20, 15, 5} << QStringList{"30", "10", "20", "15", "5", "40"}
                               << QList<qint64>{798, 266, 532, 399, 133, 1065};
    // The total is 1 + 1 = 2, so 4 UDP entries give 4 * 1065 / 2 = 2130, twice the full height.
    QTest::newRow("protocol above total rises over the total bar")
        << QList<qint64>{1, 1, 0, 4, 2} << QStringList{"1", "1", "0", "4", "2", "2"}
        << QList<qint64>{532, 532, 0, 2130, 1065, 1065};
    // Protocol counts do not add to the total. With permit and deny both 0 there is nothing to
    // divide by, and even the 3, 2 and 1 are shown as 0.
    QTest::newRow("total 0: every number and bar 0")
        << QList<qint64>{0, 0, 3, 2, 1} << QStringList{"0", "0", "0", "0", "0", "0"}
        << QList<qint64>{0, 0, 0, 0, 0, 0};
    // 40000 lies beyond 32767, the largest signed 16-bit value.
    QTest::newRow("counts beyond 16 bits") << QList<qint64>{20000, 20000, 40000, 0, 0}
                                           << QStringList{"20000", "20000", "40000", "0", "0", "40000"}
                                           << QList<qint64>{532, 532, 1065, 0, 0, 1065};
}

void TestFormStats::showsNumbersAndBars()
{
    QFETCH(QList<qint64>, counters);
    QFETCH(QStringList, numbers);
    QFETCH(QList<qint64>, heights);

    QWidget mainWindow;
    QPointer<FormStats> form = new FormStats(&mainWindow);
    form->Init(counters[0], counters[1], counters[2], counters[3], counters[4]);
    QVERIFY(QTest::qWaitForWindowExposed(form));

    const int baseLine = pixels(StatsChart::BaseLine, form);
    for (int k = 0; k < StatsChart::BarCount; ++k) {
        QCOMPARE(number(form, k)->text(), numbers[k]);
        QWidget *rect = bar(form, k);
        QCOMPARE(rect->property("twipsHeight").toLongLong(), heights[k]);
        // Tops are measured downwards, so a bar higher than BaseLine has a negative top in this
        // property.
        QCOMPARE(rect->property("twipsTop").toLongLong(), StatsChart::BaseLine - heights[k]);
        // On screen every bar stands on the base line; one taller than the frame
        // is cut at the frame's top.
        QCOMPARE(rect->geometry().bottom() + 1, baseLine);
        // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1 above. The
        // expected top stops at 0 even where twipsTop is negative.
        QCOMPARE(rect->geometry().top(), pixels(std::max<qint64>(0, StatsChart::BaseLine - heights[k]), form));
    }
    delete form;
}

void TestFormStats::longCountsStayWholeAndApart_data()
{
    QTest::addColumn<QList<qint64>>("counters");
    QTest::newRow("four digits") << QList<qint64>{1450, 550, 1200, 700, 100};
    QTest::newRow("seven digits") << QList<qint64>{600000, 400000, 700000, 250000, 50000};
    // 50,000,000 and 49,999,999 add up to the widest total tried here.
    QTest::newRow("eight digits, 99,999,999 in all")
        << QList<qint64>{50000000, 49999999, 60000000, 30000000, 9999999};
}

void TestFormStats::longCountsStayWholeAndApart()
{
    QFETCH(QList<qint64>, counters);
    QPointer<FormStats> form = new FormStats;
    form->Init(counters[0], counters[1], counters[2], counters[3], counters[4]);
    QVERIFY(QTest::qWaitForWindowExposed(form));

    const QWidget *row = form->findChild<QWidget *>(QStringLiteral("FrameTab"));
    for (int k = 0; k < StatsChart::BarCount; ++k) {
        const QLabel *label = number(form, k);
        // The text must fit its label uncut; the next check keeps that from being reached with
        // tiny type.
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), qPrintable(label->text()));
        QVERIFY2(label->font().pointSizeF() >= 7.0, qPrintable(label->text())); // still readable
        QVERIFY(row->rect().contains(label->geometry()));
        if (k > 0)
            QVERIFY2(number(form, k - 1)->geometry().right() < label->x(), qPrintable(label->text()));
    }
    // A widened row still lies within its frame, and the frame within the dialog.
    const QWidget *frame = form->findChild<QWidget *>(QStringLiteral("FrameStats"));
    // A geometry is relative to the parent, so each level is checked against the rectangle of the
    // one around it.
    QVERIFY(frame->rect().contains(row->geometry()));
    QVERIFY(form->rect().contains(frame->geometry()));
    delete form;
}

void TestFormStats::secondInitRefillsTheOpenDialog()
{
    QPointer<FormStats> form = new FormStats;
    form->Init(30, 10, 0, 0, 0);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->Init(1, 0, 1, 0, 0);
    QVERIFY(form->isVisible());
    QCOMPARE(number(form, 0)->text(), QStringLiteral("1"));
    QCOMPARE(number(form, 5)->text(), QStringLiteral("1"));
    // The only entry is a permit, so 1 of 1 fills the whole height. A bar left from the first call
    // would be 798 high.
    QCOMPARE(bar(form, 0)->property("twipsHeight").toLongLong(), StatsChart::FullHeight);
    QCOMPARE(bar(form, 1)->property("twipsHeight").toLongLong(), 0);
    delete form;
}

void TestFormStats::okClosesAndDeletes()
{
    QPointer<FormStats> form = new FormStats;
    form->Init(3, 1, 0, 0, 0);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->windowTitle(), QStringLiteral("Statistics"));
    QVERIFY(!form->isModal());
    QVERIFY(form->windowFlags().testFlag(Qt::Tool));
    QTest::keyClick(form, Qt::Key_Return); // "Ok" is the default button
    // Nothing deletes the form here: closing it has to, or this wait runs out.
    QTRY_VERIFY(form.isNull());
}

FWLOG_TEST_CLASS(TestFormStats)
#include "tst_formstats.moc"
