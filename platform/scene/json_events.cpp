/*
 * Reads JSON text as a stream of events: a Value for each scalar or opening bracket, a Key before
 * each member's value, and an End for each closing bracket. Two readers feed the same handler: a
 * hand-written one for plain text, and nlohmann's, which accepts the full grammar and supplies
 * error messages. Events are sent while reading, so a failed read leaves the handler with part of
 * a document; it has to be reset before the other reader is tried. Both readers apply the same
 * depth limit.
 */
#include "platform/scene/json_events.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace morva::scene_json {
namespace {

// The plain-case reader: false when the text needs nlohmann's parser (it is
// not valid, or holds what this reader leaves to it); the handler's state
// is then to be thrown away.
class FastReader {
 public:
  FastReader(std::string_view text, JsonEvents& h) : p_(text.data()), end_(p_ + text.size()), h_(h) {}

  // A loop over three states, with a stack of open brackets in place of recursion, so deep nesting
  // cannot exhaust the call stack.
  bool Read() {
    std::vector<char> open;  // '{' or '[' for each container being read
    enum class Next { Value, Key, After } next = Next::Value;
    while (true) {
      if (next == Next::Key) {
        Space();
        std::string_view k;
        // Also rejects a trailing comma in an object: after the comma in {"a":1,} a quote is
        // required, and '}' is not one.
        if (p_ == end_ || *p_ != '"' || !String(k, keyScratch_)) return false;
        h_.Key(k);
        Space();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        next = Next::Value;
        continue;
      }
      if (next == Next::Value) {
        Space();
        if (p_ == end_) return false;
        Scalar v;
        const char c = *p_;
        if (c == '{' || c == '[') {
          // Checked before the container is announced; kMaxDepth may be open at once, as in
          // NlohmannEvents::Open.
          if (open.size() >= kMaxDepth) return false;  // nlohmann's reader says how deep
          ++p_;
          v.token = c == '{' ? Token::Object : Token::Array;
          h_.Value(v);
          Space();
          // An empty container closes here without being pushed. A ']' met later, where a value is
          // due, fails as a number, which is how [1,] is refused.
          if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
            ++p_;
            h_.End();
            next = Next::After;
          } else {
            open.push_back(c);
            next = c == '{' ? Next::Key : Next::Value;
          }
          continue;
        }
        if (!ScalarValue(v)) return false;
        h_.Value(v);
        next = Next::After;
        continue;
      }
      // After a value.
      Space();
      // The outermost value is complete, so only white space may follow it.
      if (open.empty()) return p_ == end_;
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        next = open.back() == '{' ? Next::Key : Next::Value;
      } else if (*p_ == (open.back() == '{' ? '}' : ']')) {
        ++p_;
        open.pop_back();
        h_.End();
      } else {
        return false;
      }
    }
  }

 private:
  void Space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool Literal(std::string_view word) {
    // The length is compared first, so that no view reaches past the end of the text.
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }

  bool ScalarValue(Scalar& v) {
    switch (*p_) {
      case '"':
        v.token = Token::String;
        return String(v.s, scratch_);
      case 't':
        v.token = Token::Bool;
        v.b = true;
        return Literal("true");
      case 'f':
        v.token = Token::Bool;
        return Literal("false");
      case 'n':
        // Null needs no token set: a default Scalar stands for it, as in NlohmannEvents::null.
        return Literal("null");
      default:
        return Number(v);
    }
  }

  // A string of printable ASCII and the one-letter escapes; its text stays
  // valid until the next string is read into the same `scratch`.
  bool String(std::string_view& out, std::string& scratch) {
    // First pass: without escapes, the result is a view of the input itself and nothing is copied.
    const char* start = ++p_;
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out = {start, static_cast<size_t>(p_ - start)};
        ++p_;
        return true;
      }
      // An escape needs the copying pass; control and non-ASCII bytes leave here too and are
      // refused there.
      if (c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
    // Second pass: keeps what was already scanned and goes on from the same place, appending
    // unescaped characters.
    scratch.assign(start, p_);
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_++);
      if (c == '"') {
        out = scratch;
        return true;
      }
      if (c < 0x20 || c >= 0x80) return false;
      if (c != '\\') {
        scratch += static_cast<char>(c);
        continue;
      }
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"':
          scratch += '"';
          break;
        case '\\':
          scratch += '\\';
          break;
        case '/':
          scratch += '/';
          break;
        case 'b':
          scratch += '\b';
          break;
        case 'f':
          scratch += '\f';
          break;
        case 'n':
          scratch += '\n';
          break;
        case 'r':
          scratch += '\r';
          break;
        case 't':
          scratch += '\t';
          break;
        default:
          return false;  // \u and anything else
      }
    }
    return false;
  }

  static bool Digit(char c) { return c >= '0' && c <= '9'; }

  // JSON's number grammar; integers of up to 18 digits exactly, others as
  // doubles (as nlohmann does: negative integers signed, others unsigned).
  bool Number(Scalar& v) {
    const char* start = p_;
    const bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !Digit(*p_)) return false;
    const char* digits = p_;
    // A leading zero stands alone: for 01 the number ends after the 0, and the 1 left over is then
    // refused as neither a comma nor a closing bracket.
    if (*p_ == '0')
      ++p_;
    else
      while (p_ < end_ && Digit(*p_)) ++p_;
    const size_t intDigits = static_cast<size_t>(p_ - digits);
    bool integer = true;
    if (p_ < end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (p_ == end_ || !Digit(*p_)) return false;
      while (p_ < end_ && Digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !Digit(*p_)) return false;
      while (p_ < end_ && Digit(*p_)) ++p_;
    }
    if (integer) {
      // Eighteen digits stay below 10^18, which fits both 64-bit types, so neither the sum nor the
      // negation below can overflow. Longer integers are left to nlohmann's parser.
      if (intDigits > 18) return false;
      uint64_t n = 0;
      for (const char* d = digits; d < p_; ++d) n = n * 10 + static_cast<uint64_t>(*d - '0');
      if (negative) {
        v.token = Token::Int;
        v.i = -static_cast<int64_t>(n);
      } else {
        v.token = Token::Uint;
        v.u = n;
      }
      return true;
    }
    v.token = Token::Float;
    // Parsing starts at the sign. A value out of range, such as 1e999, reports an error here and
    // makes the whole read fail.
    const auto [ptr, ec] = std::from_chars(start, p_, v.d);
    return ec == std::errc() && ptr == p_ && std::isfinite(v.d);
  }

  const char* p_;
  const char* end_;
  JsonEvents& h_;
  // Kept apart so that reading a string value does not overwrite an unescaped key.
  std::string scratch_, keyScratch_;  // unescaped values and keys
};

