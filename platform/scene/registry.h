#pragma once
// Component types by name, for scene files and the driver. Each engine's
// registry lists the types its game uses; the type tables themselves are
// built once per type and shared.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/type.h"

namespace morva {

class ComponentRegistry {
 public:
  // Adds a type; registering the same type twice is harmless, two types of
  // one name are a programming error.
  void Add(const TypeInfo& type);
  template <class T>
  void Add() {
    Add(T::StaticType());
  }
  const TypeInfo* Find(std::string_view name) const;
  std::vector<const TypeInfo*> All() const;

 private:
  std::map<std::string, const TypeInfo*, std::less<>> types_;
};

}  // namespace morva
