/*
 * Parses a buffered HTTP/1.x request head and keeps no state between calls: after Incomplete, the
 * caller appends bytes and passes the whole buffer again. ReadRequestHead first cuts the buffer
 * into lines, held as views. Once the blank line is found it checks the request line, then passes
 * the fields to ReadField, which gathers what they say about connection, length and encoding in
 * the caller's variables. The head gets its own strings at the end, so the buffer may change after
 * the call.
 */
#include "tools/switchboard/request_head.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace morva::switchboard {

namespace {

bool IsTokenChar(unsigned char c) { return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr; }

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  // strchr also finds the NUL that ends its list, so a zero byte has to be turned away before
  // IsTokenChar sees it.
  for (unsigned char c : text)
    if (c == 0 || !IsTokenChar(c)) return false;
  return true;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view TrimmedBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of an origin-form or absolute-form target, undecoded; nullopt for
// any other form.
std::optional<std::string_view> TargetPath(std::string_view target) {
  if (!target.starts_with('/')) {
    std::string scheme = AsciiLower(target.substr(0, 8));
    size_t skip = scheme.starts_with("http://") ? 7 : scheme.starts_with("https://") ? 8 : 0;
    if (skip == 0) return std::nullopt;
    size_t slash = target.find_first_of("/?#", skip);
    if (slash == std::string_view::npos || target[slash] != '/') return std::string_view("/");
    target.remove_prefix(slash);
  }
  return target.substr(0, target.find_first_of("?#"));
}

// What one header field says about the connection and the body; false when
// it cannot be a field.
bool ReadField(std::string_view line, RequestHead& head, bool& close, bool& keepAlive,
               std::optional<uint64_t>& contentLength, bool& transferEncoding, std::string& acceptEncoding) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return false;
  std::string name = AsciiLower(line.substr(0, colon));
  std::string_view value = TrimmedBlanks(line.substr(colon + 1));
  if (name == "connection") {
    // The <= lets an empty value, or the end after a trailing comma, give one empty option, which
    // matches nothing.
    for (size_t start = 0; start <= value.size();) {
      size_t comma = value.find(',', start);
      if (comma == std::string_view::npos) comma = value.size();
      std::string option = AsciiLower(TrimmedBlanks(value.substr(start, comma - start)));
      close = close || option == "close";
      keepAlive = keepAlive || option == "keep-alive";
      start = comma + 1;
    }
  } else if (name == "content-length") {
    // Eighteen digits stay below 10^18, so n cannot overflow 64 bits.
    if (value.empty() || value.size() > 18) return false;
    uint64_t n = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    // Repeated fields pass when they agree: 5 and 5 are accepted, 5 and 6 are not.
    if (contentLength && *contentLength != n) return false;
    contentLength = n;
    head.contentLength = n;
  } else if (name == "transfer-encoding") {
    transferEncoding = true;
  } else if (name == "accept-encoding") {
    // The comma keeps repeated fields apart as entries of one list; the empty entry it puts first
    // names no coding.
    acceptEncoding.append(",").append(value);
  }
  return true;
}

}  // namespace

bool AcceptsGzip(std::string_view acceptEncoding) {
  std::optional<double> gzip, any;
  for (size_t start = 0; start <= acceptEncoding.size();) {
    size_t comma = acceptEncoding.find(',', start);
    if (comma == std::string_view::npos) comma = acceptEncoding.size();
    std::string_view entry = acceptEncoding.substr(start, comma - start);
    start = comma + 1;
    size_t semicolon = entry.find(';');
    std::string coding = AsciiLower(TrimmedBlanks(entry.substr(0, semicolon)));
    double weight = 1;
    bool weighed = true;
    // Each pass takes one parameter. After the last, next is npos, and substr cuts the huge count
    // down to the end of the entry.
    for (size_t at = semicolon; at != std::string_view::npos;) {
      size_t next = entry.find(';', at + 1);
      std::string parameter = AsciiLower(TrimmedBlanks(entry.substr(at + 1, next - at - 1)));
      if (parameter.starts_with("q=")) {
        std::string_view number = std::string_view(parameter).substr(2);
        weighed = !number.empty() && number.size() <= 5 &&
                  number.find_first_not_of("0123456789.") == std::string_view::npos && number.front() != '.';
        if (weighed) weight = std::strtod(std::string(number).c_str(), nullptr);
      }
      at = next;
    }
    // The entry is dropped whole, so in "gzip;q=x, *" the "*" decides.
    if (!weighed) continue;
    if (coding == "gzip" || coding == "x-gzip") gzip = weight;
    if (coding == "*") any = weight;
  }
  // A gzip entry outranks "*" in either order: "gzip;q=0, *" gives false although "*" weighs 1.
  if (gzip) return *gzip > 0;
  return any && *any > 0;
}

