#pragma once

#include <QString>
#include <functional>

// The program's own title; message boxes without a title of their own carry it.
inline constexpr char AppTitle[] = "Firewall Log Viewer";
// The version that follows the title in the main window's caption and the help text.
inline constexpr char AppVersion[] = "1.0";

QString AppTitleWithVersion();

// Fixed texts of the message boxes, in one place.
namespace Msg {
inline constexpr char ConfigError[] = "Configuration file not found or corrupted, please check it";
inline constexpr char ConfigErrorTitle[] = "Error !";
inline constexpr char LogError[] = "Korvel Logfile not found, please check your config file";
inline constexpr char LogErrorTitle[] = "Error !!!";
// A log the user named (on the command line, by File > Open, by a drop); %1: its file name.
inline constexpr char LogOpenError[] = "The log %1 cannot be opened.";
inline constexpr char NoItemFound[] = "No item found !";
inline constexpr char SearchResultsTitle[] = "Search Results";
inline constexpr char SocketsCleanupError[] = "Windows Sockets error occurred in Cleanup.";
inline constexpr char SocketsInitFailed[] = "Sockets failed to initialize.";
inline constexpr char NotNumericIp[] = "This is not a numeric IP";
inline constexpr char CantResolveIp[] = "Can't resolve IP";
// "Resolve all host address" paused: the lookups in a row that had no answer. Its detail
// (%1: that count; %2: the addresses not yet looked up) says what Retry and Cancel do.
inline constexpr char DnsServerSilent[] = "The DNS server does not answer.";
inline constexpr char DnsServerSilentDetail[] =
    "%1 lookups in a row got no answer. Retry goes on with the %2 addresses left; "
    "Cancel ends the run and keeps the names found so far.";
inline constexpr char ResolveAllTitle[] = "Resolve all host address";
inline constexpr char PingSocketsNotResponding[] =
    "Windows Sockets for 32 bit Windows environments is not successfully responding.";
inline constexpr char NoIcmpHandle[] = "Unable to Open an Icmp File Handle";
inline constexpr char TraceSocketsInitFailed[] = "Unable to initialize the Windows Sockets";
// %1: the program named in config.ini.
inline constexpr char PortListNotStarted[] = "The port-list program %1 could not be started.";
// The detail of the load failure when the background picture is unreadable; %1: its path.
inline constexpr char PictureUnreadable[] = "The picture file %1 cannot be read.";
// The button that loads a set of logs without its file that failed.
inline constexpr char LoadOtherLogs[] = "Load the Other Logs";
// The detail when the open log was cut short by another process; %1: its path.
inline constexpr char LogShrank[] =
    "The log file %1 became shorter while it was open; its rows were removed. Refresh to load it again.";
// The trace route's own title for its message boxes.
inline constexpr char TraceTitle[] = "Trace Route";
} // namespace Msg

// Message-box styles: an OK button alone, a stop icon, an exclamation icon; the Retry and
// Cancel buttons instead of OK add to an icon (StyleExclamation | StyleRetryCancel).
enum MessageStyle : int { StylePlain = 0, StyleRetryCancel = 5, StyleStop = 16, StyleExclamation = 48 };
inline constexpr int MessageButtonsMask = 0x0F;

// One modal message. `detail` is an optional informative text shown below the
// fixed text (for example where a log failed to load).
struct Message {
    QString text;
    QString title;
    int style = StylePlain;
    QString detail;
    // A second button beside OK, and what its click does (run before
    // ShowMessage returns); none when empty. In a Retry and Cancel box, `chosen`
    // is what Retry does; closing the box otherwise is Cancel.
    QString choice = {};
    std::function<void()> chosen = {};
};

// Every message box of the program goes through ShowMessage, which hands it to
// the installed handler. The viewer installs one that shows a modal box; tests
// install a recorder so that nothing ever blocks. Without a handler the message
// goes to standard error.
using MessageHandler = std::function<void(const Message &)>;
void ShowMessage(const Message &message);
void ShowMessage(const QString &text, const QString &title, int style, const QString &detail = {});
// Installs a handler and returns the one it replaces.
MessageHandler SetMessageHandler(MessageHandler handler);
