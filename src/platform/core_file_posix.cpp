#include "platform/core_file_posix.h"

#include <elf.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/signal_safe_posix.h"

#if defined(__x86_64__)
#include <asm/prctl.h>
#endif

namespace platform::crash {
namespace {

namespace safe = platform::signal_safe;

constexpr std::uint64_t kLargestCopiedMapping = 512ull << 20;
constexpr std::size_t kMaximumMappings = 8192;
constexpr std::size_t kCopyChunk = 1 << 20;

struct Mapping {
  std::uint64_t start = 0, end = 0, offset = 0;
  bool readable = false, writable = false, executable = false;
  std::uint64_t copiedSize = 0;  // the bytes from the start that go into the file
  bool anonymous = false;  // zero pages may become holes
  const char* path = nullptr;
  std::size_t pathLength = 0;
};

// Static, so that a handler on a small alternate stack can hold them.
char gMapsText[2 << 20];
Mapping gMappings[kMaximumMappings];
std::size_t gMappingCount = 0;
char gAuxv[8192];
std::size_t gAuxvSize = 0;
char gNoteBuffer[64 << 10];

std::uint64_t PageSize() { return static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)); }

std::uint64_t ParseHex(const char*& p, const char* end) {
  std::uint64_t value = 0;
  while (p < end) {
    const char c = *p;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    ++p;
  }
  return value;
}

void SkipField(const char*& p, const char* end) {
  while (p < end && *p != ' ') ++p;
  while (p < end && *p == ' ') ++p;
}

bool StartsWith(const char* text, std::size_t length, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return length >= n && std::memcmp(text, prefix, n) == 0;
}

bool SamePath(const Mapping& a, const Mapping& b) {
  return a.pathLength == b.pathLength && std::memcmp(a.path, b.path, a.pathLength) == 0;
}

// What of a mapping goes into the file. Everything the process made itself
// (anonymous and writable memory) is copied; of the files it mapped
// read-only (code and constant data, hundreds of MiB with a graphics stack)
// only the ELF header page, which names the file's build, and the part made
// read-only after relocation (just before the file's writable data), which
// holds the pointers to the loaded libraries; gdb reads the rest from the
// files, as with the system's own core files. Device memory and the vvar
// pages are never read: that may fault or have side effects.
void Classify(Mapping& m, const Mapping* next, std::uint64_t page) {
  const bool special = m.pathLength > 0 && m.path[0] == '[';
  const bool vvar = StartsWith(m.path, m.pathLength, "[vvar");
  const bool device = StartsWith(m.path, m.pathLength, "/dev/") && !StartsWith(m.path, m.pathLength, "/dev/zero") &&
                      !StartsWith(m.path, m.pathLength, "/dev/shm/");
  const bool file = m.pathLength > 0 && m.path[0] == '/';
  m.anonymous = m.pathLength == 0 || (special && !vvar && !StartsWith(m.path, m.pathLength, "[vdso"));
  const std::uint64_t size = m.end - m.start;
  m.copiedSize = 0;
  if (!m.readable || vvar || device || size > kLargestCopiedMapping) return;
  const bool relocated = next != nullptr && next->start == m.end && next->writable && SamePath(m, *next);
  if (file && !m.writable && !relocated) {
    m.copiedSize = m.offset == 0 ? page : 0;
    return;
  }
  m.copiedSize = size;
}

void ReadMappings() {
  gMappingCount = 0;
  const std::uint64_t page = PageSize();
  const std::size_t size = safe::ReadFile("/proc/self/maps", gMapsText, sizeof gMapsText);
  const char* p = gMapsText;
  const char* const end = gMapsText + size;
  while (p < end && gMappingCount < kMaximumMappings) {
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
    if (lineEnd == end) break;  // a line cut off by the buffer
    Mapping m;
    m.start = ParseHex(p, lineEnd);
    if (p < lineEnd && *p == '-') ++p;
    m.end = ParseHex(p, lineEnd);
    while (p < lineEnd && *p == ' ') ++p;
    if (lineEnd - p >= 4) {
      m.readable = p[0] == 'r';
      m.writable = p[1] == 'w';
      m.executable = p[2] == 'x';
    }
    SkipField(p, lineEnd);
    m.offset = ParseHex(p, lineEnd);
    SkipField(p, lineEnd);  // the offset's end
    SkipField(p, lineEnd);  // device
    SkipField(p, lineEnd);  // inode
    m.path = p;
    m.pathLength = static_cast<std::size_t>(lineEnd - p);
    if (m.end > m.start) gMappings[gMappingCount++] = m;
    p = lineEnd + 1;
  }
  for (std::size_t i = 0; i < gMappingCount; ++i) {
    Classify(gMappings[i], i + 1 < gMappingCount ? &gMappings[i + 1] : nullptr, page);
  }
}

