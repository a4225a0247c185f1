// fwlogtool: the firewall log on the command line, parsed by the viewer's own
// core, for scripts and for use in other programs.

#include "addressdatabase.h"
#include "commands.h"
#include "insightcommands.h"
#include "journal.h"
#include "nativepath.h"
#include "rotations.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

// Printed on stdout ahead of HelpText for --help, and on stderr after the message of a usage
// error. It ends in its own newline, as neither place adds one.
constexpr char UsageText[] = "usage: fwlogtool export [--follow] [--input-format FORMAT] [--format csv|tsv|json|ecs] [--fields LIST] INPUT\n"
                             "       fwlogtool export --enrich [--geoip-db FILE]... [export options] INPUT\n"
                             "       fwlogtool stats [--input-format FORMAT] INPUT\n"
                             "       fwlogtool top [--by COLUMN] [--limit N] [--deny|--permit] [--input-format FORMAT]\n"
                             "                     [--geoip-db FILE]... INPUT\n"
                             "       fwlogtool histogram [--bucket minute|hour|day] [--input-format FORMAT] INPUT\n"
                             "       fwlogtool scans [--min-ports N] [--window MINUTES] [--input-format FORMAT] INPUT\n"
                             "       fwlogtool --help\n"
                             "INPUT: LOGFILE... | --journal | --journal-file FILE... | --journal-dir DIR\n"
                             "       (the journal also with [--since DATE] [--until DATE])\n";

