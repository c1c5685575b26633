"""Times python-can's BLF writer, the one users would pick instead of ours, on the frames of the
BLF writer benchmark: FRAMES holds records of <d I B B B 64s> (time in seconds since 1970,
identifier, flags 1 extended 2 FD 4 bit-rate switch 8 transmitted, channel counted from 0,
data length, data). The frames are written PASSES times into OUT, the times moving on by the
frames' span each pass, at python-can's default compression (zlib's level 6, containers of
128 KiB). The messages of a pass are made before its timing starts; the writer's stop (its last
container and header) is timed. Prints "python-can FRAMES SECONDS"."""
import struct
import sys
import time

import can


def main():
    frames_path, out_path, passes = sys.argv[1], sys.argv[2], int(sys.argv[3])
    record = struct.Struct("<dIBBB64s")
    with open(frames_path, "rb") as f:
        raw = f.read()
    frames = [record.unpack_from(raw, at) for at in range(0, len(raw) - record.size + 1, record.size)]
    span = frames[-1][0] - frames[0][0] + 0.001
    writer = can.BLFWriter(out_path)
    seconds = 0.0
    count = 0
    for p in range(passes):
        messages = [
            can.Message(timestamp=t + p * span, arbitration_id=ident, is_extended_id=bool(flags & 1),
                        is_fd=bool(flags & 2), bitrate_switch=bool(flags & 4), is_rx=not flags & 8,
                        channel=channel, dlc=length, data=data[:length])
            for (t, ident, flags, channel, length, data) in frames
        ]
        start = time.perf_counter()
        for m in messages:
            writer.on_message_received(m)
        seconds += time.perf_counter() - start
        count += len(messages)
    start = time.perf_counter()
    writer.stop()
    seconds += time.perf_counter() - start
    print("python-can", count, seconds)


if __name__ == "__main__":
    main()
