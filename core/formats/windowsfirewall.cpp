/*
 * Turns the space-separated lines of a log into the cells of a MappedLine. ReadWfwLine keeps the
 * layout in the caller's pointer: a header replaces it, and entries pass with it to ReadWfwEntry,
 * which splits the line and finds each field by its position. Lines must therefore come in file
 * order, since a header governs what follows it.
 */
#include "windowsfirewall.h"

namespace {

// In the order of WfwLayout::Field: fromHeader uses one index both for the name here and for its
// position, so the two lists must change together.
constexpr std::array<std::string_view, WfwLayout::FieldCount> FieldNames = {
    "date", "time", "action", "protocol", "src-ip", "dst-ip", "src-port", "dst-port", "icmptype", "path", "pid",
};

// Splits at every space: two spaces in a row hold an empty field.
template <size_t N> size_t SplitFields(std::string_view line, std::array<std::string_view, N> &fields)
{
    size_t count = 0;
    size_t begin = 0;
    // Stops after N fields and drops the rest of the line. An empty line still gives one field, an
    // empty one.
    while (count < N) {
        const size_t space = line.find(' ', begin);
        fields[count++] = line.substr(begin, space == std::string_view::npos ? line.npos : space - begin);
        if (space == std::string_view::npos)
            break;
        begin = space + 1;
    }
    return count;
}

// Gives -1 for empty text or any character that is not a digit. Overflow is not checked, so
// callers must pass short text; ReadDate passes at most four digits.
int Number(std::string_view text)
{
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return text.empty() ? -1 : value;
}

// "yyyy-mm-dd" and "hh:mm:ss" into the Date cell.
bool ReadDate(std::string_view date, std::string_view time, char (&out)[20])
{
    // The length test comes first: it keeps the indexing and the cuts below within the text, and
    // turns away the empty view of an absent date.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    return FormatEntryDate(out, Number(date.substr(0, 4)), Number(date.substr(5, 2)), Number(date.substr(8, 2)),
                           time);
}

std::string_view DirectionOfPath(std::string_view path)
{
    if (path == "RECEIVE")
        return "In";
    if (path == "SEND")
        return "Out";
    if (path == "FORWARD")
        return "Forward";
    return path;
}

bool IsBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

WfwLayout WfwLayout::usual()
{
    WfwLayout layout{};
    // Positions 8 to 12, 14 and 15 (size, the tcp fields, icmpcode and info) fill no column, hence
    // the jumps to 13 and 16. This layout names no pid.
    layout.position = {0, 1, 2, 3, 4, 5, 6, 7, 13, 16, -1};
    return layout;
}

std::optional<WfwLayout> WfwLayout::fromHeader(std::string_view line)
{
    constexpr std::string_view Header = "#Fields:";
    if (!line.starts_with(Header))
        return std::nullopt;
    WfwLayout layout{};
    // Zero would mean the first field, so unnamed fields need -1.
    layout.position.fill(-1);
    std::array<std::string_view, MaxFields> names;
    line.remove_prefix(Header.size());
    // The space after the colon would otherwise count as an empty first name and shift every
    // position by one against the entries.
    while (line.starts_with(' '))
        line.remove_prefix(1);
    const size_t count = SplitFields(line, names);
    for (size_t i = 0; i < count; ++i) {
        for (size_t f = 0; f < FieldNames.size(); ++f) {
            // A name that occurs twice keeps its first position. The cast fits, as i stays below
            // MaxFields.
            if (names[i] == FieldNames[f] && layout.position[f] < 0)
                layout.position[f] = qint8(i);
        }
    }
    return layout;
}

LineOutcome ReadWfwEntry(std::string_view line, const WfwLayout &layout, MappedLine &out)
{
    std::array<std::string_view, WfwLayout::MaxFields> fields;
    const size_t count = SplitFields(line, fields);
    // A field the header did not name, one beyond the end of a short line and a "-" all read as
    // empty.
    auto field = [&](WfwLayout::Field f) -> std::string_view {
        const int at = layout.position[f];
        if (at < 0 || size_t(at) >= count || fields[size_t(at)] == "-")
            return {};
        return fields[size_t(at)];
    };

    const std::string_view action = field(WfwLayout::Action);
    if (action == "DROP")
        out.type = LineType::Deny;
    else if (action == "ALLOW")
        out.type = LineType::Permit;
    else
        return LineOutcome::Skipped;
    // The type is already written here, so a Skipped line can leave `out` partly changed.
    if (!ReadDate(field(WfwLayout::Date), field(WfwLayout::Time), out.date))
        return LineOutcome::Skipped;

    out.cells[ColType] = MappedTypeText(out.type);
    out.cells[ColDate] = std::string_view(out.date, sizeof out.date);
    out.cells[ColRule] = {};
    out.cells[ColAction] = MappedActionText(out.type);
    out.cells[ColDirection] = DirectionOfPath(field(WfwLayout::Path));
    const std::string_view protocol = field(WfwLayout::Protocol);
    if (protocol == "ICMP") {
        MapIcmpType(out.protocolText, protocol, field(WfwLayout::IcmpType), false);
        out.cells[ColProtocol] = out.protocolText;
    } else {
        out.cells[ColProtocol] = protocol;
    }
    // Reads the finished cell, so it must come after both branches.
    out.protocol = ProtocolOfCell(out.cells[ColProtocol]);
    out.cells[ColFrom] = ShortAddress(field(WfwLayout::SrcIp), out.fromText);
    out.cells[ColPortFrom] = field(WfwLayout::SrcPort);
    out.cells[ColTo] = ShortAddress(field(WfwLayout::DstIp), out.toText);
    out.cells[ColPortTo] = field(WfwLayout::DstPort);
    // Appending would otherwise add to the text of an earlier line when `out` is reused.
    out.ownerText.clear();
    if (const std::string_view pid = field(WfwLayout::Pid); !pid.empty()) {
        out.ownerText.append("PID ");
        out.ownerText.append(pid);
    }
    out.cells[ColOwner] = out.ownerText;
    out.cells[ColHost] = {};
    return LineOutcome::Entry;
}

LineOutcome ReadWfwLine(std::string_view line, std::shared_ptr<const WfwLayout> &layout, MappedLine &out)
{
    if (line.starts_with('#')) {
        // Other "#" lines leave the layout as it is. A new object is made instead of changing the
        // old one, so whoever shares the old pointer keeps the layout it had.
        if (std::optional<WfwLayout> named = WfwLayout::fromHeader(line))
            layout = std::make_shared<const WfwLayout>(*named);
        return LineOutcome::Ignored;
    }
    if (IsBlank(line))
        return LineOutcome::Ignored;
    if (!layout)
        layout = std::make_shared<const WfwLayout>(WfwLayout::usual());
    return ReadWfwEntry(line, *layout, out);
}
