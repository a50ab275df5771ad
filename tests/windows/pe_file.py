"""What a Windows program's file says about itself, read from its PE headers:
the DLLs it imports at load time and those it delay-loads, its machine and
the system version its header asks for.

    python3 pe_file.py PROGRAM.exe...      prints each program's imports
"""

import struct
import sys

MACHINES = {0x14C: "x86", 0x8664: "x64"}
IMPORT_DIRECTORY, SECURITY_DIRECTORY, DELAY_IMPORT_DIRECTORY = 1, 4, 13


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if self.data[:2] != b"MZ":
            raise ValueError(f"{path}: not an MZ file")
        self.pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[self.pe:self.pe + 4] != b"PE\0\0":
            raise ValueError(f"{path}: no PE header")
        coff = self.pe + 4
        machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", self.data, coff)
        self.machine = MACHINES.get(machine, hex(machine))
        self.optional = coff + 20
        magic = struct.unpack_from("<H", self.data, self.optional)[0]
        self.pe32_plus = magic == 0x20B
        # Subsystem version, then the data directories.
        self.subsystem_version = struct.unpack_from("<HH", self.data, self.optional + 48)
        self.timestamp = struct.unpack_from("<I", self.data, coff + 4)[0]
        directories = self.optional + (112 if self.pe32_plus else 96)
        count = struct.unpack_from("<I", self.data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", self.data, directories + 8 * i) for i in range(count)]
        table = self.optional + optional_size
        self.sections = []
        for i in range(sections):
            at = table + 40 * i
            name = self.data[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
            virtual_size, address, raw_size, raw_offset = struct.unpack_from("<IIII", self.data, at + 8)
            self.sections.append((name, address, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for _, address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"address {rva:#x} lies in no section")

    def text(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def thunk_names(self, rva):
        """The names (or "#ordinal") of an import name table."""
        width, flag = (8, 1 << 63) if self.pe32_plus else (4, 1 << 31)
        names, at = [], self.offset(rva)
        while True:
            value = int.from_bytes(self.data[at:at + width], "little")
            if value == 0:
                return names
            names.append(f"#{value & 0xFFFF}" if value & flag else self.text(value + 2))
            at += width

    def imports(self):
        """{dll: [function...]} of the import table (loaded with the program)."""
        rva, size = self.directories[IMPORT_DIRECTORY]
        found = {}
        if size == 0:
            return found
        at = self.offset(rva)
        while True:
            lookup, _, _, name, first_thunk = struct.unpack_from("<IIIII", self.data, at)
            if name == 0:
                return found
            found.setdefault(self.text(name).lower(), []).extend(self.thunk_names(lookup or first_thunk))
            at += 20

    def delay_imports(self):
        """{dll: [function...]} of the delay-import table (loaded at the first call)."""
        rva, size = self.directories[DELAY_IMPORT_DIRECTORY] if len(self.directories) > 13 else (0, 0)
        found = {}
        if size == 0:
            return found
        at = self.offset(rva)
        while True:
            attributes, name, _, _, names, _, _, _ = struct.unpack_from("<IIIIIIII", self.data, at)
            if name == 0:
                return found
            # Old-style descriptors (attribute bit 0 clear) hold addresses, not RVAs.
            base = 0 if attributes & 1 else self.image_base()
            found.setdefault(self.text(name - base).lower(), []).extend(self.thunk_names(names - base))
            at += 32

    def image_base(self):
        if self.pe32_plus:
            return struct.unpack_from("<Q", self.data, self.optional + 24)[0]
        return struct.unpack_from("<I", self.data, self.optional + 28)[0]

    def security_directory(self):
        """(file offset, size) of the certificate table; (0, 0) when unsigned."""
        return self.directories[SECURITY_DIRECTORY]


def main(paths):
    for path in paths:
        pe = PeFile(path)
        print(f"{path}: {pe.machine}, subsystem {pe.subsystem_version[0]}.{pe.subsystem_version[1]}")
        for kind, table in (("imports", pe.imports()), ("delay-loads", pe.delay_imports())):
            for dll in sorted(table):
                print(f"  {kind} {dll}: {len(table[dll])} functions")


if __name__ == "__main__":
    main(sys.argv[1:])
