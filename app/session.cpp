#include "app/session.h"

#include <stdlib.h>

#include <cstring>
#include <iostream>
#include <span>
#include <string_view>
#include <unordered_map>

#include "app/game_app.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/image/image.h"
#include "platform/sdk/event_journal.h"
#include "platform/sdk/sim/simulators.h"

namespace morva {

namespace {

constexpr const char* kKind = "morva session";

// Running 64-bit hash: a byte is xored in before the multiplication, so the order of the bytes
// counts. Changing a constant makes the digests in existing recordings stop matching.
struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void Text(std::string_view s) {
    // The length goes in first, so that "ab" then "c" hashes differently from "a" then "bc".
    const uint64_t n = s.size();
    Bytes(&n, sizeof n);
    Bytes(s.data(), s.size());
  }
  // Hashes the bit pattern, not the value: 0.0 and -0.0 differ, and so does a result that is off
  // in its last bit.
  void Float(float f) { Bytes(&f, sizeof f); }
};

// Walks the tree parent first, children in their stored order. The child count goes in before the
// children, so a nested object and a sibling with the same fields do not hash alike.
void HashObject(Fnv& fnv, const GameObject& g) {
  fnv.Text(g.name());
  const Transform& t = const_cast<GameObject&>(g).transform();
  for (float f :
       {t.localPosition.x, t.localPosition.y, t.localPosition.z, t.localRotation.x, t.localRotation.y,
        t.localRotation.z, t.localRotation.w, t.localScale.x, t.localScale.y, t.localScale.z})
    fnv.Float(f);
  const char active = g.activeSelf() ? 1 : 0;
  fnv.Bytes(&active, 1);
  const uint64_t children = g.children().size();
  fnv.Bytes(&children, sizeof children);
  for (const auto& c : g.children()) HashObject(fnv, *c);
}

// Two hex digits for each byte value, in one table.
struct HexPairs {
  char pairs[256][2];
  constexpr HexPairs() : pairs() {
    constexpr char kHex[] = "0123456789abcdef";
    // The high four bits come first: byte 0xaf becomes 'a', 'f'. The digits must stay lowercase,
    // because Unhex decodes letters from 'a'.
    for (int i = 0; i < 256; ++i) pairs[i][0] = kHex[i >> 4], pairs[i][1] = kHex[i & 0xf];
  }
};
constexpr HexPairs kHexPairs;

// Writes `bytes` as lowercase hex at `to` (2 characters a byte).
void HexInto(std::span<const uint8_t> bytes, char* to) {
  // The caller provides the room, two characters a byte; no terminator is written.
  for (uint8_t b : bytes) {
    std::memcpy(to, kHexPairs.pairs[b], 2);
    to += 2;
  }
}

std::string Hex(std::string_view bytes) {
  std::string out(bytes.size() * 2, '\0');
  HexInto({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, out.data());
  return out;
}

// Printable ASCII without '"' and '\\': the JSON text of such a string is
// the string itself between quotes. Written to let the compiler take many
// bytes at a time.
bool PlainAscii(std::string_view text) {
  // The tests are gathered without an early exit, so the whole text is scanned. Empty text counts
  // as plain.
  unsigned char special = 0;
  for (unsigned char c : text)
    special |= static_cast<unsigned char>((c < 0x20) | (c >= 0x80) | (c == '"') | (c == '\\'));
  return special == 0;
}

// Escapes nothing, so the text must have passed PlainAscii.
void AppendQuoted(std::string_view text, std::string& out) {
  out += '"';
  out += text;
  out += '"';
}

// Writes one value as compact JSON. It recurses by hand through objects and arrays so that a
// binary value at any depth comes out as a hex string, which the replay reads back as an ordinary
// string. Text that is not valid UTF-8 gets replacement characters instead of throwing.
void AppendValue(const nlohmann::json& v, std::string& out) {
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, value] : v.items()) {
        if (!first) out += ',';
        first = false;
        if (PlainAscii(key))
          AppendQuoted(key, out);
        else
          out += nlohmann::json(key).dump(-1, ' ', false, kReplace);
        out += ':';
        AppendValue(value, out);
      }
      out += '}';
      return;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const nlohmann::json& value : v) {
        if (!first) out += ',';
        first = false;
        AppendValue(value, out);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::binary: {
      const std::vector<uint8_t>& bytes = v.get_binary();
      const size_t at = out.size();
      // Two quotes plus two digits a byte: 3 bytes take 8 characters. Growing once lets the hex be
      // written in place, without a temporary string.
      out.resize(at + 2 + bytes.size() * 2);
      out[at] = '"';
      HexInto(bytes, &out[at + 1]);
      out.back() = '"';
      return;
    }
    case nlohmann::json::value_t::string: {
      const std::string& text = v.get_ref<const std::string&>();
      if (PlainAscii(text)) {
        AppendQuoted(text, out);
        return;
      }
      // Text with quotes, backslashes, control characters or non-ASCII bytes goes to the library's
      // dump below, which escapes what needs it.
      break;
    }
    default:
      break;
  }
  out += v.dump(-1, ' ', false, kReplace);  // numbers, booleans, null, other strings
}

