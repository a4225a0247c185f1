// Moving through the log list: the log view's arrow buttons and the search bar.
#include "form1.h"

#include "logtablemodel.h"
#include "messages.h"
#include "rowops.h"
#include "textmatch.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

void Form1::ButListBegin_Click()
{
    MoveListTo(session_->table().rowCount() > 0 ? std::optional<qsizetype>(0) : std::nullopt);
}

void Form1::ButListBack_Click()
{
    const std::optional<qsizetype> position = session_->table().positionOf(CurrentRow);
    MoveListTo(position && *position > 0 ? std::optional<qsizetype>(*position - 1) : std::nullopt);
}

void Form1::ButListNext_Click()
{
    const std::optional<qsizetype> position = session_->table().positionOf(CurrentRow);
    MoveListTo(position && *position + 1 < session_->table().rowCount() ? std::optional<qsizetype>(*position + 1)
                                                             : std::nullopt);
}

void Form1::ButListEnd_Click()
{
    MoveListTo(session_->table().rowCount() > 0 ? std::optional<qsizetype>(session_->table().rowCount() - 1) : std::nullopt);
}

// The row reached becomes the current and the selected row; the log view is
// shown even when there is nowhere to go.
void Form1::MoveListTo(std::optional<qsizetype> position)
{
    if (position) {
        CurrentRow = session_->table().refAt(*position);
        SelectRow(*position);
    }
    ShowLogView();
}

void Form1::ButtonSearch_Click()
{
    if (!TrimSpaces(TxtSearch->text()).isEmpty())
        SearchNext();
}

// Finds the next row, from NextStartRow on, whose searched cell contains the
// text; repeated searches walk through all matches, then start again at row 1.
void Form1::SearchNext()
{
    if (!LogTextIntact())
        return;
    const QString text = TrimSpaces(TxtSearch->text());
    const int column = std::max(SearchState.SearchColumn, 0);
    const qint64 from = SearchState.NextStartRow - 1;
    std::optional<qsizetype> found;
    if (from < session_->table().rowCount()) {
        found = IsHostNameColumn(column) ? FindRowByHostName(session_->table(), hostNames_, column, text, qsizetype(from))
                                         : FindRow(session_->table(), column, text, qsizetype(from));
    }
    ShowSearchResult(found);
}

// Selects the row a search found, or says that none was found and starts the
// next search at row 1.
void Form1::ShowSearchResult(std::optional<qsizetype> found)
{
    if (!found) {
        ShowMessage(QString::fromLatin1(Msg::NoItemFound), QString::fromLatin1(Msg::SearchResultsTitle),
                    StyleExclamation);
        SearchState.NextStartRow = 1;
        return;
    }
    SelectRow(*found);
    SearchState.NextStartRow = *found + 2;
    ShowLogView();
}

void Form1::CombSearch_Click(int index)
{
    SearchState.SearchColumn = index;
    SearchState.NextStartRow = 1;
}

// Typing into the combo instead of choosing an entry searches cell 0.
void Form1::CombSearch_Change()
{
    SearchState.SearchColumn = -1;
    SearchState.NextStartRow = 1;
}

void Form1::TxtSearch_Change()
{
    SearchState.NextStartRow = 1;
}

void Form1::PressDefaultButton()
{
    if (auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        focused && focused->window() == this) {
        focused->click();
        return;
    }
    ButtonSearch->click();
}
