// Sorting and filtering the log list in the background: a header click (or a
// filter of a large log) starts the work on another thread while the window
// answers; after 300 ms a progress window offers Cancel (Escape does the
// same), and a click on a header meanwhile replaces the running sort. A
// cancelled sort leaves the list and its sort arrow as they were, a cancelled
// filter the list and the filter bar.
#include "form1.h"

#include "logtablemodel.h"
#include "messages.h"

#include <QHeaderView>
#include <QProgressDialog>
#include <QTableView>
#include <QTimer>

namespace {

constexpr int ProgressDelayMs = 300;

} // namespace

void Form1::CreateSortProgress()
{
    sortProgress_ = new QProgressDialog(this);
    sortProgress_->setObjectName(QStringLiteral("SortProgress"));
    sortProgress_->setWindowTitle(QString::fromLatin1(AppTitle));
    sortProgress_->setWindowModality(Qt::NonModal); // the list stays in view and answers
    sortProgress_->setRange(0, 0); // no steps to count: a busy bar
    sortProgress_->setAutoClose(false);
    sortProgress_->setAutoReset(false);
    sortProgress_->setMinimumDuration(0);
    sortProgress_->reset(); // hidden until the delay has passed
    connect(sortProgress_, &QProgressDialog::canceled, this, [this] { session_->cancelWork(); });

    sortProgressDelay_ = new QTimer(this);
    sortProgressDelay_->setSingleShot(true);
    sortProgressDelay_->setInterval(ProgressDelayMs);
    connect(sortProgressDelay_, &QTimer::timeout, this, [this] {
        const qsizetype rows = session_->table().totalRowCount();
        if (session_->isSorting())
            sortProgress_->setLabelText(QStringLiteral("Sorting %L1 rows...").arg(rows));
        else if (session_->isFiltering())
            sortProgress_->setLabelText(QStringLiteral("Filtering %L1 rows...").arg(rows));
        else
            return;
        sortProgress_->show();
    });

    connect(session_.get(), &LogSession::sortStarted, this, [this] { sortProgressDelay_->start(); });
    connect(session_.get(), &LogSession::sortFinished, this, &Form1::SortFinished);
    connect(session_.get(), &LogSession::sortCancelled, this, &Form1::SortCancelled);
    connect(session_.get(), &LogSession::filterStarted, this, [this] { sortProgressDelay_->start(); });
    // The bar shows the stack at once; the count and the selection follow the rows.
    const auto filterEnded = [this] {
        HideSortProgress();
        ShowFilterChange(true);
    };
    connect(session_.get(), &LogSession::filterFinished, this, filterEnded);
    connect(session_.get(), &LogSession::filterCancelled, this, filterEnded);
}

// The sort arrow as the rows are sorted now, for a cancelled sort to go back to.
void Form1::SettleSortIndicator()
{
    const QHeaderView *header = ListView1->horizontalHeader();
    settledIndicator_ = {header->sortIndicatorSection(), header->sortIndicatorOrder()};
}

void Form1::HideSortProgress()
{
    sortProgressDelay_->stop();
    sortProgress_->reset();
    sortProgress_->hide();
}

void Form1::SortFinished(const SortRequest &sort)
{
    HideSortProgress();
    sortBefore_.reset();
    SettleSortIndicator();
    if (sort.kind == SortRequest::Kind::Numeric) {
        SortedColumn = sort.column;
        return;
    }
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        ListView1->scrollTo(selected.first());
}

void Form1::SortCancelled()
{
    HideSortProgress();
    if (const std::optional<SortStateBefore> before = std::exchange(sortBefore_, std::nullopt)) {
        ListSort = before->state;
        ListView1->horizontalHeader()->setSortIndicator(before->indicator.first, before->indicator.second);
    }
}

bool Form1::CancelWorkOnEscape()
{
    if (!session_->isSorting() && !session_->isFiltering())
        return false;
    session_->cancelWork();
    return true;
}
