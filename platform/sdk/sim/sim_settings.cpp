/*
 * Turns a JSON settings object into typed simulator and device settings, checking each key by
 * itself. The target structs start out with their defaults, and a Reader overwrites a field only
 * when its key is present and valid; a bad value costs one log line and a missing one nothing.
 * Nested objects are taken out with Section and read by a Reader of their own, whose prefix names
 * the key in the log. The device settings get one further check across fields, which can reject
 * them as a whole.
 */
#include "platform/sdk/sim/sim_settings.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace morva::sdk::sim {

namespace {

using Json = nlohmann::json;

constexpr double kBaselineDpi = 160;  // one dp is one pixel at this density

// JSON formatting keeps log lines short: 0.5 prints as 0.5, where std::to_string would give
// 0.500000.
std::string Shown(double v) {
  Json j = v;
  return j.dump();
}

// Reads keys of one object ("admob", "second", ...) with their checks.
class Reader {
 public:
  // Holds references to `object` and `log`, so both must outlive the reader. That is why the
  // parsers store each Section result in a named local before building a Reader on it.
  Reader(const Json& object, std::string prefix, Log& log)
      : object_(object), prefix_(std::move(prefix)), log_(log) {}

  // On entry `out` holds the default, which is both what stays after a bad value and what the log
  // reports. Both limits are inclusive. The type test must come first, as get<double>() throws on
  // a string, for example.
  void Number(const char* key, double& out, double min, double max) {
    const Json* v = Find(key);
    if (!v) return;
    if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < min ||
        v->get<double>() > max) {
      Bad(key, "must be a number from " + Shown(min) + " to " + Shown(max), Shown(out));
      return;
    }
    out = v->get<double>();
  }
  void Whole(const char* key, int& out, int min, int max) {
    const Json* v = Find(key);
    if (!v) return;
    // An unsigned JSON integer beyond the signed range would wrap when read signed.
    const bool whole =
        v->is_number_unsigned() ? v->get<uint64_t>() <= static_cast<uint64_t>(max) : v->is_number_integer();
    // A float such as 2.0 is refused even though its value is whole. When `whole` is false, the
    // signed reads are skipped.
    if (!whole || v->get<long long>() < min || v->get<long long>() > max) {
      Bad(key, "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max),
          std::to_string(out));
      return;
    }
    // Cannot overflow, since the value lies between two ints by now.
    out = v->get<int>();
  }
  void Flag(const char* key, bool& out) {
    const Json* v = Find(key);
    if (!v) return;
    if (!v->is_boolean()) {
      Bad(key, "must be true or false", out ? "true" : "false");
      return;
    }
    out = v->get<bool>();
  }
  void Text(const char* key, std::string& out, bool allowEmpty) {
    const Json* v = Find(key);
    if (!v) return;
    if (!v->is_string() || (!allowEmpty && v->get<std::string>().empty())) {
      Bad(key, allowEmpty ? "must be a string" : "must be a non-empty string", Json(out).dump());
      return;
    }
    out = v->get<std::string>();
  }
  void Texts(const char* key, std::vector<std::string>& out) {
    const Json* v = Find(key);
    if (!v) return;
    // One bad element rejects the whole list, while an empty list is accepted. Once `good` is
    // false the && chain stops evaluating, so get<std::string>() is not called on an element of
    // another type, where it would throw.
    bool good = v->is_array();
    if (good)
      for (const Json& e : *v) good = good && e.is_string() && !e.get<std::string>().empty();
    if (!good) {
      Bad(key, "must be a list of non-empty strings", Json(out).dump());
      return;
    }
    out = v->get<std::vector<std::string>>();
  }
  void Timing(const char* key, RewardTiming& out) {
    const Json* v = Find(key);
    if (!v) return;
    // Anything but a string becomes "", which matches no choice and ends in the same error as an
    // unknown word.
    const std::string s = v->is_string() ? v->get<std::string>() : "";
    if (s == "beforeClose")
      out = RewardTiming::BeforeClose;
    else if (s == "afterClose")
      out = RewardTiming::AfterClose;
    else if (s == "never")
      out = RewardTiming::Never;
    else
      Bad(key, "must be \"beforeClose\", \"afterClose\" or \"never\"", Json(RewardTimingName(out)).dump());
  }
  void Seed(const char* key, uint64_t& out) {
    const Json* v = Find(key);
    if (!v) return;
    // The parser stores non-negative integers as unsigned, but a JSON value built in code from an
    // int is signed; the second test lets those through when they are 0 or more.
    if (!v->is_number_unsigned() && !(v->is_number_integer() && v->get<long long>() >= 0)) {
      Bad(key, "must be a whole number, 0 or more", std::to_string(out));
      return;
    }
    out = v->get<uint64_t>();
  }
  // [x, y, width, height] inside a screen of `width` x `height` pixels.
  void SafeArea(const char* key, Rect& out, int width, int height) {
    const Json* v = Find(key);
    if (!v) return;
    bool good = v->is_array() && v->size() == 4;
    // Stops at the first element that is not a finite number, so the reads below do not throw.
    for (size_t i = 0; good && i < 4; ++i) good = (*v)[i].is_number() && std::isfinite((*v)[i].get<double>());
    if (good) {
      const double x = (*v)[0].get<double>(), y = (*v)[1].get<double>(), w = (*v)[2].get<double>(),
                   h = (*v)[3].get<double>();
      // On a screen 1000 wide, x = 100 and w = 850 leave insets of 100 on the left and 1000 - 100
      // - 850 = 50 on the right. The larger one, 100, is held against the limit, which covers both
      // sides with one comparison.
      good = x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= width && y + h <= height &&
             std::max(x, width - x - w) <= width * kMaxSafeAreaInset &&
             std::max(y, height - y - h) <= height * kMaxSafeAreaInset;
    }
    if (!good) {
      // The fallback named here is true only because the caller fills `out` with the full screen
      // first.
      Bad(key,
          "must be [x, y, width, height] in pixels inside the screen, no side's inset more than a quarter of "
          "the "
          "screen",
          "the whole screen");
      return;
    }
    out = {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>(), (*v)[3].get<float>()};
  }
  void Platform(const char* key, DevicePlatform& out) {
    const Json* v = Find(key);
    if (!v) return;
    // Matching is exact, so "Android" is refused; "ios" is accepted as a second spelling of
    // "iphone".
    const std::string s = v->is_string() ? v->get<std::string>() : "";
    if (s == "android")
      out = DevicePlatform::Android;
    else if (s == "iphone" || s == "ios")
      out = DevicePlatform::IPhone;
    else if (s == "desktop")
      out = DevicePlatform::Desktop;
    else
      Bad(key, "must be \"android\", \"iphone\" or \"desktop\"", "\"android\"");
  }
  // The object under `key`, or an empty one (with a log line if it is not
  // an object).
  Json Section(const char* key) {
    // The section comes back as a copy. For a missing or malformed one the empty object makes each
    // later lookup fail quietly, so its defaults stay without a log line per key.
    const Json* v = Find(key);
    if (!v) return Json::object();
    if (!v->is_object()) {
      Bad(key, "must be an object", "the defaults");
      return Json::object();
    }
    return *v;
  }

