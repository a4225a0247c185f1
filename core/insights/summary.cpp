/*
 * Counts the rows of a log table into one Summary. SummarizeRows() cuts the row ids into
 * consecutive parts, and CountRows() fills a separate Summary for each, so threads share no
 * counter. The parts are then merged in row order, and scans are judged only after that, since a
 * source's hits may lie on both sides of a cut. ServiceName() stands apart and asks the system for
 * a port's name.
 */
#include "summary.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <thread>
#include <netdb.h>
#include <netinet/in.h>

void Summary::add(const InsightLine &line)
{
    ++lines;
    denied += line.type == LineType::Deny;
    permitted += line.type == LineType::Permit;
    // The names bind by position, so they must follow the order of TopTable. An empty cell still
    // gets a row, except in ports and hosts, which are checked first; countries and networks are
    // filled by addSourceFacts().
    auto &[sources, destinations, ports, owners, rules, countries, networks, hosts] = tops;
    sources.add(line.value(ColFrom), line.type, line.when);
    destinations.add(line.value(ColTo), line.type, line.when);
    ProtocolPortKey(line.cells, portKey_);
    if (!portKey_.empty())
        ports.add(portKey_, line.type, line.when);
    owners.add(line.value(ColOwner), line.type, line.when);
    rules.add(line.value(ColRule), line.type, line.when);
    // Formats without a host make no row of their own.
    if (const std::string_view host = line.value(ColHost); !host.empty())
        hosts.add(host, line.type, line.when);
    histogram.add(line.when, line.type);
    scans.add(line.value(ColFrom), line.value(ColProtocol), line.value(ColPortTo), line.isDeny(), line.when);
}

void Summary::addSourceFacts(const AddressFacts &facts, const AddressNames &names, const InsightLine &line)
{
    // Unknown countries and networks make no row of their own.
    if (!facts.countryCode().empty())
        tops[size_t(TopTable::Countries)].add(facts.countryCode(), line.type, line.when);
    if (facts.asNumber != 0)
        tops[size_t(TopTable::Networks)].add(names.network(facts.asNumber), line.type, line.when);
}

// Leaves rule and findings alone, as SummarizeRows() sets them after the last merge. The scans of
// `later` are moved out, so it is used up.
void Summary::merge(Summary &&later)
{
    for (size_t table = 0; table < tops.size(); ++table)
        tops[table].merge(later.tops[table]);
    histogram.merge(later.histogram);
    scans.merge(std::move(later.scans));
    lines += later.lines;
    denied += later.denied;
    permitted += later.permitted;
}

namespace {

// Rows fewer than this are not worth another thread.
constexpr size_t MinRowsPerThread = 65536;
constexpr size_t CancelCheckRows = 16384;
// How far ahead the rows' places and lines are fetched: a sorted order visits
// the text out of order, and waiting for each line would dominate the time.
constexpr size_t PlaceAhead = 32;
constexpr size_t LineAhead = 16;

// Counts ids[begin, end); false when cancelled meanwhile.
bool CountRows(const LogTable &table, const std::vector<RowId> &ids, size_t begin, size_t end,
               const std::atomic<bool> &cancelled, const TableAddressFacts *facts, Summary &summary)
{
    Utf8CellReader reader;
    LogDateReader dates;
    for (size_t i = begin; i < end; ++i) {
        // The first row is checked too, so a part that starts after the cancellation reads no row.
        if ((i - begin) % CancelCheckRows == 0 && cancelled.load(std::memory_order_relaxed))
            return false;
        if (i + PlaceAhead < end)
            table.prefetch(ids[i + PlaceAhead], 0);
        if (i + LineAhead < end)
            table.prefetch(ids[i + LineAhead], 1);
        const RowId id = ids[i];
        const RowCells &cells = reader.read(table.cellsBytes(id), table.encoding(id));
        const InsightLine line{cells, table.verdict(id), dates.read(cells[ColDate])};
        summary.add(line);
        if (facts)
            summary.addSourceFacts(facts->factsOf(id, ColFrom), facts->names(), line);
    }
    summary.scans.seal(); // while still on its own thread
    return true;
}

} // namespace

std::optional<Summary> SummarizeRows(const LogTable &table, const std::vector<RowId> &ids, const ScanRule &rule,
                                     const std::atomic<bool> &cancelled, int threads,
                                     const TableAddressFacts *facts)
{
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    // A given thread count is capped by the number of rows; otherwise every full 65536 rows add a
    // part, up to one per processor: 200000 rows allow 3. There is at least one part even without
    // rows.
    const size_t parts = threads > 0 ? std::clamp(ids.size(), size_t(1), size_t(threads))
                                     : std::clamp(ids.size() / MinRowsPerThread, size_t(1), processors);
    std::vector<Summary> counts(parts);
    // Chars rather than bools: std::vector<bool> packs its bits, and threads finishing
    // neighbouring parts would write to the same byte.
    std::vector<char> finished(parts, false);
    const auto countPart = [&](size_t part) {
        // Neighbouring parts compute their common cut alike, which leaves no gap or overlap: 10
        // rows in 3 parts are cut at 0, 3, 6 and 10.
        finished[part] = CountRows(table, ids, ids.size() * part / parts, ids.size() * (part + 1) / parts, cancelled,
                                   facts, counts[part]);
    };
    {
        // Leaving this block joins the helpers, so finished and counts are complete before they
        // are read below.
        std::vector<std::jthread> helpers;
        for (size_t part = 1; part < parts; ++part)
            helpers.emplace_back(countPart, part);
        countPart(0);
    }
    if (std::find(finished.begin(), finished.end(), false) != finished.end())
        return std::nullopt;
    Summary summary = std::move(counts[0]);
    for (size_t part = 1; part < parts; ++part)
        summary.merge(std::move(counts[part]));
    summary.rule = rule;
    summary.findings = summary.scans.findings(rule);
    return summary;
}

std::string ServiceName(std::string_view portKey)
{
    const size_t slash = portKey.find('/');
    if (slash == std::string_view::npos)
        return {};
    std::string protocol(portKey.substr(0, slash));
    for (char &c : protocol)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string_view digits = portKey.substr(slash + 1);
    int port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars accepts a minus sign and stops at the first character that is no digit, so "-1"
    // and "443x" are both turned away here.
    if (error != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535)
        return {};
    servent entry{};
    servent *found = nullptr;
    char buffer[1024];
    // The port goes in as network byte order. A port without an entry can still return 0, so
    // `found` is checked as well.
    if (getservbyport_r(htons(uint16_t(port)), protocol.c_str(), &entry, buffer, sizeof buffer, &found) != 0
        || !found)
        return {};
    return found->s_name;
}
