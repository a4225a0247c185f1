#pragma once

#include "exportformat.h"

#include <string>
#include <string_view>

// Appends one row as a JSON object of Elastic Common Schema fields and a line
// end, for log engines to take in as they are:
// - @timestamp: the Date cell in RFC 3339 with the offset the line names
//   (an ISO time at its start) or else the offset of this machine's time
//   zone at that time (a date without a zone is local time);
// - event.kind "event", event.category ["network"], event.type ["connection",
//   "denied"|"allowed"] (only "connection" when logged only), event.action (the Action cell, in lower case),
//   event.outcome ("failure" denied, "success" permitted, "unknown" logged
//   only), event.original (the line);
// - rule.name, source.ip/port, destination.ip/port (ports as numbers),
//   network.transport ("tcp", "udp", "icmp", "ipv6-icmp"), network.direction
//   ("ingress", "egress", "forward"), host.name (the Host cell);
// - from the Owner cell: process.pid ("PID n"), user.id and group.id
//   ("UID=n GID=n") or process.executable (a program's path);
// - observer.type "firewall".
// Fields whose cell is empty are left out. `line` is UTF-8.
void AppendEcsRecord(std::string &out, const RowCells &cells, bool isDeny, std::string_view line);

// "2026-12-14T08:01:02+01:00" for a Date cell ("14/Dec/2026 08:01:02") of
// `line`, as @timestamp takes it; empty when the cell is not a date.
std::string EcsTimestamp(std::string_view dateCell, std::string_view line);
