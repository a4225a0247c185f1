// Captions fit their designed controls, and the record count and the window
// find their places.
#include "filterform.h"
#include "formstats.h"
#include "twips.h"
#include "uifixture.h"
#include "testclasses.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace {

// The types alternate 1, 2, 1, 2, since an even index gives '1' and an odd one '2'; the other
// fields stay at LogLine's defaults.
QStringList FourLines()
{
    QStringList lines;
    for (int i = 0; i < 4; ++i)
        lines.append(LogLine({.type = i % 2 ? '2' : '1'}));
    return lines;
}

// Every caption of a window that is cut by its control, as "name: text".
QStringList ClippedCaptions(const QWidget *window)
{
    QStringList clipped;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        // A wrapped label may use several lines, so its one-line width says nothing about a cut.
        // Labels without an object name are passed over too, so a cut in one goes unreported.
        if (label->text().isEmpty() || label->wordWrap() || label->objectName().isEmpty())
            continue;
        // A layout sizes its labels only once they show; placed labels keep their size hidden too.
        if (!label->isVisibleTo(window) && label->parentWidget() && label->parentWidget()->layout())
            continue;
        // Equal widths count as fitting. The text is measured as one line, against the room left
        // inside the label's frame and margins.
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            clipped.append(label->objectName() + QStringLiteral(": ") + label->text());
    }
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        // A tool button may show only its icon, so its text need not fit.
        if (button->text().isEmpty() || qobject_cast<const QToolButton *>(button))
            continue;
        int room = button->width() - 4;
        // The indicator and its spacing replace the 4-pixel allowance: with 13 and 6 pixels for
        // them, a 100-pixel button leaves 81 for its text, not 96.
        if (qobject_cast<const QRadioButton *>(button))
            room = button->width() - button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth)
                   - button->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
        const bool fits = button->fontMetrics().horizontalAdvance(button->text()) <= room;
        if (!fits)
            clipped.append(button->objectName() + QStringLiteral(": ") + button->text());
    }
    return clipped;
}

// A macro rather than a function, because QVERIFY2 returns from the function it stands in: here
// that ends the test itself, where a helper would let it run on. The block keeps `clipped` local,
// so one test can use this several times.
#define ExpectNoneClipped(window)                                                                              \
    do {                                                                                                       \
        const QStringList clipped = ClippedCaptions(window);                                                   \
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));                          \
    } while (false)

} // namespace

// Each test starts its own LoadedViewer, so the tests share no state and may run in any order.
class CaptionsTest : public QObject {
    Q_OBJECT

private slots:
    // With the metric-compatible face installed (fonts-liberation), the
    // windows' faces map to it and no caption is cut.
    void captionsFitTheirControls()
    {
        // Another face has other widths, so the measurements would say nothing about the design;
        // the test is skipped rather than failed.
        if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
            QSKIP("Liberation Sans is not installed (scripts/deps.sh installs fonts-liberation)");
        LoadedViewer viewer;
        QVERIFY(viewer.start(FourLines()));
        // QFont keeps the name it was asked for; QFontInfo tells which face was really matched.
        for (const char *family : {"Tahoma", "MS Sans Serif", "Arial"})
            QCOMPARE(QFontInfo(QFont(QString::fromLatin1(family))).family(), QStringLiteral("Liberation Sans"));
        ExpectNoneClipped(viewer.form.get());

        FilterForm filter(viewer.header(), [](const FilterSpec &) {});
        ExpectNoneClipped(&filter);
        FormStats stats;
        ExpectNoneClipped(&stats);
    }

    // The count keeps its designed place while it fits; a count of up to
    // 99,999,999 ends within the frame, the filter button just before it.
    void recordCountStaysWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("4 records");
        QTest::newRow("a million") << QStringLiteral("1000000 records");
        QTest::newRow("99,999,999") << QStringLiteral("99999999 records");
    }

    void recordCountStaysWhole()
    {
        QFETCH(QString, text);
        LoadedViewer viewer;
        QVERIFY(viewer.start(FourLines()));
        auto *count = viewer.control<QLabel>("LabNbItems");
        count->setText(text);
        // setText does not resize a label that no layout manages; the checks below need the width
        // of the new text.
        count->adjustSize();
        // Positions are relative to the parent, so these comparisons hold only while the label and
        // the filter button are direct children of Frame1.
        const QRect frame = viewer.control<QGroupBox>("Frame1")->contentsRect();
        QVERIFY(count->x() >= frame.left());
        QVERIFY(count->geometry().right() <= frame.right());
        QVERIFY(count->width() >= count->fontMetrics().horizontalAdvance(text));
        const QWidget *filter = viewer.control<QToolButton>("PicFilter");
        QVERIFY(filter->geometry().right() < count->x());
        const int designedLeft = TwipsToPixels(9240, viewer.form->logicalDpiX());
        // At 96 dpi, 9240 twips (1440 to the inch) are 616 pixels. If the frame's right edge is
        // 700, a count up to 84 pixels wide must start at 616; a wider one may move left.
        if (designedLeft + count->width() <= frame.right())
            QCOMPARE(count->x(), designedLeft);
    }

    void windowIsCentredWithItsRealSize()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(FourLines()));
        const QPoint centre = viewer.form->screen()->availableGeometry().center();
        const QPoint shown = viewer.form->frameGeometry().center();
        // The frame's centre includes the title bar and borders. Centres are rounded to whole
        // pixels, hence the tolerance of 2.
        QVERIFY2(qAbs(shown.x() - centre.x()) <= 2 && qAbs(shown.y() - centre.y()) <= 2,
                 qPrintable(QStringLiteral("window centre %1,%2, screen centre %3,%4")
                                .arg(shown.x()).arg(shown.y()).arg(centre.x()).arg(centre.y())));
    }
};

FWLOG_TEST_CLASS(CaptionsTest)
#include "tst_captions.moc"
