// The zoom panel: one row in labelled fields, stepping through the rows, the
// two address modes, and handing an address or a port to other programs.
#include "form1.h"

#include "accessiblenames.h"
#include "hostnamefill.h"
#include "logtablemodel.h"
#include "messages.h"
#include "textmatch.h"
#include "tools.h"
#include "zoomfield.h"

#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>

namespace {

void SetField(QLineEdit *field, const QString &text)
{
    field->setText(text);
    field->setCursorPosition(0); // a long text shows its beginning
}

// An empty port cell shows as "0".
QString PortText(const QString &cell)
{
    return cell.isEmpty() ? QStringLiteral("0") : cell;
}

} // namespace

void Form1::ShowInfos()
{
    const std::optional<RowId> id = session_->table().resolve(CurrentRow);
    if (!id) {
        ClearInfos();
        return;
    }
    const LogRecord row = session_->table().record(*id);
    delete hostNameFill_; // the answers for the row shown before are no longer wanted
    LabAction->setText(row.Action);
    ShowActionColour(row.Action);
    SetField(TxtFrom, row.From);
    SetField(TxtPortFrom, PortText(row.PortFrom));
    SetField(TxtTo, row.To);
    SetField(TxtPortTo, PortText(row.PortTo));
    SetField(TxtProto, row.Protocol);
    SetField(TxtDir, row.Direction);
    LabGetDate->setText(row.Date);
    LabGetRule->setText(row.Rule);
    LabGetOwner->setText(row.Owner);
    // With host names on, the addresses stay until their names arrive. The cell keeps its
    // spaces (an ICMP source has a leading one); a lookup gets the bare address.
    if (OptName->isChecked())
        hostNameFill_ = new HostNameFill({TxtFrom, TrimSpaces(row.From)}, {TxtTo, TrimSpaces(row.To)}, this);
}

// Without a current row the panel shows nothing; the action keeps its colour.
void Form1::ClearInfos()
{
    delete hostNameFill_;
    LabAction->clear();
    for (QLineEdit *field : {TxtFrom, TxtPortFrom, TxtTo, TxtPortTo, TxtProto, TxtDir})
        field->clear();
    for (QLabel *label : {LabGetDate, LabGetRule, LabGetOwner})
        label->clear();
}

// Green for a permitted request, red for a blocked one (red wins when the text
// has both words); any other text keeps the colour of the row shown before.
void Form1::ShowActionColour(const QString &action)
{
    std::optional<QColor> colour;
    if (ContainsText(action, QStringLiteral("Permitted")))
        colour = QColor(0, 255, 0);
    if (ContainsText(action, QStringLiteral("Blocked")))
        colour = QColor(255, 0, 0);
    if (!colour)
        return;
    QPalette palette = LabAction->palette();
    palette.setColor(QPalette::Text, *colour);
    LabAction->setPalette(palette);
}

void Form1::ListView1_DblClick()
{
    OpenZoomView();
}

void Form1::ButZoom_Click()
{
    OpenZoomView();
}

void Form1::OpenZoomView()
{
    CurrentRow = SelectedRow();
    ShowZoomView();
    ShowInfos();
}

// The four stepping buttons move the current row only; the list keeps its
// selection and scroll position.
void Form1::Command1_Click()
{
    if (session_->table().rowCount() > 0)
        StepZoomTo(0);
}

void Form1::ButInf_Click()
{
    const std::optional<qsizetype> position = session_->table().positionOf(CurrentRow);
    if (position && *position > 0)
        StepZoomTo(*position - 1);
}

void Form1::ButSup_Click()
{
    const std::optional<qsizetype> position = session_->table().positionOf(CurrentRow);
    if (position && *position + 1 < session_->table().rowCount())
        StepZoomTo(*position + 1);
}

void Form1::Command2_Click()
{
    if (session_->table().rowCount() > 0)
        StepZoomTo(session_->table().rowCount() - 1);
}

void Form1::StepZoomTo(qsizetype position)
{
    CurrentRow = session_->table().refAt(position);
    ShowInfos();
}

void Form1::OptAddr_Click()
{
    OptName->setChecked(false);
    OptAddr->setChecked(true);
    ShowInfos();
}

void Form1::OptName_Click()
{
    OptAddr->setChecked(false);
    OptName->setChecked(true);
    ShowInfos();
}

void Form1::TxtFrom_DblClick()
{
    SendAddressToTools(ColFrom);
}

void Form1::ComlookupFrom_Click()
{
    SendAddressToTools(ColFrom);
}

void Form1::TxtTo_DblClick()
{
    SendAddressToTools(ColTo);
}

void Form1::ComlookupTo_Click()
{
    SendAddressToTools(ColTo);
}

// The tools window gets the address as stored, even while a host name is
// shown, without the spaces around it.
void Form1::SendAddressToTools(int column)
{
    const std::optional<RowId> id = session_->table().resolve(CurrentRow);
    if (!id)
        return;
    if (!tools_) {
        tools_ = new Tools;
        MakeAccessible(tools_);
    }
    tools_->show();
    tools_->raise();
    tools_->activateWindow();
    tools_->Init(TrimSpaces(session_->table().cell(*id, column))); // the address without the cell's spaces
}

void Form1::TxtPortFrom_DblClick()
{
    StartPortList(TxtPortFrom);
}

void Form1::TxtPortTo_DblClick()
{
    StartPortList(TxtPortTo);
}

// Starts the port-list program with the port and the protocol as two whole
// arguments, without a shell and without waiting for it.
void Form1::StartPortList(const QLineEdit *portBox)
{
    if (!session_->table().resolve(CurrentRow) || !Config.PortListEnabled)
        return;
    const QStringList arguments = {TrimSpaces(portBox->text()), TrimSpaces(TxtProto->text())};
    // A relative path, a bare name too, names a file in the working directory,
    // as the other paths of config.ini do: never a program found in PATH.
    const QString program = QFileInfo(Config.PortListPath).absoluteFilePath();
    if (!QProcess::startDetached(program, arguments)) {
        ShowMessage(QString::fromLatin1(Msg::PortListNotStarted).arg(Config.PortListPath),
                    QString::fromLatin1(AppTitle), StyleExclamation);
    }
}
