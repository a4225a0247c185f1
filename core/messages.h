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

// Message-box styles: an OK button alone, a stop icon, an exclamation icon.
enum MessageStyle : int { StylePlain = 0, StyleStop = 16, StyleExclamation = 48 };

// One modal message. `detail` is an optional informative text shown below the
// fixed text (for example where a log failed to load).
struct Message {
    QString text;
    QString title;
    int style = StylePlain;
    QString detail;
    // A second button beside OK, and what its click does (run before
    // ShowMessage returns); none when empty.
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
