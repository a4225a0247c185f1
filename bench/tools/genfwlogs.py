#!/usr/bin/env python3
"""Generate synthetic Linux netfilter kernel logs and Windows Firewall logs.

netfilter: the kernel's LOG lines as ufw, nftables and firewalld write them into
kern.log or the journal, with classic syslog, RFC 3339 and short-iso times,
IPv4 and IPv6, TCP, UDP, ICMP and ICMPv6 (with the packets that ICMP errors
quote), and other kernel and daemon messages in between.
wfw: a pfirewall.log with its headers, ALLOW and DROP entries, and now and
then an INFO-EVENTS-LOST entry; --fields-change writes a second "#Fields:"
header with other columns half way.

Addresses are documentation addresses only (192.0.2.0/24, 198.51.100.0/24,
203.0.113.0/24, 2001:db8::/32), plus multicast and link-local ones.
Output is deterministic for a given --seed and options. --stats prints the
counts fwlogtool stats must give instead of the log. Python 3 standard
library only.
"""
import argparse
import random
import sys

MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")
HOSTS_V4 = ["192.0.2.%d" % i for i in range(1, 40)]
REMOTE_V4 = ["198.51.100.%d" % i for i in range(1, 255)] + ["203.0.113.%d" % i for i in range(1, 255)]
HOSTS_V6 = ["2001:0db8:0000:0000:0000:0000:0000:%04x" % i for i in range(1, 30)]
REMOTE_V6 = ["2001:0db8:%04x:0000:0000:0000:0000:%04x" % (n, i) for n in (1, 2, 0xbad) for i in range(1, 60)]
SERVICES = [22, 23, 25, 53, 80, 123, 137, 443, 445, 1900, 3389, 5353, 5900, 8080]
# (prefix, weight); the deny words decide Type before the permit words.
UFW_PREFIXES = [("[UFW BLOCK]", 60), ("[UFW ALLOW]", 20), ("[UFW AUDIT]", 6), ("[UFW LIMIT BLOCK]", 4)]
NFT_PREFIXES = [("nft drop in:", 40), ("nft accept in:", 15), ("nft forward reject:", 6), ("nft log ssh:", 4),
                ("nft accept out:", 10), ("FINAL_REJECT:", 4), ("filter_IN_public_REJECT:", 3)]
OTHER_KERNEL = [
    "e1000e 0000:00:1f.6 eth0: NIC Link is Up 1000 Mbps Full Duplex, Flow Control: Rx/Tx",
    "audit: type=1400 audit(1797235301.123:415): apparmor=\"DENIED\" operation=\"open\" profile=\"snap.x\" pid=3312",
    "usb 1-2: new high-speed USB device number 7 using xhci_hcd",
    "EXT4-fs (sda1): re-mounted. Opts: errors=remount-ro. Quota mode: none.",
    "IPv6: ADDRCONF(NETDEV_CHANGE): eth0: link becomes ready",
]
OTHER_DAEMON = [
    "CRON[20114]: (root) CMD (command -v debian-sa1 > /dev/null && debian-sa1 1 1)",
    "systemd[1]: Starting apt-daily.service - Daily apt download activities...",
    "sshd[4411]: Connection closed by 198.51.100.7 port 51022 [preauth]",
]
DENY_WORDS = ("BLOCK", "DROP", "REJECT", "DENY")
PERMIT_WORDS = ("ALLOW", "ACCEPT")


def weighted(rng, items):
    return rng.choices([i for i, _ in items], [w for _, w in items])[0]


def type_of(prefix):
    upper = prefix.upper()
    if any(w in upper for w in DENY_WORDS):
        return "Deny"
    if any(w in upper for w in PERMIT_WORDS):
        return "Permit"
    return "Log"


class Counts:
    def __init__(self):
        self.values = dict.fromkeys(("Permit", "Deny", "TCP", "UDP", "ICMP", "Skipped"), 0)

    def entry(self, kind, protocol_cell):
        if kind in ("Permit", "Deny"):
            self.values[kind] += 1
        for name in ("TCP", "UDP", "ICMP"):
            if protocol_cell.startswith(name):
                self.values[name] += 1

    def write(self, out):
        v = self.values
        for name in ("Permit", "Deny", "TCP", "UDP", "ICMP"):
            out.write("%s %d\n" % (name, v[name]))
        out.write("Total %d\n" % (v["Permit"] + v["Deny"]))
        if v["Skipped"]:
            out.write("Skipped %d\n" % v["Skipped"])


