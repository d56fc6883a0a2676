#pragma once
// Run-time descriptions of component types: their fields and public
// operations by name. One table per type serves scene loading, the driver
// and delayed calls by name. Tables are built once per type from the type's
// `Describe` function (see builder.h) and never change afterwards.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace morva {

class Component;
class Engine;
class GameObject;
using Json = nlohmann::json;

// What a field conversion needs from its surroundings: the engine (to make
// references) and a way to turn an object path into an object. `problems`
// collects one line per value that could not be applied.
struct FieldContext {
  Engine* engine = nullptr;
  std::function<GameObject*(std::string_view path)> resolve;
  std::vector<std::string>* problems = nullptr;
  std::string where;  // prefix for problem lines ("GameManager.Level_Fail")
  void Problem(std::string text) const {
    if (problems) problems->push_back(where.empty() ? std::move(text) : where + ": " + text);
  }
};

struct FieldInfo {
  std::string name;
  std::string typeName;      // "int", "float", "Ref<GameObject>", "vector<Ref<Image>>", ...
  bool isReference = false;  // holds references (directly or inside a container)
  std::function<Json(const Component&)> get;
  // Applies `value`; on a value of the wrong shape it records a problem in
  // `ctx` and leaves the field as it was.
  std::function<void(Component&, const Json& value, const FieldContext& ctx)> set;
};

struct MethodInfo {
  std::string name;
  int arity = 0;
  // Runs the operation with arguments converted from JSON; returns its
  // result as JSON (null for void). Throws CheckFailed on bad arguments.
  std::function<Json(Component&, const Json& args, const FieldContext& ctx)> call;
  // Fast path for parameterless operations (delayed calls): null otherwise.
  std::function<void(Component&)> call0;
  // The bytes of the member pointer, so `Invoke(&T::Method, ...)` can find
  // its name.
  std::string pointerKey;
};

struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;
  bool isAbstract = false;
  bool hasUpdate = false;                              // overrides the per-frame step
  bool hasFixedUpdate = false;                         // overrides the fixed step
  std::function<std::unique_ptr<Component>()> create;  // null for abstract types
  std::vector<FieldInfo> fields;                       // own fields only; see FindField
  std::vector<MethodInfo> methods;                     // own methods only; see FindMethod

  bool IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base)
      if (t == &other) return true;
    return false;
  }
  // Searches this type, then its bases.
  const FieldInfo* FindField(std::string_view n) const;
  const MethodInfo* FindMethod(std::string_view n) const;
  const MethodInfo* FindMethodByPointer(std::string_view key) const;
  // Every field of the type and its bases, base fields first.
  std::vector<const FieldInfo*> AllFields() const;
};

}  // namespace morva
