#pragma once

#include "hostnames.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QProgressDialog;
class QWidget;

// "Resolve all host address": the names of a list of addresses, looked up in the
// background (at most 16 at a time, through the session's lookup service and its cache),
// with a progress window whose Cancel ends the run. Names go into `names` as they come.
// When 16 lookups in a row get no answer from the DNS server the run pauses and asks:
// Retry goes on with the addresses left, Cancel ends the run and keeps the names found.
class ResolveAll : public QObject {
    Q_OBJECT
public:
    static constexpr int SilentLimit = 16;

    // `addresses`: distinct address texts as the log writes them; texts that are no
    // address are passed over.
    ResolveAll(const QStringList &addresses, HostNames &names, QWidget *window);
    ~ResolveAll() override;

    void Start();
    void Cancel();
    int Total() const { return int(addresses_.size()); }
    int Done() const { return done_; }

signals:
    // New names have arrived (at most a few times a second).
    void namesChanged();
    // Every address has its answer, or the user cancelled.
    void finished(bool cancelled);

private:
    // Hands the service the next addresses, keeping up to 16 of the run's lookups with it.
    void SendMore();
    int SendLimit() const;
    void Answered(const QString &address, const std::optional<QString> &name, bool noAnswer);
    // The pause: asks whether to go on, while the lookups already sent come back.
    void AskWhetherToGoOn();
    void Refresh();
    void Finish(bool cancelled);

    QStringList addresses_;
    HostNames &names_;
    QPointer<QProgressDialog> progress_;
    QObject *requests_; // the lookups' context: deleting it drops those not yet sent
    QTimer refresh_;
    int done_ = 0;
    int next_ = 0;        // the first address not yet sent
    int outstanding_ = 0; // sent, not yet answered
    int silentInARow_ = 0;
    bool paused_ = false;
    bool sending_ = false;
    bool finished_ = false;
    bool newNames_ = false;
};

// The distinct texts of the From and To cells of every row.
QStringList DistinctAddresses(const LogTable &table);
