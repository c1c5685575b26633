#!/usr/bin/env python3
"""Reads an MPEG transport stream file and prints what it holds, one fact per line.

Written from the packet layout of ISO/IEC 13818-1, independently of the writers it checks:
- the file is a sequence of 188-byte packets, each starting with the sync byte 0x47;
- byte 1: transport error (bit 7), payload unit start (bit 6), priority (bit 5), PID bits 12-8;
  byte 2: PID bits 7-0; byte 3: scrambling (bits 7-6), adaptation field control (bits 5-4:
  1 payload only, 2 adaptation field only, 3 both, 0 reserved), continuity counter (bits 3-0);
- an adaptation field starts with its length byte;
- the continuity counter of a PID goes up by one (mod 16) with every packet that has payload;
- a payload that starts a unit holds, for PID 0 and the PMT PIDs, a pointer field and a PSI
  section (table id, 12-bit section length, ..., CRC-32 over the section), and for the
  elementary PIDs a PES packet (start code 00 00 01, stream id, length, flags, header length,
  PTS in five bytes when flagged).

Output:
  packets N
  program NUMBER pmt PID           (from the PAT, in file order with the lines below)
  stream PID type TYPE             (from a PMT)
  pes PID pts PTS bytes N first B  (a PES packet that starts in this packet)
  pid PID packets N continuity_errors N   (per PID, ascending)
Exit status 1 with a line on stderr for a file that breaks the layout.
"""
import sys

PACKET = 188


class LayoutError(Exception):
    pass


def crc32_mpeg(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else (crc << 1)
            crc &= 0xFFFFFFFF
    return crc


def psi_section(payload, index, expected_table):
    pointer = payload[0]
    section = payload[1 + pointer:]
    if len(section) < 3:
        raise LayoutError(f"packet {index}: section header cut")
    if section[0] != expected_table:
        raise LayoutError(f"packet {index}: table id 0x{section[0]:02x}, expected 0x{expected_table:02x}")
    length = ((section[1] & 0x0F) << 8) | section[2]
    if 3 + length > len(section) or length < 9:
        raise LayoutError(f"packet {index}: section length {length} does not fit the packet")
    whole = section[:3 + length]
    if crc32_mpeg(whole[:-4]) != int.from_bytes(whole[-4:], "big"):
        raise LayoutError(f"packet {index}: section checksum wrong")
    return whole[8:-4]


def read_pts(b):
    return (((b[0] >> 1) & 0x07) << 30) | (b[1] << 22) | ((b[2] >> 1) << 15) | (b[3] << 7) | (b[4] >> 1)


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % PACKET:
        raise LayoutError(f"file length {len(data)} is not a multiple of {PACKET}")
    lines = [f"packets {len(data) // PACKET}"]
    counts, errors, last_counter = {}, {}, {}
    pmt_pids, streams = set(), {}
    for index in range(len(data) // PACKET):
        p = data[index * PACKET:(index + 1) * PACKET]
        if p[0] != 0x47:
            raise LayoutError(f"packet {index}: sync byte 0x{p[0]:02x}")
        if p[1] & 0x80:
            raise LayoutError(f"packet {index}: transport error flag set")
        unit_start = bool(p[1] & 0x40)
        pid = ((p[1] & 0x1F) << 8) | p[2]
        control = (p[3] >> 4) & 0x03
        counter = p[3] & 0x0F
        if control == 0:
            raise LayoutError(f"packet {index}: reserved adaptation field control")
        start = 4
        if control & 0x02:
            start += 1 + p[4]
            if start > PACKET:
                raise LayoutError(f"packet {index}: adaptation field longer than the packet")
        payload = p[start:] if control & 0x01 else b""
        counts[pid] = counts.get(pid, 0) + 1
        errors.setdefault(pid, 0)
        if control & 0x01:
            if pid in last_counter and counter != (last_counter[pid] + 1) % 16:
                errors[pid] += 1
            last_counter[pid] = counter
        if not unit_start or not payload:
            continue
        if pid == 0:
            body = psi_section(payload, index, 0x00)
            for at in range(0, len(body) - 3, 4):
                number = (body[at] << 8) | body[at + 1]
                target = ((body[at + 2] & 0x1F) << 8) | body[at + 3]
                if number != 0:
                    pmt_pids.add(target)
                    lines.append(f"program {number} pmt 0x{target:04x}")
        elif pid in pmt_pids:
            body = psi_section(payload, index, 0x02)
            info = ((body[2] & 0x0F) << 8) | body[3]
            at = 4 + info
            while at + 5 <= len(body):
                kind = body[at]
                epid = ((body[at + 1] & 0x1F) << 8) | body[at + 2]
                es_info = ((body[at + 3] & 0x0F) << 8) | body[at + 4]
                streams[epid] = kind
                lines.append(f"stream 0x{epid:04x} type 0x{kind:02x}")
                at += 5 + es_info
        elif pid in streams:
            if len(payload) < 9 or payload[:3] != b"\x00\x00\x01":
                raise LayoutError(f"packet {index}: PES start code missing")
            flags = payload[7]
            header = payload[8]
            data_start = 9 + header
            if data_start > len(payload):
                raise LayoutError(f"packet {index}: PES header longer than the packet")
            pts = read_pts(payload[9:14]) if flags & 0x80 else -1
            pes_data = payload[data_start:]
            first = f"0x{pes_data[0]:02x}" if pes_data else "-"
            lines.append(f"pes 0x{pid:04x} pts {pts} bytes {len(pes_data)} first {first}")
    for pid in sorted(counts):
        lines.append(f"pid 0x{pid:04x} packets {counts[pid]} continuity_errors {errors[pid]}")
    return lines


def main():
    if len(sys.argv) != 2:
        print("usage: tsread.py FILE", file=sys.stderr)
        return 2
    try:
        lines = read(sys.argv[1])
    except (LayoutError, OSError) as e:
        print(f"tsread: {e}", file=sys.stderr)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
