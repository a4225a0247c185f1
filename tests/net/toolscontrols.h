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