// The bytes of the binary values in `v` and below.
size_t BinaryBytes(const nlohmann::json& v) {
  if (v.is_binary()) return v.get_binary().size();
  size_t bytes = 0;
  if (v.is_structured())
    for (const nlohmann::json& child : v) bytes += BinaryBytes(child);
  return bytes;
}

std::string Unhex(const std::string& hex) {
  // Expects the lowercase digits HexInto writes: 'f' gives 15, so "4f" becomes (4 << 4) | 15 = 79.
  // Other characters are not detected, and an odd last digit is ignored by the loop.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>((nibble(hex[i]) << 4) | nibble(hex[i + 1]));
  return out;
}

// The seven numbers are read by position: width, height, dpi, then the safe area's x, y, width and
// height. OnReading and Started build the array in this order.
void ApplyScreen(GameApp& app, const nlohmann::json& v) {
  ScreenInfo& sc = app.device().screen;
  sc.width = v[0].get<int>();
  sc.height = v[1].get<int>();
  sc.dpi = v[2].get<float>();
  sc.safeArea = {v[3].get<float>(), v[4].get<float>(), v[5].get<float>(), v[6].get<float>()};
}

// Relies on dump() throwing for invalid UTF-8 under its default error handling; the dumped text
// itself is thrown away.
bool ValidUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// Replay maps these words back, and there too whatever is not "down" or "move" counts as up, so a
// further phase would have to be added in both places.
const char* PhaseName(PointerPhase p) {
  return p == PointerPhase::Down ? "down" : p == PointerPhase::Move ? "move" : "up";
}

}  // namespace

// Set by the build. ForReplay accepts a recording only if its header carries exactly this text.
const char* GameVersion() { return MORVA_VERSION; }

void AppendSessionLine(const nlohmann::json& line, std::string& out) {
  // Room for the pictures' hex at once: a line that grew by doubling would
  // fault in and copy a few times what it finally holds.
  out.reserve(out.size() + 2 * BinaryBytes(line) + 256);
  // Newlines inside strings are escaped, so one value stays on one line and ForReplay can read the
  // file with getline.
  AppendValue(line, out);
  out += '\n';
}

// Covers the scene objects, the preferences and the log, so a difference in any of these changes
// the result. It has to be taken at the same point in both runs: after the last frame, before
// anything else changes the app.
std::string SessionDigest(GameApp& app) {
  Fnv fnv;
  Engine& e = app.engine();
  auto scene = [&](int id) {
    const std::vector<GameObject*> roots = e.SceneRoots(id);
    const uint64_t n = roots.size();
    fnv.Bytes(&n, sizeof n);
    for (GameObject* g : roots) HashObject(fnv, *g);
  };
  // Before the start the active scene is left out, and the kept-alive objects alone are hashed.
  if (app.started()) scene(e.activeSceneId());
  scene(Engine::kKeepAliveScene);
  for (const PrefStore::Entry& entry : app.prefs().All()) {
    fnv.Text(entry.key);
    if (const int* i = std::get_if<int>(&entry.value))
      fnv.Bytes(i, sizeof *i);
    else
      fnv.Text(std::get<std::string>(entry.value));
  }
  // The data folder's own path is the run's, not the session's.
  const std::string data = ResolveDataDir(app.options()).string();
  // `line` is a copy, so the app's own log keeps the real path. The test for an empty path
  // matters: an empty needle is found everywhere, and the loop would not end.
  for (std::string line : app.logLines().Since(0)) {
    for (size_t at = line.find(data); !data.empty() && at != std::string::npos; at = line.find(data, at))
      line.replace(at, data.size(), "DATA");
    fnv.Text(line);
  }
  // Sixteen digits and the terminator. Leading zeros are kept, so the digests can be compared as
  // text.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(fnv.h));
  return out;
}

