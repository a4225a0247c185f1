#include "commands.h"

#include "logloader.h"
#include "logsession.h"
#include "tableexport.h"
#include "nativepath.h"
#include "parallelload.h"
#include "stopsignals.h"

#include <QCoreApplication>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

// Writes rows, each with the facts of its addresses when the export is enriched.
class EnrichingWriter {
public:
    EnrichingWriter(RowWriter &writer, const std::shared_ptr<const AddressDatabases> &enrichment)
        : writer_(writer)
    {
        if (enrichment)
            lookup_.emplace(enrichment);
    }

    void writeHeader() { writer_.writeHeader(lookup_.has_value()); }

    // Whether writeRow needs the line (ecs).
    bool wantsLine() const { return writer_.wantsLine(); }

    void writeRow(const RowCells &cells, bool isDeny, std::string_view line = {})
    {
        if (!lookup_) {
            writer_.writeRow(cells, isDeny, line);
            return;
        }
        RowWriter::AddressCells address;
        for (int field = 0; field < AddressFieldCount; ++field) {
            const auto which = AddressField(field);
            texts_[size_t(field)] = lookup_->textOf(which, cells[size_t(AddressColumnOf(which))]);
            address[size_t(field)] = texts_[size_t(field)];
        }
        writer_.writeRow(cells, isDeny, line, &address);
    }

private:
    RowWriter &writer_;
    std::optional<AddressLookup> lookup_;
    std::array<std::string, AddressFieldCount> texts_;
};

// Turns every parsed line into one exported row.
class ExportSink : public LogLineSink {
public:
    // With flushEachRead, the rows go out before each wait for more input (a
    // pipe that is followed).
    ExportSink(EnrichingWriter &writer, OutputBuffer &out, bool flushEachRead = false)
        : writer_(writer), out_(out), flushEachRead_(flushEachRead)
    {
    }

    // The header goes out with the first row, so that a log that cannot be
    // opened gives no output at all.
    void writeHeaderOnce()
    {
        if (!headerWritten_)
            writer_.writeHeader();
        headerWritten_ = true;
    }

    void addLine(std::string_view line, qint64, LineEncoding encoding, int,
                 const ParsedLine &parsed) override
    {
        writeHeaderOnce();
        writer_.writeRow(cells_.read(line, encoding, parsed), parsed.isDeny, lineFor(line, encoding));
    }

    void addEntry(std::string_view line, qint64, LineEncoding encoding, const MappedLine &entry,
                  const EntryContext &) override
    {
        writeHeaderOnce();
        writer_.writeRow(cells_.read(entry.cells, encoding), entry.isDeny(), lineFor(line, encoding));
    }

    // Once the output has failed, reading on would be wasted work.
    bool wantsMore() const override
    {
        if (flushEachRead_)
            out_.flush();
        return !out_.failed();
    }

private:
    std::string_view lineFor(std::string_view line, LineEncoding encoding)
    {
        return writer_.wantsLine() ? cells_.line(line, encoding) : std::string_view();
    }

    EnrichingWriter &writer_;
    OutputBuffer &out_;
    bool flushEachRead_ = false;
    Utf8CellReader cells_;
    bool headerWritten_ = false;
};

void ReportLine(std::FILE *err, const QString &text)
{
    std::fprintf(err, "fwlogtool: %s\n", text.toUtf8().constData());
}

} // namespace

