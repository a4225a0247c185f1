#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

// The dotted-decimal text of an address in network byte order ("127.0.0.1").
QString AddressText(uint32_t address);
// The characters of a zero-terminated 8-bit string as a text.
QString CStringToText(const char *text);

// How long a trace waits for the answer to one probe.
inline constexpr std::chrono::milliseconds ProbeTimeout{2400};
// A TTL that gets no answer is probed this many times in all before the trace moves on.
inline constexpr int ProbesPerHop = 3;
// This many TTLs in a row without any answer end the trace.
inline constexpr int SilentHopsBeforeGivingUp = 10;
inline constexpr int MaxHops = 255;
// What a hop line shows for a TTL that never answered.
inline constexpr char NoAnswerTime[] = "*";
inline constexpr char NoAnswerAddress[] = "Request timed out";

// The payload per probe as the "Chars per packet" box gives it, and the box's text
// after correction: a number below 32 becomes "32", above 128 "128", and a text that
// is not a number "32"; other texts stay as typed.
struct CharsPerPacket {
    QString text;
    int payloadLength;
};
CharsPerPacket CorrectCharsPerPacket(const QString &text);

// The time column of a hop line: "<10 ms" under 10 ms, "N ms" up to 1200 ms, "*" above.
QString HopTimeText(int32_t roundTripMs);
// "Hop #", tab, TTL, tab, time text, tab, address, CR LF.
QString HopLine(int ttl, const QString &timeText, const QString &address);
// The lines that open a trace: an empty line, "Tracing Route to <target>:", an empty line.
QString TraceHeader(const QString &target);
// The lines that close a trace that reached its target, or gave up on silent hops.
QString TraceCompleteText();
QString TraceIncompleteText();
// The lines that close a trace the user stopped.
QString TraceStoppedText();
// "Hop 7, try 2 of 3": the status line while a probe waits.
QString ProbeStatusText(int ttl, int attempt);
