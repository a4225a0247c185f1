/*
 * Makes journal files for tests. JournalUsec and FirewallMessage prepare the time and message of
 * an entry; WriteJournal turns the entries into text and pipes it to systemd-journal-remote, which
 * writes the file.
 */
#include "journalfixture.h"

#include <QDateTime>
#include <QProcess>

qint64 JournalUsec(const QString &localTime)
{
    return QDateTime::fromString(localTime, Qt::ISODate).toMSecsSinceEpoch() * 1000;
}

QByteArray FirewallMessage(const QByteArray &prefix, const QByteArray &source, int port)
{
    return prefix + " IN=eth0 OUT= MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00 SRC=" + source
           + " DST=192.0.2.10 LEN=60 TOS=0x00 PREC=0x00 TTL=52 ID=1 DF PROTO=TCP SPT=40000 DPT="
           + QByteArray::number(port) + " WINDOW=64240 RES=0x00 SYN URGP=0";
}

bool WriteJournal(const QString &path, const QList<JournalEntry> &entries, QString *error)
{
    QByteArray text;
    // Rises by one microsecond per entry in list order, whatever the entries' real times are.
    qint64 monotonic = 1000000;
    for (const JournalEntry &entry : entries) {
        text += "__REALTIME_TIMESTAMP=" + QByteArray::number(entry.realtimeUsec) + '\n';
        text += "__MONOTONIC_TIMESTAMP=" + QByteArray::number(monotonic++) + '\n';
        text += "_BOOT_ID=5d4c2a1f0e9b8a7c6d5e4f3a2b1c0d9e\n";
        text += "_TRANSPORT=" + entry.transport + '\n';
        // An empty host leaves the field out, which gives an entry without a host name.
        if (!entry.host.isEmpty())
            text += "_HOSTNAME=" + entry.host + '\n';
        text += "SYSLOG_IDENTIFIER=kernel\n";
        // The empty line ends the entry. A message must hold no line break, because the value ends
        // at the first one.
        text += "MESSAGE=" + entry.message + "\n\n";
    }
    QProcess remote;
    remote.start(QStringLiteral("/lib/systemd/systemd-journal-remote"), {QStringLiteral("-o"), path, QStringLiteral("-")});
    if (!remote.waitForStarted()) {
        if (error)
            *error = QStringLiteral("systemd-journal-remote does not start (scripts/deps.sh installs it)");
        return false;
    }
    remote.write(text);
    // Closing the pipe marks the end of the input; without it the program would keep waiting for
    // more entries.
    remote.closeWriteChannel();
    if (!remote.waitForFinished(30000) || remote.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("systemd-journal-remote failed: ") + QString::fromLocal8Bit(remote.readAllStandardError());
        return false;
    }
    return true;
}