bool IsFileBacked(const Mapping& m) { return m.pathLength > 0 && m.path[0] == '/'; }

// Notes are written through a buffer: the header, the name "CORE", the
// description, each padded to four bytes.
class NoteWriter {
 public:
  NoteWriter(int fd, std::uint64_t offset) : fd_(fd), offset_(offset) {}

  static std::size_t Size(std::size_t descriptionSize) { return 12 + 8 + Pad(descriptionSize); }

  void Begin(std::uint32_t type, std::size_t descriptionSize) {
    const std::uint32_t header[3] = {5, static_cast<std::uint32_t>(descriptionSize), type};
    Put(header, sizeof header);
    Put("CORE\0\0\0", 8);
  }
  void Put(const void* data, std::size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
      if (used_ == sizeof gNoteBuffer) Flush();
      const std::size_t n = std::min(length, sizeof gNoteBuffer - used_);
      std::memcpy(gNoteBuffer + used_, bytes, n);
      used_ += n;
      bytes += n;
      length -= n;
    }
  }
  void End(std::size_t descriptionSize) {
    static const char zeros[4] = {};
    Put(zeros, Pad(descriptionSize) - descriptionSize);
  }
  void Note(std::uint32_t type, const void* data, std::size_t length) {
    Begin(type, length);
    Put(data, length);
    End(length);
  }
  bool Flush() {
    ok_ = ok_ && safe::WriteAt(fd_, gNoteBuffer, used_, offset_);
    offset_ += used_;
    used_ = 0;
    return ok_;
  }

 private:
  static std::size_t Pad(std::size_t n) { return (n + 3) & ~std::size_t{3}; }
  int fd_;
  std::uint64_t offset_;
  std::size_t used_ = 0;
  bool ok_ = true;
};

std::size_t FileNoteSize(std::size_t& count) {
  count = 0;
  std::size_t names = 0;
  for (std::size_t i = 0; i < gMappingCount; ++i) {
    if (!IsFileBacked(gMappings[i])) continue;
    ++count;
    names += gMappings[i].pathLength + 1;
  }
  return 16 + 24 * count + names;
}

void WriteFileNote(NoteWriter& notes, std::size_t count, std::size_t size) {
  notes.Begin(NT_FILE, size);
  const std::uint64_t page = PageSize();
  const std::uint64_t head[2] = {count, page};
  notes.Put(head, sizeof head);
  for (std::size_t i = 0; i < gMappingCount; ++i) {
    const Mapping& m = gMappings[i];
    if (!IsFileBacked(m)) continue;
    const std::uint64_t range[3] = {m.start, m.end, m.offset / page};
    notes.Put(range, sizeof range);
  }
  for (std::size_t i = 0; i < gMappingCount; ++i) {
    const Mapping& m = gMappings[i];
    if (!IsFileBacked(m)) continue;
    notes.Put(m.path, m.pathLength);
    notes.Put("", 1);
  }
  notes.End(size);
}

elf_prstatus MakeStatus(const CoreThread& thread, int signal) {
  elf_prstatus status;
  std::memset(&status, 0, sizeof status);
  status.pr_info.si_signo = signal;
  status.pr_cursig = static_cast<short>(signal);
  status.pr_pid = thread.tid;
  status.pr_ppid = ::getppid();
  status.pr_pgrp = ::getpgrp();
  status.pr_sid = ::getsid(0);
  std::memcpy(&status.pr_reg, &thread.registers, sizeof status.pr_reg);
  status.pr_fpvalid = thread.hasFloatingPoint ? 1 : 0;
  return status;
}

elf_prpsinfo MakeProcessInfo() {
  elf_prpsinfo info;
  std::memset(&info, 0, sizeof info);
  info.pr_sname = 'R';
  info.pr_uid = ::getuid();
  info.pr_gid = ::getgid();
  info.pr_pid = ::getpid();
  info.pr_ppid = ::getppid();
  info.pr_pgrp = ::getpgrp();
  info.pr_sid = ::getsid(0);
  std::size_t n = safe::ReadFile("/proc/self/comm", info.pr_fname, sizeof info.pr_fname - 1);
  if (n > 0 && info.pr_fname[n - 1] == '\n') info.pr_fname[n - 1] = '\0';
  n = safe::ReadFile("/proc/self/cmdline", info.pr_psargs, sizeof info.pr_psargs - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (info.pr_psargs[i] == '\0') info.pr_psargs[i] = ' ';
  }
  return info;
}

