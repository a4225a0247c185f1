#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One entry of a journal made for a test.
struct JournalEntry {
    qint64 realtimeUsec = 0;
    QByteArray host;
    QByteArray message;
    QByteArray transport = "kernel";
};

// The time of an entry: `localTime` ("2026-12-14T08:01:02") read in the
// test's time zone, as microseconds since the epoch.
qint64 JournalUsec(const QString &localTime);

// The lines of a netfilter firewall entry from `source` to port `port`.
QByteArray FirewallMessage(const QByteArray &prefix, const QByteArray &source, int port);

// Writes `entries` into the journal file at `path` (its name ends in
// ".journal") with systemd-journal-remote, from export-format text; a file
// that is there already gets them appended. False, with the reason in
// `error`, when the program is missing or fails.
bool WriteJournal(const QString &path, const QList<JournalEntry> &entries, QString *error = nullptr);