class Clock:
    """Seconds of a day running forward from 2026-12-14 00:00:00 (never past the month's end)."""

    def __init__(self, rng, lines):
        self.rng = rng
        self.t = 0
        self.step = max(1, int(86400 * 14 / max(lines, 1)))

    def tick(self):
        self.t += self.rng.randint(0, self.step)
        day, rest = divmod(self.t, 86400)
        return 14 + min(day, 17), rest // 3600, rest // 60 % 60, rest % 60


def packet(rng, v6, proto):
    if v6:
        src, dst = rng.choice(REMOTE_V6), rng.choice(HOSTS_V6)
        ip = "SRC=%s DST=%s LEN=%d TC=0 HOPLIMIT=%d FLOWLBL=%d" % (src, dst, rng.randint(60, 1500),
                                                                     rng.choice((55, 64, 255)), rng.randint(0, 99999))
    else:
        src, dst = rng.choice(REMOTE_V4), rng.choice(HOSTS_V4)
        ip = "SRC=%s DST=%s LEN=%d TOS=0x00 PREC=0x00 TTL=%d ID=%d%s" % (
            src, dst, rng.randint(40, 1500), rng.randint(30, 255), rng.randint(0, 65535), rng.choice(("", " DF")))
    if proto == "TCP":
        return ip + " PROTO=TCP SPT=%d DPT=%d WINDOW=%d RES=0x00 SYN URGP=0" % (
            rng.randint(1024, 65535), rng.choice(SERVICES), rng.choice((1024, 29200, 64240))), "TCP"
    if proto == "UDP":
        return ip + " PROTO=UDP SPT=%d DPT=%d LEN=%d" % (rng.randint(1024, 65535), rng.choice(SERVICES),
                                                         rng.randint(8, 512)), "UDP"
    icmp = "ICMPv6" if v6 else "ICMP"
    types = {"ICMP": [("8", "ICMP Echo"), ("0", "ICMP Echo Reply"), ("3", "ICMP Unreachable"),
                      ("11", "ICMP Time Exceeded"), ("13", "ICMP type 13")],
             "ICMPv6": [("128", "ICMP Echo"), ("129", "ICMP Echo Reply"), ("1", "ICMP Unreachable"),
                        ("3", "ICMP Time Exceeded"), ("135", "ICMPv6 type 135")]}[icmp]
    number, cell = rng.choice(types)
    text = ip + " PROTO=%s TYPE=%s CODE=0" % (icmp, number)
    if number in ("3", "11") and not v6:  # an error quotes the packet it is about
        text += " [SRC=%s DST=%s LEN=73 TOS=0x00 PREC=0x00 TTL=1 ID=1 PROTO=UDP SPT=33434 DPT=33435 LEN=53 ]" % (
            rng.choice(HOSTS_V4), rng.choice(REMOTE_V4))
    else:
        text += " ID=%d SEQ=%d" % (rng.randint(1, 65535), rng.randint(1, 99))
    return text, cell


def netfilter(out, rng, lines, noise, counts):
    clock = Clock(rng, lines)
    uptime = 86400.0
    for _ in range(lines):
        day, h, m, s = clock.tick()
        uptime += rng.random()
        style = rng.random()
        if style < 0.6:
            stamp = "Dec %2d %02d:%02d:%02d gateway" % (day, h, m, s)
            prefixes = UFW_PREFIXES
        elif style < 0.85:
            stamp = "2026-12-%02dT%02d:%02d:%02d.%06d+01:00 router" % (day, h, m, s, rng.randint(0, 999999))
            prefixes = NFT_PREFIXES
        else:
            stamp = "2026-12-%02dT%02d:%02d:%02d+0100 router" % (day, h, m, s)
            prefixes = NFT_PREFIXES
        kernel_stamp = "[%12.6f] " % uptime if prefixes is UFW_PREFIXES else ""
        if rng.random() < noise:
            counts.values["Skipped"] += 1
            if rng.random() < 0.6:
                out.write("%s kernel: %s%s\n" % (stamp, kernel_stamp, rng.choice(OTHER_KERNEL)))
            else:
                out.write("%s %s\n" % (stamp, rng.choice(OTHER_DAEMON)))
            continue
        prefix = weighted(rng, prefixes)
        v6 = rng.random() < 0.2
        proto = rng.choices(("TCP", "UDP", "ICMP"), (6, 3, 1))[0]
        body, protocol_cell = packet(rng, v6, proto)
        outgoing = "out" in prefix or "ALLOW" in prefix and rng.random() < 0.3
        if outgoing:
            interfaces = "IN= OUT=eth0"
            if rng.random() < 0.3:
                body += " UID=%d GID=%d" % ((1000, 1000) if rng.random() < 0.5 else (105, 110))
        elif "forward" in prefix:
            interfaces = "IN=lan0 OUT=wan0 MAC=52:54:00:dd:ee:ff:52:54:00:44:55:66:08:00"
        else:
            interfaces = "IN=eth0 OUT= MAC=52:54:00:12:34:56:52:54:00:65:43:21:%s" % ("86:dd" if v6 else "08:00")
        counts.entry(type_of(prefix), protocol_cell)
        out.write("%s kernel: %s%s %s %s \n" % (stamp, kernel_stamp, prefix, interfaces, body))


