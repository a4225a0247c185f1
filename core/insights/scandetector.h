#pragma once

#include "logdate.h"

#include <QtGlobal>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// When a source counts as scanning: its denied lines reach at least minPorts
// distinct destination ports within some span of windowMinutes minutes (the
// span includes both its ends).
struct ScanRule {
    int minPorts = 10;
    int windowMinutes = 60;
};

// A source that scanned: the most distinct ports it reached within one span,
// all its denied lines, and the first and last time among them.
struct ScanFinding {
    std::string source;
    int distinctPorts = 0;
    qint64 deniedLines = 0;
    LogSeconds first = 0;
    LogSeconds last = 0;

    friend bool operator==(const ScanFinding &, const ScanFinding &) = default;
};

// Collects the denied lines of every source, one line at a time; the rule is
// applied afterwards, so changed thresholds need no second read of the lines.
class ScanDetector {
public:
    // `source` and `portKey` trimmed; an empty key (no destination port) or a
    // line without a readable date still counts among the source's denied
    // lines, but not towards its ports. Permitted lines are not counted.
    void add(std::string_view source, std::string_view portKey, bool isDeny, std::optional<LogSeconds> when);

    // The sources that the rule flags, the most distinct ports first, then by
    // source in code-point order.
    std::vector<ScanFinding> findings(const ScanRule &rule) const;

private:
    struct Hit {
        LogSeconds when;
        quint32 port; // index into portKeys_
    };
    struct Source {
        std::vector<Hit> hits;
        qint64 deniedLines = 0;
        std::optional<LogSeconds> first, last;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    int widestSpan(const Source &source, qint64 windowSeconds, std::vector<int> &portUse) const;

    std::unordered_map<std::string, Source, Hash, std::equal_to<>> sources_;
    std::unordered_map<std::string, quint32, Hash, std::equal_to<>> portKeys_;
};