// Starts with an empty line because it is printed straight after UsageText. The defaults and
// limits it quotes are set elsewhere and must be changed together with it: 10 lines for --limit
// and the hour bucket in InsightOptions, 100,000 buckets in MaxHistogramBuckets.
constexpr char HelpText[] =
    "\n"
    "Reads a firewall log the way the viewer loads it and writes it elsewhere.\n"
    "\n"
    "Commands:\n"
    "  export    one output row per log entry, in file order; with --follow,\n"
    "            then each entry appended to the file, through rotation and\n"
    "            truncation, until interrupted (SIGINT or SIGTERM, exit 0);\n"
    "            lines that do not fit the format are skipped with a note\n"
    "  stats     the request counts: Permit, Deny, TCP, UDP, ICMP and Total\n"
    "            (Total = Permit + Deny), one \"Name N\" per line\n"
    "  top       the most frequent values of a column (--by, default From): per\n"
    "            value the count, a tab and the value without the spaces\n"
    "            around it; most first, equal counts by value; at most --limit\n"
    "            lines (default 10, 0 for all); --deny or --permit (not both)\n"
    "            counts only denied or permitted lines. COLUMN is a key of the\n"
    "            json export, or of the enriched export: FromCountry, ToCountry,\n"
    "            FromNetwork, ToNetwork, FromScope, ToScope\n"
    "  histogram permitted and denied lines per --bucket (minute, hour or day,\n"
    "            default hour) from the first to the last date, empty buckets\n"
    "            included: \"YYYY-MM-DDTHH:MM<TAB>permitted<TAB>denied\"; lines\n"
    "            whose date does not read are counted in a last line\n"
    "            \"unparsed<TAB>permitted<TAB>denied\", shown only when there are any;\n"
    "            more than 100,000 buckets are refused (exit 2), naming a coarser\n"
    "            --bucket\n"
    "  scans     sources whose denied lines reach at least --min-ports (default\n"
    "            10) distinct destination ports (protocol and port) within one\n"
    "            span of --window minutes (default 60, both ends included):\n"
    "            source, most ports in one span, denied lines, first and last\n"
    "            date (YYYY-MM-DDTHH:MM:SS), tab-separated, most ports first\n"
    "A line counts as denied when the list shows it in red, as permitted when\n"
    "in blue; a logged-only entry (Type Log) counts as neither.\n"
    "\n"
    "Input formats (--input-format, every command, default auto):\n"
    "  auto       decided from the first 64 KiB of the log\n"
    "  native     the personal firewall's log\n"
    "  netfilter  kernel log lines of netfilter's LOG target (ufw, iptables,\n"
    "             nftables, firewalld): kern.log, ufw.log, syslog, journalctl -k,\n"
    "             dmesg (whose time since boot leaves the Date cell empty)\n"
    "  wfw        the Windows Firewall's pfirewall.log\n"
    "In the last two, lines that are not firewall entries are skipped: export\n"
    "writes only the entries, and stats ends with \"Skipped N\" when there were\n"
    "any.\n"
    "\n"
    "Export formats (--format, default csv):\n"
    "  csv   RFC 4180: a header row of the column headers and IsDeny (Type\n"
    "        to Owner: Host only with --fields); a field holding a comma, a\n"
    "        double quote, CR or LF is quoted, with its quotes doubled; every\n"
    "        record ends in CR LF\n"
    "  tsv   the same header; fields separated by tabs, records end in LF;\n"
    "        inside a field a backslash, tab, LF or CR is written as \\\\, \\t,\n"
    "        \\n or \\r, so that every record stays on one line\n"
    "  json  JSON Lines: one object per line with the string keys Type, Date,\n"
    "        Rule, Action, Direction, Protocol, From, PortFrom, To, PortTo,\n"
    "        Owner, Host (the system log's host; empty where the format has\n"
    "        none) and the boolean IsDeny\n"
    "  ecs   JSON Lines with Elastic Common Schema fields, for log engines:\n"
    "        @timestamp (RFC 3339 with the offset: log dates are read as local\n"
    "        time of this machine), event.action, event.outcome, rule.name,\n"
    "        source.ip/port, destination.ip/port, network.transport,\n"
    "        network.direction, host.name, process.pid or user.id, observer.type\n"
    "        firewall, event.original (the line)\n"
    "--fields LIST (csv, tsv, json) writes the json keys named, in that order\n"
    "(e.g. Date,Host,From,To,PortTo; IsDeny is a field too).\n"
    "Addresses (export --enrich, top --by FromCountry and the like):\n"
    "  --enrich        adds FromCountry, ToCountry (ISO 3166 code), FromNetwork,\n"
    "                  ToNetwork (\"AS<number> <organisation>\") and FromScope,\n"
    "                  ToScope (public, private, loopback, link-local, multicast,\n"
    "                  broadcast, documentation, shared, reserved): JSON keys after\n"
    "                  IsDeny, csv and tsv columns at the end; \"\" when unknown\n"
    "  --geoip-db FILE a country, city or ASN database (.mmdb) or a legacy\n"
    "                  GeoIP.dat to use first; may be repeated. A FILE that cannot\n"
    "                  be read exits 1. Then .mmdb files are looked for in\n"
    "                  /usr/share/GeoIP, /var/lib/GeoIP and $XDG_DATA_HOME/GeoIP\n"
    "                  (~/.local/share/GeoIP), and where none gives countries, the\n"
    "                  legacy GeoIP.dat and GeoIPv6.dat there. Nothing is looked up\n"
    "                  over the network.\n"
    "\n"
    "The systemd journal (every command, instead of LOGFILE):\n"
    "  --journal             the kernel's messages in this machine's journal\n"
    "  --journal-file FILE   a journal file (repeatable), e.g. copied from\n"
    "                        another machine\n"
    "  --journal-dir DIR     the journal files in DIR\n"
    "  --since DATE, --until DATE   only entries from/up to that time: an ISO\n"
    "                        8601 date or date and time, local time (a date\n"
    "                        alone: from its start, up to its end)\n"
    "Each entry's own time and host make Date and Host. export --follow\n"
    "--journal writes new entries within a second until interrupted. A journal\n"
    "that cannot be read says why (no journal, not in the systemd-journal or\n"
    "adm group, a damaged file after the entries before it): exit 1.\n"
    "\n"
    "LOGFILE may be a pipe; - reads standard input (export --follow of a pipe\n"
    "ends where the pipe ends). A line longer than 1 GiB\n"
    "fails the load. A log compressed by gzip, xz, bzip2 or zstd (told by its\n"
    "first bytes, whatever its name) is read decompressed. Several LOGFILEs\n"
    "are read as one log, in the order given, oldest first: what a line tells\n"
    "the next carries on from file to file. --rotations (every command) reads\n"
    "LOGFILE and its older rotations beside it (LOGFILE.N, LOGFILE-YYYYMMDD,\n"
    "either also with .gz, .xz, .bz2 or .zst), oldest first. A failure names\n"
    "the file and the line within it.\n"
    "\n"
    "Cells are written exactly as cut from the line, nothing trimmed. IsDeny\n"
    "is true or false. Output is UTF-8: a log line that is not valid UTF-8 is\n"
    "read as Latin-1.\n"
    "\n"
    "Exit status: 0 success; 1 the log could not be loaded (export has then\n"
    "written the rows before the bad line, top, histogram and scans the counts\n"
    "of those rows, stats writes no counts) or the\n"
    "output could not be written, with one line on standard error naming the\n"
    "file, the line and the cause; 2 usage error, or a histogram of too many\n"
    "buckets.\n";

