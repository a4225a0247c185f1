#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// An opaque filled rectangle with a one-pixel border: a bar of the statistics
// chart.
class FilledRect : public QWidget {
    Q_OBJECT

public:
    FilledRect(QColor fill, QColor border, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_;
    QColor border_;
};

// A word written vertically, reading upwards, in the dark text colour on the
// light grey of the dialog: the name under a bar of the statistics chart.
class UpwardText : public QWidget {
    Q_OBJECT

public:
    explicit UpwardText(const QString &text, QWidget *parent = nullptr);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
};
