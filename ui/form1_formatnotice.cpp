// The status bar's note on what was loaded: the log's format and, for logs of
// other formats, the lines that were not firewall entries.

#include "form1.h"

#include "accessiblenames.h"
#include "logloader.h"

#include <QLabel>
#include <QLayout>
#include <QStatusBar>

// The note is in the status bar from the start, so that the bar keeps one
// height and the views their designed client size when its text comes.
void Form1::BuildFormatNotice()
{
    auto *notice = new QLabel(statusBar());
    notice->setObjectName(QStringLiteral("FormatNotice"));
    notice->setText(QStringLiteral("Format"));
    notice->setMinimumHeight(notice->sizeHint().height()); // as high empty as with its text
    notice->clear();
    statusBar()->addPermanentWidget(notice); // stays beside the live notices
}

void Form1::ShowFormatNotice(const LoadResult &result)
{
    auto *notice = statusBar()->findChild<QLabel *>(QStringLiteral("FormatNotice"));
    QString text = QStringLiteral("Format: %1").arg(LogFormatDisplayName(result.format));
    if (result.format != LogFormat::Native && result.skippedCount > 0)
        text += QStringLiteral(" \u2014 ") + SkippedLinesText(result.skippedCount);
    notice->setText(text);
    statusBar()->layout()->activate(); // the note gets its width now, not at the next event
    AnnounceTextChange(notice);
}
