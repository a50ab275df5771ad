// The archive name of "-sendreport NAME": a name that is accepted stays a
// plain file name in the log directory and one header line in the upload.
#include "diag/report_archive.h"
#include "fuzz_input.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring name = platform::FromUtf8(fuzz::AsText(data, size));
  if (!diag::IsArchiveName(name)) return 0;
  if (name.empty() || name == L"." || name == L"..") __builtin_trap();
  for (wchar_t c : name) {
    if (c == L'/' || c == L'\\' || c == L'\r' || c == L'\n' || c == 0) __builtin_trap();
  }
  // Later reports must not collect it as a file of their own.
  std::vector<diag::CollectedFile> collected;
  const std::string folder = fuzz::ScratchFolder();
  const std::string path = folder + platform::ToUtf8(name);
  fuzz::WriteTo(path, "x");
  diag::CollectFiles(platform::FromUtf8(folder), true, collected);
  std::error_code ignored;  // a name too long for the file system was never written
  std::filesystem::remove(path, ignored);
  if (!collected.empty()) __builtin_trap();
  return 0;
}