// ---- Clocks -----------------------------------------------------------

class Session::RecordingClock final : public Clock {
 public:
  RecordingClock(Session& s, std::unique_ptr<Clock> inner) : s_(s), inner_(std::move(inner)) {}
  // A reading is what opens a recorded frame, so an extra call to Now() adds an extra line to the
  // recording.
  double Now() override {
    const double v = inner_->Now();
    s_.OnReading(v);
    return v;
  }
  Clock* wrapped() override { return inner_.get(); }

 private:
  Session& s_;
  std::unique_ptr<Clock> inner_;
};

// Returns the recorded readings one after another, without looking at real time. Taking a reading
// is also what moves the session on to the next recorded frame.
class Session::ReplayClock final : public Clock {
 public:
  explicit ReplayClock(Session& s) : s_(s) {}
  double Now() override {
    // Past the last recorded frame time stands still at the last reading.
    if (s_.reading_ >= s_.lines_.size()) return last_;
    last_ = s_.lines_[s_.reading_]["c"].get<double>();
    // From here on `reading_` is one past the frame being played, which is why Arrange subtracts
    // 1. Replay's loop also depends on this step to come to an end.
    ++s_.reading_;
    s_.drain_ = 0;
    return last_;
  }

 private:
  Session& s_;
  double last_ = 0;
};

// In a replay the clock passed in is dropped. Either wrapper keeps a reference to this session.
std::unique_ptr<Clock> Session::WrapClock(std::unique_ptr<Clock> inner) {
  if (replaying_) return std::make_unique<ReplayClock>(*this);
  return std::make_unique<RecordingClock>(*this, std::move(inner));
}

std::function<int64_t()> Session::WrapWallClock(std::function<int64_t()> inner) {
  if (!replaying_)
    return [this, inner = std::move(inner)] {
      const int64_t v = inner();
      // The first push turns the missing member into an array, so a frame without wall-clock
      // readings has no "w" at all.
      frame_["w"].push_back(v);
      return v;
    };
  return [this, inner = std::move(inner)] {
    // The values of all frames lie in one list and are handed out in order, whichever frame asks.
    // Once they run out the replay is marked as diverged and goes on with the passed-in clock.
    if (wallNext_ < wall_.size()) return wall_[wallNext_++];
    Diverge("the wall clock was read more often than in the recording");
    return inner();
  };
}

// ---- HTTP answered from the file ---------------------------------------

class Session::ReplayHttp final : public Http {
 public:
  ReplayHttp(Session& s, Engine& engine) : s_(s), engine_(engine) {}

  HttpRequest Get(std::string url) override { return Begin<HttpResult>(std::move(url), {}); }
  using Http::GetImage;
  // The validators are not needed: the recorded answer already is what the server replied to them,
  // a 304 included.
  ImageRequest GetImage(std::string url, HttpValidators send, PictureBudget budget) override {
    (void)send;
    return Begin<ImageResult>(std::move(url), std::move(budget));
  }
  int inFlight() const override { return static_cast<int>(live_.size()); }

 private:
  // Writes the journal entries for a request and its end, for those who read the journal; without
  // a journal service it does nothing.
  void Journal(const char* event, Json details) {
    if (auto* j = engine_.Service<EventJournal>())
      j->Record(engine_.time().realtimeSinceStartup(), "http", event, std::move(details));
  }

  // Reads back either form RecordHttp writes: hex for a body that was not UTF-8, plain text
  // otherwise.
  static void Fill(const Json& rec, HttpResult& r, const PictureBudget&) {
    r.body = rec.contains("bodyHex") ? Unhex(rec["bodyHex"].get<std::string>()) : rec.value("body", "");
  }
  static void Fill(const Json& rec, ImageResult& r, const PictureBudget& budget) {
    r.validators.etag = rec.value("etag", "");
    r.validators.lastModified = rec.value("lastModified", "");
    r.bytes = rec.value("bytes", size_t{0});
    const std::string encoded = Unhex(rec.value("encoded", ""));
    // An answer without picture bytes keeps its validators and byte count but gets no image.
    if (encoded.empty()) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(encoded.data());
    const std::span<const uint8_t> span(bytes, encoded.size());
    // Decoded here, inside the task that delivers the answer, so the image is there before the
    // request completes. Bytes that do not decode leave the image empty.
    DecodedImage d = DecodeImage(span);
    if (!d.ok()) return;
    r.image = std::move(d.image);
    r.encoded.assign(bytes, bytes + encoded.size());
    // The permits a recorded run held by now are at least those held here
    // (it took them before its decodes), so the permit is free at once.
    if (budget.limited())
      budget.Acquire(static_cast<int64_t>(DecodedImageBytes(span)),
                     [&r](PicturePermit permit) { r.picture = std::move(permit); });
  }
  static size_t Bytes(const HttpResult& r) { return r.body.size(); }
  // The recorded count, not the size of `encoded`, so that the journal repeats the number the
  // recorded run had.
  static size_t Bytes(const ImageResult& r) { return r.bytes; }

