#pragma once

#include "exportformat.h"
#include "formats/logformat.h"
#include "logloader.h"
#include "outputbuffer.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

class AddressDatabases;

// Exit statuses of fwlogtool.
enum ExitStatus : int { ExitOk = 0, ExitLoadFailed = 1, ExitUsage = 2 };

// Flushes `out` and turns the load result into the exit status, reporting a
// failed load or a failed write on `err`.
int FinishCommand(OutputBuffer &out, const LoadResult &result, std::FILE *err);

// The commands read the logs at `paths` as one, oldest first (a rotated set;
// most often one file): the last is the log named in messages and followed.
// How a load reads them: the files before the last as the earlier ones.
ReadOptions ReadOptionsFor(const QStringList &paths, InputFormat input);

// Writes one row per entry of the log at `path` to `out`, in file order, with
// `fields` (empty: the format's default ones). When
// the log fails to load, the rows before the bad line are written, then one
// line naming file, line and cause goes to `err`. With `enrichment`, each row
// also gets the country, network and scope of its From and To addresses.
int RunExport(const QStringList &paths, InputFormat input, ExportFormat format, const ExportFields &fields,
              std::FILE *out, std::FILE *err,
              const std::shared_ptr<const AddressDatabases> &enrichment = nullptr);

// Writes every line of the log at `path` to `out` as RunExport does, then each
// line appended to it, through rotation and truncation, until SIGINT or
// SIGTERM (then ExitOk). `out` is flushed after each batch of lines. A line that
// does not fit the format is skipped with a note on `err`. A pipe or device
// (- for standard input) is read until it ends, as RunExport reads it, its
// rows written as they come. Needs a QCoreApplication.
int RunExportFollow(const QStringList &paths, InputFormat input, ExportFormat format, const ExportFields &fields,
                    std::FILE *out, std::FILE *err,
              const std::shared_ptr<const AddressDatabases> &enrichment = nullptr);

// Writes the request counts of the log at `path` to `out`, one "Name N" per
// line, and "Skipped N" last when a log of another format had lines that were
// not firewall entries. A log that fails to load gives no counts, only the
// line on `err`.
int RunStats(const QStringList &paths, InputFormat input, std::FILE *out, std::FILE *err);
