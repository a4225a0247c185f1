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
}

void ResultsBox::Append(const QString &more)
{
    text += more;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(ForDisplay(more));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
