/*
 * Sends one echo request and lays its outcome out in a fixed byte record, then turns that record
 * into report text. SendPing parses the address, opens a handle of the same family and passes both
 * to SendEchoToRecord, which fills the record through the setters; PingReport reads it back
 * through the getters, next to a status given separately. The numeric fields go through the two
 * little-endian helpers, so their layout is the same on every host.
 */
#include "ping.h"

#include "dns.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <netinet/in.h>

namespace {

// The head of the record that an echo fills before its returned data.
constexpr int RecordHeadSize = 28;
// Room the echo call wants beyond the head and the request's data.
constexpr int ReplyOverhead = 8;

// Works on a host of either byte order and at unaligned offsets. The caller keeps offset plus the
// size of T within the record.
template <typename T>
T ReadLittleEndian(const std::array<unsigned char, EchoReplyRecord::Size> &bytes, int offset)
{
    return qFromLittleEndian<T>(bytes.data() + offset);
}

template <typename T>
void WriteLittleEndian(std::array<unsigned char, EchoReplyRecord::Size> &bytes, int offset, T value)
{
    qToLittleEndian<T>(value, bytes.data() + offset);
}

} // namespace

uint32_t EchoReplyRecord::Address() const
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + AddressOffset, sizeof value);
    return value;
}

int32_t EchoReplyRecord::AddressNumber() const { return ReadLittleEndian<int32_t>(bytes, AddressOffset); }
int32_t EchoReplyRecord::Status() const { return ReadLittleEndian<int32_t>(bytes, StatusOffset); }
int32_t EchoReplyRecord::RoundTripTime() const { return ReadLittleEndian<int32_t>(bytes, RoundTripTimeOffset); }
int16_t EchoReplyRecord::DataSize() const { return ReadLittleEndian<int16_t>(bytes, DataSizeOffset); }
int32_t EchoReplyRecord::DataPointer() const { return ReadLittleEndian<int32_t>(bytes, DataPointerOffset); }

QString EchoReplyRecord::DataText() const
{
    const auto *begin = reinterpret_cast<const char *>(bytes.data() + DataTextOffset);
    const auto *end = std::find(begin, begin + DataTextLength, '\0');
    return QString::fromLocal8Bit(begin, end - begin);
}

void EchoReplyRecord::SetAddress(uint32_t networkOrder)
{
    std::memcpy(bytes.data() + AddressOffset, &networkOrder, sizeof networkOrder);
}

void EchoReplyRecord::SetStatus(int32_t status) { WriteLittleEndian(bytes, StatusOffset, status); }
void EchoReplyRecord::SetRoundTripTime(int32_t ms) { WriteLittleEndian(bytes, RoundTripTimeOffset, ms); }
void EchoReplyRecord::SetDataSize(int16_t size) { WriteLittleEndian(bytes, DataSizeOffset, size); }
void EchoReplyRecord::SetDataPointer(int32_t pointer) { WriteLittleEndian(bytes, DataPointerOffset, pointer); }

void EchoReplyRecord::SetDataText(QByteArrayView data)
{
    const auto length = std::min<qsizetype>(data.size(), DataTextLength);
    if (length > 0) // an empty view may have no data pointer at all
        std::memcpy(bytes.data() + DataTextOffset, data.data(), size_t(length));
}

int SendEchoToRecord(IcmpHandle &handle, const HostAddress &destination, QByteArrayView payload,
                     const EchoOptions *options, EchoReplyRecord &record, int replySize,
                     std::chrono::milliseconds timeout, const WaitCallback &whileWaiting)
{
    // Checked before anything is sent. The 9 bytes of "Echo this" need 28 + 9 + 8 = 45; with the
    // 537 that SendPing offers, payloads up to 501 bytes pass, though the record keeps at most 250
    // bytes of what comes back.
    if (replySize < RecordHeadSize + payload.size() + ReplyOverhead) {
        record.SetStatus(IpStatus::BufTooSmall);
        return 0;
    }
    const EchoOutcome outcome = handle.SendEcho(destination, payload, options ? options->ttl : 0, timeout, whileWaiting);
    record.SetStatus(outcome.status);
    // Without an answer only the status has changed: address, time and data keep what the record
    // held before, so clear a record before using it again.
    if (!outcome.answered)
        return 0;
    record.SetAddress(outcome.address);
    record.SetRoundTripTime(outcome.roundTripMs);
    // Capped to fit 16 signed bits: 40000 bytes are noted as 32767 instead of wrapping to a
    // negative size. This counts what came back, not what the text field holds: 300 bytes give 300
    // here but only 250 of text.
    record.SetDataSize(int16_t(std::min<qsizetype>(outcome.data.size(), INT16_MAX)));
    record.SetDataText(outcome.data);
    // The data pointer is where the returned data lies, cut to 32 bits as the field holds.
    const auto where = reinterpret_cast<uintptr_t>(record.Bytes().data() + EchoReplyRecord::DataTextOffset);
    // A set top bit in the lower half of the address makes this number negative. It belongs to
    // this record object: a copy still carries the place of the original.
    record.SetDataPointer(int32_t(uint32_t(where)));
    return 1;
}

