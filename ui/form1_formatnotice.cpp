// The status bar's note on what was loaded: the log's format and, for logs of
// other formats, the lines that were not firewall entries.

#include "form1.h"

#include "logloader.h"

#include <QLabel>
#include <QStatusBar>

void Form1::ShowFormatNotice(const LoadResult &result)
{
    auto *notice = statusBar()->findChild<QLabel *>(QStringLiteral("FormatNotice"));
    if (!notice) {
        notice = new QLabel(statusBar());
        notice->setObjectName(QStringLiteral("FormatNotice"));
        statusBar()->addPermanentWidget(notice); // stays beside the live notices
    }
    QString text = QStringLiteral("Format: %1").arg(LogFormatDisplayName(result.format));
    if (result.format != LogFormat::Native && result.skippedCount > 0)
        text += QStringLiteral(" \u2014 ") + SkippedLinesText(result.skippedCount);
    notice->setText(text);
}
