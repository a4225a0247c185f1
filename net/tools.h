#pragma once

#include "ping.h"
#include "tracert.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ResultsBox;

// The network tools window: a reverse lookup, a ping and a trace route on one address,
// each appending its report to the results box. It deletes itself when closed, so it
// is created each time it is shown and opens with its initial texts.
//
// Use: auto *tools = new Tools; tools->show(); tools->Init(address);
class Tools : public QWidget {
    Q_OBJECT
public:
    explicit Tools(QWidget *parent = nullptr);

    // Targets the window at `Hostname`: any name containing "localhost" (ignoring case
    // and surrounding spaces) becomes 127.0.0.1, everything else is shown as passed.
    void Init(const QString &Hostname);
    // Traces the route to the address in LabIP, one line per hop. Window events are
    // handled while it waits for answers; closing the window ends it.
    void Tracert();
    // How long each probe of a trace waits for its answer (tests shorten it).
    void SetProbeTimeout(std::chrono::milliseconds timeout) { probeTimeout = timeout; }

public slots:
    void ComDNS_Click();
    void comPing_Click();
    void ComTrace_Click();
    void ComExit_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // State of one trace while it runs.
    struct Trace {
        IcmpHandle handle;
        uint32_t destination;
        int payloadLength;
        EchoReplyRecord record;
        QString hopText;
    };

    void BuildControls();
    // The probes of a trace, until the target answers, the hops fall silent or the window closes.
    void RunProbes(Trace &trace);
    // Handles pending window events; answers false once the window is closing or gone.
    WaitCallback EventPump();
    // One probe with the given TTL: 0 when it was answered (and its hop line appended), 1 when not.
    int ProbeHop(uint8_t ttl, Trace &trace);
    void AddHopLine(uint8_t ttl, int32_t roundTripMs, const QString &address);

    QGroupBox *FrameInfos;
    QGroupBox *FrameHost;
    QLabel *LabIP;
    QLabel *LabHost;
    ResultsBox *TxtResults;
    QGroupBox *FrameTrace;
    QLabel *LabPacket;
    QLineEdit *TxtPAcket;
    QLabel *Label1;
    QLineEdit *TxtChars;
    QCheckBox *ChckResolve;
    QPushButton *comPing;
    QPushButton *ComTrace;
    QPushButton *ComDNS;
    QPushButton *ComExit;

    std::chrono::milliseconds probeTimeout = ProbeTimeout;
    bool closing = false;
};
