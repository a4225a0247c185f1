#include "tools.h"

#include "background.h"
#include "dns.h"
#include "lookupservice.h"
#include "messages.h"
#include "resultsbox.h"
#include "textmatch.h"
#include "twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

#include <netinet/in.h>

namespace {

// The window's outer size in twips. Qt sizes the inside of a window (the window system
// adds its own frame), so this is the size of the inside: everything fits below the title bar.
constexpr int WindowWidth = 4680;
constexpr int DesignedHeight = 6480;
// One row more than the designed window, for the trace's status line and "Stop".
constexpr int ExtraRowHeight = 480;
constexpr int WindowHeight = DesignedHeight + ExtraRowHeight;

const QString LineBreak = QStringLiteral("\r\n");

// The window's captions are set in Tahoma, and its controls are sized for it. Where it is
// not installed, the default sans face stands in, narrowed: Tahoma is a narrow cut of a
// Verdana-like face, and the usual stand-ins are Verdana-wide, so at full width captions
// such as "Trace Route" would not fit their buttons.
QFont TahomaFont(double pointSize, bool bold = false)
{
    constexpr int TahomaStretch = 85;
    const QString tahoma = QStringLiteral("Tahoma");
    QFont font;
    if (QFontDatabase::hasFamily(tahoma))
        font.setFamilies({tahoma});
    else
        font.setStretch(TahomaStretch);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

Tools::Tools(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tools"));
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    setFont(TahomaFont(8.25));
    BuildControls();
}

void Tools::BuildControls()
{
    const QScreen *where = screen();
    const double dpi = where ? where->logicalDotsPerInch() : 96.0;
    const auto place = [dpi](QWidget *control, int left, int top, int width, int height) {
        control->setGeometry(TwipsToPixels(left, dpi), TwipsToPixels(top, dpi), TwipsToPixels(width, dpi),
                             TwipsToPixels(height, dpi));
    };
    const auto name = [](QWidget *control, const char *objectName) {
        control->setObjectName(QLatin1String(objectName));
    };
    setFixedSize(TwipsToPixels(WindowWidth, dpi), TwipsToPixels(WindowHeight, dpi));

    FrameInfos = new QGroupBox(QStringLiteral("Host information : "), this);
    name(FrameInfos, "FrameInfos");
    place(FrameInfos, 120, 120, 4455, 6255);

    FrameHost = new QGroupBox(QStringLiteral("IP/Hostname"), FrameInfos);
    name(FrameHost, "FrameHost");
    place(FrameHost, 240, 240, 3855, 975);
    LabIP = new QLabel(QStringLiteral("127.0.0.1"), FrameHost);
    name(LabIP, "LabIP");
    place(LabIP, 120, 240, 3675, 255);
    LabIP->setFont(TahomaFont(9.75, true));
    LabIP->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LabHost = new QLabel(QStringLiteral("Hostname not resolved"), FrameHost);
    name(LabHost, "LabHost");
    place(LabHost, 120, 555, 3675, 375);
    LabHost->setFont(TahomaFont(9.75));
    LabHost->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    TxtResults = new ResultsBox(QStringLiteral("Awaiting command...."), FrameInfos);
    name(TxtResults, "TxtResults");
    place(TxtResults, 240, 1320, 3855, 2535);

    FrameTrace = new QGroupBox(QStringLiteral("Trace Route"), FrameInfos);
    name(FrameTrace, "FrameTrace");
    place(FrameTrace, 720, 3960, 2895, 1575);
    LabPacket = new QLabel(QStringLiteral("Number of packets :"), FrameTrace);
    name(LabPacket, "LabPacket");
    place(LabPacket, 240, 360, 1455, 375);
    LabPacket->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TxtPAcket = new QLineEdit(QStringLiteral("1"), FrameTrace);
    name(TxtPAcket, "TxtPAcket");
    place(TxtPAcket, 1800, 240, 855, 375);
    TxtPAcket->setAlignment(Qt::AlignCenter);
    Label1 = new QLabel(QStringLiteral("Chars per packet :"), FrameTrace);
    name(Label1, "Label1");
    place(Label1, 360, 800, 1455, 375);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TxtChars = new QLineEdit(QStringLiteral("32"), FrameTrace);
    name(TxtChars, "TxtChars");
    place(TxtChars, 1800, 720, 855, 375);
    TxtChars->setAlignment(Qt::AlignCenter);
    // Hop addresses are always shown as numbers; the option is there but cannot be chosen.
    ChckResolve = new QCheckBox(QStringLiteral("Resolve Host names"), FrameTrace);
    name(ChckResolve, "ChckResolve");
    place(ChckResolve, 240, 1200, 1935, 255);
    ChckResolve->setEnabled(false);

    comPing = new QPushButton(QStringLiteral("Ping"), FrameInfos);
    name(comPing, "comPing");
    place(comPing, 360, 5640, 855, 495);
    ComTrace = new QPushButton(QStringLiteral("Trace Route"), FrameInfos);
    name(ComTrace, "ComTrace");
    place(ComTrace, 1320, 5640, 855, 495);
    ComDNS = new QPushButton(QStringLiteral("Lookup"), FrameInfos);
    name(ComDNS, "ComDNS");
    place(ComDNS, 2280, 5640, 855, 495);
    ComExit = new QPushButton(QStringLiteral("Exit"), FrameInfos);
    name(ComExit, "ComExit");
    place(ComExit, 3240, 5640, 855, 495);
    LabStatus = new QLabel(this);
    name(LabStatus, "LabStatus");
    place(LabStatus, 360, DesignedHeight + 75, 2895, 255);
    LabStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ComStop = new QPushButton(QStringLiteral("Stop"), this);
    name(ComStop, "ComStop");
    place(ComStop, 3360, DesignedHeight, 855, 375);
    ComStop->setEnabled(false);
    for (QPushButton *button : {comPing, ComTrace, ComDNS, ComExit, ComStop})
        button->setAutoDefault(false);

    connect(comPing, &QPushButton::clicked, this, &Tools::comPing_Click);
    connect(ComTrace, &QPushButton::clicked, this, &Tools::ComTrace_Click);
    connect(ComDNS, &QPushButton::clicked, this, &Tools::ComDNS_Click);
    connect(ComExit, &QPushButton::clicked, this, &Tools::ComExit_Click);
    connect(ComStop, &QPushButton::clicked, this, &Tools::ComStop_Click);
    // "Exit" is the window's cancel button: Escape presses it.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, ComExit, &QPushButton::click);
}

void Tools::Init(const QString &Hostname)
{
    if (ContainsText(TrimSpaces(Hostname), QStringLiteral("localhost")))
        LabIP->setText(QStringLiteral("127.0.0.1"));
    else
        LabIP->setText(Hostname);
}

bool Tools::IsBusy() const
{
    return lookupPending || pingPending || (trace && trace->IsRunning());
}

// "Lookup" and "Trace Route" wait for each other; "Ping" waits for its own report.
void Tools::UpdateButtons()
{
    const bool tracing = trace && trace->IsRunning();
    ComTrace->setEnabled(!tracing && !lookupPending);
    ComDNS->setEnabled(!tracing && !lookupPending);
    comPing->setEnabled(!pingPending);
    ComStop->setEnabled(tracing);
}

void Tools::ComDNS_Click()
{
    const QString address = LabIP->text();
    const std::optional<HostAddress> value = ParseHostAddress(address);
    if (!value) { // no lookup to wait for: the message and the report at once
        ShowLookupAnswer(address, LookupHostName(address));
        return;
    }
    lookupPending = true;
    UpdateButtons();
    LookupService::Instance().Lookup(*value, this, [this, address](const LookupAnswer &answer) {
        const QPointer<Tools> self(this);
        if (!answer.name)
            ShowMessage(Msg::CantResolveIp, AppTitle, StylePlain);
        if (self) // not closed under the message box
            ShowLookupAnswer(address, answer.name.value_or(address));
    });
}

void Tools::ShowLookupAnswer(const QString &address, const std::optional<QString> &name)
{
    LabHost->setText(name.value_or(address));
    TxtResults->Append(QStringLiteral("\r\n\r\nDNS Lookup : ") + LabHost->text());
    lookupPending = false;
    UpdateButtons();
    emit commandFinished();
}

void Tools::comPing_Click()
{
    const QString target = LabIP->text();
    if (!StartSockets()) {
        ShowMessage(Msg::PingSocketsNotResponding, AppTitle, StylePlain);
        return;
    }
    const std::optional<HostAddress> destination = ParseHostAddress(target);
    if (!destination) { // nothing to send: the report at once
        ShowPingReport(target, BadAddressStatus, EchoReplyRecord(), false);
        return;
    }
    std::optional<IcmpHandle> handle = IcmpHandle::Open(destination->family);
    if (!handle) {
        // Nothing can be sent: say so instead of reporting a success.
        ShowMessage(Msg::NoIcmpHandle, AppTitle, StylePlain);
        StopSockets();
        return;
    }
    pingPending = true;
    UpdateButtons();
    auto ping = [handle = *handle, destination = *destination]() mutable {
        EchoReplyRecord record;
        // No options: the system's default time-to-live. The reply may use one byte less than the record.
        SendEchoToRecord(handle, destination, QByteArray(PingPayload), nullptr, record, EchoReplyRecord::Size - 1,
                         PingTimeout);
        return record;
    };
    RunInBackground(QThreadPool::globalInstance(), this, std::move(ping),
                    [this, target, ipv6 = destination->IsV6()](const EchoReplyRecord &record) {
                        ShowPingReport(target, record.Status(), record, ipv6);
                    });
}

void Tools::ShowPingReport(const QString &target, int32_t status, const EchoReplyRecord &record, bool ipv6)
{
    TxtResults->Append(PingReport(target, status, record, ipv6));
    StopSockets();
    pingPending = false;
    UpdateButtons();
    emit commandFinished();
}

void Tools::ComTrace_Click()
{
    Tracert();
}

void Tools::ComStop_Click()
{
    if (trace && trace->IsRunning())
        FinishTrace(TraceStoppedText());
}

void Tools::ComExit_Click()
{
    close();
}

void Tools::closeEvent(QCloseEvent *event)
{
    closing = true;
    if (trace && trace->IsRunning())
        FinishTrace({}); // the window goes: nothing more is written
    QWidget::closeEvent(event);
}

void Tools::Tracert()
{
    TxtPAcket->setText(QStringLiteral("1"));
    const CharsPerPacket chars = CorrectCharsPerPacket(TxtChars->text());
    TxtChars->setText(chars.text);

    if (!StartSockets()) {
        ShowMessage(Msg::TraceSocketsInitFailed, Msg::TraceTitle, StylePlain);
        return;
    }
    const QString target = LabIP->text();
    const std::optional<HostAddress> destination = ParseHostAddress(target);
    // Probing the all-ones address would only fail: a caption that is no address ends the trace here.
    if (!destination) {
        ShowMessage(Msg::NotNumericIp, Msg::TraceTitle, StylePlain);
        StopSockets();
        return;
    }
    std::optional<IcmpHandle> handle = IcmpHandle::Open(destination->family);
    if (!handle) {
        ShowMessage(Msg::NoIcmpHandle, Msg::TraceTitle, StylePlain);
        StopSockets();
        return;
    }

    TxtResults->Append(TraceHeader(target));
    delete trace;
    traceDestination = destination;
    trace = new TraceSession(*handle, {*destination, chars.payloadLength, probeTimeout}, this);
    connect(trace, &TraceSession::probing, this,
            [this](int ttl, int attempt) { LabStatus->setText(ProbeStatusText(ttl, attempt)); });
    connect(trace, &TraceSession::hopAnswered, this, &Tools::HopAnswered);
    connect(trace, &TraceSession::hopSilent, this, [this](int ttl) {
        TxtResults->Append(HopLine(ttl, QLatin1String(NoAnswerTime), QLatin1String(NoAnswerAddress)));
    });
    connect(trace, &TraceSession::ended, this, &Tools::TraceEnded);
    trace->Start();
    UpdateButtons();
}

void Tools::HopAnswered(int ttl, int roundTripMs, const QString &address, int status)
{
    AddHopLine(ttl, roundTripMs, address);
    // The caption is read afresh: Init may have changed it meanwhile. An IPv6 caption may
    // be written in any of its forms; an IPv4 one must read as the dotted text.
    const QString caption = LabIP->text();
    const std::optional<HostAddress> captionAddress = ParseHostAddress(caption);
    const std::optional<HostAddress> hop = ParseHostAddress(address);
    const bool sameV6 = captionAddress && hop && captionAddress->IsV6() && *captionAddress == *hop;
    if (address == caption || sameV6) {
        FinishTrace(TraceCompleteText());
        return;
    }
    // The target itself answered, but the caption names another address now: no further
    // hop can match it.
    if (status == IpStatus::Success && hop && traceDestination && *hop == *traceDestination)
        FinishTrace(TraceIncompleteText());
}

void Tools::TraceEnded(TraceEnd how, int status)
{
    if (how == TraceEnd::Unreachable || how == TraceEnd::Refused)
        FinishTrace(StatusText(status) + LineBreak + TraceIncompleteText());
    else
        FinishTrace(TraceIncompleteText());
}

void Tools::FinishTrace(const QString &closingText)
{
    trace->Stop();
    LabStatus->clear();
    if (closing)
        return;
    TxtResults->Append(closingText);
    StopSockets();
    UpdateButtons();
    emit commandFinished();
}

void Tools::AddHopLine(int ttl, int32_t roundTripMs, const QString &address)
{
    TxtResults->Append(HopLine(ttl, HopTimeText(roundTripMs), address));
}
