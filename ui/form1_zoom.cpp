// The zoom view: opening it on the selected row, and what its panel asks of
// the window: another current row, the tools window, the port-list program.
#include "form1.h"

#include "accessiblenames.h"
#include "tools.h"
#include "windowplacement.h"
#include "zoompanel.h"

#include <QScreen>

void Form1::CreateZoomPanel()
{
    zoomPanel_ = new ZoomPanel(session_->table(), Frame1);
    zoomPanel_->setSourceNamer([this](RowId id) { return session_->sourceOf(id); });
    connect(zoomPanel_, &ZoomPanel::stepRequested, this, &Form1::StepZoomTo);
    connect(zoomPanel_, &ZoomPanel::addressLookupRequested, this, &Form1::SendAddressToTools);
    connect(zoomPanel_, &ZoomPanel::portListRequested, this, &Form1::StartPortList);
}

void Form1::ShowInfos()
{
    zoomPanel_->ShowInfos(CurrentRow);
}

void Form1::ListView1_DblClick()
{
    OpenZoomView();
}

void Form1::ButZoom_Click()
{
    OpenZoomView();
}

void Form1::OpenZoomView()
{
    CurrentRow = SelectedRow();
    ShowZoomView();
    ShowInfos();
}

// The panel's stepping buttons move the current row only; the list keeps its
// selection and scroll position.
void Form1::StepZoomTo(qsizetype position)
{
    CurrentRow = session_->table().refAt(position);
    ShowInfos();
}

void Form1::SendAddressToTools(const QString &address)
{
    if (!tools_) {
        tools_ = new Tools;
        MakeAccessible(tools_);
        if (const QScreen *where = screen())
            tools_->move(PlaceBeside(frameGeometry(), tools_->size(), where->availableGeometry()));
    }
    tools_->show();
    tools_->raise();
    tools_->activateWindow();
    tools_->Init(address);
}

void Form1::StartPortList(const QString &port, const QString &protocol)
{
    if (Config.PortListEnabled)
        ::StartPortList(Config.PortListPath, port, protocol);
}
