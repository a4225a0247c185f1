#include "statswidgets.h"

#include <QPainter>

FilledRect::FilledRect(QColor fill, QColor border, QWidget *parent)
    : QWidget(parent), fill_(fill), border_(border)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FilledRect::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
    painter.setPen(border_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

UpwardText::UpwardText(const QString &text, QWidget *parent) : QWidget(parent), text_(text) {}

void UpwardText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Turned a quarter to the left, the widget's height becomes the line's width
    // and the text reads from the bottom up.
    painter.translate(0, height());
    painter.rotate(-90);
    painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text_);
}
