#pragma once

#include "listbuttons.h"
#include "logtable.h"

#include <QGroupBox>
#include <QPointer>
#include <functional>

class HostNameFill;
class QLabel;
class QLineEdit;
class QRadioButton;
class ZoomField;

// The zoom panel ("Frame2"): one row in labelled fields, the buttons that step
// through the rows, the two address modes, and the double-clicks that hand an
// address or a port to other programs. It reads the rows it is built with and
// shows the row the window gives it; moving the current row and opening the
// other programs are the window's, which the signals ask for.
class ZoomPanel : public QGroupBox {
    Q_OBJECT

public:
    ZoomPanel(const LogTable &table, QWidget *parent);

    // Fills the fields from `row`; empty fields when it is not shown.
    void ShowInfos(const RowRef &row);
    // Without a row the panel shows nothing; the action keeps its colour.
    void ClearInfos();
    // Names the file a row was read from (a set of logs); empty hides the line.
    void setSourceNamer(std::function<QString(RowId)> namer) { sourceNamer_ = std::move(namer); }

signals:
    // A stepping button asks for the row at `position` (from 0).
    void stepRequested(qsizetype position);
    // The address of the row shown, as stored, without the cell's spaces.
    void addressLookupRequested(const QString &address);
    // A port of the row shown and its protocol, for the port-list program.
    void portListRequested(const QString &port, const QString &protocol);

private:
    void CreateAddressRows();
    void CreateStepRow();
    void CreateDetails();

    void ShowActionColour(const QString &action);
    void Step(RowStep step);
    void Command1_Click();
    void ButInf_Click();
    void ButSup_Click();
    void Command2_Click();
    void OptAddr_Click();
    void OptName_Click();
    void TxtFrom_DblClick();
    void ComlookupFrom_Click();
    void TxtTo_DblClick();
    void ComlookupTo_Click();
    void SendAddressToTools(int column);
    void TxtPortFrom_DblClick();
    void TxtPortTo_DblClick();
    void StartPortList(const QLineEdit *portBox);

    const LogTable &table_;
    RowRef shownRow_;
    QPointer<HostNameFill> hostNameFill_; // the lookups under way for the row shown

    ZoomField *TxtFrom = nullptr;
    ZoomField *TxtPortFrom = nullptr;
    ZoomField *TxtProto = nullptr;
    ZoomField *TxtTo = nullptr;
    ZoomField *TxtPortTo = nullptr;
    ZoomField *TxtDir = nullptr;
    QLabel *LabAction = nullptr;
    QLabel *LabGetDate = nullptr;
    QLabel *LabGetRule = nullptr;
    QLabel *LabGetOwner = nullptr;
    QLabel *LabHost = nullptr;
    QLabel *LabGetHost = nullptr;
    QLabel *LabFile = nullptr;
    QLabel *LabGetFile = nullptr;
    std::function<QString(RowId)> sourceNamer_;
    QRadioButton *OptAddr = nullptr;
    QRadioButton *OptName = nullptr;
};

// Starts the port-list program with the port and the protocol as two whole
// arguments, without a shell and without waiting for it; says so when it
// could not start.
void StartPortList(const QString &programPath, const QString &port, const QString &protocol);
