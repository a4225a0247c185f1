#pragma once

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

// The filter dialog: hides one column of the log list and keeps the rows whose
// chosen column contains a text. Modeless; it deletes itself when closed, so it
// opens again with its start texts.
class FilterForm : public QDialog {
    Q_OBJECT

public:
    // `listHeader`: the log list's header, read for the column names and used
    // to hide a column. `filter`: keeps the rows whose `column` contains `text`
    // (the main window's Filter).
    FilterForm(QHeaderView *listHeader, std::function<void(int column, const QString &text)> filter,
               QWidget *parent = nullptr);

    // The column picked in CombCol (0 = "Type"), 0 until the user picks one.
    int chosenColumn() const { return ChosenColumn; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void Form_Load();
    void CombCol_Click(int index);
    void ComOK_Click();
    void ComCancel_Click();

    QPointer<QHeaderView> listHeader_;
    std::function<void(int, const QString &)> filter_;
    int ChosenColumn = 0;

    QGroupBox *FrameFilter = nullptr;
    QLabel *LabFilter1 = nullptr;
    QComboBox *CombCol = nullptr;
    QLabel *LabFilter2 = nullptr;
    QLineEdit *TxtFilter = nullptr;
    QRadioButton *OptDisable = nullptr;
    QPushButton *ComOk = nullptr;
    QPushButton *ComCancel = nullptr;
};