std::optional<int32_t> SendPing(const QString &address, const QString &payload, EchoReplyRecord &record)
{
    const std::optional<HostAddress> destination = ParseHostAddress(address);
    if (!destination)
        return BadAddressStatus;
    std::optional<IcmpHandle> handle = IcmpHandle::Open(destination->family);
    if (!handle)
        return std::nullopt;
    // No options: the system's default time-to-live. The reply may use one byte less than the record.
    SendEchoToRecord(*handle, *destination, payload.toLocal8Bit(), nullptr, record, EchoReplyRecord::Size - 1,
                     PingTimeout);
    // SendEchoToRecord sets the status on each of its paths, so its return value is not needed
    // here.
    return record.Status();
}

QString StatusText(int32_t status)
{
    const char *name;
    switch (status) {
    case -1: name = "inet_addr: bad IP format"; break;
    case 0: name = "ip success"; break;
    case 500: name = "ping timeout"; break;
    case 11001: name = "ip buf too_small"; break;
    case 11002: name = "ip dest net unreachable"; break;
    case 11003: name = "ip dest host unreachable"; break;
    case 11004: name = "ip dest prot unreachable"; break;
    case 11005: name = "ip dest port unreachable"; break;
    case 11006: name = "ip no resources"; break;
    case 11007: name = "ip bad option"; break;
    case 11008: name = "ip hw_error"; break;
    case 11009: name = "ip packet too_big"; break;
    case 11010: name = "ip req timed out"; break;
    case 11011: name = "ip bad req"; break;
    case 11012: name = "ip bad route"; break;
    case 11013: name = "ip ttl expired transit"; break;
    case 11014: name = "ip ttl expired reassem"; break;
    case 11015: name = "ip param_problem"; break;
    case 11016: name = "ip source quench"; break;
    case 11017: name = "ip option too_big"; break;
    case 11018: name = "ip bad destination"; break;
    case 11019: name = "ip addr deleted"; break;
    case 11020: name = "ip spec mtu change"; break;
    case 11021: name = "ip mtu_change"; break;
    case 11022: name = "ip unload"; break;
    case 11023: name = "ip addr added"; break;
    case 11050: name = "ip general failure"; break;
    case 11255: name = "ip pending"; break;
    // An unlisted code still shows its number: 42 gives "42   [ unknown  msg returned ]".
    default: name = "unknown  msg returned"; break;
    }
    return QString::number(status) + QStringLiteral("   [ ") + QLatin1String(name) + QStringLiteral(" ]");
}

// The status is a parameter of its own because SendPing can return -1 and leave the record
// untouched; the other lines then show whatever the record holds.
QString PingReport(const QString &target, int32_t status, const EchoReplyRecord &record, bool ipv6)
{
    const QString lineBreak = QStringLiteral("\r\n");
    QString report = lineBreak + lineBreak + QStringLiteral("Ping sent to : ") + target + lineBreak;
    report += lineBreak + QStringLiteral("Status : ") + StatusText(status);
    report += lineBreak + QStringLiteral("Address (dec) : ") +
              (ipv6 ? QStringLiteral("n/a") : QString::number(record.AddressNumber()));
    report += lineBreak + QStringLiteral("Round Trip Time : ") + QString::number(record.RoundTripTime()) +
              QStringLiteral(" ms");
    report += lineBreak + QStringLiteral("Data Packet Size : ") + QString::number(record.DataSize()) +
              QStringLiteral(" bytes");
    // Returned data that begins with a zero byte drops this line too, as DataText would be empty.
    if (record.Bytes()[EchoReplyRecord::DataTextOffset] != 0)
        report += lineBreak + QStringLiteral("Data Return : ") + record.DataText();
    report += lineBreak + QStringLiteral("Data Pointer : ") + QString::number(record.DataPointer()) + lineBreak;
    return report;
}