int FinishCommand(OutputBuffer &out, const LoadResult &result, std::FILE *err)
{
    const bool written = out.flush();
    if (!result.ok()) {
        QString text = result.error.describe();
        if (result.error.mayBeNetfilter)
            text += QStringLiteral(" Read it with --input-format netfilter.");
        ReportLine(err, text);
        return ExitLoadFailed;
    }
    if (!written) {
        ReportLine(err, QStringLiteral("cannot write the output: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(out.writeError()))));
        return ExitLoadFailed;
    }
    return ExitOk;
}

ReadOptions ReadOptionsFor(const QStringList &paths, InputFormat input)
{
    ReadOptions options;
    options.inputFormat = input;
    options.earlierFiles = paths.first(paths.size() - 1);
    return options;
}

int RunExport(const QStringList &paths, InputFormat input, ExportFormat format, const ExportFields &fields,
              std::FILE *out, std::FILE *err, const std::shared_ptr<const AddressDatabases> &enrichment)
{
    OutputBuffer buffer(out);
    RowWriter rows(format, buffer, fields);
    EnrichingWriter writer(rows, enrichment);
    ExportSink sink(writer, buffer);
    QByteArray scratch;
    const LoadResult result = ReadLog(paths.last(), scratch, ReadOptionsFor(paths, input), sink);
    if (result.ok() || result.error.kind == LoadError::Kind::BadLine)
        sink.writeHeaderOnce();
    return FinishCommand(buffer, result, err);
}

namespace {

// A pipe or a device has no name to follow through rotation: it is read as
// the lines come, and the export ends where it ends.
int ExportStream(const QString &path, InputFormat input, ExportFormat format, const ExportFields &fields,
                 std::FILE *out, std::FILE *err, const std::shared_ptr<const AddressDatabases> &enrichment)
{
    OutputBuffer buffer(out);
    RowWriter rows(format, buffer, fields);
    EnrichingWriter writer(rows, enrichment);
    ExportSink sink(writer, buffer, true);
    sink.writeHeaderOnce();
    QByteArray scratch;
    const LoadResult result = ReadLog(path, scratch, false, sink, {}, MaxLineLength, input);
    return FinishCommand(buffer, result, err);
}

} // namespace

int RunExportFollow(const QStringList &paths, InputFormat input, ExportFormat format, const ExportFields &fields,
                    std::FILE *out, std::FILE *err, const std::shared_ptr<const AddressDatabases> &enrichment)
{
    const QString &path = paths.last();
    // A compressed log is never appended to: it is written once, as without --follow.
    if (CompressionOfFile(path) != Compression::None)
        return RunExport(paths, input, format, fields, out, err, enrichment);
    struct stat file {};
    if (::stat(NativeFromPath(path).constData(), &file) != 0) {
        LoadError missing;
        missing.kind = LoadError::Kind::FileMissing;
        missing.path = path;
        ReportLine(err, missing.describe());
        return ExitLoadFailed;
    }
    if (!S_ISREG(file.st_mode) && !S_ISDIR(file.st_mode))
        return ExportStream(path, input, format, fields, out, err, enrichment);
    OutputBuffer buffer(out);
    RowWriter rows(format, buffer, fields);
    EnrichingWriter writer(rows, enrichment);
    writer.writeHeader();
    // The older files of a set first, then the live one followed from its start.
    if (paths.size() > 1) {
        ExportSink sink(writer, buffer);
        sink.writeHeaderOnce(); // written above
        QByteArray scratch;
        const QStringList older = paths.first(paths.size() - 1);
        const LoadResult result = ReadLog(older.last(), scratch, ReadOptionsFor(older, input), sink);
        if (!result.ok())
            return FinishCommand(buffer, result, err);
    }
    buffer.flush();
    // The session follows the log from its first byte; each row is written
    // once and then dropped, so a long follow keeps no rows.
    LogSession session;
    session.setKeepRows(false);
    Utf8CellReader cells;
    QObject::connect(&session, &LogSession::liveRowsArrived, [&](RowId firstNew, const RequestCounters &) {
        const LogTable &table = session.table();
        for (RowId id = firstNew; id < table.nextRowId(); ++id) {
            const LineEncoding encoding = table.encoding(id);
            writer.writeRow(cells.read(table.cellsBytes(id), encoding), table.isDeny(id),
                            writer.wantsLine() ? cells.line(table.lineBytes(id), encoding) : std::string_view());
        }
        if (!buffer.flush())
            QCoreApplication::exit(ExitLoadFailed);
    });
    QObject::connect(&session, &LogSession::linesSkipped, [&](qint64 count, qint64 firstLine) {
        ReportLine(err, QStringLiteral("%1 line(s) of %2 did not fit the log format (first at line %3): skipped")
                            .arg(count)
                            .arg(path)
                            .arg(firstLine));
    });
    QObject::connect(&session, &LogSession::followedLogRotated,
                     [&] { ReportLine(err, QStringLiteral("%1 was rotated: reading the new file").arg(path)); });
    QObject::connect(&session, &LogSession::followedLogTruncated, [&] {
        ReportLine(err, QStringLiteral("%1 was truncated: reading it again from the start").arg(path));
    });
    CallOnStopSignals(QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    session.followFromStart(path, input);
    const int status = QCoreApplication::exec();
    session.setFollow(false);
    if (!buffer.flush() || status != 0) {
        ReportLine(err, QStringLiteral("cannot write the output: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(buffer.writeError()))));
        return ExitLoadFailed;
    }
    return ExitOk;
}

int RunStats(const QStringList &paths, InputFormat input, std::FILE *out, std::FILE *err)
{
    OutputBuffer buffer(out);
    ParallelLoadSink sink; // counts come from the load result; no rows are needed
    QByteArray scratch;
    ParallelLoadOptions options;
    options.read = ReadOptionsFor(paths, input);
    const LoadResult result = LoadLogParallel(paths.last(), sink, scratch, options);
    if (result.ok()) {
        const RequestCounters &counts = result.counters;
        const std::pair<const char *, qint64> lines[] = {
            {"Permit", counts.NbPermit}, {"Deny", counts.NbDeny}, {"TCP", counts.NbTCP},
            {"UDP", counts.NbUDP},       {"ICMP", counts.NbICMP}, {"Total", counts.total()},
        };
        for (const auto &[name, count] : lines)
            buffer.append(std::string(name) + ' ' + std::to_string(count) + '\n');
        // Never for the personal firewall's log, whose output stays as it was.
        if (result.format != LogFormat::Native && result.skippedCount > 0)
            buffer.append("Skipped " + std::to_string(result.skippedCount) + '\n');
    }
    return FinishCommand(buffer, result, err);
}