  // Starts a request that is answered from the recording. The answer is looked up by queue tag, so
  // the replay must draw its tags in the same order as the recorded run; the URL serves as the
  // check. On a mismatch the divergence is noted and the recorded answer is still given.
  template <class Result>
  BasicRequest<Result> Begin(std::string url, PictureBudget budget) {
    MainThreadQueue& queue = engine_.mainThread();
    const uint64_t tag = queue.NewTag();
    auto transfer = std::make_shared<BasicTransfer<Result>>();
    transfer->url = url;
    live_[tag] = engine_.time().frameCount();
    Journal("get", {{"url", url}});
    auto it = s_.http_.find(tag);
    if (it != s_.http_.end() && it->second.value("url", "") != url)
      s_.Diverge("request " + std::to_string(tag) + " asks for " + url + ", the recording for " +
                 it->second.value("url", ""));
    // Null when the recording holds no answer, for instance because the run ended first; such a
    // request stays unanswered.
    std::shared_ptr<Json> rec = it == s_.http_.end() ? nullptr : std::make_shared<Json>(it->second);
    Post(tag, transfer, rec, std::move(budget));
    // The hook given to the request forgets the tag; the posted task then finds nothing in `live_`
    // and completes nothing.
    return BasicRequest<Result>(transfer, [this, tag](BasicTransfer<Result>&) { live_.erase(tag); });
  }

  // As the real client does: a result found in its request's own frame waits
  // for the next.
  template <class Result>
  void Post(uint64_t tag, std::shared_ptr<BasicTransfer<Result>> t, std::shared_ptr<Json> rec,
            PictureBudget budget) {
    engine_.mainThread().Post(tag, [this, tag, t, rec, budget = std::move(budget)]() mutable {
      auto it = live_.find(tag);
      if (it == live_.end() || !rec) return;
      // A request made in frame 12 and reached in frame 12 is posted again under the same tag; in
      // frame 13 it is delivered. The tag then stands in two recorded drains, and the replay has
      // to post it twice to match.
      if (engine_.time().frameCount() <= it->second) {
        Post(tag, std::move(t), std::move(rec), std::move(budget));
        return;
      }
      // Removed before completion, so a handler that asks `inFlight` no longer counts this
      // request.
      live_.erase(it);
      Result r;
      r.status = rec->value("status", 0L);
      r.networkError = rec->value("networkError", false);
      r.httpError = rec->value("httpError", false);
      r.error = rec->value("error", "");
      Fill(*rec, r, budget);
      Journal("done", {{"url", t->url},
                       {"status", r.status},
                       {"networkError", r.networkError},
                       {"httpError", r.httpError},
                       {"error", r.error},
                       {"bytes", Bytes(r)}});
      // The result must be in place before Complete, since that is what tells the requester to
      // read it.
      t->result = std::move(r);
      t->completion.Complete();
    });
  }

  Session& s_;
  Engine& engine_;
  std::unordered_map<uint64_t, uint64_t> live_;  // tag -> the frame it was asked in
};

std::shared_ptr<Http> Session::MakeReplayHttp(Engine& engine) {
  return std::make_shared<ReplayHttp>(*this, engine);
}

