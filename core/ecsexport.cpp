/*
 * Builds one JSON object per row straight into the caller's string. AppendEcsRecord() creates an
 * EcsObject, whose constructor writes the opening brace, adds the fields in a fixed order and must
 * finish with close(), as no destructor writes the closing brace. Direction() and EcsTimestamp()
 * return empty text for what they cannot map, and such fields are left out, as are numbers that
 * are not plain digits. EcsTimestamp() joins the clock time of the Date cell with an offset taken
 * from the line or from the local time zone.
 */
#include "ecsexport.h"

#include "insightcells.h"
#include "logdate.h"

#include <QDateTime>
#include <algorithm>
#include <cctype>

namespace {

// What AppendJsonString writes into.
struct StringOut {
    std::string &text;
    void append(std::string_view bytes) { text.append(bytes); }
    void append(char c) { text.push_back(c); }
};

class EcsObject {
public:
    explicit EcsObject(std::string &out) : out_{out} { out.push_back('{'); }

    void string(std::string_view key, std::string_view value)
    {
        // Checked before name(), so that a skipped field leaves neither a key nor a comma behind.
        if (value.empty())
            return;
        name(key);
        AppendJsonString(out_, value);
    }
    // A number when the value is one, else nothing.
    void number(std::string_view key, std::string_view value)
    {
        // Eighteen digits stay below 10^18 and so fit a signed 64-bit integer. A sign, a point or
        // a space rules the value out.
        if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), ::isdigit))
            return;
        name(key);
        out_.append(value);
    }
    // `json` goes in unescaped, so it must already be valid JSON; a string has to bring its own
    // quotes.
    void raw(std::string_view key, std::string_view json)
    {
        name(key);
        out_.append(json);
    }
    void close() { out_.append(std::string_view("}\n")); }

private:
    void name(std::string_view key)
    {
        if (!first_)
            out_.append(',');
        first_ = false;
        AppendJsonString(out_, key);
        out_.append(':');
    }

    StringOut out_;
    bool first_ = true;
};

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The IANA name of the protocol: the cell's first word ("ICMP Echo"); ICMP
// between IPv6 addresses is ICMPv6.
std::string Transport(std::string_view protocol, std::string_view source)
{
    // Without a space, find() gives npos and substr() takes the whole cell, so "TCP" becomes
    // "tcp".
    const std::string word = Lower(TrimmedValue(protocol).substr(0, TrimmedValue(protocol).find(' ')));
    const bool version6 = word == "icmpv6" || (word == "icmp" && source.find(':') != std::string_view::npos);
    return version6 ? std::string("ipv6-icmp") : word;
}

// Returns literals, which outlive the local `direction`. An unknown word gives an empty view and
// so no field.
std::string_view Direction(std::string_view cell)
{
    const std::string direction = Lower(TrimmedValue(cell));
    if (direction == "in" || direction == "inbound")
        return "ingress";
    if (direction == "out" || direction == "outbound")
        return "egress";
    if (direction == "forward")
        return "forward";
    return {};
}

// A logged-only entry (Type "Log") neither permits nor denies.
bool LoggedOnly(bool isDeny, std::string_view type)
{
    return !isDeny && TrimmedValue(type) == "Log";
}

// "UID=0 GID=27": the value after `key`, up to the next space.
std::string_view OwnerValue(std::string_view owner, std::string_view key)
{
    size_t at = owner.find(key);
    // The key must start the cell or follow a space, so the "UID=" inside "EUID=5" is refused.
    if (at == std::string_view::npos || (at > 0 && owner[at - 1] != ' '))
        return {};
    at += key.size();
    // In "UID=0 GID=27", "GID=" is found at 6 and its value starts at 10. No space follows, so it
    // runs to the end: "27".
    return owner.substr(at, owner.find(' ', at) - at);
}

void AddOwner(EcsObject &object, std::string_view owner)
{
    owner = TrimmedValue(owner);
    if (owner.starts_with("PID ")) {
        object.number("process.pid", owner.substr(4));
    } else if (owner.starts_with("UID=") || owner.starts_with("GID=")) {
        object.string("user.id", OwnerValue(owner, "UID="));
        object.string("group.id", OwnerValue(owner, "GID="));
    } else {
        // An empty cell ends up here too, and string() drops it.
        object.string("process.executable", owner);
    }
}

