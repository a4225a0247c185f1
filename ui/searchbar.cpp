#include "searchbar.h"

#include "formcontrols.h"
#include "hostnames.h"
#include "messages.h"
#include "rowops.h"
#include "textmatch.h"
#include "twipsgeometry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace FormControls;

namespace {

// The designed places in the frame, in twips, in the order of controls().
constexpr QRect DesignedPlaces[] = {
    {120, 4440, 615, 255},  // LabelSearch
    {720, 4400, 1455, 320}, // TxtSearch
    {2160, 4440, 375, 255}, // LabInSearch
    {2520, 4400, 1095, 315}, // CombSearch
    {3720, 4400, 375, 320}, // ButtonSearch
};

} // namespace

SearchBar::SearchBar(const LogTable &table, const HostNames &names, QWidget *frame, QObject *parent)
    : QObject(parent), table_(table), hostNames_(names)
{
    LabelSearch = MakeLabel(frame, "LabelSearch", "Search", DesignedPlaces[0]);
    TxtSearch = Make<QLineEdit>(frame, "TxtSearch");
    TxtSearch->setFont(MakeFont("MS Sans Serif", 8.25));
    LabInSearch = MakeLabel(frame, "LabInSearch", "in", DesignedPlaces[2], Qt::AlignHCenter);

    // Only picking an entry chooses a column: a typed name that matches one is
    // not taken as a choice when the box loses the focus (it searches cell 0).
    CombSearch = Make<QComboBox>(frame, "CombSearch");
    CombSearch->setEditable(true);
    CombSearch->setInsertPolicy(QComboBox::NoInsert);
    CombSearch->setCompleter(nullptr);
    disconnect(CombSearch->lineEdit(), &QLineEdit::editingFinished, CombSearch, nullptr);
    CombSearch->setEditText(QStringLiteral("Type"));

    ButtonSearch = Make<QPushButton>(frame, "ButtonSearch");
    ButtonSearch->setText(QStringLiteral("Go"));
    ButtonSearch->setDefault(true);
    Place(0);

    connect(ButtonSearch, &QPushButton::clicked, this, &SearchBar::ButtonSearch_Click);
    connect(CombSearch, &QComboBox::activated, this, &SearchBar::CombSearch_Click);
    connect(CombSearch->lineEdit(), &QLineEdit::textEdited, this, &SearchBar::CombSearch_Change);
    connect(TxtSearch, &QLineEdit::textChanged, this, &SearchBar::TxtSearch_Change);
}

QList<QWidget *> SearchBar::controls() const
{
    return {LabelSearch, TxtSearch, LabInSearch, CombSearch, ButtonSearch};
}

void SearchBar::ShowColumns()
{
    for (int column = 0; column < ColumnCount; ++column)
        CombSearch->addItem(ColumnHeader(column));
    SearchState = SearchPosition();
}

void SearchBar::AddHostNameColumns()
{
    if (CombSearch->count() != ColumnCount)
        return;
    for (int column : {ColFromName, ColToName})
        CombSearch->addItem(HostNameColumnHeader(column));
}

void SearchBar::RestoreSearchColumn(int column)
{
    CombSearch->setCurrentIndex(column);
    SearchState.SearchColumn = column;
}

void SearchBar::StartFromFirstRow()
{
    SearchState.NextStartRow = 1;
}

void SearchBar::Place(int extraHeight)
{
    const QList<QWidget *> placed = controls();
    for (qsizetype k = 0; k < placed.size(); ++k) {
        const QRect twips = DesignedPlaces[k];
        const QRect place = TwipsLayout::TwipsRect(twips.x(), twips.y(), twips.width(), twips.height(),
                                                   placed[k]->logicalDpiY());
        placed[k]->setGeometry(place.translated(0, extraHeight));
    }
}

void SearchBar::setVisible(bool visible)
{
    for (QWidget *control : controls())
        control->setVisible(visible);
}

void SearchBar::setSearchEnabled(bool enabled)
{
    ButtonSearch->setEnabled(enabled);
}

void SearchBar::FocusSearchText()
{
    TxtSearch->setFocus(Qt::ShortcutFocusReason);
    TxtSearch->selectAll();
}

void SearchBar::PressSearchButton()
{
    ButtonSearch->click();
}

void SearchBar::ButtonSearch_Click()
{
    if (!TrimSpaces(TxtSearch->text()).isEmpty())
        SearchNext();
}

// Finds the next row, from NextStartRow on, whose searched cell contains the
// text; repeated searches walk through all matches, then start again at row 1.
void SearchBar::SearchNext()
{
    if (rowsReadable_ && !rowsReadable_())
        return;
    const QString text = TrimSpaces(TxtSearch->text());
    const int column = std::max(SearchState.SearchColumn, 0);
    const qint64 from = SearchState.NextStartRow - 1;
    std::optional<qsizetype> found;
    if (from < table_.rowCount()) {
        found = IsHostNameColumn(column) ? FindRowByHostName(table_, hostNames_, column, text, qsizetype(from))
                                         : FindRow(table_, column, text, qsizetype(from));
    }
    ShowSearchResult(found);
}

void SearchBar::SearchPrevious()
{
    const QString text = TrimSpaces(TxtSearch->text());
    if (text.isEmpty() || (rowsReadable_ && !rowsReadable_()))
        return;
    const int column = std::max(SearchState.SearchColumn, 0);
    const qsizetype lastFound = qsizetype(SearchState.NextStartRow) - 2;
    const qsizetype from = lastFound > 0 ? lastFound - 1 : table_.rowCount() - 1;
    ShowSearchResult(IsHostNameColumn(column) ? FindRowBackwardByHostName(table_, hostNames_, column, text, from)
                                              : FindRowBackward(table_, column, text, from));
}

// The window selects the row a search found; when none was found the bar says
// so and the next search starts at row 1.
void SearchBar::ShowSearchResult(std::optional<qsizetype> found)
{
    if (!found) {
        ShowMessage(QString::fromLatin1(Msg::NoItemFound), QString::fromLatin1(Msg::SearchResultsTitle),
                    StyleExclamation);
        SearchState.NextStartRow = 1;
        return;
    }
    SearchState.NextStartRow = *found + 2;
    emit rowFound(*found);
}

void SearchBar::CombSearch_Click(int index)
{
    SearchState.SearchColumn = index;
    SearchState.NextStartRow = 1;
}

// Typing into the combo instead of choosing an entry searches cell 0.
void SearchBar::CombSearch_Change()
{
    SearchState.SearchColumn = -1;
    SearchState.NextStartRow = 1;
}

void SearchBar::TxtSearch_Change()
{
    SearchState.NextStartRow = 1;
}
