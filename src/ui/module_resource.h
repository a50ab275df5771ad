// The raw bytes of a resource compiled into the program, found by id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ui {

class IModuleResource {
 public:
  virtual ~IModuleResource() = default;
  // The first byte; valid while the object lives.
  virtual const std::uint8_t* data() const = 0;
  virtual std::uint32_t size() const = 0;
};

class ModuleResource final : public IModuleResource {
 public:
  ModuleResource(std::uint32_t id, const std::uint8_t* data, std::uint32_t size) : id_(id), data_(data), size_(size) {}
  const std::uint8_t* data() const override { return data_; }
  std::uint32_t size() const override { return size_; }
  std::uint32_t id() const { return id_; }

 private:
  std::uint32_t id_;
  const std::uint8_t* data_;  // in the program's image: lives for the process
  std::uint32_t size_;
};

// The picture resource `id`; empty for 0 or an id the program does not hold.
std::shared_ptr<IModuleResource> FindModuleResource(int id);

}  // namespace ui
