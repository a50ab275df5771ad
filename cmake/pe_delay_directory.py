#!/usr/bin/env python3
"""Names the table of delay-loaded DLLs in a program's PE header.

    pe_delay_directory.py NM PROGRAM.exe

GNU ld (2.40) links the entries of dlltool's delay-import libraries but
leaves the header's delay-import directory empty, so tools that list what a
program loads (and the tests' import check) would not see those DLLs. The
entries (symbols __DELAY_IMPORT_DESCRIPTOR_*) lie side by side, followed by
the empty entry nebrix_delay_import_end (src/platform/dll_search_win.cpp);
this script checks that and writes the directory (and the header's checksum
again, when the linker wrote one). Without delay-loaded DLLs it does nothing.

It also fails when a slot of a delay-loaded function is empty: the 32-bit
linker drops the loading thunk of a function that the code reaches only
through its __imp_ pointer (a dllimport declaration), and the first call
would then jump to address 0. Declare such a DLL's functions without
dllimport (see the compile definitions in CMakeLists.txt).
"""
import struct
import subprocess
import sys

ENTRY_SIZE = 32
DELAY_IMPORT_DIRECTORY = 13


def symbols(nm, program):
    listing = subprocess.run([nm, program], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3:
            found[parts[2].lstrip("_")] = int(parts[0], 16)
    return found


def pe_checksum(data, checksum_at):
    total = 0
    for i in range(0, len(data) - len(data) % 2, 2):
        if checksum_at <= i < checksum_at + 4:
            continue
        total += data[i] | data[i + 1] << 8
        total = (total & 0xFFFF) + (total >> 16)
    if len(data) % 2:
        total += data[-1]
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def file_offset(data, optional, rva):
    """The file offset of an address of the image."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    table = optional + optional_size
    for i in range(count):
        size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        if address <= rva < address + max(size, raw_size):
            return raw + rva - address
    sys.exit(f"pe_delay_directory: address {rva:#x} lies in no section")


def empty_slots(data, optional, pe32_plus, table, count):
    """The functions (by "dll!name") whose delay-load slot holds 0."""
    width = 8 if pe32_plus else 4
    empty = []
    for i in range(count):
        _, name, _, iat, names = struct.unpack_from("<IIIII", data, file_offset(data, optional, table + ENTRY_SIZE * i))
        dll = data[file_offset(data, optional, name):].split(b"\0", 1)[0].decode()
        slot, entry = file_offset(data, optional, iat), file_offset(data, optional, names)
        while int.from_bytes(data[entry:entry + width], "little"):
            if not int.from_bytes(data[slot:slot + width], "little"):
                hint_name = int.from_bytes(data[entry:entry + width], "little")
                function = data[file_offset(data, optional, hint_name + 2):].split(b"\0", 1)[0].decode()
                empty.append(f"{dll}!{function}")
            slot, entry = slot + width, entry + width
    return empty


def main(nm, program):
    found = symbols(nm, program)
    entries = sorted(address for name, address in found.items() if name.startswith("DELAY_IMPORT_DESCRIPTOR_"))
    if not entries:
        return
    end = found.get("nebrix_delay_import_end")
    if end is None:
        sys.exit(f"pe_delay_directory: {program} has delay-loaded DLLs but no nebrix_delay_import_end")
    expected = [entries[0] + ENTRY_SIZE * i for i in range(len(entries) + 1)]
    if entries + [end] != expected:
        sys.exit(f"pe_delay_directory: the delay-import entries of {program} are not side by side, "
                 f"ended by nebrix_delay_import_end: {[hex(a) for a in entries + [end]]}")
    with open(program, "rb") as f:
        data = bytearray(f.read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    pe32_plus = struct.unpack_from("<H", data, optional)[0] == 0x20B
    image_base = struct.unpack_from("<Q", data, optional + 24)[0] if pe32_plus else \
        struct.unpack_from("<I", data, optional + 28)[0]
    directories = optional + (112 if pe32_plus else 96)
    struct.pack_into("<II", data, directories + 8 * DELAY_IMPORT_DIRECTORY,
                     entries[0] - image_base, ENTRY_SIZE * (len(entries) + 1))
    empty = empty_slots(data, optional, pe32_plus, entries[0] - image_base, len(entries))
    if empty:
        sys.exit(f"pe_delay_directory: {program}: the delay-load slots of {', '.join(empty)} are empty "
                 "(a dllimport declaration; see CMakeLists.txt)")
    checksum_at = optional + 64
    if struct.unpack_from("<I", data, checksum_at)[0]:
        struct.pack_into("<I", data, checksum_at, pe_checksum(data, checksum_at))
    with open(program, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
