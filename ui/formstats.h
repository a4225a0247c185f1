#pragma once

#include <QDialog>
#include <QtGlobal>
#include <array>

class FilledRect;
class QGroupBox;
class QLabel;
class QPushButton;
class UpwardText;

// The statistics dialog: the request counters of the last load as six bars
// with their numbers (permitted, denied, TCP, UDP, ICMP, and the total of
// permitted and denied). Modeless; it deletes itself when closed.
//
// Each bar, named "RectStats0" to "RectStats5", carries its place in twips
// within FrameStats as the properties "twipsTop" and "twipsHeight". The numbers
// are "labStats0" to "labStats5", the words "Picture1_0" to "Picture1_5".
class FormStats : public QDialog {
    Q_OBJECT

public:
    explicit FormStats(QWidget *parent = nullptr);

    // Fills the dialog with the counters and shows it, in front of other windows.
    void Init(qint64 NbPermit, qint64 NbDeny, qint64 NbTCP, qint64 NbUDP, qint64 NbICMP);

private:
    void CreateControls();
    void PlaceNumbers();
    void WidenBy(int extra);
    void ComOK_Click();

    QGroupBox *FrameStats = nullptr;
    std::array<FilledRect *, 6> RectStats{};
    QLabel *LabTitle = nullptr;
    QGroupBox *FrameTab = nullptr;
    std::array<QLabel *, 6> labStats{};
    std::array<UpwardText *, 6> Picture1{};
    QPushButton *ComOK = nullptr;
};
