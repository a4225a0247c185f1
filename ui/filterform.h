#pragma once

#include "filters.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

class QComboBox;
class QGroupBox;
class QHeaderView;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The filter dialog: hides one column of the log list and adds a filter on the
// chosen column: by default the rows whose cell contains a text, or another
// operation picked beside the column. A filter that is not valid (a regular
// expression that does not compile, a range that does not read) is explained
// in the dialog, which stays open. Modeless; it deletes itself when closed, so
// it opens again with its start texts.
class FilterForm : public QDialog {
    Q_OBJECT

public:
    // `listHeader`: the log list's header, read for the column names and used
    // to hide a column. `filter`: adds a valid filter (the main window's).
    FilterForm(QHeaderView *listHeader, std::function<void(const FilterSpec &)> filter, QWidget *parent = nullptr);

    // The column picked in CombCol (0 = "Type"), 0 until the user picks one.
    int chosenColumn() const { return ChosenColumn; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void Form_Load();
    void CombCol_Click(int index);
    int NamedColumn() const;
    void CombOp_Click(int index);
    void ComOK_Click();
    void ComCancel_Click();

    QPointer<QHeaderView> listHeader_;
    std::function<void(const FilterSpec &)> filter_;
    int ChosenColumn = 0;
    FilterOperation ChosenOperation = FilterOperation::Contains;

    QGroupBox *FrameFilter = nullptr;
    QLabel *LabFilter1 = nullptr;
    QComboBox *CombCol = nullptr;
    QLabel *LabFilter2 = nullptr;
    QComboBox *CombOp = nullptr;
    QLineEdit *TxtFilter = nullptr;
    QLabel *LabError = nullptr;
    QRadioButton *OptDisable = nullptr;
    QPushButton *ComOk = nullptr;
    QPushButton *ComCancel = nullptr;
};
