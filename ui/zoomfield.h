#pragma once

#include <QLineEdit>
#include <QMouseEvent>

// A read-only, centred text box of the zoom panel that reports double-clicks.
// The user can still select and copy its text.
class ZoomField : public QLineEdit {
    Q_OBJECT

public:
    explicit ZoomField(QWidget *parent = nullptr) : QLineEdit(parent)
    {
        setReadOnly(true);
        setAlignment(Qt::AlignCenter);
    }

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QLineEdit::mouseDoubleClickEvent(event);
        emit doubleClicked();
    }
};
