#pragma once
// The head of an HTTP/1.x request as the switchboard's server reads it: the
// request line and the header fields, up to the blank line.
//
//   RequestHeadRead read = ReadRequestHead(buffered);
//   if (read.state == RequestHeadRead::State::Incomplete) ...   // wait for more bytes
//   if (read.state == RequestHeadRead::State::Complete) Answer(read.head), buffered.erase(0, read.length);
//
// Lines may end in CRLF or a bare LF; blank lines before the request line are
// skipped. The target is origin-form ("/main.txt?x=1") or absolute-form
// ("http://host/main.txt"); its path is percent-decoded, its query dropped.
// A head is Bad when its request line is not "METHOD TARGET HTTP/1.0|1" or a
// field is not "name: value" (a folded line, a blank before the colon, a
// Content-Length that is not one number), and TooBig when it is not complete
// within `maxBytes`. Of the other fields only Accept-Encoding is read (every
// one of them, as one list).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morva::switchboard {

inline constexpr size_t kMaxRequestHeadBytes = 16 * 1024;

struct RequestHead {
  std::string method;     // as sent: "GET"
  std::string path;       // decoded, query and fragment dropped: "/main.txt"
  int minorVersion = 1;   // HTTP/1.0 or HTTP/1.1
  bool keepAlive = true;  // another request may follow on the connection
  bool hasBody = false;   // a Content-Length above 0, or a Transfer-Encoding
  uint64_t contentLength = 0;
  bool acceptsGzip = false;  // Accept-Encoding allows gzip (AcceptsGzip)
};

struct RequestHeadRead {
  enum class State { Incomplete, Complete, Bad, TooBig };
  State state = State::Incomplete;
  size_t length = 0;  // bytes of the head, its blank line included, when Complete
  RequestHead head;   // when Complete
};

RequestHeadRead ReadRequestHead(std::string_view bytes, size_t maxBytes = kMaxRequestHeadBytes);

// True when an Accept-Encoding list ("gzip, deflate, br", "*;q=0.5",
// "gzip;q=0") lets the answer be gzip-compressed: gzip (or x-gzip) listed
// with a weight above 0, or, when neither is listed, "*" with one. Names are
// case-blind; an entry whose weight is not a number counts as not listed.
bool AcceptsGzip(std::string_view acceptEncoding);

// "%2e%2e/a%20b" -> "../a b"; a "%" not followed by two hex digits stays.
std::string PercentDecoded(std::string_view text);

}  // namespace morva::switchboard
