#include "zoompanel.h"

#include "formcontrols.h"
#include "hostnamefill.h"
#include "listbuttons.h"
#include "messages.h"
#include "textmatch.h"
#include "twipsgeometry.h"
#include "zoomfield.h"

#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

using namespace FormControls;

namespace {

ZoomField *MakeField(QWidget *parent, const char *name, QRect twips)
{
    auto *field = Make<ZoomField>(parent, name);
    TwipsLayout::Place(field, twips.x(), twips.y(), twips.width(), twips.height());
    return field;
}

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

ZoomPanel::ZoomPanel(const LogTable &table, QWidget *parent) : QGroupBox(parent), table_(table)
{
    setObjectName(QStringLiteral("Frame2"));
    setFont(MakeFont("MS Sans Serif", 8.25));
    TwipsLayout::Place(this, 120, 600, 5535, 3550);
    CreateAddressRows();
    CreateStepRow();
    CreateDetails();
}

// From and To, each with its lookup button, port and a third field.
void ZoomPanel::CreateAddressRows()
{
    MakeLabel(this, "Label1", "From :", QRect(120, 360, 1215, 375));
    TxtFrom = MakeField(this, "TxtFrom", QRect(720, 360, 1455, 285));
    QPushButton *ComlookupFrom = MakePictureButton(this, "ComlookupFrom", Picture::Lookup, QRect(2280, 360, 375, 300));
    MakeLabel(this, "Label2", "Port", QRect(3000, 120, 855, 255));
    TxtPortFrom = MakeField(this, "TxtPortFrom", QRect(2880, 360, 615, 285));
    MakeLabel(this, "Label5", "Protocol :", QRect(3480, 360, 855, 255), Qt::AlignHCenter);
    TxtProto = MakeField(this, "TxtProto", QRect(4320, 360, 1095, 285));

    MakeLabel(this, "Label3", "To :", QRect(120, 720, 495, 495));
    TxtTo = MakeField(this, "TxtTo", QRect(720, 720, 1455, 285));
    QPushButton *ComlookupTo = MakePictureButton(this, "ComlookupTo", Picture::Lookup, QRect(2280, 720, 375, 300));
    TxtPortTo = MakeField(this, "TxtPortTo", QRect(2880, 720, 615, 285));
    MakeLabel(this, "LabDirection", "Direction :", QRect(3480, 720, 855, 255), Qt::AlignHCenter);
    TxtDir = MakeField(this, "TxtDir", QRect(4320, 720, 1095, 285));

    for (ZoomField *port : {TxtPortFrom, TxtPortTo}) {
        port->setCursor(Qt::WhatsThisCursor);
        port->setToolTip(QStringLiteral("Click here to identify the service associated to this port"));
    }

    connect(TxtFrom, &ZoomField::doubleClicked, this, &ZoomPanel::TxtFrom_DblClick);
    connect(ComlookupFrom, &QPushButton::clicked, this, &ZoomPanel::ComlookupFrom_Click);
    connect(TxtTo, &ZoomField::doubleClicked, this, &ZoomPanel::TxtTo_DblClick);
    connect(ComlookupTo, &QPushButton::clicked, this, &ZoomPanel::ComlookupTo_Click);
    connect(TxtPortFrom, &ZoomField::doubleClicked, this, &ZoomPanel::TxtPortFrom_DblClick);
    connect(TxtPortTo, &ZoomField::doubleClicked, this, &ZoomPanel::TxtPortTo_DblClick);
}

// The stepping buttons around the action.
void ZoomPanel::CreateStepRow()
{
    QPushButton *Command1 = MakePictureButton(this, "Command1", Picture::First, QRect(120, 1200, 375, 495));
    QPushButton *ButInf = MakePictureButton(this, "ButInf", Picture::Previous, QRect(600, 1200, 375, 495));
    LabAction = MakeLabel(this, "LabAction", "", QRect(1080, 1200, 3375, 495), Qt::AlignHCenter);
    LabAction->setAlignment(Qt::AlignCenter);
    // The action's colour is that of its text only (the Text role); the plain
    // single-line border is drawn in the window's text colour, which a frame
    // drawn by QFrame would take from the label's text role instead.
    LabAction->setForegroundRole(QPalette::Text);
    LabAction->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(window-text); }"));
    LabAction->setFont(MakeFont("Arial", 15.75, true));
    QPushButton *ButSup = MakePictureButton(this, "ButSup", Picture::Next, QRect(4560, 1200, 375, 495));
    QPushButton *Command2 = MakePictureButton(this, "Command2", Picture::Last, QRect(5040, 1200, 375, 495));

