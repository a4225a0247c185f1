#pragma once

#include "entry.h"
#include "logformat.h"
#include "netfilter.h"
#include "windowsfirewall.h"

#include <QDateTime>
#include <memory>
#include <string_view>

// What cutting an entry of another format again needs besides its line: the
// year of the file's time (netfilter) or the layout in force (Windows Firewall).
// Two contexts are equal when entries read in one re-cut the same in the other.
struct EntryContext {
    LogFormat format = LogFormat::Native;
    NetfilterClock clock;
    std::shared_ptr<const WfwLayout> layout;

    friend bool operator==(const EntryContext &a, const EntryContext &b)
    {
        return a.format == b.format && a.clock == b.clock && a.layout == b.layout;
    }
};

// The netfilter year and month of a file modified at `modified` (local time).
NetfilterClock ClockOfModification(const QDateTime &modified);

// Reads the lines of one log of another format in file order, carrying from
// line to line what one line tells about the next (the "#Fields:" layout). A
// reader of lines appended later carries on from a copy of this one.
class EntryReader {
public:
    EntryReader() = default;
    EntryReader(LogFormat format, NetfilterClock clock);

    LogFormat format() const { return context_.format; }
    // The year and month that classic syslog times are dated by from now on
    // (the clock of a followed log, or the next file of a set).
    void setClock(NetfilterClock clock) { context_.clock = clock; }
    LineOutcome read(std::string_view line, MappedLine &out);
    // The context the last entry was read in.
    const EntryContext &context() const { return context_; }

private:
    EntryContext context_;
};

// Cuts an entry that was read before, in the context it was read in.
void RecutEntry(std::string_view line, const EntryContext &context, MappedLine &out);
