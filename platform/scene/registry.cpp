/*
 * Maps component type names to the callers' TypeInfo objects, which are pointed to, not copied,
 * and so must outlive the registry.
 */
#include "platform/scene/registry.h"

#include "platform/core/assert.h"

namespace morva {

void ComponentRegistry::Add(const TypeInfo& type) {
  auto [it, inserted] = types_.emplace(type.name, &type);
  MORVA_ASSERT(inserted || it->second == &type, "two component types share a name");
}

const TypeInfo* ComponentRegistry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second;
}

// Sorted by name, since the map is.
std::vector<const TypeInfo*> ComponentRegistry::All() const {
  std::vector<const TypeInfo*> out;
  for (auto& [n, t] : types_) out.push_back(t);
  return out;
}

}  // namespace morva
