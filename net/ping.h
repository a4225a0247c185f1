#pragma once

#include "icmp.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

// The reply record of one echo: 538 bytes, zero-filled before use. Numbers are stored
// with their lowest byte first; the address keeps network byte order (first octet in
// byte 0), so read as a number 127.0.0.1 is 16777343.
class EchoReplyRecord {
public:
    static constexpr int Size = 538;
    static constexpr int AddressOffset = 0;       // 4 bytes: the host that answered
    static constexpr int StatusOffset = 4;        // 4 bytes, signed
    static constexpr int RoundTripTimeOffset = 8; // 4 bytes, signed, milliseconds
    static constexpr int DataSizeOffset = 12;     // 2 bytes, signed
    static constexpr int DataPointerOffset = 16;  // 4 bytes, signed
    static constexpr int DataTextOffset = 288;    // 250 bytes of returned data, 8-bit characters
    static constexpr int DataTextLength = 250;

    void Clear() { bytes.fill(0); }

    // The address as stored, for the socket calls (network byte order).
    uint32_t Address() const;
    // The same four bytes read as a signed number, lowest byte first.
    int32_t AddressNumber() const;
    int32_t Status() const;
    int32_t RoundTripTime() const;
    int16_t DataSize() const;
    int32_t DataPointer() const;
    // The returned data's characters up to the first zero byte (all 250 without one).
    QString DataText() const;

    void SetAddress(uint32_t networkOrder);
    void SetStatus(int32_t status);
    void SetRoundTripTime(int32_t ms);
    void SetDataSize(int16_t size);
    void SetDataPointer(int32_t pointer);
    // Copies up to 250 bytes into the data text field; the rest of the field stays as it was.
    void SetDataText(QByteArrayView data);

    const std::array<unsigned char, Size> &Bytes() const { return bytes; }

private:
    std::array<unsigned char, Size> bytes{};
};

// Echo options: a time-to-live for the request, or the system's default.
struct EchoOptions {
    int ttl = 0; // 0: the system's default
};

// One echo through an open handle, answered into the record (the platform's echo call
// of the reply-buffer kind): returns 1 when an answer to this request arrived (an echo
// reply or an ICMP error about it), 0 otherwise; the status field is set either way.
// On an answer it also sets the address, the round-trip time, the data size and the
// returned data; the data pointer then holds the data field's place in memory.
// `replySize` is how much of the record the call may use: less than the record head,
// the payload and 8 bytes fails with "ip buf too_small".
// For IPv6 the record's address field stays 0: it has room for IPv4 only.
int SendEchoToRecord(IcmpHandle &handle, const HostAddress &destination, QByteArrayView payload,
                     const EchoOptions *options, EchoReplyRecord &record, int replySize,
                     std::chrono::milliseconds timeout, const WaitCallback &whileWaiting = {});
inline int SendEchoToRecord(IcmpHandle &handle, uint32_t destination, QByteArrayView payload,
                            const EchoOptions *options, EchoReplyRecord &record, int replySize,
                            std::chrono::milliseconds timeout, const WaitCallback &whileWaiting = {})
{
    return SendEchoToRecord(handle, HostAddress::FromV4(destination), payload, options, record, replySize, timeout,
                            whileWaiting);
}

// Sends one echo request carrying `payload` to the address text and waits 500 ms for
// the answer in `record`. Returns the status code: -1 for a text that is not a numeric
// address (nothing sent, record unchanged); no value when this process may not open an
// ICMP socket (nothing sent, record unchanged).
std::optional<int32_t> SendPing(const QString &address, const QString &payload, EchoReplyRecord &record);

inline constexpr int32_t BadAddressStatus = -1;
inline constexpr int32_t PingTimeoutStatus = 500;
inline constexpr std::chrono::milliseconds PingTimeout{500};
inline constexpr char PingPayload[] = "Echo this";

// The code, three spaces and its name in brackets: "0   [ ip success ]".
QString StatusText(int32_t status);

// The report that "Ping" appends to the results, with CR LF line breaks. The record's
// address field holds IPv4 only: for an IPv6 target "Address (dec)" reads "n/a".
QString PingReport(const QString &target, int32_t status, const EchoReplyRecord &record, bool ipv6 = false);
