#pragma once

#include "pictures.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <Qt>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

// Making the viewer's controls: a name for tests and accessibility, a place
// in twips, and the faces the windows were designed with.
namespace FormControls {

QFont MakeFont(const char *family, qreal points, bool bold = false);

template <class Control> Control *Make(QWidget *parent, const char *name)
{
    auto *control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// A label whose text starts at its top, as captions of these windows do.
QLabel *MakeLabel(QWidget *parent, const char *name, const char *text, QRect twips,
                  Qt::Alignment horizontal = Qt::AlignLeft);

QPushButton *MakePictureButton(QWidget *parent, const char *name, Picture picture, QRect twips,
                               const char *toolTip = nullptr);

// A picture without a border that works as a button.
QToolButton *MakePicture(QWidget *parent, const char *name, Picture picture, QRect twips, const char *toolTip);

} // namespace FormControls
