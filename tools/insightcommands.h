#pragma once

#include "addressfacts.h"
#include "formats/logformat.h"
#include "scandetector.h"
#include "timehistogram.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The options of `top`, `histogram` and `scans`.
struct InsightOptions {
    enum class Lines { All, Denied, Permitted };

    int column = 6;            // top --by, a column index (From)
    std::optional<AddressField> addressField; // top --by, a fact of an address instead
    std::shared_ptr<const AddressDatabases> databases; // where the facts come from
    size_t limit = 10;         // top --limit, 0 for all
    Lines lines = Lines::All;  // top --deny / --permit
    qint64 bucket = BucketSize::Hour; // histogram --bucket
    ScanRule rule;             // scans --min-ports, --window
    InputFormat input = InputFormat::Auto; // --input-format
};

enum class InsightCommand { Top, Histogram, Scans };

// The most buckets `histogram` writes; a longer span is a usage error.
inline constexpr qint64 MaxHistogramBuckets = 100'000;

// Reads the option at args[i] of an insight command, with its value (the next
// argument, or after "="); `i` is left on the last argument read. Returns an
// error message for an option that the command does not take or a bad value,
// empty on success.
std::string ReadInsightOption(InsightCommand command, const std::vector<std::string_view> &args, size_t &i,
                              InsightOptions &options);

// Each writes its lines for the logs at `paths` (read as one) to `out`. When the log fails on a
// bad line, the lines before it are counted and written, then one line naming
// file, line and cause goes to `err` and the result is ExitLoadFailed.
int RunTop(const QStringList &paths, const InsightOptions &options, std::FILE *out, std::FILE *err);
int RunHistogram(const QStringList &paths, const InsightOptions &options, std::FILE *out, std::FILE *err);
int RunScans(const QStringList &paths, const InsightOptions &options, std::FILE *out, std::FILE *err);
