#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// What a program run as a separate process wrote and how it ended. A program
// that crashed or did not end in time has exitCode -1 and says so in `err`.
struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits for a started process; kills it after `timeoutMs`.
RunResult FinishProcess(QProcess &process, int timeoutMs = 60000);

// Runs a script through /bin/sh in `dir`, with `variables` added to this
// program's environment; kills it after `timeoutMs`.
RunResult RunShell(const QString &dir, const QString &script, const QProcessEnvironment &variables,
                   int timeoutMs);

// AddressSanitizer's shadow memory does not fit under `ulimit -v`: memory caps
// in the scripts are left out of that build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif

// A temporary folder to run a command-line tool in, with the log it reads.
class ToolFolder {
public:
    explicit ToolFolder(const QString &tool);
    bool isValid() const { return dir_.isValid(); }
    QString path(const QString &name) const { return dir_.filePath(name); }
    // Writes fw.log (or `name`) into the folder and returns its path.
    QString writeLog(const QByteArray &bytes, const QString &name = QStringLiteral("fw.log")) const;
    // Runs the tool in the folder.
    RunResult run(const QStringList &arguments) const;

private:
    QString tool_;
    QTemporaryDir dir_;
};