// Builds the hooks through which the HTTP client reports delivered answers. They are filed in the
// open frame under their tag, and the member names must match those ReplayHttp and ForReplay read.
CurlHttpOptions::Delivered Session::RecordHttp() {
  CurlHttpOptions::Delivered d;
  d.text = [this](uint64_t tag, const std::string& url, const HttpResult& r) {
    Json h = {{"tag", tag},
              {"url", url},
              {"status", r.status},
              {"networkError", r.networkError},
              {"httpError", r.httpError},
              {"error", r.error}};
    // A body that is not UTF-8 text is kept byte for byte as hex.
    if (ValidUtf8(r.body))
      h["body"] = r.body;
    else
      h["bodyHex"] = Hex(r.body);
    frame_["h"].push_back(std::move(h));
  };
  d.image = [this](uint64_t tag, const std::string& url, const ImageResult& r) {
    Json h = {{"tag", tag},
              {"url", url},
              {"status", r.status},
              {"networkError", r.networkError},
              {"httpError", r.httpError},
              {"error", r.error},
              {"etag", r.validators.etag},
              {"lastModified", r.validators.lastModified},
              {"bytes", r.bytes}};
    // The file's bytes as they are: the line is written with them in hex
    // (AppendSessionLine), once, when the frame is over.
    h["encoded"] = Json::binary(r.encoded);
    frame_["h"].push_back(std::move(h));
  };
  return d;
}

// ---- Recording ----------------------------------------------------------

Session::~Session() = default;

// Opens the file right away, emptying one that exists, so a path that cannot be written is
// reported before the game runs.
std::unique_ptr<Session> Session::ForRecording(const std::filesystem::path& file, std::string& error) {
  std::unique_ptr<Session> s(new Session());
  s->out_.open(file, std::ios::binary | std::ios::trunc);
  if (!s->out_) {
    error = "cannot write " + file.string();
    return nullptr;
  }
  s->frame_ = Json::object();
  return s;
}

void Session::OnReading(double reading) {
  // Must come first: `frame_` is replaced below, and what the last frame gathered would be lost.
  FlushFrame();
  // Events posted since the previous reading are applied in this frame.
  Json line = Json::object();
  if (!inputs_.empty()) line["in"] = std::move(inputs_);
  // The list was moved from, so it is set to an empty array again for the next frame.
  inputs_ = Json::array();
  if (!logs_.empty()) line["log"] = std::move(logs_);
  logs_ = Json::array();
  if (!actions_.empty()) line["sdk"] = std::move(actions_);
  actions_ = Json::array();
  // Present on every frame line; ForReplay treats a line without it as the end of the usable
  // recording.
  line["c"] = reading;
  // Until then the header is still to come and will carry the starting screen and network state,
  // and `app_` may not be set yet.
  if (headerWritten_) {
    // What the window (its size) and the driver (the network) change
    // between frames.
    const Device& d = app_->device();
    const ScreenInfo& sc = d.screen;
    Json screen = {sc.width,          sc.height,         sc.dpi, sc.safeArea.x, sc.safeArea.y,
                   sc.safeArea.width, sc.safeArea.height};
    // Written on a change only: after one resize, a single line has "screen" and the following
    // ones do not. Replay leaves the last size in force.
    if (screen != screen_) line["screen"] = screen_ = std::move(screen);
    if (d.reachable() != reachable_) line["reachable"] = reachable_ = d.reachable();
  }
  frame_ = std::move(line);
  drain_ = 0;
  haveFrame_ = true;
}

// Closes the open frame, if there is one, and counts it. Calling it twice in a row is harmless,
// because the second call finds no frame.
void Session::FlushFrame() {
  if (!haveFrame_) return;
  Json line = std::move(frame_);
  frame_ = Json::object();
  haveFrame_ = false;
  ++frames_;
  if (!headerWritten_) {
    // Kept until Started writes the header, which has to be the first line of the recording.
    lines_.push_back(std::move(line));  // the header is not written yet
    return;
  }
  Write(line);
}

void Session::Write(const Json& line) {
  std::string text;
  AppendSessionLine(line, text);
  if (!inMemory_) {
    out_ << text;
    return;
  }
  if (overCap_) return;
  // Tested before storing, so the kept text stays within the cap. Once passed, everything is
  // dropped rather than the oldest lines, as a replay needs the recording from its first frame.
  if (memoryBytes_ + text.size() > cap_) {
    overCap_ = true;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<std::string>().swap(memory_);
    memoryBytes_ = 0;
    std::cerr << "morva: the session's recording passed its cap of " << (cap_ >> 20)
              << " MiB; F10 has nothing to save from now on\n";
    return;
  }
  memoryBytes_ += text.size();
  memory_.push_back(std::move(text));
}

