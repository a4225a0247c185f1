#include "insightload.h"

namespace {

// Counts one block's lines on the thread that parses it.
class BlockCount : public BlockTally {
public:
    explicit BlockCount(std::unique_ptr<InsightCount> count) : count_(std::move(count)) {}

    void addLine(std::string_view line, LineEncoding encoding, const ParsedLine &parsed) override
    {
        count_->add(InsightCells(line, encoding, parsed, scratch_));
    }
    void finish() override { count_->finish(); }
    InsightCount &count() { return *count_; }

private:
    std::unique_ptr<InsightCount> count_;
    InsightCells::Scratch scratch_;
};

// Merges the blocks' counts in their order, and counts the lines read one by
// one (after the blocks, or all of them) itself.
class CountingSink : public ParallelLoadSink {
public:
    explicit CountingSink(InsightCount &count) : count_(count), empty_(count.emptyCopy()) {}

    BlockTallyMaker blockTallies() const override
    {
        // Only the untouched copy is read on the parsing threads.
        const InsightCount *empty = empty_.get();
        return [empty] { return std::make_unique<BlockCount>(empty->emptyCopy()); };
    }
    bool addBlock(ParsedBlock &&block) override
    {
        if (block.tally)
            count_.merge(std::move(static_cast<BlockCount &>(*block.tally).count()));
        return true;
    }
    void addLine(std::string_view line, qint64, LineEncoding encoding, int, const ParsedLine &parsed) override
    {
        count_.add(InsightCells(line, encoding, parsed, scratch_));
    }
    void addEntry(std::string_view, qint64, LineEncoding encoding, const MappedLine &entry,
                  const EntryContext &) override
    {
        count_.add(InsightCells(entry.cells, encoding, entry.type, scratch_));
    }

private:
    InsightCount &count_;
    const std::unique_ptr<InsightCount> empty_;
    InsightCells::Scratch scratch_;
};

} // namespace

LoadResult CountLogLines(const QString &path, InsightCount &count, const ParallelLoadOptions &options)
{
    CountingSink sink(count);
    QByteArray scratch;
    return LoadLogParallel(path, sink, scratch, options);
}

LoadResult CountLogLinesInOrder(const QString &path, InsightCount &count, InputFormat input)
{
    CountingSink sink(count);
    QByteArray scratch;
    return ReadLog(path, scratch, false, sink, {}, MaxLineLength, input);
}
