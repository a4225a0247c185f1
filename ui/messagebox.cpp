/*
 * Shows a message as a QMessageBox and waits in exec() until the user has answered. The style
 * number carries both the icon and the button set, which two helpers separate with the same mask.
 * The message's `chosen` callback runs only after exec() has returned.
 */
#include "messagebox.h"

#include "messages.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon IconOfStyle(int style)
{
    // Button bits are masked off first, so 48 + 5 still gets the exclamation icon.
    switch (style & ~MessageButtonsMask) {
    case StyleStop:
        return QMessageBox::Critical;
    case StyleExclamation:
        return QMessageBox::Warning;
    default:
        return QMessageBox::NoIcon;
    }
}

bool AsksRetryOrCancel(int style)
{
    return (style & MessageButtonsMask) == StyleRetryCancel;
}

void ShowMessageBox(const Message &message)
{
    const bool retryOrCancel = AsksRetryOrCancel(message.style);
    QMessageBox box(IconOfStyle(message.style), message.title, message.text,
                    retryOrCancel ? QMessageBox::Retry | QMessageBox::Cancel : QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    if (!message.detail.isEmpty())
        box.setInformativeText(message.detail);
    if (retryOrCancel) {
        box.setDefaultButton(QMessageBox::Retry);
        if (box.exec() == QMessageBox::Retry && message.chosen)
            message.chosen();
        return;
    }
    // Kept for comparing after exec(), because an added button has no StandardButton value to test
    // for.
    const QAbstractButton *choice =
        message.choice.isEmpty() ? nullptr : box.addButton(message.choice, QMessageBox::AcceptRole);
    box.exec();
    if (choice && box.clickedButton() == choice && message.chosen)
        message.chosen();
}

} // namespace

void InstallMessageBoxes()
{
    SetMessageHandler(ShowMessageBox);
}