// The command line once read. ParseArguments fills it, CheckJournalArguments completes it for a
// journal, OpenAddressDatabases adds the databases to `insight`, and RunCommand only reads it. The
// input format is held twice, here and in `insight`, because the insight commands are handed
// `insight` alone; whoever sets one must set the other.
struct Invocation {
    // Help is the default so that ParseArguments can return an untouched Invocation when it meets
    // --help.
    enum class Command { Help, Export, Stats, Top, Histogram, Scans } command = Command::Help;
    ExportFormat format = ExportFormat::Csv;
    ExportFields fields; // --fields; empty for the format's own
    InputFormat input = InputFormat::Auto;
    InsightOptions insight;
    bool follow = false;
    bool rotations = false;
    bool enrich = false;      // export --enrich
    QStringList geoipFiles;   // --geoip-db, in the order given
    // Pointers into argv, which lasts as long as the process, so nothing is copied or freed.
    std::vector<const char *> logPaths; // one timeline, in the order given
    // Holds a value as soon as one of the three options is given; main() chooses between the
    // journal and the log files by that alone.
    std::optional<JournalQuery> journal; // --journal, --journal-file, --journal-dir
    // Kept as typed until the whole command line is read, since the journal option they belong to
    // may come after them.
    std::optional<std::string_view> since, until;
};

// Maps the commands whose own options ReadInsightOption reads; nothing for the others, whose
// leftover options ParseArguments then reports as unknown.
std::optional<InsightCommand> InsightCommandOf(Invocation::Command command)
{
    switch (command) {
    case Invocation::Command::Top:
        return InsightCommand::Top;
    case Invocation::Command::Histogram:
        return InsightCommand::Histogram;
    case Invocation::Command::Scans:
        return InsightCommand::Scans;
    default:
        return std::nullopt;
    }
}

// Carries the bare sentence: main() puts the program's name before it and the usage after it. As a
// type of its own it can share a variant with Invocation or with an option's value.
struct UsageError {
    std::string message;
};

// The value of "--name VALUE" or "--name=VALUE" at args[i] (i moves past a
// separate value); nothing when args[i] is another argument.
std::optional<std::variant<std::string_view, UsageError>> OptionValue(const std::vector<std::string_view> &args,
                                                                      size_t &i, std::string_view name)
{
    const std::string_view arg = args[i];
    if (arg == name) {
        // The next argument is taken whatever it looks like: `--format --follow` gives the value
        // "--follow", which is then refused as a format. When there is none, `i` is left at
        // args.size(), so the caller has to return the error and not go on reading.
        if (++i == args.size())
            return UsageError{std::string(name) + " needs a value"};
        return args[i];
    }
    // The equals sign must follow the name at once, so that a longer option with the same
    // beginning is not taken for this one. For `--format=csv` the name is 8 characters long, and
    // the value is what follows the ninth, "csv". `--format=` gives an empty value, not an error.
    if (arg.starts_with(name) && arg.substr(name.size()).starts_with('='))
        return arg.substr(name.size() + 1);
    return std::nullopt;
}

