// Reading a scene file: one pass over the text that checks it and fills a
// SceneDocument as it goes, with no JSON tree of the whole file.
//
// The text is read as JSON events (json_events.h) by a small reader of our
// own for the plain case (ASCII strings, the usual escapes, numbers that
// fit). Anything else (a syntax error, other bytes or escapes, a huge
// integer) sends the whole text through nlohmann's event parser instead,
// into a fresh handler, so that what is accepted and the wording of "not
// valid JSON" are nlohmann's.
//
// Checks report the first fault in the order the file's objects are walked
// depth first, each object's keys in sorted order ("name" first), as when a
// file was checked as a JSON tree: since a key's value may come before the
// "name" or "type" that gives its path or meaning, an object's or
// component's faults are settled when it closes, relative to its parent, and
// the full path is put together at the end. A key given twice counts once,
// with its last value.
#include <algorithm>
#include <optional>

#include "platform/core/behaviour.h"
#include "platform/scene/json_events.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_document.h"

namespace morva {
namespace {

using scene_json::JsonEvents;
using scene_json::ReadJson;
using scene_json::ReadPlainJson;
using scene_json::Scalar;
using scene_json::Token;

// A fault found under some object: `path` relative to the list that holds
// it ("/[2]", "/Pause/Resume"), empty for the list itself.
struct SceneFault {
  std::string path;
  std::string what;
};

struct KeyFault {
  std::string key;
  SceneFault fault;
};

// What the next value in an object is for.
enum class Slot : uint8_t {
  None,
  Objects,
  Ignored,
  Unknown,  // top level
  Name,
  Tag,
  Layer,
  Active,
  Position,
  Euler,
  Scale,
  Rotation,
  Components,
  Children,  // an object
  Type,
  Enabled,
  Fields,  // a component
};

Slot ObjectSlot(std::string_view k) {
  switch (k.size()) {
    case 3:
      return k == "tag" ? Slot::Tag : Slot::Unknown;
    case 4:
      return k == "name" ? Slot::Name : Slot::Unknown;
    case 5:
      return k == "layer"   ? Slot::Layer
             : k == "euler" ? Slot::Euler
             : k == "scale" ? Slot::Scale
                            : Slot::Unknown;
    case 6:
      return k == "active" ? Slot::Active : Slot::Unknown;
    case 8:
      return k == "position"   ? Slot::Position
             : k == "rotation" ? Slot::Rotation
             : k == "children" ? Slot::Children
                               : Slot::Unknown;
    case 10:
      return k == "components" ? Slot::Components : Slot::Unknown;
    default:
      return Slot::Unknown;
  }
}

// What a component entry gave besides its fields, as far as its checks
// need to know.
struct ComponentKeys {
  const std::string& type;                    // when given as a string
  const std::optional<std::string>& unknown;  // the first unknown key, sorted
  bool typeGiven, enabledBad, hasFields, fieldsBad;
};

// The fields of `c` (from c.firstField to the end of `fields`) in key order,
// each key once with its last value, as a JSON object holds them.
void SortFields(std::vector<SceneField>& fields, SceneComponent& c) {
  const auto begin = fields.begin() + c.firstField, end = fields.end();
  const auto byKey = [](const SceneField& a, const SceneField& b) { return a.key < b.key; };
  if (std::adjacent_find(begin, end,
                         [](const SceneField& a, const SceneField& b) { return !(a.key < b.key); }) != end) {
    // A handful of fields at most: an insertion sort keeps equal keys in
    // file order without a buffer.
    for (auto it = begin + 1; it < end; ++it)
      for (auto at = it; at != begin && byKey(*at, *(at - 1)); --at) std::iter_swap(at, at - 1);
    auto out = begin;
    for (auto it = begin; it != end; ++it) {
      if (it + 1 != end && (it + 1)->key == it->key) continue;
      if (out != it) *out = std::move(*it);
      ++out;
    }
    fields.erase(out, end);
  }
  c.fieldCount = static_cast<uint32_t>(fields.size() - c.firstField);
}

// The first fault of a closed component entry, empty when it has none; sets
// its type and its fields' table entries as it finds them.
std::string ComponentFault(const ComponentRegistry& registry, const ComponentKeys& f, SceneComponent& c,
                           std::vector<SceneField>& fields) {
  if (!f.typeGiven) return "a component needs a \"type\"";
  const TypeInfo* t = registry.Find(f.type);
  if (!t) return "unknown component type \"" + f.type + "\"";
  if (!t->create) return "component type \"" + t->name + "\" cannot be created";
  c.type = t;
  // The other keys in sorted order: "enabled", "fields" and any unknown one.
  std::optional<std::pair<std::string, std::string>> first;
  auto consider = [&](std::string key, std::string what) {
    if (!first || key < first->first) first = {std::move(key), std::move(what)};
  };
  if (c.enabled != -1) {
    if (f.enabledBad)
      consider("enabled", t->name + ": \"enabled\" must be true or false");
    else if (!t->IsA(Behaviour::StaticType()))
      consider("enabled", t->name + " has no enabled flag");
  }
  if (f.hasFields) {
    if (f.fieldsBad) {
      consider("fields", t->name + ": \"fields\" must be an object");
    } else {
      for (uint32_t i = 0; i < c.fieldCount; ++i) {
        SceneField& field = fields[c.firstField + i];
        field.field = t->FindField(field.key);
        if (!field.field) {
          consider("fields", t->name + " has no field \"" + field.key + "\"");
          break;
        }
      }
    }
  } else {
    c.fieldCount = 0;
  }
  if (f.unknown) consider(*f.unknown, t->name + ": unknown key \"" + *f.unknown + "\"");
  return first ? first->second : std::string();
}

// Builds a field's JSON value from the events inside it.
class FieldValueBuilder {
 public:
  // Puts the value `v` begins into `into`; true when it is an object or an
  // array, whose parts come next.
  bool Start(Json& into, const Scalar& v) {
    into = v.ToJson();
    if (v.token == Token::Array) into.get_ref<Json::array_t&>().reserve(4);  // vectors and short lists
    if (v.token != Token::Object && v.token != Token::Array) return false;
    open_.push_back(&into);
    return true;
  }
  void Key(std::string_view k) { key_ = k; }
  // A part of the value, within the innermost open container.
  void Add(const Scalar& v) {
    Json& in = *open_.back();
    Json* added;
    if (in.is_array()) {
      in.push_back(v.ToJson());
      added = &in.back();
    } else {
      Json& slot = in[std::string(key_)];
      slot = v.ToJson();
      added = &slot;
    }
    if (v.token == Token::Object || v.token == Token::Array) open_.push_back(added);
  }
  // Closes the innermost container; true when that was the value itself.
  bool End() {
    open_.pop_back();
    return open_.empty();
  }

