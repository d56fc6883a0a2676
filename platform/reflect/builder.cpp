#include "platform/reflect/builder.h"

#include "platform/core/engine.h"

namespace morva {

Json ObjectToPathJson(const Object* target) {
  if (!target) return nullptr;
  if (auto* g = dynamic_cast<const GameObject*>(target)) return g->path();
  if (auto* c = dynamic_cast<const Component*>(target)) return c->gameObject().path();
  return nullptr;
}

Object* ResolveReference(const Json& value, const TypeInfo* type, const FieldContext& ctx) {
  if (!value.is_string()) {
    ctx.Problem("expected an object path or null, got " + value.dump());
    return nullptr;
  }
  std::string path = value.get<std::string>();
  GameObject* g = ctx.resolve ? ctx.resolve(path) : (ctx.engine ? ctx.engine->FindPath(path) : nullptr);
  if (!g) {
    ctx.Problem("no object at " + path);
    return nullptr;
  }
  if (!type) return g;
  Component* c = g->GetComponent(*type);
  if (!c) ctx.Problem("object " + path + " has no " + type->name);
  return c;
}

bool FloatsFromJson(const Json& j, float* out, size_t n, size_t minN, const FieldContext& ctx) {
  if (!j.is_array() || j.size() < minN || j.size() > n) {
    ctx.Problem("expected an array of " + std::to_string(minN == n ? n : minN) +
                (minN == n ? "" : " to " + std::to_string(n)) + " numbers, got " + j.dump());
    return false;
  }
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) {
      ctx.Problem("expected numbers, got " + j.dump());
      return false;
    }
  }
  for (size_t i = 0; i < j.size(); ++i) out[i] = j[i].get<float>();
  return true;
}

}  // namespace morva
