// The rows read their lines from the mapped log file. When another process
// cuts the file short, the lines past its new end are gone: the window notices
// before it reads them all (a sort, a filter, a search) and once a second.
#include "form1.h"

#include "logtablemodel.h"
#include "messagebox.h"
#include "messages.h"

#include <QTimer>

// While following, a cut file is the follower's to notice: it reads the log
// again from its start, and the pass waits for that load. Otherwise the rows
// are removed and the user is told, instead of showing or sorting empty lines.
bool Form1::LogTextIntact()
{
    const LogSession::TextState state = session_->checkText();
    if (state != LogSession::TextState::Cut)
        return state == LogSession::TextState::Intact;
    ShowRecordCount();
    ShowMessage(QString::fromLatin1(Msg::LogError), QString::fromLatin1(Msg::LogErrorTitle), StyleStop,
                QString::fromLatin1(Msg::LogShrank).arg(Config.LogPath));
    return false;
}

// Between the user's actions, a look at the file's size once a second notices
// the cut without waiting for the next pass over the rows.
void Form1::WatchLogFile()
{
    if (!logFileWatch_) {
        logFileWatch_ = new QTimer(this);
        logFileWatch_->setInterval(1000);
        connect(logFileWatch_, &QTimer::timeout, this, [this] {
            if (!isLoading())
                LogTextIntact();
        });
    }
    logFileWatch_->start();
}