  // The keys both ad networks share; the reader's prefix decides which network a log line names.
  void Common(AdNetworkSettings& s) {
    Number("fill", s.fill, 0, 1);
    Number("loadLatency", s.loadLatency, 0, 3600);
    Flag("autoClose", s.autoClose);
    Number("autoCloseSeconds", s.autoCloseSeconds, 0, 3600);
    Flag("neverClose", s.neverClose);
    Number("eventDelaySeconds", s.eventDelaySeconds, 0, 3600);
    Flag("failNextLoad", s.failNextLoad);
  }

 private:
  // A key set to null counts as present, so it fails the type check and is logged, unlike a
  // missing key.
  const Json* Find(const char* key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }
  // With prefix "admob." and key "fill" the line names "admob.fill". The caller keeps the old
  // value; this only reports it.
  void Bad(const char* key, const std::string& rule, const std::string& fallback) {
    log_.Write("SDK simulator settings: \"" + prefix_ + key + "\" " + rule + "; using " + fallback);
  }

  const Json& object_;
  std::string prefix_;
  Log& log_;
};

}  // namespace

const char* RewardTimingName(RewardTiming t) {
  switch (t) {
    case RewardTiming::BeforeClose:
      return "beforeClose";
    case RewardTiming::AfterClose:
      return "afterClose";
    case RewardTiming::Never:
      return "never";
  }
  return "beforeClose";
}

