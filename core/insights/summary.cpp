#include "summary.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <netdb.h>
#include <netinet/in.h>

void Summary::add(const InsightLine &line)
{
    ++lines;
    denied += line.isDeny;
    auto &[sources, destinations, ports, owners, rules] = tops;
    sources.add(line.value(ColFrom), line.isDeny, line.when);
    destinations.add(line.value(ColTo), line.isDeny, line.when);
    ProtocolPortKey(line.cells, portKey_);
    if (!portKey_.empty())
        ports.add(portKey_, line.isDeny, line.when);
    owners.add(line.value(ColOwner), line.isDeny, line.when);
    rules.add(line.value(ColRule), line.isDeny, line.when);
    histogram.add(line.when, line.isDeny);
    scans.add(line.value(ColFrom), line.value(ColProtocol), line.value(ColPortTo), line.isDeny, line.when);
}

std::optional<Summary> SummarizeRows(const LogTable &table, const std::vector<RowId> &ids, const ScanRule &rule,
                                     const std::atomic<bool> &cancelled)
{
    Summary summary;
    Utf8CellReader reader;
    LogDateReader dates;
    constexpr size_t CancelCheckRows = 16384;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i % CancelCheckRows == 0 && cancelled.load(std::memory_order_relaxed))
            return std::nullopt;
        const RowId id = ids[i];
        const RowCells &cells = reader.read(table.cellsBytes(id), table.encoding(id));
        summary.add(InsightLine{cells, table.isDeny(id), dates.read(cells[ColDate])});
    }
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
    if (error != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535)
        return {};
    servent entry{};
    servent *found = nullptr;
    char buffer[1024];
    if (getservbyport_r(htons(uint16_t(port)), protocol.c_str(), &entry, buffer, sizeof buffer, &found) != 0
        || !found)
        return {};
    return found->s_name;
}
