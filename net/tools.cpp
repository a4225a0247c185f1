#include "tools.h"

#include "dns.h"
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
constexpr int WindowHeight = 6480;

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
    for (QPushButton *button : {comPing, ComTrace, ComDNS, ComExit})
        button->setAutoDefault(false);

    connect(comPing, &QPushButton::clicked, this, &Tools::comPing_Click);
    connect(ComTrace, &QPushButton::clicked, this, &Tools::ComTrace_Click);
    connect(ComDNS, &QPushButton::clicked, this, &Tools::ComDNS_Click);
    connect(ComExit, &QPushButton::clicked, this, &Tools::ComExit_Click);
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

void Tools::ComDNS_Click()
{
    const QPointer<Tools> self(this);
    ComTrace->setEnabled(false);
    ComDNS->setEnabled(false);
    const QString hostName = LookupHostName(LabIP->text());
    if (!self) // closed under a message box of the lookup
        return;
    LabHost->setText(hostName);
    TxtResults->Append(QStringLiteral("\r\n\r\nDNS Lookup : ") + LabHost->text());
    ComTrace->setEnabled(true);
    ComDNS->setEnabled(true);
}

void Tools::comPing_Click()
{
    const QString target = LabIP->text();
    if (IsIpv6Address(target)) {
        ShowMessage(QString::fromLatin1(Msg::Ipv6NotSupported).arg(target.trimmed()), AppTitle, StylePlain);
        return;
    }
    if (!StartSockets()) {
        ShowMessage(Msg::PingSocketsNotResponding, AppTitle, StylePlain);
        return;
    }
    EchoReplyRecord record;
    const std::optional<int32_t> status = SendPing(target, QLatin1String(PingPayload), record);
    if (!status) {
        // Nothing was sent: say so instead of reporting a success.
        ShowMessage(Msg::NoIcmpHandle, AppTitle, StylePlain);
        StopSockets();
        return;
    }
    TxtResults->Append(PingReport(target, *status, record));
    StopSockets();
}

void Tools::ComTrace_Click()
{
    const QPointer<Tools> self(this);
    ComTrace->setEnabled(false);
    ComDNS->setEnabled(false);
    Tracert();
    if (!self)
        return;
    ComTrace->setEnabled(true);
    ComDNS->setEnabled(true);
}

void Tools::ComExit_Click()
{
    close();
}

void Tools::closeEvent(QCloseEvent *event)
{
    closing = true; // a trace under way ends at its next look at the window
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
    if (IsIpv6Address(target)) {
        ShowMessage(QString::fromLatin1(Msg::Ipv6NotSupported).arg(target.trimmed()), Msg::TraceTitle, StylePlain);
        StopSockets();
        return;
    }
    const uint32_t destination = AddressFromText(target);
    // Probing the all-ones address would only fail: a caption that is no address ends the trace here.
    if (destination == INADDR_NONE) {
        ShowMessage(Msg::NotNumericIp, Msg::TraceTitle, StylePlain);
        StopSockets();
        return;
    }
    std::optional<IcmpHandle> handle = IcmpHandle::Open();
    if (!handle) {
        ShowMessage(Msg::NoIcmpHandle, Msg::TraceTitle, StylePlain);
        StopSockets();
        return;
    }

    TxtResults->Append(TraceHeader(target));
    Trace trace{*handle, destination, chars.payloadLength, {}, {}};
    RunProbes(trace);
    StopSockets();
}

WaitCallback Tools::EventPump()
{
    return [self = QPointer<Tools>(this)] {
        QCoreApplication::processEvents();
        return self && !self->closing;
    };
}

void Tools::RunProbes(Trace &trace)
{
    const WaitCallback windowStillOpen = EventPump();
    int silentHops = 0;
    for (int ttl = 1; ttl <= MaxHops;) {
        bool answered = false;
        for (int probe = 1; probe <= ProbesPerHop && !answered; ++probe) {
            answered = ProbeHop(uint8_t(ttl), trace) == 0;
            if (!windowStillOpen())
                return; // the window is closing or gone: touch none of it
            // The caption is read afresh: Init may have changed it meanwhile.
            if (trace.hopText == LabIP->text()) {
                TxtResults->Append(TraceCompleteText());
                return;
            }
        }
        if (answered) {
            silentHops = 0;
        } else {
            TxtResults->Append(HopLine(ttl, QLatin1String(NoAnswerTime), QLatin1String(NoAnswerAddress)));
            if (++silentHops == SilentHopsBeforeGivingUp) {
                TxtResults->Append(TraceIncompleteText());
                return;
            }
        }
        ++ttl;
    }
}

int Tools::ProbeHop(uint8_t ttl, Trace &trace)
{
    const QByteArray payload(trace.payloadLength, 'a');
    const EchoOptions options{ttl};
    // The wait lets window events through; it ends early when the window closes.
    if (SendEchoToRecord(trace.handle, trace.destination, payload, &options, trace.record, EchoReplyRecord::Size,
                         probeTimeout, EventPump()) != 1)
        return 1;
    trace.hopText = AddressText(trace.record.Address());
    AddHopLine(ttl, trace.record.RoundTripTime(), trace.hopText);
    return 0;
}

void Tools::AddHopLine(uint8_t ttl, int32_t roundTripMs, const QString &address)
{
    TxtResults->Append(HopLine(ttl, HopTimeText(roundTripMs), address));
}
