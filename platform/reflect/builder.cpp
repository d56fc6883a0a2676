/*
 * Backs the JSON conversions declared in the header: nesting limits, float range, object
 * references and float tuples. The depth checks do not recurse, so they can run before code that
 * does, such as the dump() calls in the messages here. Conversions from JSON report bad input
 * through ctx.Problem and return null or false, and the caller decides what happens to its field.
 */
#include "platform/reflect/builder.h"

#include <utility>
#include <vector>

#include "platform/core/engine.h"

namespace morva {

bool JsonDeeperThan(const Json& j, size_t limit) {
  if (!j.is_structured()) return false;
  // Containers still to look into, with their depth.
  std::vector<std::pair<const Json*, size_t>> open{{&j, 1}};
  while (!open.empty()) {
    auto [at, depth] = open.back();
    open.pop_back();
    // With limit 1, [[1]] is refused: the inner array was pushed with depth 2.
    if (depth > limit) return true;
    for (const Json& child : *at)
      if (child.is_structured()) open.emplace_back(&child, depth + 1);
  }
  return false;
}

bool JsonTextDeeperThan(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Bracket kinds are not matched. A stray closer at depth 0 is skipped, since the unsigned
      // count would wrap: "]][" ends at 1.
      --depth;
    }
  }
  return false;
}

std::string TooDeepProblem() {
  return "a value nested deeper than " + std::to_string(kMaxJsonDepth) + " levels is refused";
}

bool FitsFloat(const Json& number) {
  if (!number.is_number()) return false;
  const double d = number.get<double>();
  return std::isfinite(d) && std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max());
}

Json ObjectToPathJson(const Object* target) {
  if (!target) return nullptr;
  if (auto* g = dynamic_cast<const GameObject*>(target)) return g->path();
  // The path names only the owning object; ResolveReference finds the component again by its type.
  if (auto* c = dynamic_cast<const Component*>(target)) return c->gameObject().path();
  return nullptr;
}

Object* ResolveReference(const Json& value, const TypeInfo* type, const FieldContext& ctx) {
  if (!value.is_string()) {
    ctx.Problem("expected an object path or null, got " + value.dump());
    return nullptr;
  }
  std::string path = value.get<std::string>();
  // A resolver in the context takes precedence over the engine's lookup; with neither, the path
  // counts as not found.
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
    if (!FitsFloat(j[i])) {
      ctx.Problem("number out of range: " + j[i].dump());
      return false;
    }
  }
  // Written only after every element has passed, so a failure leaves out untouched. A shorter
  // array leaves the tail alone: a Color given three numbers keeps its alpha.
  for (size_t i = 0; i < j.size(); ++i) out[i] = j[i].get<float>();
  return true;
}

}  // namespace morva