// The journal's options together: one source, no LOGFILE, a span that is one.
std::variant<Invocation, UsageError> CheckJournalArguments(Invocation invocation)
{
    // The caller must have checked that `journal` is set. `invocation` came by value, so the
    // changes below go into the copy that is returned.
    JournalQuery &query = *invocation.journal;
    if (!invocation.logPaths.empty() || invocation.rotations)
        return UsageError{"the journal is read instead of a LOGFILE: name no LOGFILE and no --rotations"};
    if (!query.files.isEmpty() && !query.directory.isEmpty())
        return UsageError{"--journal-file and --journal-dir do not go together"};
    // `endOfDay` matters for a date without a time: --until then reaches to the end of that day
    // and --since begins at its start. The same date given for both therefore covers the whole
    // day.
    const auto time = [](std::string_view text, bool endOfDay) {
        return JournalTimeArgument(QString::fromUtf8(text.data(), qsizetype(text.size())), endOfDay);
    };
    // The assignment inside the condition stores the parsed time in the query and tests it in one
    // go. The test asks whether there is a time at all, not whether it is zero, so the start of
    // the epoch passes.
    if (invocation.since && !(query.sinceUsec = time(*invocation.since, false)))
        return UsageError{"--since needs an ISO 8601 date or date and time, not '" + std::string(*invocation.since) + "'"};
    if (invocation.until && !(query.untilUsec = time(*invocation.until, true)))
        return UsageError{"--until needs an ISO 8601 date or date and time, not '" + std::string(*invocation.until) + "'"};
    // Compared as times, after parsing, so a date and a date with a time can be mixed. Equal ends
    // are accepted; only a span that runs backwards is refused.
    if (query.sinceUsec && query.untilUsec && *query.sinceUsec > *query.untilUsec)
        return UsageError{"--since " + std::string(*invocation.since) + " is after --until " + std::string(*invocation.until)};
    query.follow = invocation.follow;
    // The journal holds the kernel's lines, which the netfilter reader reads.
    invocation.input = InputFormat::Netfilter;
    // Both copies are set, and they replace whatever --input-format asked for.
    invocation.insight.input = InputFormat::Netfilter;
    return invocation;
}

