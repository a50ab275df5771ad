#!/usr/bin/env python3
"""Reads a zip archive with Python's zipfile, an implementation independent
of the one under test, and prints one line per entry:

  <name as hex> <central date> <central time> <local date> <local time> <flags> <method> <data as hex>

Names are printed as the bytes stored in the archive. Exits 1 with the
reason on standard error when the archive is not a valid zip or an entry's
CRC does not match."""
import struct
import sys
import zipfile


def raw_name(info):
    # Without the UTF-8 flag zipfile decodes names as cp437, which maps every byte.
    return info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")


def dos_fields(date_time):
    y, mo, d, h, mi, s = date_time
    return ((y - 1980) << 9) | (mo << 5) | d, (h << 11) | (mi << 5) | (s // 2)


def main(path):
    try:
        with zipfile.ZipFile(path) as archive, open(path, "rb") as raw:
            bad = archive.testzip()
            if bad is not None:
                print(f"bad CRC in {bad}", file=sys.stderr)
                return 1
            for info in archive.infolist():
                raw.seek(info.header_offset)
                header = raw.read(30)
                signature, _, _, _, local_time, local_date = struct.unpack("<IHHHHH", header[:14])
                if signature != 0x04034B50:
                    print("no local header", file=sys.stderr)
                    return 1
                date, time = dos_fields(info.date_time)
                data = archive.read(info)
                print(raw_name(info).hex(), date, time, local_date, local_time, info.flag_bits,
                      info.compress_type, data.hex())
    except (zipfile.BadZipFile, OSError) as error:
        print(f"not a valid zip: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
