/*
 * Opens a Tools window after emptying the lookup cache, and deletes the window before dropping its
 * message recorder.
 */
#include "toolscontrols.h"

#include "lookupservice.h"

void ToolsWindowTest::openWindow()
{
    recorder = std::make_unique<MessageRecorder>();
    LookupService::Instance().ClearCache();
    tools = new Tools;
    tools->show();
    QVERIFY(QTest::qWaitForWindowExposed(tools));
}

void ToolsWindowTest::closeWindow()
{
    delete tools.data();
    recorder.reset();
}
