#pragma once

#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>

// A read-only, centred text box of the zoom panel that reports double-clicks,
// and Enter as one, so that its action needs no mouse. The user can still
// select and copy its text.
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

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            emit doubleClicked();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};
