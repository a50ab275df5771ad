"""A reader of the parts of a Windows minidump the crash tests look at: the
exception stream, the thread list, the module list and the memory (the
memory list, or the full memory's list of 64-bit ranges), of an x86 or an
x64 process (the system-information stream says which)."""

import struct

SIGNATURE = 0x504D444D  # "MDMP"
THREAD_LIST, MODULE_LIST, MEMORY_LIST, EXCEPTION, SYSTEM_INFO, MEMORY64_LIST = 3, 4, 5, 6, 7, 9
PROCESSOR_X86, PROCESSOR_AMD64 = 0, 9
# Where each CONTEXT keeps its stack pointer, and the width of a stack word.
STACK_POINTER = {PROCESSOR_X86: (0xC4, "<I", 4), PROCESSOR_AMD64: (0x98, "<Q", 8)}


class Minidump:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        signature, _, count, directory = struct.unpack_from("<IIII", self.data, 0)
        if signature != SIGNATURE:
            raise ValueError(f"{path}: not a minidump")
        self.streams = {}
        for i in range(count):
            kind, size, rva = struct.unpack_from("<III", self.data, directory + 12 * i)
            self.streams[kind] = (rva, size)
        self.ranges = self._memory_ranges()
        rva, _ = self.streams[SYSTEM_INFO]
        (self.processor,) = struct.unpack_from("<H", self.data, rva)

    def _memory_ranges(self):
        """(start, size, file offset) of every range of memory the dump holds."""
        ranges = []
        if MEMORY64_LIST in self.streams:
            rva, _ = self.streams[MEMORY64_LIST]
            count, offset = struct.unpack_from("<QQ", self.data, rva)
            for i in range(count):
                start, size = struct.unpack_from("<QQ", self.data, rva + 16 + 16 * i)
                ranges.append((start, size, offset))
                offset += size
        if MEMORY_LIST in self.streams:
            rva, _ = self.streams[MEMORY_LIST]
            (count,) = struct.unpack_from("<I", self.data, rva)
            for i in range(count):
                start, size, at = struct.unpack_from("<QII", self.data, rva + 4 + 16 * i)
                ranges.append((start, size, at))
        return ranges

    def exception(self):
        """(thread id, exception code, exception address, thread context)."""
        rva, _ = self.streams[EXCEPTION]
        thread, _, code, _, _, address = struct.unpack_from("<IIIIQQ", self.data, rva)
        context_size, context_rva = struct.unpack_from("<II", self.data, rva + 8 + 152)
        return thread, code, address, self.data[context_rva:context_rva + context_size]

    def threads(self):
        """The ids of the threads."""
        return [thread for thread, _ in self.thread_contexts()]

    def thread_contexts(self):
        """(id, context) of every thread."""
        rva, _ = self.streams[THREAD_LIST]
        (count,) = struct.unpack_from("<I", self.data, rva)
        threads = []
        for i in range(count):
            at = rva + 4 + 48 * i
            (thread,) = struct.unpack_from("<I", self.data, at)
            context_size, context_rva = struct.unpack_from("<II", self.data, at + 40)
            threads.append((thread, self.data[context_rva:context_rva + context_size]))
        return threads

    def modules(self):
        """(name, base, size) of each module."""
        rva, _ = self.streams[MODULE_LIST]
        (count,) = struct.unpack_from("<I", self.data, rva)
        modules = []
        for i in range(count):
            base, size, _, _, name_rva = struct.unpack_from("<QIIII", self.data, rva + 4 + 108 * i)
            (length,) = struct.unpack_from("<I", self.data, name_rva)
            name = self.data[name_rva + 4:name_rva + 4 + length].decode("utf-16-le")
            modules.append((name, base, size))
        return modules

    def read(self, address, size):
        """SIZE bytes of the process's memory from ADDRESS, as far as the dump
        holds them in one range."""
        for start, length, offset in self.ranges:
            if start <= address < start + length:
                size = min(size, start + length - address)
                return self.data[offset + address - start:offset + address - start + size]
        return b""

    def stack_words(self, context, size=256 * 1024):
        """The words (pointer-sized) on the stack from the context's stack
        pointer up."""
        offset, word, width = STACK_POINTER[self.processor]
        (pointer,) = struct.unpack_from(word, context, offset)
        memory = self.read(pointer, size)
        return [struct.unpack_from(word, memory, i)[0] for i in range(0, len(memory) - width + 1, width)]