WFW_FIELDS = ("date time action protocol src-ip dst-ip src-port dst-port size tcpflags tcpsyn tcpack tcpwin "
              "icmptype icmpcode info path pid")
WFW_FIELDS_CHANGED = "action date time path protocol src-ip src-port dst-ip dst-port pid"


def wfw(out, rng, lines, counts, fields_change):
    out.write("#Version: 1.5\r\n#Software: Microsoft Windows Firewall\r\n#Time Format: Local\r\n")
    out.write("#Fields: %s\r\n\r\n" % WFW_FIELDS)
    clock = Clock(rng, lines)
    changed = False
    for n in range(lines):
        if fields_change and not changed and n >= lines // 2:
            out.write("#Fields: %s\r\n" % WFW_FIELDS_CHANGED)
            changed = True
        day, h, m, s = clock.tick()
        date, time = "2026-12-%02d" % day, "%02d:%02d:%02d" % (h, m, s)
        if rng.random() < 0.002:
            counts.values["Skipped"] += 1
            out.write("%s %s INFO-EVENTS-LOST - - - - - - - - - - - - %d - -\r\n" % (date, time, rng.randint(1, 9)))
            continue
        action = "DROP" if rng.random() < 0.65 else "ALLOW"
        send = action == "ALLOW" and rng.random() < 0.6
        v6 = rng.random() < 0.15
        local = rng.choice(["2001:db8::%x" % i for i in range(1, 30)] if v6 else HOSTS_V4)
        remote = rng.choice(["2001:db8:1::%x" % i for i in range(1, 60)] if v6 else REMOTE_V4)
        src, dst = (local, remote) if send else (remote, local)
        proto = rng.choices(("TCP", "UDP", "ICMP"), (6, 3, 1))[0]
        sport = dport = icmptype = "-"
        if proto == "ICMP":
            icmptype, cell = rng.choice((("8", "ICMP Echo"), ("0", "ICMP Echo Reply"), ("3", "ICMP Unreachable"),
                                         ("11", "ICMP Time Exceeded"), ("5", "ICMP type 5")))
        else:
            sport, dport, cell = str(rng.randint(1024, 65535)), str(rng.choice(SERVICES)), proto
        pid = str(rng.choice((4, 0, 2512, 7344, 1188)))
        path = "SEND" if send else "RECEIVE"
        counts.entry("Deny" if action == "DROP" else "Permit", cell)
        if changed:
            out.write("%s %s %s %s %s %s %s %s %s %s\r\n" % (action, date, time, path, proto, src, sport, dst,
                                                              dport, pid))
        else:
            flags = ("S", "1034522001", "0", "64240") if proto == "TCP" and not send else ("-",) * 4
            out.write("%s %s %s %s %s %s %s %s %d %s %s %s - %s %s\r\n" % (
                date, time, action, proto, src, dst, sport, dport, rng.randint(40, 1500), " ".join(flags),
                icmptype, "0" if proto == "ICMP" else "-", path, pid))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--format", choices=("netfilter", "wfw"), default="netfilter")
    parser.add_argument("--lines", type=int, default=1000, help="entries and other lines together")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--noise", type=float, default=0.1,
                        help="netfilter: share of lines that are other kernel or daemon messages")
    parser.add_argument("--fields-change", action="store_true", help="wfw: a second #Fields: header half way")
    parser.add_argument("--stats", action="store_true", help="print the expected fwlogtool stats, not the log")
    parser.add_argument("-o", "--output", help="file to write (default: standard output)")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    counts = Counts()
    sink = open(args.output, "w", newline="", buffering=1 << 20) if args.output and not args.stats else None

    class Discard:
        def write(self, _):
            pass

    out = sink or (Discard() if args.stats else sys.stdout)
    if args.format == "netfilter":
        netfilter(out, rng, args.lines, args.noise, counts)
    else:
        wfw(out, rng, args.lines, counts, args.fields_change)
    if sink:
        sink.close()
    if args.stats:
        counts.write(sys.stdout)


if __name__ == "__main__":
    main()