// The offset of a line that starts with an ISO 8601 time that names one
// ("2026-12-14T09:15:00.104233+01:00 host kernel: ..." of rsyslog and of the
// journal), in seconds; nothing for any other line.
std::optional<int> OffsetOfIsoLine(std::string_view line)
{
    if (line.size() < 20 || line[4] != '-' || line[10] != 'T' || line[13] != ':' || line[16] != ':')
        return std::nullopt;
    // The first 19 characters hold the date and the time to the second. In the rsyslog example
    // above, the fraction moves `at` from 19 to 26, and `zone` becomes "+01:00".
    size_t at = 19;
    if (at < line.size() && line[at] == '.') {
        while (++at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
        }
    }
    const std::string_view zone = line.substr(at, line.find(' ', at) - at);
    if (zone == "Z")
        return 0;
    const bool colon = zone.size() == 6 && zone[3] == ':';
    if ((zone.size() != 5 && !colon) || (zone[0] != '+' && zone[0] != '-'))
        return std::nullopt;
    // Takes hours and minutes with or without the colon: "-0530" gives "0530", which is 330
    // minutes and an offset of -19800 seconds.
    const std::string digits = std::string(zone.substr(1, 2)) + std::string(zone.substr(colon ? 4 : 3, 2));
    if (!std::all_of(digits.begin(), digits.end(), ::isdigit))
        return std::nullopt;
    const int minutes = std::stoi(digits.substr(0, 2)) * 60 + std::stoi(digits.substr(2, 2));
    return (zone[0] == '-' ? -minutes : minutes) * 60;
}

} // namespace

std::string EcsTimestamp(std::string_view dateCell, std::string_view line)
{
    const std::optional<LogSeconds> seconds = ParseLogDate(dateCell);
    if (!seconds)
        return {};
    const LogDateParts parts = SplitLogSeconds(*seconds);
    const QDate date(parts.year, parts.month, parts.day);
    const QTime time(parts.hour, parts.minute, parts.second);
    // The clock time of the cell is not converted, only labelled with the line's offset.
    if (const std::optional<int> offset = OffsetOfIsoLine(line))
        return QDateTime(date, time, Qt::OffsetFromUTC, *offset).toString(Qt::ISODate).toStdString();
    const QDateTime local(date, time);
    if (!local.isValid())
        return {};
    // In ISODate form Qt writes no offset for a local time, so the same moment is first given a
    // fixed one. It is the offset in force at that date, so summer and winter rows can differ.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

void AppendEcsRecord(std::string &out, const RowCells &cells, bool isDeny, std::string_view line)
{
    EcsObject object(out);
    if (const std::string timestamp = EcsTimestamp(cells[ColDate], line); !timestamp.empty())
        object.string("@timestamp", timestamp);
    object.raw("event.kind", "\"event\"");
    object.raw("event.category", "[\"network\"]");
    const bool logged = LoggedOnly(isDeny, cells[ColType]);
    object.raw("event.type", isDeny   ? "[\"connection\",\"denied\"]"
                             : logged ? "[\"connection\"]"
                                      : "[\"connection\",\"allowed\"]");
    object.string("event.action", Lower(TrimmedValue(cells[ColAction])));
    object.raw("event.outcome", isDeny ? "\"failure\"" : logged ? "\"unknown\"" : "\"success\"");
    object.string("rule.name", TrimmedValue(cells[ColRule]));
    object.string("source.ip", TrimmedValue(cells[ColFrom]));
    object.number("source.port", TrimmedValue(cells[ColPortFrom]));
    object.string("destination.ip", TrimmedValue(cells[ColTo]));
    object.number("destination.port", TrimmedValue(cells[ColPortTo]));
    object.string("network.transport", Transport(cells[ColProtocol], cells[ColFrom]));
    object.string("network.direction", Direction(cells[ColDirection]));
    object.string("host.name", TrimmedValue(cells[ColHost]));
    AddOwner(object, cells[ColOwner]);
    object.raw("observer.type", "\"firewall\"");
    object.string("event.original", line);
    object.close();
}
