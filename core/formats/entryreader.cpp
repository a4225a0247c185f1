/*
 * Passes each line to the reader of the log's format, together with the clock or layout kept in
 * the context. RecutEntry needs only a line and such a context, so an entry can be cut again
 * without an EntryReader.
 */
#include "entryreader.h"

NetfilterClock ClockOfModification(const QDateTime &modified)
{
    // Taken in local time, as near New Year the UTC year can differ.
    const QDate date = modified.toLocalTime().date();
    if (!date.isValid())
        return {};
    return {date.year(), date.month()};
}

EntryReader::EntryReader(LogFormat format, NetfilterClock clock)
{
    context_.format = format;
    context_.clock = clock;
}

LineOutcome EntryReader::read(std::string_view line, MappedLine &out)
{
    switch (context_.format) {
    case LogFormat::Netfilter:
        return ReadNetfilterLine(line, context_.clock, out);
    case LogFormat::WindowsFirewall:
        return ReadWfwLine(line, context_.layout, out);
    case LogFormat::Native:
        break;
    }
    return LineOutcome::Skipped;
}

void RecutEntry(std::string_view line, const EntryContext &context, MappedLine &out)
{
    switch (context.format) {
    case LogFormat::Netfilter:
        ReadNetfilterLine(line, context.clock, out);
        return;
    case LogFormat::WindowsFirewall:
        // Without a layout in the context, the usual one applies.
        ReadWfwEntry(line, context.layout ? *context.layout : WfwLayout::usual(), out);
        return;
    case LogFormat::Native:
        return;
    }
}
