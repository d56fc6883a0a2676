#pragma once
// Declaring a component type's table:
//
//   class Door : public Behaviour {
//     MORVA_COMPONENT(Door, Behaviour)
//    public:
//     float speed = 1;
//     Ref<GameObject> leaf;
//     void Open();
//   };
//   // door.cpp
//   MORVA_DEFINE_COMPONENT(Door)
//   void Door::Describe(TypeBuilder<Door>& t) {
//     t.Field("speed", &Door::speed).Field("leaf", &Door::leaf).Method("Open", &Door::Open);
//   }
//
// Field values convert to and from JSON through ValueTraits: numbers, bools,
// strings, enums (as numbers), vectors and colours (as arrays), references
// (as object paths or null), std::vector (arrays) and std::map with string
// or integer keys (objects). Specialise ValueTraits for other types.
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/object.h"
#include "platform/core/type.h"

namespace morva {

template <class T, class Enable = void>
struct ValueTraits;

// How deep values from outside (driver commands, scene files, settings) may
// nest arrays and objects. Deeper values are refused before anything walks
// them recursively (printing one for an error message, converting it).
inline constexpr size_t kMaxJsonDepth = 256;
// Whether `j` nests deeper than `limit` (a scalar is depth 0, `[]` depth 1).
// Walks without recursion and stops as soon as it knows.
bool JsonDeeperThan(const Json& j, size_t limit = kMaxJsonDepth);
// The same for JSON text, counted by its brackets outside strings, before
// any parsing; the text need not be valid.
bool JsonTextDeeperThan(std::string_view text, size_t limit = kMaxJsonDepth);
// The problem line for a value refused by depth.
std::string TooDeepProblem();
// Whether a JSON number fits a float (finite and within its range); JSON
// text such as 1e300 or 1e400 would otherwise become an infinity.
bool FitsFloat(const Json& number);

// Shared by reference conversions: a path for a live target, null otherwise.
Json ObjectToPathJson(const Object* target);
// Resolves a path to the object, or to its first component of `type` (null
// type: the object itself). Records a problem when nothing is found.
Object* ResolveReference(const Json& value, const TypeInfo* type, const FieldContext& ctx);

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static const char* Name() { return std::is_integral_v<T> ? "int" : "float"; }
  static Json ToJson(const T& v) { return v; }
  static bool FromJson(const Json& j, T& out, const FieldContext& ctx) {
    if (!j.is_number()) {
      ctx.Problem("expected a number, got " + j.dump());
      return false;
    }
    if constexpr (std::is_integral_v<T>) {
      // Whole numbers only, and only those the field can hold.
      const double d = j.get<double>();
      if (!j.is_number_integer() && !j.is_number_unsigned() && d != std::floor(d)) {
        ctx.Problem("expected an integer, got " + j.dump());
        return false;
      }
      bool fits = j.is_number_unsigned() ? j.get<unsigned long long>() <=
                                               static_cast<unsigned long long>(std::numeric_limits<T>::max())
                  : j.is_number_integer()
                      ? j.get<long long>() >= static_cast<long long>(std::numeric_limits<T>::min()) &&
                            (j.get<long long>() < 0 ||
                             static_cast<unsigned long long>(j.get<long long>()) <=
                                 static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                      : d >= static_cast<double>(std::numeric_limits<T>::min()) &&
                            d <= static_cast<double>(std::numeric_limits<T>::max());
      if (!fits) {
        ctx.Problem("number out of range: " + j.dump());
        return false;
      }
    } else {
      const double d = j.get<double>();
      if (!std::isfinite(d) || (std::is_same_v<T, float> && !FitsFloat(j))) {
        ctx.Problem("number out of range: " + j.dump());
        return false;
      }
    }
    out = j.get<T>();
    return true;
  }
};

template <>
struct ValueTraits<bool> {
  static const char* Name() { return "bool"; }
  static Json ToJson(const bool& v) { return v; }
  static bool FromJson(const Json& j, bool& out, const FieldContext& ctx) {
    if (!j.is_boolean()) {
      ctx.Problem("expected true or false, got " + j.dump());
      return false;
    }
    out = j.get<bool>();
    return true;
  }
};

template <>
struct ValueTraits<std::string> {
  static const char* Name() { return "string"; }
  static Json ToJson(const std::string& v) { return v; }
  static bool FromJson(const Json& j, std::string& out, const FieldContext& ctx) {
    if (!j.is_string()) {
      ctx.Problem("expected a string, got " + j.dump());
      return false;
    }
    out = j.get<std::string>();
    return true;
  }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
  static const char* Name() { return "enum"; }
  static Json ToJson(const T& v) { return static_cast<long long>(v); }
  static bool FromJson(const Json& j, T& out, const FieldContext& ctx) {
    if (!j.is_number_integer()) {
      ctx.Problem("expected an enumeration value (integer), got " + j.dump());
      return false;
    }
    out = static_cast<T>(j.get<long long>());
    return true;
  }
};

// Fixed-size float tuples (vectors, quaternions, colours, rects).
bool FloatsFromJson(const Json& j, float* out, size_t n, size_t minN, const FieldContext& ctx);

#define MORVA_FLOAT_TUPLE_TRAITS(T, N, MIN, NAME, ...)                     \
  template <>                                                              \
  struct ValueTraits<T> {                                                  \
    static const char* Name() { return NAME; }                             \
    static Json ToJson(const T& v) { return Json::array({__VA_ARGS__}); }  \
    static bool FromJson(const Json& j, T& out, const FieldContext& ctx) { \
      float f[N];                                                          \
      std::memcpy(f, &out, sizeof(f));                                     \
      if (!FloatsFromJson(j, f, N, MIN, ctx)) return false;                \
      std::memcpy(&out, f, sizeof(f));                                     \
      return true;                                                         \
    }                                                                      \
  };
MORVA_FLOAT_TUPLE_TRAITS(Vec2, 2, 2, "Vec2", v.x, v.y)
MORVA_FLOAT_TUPLE_TRAITS(Vec3, 3, 3, "Vec3", v.x, v.y, v.z)
MORVA_FLOAT_TUPLE_TRAITS(Quat, 4, 4, "Quat", v.x, v.y, v.z, v.w)
MORVA_FLOAT_TUPLE_TRAITS(Color, 4, 3, "Color", v.r, v.g, v.b, v.a)
MORVA_FLOAT_TUPLE_TRAITS(Rect, 4, 4, "Rect", v.x, v.y, v.width, v.height)
#undef MORVA_FLOAT_TUPLE_TRAITS

template <class T>
struct ValueTraits<Ref<T>> {
  static const TypeInfo* Target() {
    if constexpr (std::is_same_v<T, GameObject>)
      return nullptr;
    else
      return &T::StaticType();
  }
  static std::string Name() {
    if constexpr (std::is_same_v<T, GameObject>)
      return "Ref<GameObject>";
    else
      return std::string("Ref<") + T::StaticTypeName() + ">";  // the table may be under construction
  }
  static constexpr bool kIsReference = true;
  static Json ToJson(const Ref<T>& v) { return ObjectToPathJson(v.Get()); }
  static bool FromJson(const Json& j, Ref<T>& out, const FieldContext& ctx) {
    if (j.is_null()) {
      out = nullptr;
      return true;
    }
    Object* o = ResolveReference(j, Target(), ctx);
    if (!o && !j.is_string()) return false;  // not a path at all: leave the reference as it was
    out = static_cast<T*>(o);
    return o != nullptr;
  }
};

template <class T>
constexpr bool IsReferenceValue() {
  if constexpr (requires { ValueTraits<T>::kIsReference; })
    return ValueTraits<T>::kIsReference;
  else
    return false;
}

template <class T>
struct ValueTraits<std::vector<T>> {
  static std::string Name() { return std::string("vector<") + ValueTraits<T>::Name() + ">"; }
  static constexpr bool kIsReference = IsReferenceValue<T>();
  static Json ToJson(const std::vector<T>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(ValueTraits<T>::ToJson(e));
    return a;
  }
  static bool FromJson(const Json& j, std::vector<T>& out, const FieldContext& ctx) {
    if (!j.is_array()) {
      ctx.Problem("expected an array, got " + j.dump());
      return false;
    }
    // Elements that cannot be converted keep a default value, so the array
    // keeps its length and indices keep their meaning.
    std::vector<T> result(j.size());
    bool ok = true;
    for (size_t i = 0; i < j.size(); ++i) ok = ValueTraits<T>::FromJson(j[i], result[i], ctx) && ok;
    out = std::move(result);
    return ok;
  }
};

template <class K, class V>
struct ValueTraits<std::map<K, V>> {
  static std::string Name() { return std::string("map<") + ValueTraits<V>::Name() + ">"; }
  static constexpr bool kIsReference = IsReferenceValue<V>();
  static Json ToJson(const std::map<K, V>& m) {
    Json o = Json::object();
    for (const auto& [k, v] : m) {
      if constexpr (std::is_same_v<K, std::string>)
        o[k] = ValueTraits<V>::ToJson(v);
      else
        o[std::to_string(k)] = ValueTraits<V>::ToJson(v);
    }
    return o;
  }
  static bool FromJson(const Json& j, std::map<K, V>& out, const FieldContext& ctx) {
    if (!j.is_object()) {
      ctx.Problem("expected an object, got " + j.dump());
      return false;
    }
    std::map<K, V> result;
    for (auto it = j.begin(); it != j.end(); ++it) {
      K key{};
      if constexpr (std::is_same_v<K, std::string>) {
        key = it.key();
      } else {
        try {
          size_t used = 0;
          long long k = std::stoll(it.key(), &used);
          if (used != it.key().size()) throw std::invalid_argument("key");
          key = static_cast<K>(k);
        } catch (...) {
          ctx.Problem("expected an integer key, got \"" + it.key() + "\"");
          return false;
        }
      }
      V value{};
      if (!ValueTraits<V>::FromJson(it.value(), value, ctx)) return false;
      result.emplace(std::move(key), std::move(value));
    }
    out = std::move(result);
    return true;
  }
};

template <class T>
struct Arg {
  static std::decay_t<T> From(const Json& args, size_t i, const FieldContext& ctx) {
    using V = std::decay_t<T>;
    V v{};
    MORVA_ASSERT(i < args.size(), "missing argument");
    std::vector<std::string> problems;
    FieldContext local = ctx;
    local.problems = &problems;
    if (!ValueTraits<V>::FromJson(args[i], v, local) && !problems.empty())
      throw CheckFailed("argument " + std::to_string(i) + ": " + problems.front());
    return v;
  }
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class M>
  TypeBuilder& Field(std::string name, M T::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = ValueTraits<M>::Name();
    f.isReference = IsReferenceValue<M>();
    f.get = [member](const Component& c) { return ValueTraits<M>::ToJson(static_cast<const T&>(c).*member); };
    f.set = [member](Component& c, const Json& v, const FieldContext& ctx) {
      if (JsonDeeperThan(v)) return ctx.Problem(TooDeepProblem());
      M value = static_cast<T&>(c).*member;
      if (ValueTraits<M>::FromJson(v, value, ctx) || IsReferenceValue<M>())
        static_cast<T&>(c).*member = std::move(value);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field read and written through accessors (engine flags and the like).
  template <class V>
  TypeBuilder& Property(std::string name, V (T::*getter)() const, void (T::*setter)(V)) {
    using D = std::decay_t<V>;
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = ValueTraits<D>::Name();
    f.get = [getter](const Component& c) {
      return ValueTraits<D>::ToJson((static_cast<const T&>(c).*getter)());
    };
    f.set = [getter, setter](Component& c, const Json& v, const FieldContext& ctx) {
      if (JsonDeeperThan(v)) return ctx.Problem(TooDeepProblem());
      D value = (static_cast<const T&>(c).*getter)();
      if (ValueTraits<D>::FromJson(v, value, ctx)) (static_cast<T&>(c).*setter)(value);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field only read, through an accessor; a write is refused as a problem.
  template <class V>
  TypeBuilder& Property(std::string name, V (T::*getter)() const) {
    using D = std::decay_t<V>;
    FieldInfo f;
    f.name = name;
    f.typeName = ValueTraits<D>::Name();
    f.get = [getter](const Component& c) {
      return ValueTraits<D>::ToJson((static_cast<const T&>(c).*getter)());
    };
    f.set = [name](Component&, const Json&, const FieldContext& ctx) { ctx.Problem(name + " is read-only"); };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class... A>
  TypeBuilder& Method(std::string name, R (T::*method)(A...)) {
    MethodInfo m;
    m.name = std::move(name);
    m.arity = sizeof...(A);
    m.call = [method](Component& c, const Json& args, const FieldContext& ctx) -> Json {
      if (!args.is_array() || args.size() != sizeof...(A))
        throw CheckFailed("expects " + std::to_string(sizeof...(A)) + " argument(s)");
      if (JsonDeeperThan(args, kMaxJsonDepth + 1)) throw CheckFailed("arguments: " + TooDeepProblem());
      return CallWith(static_cast<T&>(c), method, args, ctx, std::index_sequence_for<A...>{});
    };
    if constexpr (sizeof...(A) == 0 && std::is_void_v<R>) {
      m.call0 = [method](Component& c) { (static_cast<T&>(c).*method)(); };
      m.pointerKey.assign(sizeof(method), '\0');
      std::memcpy(m.pointerKey.data(), &method, sizeof(method));
    }
    info_.methods.push_back(std::move(m));
    return *this;
  }

 private:
  template <class R, class... A, size_t... I>
  static Json CallWith(T& obj, R (T::*method)(A...), const Json& args, const FieldContext& ctx,
                       std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      (obj.*method)(Arg<A>::From(args, I, ctx)...);
      return nullptr;
    } else {
      return ValueTraits<std::decay_t<R>>::ToJson((obj.*method)(Arg<A>::From(args, I, ctx)...));
    }
  }
  TypeInfo& info_;
};

// Looks at hooks that component classes keep private.
struct TypeAccess {
  template <class T>
  static constexpr bool OverridesUpdate() {
    return !std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>;
  }
  template <class T>
  static constexpr bool OverridesFixedUpdate() {
    return !std::is_same_v<decltype(&T::FixedUpdate), void (Behaviour::*)()>;
  }
};

template <class T>
TypeInfo BuildTypeInfo(const char* name) {
  TypeInfo info;
  info.name = name;
  info.base = &T::Super::StaticType();
  info.isAbstract = std::is_abstract_v<T>;
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
    info.create = [] { return std::unique_ptr<Component>(new T()); };
  if constexpr (std::is_base_of_v<Behaviour, T>) {
    info.hasUpdate = TypeAccess::OverridesUpdate<T>();
    info.hasFixedUpdate = TypeAccess::OverridesFixedUpdate<T>();
  }
  TypeBuilder<T> builder(info);
  T::Describe(builder);
  return info;
}

}  // namespace morva

#define MORVA_DEFINE_COMPONENT(Class)                                            \
  const ::morva::TypeInfo& Class::StaticType() {                                 \
    static const ::morva::TypeInfo info = ::morva::BuildTypeInfo<Class>(#Class); \
    return info;                                                                 \
  }