 private:
  std::vector<Json*> open_;  // the open containers, outermost first
  std::string key_;          // the key of the next part of an object
};

class SceneHandler final : public JsonEvents {
 public:
  SceneHandler(const ComponentRegistry& registry, SceneDocument& doc) : registry_(registry), doc_(doc) {}

  // ---- Events ----------------------------------------------------------------
  void Value(const Scalar& v) override {
    if (skip_) {
      if (v.token == Token::Object || v.token == Token::Array) ++skip_;
      return;
    }
    if (frames_.empty()) return Root(v);
    Frame& f = frames_.back();
    switch (f.kind) {
      case Kind::Top:
        return TopValue(f, v);
      case Kind::List:
        return ListValue(f, v);
      case Kind::Object:
        return ObjectValue(f, v);
      case Kind::Components:
        return ComponentsValue(f, v);
      case Kind::Component:
        return ComponentValue(f, v);
      case Kind::Fields:
        return FieldValue(v);
      case Kind::Value:
        return value_.Add(v);
      case Kind::Numbers:
        return NumbersValue(f, v);
    }
  }

  void Key(std::string_view k) override {
    if (skip_) return;
    Frame& f = frames_.back();
    switch (f.kind) {
      case Kind::Top:
        return TopKey(f, k);
      case Kind::Object:
        f.slot = ObjectSlot(k);
        f.key = k;
        Forget(f, k);  // a key given again: its last value counts
        return;
      case Kind::Component:
        return ComponentKey(f, k);
      case Kind::Fields:
        doc_.fields.push_back({std::string(k), nullptr, Json()});
        return;
      case Kind::Value:
        return value_.Key(k);
      default:
        return;
    }
  }

