/*
 * Paints the button pictures as vector shapes on a fixed square grid, scaled to the rectangle
 * asked for. The icon's engine stores just which picture it is. Each paint takes the ink from the
 * current palette and passes it through Draw to the shape helpers, so there is no cached image to
 * refresh.
 */
#include "pictures.h"

#include "logtablemodel.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace {

// Side of the grid that the coordinates below are written in; paint() divides by it, so changing
// it alone resizes every picture.
constexpr int Size = 32;

// A triangle pointing left or right, filling most of the height.
void DrawArrow(QPainter &p, qreal left, bool pointsRight, const QColor &ink)
{
    QPainterPath path;
    // Base and tip lie 12 units apart: from left 10, pointing right, the base is at 10 and the tip
    // at 22, just where Last starts its bar.
    const qreal tip = pointsRight ? left + 12 : left;
    const qreal back = pointsRight ? left : left + 12;
    path.moveTo(back, 6);
    path.lineTo(tip, 16);
    path.lineTo(back, 26);
    path.closeSubpath();
    p.fillPath(path, ink);
}

void DrawBar(QPainter &p, qreal left, const QColor &ink)
{
    p.fillRect(QRectF(left, 6, 3, 20), ink);
}

void DrawMagnifier(QPainter &p, const QColor &glass, const QColor &ink)
{
    p.setPen(QPen(ink, 3));
    p.setBrush(glass);
    p.drawEllipse(QRectF(4, 4, 16, 16));
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
    // The round cap overlaps the rim, whose outer edge crosses this diagonal near 18.7, so no gap
    // shows.
    p.drawLine(QPointF(19, 19), QPointF(27, 27));
}

void DrawRefresh(QPainter &p)
{
    const QColor green(30, 140, 60);
    p.setPen(QPen(green, 4, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, anticlockwise from three o'clock: 60 to 340 degrees,
    // leaving an 80 degree gap.
    p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
    QPainterPath head; // at the arc's start, pointing along it
    head.moveTo(16, 0);
    head.lineTo(25, 8);
    head.lineTo(14, 12);
    head.closeSubpath();
    p.fillPath(head, green);
}

void DrawFunnel(QPainter &p, const QColor &ink)
{
    QPainterPath path;
    path.moveTo(3, 5);
    path.lineTo(29, 5);
    path.lineTo(19, 16);
    path.lineTo(19, 28);
    path.lineTo(13, 24);
    path.lineTo(13, 16);
    path.closeSubpath();
    p.setPen(QPen(ink, 2));
    p.setBrush(QColor(250, 200, 60));
    p.drawPath(path);
}

void Draw(QPainter &p, Picture picture, const QColor &ink)
{
    // Without a default case, a compiler that checks enum switches can point out a picture added
    // later but not drawn.
    switch (picture) {
    case Picture::First:
        DrawBar(p, 7, ink);
        DrawArrow(p, 11, false, ink);
        break;
    case Picture::Previous:
        DrawArrow(p, 10, false, ink);
        break;
    case Picture::Zoom:
        DrawMagnifier(p, QColor(200, 225, 255), ink);
        break;
    case Picture::Next:
        DrawArrow(p, 10, true, ink);
        break;
    case Picture::Last:
        DrawArrow(p, 10, true, ink);
        DrawBar(p, 22, ink);
        break;
    case Picture::Refresh:
        DrawRefresh(p);
        break;
    case Picture::Filter:
        DrawFunnel(p, ink);
        break;
    case Picture::Lookup:
        DrawMagnifier(p, QColor(255, 255, 255), ink);
        break;
    }
}

} // namespace

namespace {

// Draws the picture whenever a button paints it, in the colours of the
// palette of that moment, so a switch to a dark palette recolours it.
class PictureEngine : public QIconEngine {
public:
    explicit PictureEngine(Picture picture) : picture_(picture) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        // Moving before scaling keeps the offset in the caller's units: for a 16 by 16 rectangle
        // at (5, 5), grid point (32, 32) lands on (21, 21). The other order would halve the
        // offset.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / double(Size), rect.height() / double(Size));
        Draw(*painter, picture_, PictureInk(QGuiApplication::palette()));
        painter->restore();
    }
    // Qt's default leaves the pixmap's bytes as they were: the picture is drawn on clear ones.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    // The picture is the engine's whole state, so a copy needs nothing else.
    QIconEngine *clone() const override { return new PictureEngine(picture_); }

private:
    Picture picture_;
};

} // namespace

QColor PictureInk(const QPalette &palette)
{
    return ReadableOn(QColor(40, 70, 140), palette.color(QPalette::Button), 3.0);
}

QIcon PictureIcon(Picture picture)
{
    // QIcon takes ownership of the engine and deletes it.
    return QIcon(new PictureEngine(picture));
}
