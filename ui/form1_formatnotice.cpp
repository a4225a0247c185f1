// The status bar's note on what was loaded from a log of another format than
// the personal firewall's: the format and the lines that were not firewall
// entries. The personal firewall's log shows no note, as it always did.

#include "form1.h"

#include "accessiblenames.h"
#include "logloader.h"

#include <QLabel>
#include <QStatusBar>

void Form1::ShowFormatNotice(const LoadResult &result)
{
    auto *notice = statusBar()->findChild<QLabel *>(QStringLiteral("FormatNotice"));
    if (result.format == LogFormat::Native) {
        delete notice;
        return;
    }
    if (!notice) {
        notice = new QLabel(statusBar());
        notice->setObjectName(QStringLiteral("FormatNotice"));
        statusBar()->addPermanentWidget(notice); // stays beside the live notices
    }
    QString text = QStringLiteral("Format: %1").arg(LogFormatDisplayName(result.format));
    if (result.skippedCount > 0)
        text += QStringLiteral(" \u2014 ") + SkippedLinesText(result.skippedCount);
    notice->setText(text);
    AnnounceTextChange(notice);
}