std::unique_ptr<Session> Session::InMemory(size_t cap) {
  std::unique_ptr<Session> s(new Session());
  s->inMemory_ = true;
  s->cap_ = cap;
  s->frame_ = Json::object();
  return s;
}

// Writes the recording so far as a complete, replayable file and returns the sentence to show, on
// failure too. The session itself is left unchanged, so play and recording go on and a later
// report can be saved.
std::string Session::SaveReport(GameApp& app, const std::filesystem::path& file) {
  if (overCap_)
    return "no bug report: the recording passed its cap of " + std::to_string(cap_ >> 20) + " MiB";
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& text : memory_) out << text;
  // The open frame is written without being flushed, since it may still gather more. It is counted
  // below: 300 closed frames and an open one give 301.
  if (haveFrame_) {
    std::string text;
    AppendSessionLine(frame_, text);
    out << text;
  }
  const Json end = {{"end", {{"frames", frames_ + (haveFrame_ ? 1 : 0)}, {"digest", SessionDigest(app)}}}};
  out << end.dump() << '\n';
  // Closed before the check, so that a failure to write out the buffered rest is noticed as well.
  out.close();
  if (!out) return "cannot write the bug report " + file.string();
  return "bug report saved: " + file.string() + " (replay it with morva --replay FILE)";
}

// The log is part of the digest, so a line that does not come from the game must be recorded too.
// It goes out with the next frame, and Replay writes it before that frame's tick.
void Session::LogFromOutside(GameApp& app, const std::string& line) {
  app.engine().log().Write(line);
  logs_.push_back(line);
}

// Connects the session to an initialised app. The observers are for recording alone, because a
// replay feeds input and player actions in itself; the sequencer serves both. Finish and Replay
// take the sequencer off again.
void Session::Attach(GameApp& app) {
  app_ = &app;
  if (!replaying_) {
    app.input().SetPostObserver([this](const PointerEvent& e) {
      // Phase, id, x, y: Replay reads these by position.
      inputs_.push_back({PhaseName(e.phase), e.id, e.position.x, e.position.y});
    });
    if (auto* sims = app.engine().Service<sdk::sim::Simulators>())
      sims->onPlayerAction = [this](const std::string& action) { actions_.push_back(action); };
  }
  app.engine().mainThread().SetSequencer(this);
}

