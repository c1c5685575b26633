#!/usr/bin/python3
"""Writes the captured Ethernet frames the Ethernet signal tests decode, one "name hex" line
each. Headers come from scapy, so the frames do not share our idea of where a field lies; the
PDU bodies scapy has no layer for are packed here from their layout: an IPDU is a big-endian
32-bit identifier, a 32-bit data length and the data; an SPDU a 32-bit message identifier, a
32-bit data length, 8 further header bytes and the data.

Every payload byte has its own value, so a signal read from the wrong place shows."""

import struct
import sys

from scapy.all import ICMP, IP, TCP, UDP, Dot1Q, Ether, IPv6, Raw
from scapy.contrib.automotive.someip import SOMEIP

SRC_MAC, DST_MAC = "02:00:00:00:00:01", "02:00:00:00:00:02"
SRC_IP, DST_IP = "192.168.0.1", "192.168.0.2"
PORT = 30490


def eth(*tags):
    frame = Ether(src=SRC_MAC, dst=DST_MAC)
    for tag in tags:
        frame = frame / Dot1Q(vlan=tag)
    return frame


def udp(payload, *tags, sport=PORT, dport=PORT):
    return eth(*tags) / IP(src=SRC_IP, dst=DST_IP) / UDP(sport=sport, dport=dport) / Raw(payload)


def ipdu(pdu_id, data, length=None):
    return struct.pack(">II", pdu_id, len(data) if length is None else length) + data


def spdu(message_id, data):
    return struct.pack(">II", message_id, len(data)) + bytes(range(0xF0, 0xF8)) + data


def someip(service, method, data):
    # scapy leaves the length field to us: the 8 header bytes after it plus the payload. It
    # splits the 16-bit method field into the event flag and 15 bits.
    if method & 0x8000:
        header = SOMEIP(srv_id=service, sub_id=1, event_id=method & 0x7FFF, len=8 + len(data))
    else:
        header = SOMEIP(srv_id=service, sub_id=0, method_id=method, len=8 + len(data))
    return bytes(header / Raw(data))


def counting(first, n):
    return bytes((first + i) & 0xFF for i in range(n))


FRAMES = {
    # Transport payload 0x10 0x11 ... directly after the UDP header.
    "udp": udp(counting(0x10, 12)),
    "udp_vlan5": udp(counting(0x10, 12), 5),
    "udp_to_port_80": udp(counting(0x10, 12), dport=80),
    # Two destination ports whose frames, alike in everything else, share one 32-bit header hash.
    "udp_to_port_23070": udp(counting(0x10, 12), dport=23070),
    "udp_to_port_53048": udp(counting(0x10, 12), dport=53048),
    "tcp_with_options": eth() / IP(src=SRC_IP, dst=DST_IP)
    / TCP(sport=PORT, dport=PORT, options=[("NOP", None), ("NOP", None), ("MSS", 1460)])
    / Raw(counting(0x10, 12)),
    # Headers that claim more than the frame holds: an IPv4 header of 15 words, a TCP header
    # of 15 words.
    "ip_header_past_the_end": eth() / IP(src=SRC_IP, dst=DST_IP, ihl=15) / UDP(sport=PORT, dport=PORT)
    / Raw(counting(0x10, 12)),
    "tcp_header_past_the_end": eth() / IP(src=SRC_IP, dst=DST_IP) / TCP(sport=PORT, dport=PORT, dataofs=15)
    / Raw(counting(0x10, 12)),
    "two_vlan_tags": udp(counting(0x10, 12), 5, 6),
    "ipv6": eth() / IPv6() / UDP(sport=PORT, dport=PORT) / Raw(counting(0x10, 12)),
    "icmp": eth() / IP(src=SRC_IP, dst=DST_IP) / ICMP() / Raw(counting(0x10, 12)),
    # PDU 1 with 4 data bytes, then PDU 2 with 2 data bytes that end with the frame.
    "ipdu": udp(ipdu(1, counting(0x20, 4)) + ipdu(2, counting(0x30, 2))),
    # A zero length ends the walk before PDU 2.
    "ipdu_zero_length": udp(ipdu(1, b"") + ipdu(2, counting(0x30, 2))),
    # PDU 2 claims more data than the frame holds.
    "ipdu_past_the_end": udp(ipdu(1, counting(0x20, 4)) + ipdu(2, counting(0x30, 2), length=3)),
    # The largest length: a position sum done in 32 bits would wrap back into the frame.
    "ipdu_huge_length": udp(ipdu(1, counting(0x20, 4), length=0xFFFFFFF8) + ipdu(2, counting(0x30, 2))),
    "spdu": udp(spdu(7, counting(0x40, 3)) + spdu(9, counting(0x50, 4))),
    # Two SOME/IP messages; the second 16 + 4 bytes after the first.
    "someip": udp(someip(0x1234, 0x8001, counting(0x60, 4)) + someip(0x1234, 0x0002, counting(0x70, 6))),
    "someip_single": udp(someip(0x1234, 0x8001, counting(0x60, 4))),
    # The second message's header is cut after 10 of its 16 bytes.
    "someip_cut_header": udp(someip(0x1234, 0x8001, counting(0x60, 4)) + someip(0x1234, 0x0002, b"")[:10]),
    # A length field below the 8 header bytes it must count.
    "someip_short_length": udp(someip(0x1234, 0x8001, counting(0x60, 4))[:4] + struct.pack(">I", 3)
                               + someip(0x1234, 0x8001, counting(0x60, 4))[8:]),
}


def main():
    for name, frame in FRAMES.items():
        sys.stdout.write(f"{name} {bytes(frame).hex()}\n")


if __name__ == "__main__":
    main()
