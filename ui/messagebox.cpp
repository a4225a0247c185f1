#include "messagebox.h"

#include "messages.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon IconOfStyle(int style)
{
    switch (style) {
    case StyleStop:
        return QMessageBox::Critical;
    case StyleExclamation:
        return QMessageBox::Warning;
    default:
        return QMessageBox::NoIcon;
    }
}

void ShowMessageBox(const Message &message)
{
    QMessageBox box(IconOfStyle(message.style), message.title, message.text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    if (!message.detail.isEmpty())
        box.setInformativeText(message.detail);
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
