#pragma once

#include "resultsbox.h"
#include "tools.h"

#include <QPushButton>
#include <QTest>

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
