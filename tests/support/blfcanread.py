"""Dumps the CAN frames python-can's BLF reader finds in a file, one line each:
time_us channel id extended fd brs esi error remote rx dlc data_hex
Time stamps are printed in whole microseconds since 1970; the reader takes the file's start
time as local time, so it runs in UTC here."""
import os
import sys
import time

import can


def main():
    os.environ["TZ"] = "UTC"
    time.tzset()
    reader = can.BLFReader(sys.argv[1])
    print("header", reader.object_count, reader.file_size, reader.uncompressed_size,
          round(reader.start_timestamp * 1000), round(reader.stop_timestamp * 1000))
    for m in reader:
        print(
            "frame",
            round(m.timestamp * 1_000_000),
            m.channel,
            "%X" % m.arbitration_id,
            int(m.is_extended_id),
            int(m.is_fd),
            int(m.bitrate_switch),
            int(m.error_state_indicator),
            int(m.is_error_frame),
            int(m.is_remote_frame),
            int(m.is_rx),
            m.dlc,
            bytes(m.data).hex() or "-",
        )


if __name__ == "__main__":
    main()