// The notes: per thread its status (and floating-point registers); after
// the failing thread's status the process, the signal, the auxiliary
// vector and the mapped files, in the order the kernel writes them.
std::size_t NotesSize(const CoreThread* threads, std::size_t count, std::size_t fileNoteSize) {
  std::size_t size = NoteWriter::Size(sizeof(elf_prpsinfo)) + NoteWriter::Size(sizeof(siginfo_t)) +
                     NoteWriter::Size(gAuxvSize) + NoteWriter::Size(fileNoteSize);
  for (std::size_t i = 0; i < count; ++i) {
    size += NoteWriter::Size(sizeof(elf_prstatus));
    if (threads[i].hasFloatingPoint) size += NoteWriter::Size(sizeof(elf_fpregset_t));
  }
  return size;
}

bool WriteNotes(int fd, std::uint64_t offset, const CoreThread* threads, std::size_t count, int signal,
                const siginfo_t* info, std::size_t fileCount, std::size_t fileNoteSize) {
  NoteWriter notes(fd, offset);
  for (std::size_t i = 0; i < count; ++i) {
    const elf_prstatus status = MakeStatus(threads[i], signal);
    notes.Note(NT_PRSTATUS, &status, sizeof status);
    if (i == 0) {
      const elf_prpsinfo process = MakeProcessInfo();
      notes.Note(NT_PRPSINFO, &process, sizeof process);
      siginfo_t signalInfo;
      std::memset(&signalInfo, 0, sizeof signalInfo);
      if (info != nullptr) {
        std::memcpy(&signalInfo, info, sizeof signalInfo);
      } else {
        signalInfo.si_signo = signal;
      }
      notes.Note(NT_SIGINFO, &signalInfo, sizeof signalInfo);
      notes.Note(NT_AUXV, gAuxv, gAuxvSize);
      WriteFileNote(notes, fileCount, fileNoteSize);
    }
    if (threads[i].hasFloatingPoint) notes.Note(NT_FPREGSET, &threads[i].floatingPoint, sizeof(elf_fpregset_t));
  }
  return notes.Flush();
}

// Whether a page of anonymous memory holds only zeros. Reads memory the
// sanitizer knows nothing about.
__attribute__((no_sanitize("address", "undefined"))) bool IsZeroPage(const unsigned char* page, std::uint64_t size) {
  const auto* words = reinterpret_cast<const volatile std::uint64_t*>(page);
  for (std::uint64_t i = 0; i < size / 8; ++i) {
    if (words[i] != 0) return false;
  }
  return true;
}

// Copies one mapping to `offset`. Pages the kernel refuses to read (a file
// shorter than its mapping) stay holes, as do zero pages of anonymous
// memory; false only when the file cannot be written.
bool CopyMapping(int fd, const Mapping& m, std::uint64_t offset) {
  const std::uint64_t page = PageSize();
  const std::uint64_t end = m.start + m.copiedSize;
  std::uint64_t address = m.start;
  while (address < end) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(address);
    if (m.anonymous && IsZeroPage(bytes, page)) {
      address += page;
      continue;
    }
    const std::uint64_t length = std::min<std::uint64_t>(m.anonymous ? page : kCopyChunk, end - address);
    // The system call itself: a sanitizer's pwrite would check the bytes
    // against its own idea of which memory may be read.
    const long n = ::syscall(SYS_pwrite64, fd, bytes, length, static_cast<off_t>(offset + (address - m.start)));
    if (n > 0) {
      address += static_cast<std::uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EFAULT) {
      address = (address + page) & ~(page - 1);
    } else {
      return false;
    }
  }
  return true;
}

void FillElfHeader(Elf64_Ehdr& header, std::size_t programHeaders) {
  std::memset(&header, 0, sizeof header);
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_ident[EI_OSABI] = ELFOSABI_NONE;
  header.e_type = ET_CORE;
#if defined(__x86_64__)
  header.e_machine = EM_X86_64;
#elif defined(__aarch64__)
  header.e_machine = EM_AARCH64;
#endif
  header.e_version = EV_CURRENT;
  header.e_phoff = sizeof(Elf64_Ehdr);
  header.e_ehsize = sizeof(Elf64_Ehdr);
  header.e_phentsize = sizeof(Elf64_Phdr);
  header.e_phnum = static_cast<Elf64_Half>(programHeaders);
}

}  // namespace