    connect(Command1, &QPushButton::clicked, this, &ZoomPanel::Command1_Click);
    connect(ButInf, &QPushButton::clicked, this, &ZoomPanel::ButInf_Click);
    connect(ButSup, &QPushButton::clicked, this, &ZoomPanel::ButSup_Click);
    connect(Command2, &QPushButton::clicked, this, &ZoomPanel::Command2_Click);
}

// Date, rule, owner and host, and the two address modes.
void ZoomPanel::CreateDetails()
{
    MakeLabel(this, "LabDate", "Date :", QRect(240, 1800, 495, 255));
    LabGetDate = MakeLabel(this, "LabGetDate", "", QRect(840, 1800, 4575, 255));
    MakeLabel(this, "LabRule", "Rule :", QRect(240, 2040, 735, 375));
    LabGetRule = MakeLabel(this, "LabGetRule", "", QRect(840, 2040, 4575, 255));
    MakeLabel(this, "LabOwner", "Owner :", QRect(240, 2280, 615, 375));
    LabGetOwner = MakeLabel(this, "LabGetOwner", "", QRect(840, 2280, 4575, 615));
    LabGetOwner->setWordWrap(true);
    // The system log's host, on the Owner block's second line: the formats
    // that name a host have short owners (UID and GID).
    LabHost = MakeLabel(this, "LabHost", "Host :", QRect(240, 2640, 615, 255));
    LabGetHost = MakeLabel(this, "LabGetHost", "", QRect(840, 2640, 4575, 255));
    LabHost->hide();

    OptAddr = Make<QRadioButton>(this, "OptAddr");
    OptAddr->setText(QStringLiteral("Host Address (IP)"));
    OptAddr->setToolTip(QStringLiteral("Check this only to see IP adress"));
    OptAddr->setChecked(true);
    // As wide as "Host Name" below it: the caption's last character needs more
    // than the designed 1575 twips in the metric-compatible face.
    TwipsLayout::Place(OptAddr, 120, 3000, 1935, 195);
    OptName = Make<QRadioButton>(this, "OptName");
    OptName->setText(QStringLiteral("Host Name"));
    OptName->setToolTip(QStringLiteral("Check this to automatically resolve hostname"));
    TwipsLayout::Place(OptName, 120, 3240, 1935, 255);

    // The file of a set that the row comes from, right of the address modes.
    LabFile = MakeLabel(this, "LabFile", "File :", QRect(2160, 3000, 495, 255));
    LabGetFile = MakeLabel(this, "LabGetFile", "", QRect(2640, 3000, 2775, 495));
    LabGetFile->setWordWrap(true);
    LabFile->hide();

    connect(OptAddr, &QRadioButton::clicked, this, &ZoomPanel::OptAddr_Click);
    connect(OptName, &QRadioButton::clicked, this, &ZoomPanel::OptName_Click);
}

