// Reads a zip archive back with Python's zipfile (tests/support/zipread.py),
// so that archives are checked by a reader independent of the writer.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ZipEntry {
  std::string name;  // the bytes stored in the archive
  int centralDate = -1, centralTime = -1;
  int localDate = -1, localTime = -1;
  int flags = -1;
  int method = -1;
  std::string data;
};

struct ZipContents {
  bool valid = false;
  std::string error;  // why the reader refused the archive
  std::vector<ZipEntry> entries;
};

ZipContents ReadZip(const std::string& path);

}  // namespace testing_support