  void End() override {
    if (skip_) {
      --skip_;
      return;
    }
    Frame& f = frames_.back();
    switch (f.kind) {
      case Kind::Value:
        if (value_.End()) frames_.pop_back();
        return;
      case Kind::Top:
        frames_.pop_back();
        return;
      case Kind::List:
        return EndList();
      case Kind::Object:
        return EndObject();
      case Kind::Components:
        return EndComponents();
      case Kind::Component:
        return EndComponent();
      case Kind::Fields:
        frames_.pop_back();
        return;
      case Kind::Numbers:
        return EndNumbers();
    }
  }

  // ---- The verdict -------------------------------------------------------------
  std::string Error(const std::string& file) const {
    if (topNotObject_) return file + ": a scene file must be a JSON object with an \"objects\" array";
    if (unknownTop_) return file + ": unknown top-level key \"" + *unknownTop_ + "\"";
    if (!hasObjects_) return file + ": a scene file needs an \"objects\" array";
    if (objectsFault_)
      return file + ": " + (objectsFault_->path.empty() ? std::string() : objectsFault_->path + ": ") +
             objectsFault_->what;
    return {};
  }

 private:
  enum class Kind : uint8_t { Top, List, Object, Components, Component, Fields, Value, Numbers };
  enum class NameState : uint8_t { Missing, Bad, Slash, Fine };

  struct Frame {
    Kind kind;
    Slot slot = Slot::None;
    uint32_t index = 0;  // Object: the record; Component: the component; List/Components: the owner
    uint32_t count = 0;  // elements seen (lists, numbers); Object: its place in its list
    bool ownerIsTop = false;
    NameState name = NameState::Missing;
    std::string_view key;                // Object: the key whose value comes next, valid until that value
    std::optional<SceneFault> fault;     // List/Components: the first faulty element
    std::vector<KeyFault> faults;        // Object: faulty keys
    std::optional<std::string> unknown;  // Component: the first unknown key, sorted
    std::string type;                    // Component
    bool typeGiven = false, typeIsString = false, enabledBad = false, fieldsBad = false, hasFields = false;
    float numbers[4] = {};
    bool numbersBad = false;
  };

  void Push(Kind kind, uint32_t index = 0) {
    frames_.emplace_back();
    frames_.back().kind = kind;
    frames_.back().index = index;
  }

  // Skips the value `v` begins (a scalar needs nothing).
  void Skip(const Scalar& v) {
    if (v.token == Token::Object || v.token == Token::Array) skip_ = 1;
  }

  static void Forget(Frame& f, std::string_view key) {
    std::erase_if(f.faults, [&](const KeyFault& k) { return k.key == key; });
  }

  void Root(const Scalar& v) {
    if (v.token == Token::Object) return Push(Kind::Top);
    topNotObject_ = true;
    Skip(v);
  }

  // ---- The top level -----------------------------------------------------------
  void TopKey(Frame& f, std::string_view k) {
    if (k == "objects") {
      f.slot = Slot::Objects;
      hasObjects_ = true;
    } else if (k == "name" || k == "comment") {
      f.slot = Slot::Ignored;
    } else {
      f.slot = Slot::Unknown;
      if (!unknownTop_ || k < *unknownTop_) unknownTop_ = std::string(k);
    }
  }

  void TopValue(Frame& f, const Scalar& v) {
    if (f.slot == Slot::Objects) {
      doc_.roots.clear();
      objectsFault_.reset();
      if (v.token == Token::Array) {
        Push(Kind::List);
        frames_.back().ownerIsTop = true;
        return;
      }
      objectsFault_ = SceneFault{"", "\"objects\"/\"children\" must be an array"};
    }
    Skip(v);
  }

  // ---- Lists of objects and the objects in them ---------------------------------
  void ListValue(Frame& f, const Scalar& v) {
    const uint32_t place = f.count++;
    if (v.token != Token::Object) {
      if (!f.fault)
        f.fault = SceneFault{"/[" + std::to_string(place) + "]", "an object entry must be a JSON object"};
      return Skip(v);
    }
    const auto record = static_cast<uint32_t>(doc_.objects.size());
    doc_.objects.emplace_back();
    if (f.ownerIsTop)
      doc_.roots.push_back(record);
    else
      doc_.objects[f.index].children.push_back(record);
    Push(Kind::Object, record);
    frames_.back().count = place;
  }