// nlohmann's event parser feeding the same handler.
class NlohmannEvents final : public nlohmann::json_sax<Json> {
 public:
  explicit NlohmannEvents(JsonEvents& h) : h_(h) {}
  std::string error;

  bool null() override { return Send({}); }
  bool boolean(bool b) override {
    Scalar v;
    v.token = Token::Bool;
    v.b = b;
    return Send(v);
  }
  bool number_integer(number_integer_t i) override {
    Scalar v;
    v.token = Token::Int;
    v.i = i;
    return Send(v);
  }
  bool number_unsigned(number_unsigned_t u) override {
    Scalar v;
    v.token = Token::Uint;
    v.u = u;
    return Send(v);
  }
  bool number_float(number_float_t d, const string_t&) override {
    Scalar v;
    v.token = Token::Float;
    v.d = d;
    return Send(v);
  }
  bool string(string_t& s) override {
    Scalar v;
    v.token = Token::String;
    // A view of the parser's own buffer, so a handler that keeps the text must copy it during
    // Value.
    v.s = s;
    return Send(v);
  }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    Scalar v;
    v.token = Token::Object;
    // Open comes first, so a container beyond the limit is never announced to the handler.
    return Open() && Send(v);
  }
  bool key(string_t& k) override {
    key_ = k;  // the parser reuses its buffer for the value that follows
    h_.Key(key_);
    return true;
  }
  bool end_object() override {
    --depth_;
    h_.End();
    return true;
  }
  bool start_array(std::size_t) override {
    Scalar v;
    v.token = Token::Array;
    return Open() && Send(v);
  }
  bool end_array() override {
    --depth_;
    h_.End();
    return true;
  }
  // Keeps the message for ReadJson and ends the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }

  // Tells a stop at the depth limit from a syntax error: sax_parse returns false for both, and the
  // former leaves no message.
  bool tooDeep = false;

 private:
  bool Send(const Scalar& v) {
    h_.Value(v);
    return true;
  }
  // One more open container; false (the parse stops) beyond kMaxDepth.
  bool Open() {
    if (++depth_ <= kMaxDepth) return true;
    tooDeep = true;
    return false;
  }
  JsonEvents& h_;
  std::string key_;
  size_t depth_ = 0;
};

}  // namespace

bool ReadPlainJson(std::string_view text, JsonEvents& events) { return FastReader(text, events).Read(); }

ReadResult ReadJson(std::string_view text, JsonEvents& events, std::string& error) {
  NlohmannEvents sax(events);
  if (Json::sax_parse(text.begin(), text.end(), &sax)) return ReadResult::Read;
  // Tested before the message is copied, so `error` keeps its old content on TooDeep; it is
  // written only for NotJson.
  if (sax.tooDeep) return ReadResult::TooDeep;
  error = sax.error;
  return ReadResult::NotJson;
}

}  // namespace morva::scene_json
