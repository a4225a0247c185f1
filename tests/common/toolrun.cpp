/*
 * Runs child processes for the tests and collects what they print. RunShell and ToolFolder::run
 * set up and start a QProcess; FinishProcess waits for it and turns its end into a RunResult.
 */
#include "toolrun.h"

#include <QFile>

RunResult FinishProcess(QProcess &process, int timeoutMs)
{
    RunResult result;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        // Reaps the killed process, so that the QProcess is not destroyed while its program still
        // runs.
        process.waitForFinished();
        // exitCode keeps its initial -1 here; a program that could not be started ends up in this
        // branch too.
        result.err = process.program().toLocal8Bit() + " did not finish normally: " + process.readAllStandardError();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

RunResult RunShell(const QString &dir, const QString &script, const QProcessEnvironment &variables,
                   int timeoutMs)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A name present in both environments takes its value from variables.
    environment.insert(variables);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    return FinishProcess(process, timeoutMs);
}

ToolFolder::ToolFolder(const QString &tool) : tool_(tool) {}

QString ToolFolder::writeLog(const QByteArray &bytes, const QString &name) const
{
    const QString logPath = path(name);
    QFile file(logPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(logPath));
    // The file is flushed and closed as this returns, so a tool run afterwards reads it whole.
    return logPath;
}

RunResult ToolFolder::run(const QStringList &arguments) const
{
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.start(tool_, arguments);
    return FinishProcess(process);
}
