/*
 * Stores a request's named arguments and converts them when they are read. `Set` files a value
 * under the lowercased key together with the spelling given, and `Find` lowers its key the same
 * way. The typed getters go through `Find` and then test which alternative the variant holds. They
 * answer a missing key and an unsuitable value alike, so a caller that must tell them apart asks
 * `Has` as well.
 */
#include "platform/tween/tween_args.h"

#include <cmath>
#include <sstream>

namespace morva {

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

// Inherits from all the lambdas passed and merges their call operators, so `std::visit` picks one
// by type. A variant alternative that no lambda accepts fails to compile.
template <class... F>
struct Visitor : F... {
  using F::operator()...;
};
template <class... F>
Visitor(F...) -> Visitor<F...>;

}  // namespace

std::string_view TweenValue::kindName() const {
  // An exact match beats a conversion, so a bool reaches its own lambda and not the int one. The
  // names are literals, so the returned view stays valid.
  return std::visit(
      Visitor{[](float) { return "number"; }, [](int) { return "number"; }, [](bool) { return "bool"; },
              [](const std::string&) { return "text"; }, [](Vec3) { return "vector"; },
              [](const std::vector<Vec3>&) { return "points"; },
              [](const Ref<GameObject>&) { return "object"; }, [](const AudioClipPtr&) { return "clip"; }},
      value);
}

TweenArgs::TweenArgs(std::initializer_list<std::pair<std::string_view, TweenValue>> entries) {
  // Later entries win: {"x", 1}, {"X", 2} leaves one entry, spelled "X", with the value 2.
  for (const auto& [key, value] : entries) Set(key, value);
}

TweenArgs& TweenArgs::Set(std::string_view key, TweenValue value) {
  entries_.insert_or_assign(AsciiLower(key), Entry{std::string(key), std::move(value)});
  return *this;
}

bool TweenArgs::Remove(std::string_view key) { return entries_.erase(AsciiLower(key)) > 0; }

// The pointer leads into the map's node: adding other keys leaves it valid, removing this key does
// not.
const TweenValue* TweenArgs::Find(std::string_view key) const {
  auto it = entries_.find(AsciiLower(key));
  return it == entries_.end() ? nullptr : &it->second.value;
}

std::vector<std::string> TweenArgs::Keys() const {
  std::vector<std::string> out;
  for (const auto& [lower, entry] : entries_) out.push_back(entry.key);
  return out;
}

std::optional<float> TweenArgs::GetFloat(std::string_view key) const {
  const TweenValue* v = Find(key);
  if (!v) return std::nullopt;
  if (auto* f = std::get_if<float>(&v->value)) return *f;
  // Ints beyond 2^24 may be rounded: 16777217 becomes 16777216.
  if (auto* i = std::get_if<int>(&v->value)) return static_cast<float>(*i);
  return std::nullopt;
}

std::optional<int> TweenArgs::GetInt(std::string_view key) const {
  const TweenValue* v = Find(key);
  if (!v) return std::nullopt;
  if (auto* i = std::get_if<int>(&v->value)) return *i;
  // 3.0 gives 3, while 2.5 gives nullopt. The bound keeps the cast inside a 32-bit int, since
  // converting a float that does not fit is undefined behaviour.
  if (auto* f = std::get_if<float>(&v->value))
    if (std::isfinite(*f) && std::trunc(*f) == *f && std::fabs(*f) < 2e9f) return static_cast<int>(*f);
  return std::nullopt;
}

std::optional<bool> TweenArgs::GetBool(std::string_view key) const {
  const TweenValue* v = Find(key);
  if (!v) return std::nullopt;
  if (auto* b = std::get_if<bool>(&v->value)) return *b;
  // An int such as 2 is refused and not read as true; floats are not converted at all, not even
  // 1.0.
  if (auto* i = std::get_if<int>(&v->value))
    if (*i == 0 || *i == 1) return *i == 1;
  return std::nullopt;
}

std::optional<std::string> TweenArgs::GetString(std::string_view key) const {
  const TweenValue* v = Find(key);
  if (!v) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&v->value)) return *s;
  return std::nullopt;
}

std::optional<Vec3> TweenArgs::GetVec3(std::string_view key) const {
  const TweenValue* v = Find(key);
  if (!v) return std::nullopt;
  if (auto* p = std::get_if<Vec3>(&v->value)) return *p;
  // The position is read at this call, not when the argument was set, so an object that has moved
  // since gives its present place.
  if (auto* r = std::get_if<Ref<GameObject>>(&v->value))
    if (GameObject* g = r->Get()) return g->transform().position();
  return std::nullopt;
}

std::optional<std::vector<Vec3>> TweenArgs::GetPoints(std::string_view key) const {
  const TweenValue* v = Find(key);
  if (!v) return std::nullopt;
  // Returns a copy, which the caller may move from or change without touching the table.
  if (auto* p = std::get_if<std::vector<Vec3>>(&v->value)) return *p;
  return std::nullopt;
}

GameObject* TweenArgs::GetObject(std::string_view key) const {
  const TweenValue* v = Find(key);
  if (!v) return nullptr;
  if (auto* r = std::get_if<Ref<GameObject>>(&v->value)) return r->Get();
  return nullptr;
}

AudioClipPtr TweenArgs::GetClip(std::string_view key, const AudioClipLibrary* library) const {
  const TweenValue* v = Find(key);
  if (!v) return nullptr;
  if (auto* c = std::get_if<AudioClipPtr>(&v->value)) return *c;
  // A name without a library gives null, just as an unknown name does.
  if (auto* s = std::get_if<std::string>(&v->value)) return library ? library->Find(*s) : nullptr;
  return nullptr;
}

std::string TweenArgs::ToString() const {
  std::ostringstream out;
  out << '{';
  bool first = true;
  // The map's order makes the text independent of the order of `Set` calls: "Time" set before
  // "delay" still prints after it.
  for (const auto& [lower, entry] : entries_) {
    if (!first) out << ", ";
    first = false;
    out << entry.key << ": ";
    std::visit(
        Visitor{[&](float f) { out << f; }, [&](int i) { out << i; },
                [&](bool b) { out << (b ? "true" : "false"); },
                [&](const std::string& s) { out << '"' << s << '"'; },
                [&](Vec3 p) { out << '(' << p.x << ", " << p.y << ", " << p.z << ')'; },
                [&](const std::vector<Vec3>& ps) { out << ps.size() << " points"; },
                [&](const Ref<GameObject>& r) {
                  GameObject* g = r.Get();
                  out << (g ? g->path() : std::string("(gone)"));
                },
                [&](const AudioClipPtr& c) { out << "clip " << (c ? c->name : std::string("(none)")); }},
        entry.value.value);
  }
  out << '}';
  return out.str();
}

}  // namespace morva
