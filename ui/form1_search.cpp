// Moving through the log list: the log view's arrow buttons and the row that
// the search bar found.
#include "form1.h"

#include "listbuttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>

void Form1::CreateSearchBar()
{
    searchBar_ = new SearchBar(session_->table(), hostNames_, Frame1, this);
    searchBar_->setRowsReadable([this] { return LogTextIntact(); });
    connect(searchBar_, &SearchBar::rowFound, this, &Form1::ShowFoundRow);
}

void Form1::CreateListButtons()
{
    listButtons_ = new ListButtons(Frame1);
    connect(listButtons_, &ListButtons::stepRequested, this,
            [this](RowStep step) { MoveListTo(StepPosition(session_->table(), CurrentRow, step)); });
    connect(listButtons_, &ListButtons::zoomRequested, this, &Form1::ButZoom_Click);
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

// A search selects the row it found, in the log view.
void Form1::ShowFoundRow(qsizetype position)
{
    SelectRow(position);
    ShowLogView();
}

void Form1::PressDefaultButton()
{
    if (auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        focused && focused->window() == this) {
        focused->click();
        return;
    }
    searchBar_->PressSearchButton();
}