void FillThread(CoreThread& thread, int tid, const ucontext_t& context) {
  thread = CoreThread{};
  thread.tid = tid;
#if defined(__x86_64__)
  const greg_t* g = context.uc_mcontext.gregs;
  user_regs_struct r;
  std::memset(&r, 0, sizeof r);
  r.r15 = g[REG_R15];
  r.r14 = g[REG_R14];
  r.r13 = g[REG_R13];
  r.r12 = g[REG_R12];
  r.rbp = g[REG_RBP];
  r.rbx = g[REG_RBX];
  r.r11 = g[REG_R11];
  r.r10 = g[REG_R10];
  r.r9 = g[REG_R9];
  r.r8 = g[REG_R8];
  r.rax = g[REG_RAX];
  r.rcx = g[REG_RCX];
  r.rdx = g[REG_RDX];
  r.rsi = g[REG_RSI];
  r.rdi = g[REG_RDI];
  r.orig_rax = static_cast<unsigned long long>(-1);
  r.rip = g[REG_RIP];
  r.eflags = g[REG_EFL];
  r.rsp = g[REG_RSP];
  r.cs = g[REG_CSGSFS] & 0xffff;
  r.gs = (g[REG_CSGSFS] >> 16) & 0xffff;
  r.fs = (g[REG_CSGSFS] >> 32) & 0xffff;
  r.ss = 0x2b;  // the user data segment of every 64-bit process
  unsigned long fsBase = 0;
  ::syscall(SYS_arch_prctl, ARCH_GET_FS, &fsBase);  // called on the thread itself
  r.fs_base = fsBase;
  static_assert(sizeof r == sizeof thread.registers);
  std::memcpy(&thread.registers, &r, sizeof r);
  if (context.uc_mcontext.fpregs != nullptr) {
    static_assert(sizeof(*context.uc_mcontext.fpregs) == sizeof thread.floatingPoint);
    std::memcpy(&thread.floatingPoint, context.uc_mcontext.fpregs, sizeof thread.floatingPoint);
    thread.hasFloatingPoint = true;
  }
#elif defined(__aarch64__)
  static_assert(sizeof thread.registers == sizeof(context.uc_mcontext.regs) + 3 * sizeof(std::uint64_t));
  std::uint64_t* r = reinterpret_cast<std::uint64_t*>(&thread.registers);
  std::memcpy(r, context.uc_mcontext.regs, sizeof context.uc_mcontext.regs);
  r[31] = context.uc_mcontext.sp;
  r[32] = context.uc_mcontext.pc;
  r[33] = context.uc_mcontext.pstate;
#else
#error "the crash handler knows the registers of x86-64 and AArch64 only"
#endif
}

bool WriteCoreFile(int fd, const CoreThread* threads, std::size_t threadCount, int signal, const siginfo_t* info) {
  ReadMappings();
  gAuxvSize = safe::ReadFile("/proc/self/auxv", gAuxv, sizeof gAuxv);
  std::size_t loads = 0;
  for (std::size_t i = 0; i < gMappingCount; ++i) loads += gMappings[i].readable ? 1 : 0;
  loads = std::min<std::size_t>(loads, PN_XNUM - 2);

  std::size_t fileCount = 0;
  const std::size_t fileNoteSize = FileNoteSize(fileCount);
  const std::size_t notesSize = NotesSize(threads, threadCount, fileNoteSize);
  const std::uint64_t notesOffset = sizeof(Elf64_Ehdr) + (1 + loads) * sizeof(Elf64_Phdr);
  const std::uint64_t page = PageSize();
  std::uint64_t dataOffset = (notesOffset + notesSize + page - 1) & ~(page - 1);

  Elf64_Ehdr header;
  FillElfHeader(header, 1 + loads);
  if (!safe::WriteAt(fd, &header, sizeof header, 0)) return false;
  Elf64_Phdr note;
  std::memset(&note, 0, sizeof note);
  note.p_type = PT_NOTE;
  note.p_offset = notesOffset;
  note.p_filesz = notesSize;
  if (!safe::WriteAt(fd, &note, sizeof note, sizeof header)) return false;

  // The program headers first, with the offsets the data will have.
  std::uint64_t at = dataOffset;
  std::size_t written = 0;
  for (std::size_t i = 0; i < gMappingCount && written < loads; ++i) {
    const Mapping& m = gMappings[i];
    if (!m.readable) continue;
    Elf64_Phdr load;
    std::memset(&load, 0, sizeof load);
    load.p_type = PT_LOAD;
    load.p_offset = at;
    load.p_vaddr = m.start;
    load.p_memsz = m.end - m.start;
    load.p_filesz = m.copiedSize;
    load.p_flags = PF_R | (m.writable ? PF_W : 0) | (m.executable ? PF_X : 0);
    load.p_align = page;
    if (!safe::WriteAt(fd, &load, sizeof load, sizeof header + (1 + written) * sizeof load)) return false;
    at += load.p_filesz;
    ++written;
  }
  if (!WriteNotes(fd, notesOffset, threads, threadCount, signal, info, fileCount, fileNoteSize)) return false;

  written = 0;
  for (std::size_t i = 0; i < gMappingCount && written < loads; ++i) {
    const Mapping& m = gMappings[i];
    if (!m.readable) continue;
    ++written;
    if (m.copiedSize == 0) continue;
    if (!CopyMapping(fd, m, dataOffset)) return false;
    dataOffset += m.copiedSize;
  }
  // Holes at the end still belong to the file.
  return ::ftruncate(fd, static_cast<off_t>(dataOffset)) == 0;
}

}  // namespace platform::crash
