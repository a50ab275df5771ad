// Wraps the program's package check for tests: each verdict is kept, with
// the bytes the file held when it was given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "setup/package_check.h"
#include "support/temp_env.h"

namespace testing_support {

struct CheckRecord {
  std::vector<bool> verdicts;
  std::string file;  // the bytes of the file at the last verdict
};

inline setup::PackageCheckFactory RecordingChecks(setup::PackageCheckFactory inner,
                                                  std::shared_ptr<CheckRecord> record) {
  class Recording : public setup::IPackageCheck {
   public:
    Recording(std::unique_ptr<setup::IPackageCheck> inner, std::shared_ptr<CheckRecord> record)
        : inner_(std::move(inner)), record_(std::move(record)) {}
    void Update(const std::uint8_t* data, std::size_t length) override { inner_->Update(data, length); }
    bool Finish(const std::wstring& path, const platform::File& file) override {
      return Record(inner_->Finish(path, file), file);
    }
    bool CheckFile(const std::wstring& path, const platform::File& file) override {
      return Record(inner_->CheckFile(path, file), file);
    }

   private:
    // Read through the engine's own file: opening the package by its name
    // would count as another program opening it.
    bool Record(bool verdict, const platform::File& file) {
      record_->verdicts.push_back(verdict);
      const auto info = file.Info();
      record_->file.clear();
      if (info) file.ReadAt(0, static_cast<std::size_t>(info->size), record_->file);
      return verdict;
    }

    std::unique_ptr<setup::IPackageCheck> inner_;
    std::shared_ptr<CheckRecord> record_;
  };
  return [inner = std::move(inner), record = std::move(record)]() -> std::unique_ptr<setup::IPackageCheck> {
    return std::make_unique<Recording>(inner(), record);
  };
}

}  // namespace testing_support
