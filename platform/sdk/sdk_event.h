#pragma once
// An SDK event with subscribe and unsubscribe, as the ad SDKs expose them.
// Handlers run on the main thread. A handler may unsubscribe itself (or
// others) while the event is being raised; handlers added during a raise
// wait for the next one.
#include <functional>
#include <vector>

namespace morva::sdk {

template <class... Args>
class SdkEvent {
 public:
  using Handler = std::function<void(Args...)>;
  // Returns a token for Unsubscribe.
  int Subscribe(Handler handler) {
    handlers_.push_back({next_, std::move(handler)});
    return next_++;
  }
  void Unsubscribe(int token) {
    for (auto& h : handlers_)
      if (h.token == token) h.fn = nullptr;
  }
  void UnsubscribeAll() { handlers_.clear(); }
  bool empty() const {
    for (auto& h : handlers_)
      if (h.fn) return false;
    return true;
  }
  void Raise(Args... args) {
    const size_t n = handlers_.size();
    for (size_t i = 0; i < n && i < handlers_.size(); ++i) {
      auto fn = handlers_[i].fn;  // a handler may unsubscribe itself
      if (fn) fn(args...);
    }
    std::erase_if(handlers_, [](const Entry& e) { return !e.fn; });
  }

 private:
  struct Entry {
    int token;
    Handler fn;
  };
  std::vector<Entry> handlers_;
  int next_ = 1;
};

}  // namespace morva::sdk
