// The program's message boxes: the buttons and icon each style brings, and what a click
// on them runs.
#include "messagebox.h"
#include "messages.h"
#include "testclasses.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// Opens real message boxes through ShowMessage() and checks their buttons, icon and detail text,
// and whether the message's chosen callback ran. ShowMessage() holds the caller until the box
// closes, so ShowAndClick() starts a timer first and lets it press the button from within the
// box's event loop. The handler installed before is put back when the class is done.
class TestMessageBoxes : public QObject {
    Q_OBJECT

private:
    MessageHandler previous;

    struct Seen {
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString detail;
        bool chosen = false;
    };

    // Shows `message`; once its box is up, notes what it shows and clicks `click`.
    static Seen ShowAndClick(Message message, QMessageBox::StandardButton click)
    {
        // The lambdas below write to this local by reference, which works because ShowMessage()
        // returns only after the click.
        Seen seen;
        message.chosen = [&seen] { seen.chosen = true; };
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // The box is not up yet, or another window is in front: the next tick, 10 ms later,
            // looks again.
            if (!box || box->objectName() != QLatin1String("MessageBox"))
                return;
            // Stopped before the click, so that no later tick handles the box twice.
            poll.stop();
            seen.buttons = box->standardButtons();
            seen.icon = box->icon();
            seen.detail = box->informativeText();
            // A style without the wanted button gives null here. Rejecting the box then ends
            // ShowMessage(), which would otherwise wait for ever.
            if (QAbstractButton *button = box->button(click))
                button->click();
            else
                box->reject(); // the test fails on the buttons seen
        });
        poll.start(10);
        ShowMessage(message);
        return seen;
    }

private slots:
    // Setting an empty handler returns the current one, which is kept for cleanupTestCase(). This
    // has to come before the boxes are installed.
    void initTestCase() { previous = SetMessageHandler({}); InstallMessageBoxes(); }
    void cleanupTestCase() { SetMessageHandler(previous); }

    void eachStyleHasItsButtonsAndIcon_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("click");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("chosen");
        const int retryCancel = QMessageBox::Retry | QMessageBox::Cancel;
        QTest::newRow("plain") << int(StylePlain) << int(QMessageBox::Ok) << int(QMessageBox::Ok)
                               << int(QMessageBox::NoIcon) << false;
        QTest::newRow("stop") << int(StyleStop) << int(QMessageBox::Ok) << int(QMessageBox::Ok)
                              << int(QMessageBox::Critical) << false;
        // The style combines an icon and a button set by "or". Retry is the one click that must
        // run chosen; Ok and Cancel must not.
        QTest::newRow("retry") << (StyleExclamation | StyleRetryCancel) << int(QMessageBox::Retry) << retryCancel
                               << int(QMessageBox::Warning) << true;
        QTest::newRow("cancel") << (StyleExclamation | StyleRetryCancel) << int(QMessageBox::Cancel) << retryCancel
                                << int(QMessageBox::Warning) << false;
    }

    void eachStyleHasItsButtonsAndIcon()
    {
        QFETCH(int, style);
        QFETCH(int, click);
        QFETCH(int, buttons);
        QFETCH(int, icon);
        QFETCH(bool, chosen);
        const Seen seen = ShowAndClick(Message{QStringLiteral("text"), QStringLiteral("title"), style,
                                               QStringLiteral("detail")},
                                       QMessageBox::StandardButton(click));
        // Flags and enums are compared as the plain integers held in the data table.
        QCOMPARE(int(seen.buttons), buttons);
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(seen.detail, QStringLiteral("detail"));
        QCOMPARE(seen.chosen, chosen);
    }
};

FWLOG_TEST_CLASS(TestMessageBoxes)
#include "tst_messagebox.moc"
