#pragma once

#include <QPlainTextEdit>

// The read-only results box of the Tools window. It only ever grows. Its text keeps the
// CR LF line breaks of the reports exactly; the view shows them as plain line breaks
// and scrolls to the newest output.
class ResultsBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ResultsBox(const QString &initialText, QWidget *parent = nullptr);

    void Append(const QString &text);
    // Everything shown so far, with its CR LF line breaks.
    const QString &Text() const { return text; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void UpdateTabStops();

    QString text;
};
