#pragma once

#include "logtable.h"

#include <QObject>
#include <functional>
#include <optional>

class HostNames;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Where the next search starts and which column it reads.
struct SearchPosition {
    // The entry chosen in CombSearch (0 to 10, entry k names column k), or -1
    // once the user has typed into the combo; 0 or below reads cell 0.
    int SearchColumn = 0;
    // The row number (from 1) at which the next search begins.
    qint64 NextStartRow = 1;
};

// The log view's search bar: the text, the column to search in and "Go", and
// where the next search starts. Its controls sit in the frame beside the list,
// placed in the frame's own twips like the list's other neighbours, so the bar
// owns them and their behaviour rather than a box around them. It reads the
// rows (and the names of "Resolve all host address") it is built with; the
// window selects the row that a search finds.
class SearchBar : public QObject {
    Q_OBJECT

public:
    SearchBar(const LogTable &table, const HostNames &names, QWidget *frame, QObject *parent);

    const SearchPosition &position() const { return SearchState; }
    // Asked before each search: false when the rows cannot be read now.
    void setRowsReadable(std::function<bool()> readable) { rowsReadable_ = std::move(readable); }

    // The log's columns to search in, and a search from the first row again.
    void ShowColumns();
    // The name columns of "Resolve all host address" join the columns, once.
    void AddHostNameColumns();
    // The column kept from the last run.
    void RestoreSearchColumn(int column);
    // Another log: the next search starts at its first row.
    void StartFromFirstRow();

    // The designed places, moved down by the extra height of the frame.
    void Place(int extraHeight);
    void setVisible(bool visible);
    // Searching needs every row: "Go" is off while a log loads.
    void setSearchEnabled(bool enabled);
    // Ctrl+F: the cursor goes into the search box, its text selected.
    void FocusSearchText();
    // Enter: "Go" is the window's default button.
    void PressSearchButton();

    void ButtonSearch_Click();
    // The match before the last one found, in the column of the last search;
    // before the first row it goes on from the last.
    void SearchPrevious();

signals:
    // A search found the row at `position` (from 0).
    void rowFound(qsizetype position);

private:
    void SearchNext();
    void ShowSearchResult(std::optional<qsizetype> found);
    void CombSearch_Click(int index);
    void CombSearch_Change();
    void TxtSearch_Change();
    QList<QWidget *> controls() const;

    const LogTable &table_;
    const HostNames &hostNames_;
    std::function<bool()> rowsReadable_;
    SearchPosition SearchState;

    QLabel *LabelSearch = nullptr;
    QLineEdit *TxtSearch = nullptr;
    QLabel *LabInSearch = nullptr;
    QComboBox *CombSearch = nullptr;
    QPushButton *ButtonSearch = nullptr;
};
