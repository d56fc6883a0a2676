/*
 * Looks up fields and methods by walking from a type along its base pointers, so a derived entry
 * hides a base one of the same name. Results point into the type tables and hold only while those
 * vectors stay unchanged.
 */
#include "platform/core/type.h"

#include <algorithm>

namespace morva {

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& m : t->methods)
      if (m.name == n) return &m;
  return nullptr;
}

// Methods without a key are skipped, so an empty `key` finds nothing.
const MethodInfo* TypeInfo::FindMethodByPointer(std::string_view key) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& m : t->methods)
      if (!m.pointerKey.empty() && m.pointerKey == key) return &m;
  return nullptr;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = this; t; t = t->base) chain.push_back(t);
  std::vector<const FieldInfo*> out;
  // The chain runs from derived to base, so it is read backwards; a field name declared at two
  // levels appears twice.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const auto& f : (*it)->fields) out.push_back(&f);
  return out;
}

}  // namespace morva
