/*
 * Builds labels and buttons to one pattern: Make creates and names the control, its text or icon
 * and focus policy are set, and Place puts it at its twips rectangle. The parent widget owns the
 * result.
 */
#include "formcontrols.h"

#include "twipsgeometry.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace FormControls {

using TwipsLayout::Place;

QFont MakeFont(const char *family, qreal points, bool bold)
{
    QFont font(QString::fromLatin1(family));
    // The fractional setter keeps sizes such as the help list's 9.75 points, which an integer size
    // would lose.
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QLabel *MakeLabel(QWidget *parent, const char *name, const char *text, QRect twips, Qt::Alignment horizontal)
{
    auto *label = Make<QLabel>(parent, name);
    label->setText(QString::fromLatin1(text));
    label->setAlignment(horizontal | Qt::AlignTop);
    Place(label, twips.x(), twips.y(), twips.width(), twips.height());
    return label;
}

QPushButton *MakePictureButton(QWidget *parent, const char *name, Picture picture, QRect twips,
                               const char *toolTip)
{
    auto *button = Make<QPushButton>(parent, name);
    button->setIcon(PictureIcon(picture));
    // Tab reaches the button, but a mouse click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    if (toolTip)
        button->setToolTip(QString::fromLatin1(toolTip));
    Place(button, twips.x(), twips.y(), twips.width(), twips.height());
    return button;
}

QToolButton *MakePicture(QWidget *parent, const char *name, Picture picture, QRect twips, const char *toolTip)
{
    auto *button = Make<QToolButton>(parent, name);
    button->setIcon(PictureIcon(picture));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(QString::fromLatin1(toolTip));
    Place(button, twips.x(), twips.y(), twips.width(), twips.height());
    // Has to follow Place, because the icon takes the size the button was just given.
    button->setIconSize(button->size());
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    return button;
}

} // namespace FormControls