  void ObjectValue(Frame& f, const Scalar& v) {
    SceneObject& o = doc_.objects[f.index];
    auto fault = [&](std::string what) {
      f.faults.push_back({std::string(f.key), {"", std::move(what)}});
      Skip(v);
    };
    switch (f.slot) {
      case Slot::Name:
        if (v.token != Token::String || v.s.empty()) {
          f.name = NameState::Bad;
          return Skip(v);
        }
        o.name = v.s;
        f.name = v.s.find('/') != std::string_view::npos ? NameState::Slash : NameState::Fine;
        return;
      case Slot::Tag:
        if (v.token != Token::String) return fault("\"tag\" must be a string");
        o.tag = v.s;
        o.hasTag = true;
        return;
      case Slot::Layer:
        if ((v.token == Token::Int && v.i >= 0 && v.i <= 31) || (v.token == Token::Uint && v.u <= 31)) {
          o.layer = static_cast<int>(v.token == Token::Int ? v.i : static_cast<int64_t>(v.u));
          o.hasLayer = true;
          return;
        }
        return fault("\"layer\" must be an integer from 0 to 31");
      case Slot::Active:
        if (v.token != Token::Bool) return fault("\"active\" must be true or false");
        o.active = v.b;
        o.hasActive = true;
        return;
      case Slot::Position:
      case Slot::Euler:
      case Slot::Scale:
        if (v.token != Token::Array)
          return fault("\"" + std::string(f.key) + "\" must be an array of 3 numbers");
        return Push(Kind::Numbers, f.index);
      case Slot::Rotation:
        if (v.token != Token::Array) return fault("\"rotation\" must be an array of 4 numbers (x, y, z, w)");
        return Push(Kind::Numbers, f.index);
      case Slot::Components:
        if (v.token != Token::Array) return fault("\"components\" must be an array");
        o.firstComponent = static_cast<uint32_t>(doc_.components.size());
        o.componentCount = 0;
        return Push(Kind::Components, f.index);
      case Slot::Children:
        o.children.clear();
        if (v.token != Token::Array) return fault("\"objects\"/\"children\" must be an array");
        return Push(Kind::List, f.index);
      default:
        return fault("unknown key \"" + std::string(f.key) + "\"");
    }
  }

  void NumbersValue(Frame& f, const Scalar& v) {
    if (v.IsNumber() && f.count < 4)
      f.numbers[f.count] = v.AsFloat();
    else
      f.numbersBad = true;
    ++f.count;
    Skip(v);
  }

  void EndNumbers() {
    const Frame numbers = std::move(frames_.back());
    frames_.pop_back();
    Frame& f = frames_.back();
    const bool rotation = f.slot == Slot::Rotation;
    const uint32_t n = rotation ? 4 : 3;
    if (numbers.numbersBad || numbers.count != n) {
      const std::string key = f.slot == Slot::Position ? "position"
                              : f.slot == Slot::Euler  ? "euler"
                              : f.slot == Slot::Scale  ? "scale"
                                                       : "rotation";
      f.faults.push_back({key,
                          {"", rotation ? "\"rotation\" must be an array of 4 numbers (x, y, z, w)"
                                        : "\"" + key + "\" must be an array of 3 numbers"}});
      return;
    }
    SceneObject& o = doc_.objects[f.index];
    float* to = f.slot == Slot::Position ? o.position
                : f.slot == Slot::Euler  ? o.euler
                : f.slot == Slot::Scale  ? o.scale
                                         : o.rotation;
    std::copy(numbers.numbers, numbers.numbers + n, to);
    o.pose |= f.slot == Slot::Position ? SceneObject::kPosition
              : f.slot == Slot::Euler  ? SceneObject::kEuler
              : f.slot == Slot::Scale  ? SceneObject::kScale
                                       : SceneObject::kRotation;
  }

  void EndObject() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    const SceneObject& o = doc_.objects[f.index];
    std::optional<SceneFault> fault;
    if (f.name != NameState::Fine) {
      fault = SceneFault{"/[" + std::to_string(f.count) + "]",
                         f.name == NameState::Slash ? "object names cannot contain '/'"
                                                    : "every object needs a non-empty \"name\""};
    } else if (!f.faults.empty()) {
      auto first = std::min_element(f.faults.begin(), f.faults.end(),
                                    [](const KeyFault& a, const KeyFault& b) { return a.key < b.key; });
      fault = SceneFault{"/" + o.name + first->fault.path, std::move(first->fault.what)};
    }
    Frame& list = frames_.back();
    if (fault && !list.fault) list.fault = std::move(fault);
  }