// One pass that never decodes its own output: "%2541" becomes "%41", not "A".
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int high = 0, low = 0;
    if (text[i] == '%' && i + 2 < text.size() && (high = HexValue(text[i + 1])) >= 0 &&
        (low = HexValue(text[i + 2])) >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

RequestHeadRead ReadRequestHead(std::string_view bytes, size_t maxBytes) {
  using State = RequestHeadRead::State;
  RequestHeadRead out;
  // Every line up to the blank one, each without its line end.
  size_t start = 0;
  std::string_view requestLine;
  bool close = false, keepAlive = false, transferEncoding = false;
  std::optional<uint64_t> contentLength;
  std::string acceptEncoding;
  std::string_view fields[256];
  size_t fieldCount = 0;
  for (;;) {
    size_t lf = bytes.find('\n', start);
    // A line end counts only at an index below maxBytes, so a complete head, blank line included,
    // is at most maxBytes long.
    if (lf == std::string_view::npos || lf >= maxBytes) {
      out.state = bytes.size() >= maxBytes ? State::TooBig : State::Incomplete;
      return out;
    }
    std::string_view line = bytes.substr(start, lf - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = lf + 1;
    // The explicit length 2 keeps the NUL in the set. A CR is allowed only right before the LF,
    // where it has just been removed.
    if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
      out.state = State::Bad;
      return out;
    }
    if (requestLine.empty()) {
      requestLine = line;  // blank lines before it are skipped
      continue;
    }
    if (line.empty()) break;
    // A 257th field ends the reading even when the head is within maxBytes.
    if (fieldCount == std::size(fields)) {
      out.state = State::TooBig;
      return out;
    }
    fields[fieldCount++] = line;
  }
  out.length = start;
  // Every early return from here on reports Bad; only the end of the function sets Complete.
  out.state = State::Bad;

  size_t firstSpace = requestLine.find(' ');
  size_t secondSpace =
      firstSpace == std::string_view::npos ? firstSpace : requestLine.find(' ', firstSpace + 1);
  // A missing first space carries npos into secondSpace, so this one test covers both.
  if (secondSpace == std::string_view::npos) return out;
  std::string_view method = requestLine.substr(0, firstSpace);
  std::string_view target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  std::string_view version = requestLine.substr(secondSpace + 1);
  if (!IsToken(method) || target.empty() || target.find_first_of(" \t") != std::string_view::npos) return out;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return out;
  std::optional<std::string_view> path = TargetPath(target);
  if (!path) return out;

  RequestHead& head = out.head;
  for (size_t i = 0; i < fieldCount; ++i)
    if (!ReadField(fields[i], head, close, keepAlive, contentLength, transferEncoding, acceptEncoding))
      return out;
  if (transferEncoding && contentLength) return out;  // one body, two lengths

  head.method = std::string(method);
  // Decoding comes after the query is cut off, so "/a%3Fb" gives the path "/a?b" instead of losing
  // its end.
  head.path = PercentDecoded(*path);
  head.minorVersion = version.back() - '0';
  // HTTP/1.1 stays open unless told to close, HTTP/1.0 only when asked to; "close" wins when both
  // are given.
  head.keepAlive = !close && (head.minorVersion == 1 || keepAlive);
  // With a Transfer-Encoding contentLength stays 0, so hasBody is the field that tells of a body.
  head.hasBody = transferEncoding || head.contentLength > 0;
  head.acceptsGzip = AcceptsGzip(acceptEncoding);
  out.state = State::Complete;
  return out;
}

}  // namespace morva::switchboard
