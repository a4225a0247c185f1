/*
 * Keeps the results twice: `text` holds them exactly as given, while the read-only view gets them
 * with CR LF turned into LF. Append extends both together and scrolls to the bottom.
 */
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
    // A separate cursor writes despite the read-only mode, which stops only the user's edits, and
    // leaves the view's own cursor in place.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(ForDisplay(more));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