// Runs from the app's Start, before the first scene loads. A replay puts the header's state into
// the app here; a recording writes that state as the header and then the frames held back until
// now.
void Session::Started() {
  GameApp& app = *app_;
  if (replaying_) {
    if (header_.contains("screen")) ApplyScreen(app, header_["screen"]);
    app.device().SetReachable(header_.value("reachable", true));
    for (const auto& [key, value] : header_["prefs"].items()) {
      // The JSON type keeps the preference's type: whole numbers go back as ints, the rest as
      // strings.
      if (value.is_number_integer())
        app.prefs().SetInt(key, value.get<int>());
      else
        app.prefs().SetString(key, value.get<std::string>());
    }
    return;
  }
  // What the game starts from: set before its first scene loads (the
  // driver may set preferences before that).
  Json prefs = Json::object();
  for (const PrefStore::Entry& entry : app.prefs().All()) {
    if (const int* i = std::get_if<int>(&entry.value))
      prefs[entry.key] = *i;
    else
      prefs[entry.key] = std::get<std::string>(entry.value);
  }
  const ScreenInfo& sc = app.device().screen;
  screen_ = {sc.width,          sc.height,         sc.dpi, sc.safeArea.x, sc.safeArea.y,
             sc.safeArea.width, sc.safeArea.height};
  reachable_ = app.device().reachable();
  Json cache = Json::array();
  std::error_code ec;
  const std::filesystem::path data = ResolveDataDir(app.options());
  // With the error code, a folder that is missing or cannot be read ends the listing instead of
  // throwing.
  for (auto it = std::filesystem::recursive_directory_iterator(data, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) cache.push_back(std::filesystem::relative(it->path(), data, ec).string());
  Json header = {{"kind", kKind},
                 {"version", GameVersion()},
                 {"seed", app.options().seed},
                 {"offline", app.options().offline},
                 {"reachable", reachable_},
                 {"deployment", app.settings().deployment},
                 {"sim", app.settings().sim},
                 {"prefs", prefs},
                 {"screen", screen_},
                 {"dataFiles", cache}};
  Write(header);
  headerWritten_ = true;
  // The held-back frames follow the header in their original order; later ones go straight to
  // Write.
  for (const Json& line : lines_) Write(line);
  lines_.clear();
  inputs_ = Json::array();  // posted before the game began: never applied to it
  // `logs_` is not emptied: its lines are already in the log that the digest covers, so they still
  // have to be recorded.
  actions_ = Json::array();
}

// Closes the last frame first, so that the count includes it. A recording file then gets its "end"
// line, without which ForReplay calls it cut short.
void Session::Finish(GameApp& app) {
  FlushFrame();
  app.engine().mainThread().SetSequencer(nullptr);
  if (inMemory_) return;
  Json end = {{"end", {{"frames", frames_}, {"digest", SessionDigest(app)}}}};
  out_ << end.dump() << '\n';
  out_.flush();
}

// Decides which waiting main-thread tasks run in this drain. Recording takes them as they come and
// notes their tags; replaying picks the recorded tags in the recorded order. False means that a
// recorded task has not arrived yet and the caller should ask again; with `quiet` set, a missing
// task is a divergence and is skipped.
bool Session::Arrange(std::vector<MainThreadQueue::Entry>& waiting, std::vector<MainThreadQueue::Entry>& run,
                      bool quiet) {
  if (!replaying_) {
    if (waiting.empty()) {
      // An empty drain is counted but not written, which keeps idle frames short.
      ++drain_;
      return true;
    }
    Json tags = Json::array();
    for (auto& e : waiting) tags.push_back(e.tag);
    // `run` is expected to come in empty, because what it held is swapped into `waiting` and
    // cleared.
    run.swap(waiting);
    waiting.clear();
    Json& drains = frame_["q"];
    // One list per drain of the frame; a frame drains once unless a caller
    // drains it again.
    while (drains.size() < drain_) drains.push_back(Json::array());
    drains.push_back(std::move(tags));
    ++drain_;
    return true;
  }
  // Replaying: the recorded drain's tags, in its order.
  const size_t line = reading_ == 0 ? 0 : reading_ - 1;
  std::vector<uint64_t> wanted;
  if (line < lines_.size()) {
    const Json& q = lines_[line].value("q", Json::array());
    // A drain without a recorded list runs nothing; tasks that are waiting stay for a later one.
    if (drain_ < q.size())
      for (const Json& t : q[drain_]) wanted.push_back(t.get<uint64_t>());
  }
  std::vector<bool> taken(waiting.size(), false);
  std::vector<size_t> order;
  // An entry is matched once at most. With 5, 5 wanted and tags 5, 9, 5 waiting, this picks
  // positions 0 and 2, and 9 stays behind.
  for (uint64_t tag : wanted) {
    size_t i = 0;
    while (i < waiting.size() && (taken[i] || waiting[i].tag != tag)) ++i;
    if (i == waiting.size()) {
      // Nothing has been moved and `drain_` has not been stepped yet, so the same drain can be
      // tried again.
      if (!quiet) return false;  // still on its way
      Diverge("frame " + std::to_string(line) + " ran task " + std::to_string(tag) +
              ", which this replay never posted");
      continue;
    }
    taken[i] = true;
    order.push_back(i);
  }
  for (size_t i : order) run.push_back(std::move(waiting[i]));
  // Entries not picked keep their order for the next drain.
  std::vector<MainThreadQueue::Entry> rest;
  for (size_t i = 0; i < waiting.size(); ++i)
    if (!taken[i]) rest.push_back(std::move(waiting[i]));
  waiting.swap(rest);
  ++drain_;
  return true;
}

// Keeps the first reason only, as later ones may just follow from it. The replay goes on, and its
// exit code still depends on the digests.
void Session::Diverge(const std::string& why) {
  if (diverged_) return;
  diverged_ = true;
  divergence_ = why;
}

// ---- Replaying -------------------------------------------------------------

void Session::ApplyTo(AppOptions& options) const {
  // Has to happen before the app is built from these options. A header without a seed leaves the
  // given one in place.
  options.headless = true;
  options.seed = header_.value("seed", options.seed);
  options.offline = header_.value("offline", false);
}

// Reads and checks the whole file before the game starts. Null comes with `error` set: the file
// cannot be read, is another kind of file, is from another version, or does not end properly.
std::unique_ptr<Session> Session::ForReplay(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string();
    return nullptr;
  }
  std::unique_ptr<Session> s(new Session());
  s->replaying_ = true;
  std::string text;
  size_t n = 0;
  bool ended = false;
  while (std::getline(in, text)) {
    ++n;
    // With exceptions off, a line that is not JSON gives a value that fails the is_object tests
    // below.
    Json j = Json::parse(text, nullptr, false);
    if (n == 1) {
      if (!j.is_object() || j.value("kind", "") != kKind) {
        error = file.string() + " is not a recorded Morva session";
        return nullptr;
      }
      const std::string version = j.value("version", "");
      if (version != GameVersion()) {
        error = file.string() + " was recorded by morva " + version + "; this is morva " + GameVersion();
        return nullptr;
      }
      s->header_ = std::move(j);
      continue;
    }
    // Anything after the "end" line, even a blank line, makes the file count as incomplete.
    if (ended || !j.is_object()) {
      ended = false;
      break;
    }
    if (j.contains("end")) {
      s->end_ = j["end"];
      ended = true;
      continue;
    }
    if (!j.contains("c") || !j["c"].is_number()) break;
    // Answers are gathered by tag across all frames, since a request looks its answer up when it
    // is made; the "q" lists decide when it is delivered.
    for (const Json& h : j.value("h", Json::array())) s->http_[h.value("tag", uint64_t{0})] = h;
    for (const Json& w : j.value("w", Json::array())) s->wall_.push_back(w.get<int64_t>());
    s->lines_.push_back(std::move(j));
  }
  if (n == 0) {
    error = file.string() + " is not a recorded Morva session";
    return nullptr;
  }
  // A break above leaves `ended` false, and a read error stops the loop short of the end of the
  // file; both come out here.
  if (!ended || !in.eof()) {
    error = file.string() + " is cut short (line " + std::to_string(n) + " of a recording that does not end)";
    return nullptr;
  }
  return s;
}

