#!/usr/bin/python3
"""Independent reader of the LIN and FlexRay lines of ASCII trace files (".asc"), which
python-can's ASC reader skips. Written from the format's public layout alone:

LIN (channel "L" and its number, or "Li"):
  T Lc ID Dir DLC D0 .. Dn-1 checksum = CS  header time = .., full time = .. ... CSM = MODEL
  T Lc ID CSErr Dir DLC D0 .. Dn-1 checksum = CS  ...                 (a wrong checksum)
  T Lc RcvError: DESCRIPTION ...                                       (a receive error)
  T Lc ID TransmErr ...                                                (a header without response)
  T Lc WakeupFrame ...
FlexRay frames:
  T Fr RMSG Cluster Client Channel ChannelMask SlotID CycleNo Dir AppParameter FrameFlags
            FrameState HeaderBitMask HeaderCRC Name PayloadLength BufferLength D0 .. Dn-1
            FrameCRC SpyFlag FrameLengthNS [...]
  (numbers from SlotID on in hexadecimal; FrameState 0 for a sound frame, its HeaderBitMask the
  CRC errors: 0x100 header CRC, 0x200 frame CRC)
FlexRay symbols and status events: T Fr SE ...

Prints one line per LIN or FlexRay event, fields separated by blanks (IDs, data and CRCs in
upper-case hexadecimal, data "-" for none):
  lin frame T CH ID DLC DATA CS MODEL
  lin csum T CH ID DLC DATA CS
  lin rcverr T CH
  lin txerr T CH ID
  lin wakeup T CH
  flexray frame T CH MASK SLOT CYCLE FLAGS STATE BITMASK HCRC DATA
  flexray event T CH
Lines of other buses are not printed. A LIN or FlexRay line that does not follow the layout
prints "error TEXT" and exits with status 1.

Usage: ascbusread.py FILE
"""

import re
import sys

TIME = r"(\d+\.\d+)"
LIN_CHANNEL = r"(L(?:i|\d+))"
HEX = r"([0-9A-Fa-f]+)"
LIN_FRAME = re.compile(TIME + r" +" + LIN_CHANNEL + r" +" + HEX + r" +(CSErr +)?(Rx|Tx) +([0-9A-Fa-f])((?: [0-9A-Fa-f]{2})*) +"
                       r"checksum = ([0-9A-Fa-f]{2})\b(.*)$")
LIN_OTHER = re.compile(TIME + r" +" + LIN_CHANNEL + r" +(RcvError:|WakeupFrame|" + HEX + r" +TransmErr)")
FLEXRAY = re.compile(TIME + r" +Fr +(RMSG|SE|PDU|EXCEPTION|STATUS)\b(.*)$")


class Damaged(Exception):
    pass


def lin_channel(text):
    return "0" if text == "Li" else text[1:]


def flexray_frame(time, fields):
    # Cluster, client, channel, mask, then from the slot on in hexadecimal.
    if len(fields) < 16:
        raise Damaged("FlexRay frame of %d fields" % len(fields))
    channel, mask = fields[2], fields[3]
    slot, cycle, direction = fields[4], fields[5], fields[6]
    flags, state, bitmask, header_crc = fields[8], fields[9], fields[10], fields[11]
    count = int(fields[14], 16)
    data = fields[15:15 + count]
    if direction not in ("Rx", "Tx") or len(data) != count or len(fields) < 15 + count + 3:
        raise Damaged("FlexRay frame whose fields do not follow the layout")
    for value in (slot, cycle, flags, state, bitmask, header_crc) + tuple(data):
        int(value, 16)
    return "flexray frame %s %s %s %X %X %X %X %X %X %s" % (
        time, channel, mask, int(slot, 16), int(cycle, 16), int(flags, 16), int(state, 16), int(bitmask, 16),
        int(header_crc, 16), "".join("%02X" % int(b, 16) for b in data) or "-")


def read(lines, out):
    for number, line in enumerate(lines, 1):
        text = line.rstrip("\r\n")
        stripped = text.strip()
        fields = stripped.split()
        if len(fields) < 2:
            continue
        if fields[1] == "Fr":
            match = FLEXRAY.match(stripped)
            if not match:
                raise Damaged("line %d: FlexRay line out of layout: %r" % (number, text[:100]))
            rest = match.group(3).split()
            if match.group(2) == "RMSG":
                try:
                    out.append(flexray_frame(match.group(1), rest))
                except (Damaged, ValueError) as error:
                    raise Damaged("line %d: %s: %r" % (number, error, text[:100]))
            else:
                out.append("flexray event %s %s" % (match.group(1), rest[2] if len(rest) > 2 else "-"))
            continue
        if not re.match(r"L(?:i|\d+)$", fields[1]):
            continue
        match = LIN_FRAME.match(stripped)
        if match:
            time, channel, identifier, error, _, dlc, data, checksum, tail = match.groups()
            data = data.split()
            if int(dlc, 16) != len(data):
                raise Damaged("line %d: LIN DLC %s with %d data bytes" % (number, dlc, len(data)))
            data_text = "".join(b.upper() for b in data) or "-"
            if error:
                out.append("lin csum %s %s %X %d %s %s" % (time, lin_channel(channel), int(identifier, 16), len(data),
                                                          data_text, checksum.upper()))
            else:
                model = re.search(r"CSM = (\w+)", tail)
                out.append("lin frame %s %s %X %d %s %s %s" % (time, lin_channel(channel), int(identifier, 16), len(data),
                                                              data_text, checksum.upper(), model.group(1) if model else "-"))
            continue
        match = LIN_OTHER.match(stripped)
        if not match:
            raise Damaged("line %d: LIN line out of layout: %r" % (number, text[:100]))
        time, channel, kind = match.group(1), lin_channel(match.group(2)), match.group(3)
        if kind == "RcvError:":
            out.append("lin rcverr %s %s" % (time, channel))
        elif kind == "WakeupFrame":
            out.append("lin wakeup %s %s" % (time, channel))
        else:
            out.append("lin txerr %s %s %X" % (time, channel, int(match.group(4), 16)))


def main(path):
    out = []
    try:
        with open(path, encoding="latin-1") as f:
            read(f, out)
    except (Damaged, OSError) as error:
        print("\n".join(out))
        print("error %s" % error)
        return 1
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
