#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>

class QLineEdit;

// The zoom panel's From and To boxes while "Host Name" is on: they show the stored
// addresses at once and each is replaced by its name when the background lookup answers.
// A failed lookup leaves the address and says so, From's message before To's. Deleting
// the fill (the panel moved to another row) drops the answers still to come.
class HostNameFill : public QObject {
    Q_OBJECT
public:
    struct Box {
        QLineEdit *field;
        QString address;
    };
    HostNameFill(const Box &from, const Box &to, QObject *parent);

private:
    struct Slot {
        QPointer<QLineEdit> field;
        QString address;
        std::optional<const char *> message; // the failure to report, once known
        bool known = false;
        bool reported = false;
    };

    void Ask(int index);
    // Shows the messages of the answers known so far, in the boxes' order.
    void ReportFailures();

    std::array<Slot, 2> slots_;
    bool reporting_ = false;
};