// Reads the command line; a UsageError when it does not fit the usage.
std::variant<Invocation, UsageError> ParseArguments(const std::vector<std::string_view> &args)
{
    Invocation invocation;
    if (args.empty())
        return UsageError{"no command given"};
    // Looked for before anything else is read, so help is given even beside an unknown command or
    // a wrong option. It is found at every position: `export --format -h` prints the help too,
    // instead of taking -h as the format.
    for (std::string_view arg : args) {
        if (arg == "--help" || arg == "-h")
            return invocation;
    }
    if (args[0] == "export")
        invocation.command = Invocation::Command::Export;
    else if (args[0] == "stats")
        invocation.command = Invocation::Command::Stats;
    else if (args[0] == "top")
        invocation.command = Invocation::Command::Top;
    else if (args[0] == "histogram")
        invocation.command = Invocation::Command::Histogram;
    else if (args[0] == "scans")
        invocation.command = Invocation::Command::Scans;
    else
        return UsageError{"unknown command '" + std::string(args[0]) + "'"};

    // Set by `--`, after which every argument is a LOGFILE, even one that begins with a dash.
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A lone "-" is too short to be an option and goes on to the LOGFILEs, where
        // LogPathArgument turns it into standard input.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (isOption && arg == "--") {
            optionsEnded = true;
        } else if (const auto input = isOption ? OptionValue(args, i, "--input-format") : std::nullopt) {
            if (const auto *error = std::get_if<UsageError>(&*input))
                return *error;
            const std::string_view name = std::get<std::string_view>(*input);
            const std::optional<InputFormat> format = InputFormatNamed(name);
            if (!format)
                return UsageError{"unknown input format '" + std::string(name) + "'"};
            // Stored twice, for the commands that get the format as an argument and for those that
            // read it from InsightOptions. Of several --input-format options the last one counts.
            invocation.input = *format;
            invocation.insight.input = *format;
        } else if (const auto value = isOption && invocation.command == Invocation::Command::Export
                                          ? OptionValue(args, i, "--format")
                                          : std::nullopt) {
            if (const auto *error = std::get_if<UsageError>(&*value))
                return *error;
            const std::string_view name = std::get<std::string_view>(*value);
            const std::optional<ExportFormat> format = ExportFormatNamed(name);
            if (!format)
                return UsageError{"unknown format '" + std::string(name) + "'"};
            invocation.format = *format;
        } else if (const auto list = isOption && invocation.command == Invocation::Command::Export
                                         ? OptionValue(args, i, "--fields")
                                         : std::nullopt) {
            if (const auto *error = std::get_if<UsageError>(&*list))
                return *error;
            std::string bad;
            const std::optional<ExportFields> fields = ExportFieldsNamed(std::get<std::string_view>(*list), bad);
            if (!fields)
                return UsageError{"unknown field '" + bad + "' in --fields"};
            invocation.fields = *fields;
        } else if (isOption && arg == "--journal") {
            invocation.journal.emplace();
        } else if (const auto file = isOption ? OptionValue(args, i, "--journal-file") : std::nullopt) {
            if (const auto *error = std::get_if<UsageError>(&*file))
                return *error;
            // Starts from the query built so far, if there is one, so that a repeated
            // --journal-file adds to the list: `--journal-file a --journal-file b` leaves both
            // files, in that order.
            invocation.journal.emplace(invocation.journal.value_or(JournalQuery()));
            invocation.journal->files.append(PathFromNative(std::string(std::get<std::string_view>(*file)).c_str()));
        } else if (const auto dir = isOption ? OptionValue(args, i, "--journal-dir") : std::nullopt) {
            if (const auto *error = std::get_if<UsageError>(&*dir))
                return *error;
            invocation.journal.emplace(invocation.journal.value_or(JournalQuery()));
            // Unlike the files, the directory is a single value, so a second --journal-dir
            // replaces the first. That files and a directory were both given is found later, in
            // CheckJournalArguments.
            invocation.journal->directory = PathFromNative(std::string(std::get<std::string_view>(*dir)).c_str());
        } else if (const auto since = isOption ? OptionValue(args, i, "--since") : std::nullopt) {
            if (const auto *error = std::get_if<UsageError>(&*since))
                return *error;
            // Only noted here. Whether it reads as a date, and whether there is a journal to cut,
            // is checked after the loop.
            invocation.since = std::get<std::string_view>(*since);
        } else if (const auto until = isOption ? OptionValue(args, i, "--until") : std::nullopt) {
            if (const auto *error = std::get_if<UsageError>(&*until))
                return *error;
            invocation.until = std::get<std::string_view>(*until);
        } else if (isOption && invocation.command == Invocation::Command::Export && arg == "--follow") {
            invocation.follow = true;
        } else if (isOption && arg == "--rotations") {
            invocation.rotations = true;
        } else if (isOption && invocation.command == Invocation::Command::Export && arg == "--enrich") {
            invocation.enrich = true;
        } else if (const auto database = isOption && (invocation.command == Invocation::Command::Export
                                                      || invocation.command == Invocation::Command::Top)
                                             ? OptionValue(args, i, "--geoip-db")
                                             : std::nullopt) {
            if (const auto *error = std::get_if<UsageError>(&*database))
                return *error;
            const std::string_view file = std::get<std::string_view>(*database);
            // The view is passed with its length, so this call does not rely on a terminating
            // zero.
            invocation.geoipFiles.append(PathFromNative(QByteArrayView(file.data(), qsizetype(file.size()))));
        } else if (const std::optional<InsightCommand> insight = InsightCommandOf(invocation.command);
                   isOption && insight) {
            // Comes after the options shared between commands, because ReadInsightOption reports
            // what it does not know as an error and would refuse --geoip-db or --since. It moves
            // `i` past a separate value itself, as OptionValue does.
            if (std::string error = ReadInsightOption(*insight, args, i, invocation.insight); !error.empty())
                return UsageError{error};
        } else if (isOption) {
            // `arg` was copied before the branches above ran, so it is still the argument as
            // typed.
            return UsageError{"unknown option '" + std::string(arg) + "'"};
        } else {
            // `arg` is a whole argument and not a part of one, so its data() is the
            // zero-terminated string from argv. A shortened view must not be stored this way.
            invocation.logPaths.push_back(arg.data());
        }
    }
    // The checks from here on compare options with each other, so they wait for the end of the
    // loop: --fields may stand before or after --format.
    if (!invocation.fields.empty() && invocation.format == ExportFormat::Ecs)
        return UsageError{"--fields does not apply to --format ecs, whose fields are fixed"};
    // Has to come before the test for a missing LOGFILE, since a journal is read without one.
    if (invocation.journal)
        return CheckJournalArguments(invocation);
    if (invocation.since || invocation.until)
        return UsageError{"--since and --until cut the journal: add --journal, --journal-file or --journal-dir"};
    if (invocation.logPaths.empty())
        return UsageError{"no LOGFILE given"};
    // With the test above this leaves exactly one path, which LogPathArguments relies on when it
    // takes the first.
    if (invocation.rotations && invocation.logPaths.size() > 1)
        return UsageError{"--rotations takes one LOGFILE"};
    return invocation;
}

