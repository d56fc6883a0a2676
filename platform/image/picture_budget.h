#pragma once
// An allowance of decoded picture memory, shared by the pictures alive at once.
//
//   PictureBudget pictures(128 << 20);             // the cache's: 128 MiB of pixels
//   ImageResult r = co_await http.GetImage(link, send, pictures);
//   ... r.picture holds its share of the allowance while r.image is alive ...
//   auto job = EncodeAndWriteJob(std::move(r.image), path, std::move(r.picture));
//
// A decoded picture can be far larger than the bytes it came from (a few KB
// of PNG may decode to 64 MiB of RGBA), so work that decodes many of them
// asks for a permit before each decode, for the picture's size in units
// (its RGBA bytes, read from the header: DecodedImageBytes), and keeps it
// with the picture until the picture is gone: memory then stays flat however
// many are asked for, while small pictures go many at a time. A permit is
// granted when its units fit beside those out, and always when nothing is
// out, so a picture larger than the whole allowance still goes, alone. A
// budget of N units whose every permit asks for 1 (or for more than N)
// allows N pictures at once (one).
//
// `Acquire` never blocks. When the permit fits and no one waits it calls
// `start` at once, on the calling thread; otherwise `start` waits in line
// (first asked, first served: a large picture at the head holds back the
// small ones behind it) and runs later on whichever thread gives a permit
// back (the main thread, a background worker, the network thread), so
// `start` must be short and thread-safe: hand the work to its own thread,
// never do it inline. A permit is given back when the last copy of it goes
// (it is copyable, so an image result that is copied keeps it while any copy
// lives). A `start` whose work has been called off takes its permit all the
// same and lets it go at once; the next in line then runs.
//
// Copies of a PictureBudget share one count, which lives while a copy or a
// permit does. A line is always served: it exists only while a permit is
// out, and each permit given back hands the count on to the starts that now
// fit, even after the budget's last copy has gone.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace morva {

class PicturePermit {
 public:
  PicturePermit() = default;
  // True while this holds a permit (not a default or a moved-from one).
  bool held() const { return token_ != nullptr; }
  // Gives this copy's share back now (the permit goes once no copy holds it).
  void Release() { token_.reset(); }

 private:
  friend class PictureBudget;
  struct Token;
  explicit PicturePermit(std::shared_ptr<Token> token) : token_(std::move(token)) {}
  std::shared_ptr<Token> token_;
};

class PictureBudget {
 public:
  // No budget: `Acquire` is not to be called on it (`limited()` is false).
  PictureBudget() = default;
  // An allowance of `units` (at least 1).
  explicit PictureBudget(int64_t units);

  bool limited() const { return state_ != nullptr; }
  // A permit of `units` (at least 1 is counted).
  void Acquire(int64_t units, std::function<void(PicturePermit)> start) const;
  // A permit of 1 unit.
  void Acquire(std::function<void(PicturePermit)> start) const { Acquire(1, std::move(start)); }

  int64_t limit() const;
  int64_t inUse() const;   // units out now
  int64_t peak() const;    // most units out at once so far
  int held() const;        // permits out now
  size_t waiting() const;  // starts in line

 private:
  friend struct PicturePermit::Token;
  struct State;
  static PicturePermit Take(const std::shared_ptr<State>& s, int64_t units);
  static void GiveBack(const std::shared_ptr<State>& s, int64_t units);
  std::shared_ptr<State> state_;
};

}  // namespace morva
