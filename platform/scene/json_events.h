#pragma once
// A JSON text as a stream of events, for readers that check and build as
// they go instead of holding a tree of the whole text (scene files).
//
// Values arrive in text order through `JsonEvents::Value` (an object or an
// array opens with a Scalar whose token says which), object keys through
// `Key` before their value, and every object and array closes with `End`.
// String views are valid only for the call that receives them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morva::scene_json {

using Json = nlohmann::json;

enum class Token : uint8_t { Null, Bool, Int, Uint, Float, String, Object, Array };

struct Scalar {
  Token token = Token::Null;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::string_view s;
  bool IsNumber() const { return token == Token::Int || token == Token::Uint || token == Token::Float; }
  float AsFloat() const {
    return token == Token::Int    ? static_cast<float>(i)
           : token == Token::Uint ? static_cast<float>(u)
                                  : static_cast<float>(d);
  }
  Json ToJson() const {
    switch (token) {
      case Token::Bool:
        return Json(b);
      case Token::Int:
        return Json(static_cast<Json::number_integer_t>(i));
      case Token::Uint:
        return Json(static_cast<Json::number_unsigned_t>(u));
      case Token::Float:
        return Json(d);
      case Token::String:
        return Json(std::string(s));
      case Token::Object:
        return Json::object();
      case Token::Array:
        return Json::array();
      default:
        return Json(nullptr);
    }
  }
};

class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual void Value(const Scalar& v) = 0;
  virtual void Key(std::string_view k) = 0;
  virtual void End() = 0;
};

// Both readers stop at an array or object nested deeper than this, so
// nothing downstream ever walks a deeper value.
inline constexpr size_t kMaxDepth = 256;

// Reads the plain case with a small reader of our own: ASCII strings, the
// usual escapes, integers of up to 18 digits, other numbers as doubles.
// False when the text needs nlohmann's parser (it is not valid, holds what
// this reader leaves to it, or nests deeper than kMaxDepth); the events
// sent so far are then to be thrown away.
bool ReadPlainJson(std::string_view text, JsonEvents& events);

enum class ReadResult : uint8_t { Read, NotJson, TooDeep };
// Reads any text with nlohmann's event parser. NotJson, with nlohmann's own
// message in `error`, when the text is not valid JSON; TooDeep when it
// nests deeper than kMaxDepth (read up to there only).
ReadResult ReadJson(std::string_view text, JsonEvents& events, std::string& error);

}  // namespace morva::scene_json