void ZoomPanel::ShowInfos(const RowRef &row)
{
    shownRow_ = row;
    const std::optional<RowId> id = table_.resolve(row);
    if (!id) {
        ClearInfos();
        return;
    }
    const LogRecord record = table_.record(*id);
    delete hostNameFill_; // the answers for the row shown before are no longer wanted
    LabAction->setText(record.Action);
    ShowActionColour(record.Action);
    SetField(TxtFrom, record.From);
    SetField(TxtPortFrom, PortText(record.PortFrom));
    SetField(TxtTo, record.To);
    SetField(TxtPortTo, PortText(record.PortTo));
    SetField(TxtProto, record.Protocol);
    SetField(TxtDir, record.Direction);
    LabGetDate->setText(record.Date);
    LabGetRule->setText(record.Rule);
    LabGetOwner->setText(record.Owner);
    LabHost->setVisible(!record.Host.isEmpty());
    LabGetHost->setText(record.Host);
    const QString source = sourceNamer_ ? sourceNamer_(*id) : QString();
    LabFile->setVisible(!source.isEmpty());
    LabGetFile->setText(QFileInfo(source).fileName());
    LabGetFile->setToolTip(source);
    // With host names on, the addresses stay until their names arrive. The cell keeps its
    // spaces (an ICMP source has a leading one); a lookup gets the bare address.
    if (OptName->isChecked())
        hostNameFill_ = new HostNameFill({TxtFrom, TrimSpaces(record.From)}, {TxtTo, TrimSpaces(record.To)}, this);
}

void ZoomPanel::ClearInfos()
{
    delete hostNameFill_;
    LabAction->clear();
    for (QLineEdit *field : {TxtFrom, TxtPortFrom, TxtTo, TxtPortTo, TxtProto, TxtDir})
        field->clear();
    for (QLabel *label : {LabGetDate, LabGetRule, LabGetOwner, LabGetHost, LabGetFile})
        label->clear();
}

// Green for a permitted request, red for a blocked one (red wins when the text
// has both words); any other text keeps the colour of the row shown before.
void ZoomPanel::ShowActionColour(const QString &action)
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

// The four stepping buttons ask the window for another current row; the list
// keeps its selection and scroll position.
void ZoomPanel::Step(RowStep step)
{
    if (const std::optional<qsizetype> position = StepPosition(table_, shownRow_, step))
        emit stepRequested(*position);
}

void ZoomPanel::Command1_Click()
{
    Step(RowStep::First);
}

void ZoomPanel::ButInf_Click()
{
    Step(RowStep::Previous);
}

void ZoomPanel::ButSup_Click()
{
    Step(RowStep::Next);
}

void ZoomPanel::Command2_Click()
{
    Step(RowStep::Last);
}

void ZoomPanel::OptAddr_Click()
{
    OptName->setChecked(false);
    OptAddr->setChecked(true);
    ShowInfos(shownRow_);
}

void ZoomPanel::OptName_Click()
{
    OptAddr->setChecked(false);
    OptName->setChecked(true);
    ShowInfos(shownRow_);
}

void ZoomPanel::TxtFrom_DblClick()
{
    SendAddressToTools(ColFrom);
}

void ZoomPanel::ComlookupFrom_Click()
{
    SendAddressToTools(ColFrom);
}

void ZoomPanel::TxtTo_DblClick()
{
    SendAddressToTools(ColTo);
}

void ZoomPanel::ComlookupTo_Click()
{
    SendAddressToTools(ColTo);
}

// The tools window gets the address as stored, even while a host name is
// shown, without the spaces around it.
void ZoomPanel::SendAddressToTools(int column)
{
    if (const std::optional<RowId> id = table_.resolve(shownRow_))
        emit addressLookupRequested(TrimSpaces(table_.cell(*id, column)));
}

void ZoomPanel::TxtPortFrom_DblClick()
{
    StartPortList(TxtPortFrom);
}

void ZoomPanel::TxtPortTo_DblClick()
{
    StartPortList(TxtPortTo);
}

void ZoomPanel::StartPortList(const QLineEdit *portBox)
{
    if (table_.resolve(shownRow_))
        emit portListRequested(TrimSpaces(portBox->text()), TrimSpaces(TxtProto->text()));
}

void StartPortList(const QString &programPath, const QString &port, const QString &protocol)
{
    // A relative path, a bare name too, names a file in the working directory,
    // as the other paths of config.ini do: never a program found in PATH.
    const QString program = QFileInfo(programPath).absoluteFilePath();
    if (!QProcess::startDetached(program, {port, protocol})) {
        ShowMessage(QString::fromLatin1(Msg::PortListNotStarted).arg(programPath),
                    QString::fromLatin1(AppTitle), StyleExclamation);
    }
}
