/*
 * Puts both addresses into their fields, asks the lookup service for each name and swaps a name in
 * when its answer comes. Ask() notes each outcome in its Slot; ReportFailures() then walks the
 * slots in order and stops at the first without an answer. Both rely on reporting_, which holds
 * messages back while the constructor is still asking and while a message box is open.
 */
#include "hostnamefill.h"

#include "lookupservice.h"
#include "messages.h"

#include <QLineEdit>

namespace {
void ShowText(QLineEdit *field, const QString &text)
{
    field->setText(text);
    field->setCursorPosition(0); // a long text shows its beginning
}
} // namespace

HostNameFill::HostNameFill(const Box &from, const Box &to, QObject *parent) : QObject(parent)
{
    slots_[0].field = from.field;
    slots_[0].address = from.address;
    slots_[1].field = to.field;
    slots_[1].address = to.address;
    for (Slot &slot : slots_)
        ShowText(slot.field, slot.address);
    reporting_ = true; // cached answers come at once: their messages follow both requests
    for (int index = 0; index < int(slots_.size()); ++index)
        Ask(index);
    reporting_ = false;
    ReportFailures();
}

void HostNameFill::Ask(int index)
{
    Slot &slot = slots_[size_t(index)];
    const std::optional<HostAddress> address = ParseHostAddress(slot.address);
    if (!address) {
        // Text that is no numeric address counts as answered at once. ReportFailures() is not
        // called on this path; the constructor does so after both requests.
        slot.known = true;
        slot.message = Msg::NotNumericIp;
        return;
    }
    LookupService::Instance().Lookup(*address, this, [this, index](const LookupAnswer &answer) {
        Slot &slot = slots_[size_t(index)];
        slot.known = true;
        if (answer.name) {
            if (slot.field)
                ShowText(slot.field, *answer.name);
        } else {
            slot.message = Msg::CantResolveIp;
        }
        ReportFailures();
    });
}

void HostNameFill::ReportFailures()
{
    if (reporting_)
        return; // a message box is open: the loop below goes on after it
    reporting_ = true;
    // This object may be deleted while the message is up. The pointer then turns null, and no
    // member may be touched any more, reporting_ included.
    const QPointer<HostNameFill> self(this);
    for (Slot &slot : slots_) {
        if (!slot.known)
            break; // To's message waits for From's
        if (slot.reported)
            continue;
        slot.reported = true;
        if (slot.message) {
            ShowMessage(*slot.message, AppTitle, StylePlain);
            if (!self)
                return;
        }
    }
    reporting_ = false;
}
