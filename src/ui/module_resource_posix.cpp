/*
 * Scans the compiled resource table for the first entry with this id and an iconSize of 0 and
 * wraps it. An id of 0, or no such entry, gives null.
 */
#include "ui/module_resource.h"

#include "ui/resource_table.h"

namespace ui {

std::shared_ptr<IModuleResource> FindModuleResource(int id) {
  if (id == 0) return nullptr;
  for (const ResourceEntry& entry : ResourceEntries()) {
    if (entry.id == id && entry.iconSize == 0) {
      return std::make_shared<ModuleResource>(static_cast<std::uint32_t>(id), entry.data,
                                              static_cast<std::uint32_t>(entry.size));
    }
  }
  return nullptr;
}

}  // namespace ui
