/*
 * Feeds the lines of a log into counters, one InsightCount class for each kind of result. Every
 * count takes lines through add(), which asks InsightCells for just the cells it needs, and parts
 * counted apart are joined by merge() in line order. finish() belongs between the last add() of a
 * part and its merge.
 */
#include "insightcount.h"

#include "exportformat.h"

// The line, the parse and the scratch space are referred to, not copied, so they must outlive this
// object.
InsightCells::InsightCells(std::string_view line, LineEncoding encoding, const ParsedLine &parsed, Scratch &scratch)
    : line_(line), parsed_(&parsed), encoding_(encoding), type_(parsed.isDeny ? LineType::Deny : LineType::Permit),
      scratch_(scratch)
{
}

InsightCells::InsightCells(const RowCells &cells, LineEncoding encoding, LineType type, Scratch &scratch)
    : cells_(&cells), encoding_(encoding), type_(type), scratch_(scratch)
{
}

std::string_view InsightCells::cell(int column) const
{
    std::string_view bytes;
    if (!parsed_) {
        bytes = (*cells_)[size_t(column)];
    } else if (column == ColType) {
        bytes = TypeBytes(line_, encoding_, parsed_->type);
    } else {
        const ParsedLine::Range range = parsed_->cells[size_t(column)];
        bytes = line_.substr(range.begin, range.end - range.begin);
    }
    if (encoding_ != LineEncoding::Latin1)
        return bytes;
    // One string per column lets cells of different columns be held together; asking for the same
    // column again overwrites the earlier view's text.
    std::string &utf8 = scratch_[size_t(column)];
    utf8.clear();
    AppendLatin1AsUtf8(utf8, bytes);
    return utf8;
}

// lookup_ reads databases_ after the argument was moved into it, which works because databases_ is
// declared before lookup_.
TopCount::TopCount(AddressField field, Lines lines, std::shared_ptr<const AddressDatabases> databases)
    : column_(AddressColumnOf(field)), lines_(lines), field_(field), databases_(std::move(databases)),
      lookup_(std::make_unique<AddressLookup>(databases_))
{
}

// The databases are shared, but the constructor makes a new lookup for the copy.
std::unique_ptr<InsightCount> TopCount::emptyCopy() const
{
    if (field_)
        return std::make_unique<TopCount>(*field_, lines_, databases_);
    return std::make_unique<TopCount>(column_, lines_);
}

void TopCount::add(const InsightCells &line)
{
    // For Lines::All this value is not used.
    const LineType wanted = lines_ == Lines::Denied ? LineType::Deny : LineType::Permit;
    if (lines_ != Lines::All && line.type() != wanted)
        return;
    if (field_)
        counter_.add(lookup_->textOf(*field_, line.value(column_)), line.type());
    else
        counter_.add(line.value(column_), line.type());
}

void TopCount::merge(InsightCount &&later)
{
    // The cast is unchecked: `later` must be a TopCount, as emptyCopy() makes it.
    counter_.merge(static_cast<const TopCount &>(later).counter_);
}

std::unique_ptr<InsightCount> HistogramCount::emptyCopy() const
{
    return std::make_unique<HistogramCount>();
}

void HistogramCount::add(const InsightCells &line)
{
    // A date that does not read is passed on as an empty optional, not dropped here.
    histogram_.add(dates_.read(line.cell(ColDate)), line.type());
}

void HistogramCount::merge(InsightCount &&later)
{
    histogram_.merge(static_cast<const HistogramCount &>(later).histogram_);
}

std::unique_ptr<InsightCount> ScanCount::emptyCopy() const
{
    return std::make_unique<ScanCount>();
}

void ScanCount::add(const InsightCells &line)
{
    if (line.isDeny()) // only denied lines need their cells and date read
        detector_.add(line.value(ColFrom), line.value(ColProtocol), line.value(ColPortTo), true,
                      dates_.read(line.cell(ColDate)));
}

void ScanCount::merge(InsightCount &&later)
{
    // Takes the hits out of `later`, which is not to be used as a count afterwards.
    detector_.merge(std::move(static_cast<ScanCount &>(later).detector_));
}
