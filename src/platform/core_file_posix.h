// An ELF core file of the running process, written from a fatal-signal
// handler (system calls only, static buffers, no locks): the readable
// memory mappings and each thread's registers, loadable by gdb together
// with the executable.
#pragma once

#include <signal.h>
#include <sys/procfs.h>
#include <sys/ucontext.h>

#include <cstddef>

namespace platform::crash {

struct CoreThread {
  int tid = 0;
  elf_gregset_t registers{};
  bool hasFloatingPoint = false;
  elf_fpregset_t floatingPoint{};
};

// A thread's registers as the signal (or getcontext) left them.
void FillThread(CoreThread& thread, int tid, const ucontext_t& context);

// Writes the core of this process into `fd`: `threads[0]` is the failing
// thread, `signal` and `info` (may be null) what ended it. The memory the
// process made (anonymous and writable mappings) is copied; of read-only
// file mappings only the ELF header pages and the relocated read-only data
// (gdb reads the rest from the files). Mappings larger
// than 512 MiB, device memory and the kernel's vvar pages are described
// but not copied; pages that cannot be read, and anonymous pages that hold
// only zeros, become holes of the file. False when the file cannot be written.
bool WriteCoreFile(int fd, const CoreThread* threads, std::size_t threadCount, int signal, const siginfo_t* info);

}  // namespace platform::crash
