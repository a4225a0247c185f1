#pragma once

#include "entry.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>

// Where the fields the columns use stand among the space-separated fields of an
// entry, as the last "#Fields:" header named them.
struct WfwLayout {
    enum Field : quint8 { Date, Time, Action, Protocol, SrcIp, DstIp, SrcPort, DstPort, IcmpType, Path, Pid, FieldCount };
    static constexpr int MaxFields = 64; // fields further right are not read

    std::array<qint8, FieldCount> position; // -1 when the header does not name the field

    // The layout of "#Fields: date time action protocol src-ip dst-ip src-port
    // dst-port size tcpflags tcpsyn tcpack tcpwin icmptype icmpcode info path",
    // for entries before any "#Fields:" header.
    static WfwLayout usual();
    // The layout a "#Fields:" line names; nothing for any other line.
    static std::optional<WfwLayout> fromHeader(std::string_view line);

    friend bool operator==(const WfwLayout &, const WfwLayout &) = default;
};

// Reads one line of a Windows Firewall log. A "#Fields:" header replaces
// `layout` for the lines after it; headers and empty lines are Ignored; an
// entry whose action is neither ALLOW nor DROP (or whose date does not read) is
// Skipped.
LineOutcome ReadWfwLine(std::string_view line, std::shared_ptr<const WfwLayout> &layout, MappedLine &out);

// Cuts one entry with a given layout (no header handling).
LineOutcome ReadWfwEntry(std::string_view line, const WfwLayout &layout, MappedLine &out);
