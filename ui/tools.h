#pragma once

#include "ping.h"
#include "tracert.h"
#include "tracesession.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>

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
// Every command runs in the background, so the window (and the program) stays usable:
// the lookup through LookupService, the ping and each probe of a trace on worker threads.
// "Stop" ends a running trace; the line under the results tells which hop is probed.
//
// Use: auto *tools = new Tools; tools->show(); tools->Init(address);
class Tools : public QWidget {
    Q_OBJECT
public:
    explicit Tools(QWidget *parent = nullptr);

    // Targets the window at `Hostname`: any name containing "localhost" (ignoring case
    // and surrounding spaces) becomes 127.0.0.1, everything else is shown as passed.
    void Init(const QString &Hostname);
    // Starts tracing the route to the address in LabIP, one line per hop.
    void Tracert();
    // How long each probe of a trace waits for its answer (tests shorten it).
    void SetProbeTimeout(std::chrono::milliseconds timeout) { probeTimeout = timeout; }
    // True while a lookup, a ping or a trace is under way.
    bool IsBusy() const;

public slots:
    void ComDNS_Click();
    void comPing_Click();
    void ComTrace_Click();
    void ComStop_Click();
    void ComExit_Click();

signals:
    // A lookup, a ping or a trace has ended and written its report.
    void commandFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls();
    void UpdateButtons();
    void ShowLookupAnswer(const QString &address, const std::optional<QString> &name);
    void ShowPingReport(const QString &target, int32_t status, const EchoReplyRecord &record, bool ipv6);
    void AddHopLine(int ttl, int32_t roundTripMs, const QString &address);
    void HopAnswered(int ttl, int roundTripMs, const QString &address, int status);
    void TraceEnded(TraceEnd how, int status);
    // Ends the trace with its last lines (none when the window is closing).
    void FinishTrace(const QString &closingText);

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
    // The row added under the designed window: the trace's progress and its Stop button.
    QLabel *LabStatus;
    QPushButton *ComStop;

    std::chrono::milliseconds probeTimeout = ProbeTimeout;
    TraceSession *trace = nullptr;
    std::optional<HostAddress> traceDestination;
    bool lookupPending = false;
    bool pingPending = false;
    bool closing = false;
};
