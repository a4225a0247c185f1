#pragma once

#include "messagerecorder.h"
#include "resultsbox.h"
#include "tools.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

// Reaching the Tools window's controls by their names, as the window's tests do.
template <typename T> T *ToolsControl(Tools *tools, const char *name)
{
    T *control = tools->findChild<T *>(QLatin1String(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

inline QString ToolsResults(Tools *tools)
{
    return ToolsControl<ResultsBox>(tools, "TxtResults")->Text();
}

inline void ClickToolsButton(Tools *tools, const char *button)
{
    QTest::mouseClick(ToolsControl<QPushButton>(tools, button), Qt::LeftButton);
}

// Lets the window's events run until its lookup, ping or trace has written its report.
inline bool WaitUntilIdle(Tools *tools, int timeoutMs = 20000)
{
    return QTest::qWaitFor([tools] { return !tools->IsBusy(); }, timeoutMs);
}

// What the Tools window's test classes share: a fresh window for each test
// function (openWindow in init, closeWindow in cleanup) with every message box
// it raises recorded, and its controls by name.
class ToolsWindowTest : public QObject {
protected:
    explicit ToolsWindowTest(int runTimeoutMs = 20000) : runTimeoutMs_(runTimeoutMs) {}
    void openWindow();
    void closeWindow();

    template <typename T> T *Control(const char *name) { return ToolsControl<T>(tools, name); }
    QString Results() { return ToolsResults(tools); }
    void Click(const char *button) { ClickToolsButton(tools, button); }
    // Clicks and waits for the report.
    void Run(const char *button)
    {
        Click(button);
        QVERIFY(WaitUntilIdle(tools, runTimeoutMs_));
    }
    const QList<Message> &Messages() { return recorder->messages; }

    QPointer<Tools> tools;
    std::unique_ptr<MessageRecorder> recorder;

private:
    int runTimeoutMs_;
};
