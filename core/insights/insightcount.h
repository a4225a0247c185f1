#pragma once

#include "addressfacts.h"
#include "insightcells.h"
#include "scandetector.h"
#include "timehistogram.h"
#include "topcounter.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

struct ParsedLine;

// One line as a count reads it: a cell is cut only when asked for, from the
// line's bytes and the ranges its parse found, or from the cells of an entry
// of another format. Cells come in UTF-8: a Latin-1 line's cell is converted
// into scratch space that the caller keeps (one string per column).
class InsightCells {
public:
    using Scratch = std::array<std::string, ColumnCount>;

    InsightCells(std::string_view line, LineEncoding encoding, const ParsedLine &parsed, Scratch &scratch);
    InsightCells(const RowCells &cells, LineEncoding encoding, LineType type, Scratch &scratch);

    // Denied (red in the list), permitted (blue) or neither (logged only).
    LineType type() const { return type_; }
    bool isDeny() const { return type_ == LineType::Deny; }
    std::string_view cell(int column) const;
    // The cell with the spaces around it removed.
    std::string_view value(int column) const { return TrimmedValue(cell(column)); }

private:
    std::string_view line_;
    const ParsedLine *parsed_ = nullptr; // null: the cells are in cells_
    const RowCells *cells_ = nullptr;
    LineEncoding encoding_;
    LineType type_;
    Scratch &scratch_;
};

// Something counted over the lines of a log. Counting consecutive parts of a
// log each on its own, then merging the counts in the order of the parts,
// gives what counting the whole gives: so each block of a log can be counted
// on its own thread.
class InsightCount {
public:
    virtual ~InsightCount() = default;
    // A count with the same settings and nothing counted yet.
    virtual std::unique_ptr<InsightCount> emptyCopy() const = 0;
    virtual void add(const InsightCells &line) = 0;
    // Called once the lines of a part are all in, on the thread that counted
    // them: work that merging would do otherwise is best done there.
    virtual void finish() {}
    // Adds the count of the lines that follow those counted here; `later` was
    // made by emptyCopy() of this count or of one like it.
    virtual void merge(InsightCount &&later) = 0;
};

// `fwlogtool top`: lines per value of one column, or of one fact of the From
// or To address (its country, network or scope), of all lines or only the
// denied or permitted ones (a logged-only line is neither).
class TopCount final : public InsightCount {
public:
    enum class Lines { All, Denied, Permitted };

    TopCount(int column, Lines lines) : column_(column), lines_(lines) {}
    TopCount(AddressField field, Lines lines, std::shared_ptr<const AddressDatabases> databases);
    std::unique_ptr<InsightCount> emptyCopy() const override;
    void add(const InsightCells &line) override;
    void merge(InsightCount &&later) override;

    const TopCounter &counter() const { return counter_; }

private:
    int column_;
    Lines lines_;
    TopCounter counter_;
    // Counting an address fact: each counting thread has its own lookup.
    std::optional<AddressField> field_;
    std::shared_ptr<const AddressDatabases> databases_;
    std::unique_ptr<AddressLookup> lookup_;
};

// `fwlogtool histogram`: permitted and denied lines per minute of their date.
class HistogramCount final : public InsightCount {
public:
    std::unique_ptr<InsightCount> emptyCopy() const override;
    void add(const InsightCells &line) override;
    void merge(InsightCount &&later) override;

    const TimeHistogram &histogram() const { return histogram_; }

private:
    LogDateReader dates_;
    TimeHistogram histogram_;
};

// `fwlogtool scans`: the denied lines of every source, their times and ports.
class ScanCount final : public InsightCount {
public:
    std::unique_ptr<InsightCount> emptyCopy() const override;
    void add(const InsightCells &line) override;
    void finish() override { detector_.seal(); }
    void merge(InsightCount &&later) override;

    const ScanDetector &detector() const { return detector_; }

private:
    LogDateReader dates_;
    ScanDetector detector_;
};
