/*
 * Runs outside programs for the address database tests: a Perl script that writes an .mmdb file,
 * and the GeoIP lookup tools whose answer serves as a second opinion. Both functions start a
 * QProcess and hand it to FinishProcess, so a crash or a timeout arrives here as a non-zero
 * exitCode.
 */
#include "testaddressdb.h"

#include "toolrun.h"

#include <QDebug>
#include <QProcess>

bool WriteTestMmdb(const QString &path, const QString &kind, int ipVersion)
{
    QProcess perl;
    perl.start(QStringLiteral("perl"), {QStringLiteral(TEST_MMDB_SCRIPT), path, kind, QString::number(ipVersion)});
    const RunResult result = FinishProcess(perl);
    if (result.exitCode != 0)
        qWarning() << "make_test_mmdb.pl failed:" << result.err;
    return result.exitCode == 0;
}

QString GeoiplookupCountry(const QString &file, const QString &address, bool v6)
{
    QProcess lookup;
    lookup.start(v6 ? QStringLiteral("geoiplookup6") : QStringLiteral("geoiplookup"),
                 {QStringLiteral("-f"), file, address});
    const RunResult result = FinishProcess(lookup);
    if (result.exitCode != 0)
        return {};
    // "GeoIP Country Edition: US, United States" or "...: IP Address not found"
    const QString text = QString::fromUtf8(result.out).trimmed();
    // Without a separator colon is -1 and mid() starts at 1; that text is dropped by the test that
    // follows.
    const qsizetype colon = text.indexOf(QLatin1String(": "));
    const QString answer = text.mid(colon + 2);
    if (colon < 0 || answer.contains(QLatin1String("not found")))
        return QStringLiteral("");
    return answer.section(QLatin1Char(','), 0, 0);
}