// The log named on the command line, byte for byte; "-" is standard input.
QString LogPathArgument(const char *argument)
{
    // Applies after `--` too, so a file that is really named "-" has to be given as `./-`.
    if (std::string_view(argument) == "-")
        return QStringLiteral("/dev/stdin");
    return PathFromNative(argument);
}

// Every command reads its logs from here: the files named, oldest first, or
// with --rotations the one named and its older rotations beside it.
QStringList LogPathArguments(const Invocation &invocation)
{
    QStringList paths;
    for (const char *argument : invocation.logPaths)
        paths.append(LogPathArgument(argument));
    // first() needs a path in the list. ParseArguments sees to that whenever --rotations is set;
    // for the help, which names no log, `rotations` is false and the empty list is returned as it
    // is.
    return invocation.rotations ? RotatedSet(paths.first()) : paths;
}

// The address databases when the command needs them; false, after a line on
// stderr for each, when a database the user named cannot be read.
bool OpenAddressDatabases(Invocation &invocation, std::shared_ptr<const AddressDatabases> &databases)
{
    // Most runs need no address facts and skip the opening altogether; `databases` then stays
    // null. A --geoip-db alone is enough to open them, so a named file is checked even when the
    // command adds no facts.
    if (!invocation.enrich && !invocation.insight.addressField && invocation.geoipFiles.isEmpty())
        return true;
    databases = AddressDatabases::Open(invocation.geoipFiles);
    bool usable = true;
    // The loop does not stop at the first problem, so one run reports them all. Only a problem
    // marked `given` makes the result false; the others are printed and the command goes on
    // without that database.
    for (const AddressDatabaseProblem &problem : databases->problems()) {
        std::fprintf(stderr, "fwlogtool: %s\n", problem.message.toUtf8().constData());
        usable = usable && !problem.given;
    }
    // Kept in `insight` for export as well as for top: EnrichmentOf takes them from there.
    invocation.insight.databases = databases;
    return usable;
}

// The databases an export --enrich adds the address fields from; none without it.
std::shared_ptr<const AddressDatabases> EnrichmentOf(const Invocation &invocation)
{
    // --geoip-db without --enrich opens the databases but adds no fields to the export; only the
    // flag decides that.
    return invocation.enrich ? invocation.insight.databases : nullptr;
}

// The journal being read; a stop signal ends its stream (export --follow).
std::unique_ptr<JournalFeed> journalFeed;

// Runs as a signal handler, so only async-signal-safe work may be added. The handler gets nothing
// but the signal's number, which is why the feed is held at file level and not in main().
void StopJournal(int)
{
    journalFeed->stop();
}