// Plays the loaded frames against the app and returns the exit code: 0 if the digests agree, 1 if
// not.
int Session::Replay(GameApp& app, std::ostream& out) {
  Engine& engine = app.engine();
  // Only the names of the data folder's files are recorded: cached files
  // the recorded run started with are not there now.
  size_t cached = 0;
  // Not counted are the files whose names begin with prefs.sqlite3, as the header carries the
  // preferences, and player.log.
  for (const Json& name : header_.value("dataFiles", Json::array()))
    if (name.get<std::string>().rfind("prefs.sqlite3", 0) != 0 && name.get<std::string>() != "player.log")
      ++cached;
  if (cached)
    std::cerr
        << "morva: the recorded run started with " << cached
        << " more files in its data folder (see the header's dataFiles); this replay starts without them\n";
  app.Start();  // calls Started()
  while (reading_ < lines_.size()) {
    // What happened between frames is applied before the tick, in whose clock reading the
    // recording gathered it.
    const Json& line = lines_[reading_];
    if (auto it = line.find("screen"); it != line.end()) ApplyScreen(app, *it);
    if (auto it = line.find("reachable"); it != line.end()) app.device().SetReachable(it->get<bool>());
    for (const Json& l : line.value("log", Json::array())) engine.log().Write(l.get<std::string>());
    for (const Json& a : line.value("sdk", Json::array())) {
      std::string error;
      auto* sims = engine.Service<sdk::sim::Simulators>();
      // A missing simulator or a refused action is noted as a divergence, and the frame is still
      // played.
      if (!sims || !sdk::sim::PlayerAction(*sims, a.get<std::string>(), error))
        Diverge("the player's " + a.get<std::string>() + " was refused: " + error);
    }
    for (const Json& e : lines_[reading_].value("in", Json::array())) {
      const std::string phase = e[0].get<std::string>();
      app.input().Post({phase == "down"   ? PointerPhase::Down
                        : phase == "move" ? PointerPhase::Move
                                          : PointerPhase::Up,
                        e[1].get<int>(),
                        {e[2].get<float>(), e[3].get<float>()}});
    }
    engine.Tick();
  }
  // Taken off once the frames are through, so that the queue no longer calls into this session.
  engine.mainThread().SetSequencer(nullptr);
  const std::string recorded = end_.value("digest", ""), replayed = SessionDigest(app);
  out << "recorded digest " << recorded << "\nreplayed digest " << replayed << '\n';
  if (diverged_) out << "replay diverged: " << divergence_ << '\n';
  return recorded == replayed ? 0 : 1;
}

}  // namespace morva
