#pragma once

#include <QGroupBox>
#include <QSize>

class QListWidget;

// The help view ("Frame3"): the help text in a list that grows with the window.
class HelpView : public QGroupBox {
    Q_OBJECT

public:
    explicit HelpView(QWidget *parent);

    // The help text, afresh.
    void FillHelpList();
    // The designed place, grown by the extra room of the window (pixels).
    void Place(QSize room);

private:
    QListWidget *HelpList = nullptr;
};
