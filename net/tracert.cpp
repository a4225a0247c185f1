/*
 * Corrects the typed payload length and builds the texts of a trace report. The functions share no
 * state and display nothing themselves. The Tools window appends what they return to its results
 * box: the header first, then one hop line per TTL, then a closing text.
 */
#include "tracert.h"

#include "textmatch.h"

#include <cmath>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {
constexpr int MinPayload = 32;
constexpr int MaxPayload = 128;
const QString LineBreak = QStringLiteral("\r\n");

// The whole text, with spaces around it, read as a decimal number.
bool ReadNumber(const QString &text, double &value)
{
    bool ok = false;
    value = TrimSpaces(text).toDouble(&ok);
    return ok && std::isfinite(value);
}
} // namespace

QString AddressText(uint32_t address)
{
    in_addr value{};
    value.s_addr = address;
    // inet_ntoa reuses a static buffer, so its text is copied before another call can overwrite
    // it.
    return CStringToText(::inet_ntoa(value));
}

QString CStringToText(const char *text)
{
    return QString::fromLocal8Bit(text, qsizetype(std::strlen(text)));
}

CharsPerPacket CorrectCharsPerPacket(const QString &text)
{
    double value = 0;
    if (!ReadNumber(text, value))
        return {QString::number(MinPayload), MinPayload};
    // The limits apply before rounding: "31.9" becomes "32", while "33.5" stays as typed and gives
    // a length of 34.
    if (value < MinPayload)
        return {QString::number(MinPayload), MinPayload};
    if (value > MaxPayload)
        return {QString::number(MaxPayload), MaxPayload};
    // Halves round to the even neighbour (the default rounding mode).
    return {text, int(std::nearbyint(value))};
}

QString HopTimeText(int32_t roundTripMs)
{
    if (roundTripMs < 10)
        return QStringLiteral("<10 ms");
    if (roundTripMs <= 1200)
        return QString::number(roundTripMs) + QStringLiteral(" ms");
    // An answer after 1500 ms gets "*" too, although its address is known.
    return QString::fromLatin1(NoAnswerTime);
}

QString HopLine(int ttl, const QString &timeText, const QString &address)
{
    const QChar tab(u'\t');
    return QStringLiteral("Hop #") + tab + QString::number(ttl) + tab + timeText + tab + address + LineBreak;
}

QString TraceHeader(const QString &target)
{
    return LineBreak + LineBreak + QStringLiteral("Tracing Route to ") + target + QStringLiteral(":") + LineBreak +
           LineBreak;
}

QString TraceCompleteText()
{
    return LineBreak + QStringLiteral("Trace Route Complete");
}

QString TraceIncompleteText()
{
    return LineBreak + QStringLiteral("Trace Route Incomplete");
}

QString TraceStoppedText()
{
    return LineBreak + QStringLiteral("Trace Route Stopped");
}

QString ProbeStatusText(int ttl, int attempt)
{
    return QStringLiteral("Hop %1, try %2 of %3").arg(ttl).arg(attempt).arg(ProbesPerHop);
}
