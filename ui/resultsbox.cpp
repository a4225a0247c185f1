#include "resultsbox.h"

#include <QScrollBar>
#include <QTextCursor>

namespace {
QString ForDisplay(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
} // namespace

ResultsBox::ResultsBox(const QString &initialText, QWidget *parent) : QPlainTextEdit(parent), text(initialText)
{
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setPlainText(ForDisplay(initialText));
    UpdateTabStops();
}

void ResultsBox::UpdateTabStops()
{
    // Every 8 average characters, so that a hop line keeps to one line.
    setTabStopDistance(8 * fontMetrics().averageCharWidth());
}

void ResultsBox::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateTabStops();
}

void ResultsBox::Append(const QString &more)
{
    text += more;
    // Follow the end only while the view is at the end: a user who scrolled
    // up to read earlier lines stays where they are.
    QScrollBar *bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(ForDisplay(more));
    if (following)
        bar->setValue(bar->maximum());
}
