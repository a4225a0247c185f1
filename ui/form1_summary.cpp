// The Summary view in the main window, and the one place where it filters the
// log list: a click on a value, a port or a time range.
#include "form1.h"

#include "logtablemodel.h"
#include "summary.h"
#include "summaryview.h"
#include "twipsgeometry.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTableView>

namespace {

// The view fills the frame below the tabs.
constexpr int SummaryTopTwips = 780;

} // namespace

void Form1::CreateSummaryView()
{
    SSTab1->addTab(QStringLiteral("Summary"));
    Summary_ = new SummaryView(session_->table(), model_, Frame1);
    Summary_->fillParentBelow(TwipsLayout::TwipsRect(0, SummaryTopTwips, 0, 0, logicalDpiY()).y());
    Summary_->hide();
    connect(Summary_, &SummaryView::valueFilterRequested, this, &Form1::FilterOnValue);
    connect(Summary_, &SummaryView::portFilterRequested, this, &Form1::FilterOnPort);
    connect(Summary_, &SummaryView::dateRangeRequested, this, &Form1::FilterOnDates);
}

void Form1::ShowSummaryView()
{
    ShowView(View::Summary);
}

void Form1::SummarySubMenu_Click()
{
    ShowSummaryView();
}

void Form1::ShowOrHideSummary(bool show)
{
    Summary_->setVisible(show);
    // The view covers the search bar: hidden there, Tab cannot land on it unseen.
    searchBar_->setVisible(!show);
    if (show) {
        Summary_->raise();
        Summary_->refreshIfStale();
    }
}

// Every "show only these rows" of the summary adds filters to the filter bar,
// so that they show and can be taken out like any other: equals on the
// entry's values, or the dragged range of dates (its last second included).
void Form1::FilterOnValue(int column, const QString &value)
{
    AddFilter({column, FilterOperation::Equals, value});
    ShowLogView();
}

void Form1::FilterOnPort(const QString &protocol, const QString &port)
{
    AddFilter({ColProtocol, FilterOperation::Equals, protocol});
    AddFilter({ColPortTo, FilterOperation::Equals, port});
    ShowLogView();
}

void Form1::FilterOnDates(qint64 from, qint64 to)
{
    AddFilter({ColDate, FilterOperation::DateRange, DateRangeValue(from, to - 1)});
    ShowLogView();
}