// Hands the invocation to its command and returns that command's exit status. `paths` is separate
// from `invocation.logPaths` because for a journal it is the path of the feed, not something typed
// by the user. argc and argv are passed along for the QCoreApplication alone.
int RunCommand(const Invocation &invocation, const QStringList &paths, int argc, char **argv)
{
    switch (invocation.command) {
    case Invocation::Command::Help:
        std::fputs(UsageText, stdout);
        std::fputs(HelpText, stdout);
        return ExitOk;
    case Invocation::Command::Export:
        if (invocation.follow) {
            // RunExportFollow needs the application object to exist for as long as it runs; the
            // other commands work without one. QCoreApplication keeps a reference to argc, so argc
            // must outlive it, which the parameter does.
            QCoreApplication app(argc, argv);
            return RunExportFollow(paths, invocation.input, invocation.format, invocation.fields, stdout, stderr,
                                   EnrichmentOf(invocation));
        }
        return RunExport(paths, invocation.input, invocation.format, invocation.fields, stdout, stderr,
                                   EnrichmentOf(invocation));
    case Invocation::Command::Stats:
        return RunStats(paths, invocation.input, stdout, stderr);
    case Invocation::Command::Top:
        return RunTop(paths, invocation.insight, stdout, stderr);
    case Invocation::Command::Histogram:
        return RunHistogram(paths, invocation.insight, stdout, stderr);
    case Invocation::Command::Scans:
        return RunScans(paths, invocation.insight, stdout, stderr);
    }
    // Every enumerator returns inside the switch, so this serves only a value outside the enum.
    // Leaving out a default label lets a compiler warn about a command that was added but not
    // handled.
    return ExitUsage;
}

// Starts the journal's stream, whose pipe every command then reads as a log.
bool StartJournal(const JournalQuery &query)
{
    // Stored at file level before start(), so that the handler installed below finds it, and the
    // error of a failed start can be read from it.
    journalFeed = std::make_unique<JournalFeed>(query);
    if (!journalFeed->start()) {
        std::fprintf(stderr, "fwlogtool: %s\n", journalFeed->error().toUtf8().constData());
        return false;
    }
    // Without --follow the stream ends by itself, and the signals keep the effect they had. With
    // it, a signal only stops the feed: the command reading the pipe comes to its end and finishes
    // in the ordinary way, flushing its output.
    if (query.follow) {
        // The empty braces clear sa_flags. SA_RESTART is therefore not set, and a blocking call
        // interrupted by the signal can return early with EINTR.
        struct sigaction action {};
        action.sa_handler = StopJournal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Leaves out the program's name, so args[0] is the command. The views point into argv and are
    // copied into the Invocation as they are.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto parsed = ParseArguments(args);
    if (const auto *error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "fwlogtool: %s\n%s", error->message.c_str(), UsageText);
        return ExitUsage;
    }
    // A copy, because `parsed` is const and OpenAddressDatabases writes the databases into the
    // invocation.
    Invocation invocation = std::get<Invocation>(parsed);
    std::shared_ptr<const AddressDatabases> databases;
    // Done before a log is opened, so that an unreadable database named by the user ends the run
    // with exit status 1 and no output rows.
    if (invocation.command != Invocation::Command::Help && !OpenAddressDatabases(invocation, databases))
        return ExitLoadFailed;
    // Log files need no feed: their paths go straight to the command. The help passes through here
    // with an empty list of paths, which RunCommand does not look at.
    if (invocation.command == Invocation::Command::Help || !invocation.journal)
        return RunCommand(invocation, LogPathArguments(invocation), argc, argv);
    if (!StartJournal(*invocation.journal))
        return ExitLoadFailed;
    // The command sees one log, the pipe of the feed, and reads it like any other. It cannot tell
    // a stream that broke off from one that was finished, so its status may be ExitOk in both
    // cases.
    const int status = RunCommand(invocation, {journalFeed->path()}, argc, argv);
    // A damaged file ends the stream early: the rows before it are out, the cause follows.
    if (const QString error = journalFeed->error(); !error.isEmpty()) {
        // Overrides the command's status, so that a script does not take the shortened output for
        // the whole journal.
        std::fprintf(stderr, "fwlogtool: %s\n", error.toUtf8().constData());
        return ExitLoadFailed;
    }
    // Destroys the feed while main() is still running instead of leaving it to the destruction of
    // static objects at exit.
    journalFeed.reset();
    return status;
}