// Keeps the first occurrence of each name: default "a", banner "b" and the list "b", "c" give a,
// b, c. The order matters, because Initialize starts the loads in it and each load may take the
// next random draw.
std::vector<std::string> SecondNetworkSettings::AutoPlacements() const {
  std::vector<std::string> out;
  auto add = [&out](const std::string& p) {
    if (!p.empty() && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  add(defaultPlacement);
  add(bannerPlacement);
  for (const auto& p : placements) add(p);
  return out;
}

SimSettings ParseSimSettings(const nlohmann::json& settings, Log& log) {
  SimSettings s;
  if (!settings.is_object()) {
    // Null stands for no settings at all and is accepted silently; another type, such as a list,
    // is reported.
    if (!settings.is_null())
      log.Write("SDK simulator settings: the settings must be a JSON object; using the defaults");
    return s;
  }
  Reader top(settings, "", log);
  top.Seed("seed", s.seed);
  top.Flag("threadedEvents", s.threadedEvents);

  const Json admob = top.Section("admob");
  Reader a(admob, "admob.", log);
  a.Common(s.admob);
  a.Timing("rewardTiming", s.admob.rewardTiming);
  a.Text("rewardType", s.admob.rewardType, true);
  a.Number("rewardAmount", s.admob.rewardAmount, 0, 1e9);

  const Json second = top.Section("second");
  Reader b(second, "second.", log);
  b.Common(s.second);
  b.Flag("autoReloadAfterShow", s.second.autoReloadAfterShow);
  // An empty name is refused here, so the default stays, whereas rewardType above may be blank.
  b.Text("defaultPlacement", s.second.defaultPlacement, false);
  b.Text("bannerPlacement", s.second.bannerPlacement, false);
  b.Texts("placements", s.second.placements);

  const Json review = top.Section("review");
  Reader r(review, "review.", log);
  r.Whole("maxPrompts", s.review.maxPrompts, 0, 1000000);
  r.Whole("promptsPerYear", s.review.promptsPerYear, 0, 1000000);
  r.Number("daysBetweenPrompts", s.review.daysBetweenPrompts, 0, 365);

  const Json social = top.Section("social");
  Reader f(social, "social.", log);
  f.Flag("initializedAtStart", s.social.initializedAtStart);
  f.Flag("failInit", s.social.failInit);
  f.Number("initSeconds", s.social.initSeconds, 0, 3600);
  return s;
}

DeviceSettings ParseDeviceSettings(const nlohmann::json& settings, Log& log) {
  DeviceSettings d;
  if (!settings.is_object()) return d;  // ParseSimSettings says so
  Reader top(settings, "", log);
  const Json device = top.Section("device");
  Reader r(device, "device.", log);
  ScreenInfo& screen = d.screen;
  r.Whole("width", screen.width, 1, kMaxScreenPixels);
  r.Whole("height", screen.height, 1, kMaxScreenPixels);
  // Number writes to a double and the field is a float, so the value passes through a local, which
  // the density check below reuses.
  double dpi = screen.dpi;
  r.Number("dpi", dpi, kMinDpi, kMaxDpi);
  screen.dpi = static_cast<float>(dpi);
  // Must follow the width and height reads and precede SafeArea: it uses the final size and is
  // what remains when the key is missing or bad.
  screen.safeArea = {0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};
  r.SafeArea("safeArea", screen.safeArea, screen.width, screen.height);
  r.Platform("platform", d.platform);
  // Each value may be fine and the screen still none a phone has: too few
  // pixels for its density, so that it is only a few dp across.
  const double dpWide = screen.width * kBaselineDpi / dpi, dpHigh = screen.height * kBaselineDpi / dpi;
  if (std::min(dpWide, dpHigh) < kMinScreenDp) {
    log.Write("SDK simulator settings: \"device\" " + std::to_string(screen.width) + "x" +
              std::to_string(screen.height) + " at " + Shown(dpi) + " dpi is " +
              std::to_string(static_cast<int>(dpWide)) + "x" + std::to_string(static_cast<int>(dpHigh)) +
              " dp, and a phone's screen is at least " + Shown(kMinScreenDp) +
              " dp on each side; using the default device");
    // Drops the entire section, including a valid platform and safe area, so that no mix of custom
    // and default values results.
    return DeviceSettings{};
  }
  return d;
}

}  // namespace morva::sdk::sim
