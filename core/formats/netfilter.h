#pragma once

#include "entry.h"

#include <string_view>

// The classic syslog time ("Dec  4 08:01:02") has no year: it is taken from
// the file's modification time, and a month later than the modification's
// month belongs to the year before (a log written across New Year).
struct NetfilterClock {
    int year = 1970;
    int month = 1; // 1 to 12

    friend bool operator==(const NetfilterClock &, const NetfilterClock &) = default;
};

// Reads one kernel log line. Its start is a syslog time, a host and "kernel:"
// (classic "Mmm dd hh:mm:ss[.frac]", ISO "2026-12-14T08:01:02[.frac][offset]"
// or journalctl's full "Mon 2026-12-14 08:01:02 CET"), then an optional
// kernel time stamp "[12345.678901]"; or what dmesg prints, a time stamp
// alone (no date: the Date cell stays empty) or dmesg -T's
// "[Mon Dec 14 22:45:01 2026]". Then come the log prefix and, from
// "IN=" on the KEY=VALUE tokens of the packet. A line of any other shape, or
// without SRC=, is Skipped. Tokens of the packet quoted inside an ICMP error
// ("[SRC=... ]") are not read.
LineOutcome ReadNetfilterLine(std::string_view line, const NetfilterClock &clock, MappedLine &out);

// Whether the line starts as a system log's lines do: one of the times above.
bool StartsWithSyslogTime(std::string_view line);