  void EndList() {
    Frame list = std::move(frames_.back());
    frames_.pop_back();
    if (!list.fault) return;
    Frame& owner = frames_.back();
    if (owner.kind == Kind::Top)
      objectsFault_ = std::move(list.fault);
    else
      owner.faults.push_back({"children", std::move(*list.fault)});
  }

  // ---- Components ---------------------------------------------------------------
  void ComponentsValue(Frame& f, const Scalar& v) {
    if (v.token != Token::Object) {
      if (!f.fault) f.fault = SceneFault{"", "a component entry must be a JSON object"};
      return Skip(v);
    }
    doc_.objects[f.index].componentCount++;
    Push(Kind::Component, static_cast<uint32_t>(doc_.components.size()));
    doc_.components.emplace_back();
  }

  void EndComponents() {
    Frame components = std::move(frames_.back());
    frames_.pop_back();
    if (components.fault) frames_.back().faults.push_back({"components", std::move(*components.fault)});
  }

  void ComponentKey(Frame& f, std::string_view k) {
    f.slot = k == "type"      ? Slot::Type
             : k == "enabled" ? Slot::Enabled
             : k == "fields"  ? Slot::Fields
                              : Slot::Unknown;
    if (f.slot == Slot::Unknown && (!f.unknown || k < *f.unknown)) f.unknown = std::string(k);
  }

  void ComponentValue(Frame& f, const Scalar& v) {
    SceneComponent& c = doc_.components[f.index];
    switch (f.slot) {
      case Slot::Type:
        f.typeGiven = true;
        f.typeIsString = v.token == Token::String;
        if (f.typeIsString) f.type = v.s;
        return Skip(v);
      case Slot::Enabled:
        f.enabledBad = v.token != Token::Bool;
        c.enabled = v.token == Token::Bool ? static_cast<int8_t>(v.b) : -1;
        if (f.enabledBad) c.enabled = 2;  // given, but not true or false
        return Skip(v);
      case Slot::Fields:
        f.hasFields = true;
        f.fieldsBad = v.token != Token::Object;
        c.firstField = static_cast<uint32_t>(doc_.fields.size());
        if (f.fieldsBad) return Skip(v);
        return Push(Kind::Fields);
      default:
        return Skip(v);
    }
  }

  void EndComponent() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    SceneComponent& c = doc_.components[f.index];
    if (f.hasFields && !f.fieldsBad) SortFields(doc_.fields, c);
    std::string fault = ComponentFault(registry_,
                                       ComponentKeys{f.type, f.unknown, f.typeGiven && f.typeIsString,
                                                     f.enabledBad, f.hasFields, f.fieldsBad},
                                       c, doc_.fields);
    Frame& list = frames_.back();
    if (!fault.empty() && !list.fault) list.fault = SceneFault{"", std::move(fault)};
  }

  void FieldValue(const Scalar& v) {
    if (value_.Start(doc_.fields.back().value, v)) Push(Kind::Value);
  }

  const ComponentRegistry& registry_;
  SceneDocument& doc_;
  std::vector<Frame> frames_;
  FieldValueBuilder value_;  // the field value being read
  int skip_ = 0;             // depth of the containers being skipped
  bool topNotObject_ = false, hasObjects_ = false;
  std::optional<std::string> unknownTop_;
  std::optional<SceneFault> objectsFault_;
};

}  // namespace

std::string ReadSceneDocument(std::string_view text, const std::string& fileLabel,
                              const ComponentRegistry& registry, SceneDocument& doc) {
  {
    // Room for a typical file's objects, components and fields up front.
    doc.objects.reserve(text.size() / 512);
    doc.components.reserve(text.size() / 256);
    doc.fields.reserve(text.size() / 48);
    SceneHandler handler(registry, doc);
    if (ReadPlainJson(text, handler)) return handler.Error(fileLabel);
  }
  doc = {};
  SceneHandler handler(registry, doc);
  std::string error;
  switch (ReadJson(text, handler, error)) {
    case scene_json::ReadResult::NotJson:
      return fileLabel + ": not valid JSON (" + error + ")";
    case scene_json::ReadResult::TooDeep:
      return fileLabel + ": arrays and objects nested deeper than " + std::to_string(scene_json::kMaxDepth) +
             " levels";
    case scene_json::ReadResult::Read:
      break;
  }
  return handler.Error(fileLabel);
}

}  // namespace morva
