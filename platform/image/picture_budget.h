#pragma once
// A fixed number of decoded pictures that may be alive at once.
//
//   PictureBudget pictures(2);                     // the cache's: two at a time
//   ImageResult r = co_await http.GetImage(link, send, pictures);
//   ... r.picture holds one of the two permits while r.image is alive ...
//   auto job = EncodeAndWriteJob(std::move(r.image), path, std::move(r.picture));
//
// A decoded picture can be far larger than the bytes it came from (a few KB
// of PNG may decode to 64 MiB of RGBA), so work that decodes many of them
// asks for a permit before each decode and keeps it with the picture until
// the picture is gone: memory then stays flat however many are asked for.
//
// `Acquire` never blocks. When a permit is free it calls `start` at once, on
// the calling thread; otherwise `start` waits in line (first asked, first
// served) and runs later on whichever thread gives a permit back (the main
// thread, a background worker, the network thread), so `start` must be
// short and thread-safe: hand the work to its own thread, never do it
// inline. A permit is given back when the last copy of it goes (it is
// copyable, so an image result that is copied keeps it while any copy
// lives). A `start` whose work has been called off takes its permit all the
// same and lets it go at once; the next in line then runs.
//
// Copies of a PictureBudget share one count, which lives while a copy or a
// permit does. A line is always served: it exists only while every permit
// is out, and each permit given back hands the count on to the next start,
// even after the budget's last copy has gone.
#include <cstddef>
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
  // `pictures` permits (at least 1).
  explicit PictureBudget(int pictures);

  bool limited() const { return state_ != nullptr; }
  void Acquire(std::function<void(PicturePermit)> start) const;

  int limit() const;
  int inUse() const;       // permits out now
  int peak() const;        // most permits out at once so far
  size_t waiting() const;  // starts in line

 private:
  friend struct PicturePermit::Token;
  struct State;
  static PicturePermit Take(const std::shared_ptr<State>& s);
  static void GiveBack(const std::shared_ptr<State>& s);
  std::shared_ptr<State> state_;
};

}  // namespace morva
