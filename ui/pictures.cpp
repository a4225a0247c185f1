#include "pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int Size = 32;
const QColor Ink(40, 70, 140);

// A triangle pointing left or right, filling most of the height.
void DrawArrow(QPainter &p, qreal left, bool pointsRight)
{
    QPainterPath path;
    const qreal tip = pointsRight ? left + 12 : left;
    const qreal back = pointsRight ? left : left + 12;
    path.moveTo(back, 6);
    path.lineTo(tip, 16);
    path.lineTo(back, 26);
    path.closeSubpath();
    p.fillPath(path, Ink);
}

void DrawBar(QPainter &p, qreal left)
{
    p.fillRect(QRectF(left, 6, 3, 20), Ink);
}

void DrawMagnifier(QPainter &p, const QColor &glass)
{
    p.setPen(QPen(Ink, 3));
    p.setBrush(glass);
    p.drawEllipse(QRectF(4, 4, 16, 16));
    p.setPen(QPen(Ink, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(27, 27));
}

void DrawRefresh(QPainter &p)
{
    const QColor green(30, 140, 60);
    p.setPen(QPen(green, 4, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
    QPainterPath head; // at the arc's start, pointing along it
    head.moveTo(16, 0);
    head.lineTo(25, 8);
    head.lineTo(14, 12);
    head.closeSubpath();
    p.fillPath(head, green);
}

void DrawFunnel(QPainter &p)
{
    QPainterPath path;
    path.moveTo(3, 5);
    path.lineTo(29, 5);
    path.lineTo(19, 16);
    path.lineTo(19, 28);
    path.lineTo(13, 24);
    path.lineTo(13, 16);
    path.closeSubpath();
    p.setPen(QPen(Ink, 2));
    p.setBrush(QColor(250, 200, 60));
    p.drawPath(path);
}

void Draw(QPainter &p, Picture picture)
{
    switch (picture) {
    case Picture::First:
        DrawBar(p, 7);
        DrawArrow(p, 11, false);
        break;
    case Picture::Previous:
        DrawArrow(p, 10, false);
        break;
    case Picture::Zoom:
        DrawMagnifier(p, QColor(200, 225, 255));
        break;
    case Picture::Next:
        DrawArrow(p, 10, true);
        break;
    case Picture::Last:
        DrawArrow(p, 10, true);
        DrawBar(p, 22);
        break;
    case Picture::Refresh:
        DrawRefresh(p);
        break;
    case Picture::Filter:
        DrawFunnel(p);
        break;
    case Picture::Lookup:
        DrawMagnifier(p, QColor(255, 255, 255));
        break;
    }
}

} // namespace

QIcon PictureIcon(Picture picture)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Draw(painter, picture);
    painter.end();
    return QIcon(pixmap);
}
