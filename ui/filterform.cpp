#include "filterform.h"

#include "accessiblenames.h"
#include "textmatch.h"
#include "twipsgeometry.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
template <class Control> Control *MakeControl(QWidget *parent, const char *name)
{
    auto *control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    return control;
}
} // namespace

FilterForm::FilterForm(QHeaderView *listHeader, std::function<void(const FilterSpec &)> filter, QWidget *parent)
    : QDialog(parent), listHeader_(listHeader), filter_(std::move(filter))
{
    setObjectName(QStringLiteral("FilterForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Filter Options"));
    setFont(TwipsLayout::Font());
    // Wider than the frame of the contains-only dialog by the operation box and
    // the error text on the right; the other controls keep their places.
    TwipsLayout::SetFixedSizeInTwips(this, 5295, 2100);
    CreateControls();
    MakeAccessible(this);
    Form_Load();
}

void FilterForm::CreateControls()
{
    using TwipsLayout::Place;
    FrameFilter = MakeControl<QGroupBox>(this, "FrameFilter");
    FrameFilter->setTitle(QStringLiteral("Set the filters options"));
    Place(FrameFilter, 120, 0, 5055, 2055);

    LabFilter1 = MakeControl<QLabel>(FrameFilter, "LabFilter1");
    LabFilter1->setText(QStringLiteral("Column :"));
    LabFilter1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(LabFilter1, 120, 360, 735, 375);

    // The user picks a column from the list (or by the arrow keys) or types
    // its name, which counts when the dialog ends: no completion, no new
    // entries, and Enter means "Ok".
    CombCol = MakeControl<QComboBox>(FrameFilter, "CombCol");
    CombCol->setEditable(true);
    CombCol->setInsertPolicy(QComboBox::NoInsert);
    CombCol->setCompleter(nullptr);
    disconnect(CombCol->lineEdit(), &QLineEdit::editingFinished, CombCol, nullptr);
    CombCol->lineEdit()->installEventFilter(this);
    Place(CombCol, 840, 320, 2175, 315);
    connect(CombCol, &QComboBox::activated, this, &FilterForm::CombCol_Click);

    CombOp = MakeControl<QComboBox>(FrameFilter, "CombOp");
    for (int operation = 0; operation < FilterOperationCount; ++operation)
        CombOp->addItem(FilterOperationName(FilterOperation(operation)));
    CombOp->setToolTip(QStringLiteral("How the filter tests the column"));
    Place(CombOp, 3120, 320, 1815, 315);
    connect(CombOp, &QComboBox::activated, this, &FilterForm::CombOp_Click);

    LabFilter2 = MakeControl<QLabel>(FrameFilter, "LabFilter2");
    LabFilter2->setText(QStringLiteral("Filter :"));
    LabFilter2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(LabFilter2, 240, 720, 615, 255);

    TxtFilter = MakeControl<QLineEdit>(FrameFilter, "TxtFilter");
    Place(TxtFilter, 840, 720, 2175, 285);

    LabError = MakeControl<QLabel>(FrameFilter, "LabError");
    LabError->setWordWrap(true);
    LabError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabError->setStyleSheet(QStringLiteral("color: #c00000;"));
    Place(LabError, 3120, 720, 1815, 1215);

    // The frame's only option button: once on, it stays on.
    OptDisable = MakeControl<QRadioButton>(FrameFilter, "OptDisable");
    OptDisable->setText(QStringLiteral("     Disable selected column"));
    Place(OptDisable, 360, 1200, 2655, 195);

    ComOk = MakeControl<QPushButton>(FrameFilter, "ComOk");
    ComOk->setText(QStringLiteral("Ok"));
    ComOk->setDefault(true);
    Place(ComOk, 840, 1560, 735, 375);
    connect(ComOk, &QPushButton::clicked, this, &FilterForm::ComOK_Click);

    // Escape closes the dialog as Cancel does (QDialog::reject).
    ComCancel = MakeControl<QPushButton>(FrameFilter, "ComCancel");
    ComCancel->setText(QStringLiteral("Cancel"));
    Place(ComCancel, 1800, 1560, 735, 375);
    connect(ComCancel, &QPushButton::clicked, this, &FilterForm::ComCancel_Click);
}

void FilterForm::Form_Load()
{
    // Header texts in creation order, whatever places the user dragged them to.
    if (listHeader_ && listHeader_->model()) {
        const QAbstractItemModel *model = listHeader_->model();
        for (int column = 0; column < listHeader_->count(); ++column)
            CombCol->addItem(model->headerData(column, listHeader_->orientation()).toString());
    }
    ChosenColumn = 0;
}

void FilterForm::CombCol_Click(int index)
{
    ChosenColumn = index;
}

void FilterForm::CombOp_Click(int index)
{
    ChosenOperation = FilterOperation(index);
    LabError->clear();
    static const QHash<FilterOperation, QString> examples = {
        {FilterOperation::Matches, QStringLiteral("a regular expression, e.g. ^Block")},
        {FilterOperation::AddressRange, QStringLiteral("e.g. 192.0.2.0/24 or 2001:db8::/32")},
        {FilterOperation::PortRange, QStringLiteral("e.g. 1024-65535")},
        {FilterOperation::DateRange, QStringLiteral("dd/Mon/yyyy hh:mm:ss - dd/Mon/yyyy hh:mm:ss")},
    };
    TxtFilter->setPlaceholderText(examples.value(ChosenOperation));
}

// The column that the box names: the picked one while its name stands there
// (two columns are called "Port"), else the column of the typed name, in any
// case; -1 for a name of no column.
int FilterForm::NamedColumn() const
{
    const QString typed = TrimSpaces(CombCol->currentText());
    if (typed.compare(CombCol->itemText(ChosenColumn), Qt::CaseInsensitive) == 0)
        return ChosenColumn;
    return CombCol->findText(typed, Qt::MatchFixedString);
}

// A filter that is not valid changes nothing: the reason shows, the dialog stays.
void FilterForm::ComOK_Click()
{
    const int column = NamedColumn();
    if (column < 0) {
        LabError->setText(QStringLiteral("No column is named \"%1\".").arg(TrimSpaces(CombCol->currentText())));
        CombCol->setFocus();
        return;
    }
    ChosenColumn = column;
    const QString text = TrimSpaces(TxtFilter->text());
    const FilterSpec spec{ChosenColumn, ChosenOperation, text};
    if (!text.isEmpty()) {
        const auto made = RowFilter::Make(spec);
        if (const QString *error = std::get_if<QString>(&made)) {
            LabError->setText(*error);
            TxtFilter->setFocus();
            return;
        }
    }
    if (OptDisable->isChecked() && listHeader_)
        listHeader_->resizeSection(ChosenColumn, 0);
    if (!text.isEmpty() && filter_)
        filter_(spec);
    close();
}

void FilterForm::ComCancel_Click()
{
    close();
}

bool FilterForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == CombCol->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ComOk->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
